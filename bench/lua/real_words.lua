-- Word counting: 10 000 lines of 10 words each (made from syllables by a
-- generator), split into words, counted by word.
local seed = 7
local function random()
  local hi = seed // 127773
  local lo = seed % 127773
  seed = 16807 * lo - 2836 * hi
  if seed <= 0 then
    seed = seed + 2147483647
  end
  return seed
end

local syllables = { "ka", "ri", "to", "ne", "su", "mo", "la", "pi" }
local function syllable()
  return syllables[random() % 8 + 1]
end

local lines = {}
for l = 1, 10000 do
  local line = ""
  for w = 1, 10 do
    local word = syllable() .. syllable()
    if random() % 2 == 0 then
      word = word .. syllable()
    end
    if w == 1 then
      line = word
    else
      line = line .. " " .. word
    end
  end
  lines[l] = line
end

local counts = {}
local total = 0
for l = 1, #lines do
  for word in lines[l]:gmatch("%S+") do
    counts[word] = (counts[word] or 0) + 1
    total = total + 1
  end
end
local distinct, most = 0, 0
for word, c in pairs(counts) do
  distinct = distinct + 1
  if c > most then
    most = c
  end
end
print(total)
print(distinct)
print(most)
print(counts["kari"])
