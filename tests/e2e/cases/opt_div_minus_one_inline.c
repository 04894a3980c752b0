// Under -O a small function is copied into its caller, and a divisor it
// returns may become the constant -1 there. The least word divided by -1
// is an overflow: the division stays a division, and the run stops at it
// in every mode as it does where the call is made.
int f(int k) { return k - 1; }
int a[1];
a[0] = 1 << 63;
x = a[0];
print x / f(2) == x;
print x / f(0);
print 9;
