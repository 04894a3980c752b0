// Native code generation and finishing: whole generations from hand-built
// intermediate code (listings, byte counts, runs in the host's modes), and
// the single steps (peephole, slots, frame, branches) on small record lists.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "ir_builder.h"
#include "../../interp/interp.h"
#include "../../runtime/runtime.h"
#include "../../x864/codegen.h"

namespace {

const bool HOST64 = sizeof(Word) == 8;

// ---- whole generations ------------------------------------------------------

// A program built record by record over the real token table; generate()
// fills VarInfo as the compiler does and runs AEs_X864_compile.
struct Program : IrBuilder {
  std::vector<std::pair<Word, int>> regs;  // register variables

  Program() { ctl(SUB_ENT); }
  static Word var(const char* name) { return internToken(name, (int)strlen(name)); }
  static Word num(int v) {
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    return var(text);
  }
  void end() {
    ctl(SUB_DEFLB, var("_l0"));
    ctl(SUB_RET);
  }
};

void loadProgram(const Program& p) {
  p.load(tokenCount);
  for (auto& r : p.regs) varInfo()[r.first].desc = ((Word)r.second << 16) | DESC_REG;
}

struct Listing {
  std::string text;
  std::vector<std::string> slots;  // the tokens of the slot list, in order
  std::vector<int> counts;
  int frameSlots = -1;
  std::vector<int> bytes;
  int len = -1;
};

Listing parseListing(const std::string& text) {
  Listing l;
  l.text = text;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    char name[64];
    int t, count;
    unsigned cell;
    if (sscanf(line.c_str(), "#%d(%x): %d: %63s", &t, &cell, &count, name) == 4) {
      l.slots.push_back(name);
      l.counts.push_back(count);
    } else if (sscanf(line.c_str(), "x864_optimize=%d", &l.frameSlots) == 1) {
    } else if (sscanf(line.c_str(), "(len=%d)", &l.len) == 1) {
    } else if (l.frameSlots >= 0 && l.bytes.empty()) {
      std::istringstream hex(line);
      std::string b;
      while (hex >> b) l.bytes.push_back((int)strtol(b.c_str(), nullptr, 16));
    }
  }
  return l;
}

class NativeGen : public ::testing::Test {
 protected:
  int32_t savedMode, savedDump, savedOpt;
  void SetUp() override {
    aMallocInit();
    if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
    if (!codeArea) codeArea = allocCodeArea(CODE_AREA_SIZE);
    savedMode = codemode;
    savedDump = codedump;
    savedOpt = optmode;
  }
  void TearDown() override {
    codemode = savedMode;
    codedump = savedDump;
    optmode = savedOpt;
  }
  // Generates with the given settings and returns everything printed.
  std::string generate(const Program& p, int mode, int opt, int dump) {
    loadProgram(p);
    codemode = mode;
    optmode = opt;
    codedump = dump;
    testing::internal::CaptureStdout();
    AEs_X864_compile();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  Listing list(const Program& p, int mode, int opt = 0) {
    return parseListing(generate(p, mode, opt, 1));
  }
};

std::string hexOf(const std::vector<int>& bytes, size_t from, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = from; i < from + n && i < bytes.size(); i++) {
    snprintf(b, sizeof b, i > from ? " %02x" : "%02x", bytes[i]);
    s += b;
  }
  return s;
}

const char* PUSH64 = "41 57 41 56 41 55 41 54 41 53 41 52 41 51 41 50 57 56 55 53";
const char* POP64 = "5b 5d 5e 5f 41 58 41 59 41 5a 41 5b 41 5c 41 5d 41 5e 41 5f c3";

