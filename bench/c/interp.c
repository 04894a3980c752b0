/* A bytecode interpreter dispatching on an if-chain: a program of register
   instructions (four words each: opcode and three operands) that sums
   (i * j) & 63 over 30000 x 1000 pairs, about 180 million instructions run.
   Prints the program's sum. */
#include <stdio.h>
#include <stdint.h>

static int64_t code[48] = {
  0, 0, 0, 0,  0, 1, 30000, 0,  0, 2, 1000, 0,  5, 3, 1, 2,
  0, 4, 63, 0,  4, 3, 3, 4,  1, 0, 0, 3,  2, 2, 2, 1,
  3, 2, 3, 0,  2, 1, 1, 1,  3, 1, 2, 0,  6, 0, 0, 0};

int main(void) {
  int64_t r[8] = {0};
  int64_t pc = 0;
  for (;;) {
    int64_t o = pc * 4, op = code[o], a = code[o + 1], b = code[o + 2], c = code[o + 3];
    pc++;
    if (op == 0) r[a] = b;
    else if (op == 1) r[a] = r[b] + r[c];
    else if (op == 2) r[a] = r[b] - c;
    else if (op == 3) { if (r[a] != 0) pc = b; }
    else if (op == 4) r[a] = r[b] & r[c];
    else if (op == 5) r[a] = r[b] * r[c];
    else break;
  }
  printf("%d\n", (int)r[0]);
  return 0;
}
