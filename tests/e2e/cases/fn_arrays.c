// Arrays pass by their address; an array declared in a function belongs
// to its call, fresh every time, and recursion keeps each call's own.
int data[5] = {3, 1, 4, 1, 5};
int sum(int a[], int n) {
  int s = 0, i;
  for (i = 0; i < n; i++) { s = s + a[i]; }
  return s;
}
void fill(int a, int n, int v) {
  int i;
  for (i = 0; i < n; i++) { a[i] = v + i; }
}
print sum(data, 5);
fill(data, 3, 10);
print sum(data, 5);
print data[2];
int levels(int n) {
  int t[3];
  t[0] = n;
  t[1] = t[1] + 1;
  if (n > 0) { levels(n - 1); }
  print t[0] * 10 + t[1];
  return t[0];
}
print levels(3);
int listed(int k) {
  int w[4] = {7, 8, 9, 10};
  w[k] = 0;
  return w[0] + w[1] + w[2] + w[3];
}
print listed(1);
print listed(3);
