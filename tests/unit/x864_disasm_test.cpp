// Cross-check of the encoder against an independent decoder: a table of
// instruction records is encoded in each output width, the bytes are
// disassembled by objdump, and every record must decode, starting exactly at
// its first byte, to the expected instructions (several joined by "; ").
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "x864_test_util.h"

using namespace x864test;

namespace {

struct DisasmRow {
  const char* text;
  int modeIndex;  // 0: 32-bit output, 1: 64-bit output
  int flags;
  int64_t wideDisp;  // replaces the first record's disp when not 0
  const char* expect;
};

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
    {"4_0_1:0:1000;", 0, 0, 0, "mov eax,DWORD PTR ds:0x1000"},
    {"8:0_3_9:0:1;", 0, SHORT_INC, 0, "inc ebx"},
    {"8:5_3_9:0:3e8;", 0, 0, 0, "sub ebx,0x3e8"},
    {"5_0_5:4:0:100;", 0, 0, 0, "mov DWORD PTR [esp+0x100],eax"},
    {"4_2_6:2:1:4;", 0, 0, 0, "mov edx,DWORD PTR [edx+ecx*4]"},
    {"13:d_2_c:0; 14:c_2_c:0_0:5;", 0, 0, 0, "shrd eax,edx,cl; shrd eax,edx,0x5"},
    {"a:5_8:1;", 0, 0, 0, "imul DWORD PTR ds:0x1000"},
    {"c:e_1;", 0, 0, 0, "setle al; movzx ecx,al"},
};

std::string squeeze(const std::string& s) {
  std::string out;
  for (char ch : s) {
    bool blank = ch == ' ' || ch == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : ch;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Disassembles bytes; returns instruction text by start offset. Lines that
// only continue the bytes of a long instruction carry no text.
std::map<long, std::string> disassemble(const std::vector<uint8_t>& bytes, bool wide) {
  char path[] = "/tmp/x864disXXXXXX";
  int fd = mkstemp(path);
  std::map<long, std::string> result;
  if (fd < 0) return result;
  bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
  close(fd);
  std::string cmd = std::string("objdump -D -b binary -M intel -m ") +
                    (wide ? "i386:x86-64 " : "i386 ") + path + " 2>/dev/null";
  FILE* p = written ? popen(cmd.c_str(), "r") : nullptr;
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t colon = s.find(":\t");
    size_t tab = colon == std::string::npos ? colon : s.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    result[strtol(s.substr(0, colon).c_str(), nullptr, 16)] = squeeze(s.substr(tab + 1));
  }
  if (p) pclose(p);
  unlink(path);
  return result;
}

void checkWidth(int modeIndex) {
  VarInfo vars[TK_COUNT];
  fillVars(vars);
  std::vector<uint8_t> bytes;
  std::vector<long> starts;
  std::vector<const DisasmRow*> used;
  for (const DisasmRow& row : rows) {
    if (row.modeIndex != modeIndex) continue;
    X864Insn recs[8];
    int n = (int)(AEs_putX864P4(vars, recs, row.text, 0, 0, 0, 0) - recs);
    if (row.wideDisp) recs[0].disp = row.wideDisp;
    X864Context c = {};
    c.vars = vars;
    c.shortIncDec = (row.flags & SHORT_INC) ? 1 : 0;
    c.shortConst = (row.flags & SHORT_CONST) ? 1 : 0;
    uint8_t out[64];
    int len = AEs_X864_putBin(&c, recs, recs + n, out, modeIndex, 1, nullptr, recs);
    starts.push_back((long)bytes.size());
    used.push_back(&row);
    bytes.insert(bytes.end(), out, out + len);
  }
  std::map<long, std::string> insns = disassemble(bytes, modeIndex != 0);
  ASSERT_FALSE(insns.empty()) << "objdump gave no output";
  starts.push_back((long)bytes.size());
  for (size_t i = 0; i + 1 < starts.size(); i++) {
    std::string text;
    auto it = insns.lower_bound(starts[i]);
    EXPECT_TRUE(it != insns.end() && it->first == starts[i]) << used[i]->text;
    for (; it != insns.end() && it->first < starts[i + 1]; ++it)
      text += (text.empty() ? "" : "; ") + it->second;
    EXPECT_EQ(text, used[i]->expect) << used[i]->text;
  }
}

bool haveObjdump() { return system("objdump --version >/dev/null 2>&1") == 0; }

TEST(EncoderDisasm, Output64) {
  if (!haveObjdump()) GTEST_SKIP() << "objdump not installed";
  checkWidth(1);
}

TEST(EncoderDisasm, Output32) {
  if (!haveObjdump()) GTEST_SKIP() << "objdump not installed";
  checkWidth(0);
}

}  // namespace
