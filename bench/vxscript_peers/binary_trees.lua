local function make(d)
	if d == 0 then return { false, false } end
	return { make(d - 1), make(d - 1) }
end

local function check(t)
	if not t[1] then return 1 end
	return 1 + check(t[1]) + check(t[2])
end

local max_depth, min_depth = 16, 4
local total = check(make(max_depth + 1))
local long_lived = make(max_depth)
for d = min_depth, max_depth, 2 do
	local iterations = 1 << (max_depth - d + min_depth)
	local sum = 0
	for _ = 1, iterations do
		sum = sum + check(make(d))
	end
	total = total + sum
end
total = total + check(long_lived)
print("binary_trees " .. total)
