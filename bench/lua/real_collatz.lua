-- The longest Collatz chain starting below 100 000: its start and its length
-- (terms, the start and the final 1 included).
local best, bestLen = 0, 0
for start = 1, 99999 do
  local n, len = start, 1
  while n ~= 1 do
    if n % 2 == 0 then
      n = n // 2
    else
      n = 3 * n + 1
    end
    len = len + 1
  end
  if len > bestLen then
    best, bestLen = start, len
  end
end
print(best)
print(bestLen)