TEST_F(NativeGen, EmptyScriptBytes) {
  struct Row {
    int mode, opt, len;
    std::string bytes;
  } rows[] = {
      // clang-format off
      {2, 0, 55, std::string(PUSH64) + " 48 81 ec 08 01 00 00 48 81 c4 08 01 00 00 " + POP64},
      {3, 0, 55, std::string(PUSH64) + " 48 81 ec 08 01 00 00 48 81 c4 08 01 00 00 " + POP64},
      {2, 1, 63, std::string(PUSH64) + " 48 81 ec 08 01 00 00 48 8d ac 24 80 01 00 00 48 81 c4 08 01 00 00 " + POP64},
      {3, 1, 63, ""},
      {1, 0, 21, "57 56 55 53 81 ec 8c 00 00 00 81 c4 8c 00 00 00 5b 5d 5e 5f c3"},
      {1, 1, 28, "57 56 55 53 81 ec 8c 00 00 00 8d ac 24 00 01 00 00 81 c4 8c 00 00 00 5b 5d 5e 5f c3"},
      {2, 256, 55, ""},  // only the low 8 bits of optmode count
      // clang-format on
  };
  for (const Row& r : rows) {
    Program p;
    p.end();
    Listing l = list(p, r.mode, r.opt);
    EXPECT_EQ(l.len, r.len) << "mode " << r.mode << " optmode " << r.opt;
    EXPECT_EQ((int)l.bytes.size(), r.len);
    EXPECT_EQ(l.frameSlots, 0);
    if (!r.bytes.empty()) {
      EXPECT_EQ(hexOf(l.bytes, 0, l.bytes.size()), r.bytes) << "mode " << r.mode;
    }
  }
}

TEST(NativeFrame, FrameSizes) {
  struct Row {
    Word slots;
    int w;
    Word size;
  } rows[] = {{0, 8, 264}, {3, 8, 296}, {2, 8, 280}, {0, 4, 140}, {1, 4, 156}, {4, 4, 156}};
  for (const Row& r : rows) EXPECT_EQ(x864FrameSize(r.slots, r.w), r.size) << r.slots << " slots";
}

// Add d, a, b with three memory variables: three slots, frame 296.
TEST_F(NativeGen, ThreeSlotsMakeFrame296) {
  Program p;
  p.op(OP_ADD, Program::var("cg_d"), Program::var("cg_a"), Program::var("cg_b"));
  p.end();
  Listing l = list(p, 2);
  EXPECT_EQ(l.frameSlots, 3);
  EXPECT_EQ(hexOf(l.bytes, 20, 7), "48 81 ec 28 01 00 00");  // sub rsp, 296
  EXPECT_NE(l.text.find("48 81 c4 28 01 00 00"), std::string::npos);
}

TEST_F(NativeGen, SlotsOrderedByUseCount) {
  Word a = Program::var("cg_few"), b = Program::var("cg_many"), d = Program::var("cg_dst");
  Word one = Program::num(1);
  Program p;
  // cg_many is read by five records, cg_few by three, cg_dst written by five.
  for (int i = 0; i < 3; i++) p.op(OP_MUL, d, a, b);
  for (int i = 0; i < 2; i++) p.op(OP_ADD, d, b, one);
  p.call(print, 0, {d});
  p.end();
  Listing l = list(p, 2);
  ASSERT_EQ(l.slots.size(), 3u);
  EXPECT_EQ(l.slots[2], "cg_few");
  EXPECT_EQ(l.counts[2], 3);
  EXPECT_GT(l.counts[0], l.counts[2]);
}

// A store of the accumulator into x and a load of x right after: the load
// goes, and the store goes when x is stored again or dies before a use.
struct PeepRow {
  const char* text;
  const char* survivors;  // codes of the live records after the pass
};

class Peephole : public ::testing::Test {
 protected:
  VarInfo vars[64];
  Word cells[64];
  void SetUp() override {
    aMallocInit();
    memset(vars, 0, sizeof vars);
    for (int t = 4; t < 40; t++) vars[t] = VarInfo{0, 0, 0, DESC_MEM, (Word)&cells[t], 0, 0, 0};
    vars[40] = VarInfo{0, 0, 0, DESC_CONST, 7, 0, 0, 0};
    vars[41] = VarInfo{0, 0, 0, (3 << 16) | DESC_REG, 0, 0, 0, 0};  // in rbx
  }
  std::string run(const char* text) {
    X864Insn list[64];
    X864Insn* end = AEs_putX864P4(vars, 1, list, text, 0, 0, 0, 0);
    x864Peephole(list, end);
    std::string codes;
    for (X864Insn* r = list; r < end; r++) {
      if (r->code == 0) continue;
      if (!codes.empty()) codes += ' ';
      codes += std::to_string(r->code);
    }
    return codes;
  }
};

