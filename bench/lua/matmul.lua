-- Integer matrix multiply: C = A * B for 400 x 400 matrices of small values.
-- Prints the sum of the low 16 bits of C's elements.
local n = 400
local nn = n * n
local ma, mb, mc = {}, {}, {}
for i = 0, nn - 1 do
  ma[i] = i * 7 % 101 - 50
  mb[i] = i * 13 % 97 - 48
end
for i = 0, n - 1 do
  for j = 0, n - 1 do
    local c = 0
    for k = 0, n - 1 do c = c + ma[i * n + k] * mb[k * n + j] end
    mc[i * n + j] = c
  end
end
local s = 0
for i = 0, nn - 1 do s = s + (mc[i] & 65535) end
print(s & 0x7fffffff)
