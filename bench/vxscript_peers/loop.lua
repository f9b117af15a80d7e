local s = 0
local i = 0
while i < 10000000 do
	s = (s * 31 + i) % 1000003
	i = i + 1
end
print("loop " .. s)
