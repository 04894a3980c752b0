// Cross-check of the encoder against an independent decoder: a table of
// instruction records is encoded in each output width, the bytes are
// disassembled by objdump, and every record must decode, starting exactly at
// its first byte, to the expected instructions (several joined by "; ").
// Then every template of the code generator's table is expanded in each
// code mode, finished as the generator finishes code (relaxation, final
// pass, label fix-ups) and checked the same way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "../../x864/codegen.h"
#include "x864_test_util.h"

using namespace x864test;

namespace {

// One encoder case. The text expands to records, flags and wideDisp adjust those records or their
// context, and the bytes are then decoded and compared with expect. A row can stand for several
// records and for several instructions: "a:7_9:0:7;" is one record that decodes to "mov ecx,0x7;
// idiv rcx".
struct DisasmRow {
  const char* text;
  int modeIndex;  // 0: 32-bit output, 1: 64-bit output
  // Bits that can be combined. OP32 marks each record of the row as a 32-bit operation, while
  // SHORT_INC and SHORT_CONST switch on the context's shorter encodings for increments and for
  // constant loads.
  int flags;
  // Supplies 64-bit values to the constant forms. With "4_0_9:0:1;", 0x100000000 needs the
  // ten-byte movabs, while 0x80000000 fits "mov eax", because a 32-bit write clears the upper half
  // of rax; a sign-extended imm32 would make it negative.
  int64_t wideDisp;  // replaces the first record's disp when not 0
  // Must match objdump's Intel syntax as it stands after squeeze(), including forms such as
  // ds:0x1000 and [r13+0x0].
  const char* expect;
};

// Numbers in the texts are hexadecimal: "f:5_2_0:20" shifts by 0x20 and "5_0_5:4:0:100" addresses
// offset 0x100. checkWidth() gives each row room for 8 records and 64 bytes of output, so a new
// row must stay within both.
const DisasmRow rows[] = {
    {"5_0_5:4:0:100;", 1, 0, 0, "mov QWORD PTR [rsp+0x100],rax"},
    {"8:0_0_5:4:0:100;", 1, 0, 0, "add rax,QWORD PTR [rsp+0x100]"},
    {"4_9_9:0:0;", 1, 0, 0, "xor r9d,r9d"},
    {"4_0_9:0:-1;", 1, 0, 0, "mov rax,0xffffffffffffffff"},
    {"4_0_9:0:1;", 1, 0, 0x100000000LL, "movabs rax,0x100000000"},
    {"4_0_9:0:1;", 1, 0, 0x80000000LL, "mov eax,0x80000000"},
    {"4_c_9:0:5;", 1, SHORT_CONST, 0, "push 0x5; pop r12"},
    {"5_0_5:5:0:-80;", 1, 0, 0, "mov QWORD PTR [rbp-0x80],rax"},
    {"4_3_5:d:0:0;", 1, 0, 0, "mov rbx,QWORD PTR [r13+0x0]"},
    {"4_0_1:0:1000;", 1, 0, 0, "mov rax,QWORD PTR ds:0x1000"},
    {"4_a_7:2:b:8:0:10;", 1, 0, 0, "mov r10,QWORD PTR [rdx+r11*8+0x10]"},
    {"5_9_6:c:1:4;", 1, 0, 0, "mov QWORD PTR [r12+rcx*4],r9"},
    {"8:7_3_9:0:0;", 1, 0, 0, "test rbx,rbx"},
    {"8:4_e_9:0:ff;", 1, 0, 0, "and r14,0xff"},
    {"8:0_0_9:0:1;", 1, 0, 0x123456789LL, "movabs r11,0x123456789; add rax,r11"},
    {"9_3_8:1;", 1, 0, 0, "imul rbx,QWORD PTR ds:0x1000"},
    {"9_f_9:0:-3;", 1, 0, 0, "imul r15,r15,0xfffffffffffffffd"},
    {"a:7_9:0:7;", 1, 0, 0, "mov ecx,0x7; idiv rcx"},
    {"c:f_a;", 1, 0, 0, "setg al; movzx r10d,al"},
    {"b;", 1, 0, 0, "cqo"},
    {"e:7_1;", 1, 0, 0, "sar rcx,cl"},
    {"f:5_9_0:3;", 1, 0, 0, "shr r9,0x3"},
    {"16_5_5:4:0:180;", 1, 0, 0, "lea rbp,[rsp+0x180]"},
    {"2:0_f; 2:1_7;", 1, 0, 0, "push r15; pop rdi"},
    {"4_0_c:0;", 1, OP32, 0, "mov eax,eax"},
    {"4_9_c:3;", 1, OP32, 0, "mov r9d,ebx"},
    {"4_3_9:0:ffffffff;", 1, OP32, 0, "mov ebx,0xffffffff"},
    {"4_a_5:4:0:100;", 1, OP32, 0, "mov r10d,DWORD PTR [rsp+0x100]"},
    {"8:6_e_c:2;", 1, OP32, 0, "xor r14d,edx"},
    {"8:4_3_9:0:-1;", 1, OP32, 0, "and ebx,0xffffffff"},
    {"8:0_0_9:0:12345678;", 1, OP32, 0, "add eax,0x12345678"},
    {"8:1_0_5:4:0:100;", 1, OP32, 0, "or eax,DWORD PTR [rsp+0x100]"},
    {"9_f_9:0:-3;", 1, OP32, 0, "imul r15d,r15d,0xfffffffd"},
    {"9_2_5:4:0:100;", 1, OP32, 0, "imul edx,DWORD PTR [rsp+0x100]"},
    {"f:5_9_0:3;", 1, OP32, 0, "shr r9d,0x3"},
    {"f:4_2_0:1;", 1, OP32, 0, "shl edx,1"},
    {"12:3_b;", 1, OP32, 0, "neg r11d"},
    {"16_0_7:2:b:8:0:10;", 1, OP32, 0, "lea eax,[rdx+r11*8+0x10]"},
    {"a:6_c:3;", 1, OP32, 0, "div ebx"},
    {"a:6_c:b;", 1, OP32, 0, "div r11d"},
    {"a:6_5:4:0:100;", 1, OP32, 0, "div DWORD PTR [rsp+0x100]"},
    {"a:6_5:5:0:-80;", 1, OP32, 0, "div DWORD PTR [rbp-0x80]"},
    {"8:1_2_c:0; f:5_2_0:20; a:7_c:b;", 1, 0, 0, "or rdx,rax; shr rdx,0x20; idiv r11"},
    {"4_0_1:0:1000;", 0, 0, 0, "mov eax,DWORD PTR ds:0x1000"},
    {"8:0_3_9:0:1;", 0, SHORT_INC, 0, "inc ebx"},
    {"8:5_3_9:0:3e8;", 0, 0, 0, "sub ebx,0x3e8"},
    {"5_0_5:4:0:100;", 0, 0, 0, "mov DWORD PTR [esp+0x100],eax"},
    {"4_2_6:2:1:4;", 0, 0, 0, "mov edx,DWORD PTR [edx+ecx*4]"},
    {"13:d_2_c:0; 14:c_2_c:0_0:5;", 0, 0, 0, "shrd eax,edx,cl; shrd eax,edx,0x5"},
    {"a:5_8:1;", 0, 0, 0, "imul DWORD PTR ds:0x1000"},
    {"c:e_1;", 0, 0, 0, "setle al; movzx ecx,al"},
};

// Turns each run of spaces and tabs into one space and drops blanks at both ends, so that expected
// texts don't depend on objdump's column padding. For example, "mov    eax,ebx  " becomes "mov
// eax,ebx".
std::string squeeze(const std::string& s) {
  std::string out;
  for (char ch : s) {
    bool blank = ch == ' ' || ch == '\t';
    // The empty check drops leading blanks; the back() check keeps a single space per run, also
    // when spaces and tabs are mixed.
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Disassembles bytes; returns instruction text by start offset. Lines that
// only continue the bytes of a long instruction carry no text.
std::map<long, std::string> disassemble(const std::vector<uint8_t>& bytes, bool wide) {
  // Has to be a writable array, since mkstemp replaces the X characters in place with the name it
  // picked.
  char path[] = "/tmp/x864disXXXXXX";
  int fd = mkstemp(path);
  std::map<long, std::string> result;
  if (fd < 0) return result;
  // A short or failed write leaves p null below, so the result is an empty map instead of a decode
  // of truncated code. The temporary file is still removed on that path.
  bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  close(fd);
  // A raw binary has no header to name its architecture, so -m selects the decoder's width.
  // Offsets start at 0, the first byte of the vector.
  std::string cmd = std::string("objdump -D -b binary -M intel -m ") +
                    (wide ? "i386:x86-64 " : "i386 ") + path + " 2>/dev/null";
  FILE* p = written ? popen(cmd.c_str(), "r") : nullptr;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    // An instruction line reads offset, ":\t", hex bytes, "\t", text. The file heading and the
    // section line have no tab straight after their colon, so they fail this search; a
    // continuation line passes it but has no second tab and is dropped below.
    size_t colon = s.find(":\t");
    size_t tab = colon == std::string::npos ? colon : s.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    // The offset is printed in hexadecimal with leading blanks, which strtol skips: "  1a" gives
    // key 26. Ordered keys let callers join instructions in code order and search by start offset.
    result[strtol(s.substr(0, colon).c_str(), nullptr, 16)] = squeeze(s.substr(tab + 1));
  }
  if (p) pclose(p);
  unlink(path);
  return result;
}

// Encodes all rows of one width into a single buffer, so objdump runs once per width, then cuts
// the decoded instructions back into rows by their start offsets. The widths can't share a buffer
// because one -m setting applies to the whole file.
void checkWidth(int modeIndex) {
  VarInfo vars[TK_COUNT];
  fillVars(vars);
  std::vector<uint8_t> bytes;
  // Parallel to used: starts[i] is the offset of the first byte of used[i]. In 64-bit output the
  // first row takes eight bytes, so the second starts at 8.
  std::vector<long> starts;
  std::vector<const DisasmRow*> used;
  for (const DisasmRow& row : rows) {
    if (row.modeIndex != modeIndex) continue;
    X864Insn recs[8];
    // The expansion returns the position after the last record written, so the difference is the
    // record count.
    int n = (int)(AEs_putX864P4(vars, modeIndex, recs, row.text, 0, 0, 0, 0) - recs);
    // Has to come after the expansion, which fills in disp from the text, and before the encoding.
    // Later records of the row keep their own disp.
    if (row.wideDisp) recs[0].disp = row.wideDisp;
    for (int k = 0; k < n; k++) recs[k].op32 = (row.flags & OP32) ? 1 : 0;
    // A fresh context for each row keeps its short-form switches from carrying over into the next.
    X864Context c = {};
    c.vars = vars;
    c.shortIncDec = (row.flags & SHORT_INC) ? 1 : 0;
    c.shortConst = (row.flags & SHORT_CONST) ? 1 : 0;
    uint8_t out[64];
    // Encodes with pass 1 and no fix-up buffer, so rows here must not contain branches to labels;
    // those are covered by the template rows further down.
    int len = AEs_X864_putBin(&c, recs, recs + n, out, modeIndex, 1, nullptr, recs);
    starts.push_back((long)bytes.size());
    used.push_back(&row);
    bytes.insert(bytes.end(), out, out + len);
  }
  std::map<long, std::string> insns = disassemble(bytes, modeIndex != 0);
  // Stops here when nothing was decoded, since each row would otherwise fail with the same cause.
  ASSERT_FALSE(insns.empty()) << "objdump gave no output";
  // An end marker, so that the last row also has a starts[i + 1] to bound it.
  starts.push_back((long)bytes.size());
  for (size_t i = 0; i + 1 < starts.size(); i++) {
    std::string text;
    // Finds the first instruction at or after the row's start. If the previous row's bytes decode
    // past their end, no instruction begins exactly here and the next check reports it. One bad
    // encoding can thus make the following rows fail too, so look at the first failure.
    auto it = insns.lower_bound(starts[i]);
    EXPECT_TRUE(it != insns.end() && it->first == starts[i]) << used[i]->text;
    // Takes instructions by where they start, so one that begins in this row and runs beyond it is
    // still counted here.
    for (; it != insns.end() && it->first < starts[i + 1]; ++it)
      text += (text.empty() ? "" : "; ") + it->second;
    EXPECT_EQ(text, used[i]->expect) << used[i]->text;
  }
}

// The shell returns a nonzero status when the command can't be found, and the tests are then
// skipped instead of failing.
bool haveObjdump() { return system("objdump --version >/dev/null 2>&1") == 0; }

// All instructions of bytes, joined by "; ".
std::string disassembleAll(const uint8_t* p, int n, bool wide) {
  // Stays empty when there are no instructions, which is what rows that emit no bytes, such as
  // TPL_VOID, expect.
  std::string text;
  for (auto& insn : disassemble(std::vector<uint8_t>(p, p + n), wide))
    text += (text.empty() ? "" : "; ") + insn.second;
  return text;
}

// Covers the OP32 rows as well: they are 32-bit operations inside 64-bit code.
TEST(EncoderDisasm, Output64) {
  if (!haveObjdump()) GTEST_SKIP() << "objdump not installed";
  checkWidth(1);
}

TEST(EncoderDisasm, Output32) {
  if (!haveObjdump()) GTEST_SKIP() << "objdump not installed";
  checkWidth(0);
}

// ---- the template table -----------------------------------------------------

// Tokens of the template fixture: three variables in frame slots, one in a
// register, a constant and a label.
enum { TT_D = 1, TT_A = 2, TT_B = 3, TT_RBX = 4, TT_CONST = 5, TT_LABEL = 6, TT_COUNT = 7 };
// Parameters that depend on the output width: the word size, and an address
// to call (in 32-bit code placed 0x1000 bytes after the code, so that the
// relative field reads the same wherever the buffer lies).
enum : Word { P_WORD = -100, P_ADDRESS = -101 };

// One row per template: its parameters and what it must decode to in code
// mode 1 and in code modes 2 and 3 (which encode alike; only the length
// bounds of a few operations differ).
struct TemplateRow {
  X864TemplateId id;
  // Passed in order to the template: tokens, registers, condition codes, plain numbers or one of
  // the width-dependent placeholders. Parameters left out of a row are zero.
  Word p[4];
  const char* expect32;  // null: the generator never emits it in 32-bit code
  const char* expect64;
};

// clang-format off
const TemplateRow templateRows[] = {
    {TPL_DEFLB, {TT_LABEL}, "", ""},
    {TPL_JMP, {TT_LABEL}, "jmp 0x0", "jmp 0x0"},
    {TPL_JCC, {CC_L, TT_LABEL}, "jl 0x0", "jl 0x0"},
    {TPL_PUSH, {RBX}, "push ebx", "push rbx"},
    {TPL_FRAME_ENTER, {}, "sub esp,0x0; lea ebp,[esp]", "sub rsp,0x0; lea rbp,[rsp]"},
    {TPL_FRAME_LEAVE, {}, "add esp,0x0", "add rsp,0x0"},
    {TPL_POP, {RBX}, "pop ebx", "pop rbx"},
    {TPL_RETURN, {}, "ret", "ret"},
    {TPL_VOID, {TT_D}, "", ""},
    {TPL_SETCC, {CC_LE, TT_D},
     "setle al; movzx eax,al; mov DWORD PTR [esp+0x100],eax",
     "setle al; movzx eax,al; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_NEG, {TT_D, TT_A},
     "mov eax,DWORD PTR [esp+0x108]; neg eax; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; neg rax; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_ARYSET, {TT_A, TT_B, TT_D, P_WORD},
     "mov edx,DWORD PTR [esp+0x108]; mov ecx,DWORD PTR [esp+0x110]; "
     "mov eax,DWORD PTR [esp+0x100]; mov DWORD PTR [edx+ecx*4],eax",
     "mov rdx,QWORD PTR [rsp+0x108]; mov rcx,QWORD PTR [rsp+0x110]; "
     "mov rax,QWORD PTR [rsp+0x100]; mov QWORD PTR [rdx+rcx*8],rax"},
    {TPL_ARYGET, {TT_D, TT_A, TT_B, P_WORD},
     "mov edx,DWORD PTR [esp+0x108]; mov ecx,DWORD PTR [esp+0x110]; "
     "mov eax,DWORD PTR [edx+ecx*4]; mov DWORD PTR [esp+0x100],eax",
     "mov rdx,QWORD PTR [rsp+0x108]; mov rcx,QWORD PTR [rsp+0x110]; "
     "mov rax,QWORD PTR [rdx+rcx*8]; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_CMP, {TT_A, TT_B},
     "mov eax,DWORD PTR [esp+0x108]; cmp eax,DWORD PTR [esp+0x110]",
     "mov rax,QWORD PTR [rsp+0x108]; cmp rax,QWORD PTR [rsp+0x110]"},
    {TPL_CMPRNZ, {}, "test eax,eax", "test rax,rax"},
    {TPL_ADD, {TT_D, TT_A, TT_B},
     "mov eax,DWORD PTR [esp+0x108]; add eax,DWORD PTR [esp+0x110]; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; add rax,QWORD PTR [rsp+0x110]; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_SUB, {TT_D, TT_A, TT_CONST},
     "mov eax,DWORD PTR [esp+0x108]; sub eax,0x7; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; sub rax,0x7; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_MUL, {TT_RBX, TT_A, TT_B},
     "mov ebx,DWORD PTR [esp+0x108]; imul ebx,DWORD PTR [esp+0x110]",
     "mov rbx,QWORD PTR [rsp+0x108]; imul rbx,QWORD PTR [rsp+0x110]"},
    {TPL_DIV, {TT_D, TT_A, TT_B},
     "mov eax,DWORD PTR [esp+0x108]; cdq; idiv DWORD PTR [esp+0x110]; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; cqo; idiv QWORD PTR [rsp+0x110]; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_MOD, {TT_D, TT_A, TT_CONST},
     "mov eax,DWORD PTR [esp+0x108]; cdq; mov ecx,0x7; idiv ecx; mov DWORD PTR [esp+0x100],edx",
     "mov rax,QWORD PTR [rsp+0x108]; cqo; mov ecx,0x7; idiv rcx; mov QWORD PTR [rsp+0x100],rdx"},
    {TPL_AND, {TT_D, TT_RBX, TT_B},
     "mov eax,ebx; and eax,DWORD PTR [esp+0x110]; mov DWORD PTR [esp+0x100],eax",
     "mov rax,rbx; and rax,QWORD PTR [rsp+0x110]; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_SHR_CONST, {TT_D, TT_A, 3},
     "mov eax,DWORD PTR [esp+0x108]; sar eax,0x3; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; sar rax,0x3; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_SHR_VAR, {TT_D, TT_A, TT_B},
     "mov eax,DWORD PTR [esp+0x108]; mov ecx,DWORD PTR [esp+0x110]; sar eax,cl; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; mov rcx,QWORD PTR [rsp+0x110]; sar rax,cl; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_M64SHR64_CONST, {TT_D, TT_A, TT_B, 16},
     "mov eax,DWORD PTR [esp+0x108]; imul eax,DWORD PTR [esp+0x110]; sar eax,0x10; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; imul rax,QWORD PTR [rsp+0x110]; sar rax,0x10; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_M64SHR64_VAR, {TT_D, TT_A, TT_B, TT_RBX},
     "mov ecx,ebx; mov eax,DWORD PTR [esp+0x108]; imul eax,DWORD PTR [esp+0x110]; sar eax,cl; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rcx,rbx; mov rax,QWORD PTR [rsp+0x108]; imul rax,QWORD PTR [rsp+0x110]; sar rax,cl; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_M64SHR32_CONST, {TT_D, TT_A, TT_B, 16},
     "mov eax,DWORD PTR [esp+0x108]; imul DWORD PTR [esp+0x110]; shrd eax,edx,0x10; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; imul QWORD PTR [rsp+0x110]; shrd rax,rdx,0x10; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_M64SHR32_VAR, {TT_D, TT_A, TT_B, TT_RBX},
     "mov eax,DWORD PTR [esp+0x108]; imul DWORD PTR [esp+0x110]; mov ecx,ebx; shrd eax,edx,cl; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; imul QWORD PTR [rsp+0x110]; mov rcx,rbx; shrd rax,rdx,cl; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_COPY_ACC, {TT_D}, "mov DWORD PTR [esp+0x100],eax", "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_COPY_TO_REG, {TT_RBX, TT_A},
     "mov ebx,DWORD PTR [esp+0x108]",
     "mov rbx,QWORD PTR [rsp+0x108]"},
    {TPL_COPY, {TT_D, TT_A},
     "mov eax,DWORD PTR [esp+0x108]; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_CALL, {P_ADDRESS}, "call 0x1000", "movabs rax,0x12345678; call rax"},
    {TPL_STORE_RESULT, {TT_D}, "mov DWORD PTR [esp+0x100],eax", "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_CALL_LABEL, {TT_LABEL}, "call 0x0", "call 0x0"},
    {TPL_FN_ENTER, {0x28}, "sub esp,0x28", "sub rsp,0x28"},
    {TPL_FN_LEAVE, {0x28}, "add esp,0x28", "add rsp,0x28"},
    {TPL_LOAD_RESULT, {TT_A}, "mov eax,DWORD PTR [esp+0x108]", "mov rax,QWORD PTR [rsp+0x108]"},
    {TPL_CELL_BASE64, {0x12345678}, nullptr, "mov r11d,0x12345678"},
    {TPL_CELL_LOAD64, {0x1a8, TT_D},
     nullptr,
     "mov rax,QWORD PTR [r11+0x1a8]; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_CELL_STORE64, {0x1a8, TT_D},
     nullptr,
     "mov rax,QWORD PTR [rsp+0x100]; mov QWORD PTR [r11+0x1a8],rax"},
    {TPL_CELL_LOAD32, {0x2000, TT_D},
     "mov eax,DWORD PTR ds:0x2000; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR ds:0x2000; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_CELL_STORE32, {0x2000, TT_D},
     "mov eax,DWORD PTR [esp+0x100]; mov DWORD PTR ds:0x2000,eax",
     "mov rax,QWORD PTR [rsp+0x100]; mov QWORD PTR ds:0x2000,rax"},
    {TPL_OR, {TT_D, TT_A, TT_CONST},
     "mov eax,DWORD PTR [esp+0x108]; or eax,0x7; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; or rax,0x7; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_XOR, {TT_RBX, TT_RBX, TT_B},
     "xor ebx,DWORD PTR [esp+0x110]",
     "xor rbx,QWORD PTR [rsp+0x110]"},
    {TPL_SHL_CONST, {TT_D, TT_A, 13},
     "mov eax,DWORD PTR [esp+0x108]; shl eax,0xd; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; shl rax,0xd; mov QWORD PTR [rsp+0x100],rax"},
    {TPL_SHL_VAR, {TT_D, TT_A, TT_B},
     "mov eax,DWORD PTR [esp+0x108]; mov ecx,DWORD PTR [esp+0x110]; shl eax,cl; "
     "mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; mov rcx,QWORD PTR [rsp+0x110]; shl rax,cl; "
     "mov QWORD PTR [rsp+0x100],rax"},
    {TPL_NOT, {TT_D, TT_A},
     "mov eax,DWORD PTR [esp+0x108]; not eax; mov DWORD PTR [esp+0x100],eax",
     "mov rax,QWORD PTR [rsp+0x108]; not rax; mov QWORD PTR [rsp+0x100],rax"},
};
// clang-format on
static_assert(sizeof(templateRows) / sizeof(templateRows[0]) == X864_TEMPLATE_COUNT,
              "one row per template");

// Holds the variables that the templates refer to by token. They are set up once for the test and
// shared by all rows and modes; finish() changes only the label's entry.
class TemplateDisasm : public ::testing::Test {
 protected:
  VarInfo vars[TT_COUNT] = {};
  void SetUp() override {
    aMallocInit();
    // Indexed by token, with entry 0 as a filler because tokens start at 1. TT_D, TT_A and TT_B
    // get offsets 0x100, 0x108 and 0x110, which is how the expected texts tell destination from
    // operands.
    const Word slots[] = {0, 0x100, 0x108, 0x110};
    for (int t = TT_D; t <= TT_B; t++) vars[t] = VarInfo{0, 0, 0, DESC_SLOT_RSP, slots[t], 0, 0, 0};
    vars[TT_RBX].desc = regDesc(RBX);
    vars[TT_CONST].desc = DESC_CONST;
    // Appears as the immediate 0x7 in the rows that use TT_CONST.
    vars[TT_CONST].value = 7;
  }

  // Expands the row after a marker of the label (so that branches jump
  // back to the start), finishes the records as the generator does and
  // returns the disassembly of the bytes.
  std::string finish(const TemplateRow& row, int mode) {
    // Code mode 1 is the 32-bit one; modes 2 and 3 both produce 64-bit code. Callees take the mode
    // less one as their index.
    bool wide = mode != 1;
    uint8_t out[256] = {};
    Word p[4];
    for (int i = 0; i < 4; i++) {
      p[i] = row.p[i];
      // The placeholder values are replaced wherever they occur, so no row can use -100 or -101 as
      // an ordinary parameter.
      if (p[i] == P_WORD) p[i] = wide ? 8 : 4;
      // The 32-bit call is five bytes at offset 0, so its field holds out + 0x1000 - (out + 5) =
      // 0xffb. The decoder adds that to offset 5 and prints 0x1000 at any buffer address.
      if (p[i] == P_ADDRESS) p[i] = wide ? 0x12345678 : (Word)(uintptr_t)out + 0x1000;
    }
    X864Insn list[64];
    X864Insn* end = x864PutTemplate(vars, mode - 1, list, TPL_DEFLB, TT_LABEL);
    // An index into the record list, not a byte offset: the marker is record 0. It emits no bytes,
    // so branches to it decode as a jump to 0x0.
    vars[TT_LABEL].labelAt = 0;
    end = x864PutTemplate(vars, mode - 1, end, row.id, p[0], p[1], p[2], p[3]);
    X864Context c = {};
    c.vars = vars;
    c.modeIndex = (uint8_t)(mode - 1);
    c.insns.data = (char*)list;
    // Counted in bytes, not in records. The data itself is the local array above, so the context
    // must not outlive this call.
    c.insns.len = (Word)((char*)end - (char*)list);
    // The order matters: relaxation settles the branch sizes, the final pass writes the bytes and
    // returns their number, and the last step fills in the relative fields the final pass left
    // open. Disassembling before that step would show wrong branch targets.
    x864Relax(&c);
    int n = (int)x864FinalPass(&c, out, sizeof out);
    AEs_X864_putBin1(&c);
    return disassembleAll(out, n, wide);
  }
};

// Starts objdump once per row and mode, so each template is decoded from offset 0 and a bad one
// can't disturb the next.
TEST_F(TemplateDisasm, EveryTemplateInEveryMode) {
  if (!haveObjdump()) GTEST_SKIP() << "objdump not installed";
  for (const TemplateRow& row : templateRows) {
    for (int mode = 1; mode <= 3; mode++) {
      const char* expect = mode == 1 ? row.expect32 : row.expect64;
      if (!expect) continue;
      // The template's text is looked up by id, not by position, so the rows may stand in any
      // order.
      EXPECT_EQ(finish(row, mode), expect) << x864TemplateText[row.id] << " in code mode " << mode;
    }
  }
}

}  // namespace
