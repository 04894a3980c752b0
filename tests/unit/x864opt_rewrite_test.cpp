// The optimizing tier's rewrites at their edges, each checked against the
// arithmetic of the word (what the interpreter computes): products by
// constants, quotients and remainders by every constant from 2 to 1000 and
// by every power of two (both signs), shift counts at and beyond the width,
// the xor and or idioms in every operand order, the bit test, constants
// propagated into loops. The programs run as generated code in the host's
// own mode; the magic numbers are also checked by emulating the emitted
// sequence for both widths.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "../../x864opt/lir.h"
#include "../lir/lir_text.h"
#include "x864opt_test_util.h"

namespace {

using namespace tiertest;

const int W = (int)sizeof(Word) * 8;
const Word WMIN = INTPTR_MIN, WMAX = INTPTR_MAX;

// a + b at the word, wrapping.
Word plus(Word a, Word b) { return (Word)((UWord)a + (UWord)b); }

// Dividends and factors at the edges: 0, +-1, +-2^k, +-(2^k +- 1), the most
// negative and the largest word, and a few others.
std::vector<Word> edgeValues() {
  std::vector<Word> v = {0, 1, -1, WMIN, WMAX, WMIN + 1, WMAX - 1, 12345, -98765, 1000000007};
  for (int k = 1; k < W - 1; k++) {
    Word p = (Word)((UWord)1 << k);
    for (Word x : {p, p - 1, p + 1}) {
      v.push_back(x);
      v.push_back(-x);
    }
  }
  return v;
}

// One generated program: for every input X[i], each case writes its result
// into its own output row, out[case][i].
struct Kernel {
  Ir ir;
  std::vector<Word> xs;
  std::vector<std::vector<Word>> out;
  std::vector<std::function<Word(Word)>> want;
  std::vector<std::string> names;
  Word i = Ir::var("rw_i"), x = Ir::var("rw_x");

