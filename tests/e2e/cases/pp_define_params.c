// Macros with parameters: each parameter's tokens are replaced by the argument's (arguments split at
// commas outside parentheses, expanded first), the result rescanned; the name alone is left as it is.
#define SQ(x) ((x) * (x))
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define SEVEN() 7
#define ID(x) x
#define SELF ID(SELF)
#define ALIAS SQ
#define CALL(f, v) f(v)
#define SWAP(a, b) t = a; a = b; b = t
#define BAD_SQ(x) x * x
#define AREA(w, h) (w) * (h)
#define FIRST(a, b) a
#define OUTER(x) MAX(x, 10)
#define BLANK (x) + 1
int SELF = 42;
print SQ(3);                       // 9
print SQ(1 + 2);                   // 9: the parentheses of the replacement
print BAD_SQ(1 + 2);               // 5: 1 + 2 * 1 + 2, as C reads it
print MAX(MAX(1, 5), 3);           // 5: an argument is expanded before it takes its place
print MAX(SQ(2), SQ(3));           // 9
print SEVEN() + 1;                 // 8
print SELF;                        // 42: never replaced inside its own expansion
print ALIAS(5);                    // 25: the "(" after the replacement's end
print CALL(SQ, 6);                 // 36
print FIRST((1, 2), 3);            // 2: a comma inside parentheses belongs to the argument
print AREA(2 + 1, 4);              // 12
print OUTER(3) + OUTER(30);        // 40
int x = 4;
print BLANK;                       // 5: a blank before "(" makes an object-like macro
print SQ(
  4);                              // 16: a use may go on over lines
x = 1;
int y = 2, t;
SWAP(x, y);
print x * 10 + y;                  // 21
int SQ = 3;
print SQ + SQ(SQ);                 // 12: the name without "(" is a variable
int cube(int n) { return n * SQ(n); }
print cube(3);                     // 27
#undef SQ
#define SQ(v) v
print cube(2) + SQ(5);             // 13: cube kept the SQ of its definition
for (int i = 0; i < MAX(2, 1); i++) print ID(i);
