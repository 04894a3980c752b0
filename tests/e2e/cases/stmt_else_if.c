// else if chains of any length, in blocks and as one statement, a dangling else that takes the nearest if, and break, continue and goto in front of an else.
for (x = 0; x < 6; x++) {
  if (x == 0) { print 10; } else if (x == 1) { print 11; } else if (x == 2) { print 12; } else if (x == 3) { print 13; } else { print 19; }
}
for (x = 0; x < 4; x++) if (x == 0) print 20; else if (x == 1) print 21; else if (x == 2) print 22; else print 29;
for (x = 0; x < 3; x++) {
  if (x == 0) { print 30; } else if (x == 1) print 31; else { print 39; }
}
for (x = 0; x < 3; x++) { if (x == 1) { print 40; } else if (x == 2) { print 42; } }
for (x = 0; x < 4; x++) if (x > 0) if (x == 2) print 50; else print 51;
for (x = 0; x < 6; x++) { if (x == 4) break; else if (x == 1) continue; else print 60 + x; }
y = 1;
if (y) goto over; else print 70;
print 71;
over:
print 72;
if (y == 1) { print 80; } else print 81;
if (y == 2) { print 82; } else print 83;
