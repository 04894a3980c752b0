// An array's size is the whole word: in runner64 a size past what memory
// can hold is an error, never the array of its low 32 bits (here 0, which
// later writes overran). In runner32 the shift count wraps to 8.
n = 1 << 40;
int a[n];
a[5] = 7;
print a[5];
