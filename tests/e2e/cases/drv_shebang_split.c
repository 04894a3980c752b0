#!/usr/bin/env -S runner64 -O
// The interpreter line passes an option of its own; the error's location
// counts the #! line as line 1.
print 1;
x = ;
