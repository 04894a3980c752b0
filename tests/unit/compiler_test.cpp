// Compiler: record shapes of the unoptimized intermediate code for
// expressions, statements, control flow and declarations; temporaries,
// labels and constants; regVar registers; and the exact error messages.
// Records are shown in the notation of ir_builder.h with each token's text
// ("Add _t1 a _t0", "Jcc _l1", "SysFn _ print _t1") so that tables of
// source and expected code stay readable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ir_builder.h"
#include "../../compiler/compiler.h"
#include "../../interp/interp.h"
#include "../../pipeline/pipeline.h"
#include "../../runtime/runtime.h"

namespace {

// Compiles short scripts with the optimizer off and checks what is left in the compiler's global
// record buffer, as joined text or field by field. Shape tests call body, which runs compileQuiet
// and turns the buffer into text; error tests call compileQuiet for the printed message and the
// result. Each compile replaces the buffer, so records are read before the next one. The token
// table is shared between tests, so codes of new names depend on what ran earlier. Tests that
// change settings or register slots set them back, and the lowered table limit stays in a child
// process.
void ensureFixedTokens() {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
}

// 0 is the empty operand. Other values index the token table directly, so a failed operand of -1
// must not get here.
std::string tok(Word t) { return t == 0 ? "_" : tokenText[t]; }

// Every record of the compiler's buffer, Nops included, in the notation.
std::vector<std::string> records() { return irRecordTexts(irBegin(), irEnd(), tok, true); }

// Compiles without the optimizer; returns what was printed, and the result
// in *rc.
std::string compileQuiet(const std::string& src, int* rc) {
  // The fixed tokens must be in the table before a source is compiled; once the table has rows
  // they are not loaded again.
  ensureFixedTokens();
  testing::internal::CaptureStdout();
  *rc = compileSource(src.c_str());
  return testing::internal::GetCapturedStdout();
}

// The records between Ent and the closing "DefLb _l0; Ret".
std::string body(const std::string& src) {
  int rc;
  std::string printed = compileQuiet(src, &rc);
  EXPECT_EQ(rc, 0) << src << "\n" << printed;
  std::vector<std::string> v = records();
  // EXPECT_EQ does not end the test, so a failed or too short result leaves here, before front()
  // and v.size() - 2 are used.
  if (rc != 0 || v.size() < 3) return "<failed>";
  EXPECT_EQ(v.front(), "Ent");
  EXPECT_EQ(v[v.size() - 2], "DefLb _l0");
  EXPECT_EQ(v.back(), "Ret");
  // Takes index 1 up to but not including size - 2: "x = 1" gives Ent, Cpy, DefLb, Ret, so the Cpy
  // remains; an empty source gives three records and an empty string.
  return irJoin(v, 1, v.size() - 2);
}

// code is compared with the result of body, so the entry and exit records are left out; an empty
// string means the source makes no records of its own.
struct ShapeCase {
  const char* src;
  const char* code;
};

// Temporaries are taken lowest number first and freed by Void once used: in x = a + b * c the
// product goes to _t0 and the sum to _t1, then _t0 is freed, the sum is copied and _t1 is freed. A
// comparison used as a value takes two records, the Cmp and a SetCc that stores its outcome. The
// window argument of aGetPix and aInkey does not reach the call. After aOpenWin, CmpRnz and Jcc
// lead to _l0, the exit label that body strips.
const ShapeCase EXPRESSIONS[] = {
    {"x = a + b * c;", "Mul _t0 b c; Add _t1 a _t0; Void _t0; Cpy x _t1; Void _t1"},
    {"print 2 * 3 + x;", "Mul _t0 2 3; Add _t1 _t0 x; Void _t0; SysFn _ print _t1; Void _t1"},
    {"a = b = 3;", "Cpy b 3; Cpy a b"},
    {"x = -y * 2;", "Neg _t0 y; Mul _t1 _t0 2; Void _t0; Cpy x _t1; Void _t1"},
    {"x = a & b == c;", "CmpEq _ b c; SetCc _t0; And _t1 a _t0; Void _t0; Cpy x _t1; Void _t1"},
    {"x = a >> 1 + 1;", "Add _t0 1 1; Shr _t1 a _t0; Void _t0; Cpy x _t1; Void _t1"},
    {"x = a < b < c;",
     "CmpLt _ a b; SetCc _t0; CmpLt _ _t0 c; SetCc _t1; Void _t0; Cpy x _t1; Void _t1"},
    {"x = a - b - c;", "Sub _t0 a b; Sub _t1 _t0 c; Void _t0; Cpy x _t1; Void _t1"},
    {"x = a[i][j];", "AryGet _t0 a i; AryGet _t1 _t0 j; Void _t0; Cpy x _t1; Void _t1"},
    {"a[i] = v;", "ArySet _ a i v"},
    {"a[i + 1] = v;", "Add _t0 i 1; ArySet _ a _t0 v; Void _t0"},
    {"x++;", "Cpy _t0 x; Add x x 1; Void _t0"},
    {"++x;", "Add x x 1"},
    {"x = (a = 5);", "Cpy a 5; Cpy x a"},
    {"x = mul64shr(a, b, c);", "M64Shr x a b c"},
    {"x = mul64shr(a + 1, b, c);",
     "Add _t0 a 1; M64Shr _t1 _t0 b c; Void _t0; Cpy x _t1; Void _t1"},
    {"print aRgb8(1, 2, 3);", "SysFnP _t0 aRgb8 1 2 3; SysFn _ print _t0; Void _t0"},
    {"x = ff16sin(a + 1);", "Add _t0 a 1; SysFnP _t0 ff16sin _t0; Void _t0; Cpy x _t0; Void _t0"},
    {"x = ff16cos(a);", "SysFnP _t0 ff16cos a; Cpy x _t0; Void _t0"},
    {"x = aXorShift32();", "SysFn _t0 aXorShift32; Cpy x _t0; Void _t0"},
    {"x = aGetPix(w, 1, 2);", "SysFn _t0 aGetPix 1 2; Cpy x _t0; Void _t0"},
    {"x = aInkey(, 1);", "SysFn _t0 aInkey 1; Cpy x _t0; Void _t0"},
    {"w = aOpenWin(640, 480, , );", "SysFn _ aOpenWin 640 480 0; CmpRnz; Jcc _l0; Cpy w 0"},
    {"x = 1", "Cpy x 1"},
    {"", ""},
};

TEST(Compiler, ExpressionShapes) {
  for (const ShapeCase& c : EXPRESSIONS) EXPECT_EQ(body(c.src), c.code) << c.src;
}

// A loop has three labels: _l1 starts the body, _l2 is where continue lands and _l3 is the exit.
// Its condition is compiled twice, inverted on entry to skip the loop and again at the bottom to
// jump back, so while (a) starts with CmpEq to _l3 and ends with CmpNe to _l1. An if that holds
// just a break, continue or goto becomes one conditional jump, unless an else follows. An else-if
// chain shares the end label _l2. Outside a loop, break and continue make no records.
const ShapeCase STATEMENTS[] = {
    {"if (a) { x = 1; } else { x = 2; }",
     "CmpEq _ a 0; Jcc _l1; Cpy x 1; Jmp _l2; DefLb _l1; Cpy x 2; DefLb _l2"},
    {"if (a) { x = 1; }", "CmpEq _ a 0; Jcc _l1; Cpy x 1; DefLb _l1"},
    {"for (i = 0; i < n; i++) { s = s + i; }",
     "Cpy i 0; CmpLt _ i n; SetCc _t0; CmpEq _ _t0 0; Void _t0; Jcc _l3; DefLb _l1; "
     "Add _t0 s i; Cpy s _t0; Void _t0; DefLb _l2; Cpy _t0 i; Add i i 1; Void _t0; "
     "CmpLt _ i n; SetCc _t0; CmpNe _ _t0 0; Void _t0; Jcc _l1; DefLb _l3"},
    {"for (;;) { break; continue; }",
     "CmpEq _ 1 0; Jcc _l3; DefLb _l1; Jmp _l3; Jmp _l2; DefLb _l2; CmpNe _ 1 0; Jcc _l1; "
     "DefLb _l3"},
    {"for (;;) { if (x) break; if (y) continue; }",
     "CmpEq _ 1 0; Jcc _l3; DefLb _l1; CmpNe _ x 0; Jcc _l3; CmpNe _ y 0; Jcc _l2; DefLb _l2; "
     "CmpNe _ 1 0; Jcc _l1; DefLb _l3"},
    {"L: goto L;", "DefLb L; Jmp L"},
    {"L: if (a < 3) goto L;", "DefLb L; CmpLt _ a 3; SetCc _t0; CmpNe _ _t0 0; Void _t0; Jcc L"},
    {"break; continue;", ""},
    {"time; printTime();", "SysFn _ printTime; SysFn _ printTime"},
    {"prints \"hi\";", "SysFn _ prints \"hi\""},
    {"aWait(100);", "SysFn _ aWait 100; CmpRnz; Jcc _l0"},
    {"aSetPix0(w, x, y, c);", "SysFn _ aSetPix0 x y c"},
    {"gprintDec(, 1, 2, 3, 4, 5, 6);", "SysFn _ gprintDec 1 2 3 4 5 6"},
    {"int a[10];", "SysFn a allocArray 10"},
    {"int a[n + 1];", "Add _t0 n 1; SysFn a allocArray _t0; Void _t0"},
    {"int x; int y, z; AWindow w; #include <stdio.h>\n", ""},
    {"int x = 5;", "Cpy x 5"},
    {"int x = 1, y, z = x + 1;", "Cpy x 1; Add _t0 x 1; Cpy z _t0; Void _t0"},
    {"void aMain() { x = 1; }", "Cpy x 1"},
    {"align(); align(16);", ""},
    {"while (a) { x = 1; }",
     "CmpEq _ a 0; Jcc _l3; DefLb _l1; Cpy x 1; DefLb _l2; CmpNe _ a 0; Jcc _l1; DefLb _l3"},
    {"while (a) x = 1;",
     "CmpEq _ a 0; Jcc _l3; DefLb _l1; Cpy x 1; DefLb _l2; CmpNe _ a 0; Jcc _l1; DefLb _l3"},
    {"do { x = 1; } while (a);", "DefLb _l1; Cpy x 1; DefLb _l2; CmpNe _ a 0; Jcc _l1; DefLb _l3"},
    {"do x = 1; while (a);", "DefLb _l1; Cpy x 1; DefLb _l2; CmpNe _ a 0; Jcc _l1; DefLb _l3"},
    {"if (a) x = 1; else if (b) x = 2; else x = 3;",
     "CmpEq _ a 0; Jcc _l1; Cpy x 1; Jmp _l2; DefLb _l1; CmpEq _ b 0; Jcc _l3; Cpy x 2; Jmp _l2; "
     "DefLb _l3; Cpy x 3; DefLb _l2"},
    {"if (a) { x = 1; } else if (b) { x = 2; }",
     "CmpEq _ a 0; Jcc _l1; Cpy x 1; Jmp _l2; DefLb _l1; CmpEq _ b 0; Jcc _l3; Cpy x 2; DefLb _l3; "
     "DefLb _l2"},
    {"for (;;) if (a) break; else continue;",
     "CmpEq _ 1 0; Jcc _l3; DefLb _l1; CmpEq _ a 0; Jcc _l4; Jmp _l3; Jmp _l5; DefLb _l4; Jmp _l2; "
     "DefLb _l5; DefLb _l2; CmpNe _ 1 0; Jcc _l1; DefLb _l3"},
    {"printf(\"%d\", a);", "SysFn _ aPrintf \"%d\" a 0 0 0 0"},
    {"aSeed(a); x = aTicks();", "SysFn _ aSeed a; SysFn _t0 aTicks; Cpy x _t0; Void _t0"},
};

TEST(Compiler, StatementShapes) {
  for (const ShapeCase& c : STATEMENTS) EXPECT_EQ(body(c.src), c.code) << c.src;
}

// The forms with words of their own (while, do, printf, aSeed, aTicks) are
// lexed only for a text that holds their words: a text of the first design
// interns none of them, so its token codes, and with them its listings and
// code bytes, stay as they were.
TEST(Compiler, TextsWithoutTheNewWordsInternNone) {
  // Earlier tests may have interned these words already, so the check needs a table that starts
  // over.
  tokenTableReset();
  int rc;
  compileQuiet(
      "x = 1; if (x) { print x; } else { print 2; } for (;;) { break; } y = x + 1;\n"
      "if (x) goto L; L: prints \"s\"; z = aXorShift32(); bad bad;",
      &rc);
  for (const char* w : {"while", "do", "printf", "aSeed", "aTicks"})
    EXPECT_LT(findToken(w), 0) << w;
  // The words come in one by one: a text with while interns that word and still leaves do out.
  compileQuiet("while (x) { x = 0; }", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_GE(findToken("while"), 0);
  EXPECT_LT(findToken("do"), 0);
}

// Whole records are compared, so counting "Jcc L" does not count "Jcc _l1".
int countOf(const std::vector<std::string>& v, const std::string& s) {
  int n = 0;
  for (const std::string& x : v) n += x == s;
  return n;
}

// A count of 2 puts two copies of body and step in front of the loop, each followed by an exit
// test, and the loop itself is the third. With the bound 3, i = 0 and i = 1 run in the copies and
// i = 2 in the loop, whose bottom test then fails. Only the last body carries _l1 and _l2; the Nop
// stands where a plain loop has DefLb _l1.
TEST(Compiler, UnrollTwoGivesThreeBodies) {
  std::string loop = body("unroll(2) for (i = 0; i < 3; i++) { s = s + i; }");
  std::string exitTest = "CmpLt _ i 3; SetCc _t0; CmpEq _ _t0 0; Void _t0; Jcc _l3";
  std::string copy = "Add _t0 s i; Cpy s _t0; Void _t0";
  std::string step = "Cpy _t0 i; Add i i 1; Void _t0";
  EXPECT_EQ(loop, "Cpy i 0; " + exitTest + "; Nop; " + copy + "; " + step + "; " + exitTest + "; " +
                      copy + "; " + step + "; " + exitTest + "; DefLb _l1; " + copy +
                      "; DefLb _l2; " + step +
                      "; CmpLt _ i 3; SetCc _t0; CmpNe _ _t0 0; Void _t0; Jcc _l1; DefLb _l3");
}

TEST(Compiler, UnrolledBodiesKeepEveryJumpTarget) {
  // if/else, break and continue inside an unrolled body; a script label
  // lands once, in the last copy.
  body(
      "unroll(3) for (i = 0; i < 9; i++) { if (i == 7) break; "
      "if (i & 1) { t = t + 1; } else { t = t + 2; } if (i == 3) continue; "
      "L: t = t + 1; if (t < 5) goto L; }");
  EXPECT_EQ(countOf(records(), "DefLb L"), 1);
  // A count of 3 gives four bodies. In each the if with an else makes the one unconditional Jmp,
  // since the break, continue and goto all become Jcc.
  int elseJumps = 0;
  for (const std::string& r : records()) elseJumps += r.rfind("Jmp _l", 0) == 0;
  EXPECT_EQ(elseJumps, 4);  // every copy has its own if/else labels
  // The goto of every copy aims at the one label in the last body.
  EXPECT_EQ(countOf(records(), "Jcc L"), 4);
  // The inner loop consumes the request; the outer one is compiled plainly.
  body("unroll(2) for (a = 0; a < 2; a++) { for (b = 0; b < 2; b++) { } }");
  EXPECT_EQ(countOf(records(), "DefLb _l1"), 1);
  EXPECT_EQ(countOf(records(), "DefLb _l4"), 1);
  // b++ appears once per inner body: two copies and the loop itself. Were both loops unrolled, it
  // would appear nine times.
  EXPECT_EQ(countOf(records(), "Cpy _t0 b"), 3);
}

TEST(Compiler, UnrollRequestsThatNoLoopTakes) {
  // The fixed tokens go in first: a name interned into an empty table would make tokenCount
  // nonzero and keep them from being loaded.
  ensureFixedTokens();
  tokenValue[internToken("negative", 8)] = -1;  // a variable's value at compile time
  const char* sources[] = {
      "for (i = 0; i < 2; i++) { unroll(2) } x = 1;",  // header before the request
      "unroll(2) x = 1; L: goto L;",                   // no loop at all
      "unroll(negative) for (i = 0; i < 2; i++) { L: x = 1; } goto L;",
      "unroll(0) for (i = 0; i < 2; i++) { x = 1; }",
  };
  for (const char* src : sources) {
    body(src);
    std::vector<std::string> v = records();
    // An unrolled loop leaves a Nop in place of its first start label, so none means that the
    // request had no effect.
    EXPECT_EQ(countOf(v, "Nop"), 0) << src;
    // A source with a for must still have its plain loop, with the start label once; the source
    // without one has no such label.
    int loops = std::string(src).find("for") != std::string::npos ? 1 : 0;
    EXPECT_EQ(countOf(v, "DefLb _l1"), loops) << src;
  }
}

TEST(Compiler, ArrayWithInitialiserList) {
  body("int a[3] = { 1, 2, 3 };");
  // The buffer is read directly because one argument of the copy call is an address, which has no
  // fixed text. Record 0 is Ent, so the first call is record 1.
  IrRecord* r = irBegin() + 1;
  ASSERT_EQ(r->op, OP_CTL);
  EXPECT_EQ(irRecordText(r, tok), "SysFn a allocArray 3");
  // The allocArray call takes two records, its own and one extension record with the argument, so
  // the copy call follows at r + 2.
  IrRecord* copy = r + 2;
  ASSERT_EQ(copy->op, OP_CTL);
  // The extension holds the argument count and then the argument tokens: destination, source and
  // number of words. In the call record itself w4 is the address of the built-in and w3 the
  // result, 0 for none.
  const Word* ext = (const Word*)(copy + 1);
  ASSERT_EQ(builtinByEntry(copy->w4)->entry, &copyWords);
  ASSERT_EQ(ext[0], 3);
  EXPECT_EQ(tok(ext[1]), "a");
  EXPECT_EQ(tok(ext[3]), "0x0000000000000003");
  EXPECT_EQ(tokenValue[ext[3]], 3);
  // The source argument is a constant whose value is the address of the words 1, 2, 3, so that
  // block has to outlive the compile.
  const Word* block = (const Word*)tokenValue[ext[2]];
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 2);
  EXPECT_EQ(block[2], 3);
  EXPECT_EQ(copy->w3, 0);
}

// w1 of a call is the number of extension records behind it. Each holds five words: the count and
// three arguments fit into one, while the count with five or six arguments needs two. The next
// call is therefore at r + 1 + w1, and a walk that ignores w1 would take arguments for records.
TEST(Compiler, CallExtensionRecords) {
  body("aSetPix0(, 1, 2, 3); aFillRect0(, 1, 2, 3, 4, 5); gprintDec(, 1, 2, 3, 4, 5, 6);");
  IrRecord* r = irBegin() + 1;
  EXPECT_EQ(r->w1, 1);
  r += 1 + r->w1;
  EXPECT_EQ(r->w1, 2);
  r += 1 + r->w1;
  EXPECT_EQ(r->w1, 2);
  EXPECT_EQ(((const Word*)(r + 1))[0], 6);
}

TEST(Compiler, TemporariesAndLabels) {
  body("if (a) { } if (b) { }");
  // The closing DefLb is the second record from the end and keeps its label in w3.
  TokenCode exitLabel = irEnd()[-2].w3;
  EXPECT_EQ(tok(exitLabel), "_l0");
  // Records 0 and 1 are Ent and CmpEq, so record 2 is the Jcc over the first block.
  EXPECT_EQ(tok(irBegin()[2].w3), "_l1");
  body("if (a) { }");
  EXPECT_EQ(irEnd()[-2].w3, exitLabel);  // the counter restarts, tokens are reused
  // The compile has freed its temporaries, so all ten are handed out in order and the eleventh
  // request fails with -1.
  for (int i = 0; i < 10; i++) EXPECT_EQ(tmpAlloc(), T_TMP0 + i);
  testing::internal::CaptureStdout();
  EXPECT_EQ(tmpAlloc(), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tmpAlloc: error\n");
  // Only the first call frees something and writes a Void record. Freeing the same temporary
  // again, or passing 0 or -1, must leave the buffer as it is, so it grows by exactly one record.
  Word len = irBuf.len;
  tmpFree(T_TMP0 + 3);
  tmpFree(T_TMP0 + 3);
  tmpFree(0);
  tmpFree(-1);
  EXPECT_EQ(irBuf.len, len + (Word)sizeof(IrRecord));
  EXPECT_EQ(tmpAlloc(), T_TMP0 + 3);
}

TEST(Compiler, HexConstants) {
  ensureFixedTokens();
  // The text is padded to sixteen digits on either word width, and -1 is extended with sign to
  // sixteen f digits.
  TokenCode five = hexConst(5);
  EXPECT_STREQ(tokenText[five], "0x0000000000000005");
  EXPECT_EQ(tokenValue[five], 5);
  TokenCode minus = hexConst(-1);
  EXPECT_STREQ(tokenText[minus], "0xffffffffffffffff");
  EXPECT_EQ(tokenValue[minus], -1);
  EXPECT_TRUE(isLiteralToken(minus));
}

TEST(Compiler, VarInfoAndRecordHelpers) {
  body("x = 7;");
  TokenCode seven = internToken("7", 1), x = internToken("x", 1);
  // There is one row per token, so a token code is also the index into varInfo.
  EXPECT_EQ(varCount(), tokenCount);
  EXPECT_TRUE(isConstValue(&varInfo()[seven], 7));
  EXPECT_FALSE(isConstValue(&varInfo()[seven], 8));
  EXPECT_EQ(varInfo()[x].desc, DESC_MEM);
  // The row of a variable in memory holds the address of its value slot, where the row of a
  // constant holds the value itself.
  EXPECT_EQ(varInfo()[x].value, (Word)&tokenValue[x]);
  // The Nop has w1 = 1, so the Cpy behind it is its extension record and is passed over as data.
  // The Void is skipped as well, which leaves the Add at code + 3.
  IrRecord code[5] = {{OP_CTL, 1, SUB_NOP, 0, 0},
                      {OP_CPY, 1, 2, 0, 0},
                      {OP_VOID, 36, 0, 0, 0},
                      {OP_ADD, 1, 2, 3, 0},
                      {OP_CTL, 0, SUB_RET, 0, 0}};
  EXPECT_EQ(nextRealRecord(code, code + 5), code + 3);
  // A real record is its own answer; when nothing but a Void is left, the end pointer comes back.
  EXPECT_EQ(nextRealRecord(code + 4, code + 5), code + 4);
  EXPECT_EQ(nextRealRecord(code + 2, code + 3), code + 3);
}

// One table in two parts: control records are named by their sub-code from index 0, the others by
// their op from IR_NAME_OP_BASE. Names and unused places alike are padded to seven characters,
// which keeps the columns of a listing aligned.
TEST(Compiler, ListingNames) {
  EXPECT_STREQ(irNames[0], "Nop    ");
  EXPECT_STREQ(irNames[7], "SysFnP ");
  EXPECT_STREQ(irNames[8], "Call   ");
  EXPECT_STREQ(irNames[9], "Func   ");
  EXPECT_STREQ(irNames[10], "FRet   ");
  EXPECT_STREQ(irNames[11], "       ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE], "       ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE + 1], "       ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE + 2], "Void   ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE + 15], "       ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE + 16], "Add    ");
  EXPECT_STREQ(irNames[IR_NAME_OP_BASE + 23], "M64Shr ");
}

TEST(Compiler, SettingsTakeEffectAtCompileTime) {
  // The scripts below write these globals while they compile, so the old values are kept for the
  // tests that follow.
  int32_t saved[4] = {codemode, codedump, optmode, optlevel};
  ensureFixedTokens();
  // A setting may name a variable: the value its token has at compile time is taken, here 7.
  tokenValue[internToken("level", 5)] = 7;
  body("optmode level; codedump 2; codemode 0; optlevel 2;");
  EXPECT_EQ(optmode, 7);
  EXPECT_EQ(codedump, 2);
  EXPECT_EQ(codemode, 0);
  EXPECT_EQ(optlevel, 2);
  // The listing setting already governs the optimizer line of this text.
  codedump = 0;
  testing::internal::CaptureStdout();
  // codedump is 0 going in, so the optimizer line appears only because the text itself sets it to
  // 1.
  EXPECT_EQ(compileOptimized("x = 1; codedump 1; y = 2;"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("optimize=", 0), 0u);
  codemode = saved[0];
  codedump = saved[1];
  optmode = saved[2];
  optlevel = saved[3];
}

// Descriptor of register r, or DESC_MEM.
Word regDesc(int r) { return r ? ((Word)r << 16) | (Word)DESC_REG : (Word)DESC_MEM; }

TEST(Compiler, RegVarPairsSlotsWithRegisters) {
  int32_t saved[2] = {codemode, optmode};
  ensureFixedTokens();
  TokenCode a = internToken("a", 1), b = internToken("b", 1), c = internToken("c", 1);
  // ra, rb and rc are the expected register numbers, 0 for a variable that stays in memory. The
  // rows depend on their order: modes 0, 4 and -1 assign nothing new and so repeat the 3, 7, 0 of
  // the {1, 1} row before them.
  struct Case {
    int32_t mode, opt;
    int ra, rb, rc;
  } cases[] = {
      {3, 0, 3, 12, 13}, {3, 1, 3, 13, 14}, {2, 0, 3, 7, 5}, {2, 1, 3, 7, 12}, {1, 0, 3, 7, 5},
      {1, 1, 3, 7, 0},   {0, 0, 3, 7, 0},   {4, 0, 3, 7, 0}, {-1, 0, 3, 7, 0},  // keep the last
                                                                                // assignment
  };
  for (const Case& k : cases) {
    codemode = k.mode;
    optmode = k.opt;
    // The first argument is the slot to start at, and a 0 in the list leaves its slot empty: a
    // takes slot 0, b slot 2 and c slot 3.
    body("regVar(0, a, 0, b, c);");
    EXPECT_EQ(regVarSlots[1], 0);
    EXPECT_EQ(varInfo()[a].desc, regDesc(k.ra)) << k.mode << " " << k.opt;
    EXPECT_EQ(varInfo()[b].desc, regDesc(k.rb)) << k.mode << " " << k.opt;
    EXPECT_EQ(varInfo()[c].desc, regDesc(k.rc)) << k.mode << " " << k.opt;
  }
  body("regVar(6, a, b, c);");
  EXPECT_EQ(regVarSlots[6], a);
  EXPECT_EQ(regVarSlots[7], b);
  // A name left in a slot would go on getting a register in later tests.
  for (Word& s : regVarSlots) s = 0;
  codemode = saved[0];
  optmode = saved[1];
}

// A number or string named in regVar keeps its slot but stays a constant; the
// variables around it get their registers as before.
TEST(Compiler, RegVarLeavesConstantsConstant) {
  int32_t saved[2] = {codemode, optmode};
  ensureFixedTokens();
  codemode = 3;
  optmode = 0;
  // The constants use up slots 0 and 2, so a is in slot 1 and b in slot 3, which in this mode are
  // registers 5 and 13.
  body("regVar(0, 5, a, \"rq\", b);");
  TokenCode five = internToken("5", 1), str = internToken("\"rq\"", 4);
  TokenCode a = internToken("a", 1), b = internToken("b", 1);
  EXPECT_EQ(regVarSlots[0], five);
  EXPECT_EQ(varInfo()[five].desc, (Word)DESC_CONST);
  EXPECT_EQ(varInfo()[five].value, 5);
  EXPECT_EQ(varInfo()[str].desc, (Word)DESC_CONST);
  EXPECT_EQ(varInfo()[a].desc, regDesc(5));
  EXPECT_EQ(varInfo()[b].desc, regDesc(13));
  for (Word& s : regVarSlots) s = 0;
  codemode = saved[0];
  optmode = saved[1];
}

TEST(Compiler, ListingFormat) {
  body("x = 1 + y; gprintDec(, 1, 2, 3, 4, 5, 6);");
  // The codes of x and y depend on what earlier tests interned, so they are looked up; interning a
  // known name gives its existing code.
  TokenCode x = internToken("x", 1), y = internToken("y", 1);
  char expected[512];
  // Control records show op 00, their w1 and their sub-code; the others show just their op. 36 is
  // _t0 and 6 to 11 are the numbers 1 to 6, codes written out here, so a change in the order of
  // the fixed tokens changes this text. The two extension records of the call print as ten words:
  // the count 6, six arguments and three zeros. The address of gprintDec appears as its low 32
  // bits, signed.
  snprintf(expected, sizeof expected,
           "00 0 04:Ent     0 0 \n"
           "16:Add     36 6 %d 0 \n"
           "04:Cpy     %d 36 0 0 \n"
           "02:Void    36 0 0 0 \n"
           "00 2 06:SysFn   0 %d 6 6 7 8 9 10 11 0 0 0 \n"
           "00 0 01:DefLb   %d 0 \n"
           "00 0 05:Ret     0 0 \n",
           (int)y, (int)x, (int)(int32_t)(uint32_t)(uintptr_t)&gprintDec, (int)irEnd()[-2].w3);
  testing::internal::CaptureStdout();
  dumpIr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

// message is the whole output, line ends included, not a part to search for.
struct ErrorCase {
  const char* src;
  const char* message;
};

// A syntax error shows four tokens from the start of the failing statement, so "x = a +;" is cut
// before the semicolon. The bad step of a for loop is reported from the closing brace, and the
// text then runs on past the end of the source. In the nesting errors bd grows by 10 for each open
// block. The nested sum keeps one temporary per level until all ten are taken, which gives two
// messages.
const ErrorCase ERRORS[] = {
    {"f(x);", "syntax error : f ( x )\n"},
    {"print 2 3;", "syntax error : print 2 3 ;\n"},
    {"x = a +;", "syntax error : x = a +\n"},
    {"if (x)", "syntax error : if ( x )\n"},
    {"while (x) { do x++; }", "syntax error : do x ++ ;\n"},
    {"if (a) { } else { } else { }", "syntax error : } else { }\n"},
    {"for (;;) { } else { }", "syntax error : else { } ;\n"},
    {"for (i = 0; i + ; i++) { }", "syntax error : for ( i =\n"},
    {"for (i = 0 +; i < 1; i++) { }", "syntax error : for ( i =\n"},
    {"for (i = 0; i < 1; i = i +) { }", "syntax error : } ; . .\n"},
    {"if (a +) goto L;", "syntax error : if ( a +\n"},
    {"if (a) { x = 1;", "block nesting error (bd=10, lbd=0, pc=11, pc1=11\n"},
    {"if (a) { if (b) {", "block nesting error (bd=20, lbd=0, pc=12, pc1=12\n"},
    {"goto nowhere;", "undefined label : nowhere\n"},
    {"regVar(0, a", "syntax error : regVar ( 0 ,\n"},
    {"int a[3] = { 1, 2", "syntax error : int a [ 3\n"},
    {"x = -a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a + (-a))))))))));",
     "tmpAlloc: error\nsyntax error : x = - a\n"},
    {"unroll(999999999) for (;;) { }", "unroll count too large : 999999999 (at most 131072)\n"},
};

TEST(Compiler, ErrorMessages) {
  for (const ErrorCase& e : ERRORS) {
    int rc;
    EXPECT_EQ(compileQuiet(e.src, &rc), e.message) << e.src;
    EXPECT_EQ(rc, -1) << e.src;
  }
}

TEST(Compiler, NoRecordCarriesAFailedOperand) {
  int rc;
  // The missing operand is met after records were already written, and those stay in the buffer.
  // The loop moves by single records, so extension records are checked too.
  compileQuiet("for (i = 0; i < ; i++) { }", &rc);
  EXPECT_EQ(rc, -1);
  for (IrRecord* r = irBegin(); r < irEnd(); r++)
    EXPECT_TRUE(r->w1 != -1 && r->w2 != -1 && r->w3 != -1 && r->w4 != -1);
}

TEST(Compiler, LimitsOfTheSource) {
  std::string deep;
  // None of these blocks is closed, yet the depth is reported: the hundredth block is refused
  // before the missing braces matter. The 99 blocks further down are closed and compile.
  for (int i = 0; i < 100; i++) deep += "if (1) { ";
  int rc;
  EXPECT_EQ(compileQuiet(deep, &rc), "block nesting error : more than 99 nested blocks\n");
  EXPECT_EQ(rc, -1);
  std::string ok;
  for (int i = 0; i < 99; i++) ok += "if (1) { ";
  for (int i = 0; i < 99; i++) ok += "} ";
  EXPECT_EQ(compileQuiet(ok, &rc), "");
  EXPECT_EQ(rc, 0);
  std::string big;
  // Each "x ; " is two tokens in four characters: 4997 of them make 9994 tokens, two too many, and
  // cutting four characters leaves 9992.
  for (int i = 0; i < 4997; i++) big += "x ; ";
  EXPECT_EQ(compileQuiet(big, &rc), "source too long : more than 9992 tokens\n");
  EXPECT_EQ(rc, -1);
  big.resize(big.size() - 4);  // 9992 tokens fit
  EXPECT_EQ(compileQuiet(big, &rc), "");
  EXPECT_EQ(rc, 0);
}

TEST(Compiler, HugeUnrollFailsInsteadOfExhaustingMemory) {
  int rc;
  // 131072 is the largest count that unroll accepts, so the bound on records has to stop this one.
  // A copy takes eleven records, three for the body, three for the step and five for the exit
  // test, so the bound is reached after about 23800 copies.
  std::string printed = compileQuiet("unroll(131072) for (i = 0; i < 9; i++) { s = s + i; }", &rc);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(printed, "program too large : more than 262144 intermediate records\n");
}

// Near the table's bound a text with new names is refused, and texts of
// known names still compile; once the compiler's own names have taken rows
// of the reserve, no statement starts. In a child: the table would stay grown for the other tests.
void compileNearTheBound() {
  int rc;
  // Brings the names and labels of the later texts into the table first, so that compiling them
  // again needs no new row.
  compileQuiet("boundX = 1; if (boundX) { boundY = 2; }", &rc);
  // Leaves a single row above the reserve: boundZ takes it and boundW is refused.
  tokenTableLimit = tokenCount + TOKEN_ROWS_RESERVE + 1;
  std::string printed = compileQuiet("boundZ = 3; boundW = 4;", &rc);
  // The child reports through its exit code, with a different one for each step that can fail.
  if (rc != -1 || printed != "too many tokens\n") exit(2);
  printed = compileQuiet("boundX = 5; if (boundX) { boundY = boundX; }", &rc);
  if (rc != 0 || !printed.empty()) exit(3);
  printed = compileQuiet("boundX = 5; boundZ = 3;", &rc);  // boundZ took the last row
  if (rc != 0) exit(4);
  tokenTableLimit = tokenCount + TOKEN_ROWS_RESERVE - 1;  // into the reserve: no statement starts
  printed = compileQuiet("boundX = 6;", &rc);
  if (rc != -1 || printed != "too many tokens\n") exit(5);
  // EXPECT_EXIT counts a plain return as a failure, so the child has to end itself.
  exit(0);
}

TEST(Compiler, TableBoundRefusesTheText) {
  ensureFixedTokens();
  EXPECT_EXIT(compileNearTheBound(), testing::ExitedWithCode(0), "");
}

}  // namespace
