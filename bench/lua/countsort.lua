-- Counting sort of two million pseudo-random values below 65536, five times:
-- a histogram by indirect indexing, its prefix sums, and a stable placement
-- from the back. Prints a sample sum of the sorted values.
local n, m = 2000000, 65536
local src, out, h = {}, {}, {}
local seed = 5
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  src[i] = seed % 65536
  out[i] = 0
end
local s = 0
for rep = 0, 4 do
  for k = 0, m - 1 do h[k] = 0 end
  for i = 0, n - 1 do h[src[i]] = h[src[i]] + 1 end
  for k = 1, m - 1 do h[k] = h[k] + h[k - 1] end
  for i = n - 1, 0, -1 do
    local v = src[i]
    h[v] = h[v] - 1
    out[h[v]] = v
  end
  for i = rep, n - 1, 997 do s = s + out[i] end
end
print(s)
