// Template expansion: number reading, field sets and defaults, mode
// normalisation, the register choice and store-back pseudo-operations,
// operand descriptors, and the fatal messages of faulty template texts.
#include <gtest/gtest.h>

#include "x864_test_util.h"

using namespace x864test;

namespace {

class Templates : public ::testing::Test {
 protected:
  VarInfo vars[TK_COUNT];
  X864Insn out[16];
  int modeIndex = 1;  // the width that expand makes records for
  void SetUp() override {
    fillVars(vars);
    memset(out, 0xAA, sizeof out);
  }
  int expand(const char* text, Word p0 = 0, Word p1 = 0, Word p2 = 0, Word p3 = 0) {
    return (int)(AEs_putX864P4(vars, modeIndex, out, text, p0, p1, p2, p3) - out);
  }
};

// Blanks, colons, underscores and plus signs before the digits are skipped, and a minus negates
// the result. Text that holds no number gives 0 and leaves the pointer where it was, as "x;" and
// "%g" show.
TEST(TemplateNumbers, DecodeTable) {
  Word slots[16] = {0, 0, 0, 0x1234};
  struct Row {
    const char* text;
    Word value;
    const char* rest;
  } rows[] = {
      // clang-format off
      {"-a;", -10, ";"},         {"+-5_", -5, "_"},       {" :_1f:", 0x1f, ":"},
      {"%3 7", 0x1234, " 7"},    {"FFe;", 0xffe, ";"},    {"x;", 0, "x;"},
      {"%g", 0, "%g"},           {"", 0, ""},
      // clang-format on
  };
  for (const Row& r : rows) {
    const char* p = r.text;
    EXPECT_EQ(AEs_decodeHexEx(&p, slots, r.text), r.value) << r.text;
    EXPECT_STREQ(p, r.rest) << r.text;
  }
}

// Numbers are words: eight f digits are -1 in 32-bit words and 2^32 - 1 in
// 64-bit words, and the record's 64-bit fields take them sign-extended.
TEST_F(Templates, NumbersAreWords) {
  ASSERT_EQ(expand("8:0_0_9:0:ffffffff;"), 1);
  EXPECT_EQ(out[0].disp, (int64_t)(Word)(uintptr_t)0xffffffffu);
  EXPECT_EQ(out[0].disp, sizeof(Word) == 4 ? -1 : 0xffffffffLL);
}

// Op 1 has a fixed length of one byte and reads nothing more, so the other fields show the
// defaults: 255 for the registers and 0 for the rest.
TEST_F(Templates, RetReadsNoFields) {
  ASSERT_EQ(expand("1;"), 1);
  const X864Insn& r = out[0];
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.minLen, 1);
  EXPECT_EQ(r.maxLen, 1);
  EXPECT_EQ(r.ext, 0);
  EXPECT_EQ(r.reg, 255);
  EXPECT_EQ(r.mode, 0);
  EXPECT_EQ(r.base, 255);
  EXPECT_EQ(r.index, 255);
  EXPECT_EQ(r.scale, 0);
  EXPECT_EQ(r.disp, 0);
  EXPECT_EQ(r.target, 0);
  EXPECT_EQ(r.token, 0);
}

// A zero constant stays in the record as an ordinary operand of mode 9 with open bounds 2..255; it
// is not dropped.
TEST_F(Templates, SubRspPlaceholder) {
  ASSERT_EQ(expand("8:5_4_9:0:0;"), 1);
  const X864Insn& r = out[0];
  EXPECT_EQ(r.code, 8);
  EXPECT_EQ(r.ext, 5);
  EXPECT_EQ(r.reg, 4);
  EXPECT_EQ(r.mode, 9);
  EXPECT_EQ(r.dispKind, 0);
  EXPECT_EQ(r.disp, 0);
  EXPECT_EQ(r.minLen, 2);
  EXPECT_EQ(r.maxLen, 255);
}

// lea rbp, [rsp + 0]: a zero displacement turns mode 5 into mode 4.
TEST_F(Templates, LeaModeNormalised) {
  ASSERT_EQ(expand("16_5_5:4:0:0;"), 1);
  EXPECT_EQ(out[0].code, 22);
  EXPECT_EQ(out[0].reg, 5);
  EXPECT_EQ(out[0].base, 4);
  EXPECT_EQ(out[0].mode, 4);
}

