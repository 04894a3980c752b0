// const and long are accepted wherever int is, and compile as int: long is
// the word (64 bits in runner64, 32 in runner32, as C's long there).
// Each row: one place the type words may stand.
const int k = 5;
long x = 7, y = x * 2;
long int z = -1;
const long int big = 1000000;
const n = 3;
printf("statements %d %d %d %d", k, x, y, z);
printf(" %d %d\n", big, n);
long arr[3];
const int tab[4] = { 1, 2, 3, 4 };
arr[2] = tab[3] * 10;
printf("arrays %d %d\n", arr[2], tab[0]);
long grid[2][3];
grid[1][2] = 6;
printf("rows %d\n", grid[1][2]);
long sum(const long a[], long count) {
  long s = 0;
  for (long i = 0; i < count; i++) s += a[i];
  return s;
}
int twice(const int v) { return v * 2; }
const int limit(long int a, const long b) { return a < b ? a : b; }
printf("functions %d %d %d\n", sum(tab, 4), twice(21), limit(9, 4));
long total = 0;
for (const long step = 3, stop = 12; total < stop;) total += step;
printf("for %d\n", total);
int f(int a) { return a + 1; }
long g = 2;
printf("same name %d %d\n", f(g), g);
long wide = 1;
wide = wide << 31;
printf("width %d\n", wide > 0);
