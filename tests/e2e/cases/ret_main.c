// return outside every function ends the run where it stands, as returning
// from C's main ends the program: its value is computed first, for its
// effects too, and its low 8 bits are the batch run's exit status. Where the
// first design read "return" as a variable (assigned, indexed, stepped, left
// of a comma) it still is one.
return = 5;
print return;                  // 5
return += 2, return *= 3;
print return;                  // 21
return++;
print return;                  // 22
int noisy(int v) { print v; return v; }
int steps(int n) { if (n > 2) return n; return steps(n + 1); }
print steps(0);                // 3: a function's return is its own
void aMain() {
  for (i = 0; i < 5; i++) {
    for (j = 0; j < 5; j++) {
      if (i * 5 + j == 7) return noisy(i * 100 + j) + 256 - 99;   // prints 102
    }
    print i;                   // 0
  }
}
print -1;                      // never
