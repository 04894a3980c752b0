-- A random-number loop: xorshift32 used as a Monte Carlo count of points
-- inside a quarter circle.
local x, hits = 463534242, 0
for i = 1, 10000000 do
  x = x ~ (x << 13) & 0xffffffff
  x = x ~ (x >> 17)
  x = x ~ (x << 5) & 0xffffffff
  local a, b = x & 32767, x >> 15 & 32767
  if a * a + b * b < 1073741824 then hits = hits + 1 end
end
print(hits)
