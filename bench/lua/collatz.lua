-- Collatz steps for every start below 100000, four times, with division and
-- remainder. Prints the total number of steps.
local total = 0
for rep = 1, 4 do
  for n = 1, 99999 do
    local x = n
    while x ~= 1 do
      if x % 2 ~= 0 then x = 3 * x + 1 else x = x // 2 end
      total = total + 1
    end
  end
end
print(total)