TEST_F(Templates, SlotsAndFieldsInOrder) {
  // A slot can fill different kinds of field: %0 = 12 is a register in the first record and a call
  // target in the last.
  ASSERT_EQ(expand("2:0_%0; 4_%f_6:2:1:%3; f:7_%1_0:%2; 3:0_2:%0;", 12, 3, 5, 8), 4);
  EXPECT_EQ(out[0].code, 2);
  EXPECT_EQ(out[0].ext, 0);
  EXPECT_EQ(out[0].reg, 12);
  EXPECT_EQ(out[1].mode, 6);
  EXPECT_EQ(out[1].base, 2);
  EXPECT_EQ(out[1].index, 1);
  EXPECT_EQ(out[1].scale, 8);
  EXPECT_EQ(out[2].ext, 7);
  EXPECT_EQ(out[2].reg, 3);
  EXPECT_EQ(out[2].target, 5);
  EXPECT_EQ(out[3].targetKind, 2);
  EXPECT_EQ(out[3].target, 12);
}

// Mode 8 is replaced by the variable's own operand, here mode 1 with address 0x1000, while token
// keeps the variable's number. The marker writes no bytes, so both bounds are 0.
TEST_F(Templates, DeadMarkerTakesTokenOperand) {
  ASSERT_EQ(expand("15_8:%0;", TK_MEM), 1);
  EXPECT_EQ(out[0].code, 21);
  EXPECT_EQ(out[0].mode, 1);
  EXPECT_EQ(out[0].disp, 0x1000);
  EXPECT_EQ(out[0].token, TK_MEM);
  EXPECT_EQ(out[0].minLen, 0);
  EXPECT_EQ(out[0].maxLen, 0);
}

TEST_F(Templates, WidthDependentBounds) {
  const struct {
    int32_t mode;
    int len;
  } rows[] = {{1, 2}, {2, 3}, {3, 3}};
  for (auto& row : rows) {
    modeIndex = row.mode - 1;
    ASSERT_EQ(expand("e:7_1; 11_0;"), 2);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(out[i].minLen, row.len) << "code mode " << row.mode;
      EXPECT_EQ(out[i].maxLen, row.len) << "code mode " << row.mode;
    }
  }
}

// "6:0_102; 8:0_%f_8:%2;" with %0 = d, %1 = a, %2 = b: the second record's
// reg shows the register that op 6 chose.
TEST_F(Templates, RegisterChoice) {
  const struct {
    Word d, a, b;
    bool load;
    int reg;
  } rows[] = {
      {TK_RBX, TK_RBX, TK_MEM, false, 3},  // in place in the register
      {TK_MEM, TK_MEM2, TK_MEM, true, 0},  // all memory: the accumulator
      {TK_RBX, TK_MEM, TK_MEM2, true, 3},  // straight into d's register
      {TK_RBX, TK_MEM, TK_RBX, true, 0},   // d is also b: not into d
  };
  // Loading a into d's register would destroy b when b is the same variable, so the last row must
  // fall back to the accumulator, register 0. In the first row a already sits in rbx and nothing
  // is loaded, but op 6 still leaves a record, with length 0, so the count stays 2.
  for (auto& row : rows) {
    ASSERT_EQ(expand("6:0_102; 8:0_%f_8:%2;", row.d, row.a, row.b), 2);
    EXPECT_EQ(out[1].reg, row.reg) << row.d << " " << row.a << " " << row.b;
    if (!row.load) {
      EXPECT_EQ(out[0].maxLen, 0);
      continue;
    }
    EXPECT_EQ(out[0].code, 4);
    EXPECT_EQ(out[0].reg, row.reg);
    EXPECT_EQ(out[0].token, row.a);
    EXPECT_EQ(out[0].disp, vars[row.a].value);
    EXPECT_EQ(out[0].minLen, 2);
    EXPECT_EQ(out[0].maxLen, 255);
  }
}

