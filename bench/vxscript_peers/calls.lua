local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({total = 0}, Counter) end
function Counter:add(v) self.total = self.total + v end
local c = Counter.new()
for i = 0, 10000000 - 1 do c:add(1) end
print(c.total)
