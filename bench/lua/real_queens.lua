-- N-queens: the number of ways to place 10 queens on a 10 x 10 board.
local n = 10
local cols, up, down = {}, {}, {}
for i = 0, 2 * n do
  cols[i], up[i], down[i] = false, false, false
end

local function place(row)
  if row == n then
    return 1
  end
  local count = 0
  for c = 0, n - 1 do
    local a = row + c
    local b = row - c + n
    if not cols[c] and not up[a] and not down[b] then
      cols[c], up[a], down[b] = true, true, true
      count = count + place(row + 1)
      cols[c], up[a], down[b] = false, false, false
    end
  end
  return count
end

print(place(0))
