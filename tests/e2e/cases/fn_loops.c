// Returns from nested loops, break and continue in bodies, calls in the conditions of while, do and for.
int find(int a[], int n, int v) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (j == i) continue;
      if (a[i] + a[j] == v) return i * 100 + j;
      if (a[i] + a[j] > 100) break;
    }
  return -1;
}
int a[6] = {1, 4, 9, 16, 25, 36};
print find(a, 6, 41);
print find(a, 6, 1000);
int firstOver(int lim) { int i = 0; while (1) { i++; if (i * i > lim) return i; } }
print firstOver(50);
int dow(int n) { int c = 0; do { c++; if (c > n) break; if (c % 2) continue; c++; } while (c < 100); return c; }
print dow(10);
void noisy(int n) { for (;;) { if (n-- <= 0) return; print n; } }
noisy(3);
int cnt = 0;
int step() { cnt++; return cnt; }
while (step() < 5) ;
print cnt;
for (i = 0; step() < 10; i++) ;
print i;
do { } while (step() % 7);
print cnt;
if (step() == 15 && step() == 16) print 1616;
print (step() > 0 ? step() : 0);