// "6:1_111;" never loads; "7_1;" stores only when no register was chosen.
TEST_F(Templates, ChoiceOnlyAndStoreBack) {
  // Slot 1 is r12, a register, so the operation works on it directly and the store-back record
  // stays empty. With a memory variable the result is in register 0 and 7_1 becomes op 5, a store
  // to the cell at 0x1000.
  ASSERT_EQ(expand("6:1_111; c:4_%f; 7_1;", 0, TK_R12), 3);
  EXPECT_EQ(out[0].maxLen, 0);
  EXPECT_EQ(out[1].reg, 12);
  EXPECT_EQ(out[2].maxLen, 0);
  ASSERT_EQ(expand("6:1_111; c:4_%f; 7_1;", 0, TK_MEM), 3);
  EXPECT_EQ(out[0].maxLen, 0);
  EXPECT_EQ(out[1].reg, 0);
  EXPECT_EQ(out[2].code, 5);
  EXPECT_EQ(out[2].reg, 0);
  EXPECT_EQ(out[2].token, TK_MEM);
  EXPECT_EQ(out[2].disp, 0x1000);
  EXPECT_EQ(out[2].minLen, 2);
  EXPECT_EQ(out[2].maxLen, 255);
}

TEST_F(Templates, ContextForms) {
  X864Context c = {};
  c.vars = vars;
  EXPECT_EQ(AEs_putX864P0(&c, out, "b; 1;") - out, 2);
  EXPECT_EQ(AEs_putX864P1(&c, out, "2:1_%0;", 9) - out, 1);
  EXPECT_EQ(out[0].reg, 9);
  EXPECT_EQ(AEs_putX864P2(&c, out, "4_%1_8:%0;", TK_CONST7, 2) - out, 1);
  EXPECT_EQ(out[0].reg, 2);
  EXPECT_EQ(out[0].mode, 9);
  EXPECT_EQ(out[0].disp, 7);
  // The list's own mode gives the width-dependent bounds.
  for (int m = 0; m < 3; m++) {
    c.modeIndex = (uint8_t)m;
    ASSERT_EQ(AEs_putX864P0(&c, out, "e:7_1;") - out, 1);
    EXPECT_EQ(out[0].maxLen, m ? 3 : 2) << "mode index " << m;
  }
}

TEST(TemplateOperands, SetOperandAndSame) {
  VarInfo vi = {};
  // The descriptor packs, from the low byte up, kind 01, mode 06, base 03, then 81 with the scale
  // in its upper half and the index in its lower.
  vi.desc = (Word)(uintptr_t)0x81030601u;  // kind 1, mode 6, base 3, index 1, scale 8
  vi.value = -8;
  X864Insn a = {}, b = {};
  AEs_X864_setOperand(&a, &vi, 42);
  EXPECT_EQ(a.dispKind, 1);
  EXPECT_EQ(a.mode, 6);
  EXPECT_EQ(a.base, 3);
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(a.scale, 8);
  EXPECT_EQ(a.disp, -8);
  EXPECT_EQ(a.token, 42);
  vi.desc = 0x40500;  // no scale: no index
  AEs_X864_setOperand(&b, &vi, 7);
  EXPECT_EQ(b.index, 255);
  EXPECT_EQ(AEs_X864_sameOperand(&a, &b), -1);
  b = a;
  // These fields are not part of the operand, so changing them leaves the result at 0, meaning
  // equal; a different disp gives -1.
  b.code = 5;
  b.reg = 2;
  b.token = 9;
  b.target = 3;
  EXPECT_EQ(AEs_X864_sameOperand(&a, &b), 0);
  b.disp = -16;
  EXPECT_EQ(AEs_X864_sameOperand(&a, &b), -1);
}

using TemplatesDeathTest = Templates;

TEST_F(TemplatesDeathTest, FaultyTextsAreFatal) {
  const struct {
    const char* text;
    const char* message;
  } rows[] = {
      {"8;", "AEs_decodeHexEx: internal error #0 : ';'\\(8;\\)"},
      {"4_0_8:x;", "AEs_putX864P4: internal error #1 : '4_0_8:x;'"},
      {"1x;", "AEs_putX864P4: internal error #1 : '1x;'"},
      {"18;", "AEs_putX864P4: internal error #0 : '18;'"},
  };
  for (auto& row : rows)
    EXPECT_EXIT(expand(row.text), ::testing::ExitedWithCode(1), row.message) << row.text;
}

}  // namespace
