-- 10 000 string concatenations, then the length.
local s = ""
local i = 0
while true do
  i = i + 1
  s = s .. "x"
  if i == 10000 then
    break
  end
end
print(#s)
