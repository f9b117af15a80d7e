local total = 0
for r = 1, 5 do
  local d = {}
  local n = 0
  for i = 0, 199999 do d[i] = i * 2 end
  for i = 0, 199999 do total = (total + d[i]) % 1000003 end
  for i = 0, 199999, 2 do d[i] = nil end
  for k in pairs(d) do n = n + 1 end
  total = (total + n) % 1000003
end
print(total)
