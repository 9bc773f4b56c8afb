-- Quicksort of 30 000 numbers from the minimal standard generator (Park and
-- Miller, Schrage's method: every step stays within 32-bit integers).
local seed = 42
local function random()
  local hi = seed // 127773
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then
    seed = seed + 2147483647
  end
  return seed
end

local n = 30000
local a = {}
for i = 1, n do
  a[i] = random() % 1000000
end

local function quicksort(lo, hi)
  if lo >= hi then
    return
  end
  local pivot = a[(lo + hi) // 2]
  local i, j = lo, hi
  while i <= j do
    while a[i] < pivot do
      i = i + 1
    end
    while a[j] > pivot do
      j = j - 1
    end
    if i <= j then
      a[i], a[j] = a[j], a[i]
      i = i + 1
      j = j - 1
    end
  end
  quicksort(lo, j)
  quicksort(i, hi)
end

quicksort(1, n)
local unordered = 0
for i = 2, n do
  if a[i - 1] > a[i] then
    unordered = unordered + 1
  end
end
print(a[1])
print(a[n // 2])
print(a[n])
print(unordered)