  explicit Kernel(std::vector<Word> inputs) : xs(std::move(inputs)) {
    ir.op(OP_CPY, i, ir.k(0));
    ir.ctl(SUB_DEFLB, Ir::var("rw_top"));
    ir.op(OP_ARYGET, x, ir.k((Word)xs.data()), i);
  }
  // A case: the records that compute temporary T_TMP0 from x, and what the
  // word's arithmetic says it is.
  template <typename Emit>
  void add(const std::string& name, Emit emit, std::function<Word(Word)> f) {
    out.emplace_back(xs.size(), 0x5a5a);
    emit();
    ir.op(OP_ARYSET, 0, ir.k((Word)out.back().data()), i, T_TMP0);
    want.push_back(f);
    names.push_back(name);
  }
  // Runs it through the tier and compares every output.
  void check() {
    for (auto& row : out) ASSERT_EQ(row.capacity(), xs.size()) << "rows must not move";
    ir.op(OP_ADD, i, i, ir.k(1));
    ir.op(OP_CMPLT, 0, i, ir.k((Word)xs.size()));
    ir.ctl(SUB_JCC, Ir::var("rw_top"));
    ir.end();
    Settings saved;
    compileSource("");  // the latest source names no temporary
    ir.load();
    codemode = HOST_MODE;
    codedump = 0;
    int failed = 0;
    ASSERT_TRUE(x864OptCompile(HOST_MODE, &failed));
    ASSERT_EQ(failed, 0);
    for (size_t c = 0; c < out.size(); c++)
      for (size_t j = 0; j < xs.size(); j++)
        ASSERT_EQ(out[c][j], want[c](xs[j])) << names[c] << " of " << xs[j];
  }
};

Word mulWord(Word a, Word b) { return (Word)((UWord)a * (UWord)b); }

class Rewrite : public testing::Test {
 protected:
  void SetUp() override { ensureFixedTokens(); }
};

TEST_F(Rewrite, ProductsByConstants) {
  std::vector<Word> factors = {0,  1, -1, 3,   5,     9,    -3,   -5,
                               -9, 7, 10, 100, -1000, WMIN, WMAX, WMIN + 1};
  for (int k = 1; k < W; k++) {
    Word p = (Word)((UWord)1 << k);
    for (Word c : {p, (Word)(0 - (UWord)p), plus(p, -1), plus(p, 1)}) factors.push_back(c);
  }
  Kernel kn(edgeValues());
  for (Word c : factors) {
    kn.add(
        "x * " + std::to_string(c), [&] { kn.ir.op(OP_MUL, T_TMP0, kn.x, kn.ir.k(c)); },
        [c](Word v) { return mulWord(v, c); });
    kn.add(
        std::to_string(c) + " * x", [&] { kn.ir.op(OP_MUL, T_TMP0, kn.ir.k(c), kn.x); },
        [c](Word v) { return mulWord(v, c); });
  }
  kn.check();
}

// Quotient and remainder of the truncating division, as C computes them
// (no divisor here is 0 or -1).
Word quotient(Word a, Word d) { return a / d; }
Word remainder(Word a, Word d) { return a % d; }

void divisionCases(Kernel& kn, Word d) {
  kn.add(
      "x / " + std::to_string(d), [&] { kn.ir.op(OP_DIV, T_TMP0, kn.x, kn.ir.k(d)); },
      [d](Word v) { return quotient(v, d); });
  kn.add(
      "x % " + std::to_string(d), [&] { kn.ir.op(OP_MOD, T_TMP0, kn.x, kn.ir.k(d)); },
      [d](Word v) { return remainder(v, d); });
}

TEST_F(Rewrite, DivisionByEveryConstantUpTo1000) {
  for (int sign : {1, -1}) {
    Kernel kn(edgeValues());
    for (Word d = 2; d <= 1000; d++) divisionCases(kn, sign * d);
    kn.check();
  }
}

TEST_F(Rewrite, DivisionByPowersOfTwoAndEdges) {
  Kernel kn(edgeValues());
  for (int k = 1; k < W; k++) {
    Word p = (Word)((UWord)1 << k);
    divisionCases(kn, p);
    if (k < W - 1) divisionCases(kn, -p);
    divisionCases(kn, plus(p, 1));
    if (k > 1) divisionCases(kn, plus(p, -1));
  }
  divisionCases(kn, WMAX);
  divisionCases(kn, WMIN + 1);
  kn.check();
}

// Constant counts at and beyond the width are taken modulo the width.
TEST_F(Rewrite, ShiftCounts) {
  Kernel kn(edgeValues());
  for (Word c : {0, 1, 2, W / 2, W - 2, W - 1, W, W + 1, 2 * W - 1, 2 * W + 3, 100}) {
    kn.add(
        "x >> " + std::to_string(c), [&] { kn.ir.op(OP_SHR, T_TMP0, kn.x, kn.ir.k(c)); },
        [c](Word v) { return v >> (c & (W - 1)); });
  }
  kn.check();
}

// a + b - 2 * (a & b) and (a | b) - (a & b) are a ^ b and a + b - (a & b)
// is a | b, whatever the order of the operands and of the factor 2.
TEST_F(Rewrite, XorAndOrIdioms) {
  Kernel kn(edgeValues());
  for (Word c : {(Word)0, (Word)7, (Word)-1, WMIN, (Word)0x5555}) {
    Word k2 = kn.ir.k(2), kc = kn.ir.k(c);
    for (int order = 0; order < 8; order++) {
      bool sumSwap = order & 1, andSwap = order & 2, twoFirst = order & 4;
      kn.add(
          "xor " + std::to_string(order),
          [&] {
            kn.ir.op(OP_ADD, T_TMP0 + 1, sumSwap ? kc : kn.x, sumSwap ? kn.x : kc);
            kn.ir.op(OP_AND, T_TMP0 + 2, andSwap ? kc : kn.x, andSwap ? kn.x : kc);
            kn.ir.op(OP_MUL, T_TMP0 + 3, twoFirst ? k2 : T_TMP0 + 2, twoFirst ? T_TMP0 + 2 : k2);
            kn.ir.op(OP_SUB, T_TMP0, T_TMP0 + 1, T_TMP0 + 3);
          },
          [c](Word v) { return v ^ c; });
    }
    kn.add(
        "or",
        [&] {
          kn.ir.op(OP_ADD, T_TMP0 + 1, kc, kn.x);
          kn.ir.op(OP_AND, T_TMP0 + 2, kn.x, kc);
          kn.ir.op(OP_SUB, T_TMP0, T_TMP0 + 1, T_TMP0 + 2);
        },
        [c](Word v) { return v | c; });
    kn.add(
        "or - and",
        [&] {
          kn.ir.op(OP_OR, T_TMP0 + 1, kn.x, kc);
          kn.ir.op(OP_AND, T_TMP0 + 2, kc, kn.x);
          kn.ir.op(OP_SUB, T_TMP0, T_TMP0 + 1, T_TMP0 + 2);
        },
        [c](Word v) { return v ^ c; });
  }
  kn.check();
}

// Values masked to 32 bits, right shifts masked to what they bring down,
// masks a range makes redundant and bit operations of values that fit 32
// bits: in 64-bit code each takes a 32-bit form, which must compute what
// the word does for every input (negative ones, those at 2^31 and 2^32).
TEST_F(Rewrite, ThirtyTwoBitForms) {
  const Word M = (Word)0xffffffffLL;
  Kernel kn(edgeValues());
  int t = T_TMP0 + 1;
  struct Binary {
    IrOp op;
    Word (*f)(Word, Word);
  } binaries[] = {
      {OP_ADD, [](Word a, Word b) { return plus(a, b); }},
      {OP_SUB, [](Word a, Word b) { return (Word)((UWord)a - (UWord)b); }},
      {OP_MUL, mulWord},
      {OP_AND, [](Word a, Word b) { return a & b; }},
      {OP_OR, [](Word a, Word b) { return a | b; }},
      {OP_XOR, [](Word a, Word b) { return a ^ b; }},
  };
  for (const Binary& bin : binaries)
    for (Word c : {(Word)1, (Word)-1, (Word)3, (Word)0x7fffffff, M, (Word)0x80000000LL}) {
      Word (*f)(Word, Word) = bin.f;
      kn.add(
          "(x op " + std::to_string(c) + ") & M",
          [&] {
            kn.ir.op(bin.op, t, kn.x, kn.ir.k(c));
            kn.ir.op(OP_AND, T_TMP0, t, kn.ir.k(M));
          },
          [f, c, M](Word v) { return f(v, c) & M; });
    }
  for (Word k : {1, 5, 13, 17, 31, 32, 33}) {
    kn.add(
        "(x << k) & M",
        [&] {
          kn.ir.op(OP_SHL, t, kn.x, kn.ir.k(k));
          kn.ir.op(OP_AND, T_TMP0, t, kn.ir.k(M));
        },
        [k, M](Word v) { return (Word)((UWord)v << (k & (W - 1))) & M; });
    for (Word m : {(Word)((UWord)M >> (k & 31)), (Word)((UWord)M >> (k & 31) >> 1), M})
      kn.add(
          "(x >> k) & m",
          [&] {
            kn.ir.op(OP_SHR, t, kn.x, kn.ir.k(k));
            kn.ir.op(OP_AND, T_TMP0, t, kn.ir.k(m));
          },
          [k, m](Word v) { return (v >> (k & (W - 1))) & m; });
    kn.add(
        "(x & M) >> k ^ (x & M)",
        [&] {
          kn.ir.op(OP_AND, t, kn.x, kn.ir.k(M));
          kn.ir.op(OP_SHR, t + 1, t, kn.ir.k(k));
          kn.ir.op(OP_XOR, T_TMP0, t + 1, t);
        },
        [k, M](Word v) { return ((v & M) >> (k & (W - 1))) ^ (v & M); });
  }
  for (IrOp op : {OP_NEG, OP_NOT})
    kn.add(
        "(-x or ~x) & M",
        [&] {
          kn.ir.op(op, t, kn.x);
          kn.ir.op(OP_AND, T_TMP0, t, kn.ir.k(M));
        },
        [op, M](Word v) { return (op == OP_NEG ? (Word)(0 - (UWord)v) : ~v) & M; });
  kn.add(
      "x & M", [&] { kn.ir.op(OP_AND, T_TMP0, kn.x, kn.ir.k(M)); }, [M](Word v) { return v & M; });
  kn.add(
      "(x & 0xffff) & 0x1ffff",
      [&] {
        kn.ir.op(OP_AND, t, kn.x, kn.ir.k(0xffff));
        kn.ir.op(OP_AND, T_TMP0, t, kn.ir.k(0x1ffff));
      },
      [](Word v) { return v & 0xffff; });
  kn.check();
}

// ---- what the rewrites make ------------------------------------------------

// The program's code after all passes, as codedump 3 prints it.
std::string afterPasses(Ir ir) {
  ir.end();
  Settings saved;
  compileSource("");
  ir.load();
  Lir f = {};
  std::string text = "refused";
  if (lirOptimize(&f, HOST_MODE)) text = lirText(&f, "final");
  return text;
}

// Whether the code has `what`: an instruction of that operation when it is
// one word ("shl", "mul"; a 32-bit form is a word of its own, "shl32"),
// else that piece of an instruction's text ("mul rw_x, 7").
bool has(const std::string& text, const char* what) {
  if (strpbrk(what, " [")) return text.find(what) != std::string::npos;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    size_t eq = line.find(" = "), eqp = line.find(" =~ ");
    size_t at = eq != std::string::npos ? eq + 3 : eqp != std::string::npos ? eqp + 4 : 2;
    if (line.compare(at, line.find_first_of(" .", at) - at, what) == 0) return true;
  }
  return false;
}