TEST_F(Peephole, Cases) {
  PeepRow rows[] = {
      // store x; load x: the load goes; x read later keeps the store
      {"5_0_8:4; 4_0_8:4; 8:0_0_8:4;", "5 8"},
      // stored again before any use: the first store goes too
      {"5_0_8:4; 4_0_8:4; 8:0_0_8:5; 5_0_8:4;", "8 5"},
      // dead before any use: the first store goes too
      {"5_0_8:4; 4_0_8:4; 8:0_0_8:5; 15_8:4;", "8 21"},
      // a barrier (call) keeps the first store
      {"5_0_8:4; 4_0_8:4; 3:0_2:1234; 5_0_8:4;", "5 3 5"},
      {"5_0_8:4; 4_0_8:4; 10:0_6; 5_0_8:4;", "5 16 5"},
      // a load into another register stays
      {"5_0_8:4; 4_1_8:4;", "5 4"},
      // a register already holds the operand: the second load goes
      {"4_0_8:4; 8:7_0_8:5; 4_0_8:4;", "4 8"},
      // ... unless the register was changed or the operand stored
      {"4_0_8:4; 8:0_0_8:5; 4_0_8:4;", "4 8 4"},
      {"4_1_8:4; 5_0_8:4; 4_1_8:4;", "4 5 4"},
      // a load straight back to where it came from: the store goes
      {"4_0_8:4; 5_0_8:4; 8:0_0_8:5;", "4 8"},
  };
  for (const PeepRow& r : rows) EXPECT_EQ(run(r.text), r.survivors) << r.text;
}

// A register variable written by a store into its register, read by a copy
// through the register field, then stored again: the first store stays.
TEST_F(Peephole, RegisterReadThroughItsField) {
  EXPECT_EQ(run("5_0_8:29; 4_0_8:29; 5_3_8:5; 5_0_8:29;"), "5 5 5");
  EXPECT_EQ(run("5_0_c:3; 4_0_c:3; 8:7_3_8:5; 5_0_c:3;"), "5 8 5");
}

TEST_F(Peephole, VariableOnlyInDeletedRecordsGetsNoSlot) {
  X864Insn list[64];
  // y (5) is stored, reloaded and dies: store and load go, the dead marker
  // emits nothing, so y is never used; x (4) is used once.
  X864Insn* end = AEs_putX864P4(vars, 1, list, "5_0_8:5; 4_0_8:5; 15_8:5; 4_0_8:4;", 0, 0, 0, 0);
  x864Peephole(list, end);
  X864Context c = {};
  c.vars = vars;
  c.modeIndex = 1;
  c.insns.data = (char*)list;
  c.insns.len = (Word)((char*)end - (char*)list);
  x864ClearUseCounts(40);
  EXPECT_EQ(x864AssignSlots(&c, 40, false, false), 1);
  EXPECT_EQ(useCount[5], 0);
  EXPECT_EQ(vars[5].desc, DESC_MEM);
  EXPECT_EQ(vars[4].desc, DESC_SLOT_RSP);
}

TEST_F(Peephole, SlotDisplacements) {
  X864Insn list[64];
  X864Context c = {};
  c.vars = vars;
  c.modeIndex = 1;
  c.insns.data = (char*)list;
  // Tokens 4..36: 33 variables, each used more often than the next.
  struct Row {
    bool frameFlag;
    Word desc, slot0, slot31, slot32;
    const char* store31;
    const char* store32;
  } rows[] = {
      {true, DESC_SLOT_RBP, -128, 120, 128, "48 89 45 78", "48 89 85 80 00 00 00"},
      {false, DESC_SLOT_RSP, 256, 504, 512, "48 89 84 24 f8 01 00 00", "48 89 84 24 00 02 00 00"},
  };
  for (const Row& r : rows) {
    for (int t = 4; t < 40; t++) vars[t].desc = DESC_MEM;
    x864ClearUseCounts(40);
    for (int t = 4; t <= 36; t++) useCount[t] = 100 - t;
    c.insns.len = 0;
    ASSERT_EQ(x864AssignSlots(&c, 40, r.frameFlag, false), 33);
    EXPECT_EQ(vars[4].desc, r.desc);
    EXPECT_EQ(vars[4].value, r.slot0);
    EXPECT_EQ(vars[35].value, r.slot31);
    EXPECT_EQ(vars[36].value, r.slot32);
    X864Insn st[2];
    AEs_putX864P4(vars, 1, st, "5_0_8:23; 5_0_8:24;", 0, 0, 0, 0);
    uint8_t out[32];
    char got[64];
    for (int i = 0; i < 2; i++) {
      int len = AEs_X864_putBin(&c, &st[i], &st[i] + 1, out, 1, 1, nullptr, st);
      std::string s;
      for (int k = 0; k < len; k++) {
        snprintf(got, sizeof got, k ? " %02x" : "%02x", out[k]);
        s += got;
      }
      EXPECT_EQ(s, i == 0 ? r.store31 : r.store32);
    }
  }
}

