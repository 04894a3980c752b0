-- Binary search: a million pseudo-random keys looked up in a sorted
-- array of one million words (every third number, some doubled). Prints the
-- number of keys found plus the sum of the positions reached, masked. With
-- the bit library.
local bit = require("bit")
local band, rshift = bit.band, bit.rshift
local n = 1048576
local a = {}
for i = 0, n - 1 do a[i] = i * 3 - band(i, 1) end
local seed, found, total = 11, 0, 0
for q = 1, 1000000 do
  seed = (seed * 75 + 74) % 65537
  local key = seed * 48
  seed = (seed * 75 + 74) % 65537
  key = key + band(seed, 63)
  local lo, hi = 0, n
  while lo < hi do
    local mid = rshift(lo + hi, 1)
    if a[mid] < key then lo = mid + 1 else hi = mid end
  end
  if lo < n and a[lo] == key then found = found + 1 end
  total = band(total + lo, 1073741823)
end
print(found + total)
