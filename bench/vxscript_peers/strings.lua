local total = 0
for r = 1, 10 do
  local parts = {}
  for i = 0, 99999 do parts[#parts + 1] = "item" .. tostring(i) .. ";" end
  local n = 0
  for _, p in ipairs(parts) do n = n + #p end
  total = total + n
end
print(total)
