-- Sieve of Eratosthenes over two million flags, five times.
local n, count = 2000000, 0
local flag = {}
for rep = 1, 5 do
  for i = 0, n - 1 do flag[i] = 1 end
  count = 0
  for i = 2, n - 1 do
    if flag[i] ~= 0 then
      count = count + 1
      for j = i + i, n - 1, i do flag[j] = 0 end
    end
  end
end
print(count)
