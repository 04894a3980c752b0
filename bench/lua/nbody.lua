-- Fixed-point n-body: 256 bodies on a 1024 x 1024 torus for 600 steps; every
-- pair's pull takes one division. Prints the sum of the positions over all
-- steps. Floor division by a power of two is the arithmetic shift.
local n = 256
local px, py, vx, vy = {}, {}, {}, {}
local seed = 7
for i = 0, n - 1 do
  seed = (seed * 75 + 74) % 65537
  px[i] = seed % 1024
  seed = (seed * 75 + 74) % 65537
  py[i] = seed % 1024
  vx[i], vy[i] = 0, 0
end
local sum = 0
for step = 1, 600 do
  for i = 0, n - 1 do
    local ax, ay, xi, yi = 0, 0, px[i], py[i]
    for j = 0, n - 1 do
      local dx, dy = px[j] - xi, py[j] - yi
      local f = 4000000 // (dx * dx + dy * dy + 64)
      ax = ax + dx * f
      ay = ay + dy * f
    end
    vx[i] = vx[i] + ax // 1024 - vx[i] // 16
    vy[i] = vy[i] + ay // 1024 - vy[i] // 16
  end
  for i = 0, n - 1 do
    px[i] = (px[i] + vx[i] // 256) % 1024
    py[i] = (py[i] + vy[i] // 256) % 1024
    sum = sum + px[i] * 3 + py[i]
  end
end
print(sum)
