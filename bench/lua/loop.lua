-- Counting loop: 1 000 000 passes with arithmetic.
local i = 0
local s = 0
while true do
  i = i + 1
  s = (s + i * 7 + i % 13) % 1000003
  if i == 1000000 then
    break
  end
end
print(s)
