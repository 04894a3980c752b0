// Prints every key code until Escape arrives.
aOpenWin(160, 80, "wt keys", );
for (;;) {
  k = aInkey(win, 1);
  if (k == 27) break;
  if (k != 0) {
    print k;
  }
  aWait(10);
}
print 27;
