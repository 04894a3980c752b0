#!/usr/bin/env runner64
// An executable script started through its first line; # further down keeps
// its meaning (the include line is skipped as it always was).
#include <stdio.h>
s = 0;
for (i = 1; i <= 10; i++) { s = s + i; }
print s;
