-- 2 000 keyed table writes, then a sum of the values over all pairs.
local t = {}
local i = 0
while true do
  i = i + 1
  local key = "k" .. tostring(i)
  t[key] = i
  if i == 2000 then
    break
  end
end
local s = 0
for k, v in pairs(t) do
  s = (s + v) % 1000003
end
print(s)