// Branch lengths after relaxation and the final pass, in both widths.
TEST_F(Peephole, BranchLengths) {
  struct Row {
    const char* text;
    int modeIndex;
    int len;
  } rows[] = {
      // clang-format off
      {"d:4_1:6; 10:0_6;", 1, 0},   // conditional jump to the next label
      {"d:4_1:6; 10:0_6;", 0, 0},
      {"3:1_1:6; 10:0_6;", 1, 5},   // unconditional jump: always 5
      {"3:1_1:6; 10:0_6;", 0, 5},
      {"10:0_6; 11_0; d:5_1:6;", 1, 3 + 2},  // short backward jump
      {"10:0_6; 11_0; d:5_1:6;", 0, 2 + 2},
      // clang-format on
  };
  for (const Row& r : rows) {
    X864Insn list[64];
    X864Insn* end = AEs_putX864P4(vars, r.modeIndex, list, r.text, 0, 0, 0, 0);
    for (X864Insn* q = list; q < end; q++)
      if (q->code == XOP_LABEL) vars[6].labelAt = q - list;
    X864Context c = {};
    c.vars = vars;
    c.modeIndex = (uint8_t)r.modeIndex;
    c.insns.data = (char*)list;
    c.insns.len = (Word)((char*)end - (char*)list);
    x864Relax(&c);
    uint8_t out[64];
    EXPECT_EQ(x864FinalPass(&c, out, sizeof out), r.len) << r.text << " mode index " << r.modeIndex;
    AEs_X864_putBin1(&c);
    if (r.len == 5 && list[0].code == XOP_CALLJMP) {
      EXPECT_EQ(out[1], 0);  // jmp +0
    }
    if (r.len == 4) {
      EXPECT_EQ(out[3], 0xfc);  // jne back over the test and itself
    }
  }
}

TEST_F(Peephole, LongForwardBranchAndFixup) {
  // A conditional jump over 40 five-byte loads: 0F 85 rel32 = 200.
  std::string text = "d:5_1:6; ";
  for (int i = 0; i < 40; i++) text += "4_0_9:0:1234; ";
  text += "10:0_6;";
  X864Insn list[64];
  X864Insn* end = AEs_putX864P4(vars, 0, list, text.c_str(), 0, 0, 0, 0);
  vars[6].labelAt = end - list - 1;
  X864Context c = {};
  c.vars = vars;
  c.modeIndex = 0;
  c.insns.data = (char*)list;
  c.insns.len = (Word)((char*)end - (char*)list);
  x864Relax(&c);
  uint8_t out[512];
  EXPECT_EQ(x864FinalPass(&c, out, sizeof out), 6 + 200);
  AEs_X864_putBin1(&c);
  EXPECT_EQ(out[0], 0x0f);
  EXPECT_EQ(out[1], 0x85);
  EXPECT_EQ(out[2] | out[3] << 8, 200);
}