// Whether some instruction of the text has an operation and operands for
// which fn(op, operands) holds: op as the text writes it ("and32",
// "cmov.l"), the operands the rest of its line. The checks of an
// instruction's shape are written with it rather than with <regex>, whose
// library code draws -Wmaybe-uninitialized warnings in the sanitizer build.
template <typename F>
bool anyInstruction(const std::string& text, F fn) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) != 0) continue;
    size_t eq = line.find(" = "), eqp = line.find(" =~ ");
    size_t at = eq != std::string::npos ? eq + 3 : eqp != std::string::npos ? eqp + 4 : 2;
    size_t end = line.find(' ', at);
    std::string op = line.substr(at, end - at);
    if (fn(op, end == std::string::npos ? std::string() : line.substr(end + 1))) return true;
  }
  return false;
}

// A decimal number, possibly negative, and nothing else.
bool isNumber(const std::string& s) {
  size_t k = s.size() > 1 && s[0] == '-' ? 1 : 0;
  return k < s.size() && s.find_first_not_of("0123456789", k) == std::string::npos;
}

// The operands of an instruction split at ", " (a memory operand has none
// inside).
std::vector<std::string> operandList(const std::string& operands) {
  std::vector<std::string> out;
  for (size_t at = 0;;) {
    size_t comma = operands.find(", ", at);
    out.push_back(operands.substr(at, comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 2;
  }
}

bool isAnd(const std::string& op) { return op == "and" || op == "and32"; }

TEST_F(Rewrite, ConstantOperandsBecomeShiftsLeaAndMultiplyHigh) {
  Word x = Ir::var("rw_x"), d = Ir::var("rw_d");
  struct Row {
    IrOp op;
    Word c;
    std::vector<const char*> present, absent;
  } rows[] = {
      {OP_MUL, 8, {"shl rw_x, #3"}, {"mul"}},
      {OP_MUL, 9, {"lea [rw_x + rw_x*8]"}, {"mul"}},
      {OP_MUL, -4, {"shl rw_x, #2", "neg"}, {"mul"}},
      {OP_MUL, 12, {"lea [rw_x + rw_x*2]", "shl"}, {"mul"}},
      {OP_MUL, 11, {"mul rw_x, 11"}, {}},
      // 2^k - 1 and 2^k + 1 as a shift and a step only in 64-bit code,
      // where a register beside x is cheap.
      W == 64 ? Row{OP_MUL, 7, {"shl rw_x, #3", "sub"}, {"mul"}}
              : Row{OP_MUL, 7, {"mul rw_x, 7"}, {}},
      W == 64 ? Row{OP_MUL, 33, {"shl rw_x, #5", "add"}, {"mul"}}
              : Row{OP_MUL, 33, {"mul rw_x, 33"}, {}},
      {OP_DIV, 7, {"divm rw_x, #7"}, {"div"}},
      {OP_MOD, -1000, {"modm rw_x, #-1000"}, {"mod"}},
      {OP_DIV, 16, {"sar", "shr"}, {"div"}},
      {OP_MOD, -16, {"and", ", -16\n", "sub"}, {"mod"}},
      {OP_DIV, 0, {"div rw_x, 0"}, {}},
      {OP_MOD, -1, {"mod rw_x, -1"}, {}},
  };
  for (const Row& r : rows) {
    Ir ir;
    ir.op(r.op, d, x, ir.k(r.c));
    ir.call(print, 0, {d});
    std::string text = afterPasses(ir);
    for (const char* w : r.present)
      EXPECT_TRUE(has(text, w)) << r.op << " by " << r.c << ": " << text;
    for (const char* w : r.absent)
      EXPECT_FALSE(has(text, w)) << r.op << " by " << r.c << ": " << text;
  }
}

// By 2^k, a dividend that is never negative (masked, or bounded by the
// compare that guards it) is masked or shifted alone; a dividend from the
// variable's cell keeps the signed sequence (the rows above).
TEST_F(Rewrite, NonNegativeDividendsAreMaskedOrShifted) {
  Word x = Ir::var("rw_x"), d = Ir::var("rw_d"), l = Ir::var("rw_l");
  for (IrOp op : {OP_MOD, OP_DIV}) {
    Ir masked;
    masked.op(OP_AND, T_TMP0, x, masked.k(1023));
    masked.op(op, d, T_TMP0, masked.k(16));
    masked.call(print, 0, {d});
    Ir guarded;
    guarded.op(OP_CMPLT, 0, x, guarded.k(0));
    guarded.ctl(SUB_JCC, l);
    guarded.op(op, d, x, guarded.k(16));
    guarded.call(print, 0, {d});
    guarded.ctl(SUB_DEFLB, l);
    Ir unguarded;  // the compare bounds x from above only
    unguarded.op(OP_CMPGT, 0, x, unguarded.k(100));
    unguarded.ctl(SUB_JCC, l);
    unguarded.op(op, d, x, unguarded.k(16));
    unguarded.call(print, 0, {d});
    unguarded.ctl(SUB_DEFLB, l);
    // (in 64-bit code a dividend that fits 32 bits takes the 32-bit form)
    auto wanted = [&](const std::string& name, const std::string& operands) {
      if (op == OP_DIV) return name == "sar" || name == "shr32";
      std::vector<std::string> o = operandList(operands);
      return isAnd(name) && o.size() == 2 && o[1] == "15";
    };
    for (Ir* ir : {&masked, &guarded}) {
      std::string text = afterPasses(*ir);
      EXPECT_TRUE(anyInstruction(text, wanted)) << text;
      EXPECT_FALSE(has(text, "shr") || has(text, "sub") || has(text, "add")) << text;
    }
    EXPECT_TRUE(has(afterPasses(unguarded), "shr")) << afterPasses(unguarded);
  }
}

TEST_F(Rewrite, IdiomsBecomeOneInstruction) {
  Word x = Ir::var("rw_x"), y = Ir::var("rw_y"), d = Ir::var("rw_d"), l = Ir::var("rw_l");
  Ir xorIr;
  xorIr.op(OP_ADD, T_TMP0, y, x);
  xorIr.op(OP_AND, T_TMP0 + 1, x, y);
  xorIr.op(OP_MUL, T_TMP0 + 2, xorIr.k(2), T_TMP0 + 1);
  xorIr.op(OP_SUB, d, T_TMP0, T_TMP0 + 2);
  Ir orAndIr;
  orAndIr.op(OP_OR, T_TMP0, y, x);
  orAndIr.op(OP_AND, T_TMP0 + 1, x, y);
  orAndIr.op(OP_SUB, d, T_TMP0, T_TMP0 + 1);
  for (const Ir* ir : {&xorIr, &orAndIr}) {
    std::string text = afterPasses(*ir);
    EXPECT_TRUE(has(text, "xor")) << text;
    EXPECT_FALSE(has(text, "sub") || has(text, "and") || has(text, "or")) << text;
  }
  std::string text;
  Ir test;
  test.op(OP_MOD, T_TMP0, x, test.k(8));
  test.op(OP_CMPEQ, 0, T_TMP0, test.k(0));
  test.ctl(SUB_JCC, l);
  test.op(OP_CPY, d, test.k(1));
  test.ctl(SUB_DEFLB, l);
  text = afterPasses(test);
  EXPECT_TRUE(has(text, "brtest")) << text;
  EXPECT_FALSE(has(text, "mod")) << text;
}

// In 64-bit code the masks to 32 bits go into the 32-bit forms of the
// computations they mask; a shift right masked to what it brings down is
// the 32-bit shift.
TEST_F(Rewrite, MasksBecome32BitForms) {
  if (!HOST64) GTEST_SKIP() << "32-bit forms are for 64-bit code";
  Word x = Ir::var("rw_x"), d = Ir::var("rw_d");
  struct Row {
    IrOp op;
    Word c, mask;
    const char* want;
  } rows[] = {
      {OP_SHL, 13, (Word)0xffffffffLL, "= shl32 rw_x, #13\n"},
      {OP_ADD, 7, (Word)0xffffffffLL, "= add32 rw_x, 7\n"},
      {OP_XOR, 9, (Word)0xffffffffLL, "= xor32 rw_x, 9\n"},
      {OP_SHR, 8, 0xffffff, "= shr32 rw_x, #8\n"},
      {OP_SHR, 17, 0x7fff, "= shr32 rw_x, #17\n"},
  };
  for (const Row& r : rows) {
    Ir ir;
    ir.op(r.op, T_TMP0, x, ir.k(r.c));
    ir.op(OP_AND, d, T_TMP0, ir.k(r.mask));
    ir.call(print, 0, {d});
    std::string text = afterPasses(ir);
    EXPECT_TRUE(has(text, r.want)) << text;
    auto movOfConstant = [](const std::string& name, const std::string& operands) {
      return name == "mov" && isNumber(operands);
    };
    EXPECT_FALSE(has(text, "and") || anyInstruction(text, movOfConstant)) << text;
  }
}

// An element read twice with nothing written in between is loaded once,
// so that the xor idiom over it is one xor; a store in between keeps both
// loads.
TEST_F(Rewrite, ElementsReadTwiceAreLoadedOnce) {
  Word c = Ir::var("rw_c"), buf = Ir::var("rw_buf"), i = Ir::var("rw_i"), d = Ir::var("rw_d");
  for (bool store : {false, true}) {
    Ir ir;
    ir.op(OP_ARYGET, T_TMP0, buf, i);
    if (store) ir.op(OP_ARYSET, 0, buf, c, ir.k(5));
    ir.op(OP_ARYGET, T_TMP0 + 1, buf, i);
    ir.op(OP_ADD, T_TMP0 + 2, c, T_TMP0);
    ir.op(OP_AND, T_TMP0 + 3, c, T_TMP0 + 1);
    ir.op(OP_MUL, T_TMP0 + 4, T_TMP0 + 3, ir.k(2));
    ir.op(OP_SUB, d, T_TMP0 + 2, T_TMP0 + 4);
    ir.call(print, 0, {d});
    std::string text = afterPasses(ir);
    size_t loads = 0;
    for (size_t at = text.find(" load ["); at != std::string::npos;
         at = text.find(" load [", at + 1))
      loads++;
    EXPECT_EQ(loads, store ? 2u : 1u) << text;
    EXPECT_EQ(has(text, "xor") || has(text, "xor32"), !store) << text;
  }
}

// A loop: m = 255, i = 0; top: t0 = i & m; t1 = a * b; t2 = t1 + i;
// t3 = arr[t2]; s = s + t0 + t3; i = i + 1; if (i < 100) goto top.
Ir maskedLoop() {
  Word m = Ir::var("rw_m"), i = Ir::var("rw_i"), s = Ir::var("rw_s"), a = Ir::var("rw_a");
  Word b = Ir::var("rw_b"), arr = Ir::var("rw_arr"), top = Ir::var("rw_top");
  Ir ir;
  ir.op(OP_CPY, m, ir.k(255));
  ir.op(OP_CPY, i, ir.k(0));
  ir.ctl(SUB_DEFLB, top);
  ir.op(OP_AND, T_TMP0, i, m);
  ir.op(OP_MUL, T_TMP0 + 1, a, b);
  ir.op(OP_ADD, T_TMP0 + 2, T_TMP0 + 1, i);
  ir.op(OP_ARYGET, T_TMP0 + 3, arr, T_TMP0 + 2);
  ir.op(OP_ADD, s, s, T_TMP0);
  ir.op(OP_ADD, s, s, T_TMP0 + 3);
  ir.op(OP_ADD, i, i, ir.k(1));
  ir.op(OP_CMPLT, 0, i, ir.k(100));
  ir.ctl(SUB_JCC, top);
  return ir;
}

// The loop's blocks (from the first block inside a loop on) and what comes
// before.
void splitAtLoop(const std::string& text, std::string* before, std::string* body) {
  size_t loop = text.rfind('\n', text.find(" depth "));
  ASSERT_NE(loop, std::string::npos) << text;
  *before = text.substr(0, loop);
  *body = text.substr(loop);
}

// A mask given once before a loop is a constant in the loop: no and reads
// it from a register (here the counter's range, below 100, even makes the
// mask by 255 go).
TEST_F(Rewrite, ConstantsReachLoops) {
  std::string text = afterPasses(maskedLoop()), before, body;
  splitAtLoop(text, &before, &body);
  EXPECT_FALSE(anyInstruction(body, [](const std::string& name, const std::string& operands) {
    std::vector<std::string> o = operandList(operands);
    return isAnd(name) && o.size() == 2 && !isNumber(o[1]);
  })) << text;
  if (!HOST64) {
    EXPECT_TRUE(has(body, "and rw_i, 255")) << text;
  }
}

// A product of values the loop does not change moves before it; an element
// address that moves with the counter becomes a pointer (a load without
// index) that starts before the loop.
TEST_F(Rewrite, LoopsGetInvariantsAndPointers) {
  std::string text = afterPasses(maskedLoop()), before, body;
  splitAtLoop(text, &before, &body);
  EXPECT_TRUE(has(before, "mul")) << text;
  EXPECT_FALSE(has(body, "mul")) << text;
  EXPECT_TRUE(anyInstruction(body, [](const std::string& name, const std::string& operands) {
    return name == "load" && operands.size() > 3 && operands.compare(0, 2, "[v") == 0 &&
           operands.back() == ']' && isNumber(operands.substr(2, operands.size() - 3));
  })) << text;
  EXPECT_TRUE(has(before, "lea")) << text;
}

// Small ifs in loops become conditional moves: the branch goes, and every
// form computes what the interpreter does, also when the test reads the
// variable the if assigns.
TEST_F(Rewrite, SmallIfsInLoopsBecomeConditionalMoves) {
  const char* programs[] = {
      "int rv[6] = { 5, -3, 0, 7, 1000, -1000 }; rc = 0; ra = 0; "
      "for (ri = 0; ri < 6; ri++) { if (rv[ri] < 4) { rc = rc + 1; } } print rc;",
      "int rv[6] = { 5, -3, 0, 7, 1000, -1000 }; ra = 0; for (ri = 0; ri < 6; ri++) { "
      "rx = rv[ri]; if (rx % 2) { rx = 3 * rx + 1; } else { rx = rx / 2; } ra = ra + rx; } print "
      "ra;",
      "ra = 1; for (ri = 0; ri < 20; ri++) { if (ra < 50) { ra = ra * 3; } else { ra = ra - 17; } "
      "} "
      "print ra;",
  };
  for (const char* src : programs) {
    Settings saved;
    codemode = 0;
    testing::internal::CaptureStdout();
    AEs_run_compile(src);
    std::string want = testing::internal::GetCapturedStdout();
    codemode = HOST_MODE;
    optlevel = 2;
    testing::internal::CaptureStdout();
    AEs_run_compile(src);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want) << src;
  }
  Word x = Ir::var("rw_x"), n = Ir::var("rw_n"), top = Ir::var("rw_top"), odd = Ir::var("rw_odd");
  Word join = Ir::var("rw_join");
  Ir ir;  // top: if (x % 2) x = 3 * x + 1 else x = x / 2; n = n + 1; if (x != 1) goto top
  ir.ctl(SUB_DEFLB, top);
  ir.op(OP_MOD, T_TMP0, x, ir.k(2));
  ir.op(OP_CMPEQ, 0, T_TMP0, ir.k(0));
  ir.ctl(SUB_JCC, odd);
  ir.op(OP_MUL, T_TMP0, ir.k(3), x);
  ir.op(OP_ADD, x, T_TMP0, ir.k(1));
  ir.ctl(SUB_JMP, join);
  ir.ctl(SUB_DEFLB, odd);
  ir.op(OP_DIV, x, x, ir.k(2));
  ir.ctl(SUB_DEFLB, join);
  ir.op(OP_ADD, n, n, ir.k(1));
  ir.op(OP_CMPNE, 0, x, ir.k(1));
  ir.ctl(SUB_JCC, top);
  std::string text = afterPasses(ir);
  EXPECT_TRUE(anyInstruction(text, [](const std::string& name, const std::string& operands) {
    std::vector<std::string> o = operandList(operands);
    return name.rfind("cmov.", 0) == 0 && o.size() >= 3 && isNumber(o[1]);
  })) << text;
  EXPECT_FALSE(has(text, "brtest")) << text;
}

// The magic numbers, by emulating the emitted sequence at both widths.
template <typename S, typename D>
S emulateQuotient(S n, S d, int bits) {
  Word magic;
  int shift;
  lirDivMagic((Word)d, bits, &magic, &shift);
  S m = (S)magic;
  S q = (S)(((D)m * (D)n) >> bits);
  if (d > 0 && m < 0) q = (S)(q + n);
  if (d < 0 && m > 0) q = (S)(q - n);
  q = (S)(q >> shift);
  return (S)(q + (S)((typename std::make_unsigned<S>::type)q >> (bits - 1)));
}

template <typename S, typename D>
void checkMagic(int bits) {
  std::vector<S> dividends = {0, 1, -1, std::numeric_limits<S>::min(),
                              std::numeric_limits<S>::max()};
  for (int k = 1; k < bits - 1; k++) {
    S p = (S)((typename std::make_unsigned<S>::type)1 << k);
    for (S x : {p, (S)(p - 1), (S)(p + 1)}) {
      dividends.push_back(x);
      dividends.push_back((S)-x);
    }
  }
  for (S d = 3; d <= 1000; d++) {
    if ((d & (d - 1)) == 0) continue;
    for (S sd : {d, (S)-d})
      for (S n : dividends)
        ASSERT_EQ((emulateQuotient<S, D>(n, sd, bits)), n / sd)
            << n << " / " << sd << " at " << bits;
  }
}

TEST(RewriteMagic, EmulatedAtBothWidths) {
  checkMagic<int32_t, int64_t>(32);
#if defined(__SIZEOF_INT128__)
  if (sizeof(Word) == 8) checkMagic<int64_t, __int128>(64);
#endif
}

}  // namespace
