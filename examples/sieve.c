// sieve.c: arrays and loops: the primes below 10000 by the sieve of
// Eratosthenes.
n = 10000;
int flag[10000];

count = 0;
for (i = 2; i < n; i++) {
  if (flag[i]) continue;
  count++;
  for (j = i * i; j < n; j = j + i) flag[j] = 1;
}
printf("primes below %d:\n%d\n", n, count);

// The first ten primes, from an array with an initialiser list.
int first[10] = { 2, 3, 5, 7, 11, 13, 17, 19, 23, 29 };
ok = 1;
k = 0;
while (k < 10) {
  if (flag[first[k]]) ok = 0;
  k++;
}
prints "the sieve agrees with the table:";
print ok;