// Argument places: mode 2 registers rcx rdx r8 r9 then rsp + 8j; mode 3
// rdi rsi rdx rcx r8 r9 then rsp + 8(j - 6); mode 1 esp + 4j.
TEST_F(NativeGen, CallArgumentPlaces) {
  Word args[9];
  for (int i = 0; i < 9; i++) {
    char name[24];  // room for any int, so no width warns
    snprintf(name, sizeof name, "cg_arg%d", i);
    args[i] = Program::var(name);
  }
  struct Row {
    int mode;
    std::vector<int> regs;      // register of argument j, or -1
    std::vector<Word> offsets;  // else its offset from rsp
  } rows[] = {
      {2, {1, 2, 8, 9, -1, -1, -1}, {0, 0, 0, 0, 32, 40, 48}},
      {3, {7, 6, 2, 1, 8, 9, -1}, {0, 0, 0, 0, 0, 0, 0}},
      {1, {-1, -1, -1}, {0, 4, 8}},
  };
  for (const Row& r : rows) {
    Program p;
    p.call(print, 0, std::vector<Word>(args, args + r.regs.size()));
    p.end();
    loadProgram(p);
    codemode = r.mode;
    X864Context c;
    x864Setup(&c, r.mode);
    x864ExpandIr(&c, irBegin(), irEnd());
    size_t j = 0, n = r.regs.size();
    Word target = 0;
    for (X864Insn* q = insnBegin(&c); q < insnEnd(&c); q++) {
      if (q->code == XOP_CALLJMP) target = q->target;
      if (j >= n) continue;
      if (r.regs[j] >= 0 && q->code == XOP_LOAD && q->token == args[j]) {
        EXPECT_EQ(q->reg, r.regs[j]) << "mode " << r.mode << " argument " << j;
        j++;
      } else if (r.regs[j] < 0 && q->code == XOP_STORE && q->token == 0) {
        EXPECT_EQ(q->base, 4);
        EXPECT_EQ(q->disp, r.offsets[j]) << "mode " << r.mode << " argument " << j;
        j++;
      }
    }
    EXPECT_EQ(j, r.regs.size()) << "mode " << r.mode;
    Word expected = r.mode == 2 ? builtinByEntry((Word)print)->msEntry : (Word)print;
    EXPECT_EQ(target, expected) << "mode " << r.mode;
    GrowBuf_free(&c.insns);
  }
}

// ---- runs in the host's own modes -------------------------------------------

std::vector<int> hostModes() { return HOST64 ? std::vector<int>{2, 3} : std::vector<int>{1}; }

// x = x + 1 keeps counting across runs, whether x lives in a frame slot or
// in a register.
TEST_F(NativeGen, VariablesKeepValuesAcrossRuns) {
  Word x = Program::var("cg_keep");
  for (int mode : hostModes()) {
    for (int inReg = 0; inReg < 2; inReg++) {
      Program p;
      p.op(OP_ADD, x, x, Program::num(1));
      p.end();
      if (inReg) p.regs.push_back({x, 3});
      tokenValue[x] = 40;
      generate(p, mode, 0, 0);
      generate(p, mode, 0, 0);
      EXPECT_EQ(tokenValue[x], 42) << "mode " << mode << (inReg ? " register" : " slot");
    }
  }
}

// The count of mul64shr in the destination's register, and (32-bit) a
// constant second factor: both give the shifted product.
TEST_F(NativeGen, Mul64ShrCountOperands) {
  Word d = Program::var("cg_md"), a = Program::var("cg_ma"), s = Program::var("cg_ms");
  Word big = Program::num(65536);
  for (int mode : hostModes()) {
    struct Row {
      bool countInDest;
      Word factor;
    } rows[] = {{true, a}, {false, big}};
    for (const Row& r : rows) {
      Program p;
      Word count = r.countInDest ? d : s;
      p.op(OP_M64SHR, d, a, r.factor, count);
      p.call(print, 0, {d});
      p.end();
      p.regs.push_back({d, 3});
      tokenValue[a] = 65536;
      tokenValue[s] = 16;
      tokenValue[d] = 16;
      EXPECT_EQ(generate(p, mode, 0, 0), "65536\n") << "mode " << mode;
    }
  }
}

TEST_F(NativeGen, DivisionFaultIsARuntimeError) {
  Word a = Program::var("cg_num"), b = Program::var("cg_den"), q = Program::var("cg_quo");
  for (int mode : hostModes()) {
    Program p;
    p.op(OP_DIV, q, a, b);
    p.call(print, 0, {q});
    p.end();
    tokenValue[a] = 7;
    tokenValue[b] = 0;
    runFailed = 0;
    EXPECT_EQ(generate(p, mode, 0, 0), "runtime error : division by zero or overflow\n");
    runFailed = 0;
  }
}

