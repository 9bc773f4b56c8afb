-- Product of two 100 x 100 integer matrices held as tables of rows.
local n = 100
local function makeMatrix(n, seed)
  local m = {}
  for i = 1, n do
    m[i] = {}
    for j = 1, n do
      m[i][j] = (i * seed + j) % 10
    end
  end
  return m
end

local a = makeMatrix(n, 3)
local b = makeMatrix(n, 7)
local c = {}
for i = 1, n do
  c[i] = {}
  for j = 1, n do
    local s = 0
    for k = 1, n do
      s = s + a[i][k] * b[k][j]
    end
    c[i][j] = s
  end
end

local trace, total = 0, 0
for i = 1, n do
  trace = trace + c[i][i]
  for j = 1, n do
    total = total + c[i][j]
  end
end
print(trace)
print(total)
