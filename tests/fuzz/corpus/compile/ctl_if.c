// if and if/else, nested, with constant and computed conditions.
int v[3] = { 0, 1, 5 };
// Array elements are unknown until the run, so conditions on these three are computed then, unlike
// the constant if (1) and if (0) below.
zero = v[0];
one = v[1];
five = v[2];
if (one) { print 1; }
if (zero) { print 2; }
if (zero) { print 3; } else { print 4; }
if (five > one) { print 5; } else { print 6; }
if (five == 5) {
  if (one != 1) {
    print 7;
  } else {
    print 8;
    if (zero < one) { print 9; }
  }
} else {
  print 10;
}
if (1) { print 11; } else { print 12; }
if (0) { print 13; } else { print 14; }
if (five - 5) { print 15; }
// 5 & 4 is 4: a nonzero value other than 1 also takes the branch.
if (five & 4) { print 16; }
x = 0;
if (one) { x = 20; } else { x = 30; }
print x;
if (zero) { } else { print 17; }
if (one) { } else { print 18; }
