-- A random-number loop: xorshift32 used as a Monte Carlo count of points
-- inside a quarter circle.
local bxor, band, shl, shr = bit.bxor, bit.band, bit.lshift, bit.rshift
local x, hits = 463534242, 0
for i = 1, 10000000 do
  x = bxor(x, shl(x, 13))
  x = bxor(x, shr(x, 17))
  x = bxor(x, shl(x, 5))
  local a, b = band(x, 32767), band(shr(x, 15), 32767)
  if a * a + b * b < 1073741824 then hits = hits + 1 end
end
print(hits)
