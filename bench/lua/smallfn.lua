-- Small functions in a hot loop: a hash step and a clamp, called fifty
-- million times.
local function mix(h, v) return (h * 31 + v) & 1073741823 end
local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end
local h = 0
for i = 0, 49999999 do h = mix(h, clamp(i & 1023, 100, 900)) end
print(h)
