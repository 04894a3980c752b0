// switch: a table of cases, each line printing what its switch computed: fall-through, break, default anywhere, constant labels, nesting, loops around and inside, functions, and a long switch (a binary search over its values).
int kind(int c) {
  switch (c) {
    case 'a': case 'e': case 'i': case 'o': case 'u': return 1;
    case ' ': return 0;
    default: return 2;
    case '0': case '1': case '2': return 3;
  }
  return -1;
}
int labels(int x) {
  int r = 0;
  switch (x) {
    case -1: r = 1; break;
    case 1 << 4: r = 2; break;
    case 'a' + 1: r = 3; break;
    case ~0 - 1: r = 4; break;
    case 10 % 3 + 2 * (3 + 4): r = 5; break;
    case (7 > 5) + 100: r = 6; break;
    case -(2 * 3) | 1: r = 7; break;
    case +0x20: r = 8; break;
    case 0100 ^ 3: r = 9; break;
  }
  return r;
}
int wide(int x) {
  switch (x) {
    case -1000000: return 1; case -77: return 2; case -3: return 3; case 0: return 4;
    case 2: return 5; case 5: return 6; case 9: return 7; case 14: return 8;
    case 20: return 9; case 27: return 10; case 35: return 11; case 44: return 12;
    case 1000: return 13; case 65536: return 14; case 2147483647: return 15;
  }
  return 0;
}
calls = 0;
int once(int v) { calls++; return v; }
// fall-through from one case into the next, and default in the middle
for (i = 0; i < 6; i++) {
  s = 0;
  switch (i) {
    case 0: s = s + 1;
    case 1: s = s + 10;
    default: s = s + 100;
    case 4: s = s + 1000; break;
    case 5: s = -1;
  }
  printf("%d ", s);
}
prints "";
// character classes in a function, returns from inside the switch
int cs[9] = { ' ', 'a', 'i', '0', 'x', '2', 'u', 'b', 'e' };
n = 0;
for (i = 0; i < 9; i++) n = n * 4 + kind(cs[i]);
print n;
// constant labels: negative, shifted, characters, operators
for (i = 0; i < 9; i++) {
  v = i == 0 ? -1 : i == 1 ? 16 : i == 2 ? 'b' : i == 3 ? -2 : i == 4 ? 15 : i == 5 ? 101 : i == 6 ? -5 : i == 7 ? 32 : 67;
  printf("%d", labels(v));
}
printf(" %d\n", labels(3));
// a long switch: every value from -1000001 on a few steps, summed
t = 0;
for (i = -80; i < 50; i++) t = t * 3 % 1000003 + wide(i);
print t + wide(-1000000) + wide(1000) * 100 + wide(65536) * 10000 + wide(2147483647) * 1000000;
// the value is computed once
x = 5;
switch (x++) { case 5: printf("%d ", x); break; case 6: print 0; }
switch (once(2)) { case 1: case 2: case 3: case 4: case 5: case 6: printf("%d ", calls); }
prints "";
// break leaves the switch, continue the loop around it, and a loop inside a switch keeps its break
r = 0;
for (i = 0; i < 10; i++) {
  switch (i % 4) {
    case 0: continue;
    case 1: if (i > 4) break; r = r + 1; break;
    case 2:
      for (j = 0; j < 10; j++) { if (j == 2) break; r = r + 10; }
      break;
    default: r = r + 1000;
  }
  r = r + 100000;
}
print r;
k = 0;
while (k < 20) {
  k++;
  switch (k) { case 3: continue; case 7: break; }
  if (k == 9) break;
  printf("%d,", k);
}
prints "";
// nested switches, and a switch as a loop's one-statement body
for (i = 0; i < 3; i++)
  for (j = 0; j < 3; j++)
    switch (i) {
      case 0: printf("a"); break;
      case 1:
        switch (j) { case 1: printf("B"); break; default: printf("b"); }
        printf("-");
        break;
      default: switch (j) { case 0: case 2: printf("c"); } break;
    }
prints "";
// no case holds and there is no default; an empty switch; a last case with no statement
switch (7) { case 1: print 1; }
switch (7) { }
switch (2) { case 1: print 1; case 2: }
switch (0) { default: }
// a switch in an unrolled loop, and goto out of a switch
u = 0;
unroll(2)
for (i = 0; i < 7; i++) { switch (i & 3) { case 0: u = u + 1; break; case 3: u = u + 100; break; default: u = u * 2; } }
print u;
switch (3) { case 3: goto out; default: print 0; }
print 0;
out:
// a case's statements in a block of their own, break inside it
for (i = 0; i < 3; i++) switch (i) { case 0: { int t = i + 5; printf("%d ", t); break; } case 1: { printf("1 "); } default: { printf("9 "); } }
prints "";
// the constants of an enum as labels, in the main code and in a function's own enum
enum Color { RED, GREEN = 5, BLUE, WHITE = BLUE * 2 };
int shade(int c) {
  enum { DARK = 1 << 3, LIGHT };
  switch (c) { case DARK: return 1; case LIGHT: return 2; case WHITE: return 3; }
  return 0;
}
for (i = 0; i < 13; i++) switch (i) { case RED: printf("r"); break; case BLUE: printf("b"); break; case WHITE: printf("w"); break; case GREEN: printf("g"); }
printf(" %d\n", shade(8) * 100 + shade(9) * 10 + shade(12));
// case and default as names outside a switch, and case as a variable inside one
case = 3;
default = 4;
switch (case) { case 3: case = case + default; }
print case;
