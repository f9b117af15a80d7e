local total = 0
local hits = 0
local chunk = ""
for i = 0, 500000 - 1 do
	chunk = chunk .. "item" .. tostring(i) .. ","
	if i % 100 == 99 then
		total = total + #chunk
		if string.find(chunk, "77,", 1, true) then hits = hits + 1 end
		chunk = string.sub(string.upper(chunk), 1, 0)
	end
end
print("strings " .. total .. " " .. hits)
