-- A bytecode interpreter dispatching on an if-chain: a program of register
-- instructions (four words each: opcode and three operands) that sums
-- (i * j) & 63 over 30000 x 1000 pairs, about 180 million instructions run.
-- Prints the program's sum. With the bit library.
local band = require("bit").band
local list = {
  0, 0, 0, 0,  0, 1, 30000, 0,  0, 2, 1000, 0,  5, 3, 1, 2,
  0, 4, 63, 0,  4, 3, 3, 4,  1, 0, 0, 3,  2, 2, 2, 1,
  3, 2, 3, 0,  2, 1, 1, 1,  3, 1, 2, 0,  6, 0, 0, 0}
local code = {}
for i = 1, #list do code[i - 1] = list[i] end
local r = {}
for i = 0, 7 do r[i] = 0 end
local pc = 0
while true do
  local o = pc * 4
  local op, a, b, c = code[o], code[o + 1], code[o + 2], code[o + 3]
  pc = pc + 1
  if op == 0 then r[a] = b
  elseif op == 1 then r[a] = r[b] + r[c]
  elseif op == 2 then r[a] = r[b] - c
  elseif op == 3 then if r[a] ~= 0 then pc = b end
  elseif op == 4 then r[a] = band(r[b], r[c])
  elseif op == 5 then r[a] = r[b] * r[c]
  else break end
end
print(r[0])
