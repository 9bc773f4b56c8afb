-- Sieve of Eratosthenes: how many primes there are up to 500 000.
local n = 500000
local flags = {}
for i = 2, n do
  flags[i] = true
end
local count = 0
for p = 2, n do
  if flags[p] then
    count = count + 1
    if p * p <= n then
      for m = p * p, n, p do
        flags[m] = false
      end
    end
  end
end
print(count)
