-- Nested-loop arithmetic: two counted loops around a small expression.
local s = 0
for i = 0, 11999 do
  for j = 0, 11999 do s = s + (i & j) + (i * j & 255) end
end
print(s & 0x7fffffff)
