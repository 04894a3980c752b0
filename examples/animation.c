// animation.c: a ball bouncing in a box, drawn frame by frame. Each frame is
// drawn into the picture and shown by aWait, which also paces the loop.
// Closing the window ends the script.
w = 320;
h = 200;
aOpenWin(w, h, "Bouncing ball", 0);

x = 40;
y = 30;
dx = 3;
dy = 2;
size = 24;
bounces = 0;
frame = 0;
while (frame < 120) {
  aFillRect0(0, w, h, 0, 0, aRgb8(16, 16, 48));
  aFillOval0(0, size, size, x, y, aRgb8(255, 200, 40));
  gprintDec(0, 8, 8, 4, aRgb8(255, 255, 255), aRgb8(16, 16, 48), frame);
  aWait(16);
  x = x + dx;
  y = y + dy;
  if (x < 0) { x = 0; dx = -dx; bounces++; }
  else if (x + size > w) { x = w - size; dx = -dx; bounces++; }
  if (y < 0) { y = 0; dy = -dy; bounces++; }
  else if (y + size > h) { y = h - size; dy = -dy; bounces++; }
  frame++;
}
prints "frames drawn: 120, bounces:";
print bounces;
