local Acc = {}
Acc.__index = Acc
function Acc.new() return setmetatable({ total = 0 }, Acc) end
function Acc:add(x) self.total = self.total + x end

local acc = Acc.new()
for i = 0, 10000000 - 1 do
	acc:add(i & 7)
end
print("calls " .. acc.total)
