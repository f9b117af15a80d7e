local d = {}
local count = 0
for i = 0, 1000000 - 1 do
	local k = ((i % 100003) * 7919) % 100003
	local v = d[k]
	if v then d[k] = v + 1 else d[k] = 1; count = count + 1 end
end
local names = {}
local name_count = 0
for i = 0, 200000 - 1 do
	local k = tostring(i % 1000)
	local v = names[k]
	if v then names[k] = v + i % 7 else names[k] = 0; name_count = name_count + 1 end
end
local check = count
for k = 0, 999 do
	check = (check + d[k] * k) % 1000003
end
check = (check + names["7"] + name_count) % 1000003
print("dict " .. check)
