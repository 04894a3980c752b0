// A variable masked to 32 bits inside a loop short of registers, where it
// lives in a copy of its own: the copy's 32-bit move into its own place
// clears the upper half, so v0 is 4294967232 after the loop in 64-bit words,
// -64 in 32-bit words (the move was dropped as a copy between one place and
// itself).
v0 = -64; a = 1; b = 2; c = 3; d = 4; e = 5; g = 6; h = 7; k = 8;
for (i = 0; i < 4; i++) {
  v0 &= 0xFFFFFFFF;
  a = a + b; b = b + c; c = c + d; d = d + e; e = e + g; g = g + h; h = h + k; k = k + a;
  print a;
}
print v0; print a + b + c + d + e + g + h + k;
