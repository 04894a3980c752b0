-- Table-driven CRC-32 over a one-megabyte buffer of pseudo-random bytes, 40
-- times over. Prints the low 31 bits of the final CRC.
local table_ = {}
for n = 0, 255 do
  local c = n
  for k = 1, 8 do
    if c & 1 ~= 0 then c = 0xEDB88320 ~ (c >> 1) else c = c >> 1 end
  end
  table_[n] = c
end
local len = 1048576
local buf = {}
local seed = 3
for i = 0, len - 1 do
  seed = (seed * 75 + 74) % 65537
  buf[i] = seed & 255
end
local c = 0xFFFFFFFF
for rep = 1, 40 do
  for i = 0, len - 1 do c = table_[(c ~ buf[i]) & 255] ~ (c >> 8) end
end
print(~c & 0x7FFFFFFF)
