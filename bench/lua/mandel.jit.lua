-- Fixed-point Mandelbrot, 16.16: 1280 x 960 points, at most 255 iterations
-- each; products are exact in doubles and shifted right by floor division.
local floor = math.floor
local total = 0
for py = 0, 959 do
  local ci = py * 205 - 98304
  for px = 0, 1279 do
    local cr, zr, zi = px * 205 - 163840, 0, 0
    for k = 1, 255 do
      local zr2, zi2 = floor(zr * zr / 65536), floor(zi * zi / 65536)
      if zr2 + zi2 > 262144 then break end
      zi = floor(zr * zi / 32768) + ci
      zr = zr2 - zi2 + cr
      total = total + 1
    end
  end
end
print(total)
