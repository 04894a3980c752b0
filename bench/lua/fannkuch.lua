-- Permutation flipping: every permutation of 10 elements, each flipped by
-- reversing its first perm[0] + 1 elements until perm[0] is 0. Prints
-- checksum * 100 + the most flips (the checksum adds the flips of even
-- permutations and subtracts those of odd ones).
local n = 10
local perm, perm1, count = {}, {}, {}
for i = 0, n - 1 do perm1[i] = i; perm[i] = 0; count[i] = 0 end
local maxflips, checksum, sign, r = 0, 0, 1, n
while true do
  while r ~= 1 do count[r - 1] = r; r = r - 1 end
  for i = 0, n - 1 do perm[i] = perm1[i] end
  local flips = 0
  local k = perm[0]
  while k ~= 0 do
    local i, j = 0, k
    while i < j do
      perm[i], perm[j] = perm[j], perm[i]
      i = i + 1
      j = j - 1
    end
    flips = flips + 1
    k = perm[0]
  end
  if flips > maxflips then maxflips = flips end
  checksum = checksum + sign * flips
  sign = -sign
  local more = false
  while r ~= n do
    local first = perm1[0]
    for i = 0, r - 1 do perm1[i] = perm1[i + 1] end
    perm1[r] = first
    count[r] = count[r] - 1
    if count[r] > 0 then more = true; break end
    r = r + 1
  end
  if not more then break end
end
print(checksum * 100 + maxflips)
