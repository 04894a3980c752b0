-- Recursive quicksort of a million pseudo-random words (below 3.2 million,
-- many repeated): Hoare partitions around the middle element, recursion on
-- the left part and a loop on the right. Prints a checksum of the sorted
-- order, masked, plus the count of elements out of order (0). LuaJIT's
-- version: its bit library in place of the integer operators.
local band, rshift = bit.band, bit.rshift
local n = 1000000
local a = {}
local function sort(lo, hi)
  while lo < hi do
    local p, i, j = a[rshift(lo + hi, 1)], lo, hi
    while i <= j do
      while a[i] < p do i = i + 1 end
      while a[j] > p do j = j - 1 end
      if i <= j then
        a[i], a[j] = a[j], a[i]
        i = i + 1
        j = j - 1
      end
    end
    if lo < j then sort(lo, j) end
    lo = i
  end
end
local seed = 7
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  a[i] = seed * 48 + band(i, 47)
end
sort(0, n - 1)
local total, bad = 0, 0
for i = 1, n - 1 do
  if a[i - 1] > a[i] then bad = bad + 1 end
  total = band(total + a[i] * band(i, 15), 1073741823)
end
print(total + bad)
