-- Life on a 256 x 256 torus for 400 generations, the neighbours' rows and
-- columns wrapped with %. Prints the number of live cells at the end.
local w = 256
local nn = w * w
local g, h = {}, {}
local seed = 1
for i = 0, nn - 1 do
  seed = (seed * 75 + 74) % 65537
  g[i] = seed < 21000 and 1 or 0
  h[i] = 0
end
for gen = 1, 400 do
  for y = 0, w - 1 do
    local ym, yc, yp = (y + w - 1) % w * w, y * w, (y + 1) % w * w
    for x = 0, w - 1 do
      local xm, xp = (x + w - 1) % w, (x + 1) % w
      local n = g[ym + xm] + g[ym + x] + g[ym + xp] + g[yc + xm] + g[yc + xp] +
                g[yp + xm] + g[yp + x] + g[yp + xp]
      local c = 0
      if n == 3 then c = 1 elseif n == 2 then c = g[yc + x] end
      h[yc + x] = c
    end
  end
  for i = 0, nn - 1 do g[i] = h[i] end
end
local live = 0
for i = 0, nn - 1 do live = live + g[i] end
print(live)
