// Object-like macros: #define NAME replacement to the end of its line is put in place of every
// later use of NAME as a token, rescanned for other macros (not for itself); #undef ends it.
#define N 10
#define NEG -5
#define CH 'A'
#define SUM (N + NEG)
#define EMPTY
#define TWICE B + B
#define B 2
#define y y + 1
#define LOOP for (i = 0; i < 3; i++)
#define FMT "%ld-%d\n"
#define GREETING "hello"
   #  define SPACED 4 /* a comment */ + 1
#define N 10
int a[N], rows[2][N];
a[N - 1] = SUM EMPTY;
print a[9];                        // 5
print CH + NEG * 2;                // 55
print TWICE * 3;                   // 8: B + B * 3
print y * 2;                       // 2: y + 1 * 2, y not replaced again
print SPACED;                      // 5
LOOP print i;                      // 0 1 2
printf(FMT, N, B);                 // 10-2
prints GREETING;                   // hello
int scaled(int k) { return k * N; }
print scaled(3);                   // 30
#undef N
N = 3;
print N;                           // 3: a variable again
#undef NOT_DEFINED
#define N 7
print N + scaled(1);               // 17: scaled kept the N of its definition
print Nx + xN;                     // 0: only the whole token N is replaced
