// keys.c: move a block with the arrow keys; Escape ends the toy. Every key
// read is printed. Without a keyboard (no display) the toy ends by itself
// after about two seconds without a key.
w = 320;
h = 240;
aOpenWin(w, h, "Arrow keys move the block, Escape ends", 0);

bx = 150;
by = 110;
idle = 0;
moves = 0;
for (;;) {
  aFillRect0(0, w, h, 0, 0, aRgb8(0, 40, 0));
  aFillRect0(0, 20, 20, bx, by, aRgb8(240, 240, 240));
  aDrawStr0(0, 4, 4, aRgb8(200, 255, 200), aRgb8(0, 40, 0), "arrows move, Esc ends");
  aWait(20);
  k = aInkey(0, 1);
  if (k == 0) {
    idle++;
    if (idle > 100) break;
    continue;
  }
  idle = 0;
  print k;
  if (k == 27) break;
  else if (k == 4132) bx = bx - 8;
  else if (k == 4133) bx = bx + 8;
  else if (k == 4134) by = by - 8;
  else if (k == 4135) by = by + 8;
  else continue;
  moves++;
  if (bx < 0) bx = 0;
  if (by < 0) by = 0;
  if (bx > w - 20) bx = w - 20;
  if (by > h - 20) by = h - 20;
}
prints "moves:";
print moves;
