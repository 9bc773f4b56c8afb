-- Binary trees of maximum depth 12: trees built by a recursive function and
-- walked by another, as in the benchmarks game (its check values).
local function bottomUp(depth)
  if depth == 0 then
    return {}
  end
  return { left = bottomUp(depth - 1), right = bottomUp(depth - 1) }
end

local function check(tree)
  if tree.left == nil then
    return 1
  end
  return 1 + check(tree.left) + check(tree.right)
end

local minDepth, maxDepth = 4, 12
print(check(bottomUp(maxDepth + 1)))
local longLived = bottomUp(maxDepth)
local iterations = 4096
for d = minDepth, maxDepth, 2 do
  local sum = 0
  for i = 1, iterations do
    sum = sum + check(bottomUp(d))
  end
  print(iterations)
  print(sum)
  iterations = iterations // 4
end
print(check(longLived))
