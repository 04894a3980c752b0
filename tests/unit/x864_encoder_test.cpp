// Encoder: byte-exact encodings of instruction records in both output
// widths, the operand special cases, constant loads, branch size classes and
// relative fields with their fix-up entries, and the fatal kind checks.
#include <gtest/gtest.h>

#include "x864_test_util.h"

using namespace x864test;

namespace {

enum { OUT32 = 0, OUT64 = 1 };

class Encoder : public ::testing::Test {
 protected:
  VarInfo vars[TK_COUNT];
  X864Insn recs[16];
  void SetUp() override {
    aMallocInit();
    fillVars(vars);
  }
  int expand(const char* text, Word p0 = 0, int modeIndex = OUT64) {
    return (int)(AEs_putX864P4(vars, modeIndex, recs, text, p0, 0, 0, 0) - recs);
  }
};

struct Row {
  const char* text;
  int modeIndex;
  int flags;
  // The width of a constant decides its form in 64-bit output: -1 sign-extends from 32 bits (48 C7
  // C0, 7 bytes), 0x80000000 does not but can be zero-extended (B8, 5 bytes), and 0x100000000
  // needs the full 10-byte load.
  int64_t wideDisp;  // replaces the first record's disp when not 0
  const char* bytes;
};

// Some operands cannot use the shortest form. Bases 5 and d without a displacement would select
// another addressing form, so a zero byte is written; bases 4 and c need a second address byte,
// 24; an absolute address in 64-bit output takes 04 25, as plain 05 would be relative to the
// instruction pointer. SHORT_INC does nothing in 64-bit output, where 43 is a prefix and not inc
// ebx.
const Row encodings[] = {
    // constant loads
    {"4_9_9:0:0;", OUT64, 0, 0, "45 31 C9"},
    {"4_0_9:0:0;", OUT64, 0, 0, "31 C0"},
    {"4_0_9:0:0;", OUT32, 0, 0, "31 C0"},
    {"4_0_9:0:-1;", OUT64, 0, 0, "48 C7 C0 FF FF FF FF"},
    {"4_0_9:0:1;", OUT64, 0, 0x100000000LL, "48 B8 00 00 00 00 01 00 00 00"},
    {"4_0_9:0:1;", OUT64, 0, 0x80000000LL, "B8 00 00 00 80"},
    {"4_a_9:0:-2;", OUT64, 0, 0, "49 C7 C2 FE FF FF FF"},
    {"4_3_9:0:-1;", OUT32, 0, 0, "BB FF FF FF FF"},
    {"4_3_9:0:5;", OUT64, SHORT_CONST, 0, "6A 05 5B"},
    {"4_c_9:0:5;", OUT64, SHORT_CONST, 0, "6A 05 41 5C"},
    {"4_3_9:0:5;", OUT32, SHORT_CONST, 0, "6A 05 5B"},
    // frame slots and the operand special cases
    {"5_0_5:4:0:100;", OUT64, 0, 0, "48 89 84 24 00 01 00 00"},
    {"5_0_5:5:0:-80;", OUT64, 0, 0, "48 89 45 80"},
    {"4_0_5:5:0:0;", OUT64, 0, 0, "48 8B 45 00"},
    {"4_0_5:d:0:0;", OUT64, 0, 0, "49 8B 45 00"},
    {"4_0_5:c:0:0;", OUT64, 0, 0, "49 8B 04 24"},
    {"4_0_1:0:1000;", OUT64, 0, 0, "48 8B 04 25 00 10 00 00"},
    {"4_0_1:0:1000;", OUT32, 0, 0, "8B 05 00 10 00 00"},
    {"4_0_6:2:1:8;", OUT64, 0, 0, "48 8B 04 CA"},
    // op 8 with constants
    {"8:7_3_9:0:0;", OUT64, 0, 0, "48 85 DB"},
    {"8:7_3_9:0:0;", OUT32, 0, 0, "85 DB"},
    {"8:0_0_9:0:0;", OUT64, 0, 0, "48 83 C0 00"},
    {"8:0_0_9:0:0;", OUT32, 0, 0, "83 C0 00"},
    {"8:0_3_9:0:1;", OUT32, SHORT_INC, 0, "43"},
    {"8:5_3_9:0:1;", OUT32, SHORT_INC, 0, "4B"},
    {"8:0_3_9:0:1;", OUT32, 0, 0, "83 C3 01"},
    {"8:5_3_9:0:1;", OUT32, 0, 0, "83 EB 01"},
    {"8:0_3_9:0:1;", OUT64, SHORT_INC, 0, "48 83 C3 01"},
    {"8:5_0_9:0:3e8;", OUT32, 0, 0, "2D E8 03 00 00"},
    {"8:5_3_9:0:3e8;", OUT32, 0, 0, "81 EB E8 03 00 00"},
    {"8:5_0_9:0:3e8;", OUT64, 0, 0, "48 2D E8 03 00 00"},
    // a constant beyond imm32 goes through r11
    {"8:0_0_9:0:1;", OUT64, 0, 0x123456789LL, "49 BB 89 67 45 23 01 00 00 00 49 03 C3"},
    {"8:7_9_9:0:1;", OUT64, 0, -0x123456789LL, "49 BB 77 98 BA DC FE FF FF FF 4D 3B CB"},
    {"9_0_9:0:1;", OUT64, 0, 0x100000000LL, "49 BB 00 00 00 00 01 00 00 00 49 0F AF C3"},
    {"9_9_9:0:1;", OUT64, 0, 0x100000000LL, "49 BB 00 00 00 00 01 00 00 00 4D 0F AF CB"},
    {"8:0_0_9:0:1;", OUT32, 0, 0x100000005LL, "05 05 00 00 00"},
    // other operations
    {"c:c_a;", OUT64, 0, 0, "0F 9C C0 44 0F B6 D0"},
    {"c:4_3;", OUT32, 0, 0, "0F 94 C0 0F B6 D8"},
    {"a:7_9:0:7;", OUT64, 0, 0, "B9 07 00 00 00 48 F7 F9"},
    {"a:7_9:0:7;", OUT32, 0, 0, "B9 07 00 00 00 F7 F9"},
    {"a:7_9:0:7;", OUT64, SHORT_CONST, 0, "6A 07 59 48 F7 F9"},
    {"2:0_c; 2:1_3; 1;", OUT64, 0, 0, "41 54 5B C3"},
    {"b;", OUT32, 0, 0, "99"},
    {"b;", OUT64, 0, 0, "48 99"},
    {"11_9;", OUT64, 0, 0, "4D 85 C9"},
    {"e:7_1;", OUT64, 0, 0, "48 D3 F9"},
    {"f:7_0_0:1; f:5_3_0:5;", OUT32, 0, 0, "D1 F8 C1 EB 05"},
    {"12:3_9;", OUT64, 0, 0, "49 F7 D9"},
    {"13:d_2_c:0; 14:c_2_c:0_0:5;", OUT32, 0, 0, "0F AD D0 0F AC D0 05"},
    {"16_5_5:4:0:180;", OUT64, 0, 0, "48 8D AC 24 80 01 00 00"},
    {"4_3_c:c;", OUT64, 0, 0, "4C 89 E3"},
    {"0; 10:0_6; 15_8:1;", OUT64, 0, 0, ""},
};

TEST_F(Encoder, ByteExactEncodings) {
  for (const Row& row : encodings) {
    int n = expand(row.text, 0, row.modeIndex);
    if (row.wideDisp) recs[0].disp = row.wideDisp;
    EXPECT_EQ(encodeHex(vars, recs, recs + n, row.modeIndex, row.flags), row.bytes)
        << row.text << (row.modeIndex ? " (64-bit)" : " (32-bit)");
  }
}

// Operands named by tokens: the variable's absolute cell, a register
// variable, a constant.
TEST_F(Encoder, TokenOperands) {
  // Mode 8 looks the token up: 1 is the cell at 0x1000, 3 is rbx, 5 the constant 7 and 4 is r12.
  // The one mode thus yields a load, a register add, a multiply by an immediate and a register
  // move.
  int n = expand("4_0_8:1; 8:0_0_8:3; 9_0_8:5; 5_0_8:4;");
  EXPECT_EQ(encodeHex(vars, recs, recs + n, OUT64, 0),
            "48 8B 04 25 00 10 00 00 48 03 C3 48 6B C0 07 49 89 C4");
}

// Builds a branch record without a template, so that a test controls its fields. 255 stands for no
// register, and the bounds 0..255 leave the length open; tests that depend on a range set both
// bounds themselves.
X864Insn branchRecord(int code, int ext, int targetKind, int64_t target) {
  X864Insn r = {};
  r.code = (uint8_t)code;
  r.ext = (uint8_t)ext;
  r.reg = r.base = r.index = 255;
  r.targetKind = (uint8_t)targetKind;
  r.target = target;
  r.minLen = 0;
  r.maxLen = 255;
  return r;
}

// A record of op 0 that only takes up space in a branch's range: between minLen and maxLen bytes,
// each at most 255.
X864Insn filler(int minLen, int maxLen) {
  X864Insn r = branchRecord(0, 0, 0, 0);
  r.minLen = (uint8_t)minLen;
  r.maxLen = (uint8_t)maxLen;
  return r;
}

TEST_F(Encoder, JumpToNextRecordWritesNothing) {
  recs[0] = branchRecord(13, 4, 1, TK_LABEL);
  recs[1] = filler(0, 0);
  vars[TK_LABEL].labelAt = 1;
  GrowBuf ap = {};
  GrowBuf_init(&ap, 64);
  for (int pass = 0; pass < 2; pass++)
    EXPECT_EQ(encodeHex(vars, recs, recs + 2, OUT64, 0, pass, &ap), "");
  EXPECT_EQ(ap.len, 0);
  GrowBuf_free(&ap);
}

// Class of a conditional jump from the bounds of the records in its range.
TEST_F(Encoder, BranchClasses) {
  const struct {
    bool backward;
    int fillMin, fillMax;
    // Pass 0 judges by the smallest distance and pass 1 by the largest: 0 is no jump, 1 the short
    // form, 2 the long one. Backward 120..127 becomes 122..129, so pass 0 sees 122 and says 1,
    // while pass 1 sees 129, beyond the 128 a signed byte reaches backward, and says 2. Forward
    // the limit is 127.
    int shortClass, longClass;
  } rows[] = {
      // clang-format off
      {true, 120, 124, 1, 1},   // range 122..126 with the jump itself
      {true, 120, 127, 1, 2},   // range 122..129
      {true, 127, 127, 2, 2},   // 129..129
      {false, 100, 130, 1, 2},  // forward 100..130
      {false, 127, 127, 1, 1},
      {false, 128, 128, 2, 2},
      {false, 0, 0, 0, 0},
      {false, 0, 5, 0, 1},
      // clang-format on
  };
  for (auto& row : rows) {
    // backward: label, filler, jcc; forward: jcc, filler, label
    int jcc = row.backward ? 2 : 0;
    recs[1] = filler(row.fillMin, row.fillMax);
    recs[2 - jcc] = filler(0, 0);
    recs[jcc] = branchRecord(13, 0xc, 1, TK_LABEL);
    // A displacement counts from the end of the jump, so these 2 bytes add to a backward distance
    // and not to a forward one.
    recs[jcc].minLen = recs[jcc].maxLen = 2;
    vars[TK_LABEL].labelAt = 2 - jcc;
    for (int pass = 0; pass < 2; pass++) {
      int cls = AEs_X864_jmpSize({TK_LABEL, pass, 1}, &recs[jcc], 1, 0, vars, recs);
      EXPECT_EQ(cls, pass ? row.longClass : row.shortClass)
          << (row.backward ? "backward " : "forward ") << row.fillMin << ".." << row.fillMax
          << " pass " << pass;
    }
  }
}

// The short and long forms write their opcode and leave the field to a
// fix-up {kind, field address, index after the branch, label index}.
TEST_F(Encoder, ConditionalJumpForms) {
  recs[0] = filler(0, 0);
  recs[1] = filler(120, 127);
  recs[2] = branchRecord(13, 0xc, 1, TK_LABEL);
  recs[2].minLen = recs[2].maxLen = 2;
  vars[TK_LABEL].labelAt = 0;
  X864Context c = {};
  c.vars = vars;
  const struct {
    int pass;
    const char* opcode;
    int len;
    Word kind;
  } rows[] = {{0, "7C", 2, 0}, {1, "0F 8C", 6, 1}};
  for (auto& row : rows) {
    GrowBuf ap = {};
    GrowBuf_init(&ap, 16);
    uint8_t out[16];
    // Only the jump is encoded, but recs is passed as the start of the list so that the entry can
    // hold record indexes: 3 after the branch, 0 for the label.
    int n = AEs_X864_putBin(&c, recs + 2, recs + 3, out, 1, row.pass, &ap, recs);
    ASSERT_EQ(n, row.len);
    // The field at the end is left out of the comparison, since its value is not known until the
    // fix-up: 2 - 1 leaves 7C, 6 - 4 leaves 0F 8C.
    EXPECT_EQ(hex(out, n - (row.len == 2 ? 1 : 4)), row.opcode);
    ASSERT_EQ(ap.len, 4 * (Word)sizeof(Word));
    Word* e = (Word*)ap.data;
    EXPECT_EQ(e[0], row.kind);
    EXPECT_EQ(e[1], (Word)(out + n - (row.len == 2 ? 1 : 4)));
    EXPECT_EQ(e[2], 3);
    EXPECT_EQ(e[3], 0);
    GrowBuf_free(&ap);
  }
}

// A jump of op 3 is five bytes in both widths, even to the next record.
TEST_F(Encoder, JumpAlwaysFiveBytes) {
  expand("3:1_1:%0; 10:0_%0;", TK_LABEL);
  vars[TK_LABEL].labelAt = 1;
  for (int modeIndex = 0; modeIndex < 2; modeIndex++) {
    GrowBuf ap = {};
    GrowBuf_init(&ap, 16);
    std::string bytes = encodeHex(vars, recs, recs + 2, modeIndex, 0, 1, &ap);
    EXPECT_EQ(bytes.substr(0, 2), "E9");
    // Five bytes as two digits each with four blanks between them make 14 characters; the field
    // itself is not compared, as the fix-up has yet to fill it.
    EXPECT_EQ(bytes.size(), 14u);
    ASSERT_EQ(ap.len, 4 * (Word)sizeof(Word));
    EXPECT_EQ(((Word*)ap.data)[0], 1);
    EXPECT_EQ(((Word*)ap.data)[2], 1);
    EXPECT_EQ(((Word*)ap.data)[3], 1);
    GrowBuf_free(&ap);
  }
}

// The tier's jump (ext 2) takes the shortest form that reaches its label,
// in both widths: nothing when the label is the next byte, rel8 over up to
// 127 bytes, rel32 beyond; the field is left to a fix-up of its width.
TEST_F(Encoder, TierJumpTakesTheShortestForm) {
  const struct {
    int between;
    const char* opcode;  // "" for no bytes
    Word kind;
  } rows[] = {
      {0, "", 0}, {100, "EB", FIXUP_REL8}, {127, "EB", FIXUP_REL8}, {128, "E9", FIXUP_REL32}};
  for (auto& row : rows)
    for (int modeIndex = 0; modeIndex < 2; modeIndex++) {
      recs[0] = branchRecord(XOP_CALLJMP, EXT_JMP_NEAREST, KIND_LABEL, TK_LABEL);
      recs[1] = filler(row.between, row.between);
      recs[2] = branchRecord(XOP_LABEL, 0, 0, TK_LABEL);
      vars[TK_LABEL].labelAt = 2;
      GrowBuf ap = {};
      GrowBuf_init(&ap, 16);
      std::string bytes = encodeHex(vars, recs, recs + 1, modeIndex, 0, 1, &ap);
      EXPECT_EQ(bytes.substr(0, 2), row.opcode) << row.between;
      Word fixups = ap.len / (4 * (Word)sizeof(Word));
      ASSERT_EQ(fixups, row.between ? 1 : 0) << row.between;
      if (fixups) {
        EXPECT_EQ(((Word*)ap.data)[0], row.kind) << row.between;
      }
      GrowBuf_free(&ap);
    }
}

// Padding that nothing runs (op 23) is its length in int3 bytes.
TEST_F(Encoder, FillIsInt3Bytes) {
  recs[0] = filler(3, 3);
  recs[0].code = XOP_FILL;
  for (int modeIndex = 0; modeIndex < 2; modeIndex++)
    EXPECT_EQ(encodeHex(vars, recs, recs + 1, modeIndex, 0), "CC CC CC");
}

TEST_F(Encoder, CallToAbsoluteAddress) {
  const Word target = 0x12345678;
  expand("3:0_2:%0;", target);
  X864Context c = {};
  c.vars = vars;
  uint8_t out[32];
  ASSERT_EQ(AEs_X864_putBin(&c, recs, recs + 1, out, 1, 1, nullptr, recs), 12);
  EXPECT_EQ(hex(out, 12), "48 B8 78 56 34 12 00 00 00 00 FF D0");
  ASSERT_EQ(AEs_X864_putBin(&c, recs, recs + 1, out, 0, 1, nullptr, recs), 5);
  EXPECT_EQ(out[0], 0xE8);
  uint32_t rel =
      (uint32_t)out[1] | (uint32_t)out[2] << 8 | (uint32_t)out[3] << 16 | (uint32_t)out[4] << 24;
  EXPECT_EQ(rel, (uint32_t)((uintptr_t)target - (uintptr_t)(out + 5)));
}

// The class is 0 for zero, 1 for a signed byte, 2 for a signed 32-bit value and 3 beyond that.
// 0x80000000 falls in class 3 although it has 32 bits, because an immediate of that size is
// sign-extended.
TEST(EncoderClasses, SizeClasses) {
  const struct {
    int64_t v;
    int cls;
    // clang-format off
  } rows[] = {{0, 0},          {1, 1},         {-128, 1},           {127, 1},
              {128, 2},        {-129, 2},      {0x7fffffff, 2},     {-0x80000000LL, 2},
              {0x80000000, 3}, {-0x80000001LL, 3}};
  // clang-format on
  for (auto& row : rows) EXPECT_EQ(AEs_X864_indBit0({row.v, 0, 0}), row.cls) << row.v;
}

using EncoderDeathTest = Encoder;

TEST_F(EncoderDeathTest, UnencodableRecordsAreFatal) {
  const struct {
    const char* text;
    int recordMaxLen;  // forced so that the record is not passed over
    const char* message;
  } rows[] = {
      {"10:0_1;", 1, "AEs_X864_putBin: internal error #0 : op=0x10"},
      {"8:0_0_9:1:5;", 0, "AEs_X864_indBit0: internal error #0"},
      {"f:7_0_1:5;", 0, "AEs_X864_put8aft: internal error #0"},
      {"3:1_0:5;", 0, "AEs_X864_put32aft1: internal error #0"},
  };
  for (auto& row : rows) {
    int n = expand(row.text);
    if (row.recordMaxLen) recs[0].maxLen = (uint8_t)row.recordMaxLen;
    // Encoding runs in a child process, which must exit with status 1; the message is matched as a
    // regular expression against its error output.
    EXPECT_EXIT(encodeHex(vars, recs, recs + n, OUT32, 0), ::testing::ExitedWithCode(1),
                row.message)
        << row.text;
  }
}

}  // namespace