// A run stopped by a division fault, or by a built-in's run-time error,
// keeps what it had stored before, whether the variable lives in a frame
// slot (addressed from rsp, or from rbp with optmode) or in a register; the
// store after the stop never happens.
TEST_F(NativeGen, StoppedRunKeepsStoredValues) {
  Word x = Program::var("cg_sx"), a = Program::var("cg_sa"), z = Program::var("cg_sz");
  Word q = Program::var("cg_sq"), after = Program::var("cg_safter");
  for (int mode : hostModes()) {
    for (int opt = 0; opt < 2; opt++) {
      for (int inReg = 0; inReg < 2; inReg++) {
        for (int byBuiltin = 0; byBuiltin < 2; byBuiltin++) {
          Program p;
          p.op(OP_ADD, x, a, Program::num(1));
          if (byBuiltin)
            p.call(allocArray, q, {z});
          else
            p.op(OP_DIV, q, a, z);
          p.op(OP_CPY, after, Program::num(9));
          p.end();
          if (inReg) p.regs.push_back({x, 3});
          tokenValue[a] = 41;
          tokenValue[z] = byBuiltin ? -1 : 0;
          tokenValue[x] = tokenValue[after] = 0;
          runFailed = 0;
          std::string out = generate(p, mode, opt, 0);
          std::string row = "mode " + std::to_string(mode) + " optmode " + std::to_string(opt) +
                            (inReg ? " register" : " slot") +
                            (byBuiltin ? " built-in" : " division");
          EXPECT_EQ(out.rfind("runtime error : ", 0), 0u) << row;
          EXPECT_EQ(tokenValue[x], 42) << row;
          EXPECT_EQ(tokenValue[after], 0) << row;
        }
      }
    }
  }
  runFailed = 0;
}

TEST_F(NativeGen, OtherModesGenerateButDoNotRun) {
  Program p;
  p.call(print, 0, {Program::num(5)});
  p.end();
  for (int mode = 1; mode <= 3; mode++) {
    bool host = HOST64 ? mode != 1 : mode == 1;
    runStartTicks = -1;
    EXPECT_EQ(generate(p, mode, 0, 0), host ? "5\n" : "") << "mode " << mode;
    EXPECT_NE(runStartTicks, -1);
    EXPECT_EQ(generate(p, mode, 0, 2), "") << "mode " << mode;
  }
}

TEST_F(NativeGen, ListingFormats) {
  Word x = Program::var("cg_listed");
  Program p;
  p.op(OP_ADD, x, x, Program::num(1));
  p.end();
  std::string text = generate(p, 2, 0, 1);
  char expect[64];
  snprintf(expect, sizeof expect, "#%04d(%08x): 000002: cg_listed\nx864_optimize=1\n", (int)x,
           (unsigned)(uintptr_t)&tokenValue[x]);
  EXPECT_EQ(text.substr(0, strlen(expect)), expect);
  Listing l = parseListing(text);
  EXPECT_EQ(l.len, (int)l.bytes.size());
  EXPECT_NE(text.find("\n(len="), std::string::npos);
}

TEST_F(NativeGen, UndefinedLabelRunsNothing) {
  Program p;
  p.ctl(SUB_JMP, Program::var("cg_nowhere"));
  p.end();
  EXPECT_EQ(generate(p, HOST64 ? 2 : 1, 0, 0), "undefined label : cg_nowhere\n");
}

TEST_F(NativeGen, MissingRetIsSkipped) {
  Word top = Program::var("cg_top");
  Program p;
  p.ctl(SUB_DEFLB, top);
  p.ctl(SUB_JMP, top);
  Listing l = list(p, 2);
  EXPECT_EQ(l.len, 20 + 7 + 5);  // pushes, sub rsp, the loop's jmp
}

TEST_F(NativeGen, CodeTooLargeWritesNothing) {
  Word d = Program::var("cg_big_d"), a = Program::var("cg_big_a"), b = Program::var("cg_big_b");
  Program p;
  for (int i = 0; i < 60000; i++) p.op(i % 2 ? OP_ADD : OP_SUB, d, a, b);
  p.end();
  ASSERT_TRUE(codeAreaWritable());
  codeArea[0] = 0xcc;
  std::string text = generate(p, 2, 0, 0);
  EXPECT_EQ(text.rfind("code too large", 0), 0u) << text;
  EXPECT_EQ(codeArea[0], 0xcc);
}

}  // namespace
