-- Nested-loop arithmetic: two counted loops around a small expression.
local band = bit.band
local s = 0
for i = 0, 11999 do
  for j = 0, 11999 do s = s + band(i, j) + band(i * j, 255) end
end
print(bit.band(bit.tobit(s % 4294967296), 0x7fffffff))
