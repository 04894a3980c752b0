-- Table-driven CRC-32 over a one-megabyte buffer of pseudo-random bytes, 40
-- times over, with the bit library. Prints the low 31 bits of the final CRC.
local bit = require("bit")
local band, bxor, rshift, bnot = bit.band, bit.bxor, bit.rshift, bit.bnot
local table_ = {}
for n = 0, 255 do
  local c = n
  for k = 1, 8 do
    if band(c, 1) ~= 0 then c = bxor(0xEDB88320, rshift(c, 1)) else c = rshift(c, 1) end
  end
  table_[n] = c
end
local len = 1048576
local buf = {}
local seed = 3
for i = 0, len - 1 do
  seed = (seed * 75 + 74) % 65537
  buf[i] = band(seed, 255)
end
local c = 0xFFFFFFFF
for rep = 1, 40 do
  for i = 0, len - 1 do c = bxor(table_[band(bxor(c, buf[i]), 255)], rshift(c, 8)) end
end
print(band(bnot(c), 0x7FFFFFFF))
