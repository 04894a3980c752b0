// A cast to the word ("(int)", "(long)", "(long int)", "(const int)",
// "(int const)", "(enum Name)") changes nothing and binds like a prefix
// operator, in every place an operand stands. "int const" declares a const
// as "const int" does. Each row: the expression, C's value.
int a = 7, b = 3;
enum Dir { UP, DOWN };
int const k = 5;
long const m = 6;
int f(int const n) { return (long)n * 2; }
printf("%d\n", (int)5);                    // 5
printf("%d\n", (long)(3 + 4));             // 7
printf("%d\n", (int)-1);                   // -1
printf("%d\n", (int)a + b);                // 10: (a) + b
printf("%d\n", (long)a * b);               // 21
printf("%d\n", (int)a / (int)b);           // 2
printf("%d\n", -(int)a);                   // -7
printf("%d\n", !(long)a);                  // 0
printf("%d\n", ~(int)0);                   // -1
printf("%d\n", (int)~0 + (int)+1);         // 0
printf("%d\n", (long int)(int)(long)a);    // 7: casts in a row
printf("%d\n", (const int)a + (int const)b + (const long)1);   // 11
printf("%d\n", (enum Dir)DOWN);            // 1
printf("%d\n", (int)f(a));                 // 14: the call, then the cast
printf("%d\n", k + m + f((int)k));         // 21
int c[3] = { 4, 5, 6 };
printf("%d\n", c[(int)1] + (int)c[2]);     // 11
printf("%d\n", (int)a++ + (int)++b);       // 11: 7 + 4
printf("%d\n", (int)a > (long)b ? (int)a : (int)b);  // 8
long y = (long)(3 + 4);
int x = (int)5;
x = (int)x * (long)y;
printf("%d\n", x);                         // 35
if ((int)x == 35) print (int)1;            // 1
for (int i = (int)0; (int)i < (long)2; i++) print (long)i;   // 0 1
print (int)(x) - (int)1;                   // 34
// A name in parentheses that is no type word stays an expression.
print (x) - 1;                             // 34
(x)++;
print (x)-(x);                             // 0
print x;                                   // 36
return (int)0;
