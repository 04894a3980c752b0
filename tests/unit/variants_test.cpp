// Register-operand variants of the threaded code: a program full of
// dependent records prints the same with and without specialization, and
// the specialized code really uses the variants.
#include <gtest/gtest.h>

#include <string>

#include "../../interp/variants.h"
#include "../../pipeline/pipeline.h"

namespace {

// Runs the current intermediate code as the plain or the specialized loop;
// *variants counts the records that became register-operand variants.
std::string runCompiled(bool specialize, int* variants) {
  GrowBuf tc;
  buildThreadedCode(&tc, irBegin(), irEnd(), varInfo());
  *variants = 0;
  if (specialize) {
    specializeThreaded((TcRecord*)tc.data, tc.len);
    for (TcRecord* r = (TcRecord*)tc.data; r < (TcRecord*)(tc.data + tc.len); r++)
      *variants += r->op >= TC_ACC_SHIFT && r->op < TC_STOP;
    useDirectHandlers((TcRecord*)tc.data, tc.len);
  }
  testing::internal::CaptureStdout();
  if (specialize)
    runSpecialized((TcRecord*)tc.data);
  else
    runThreaded((TcRecord*)tc.data);
  GrowBuf_free(&tc);
  return testing::internal::GetCapturedStdout();
}

TEST(Specialize, VariantsComputeWhatTheBaseRecordsCompute) {
  aMallocInit();
  if (tokenCount == 0) tokenize(FIXED_TOKENS, tokenCodes, TOKEN_CODES_SIZE);
  const char* source =
      "int a[8]; s = 0; x = 5;"
      "for (i = 0; i < 40; i++) {"
      "  y = 100 - x * 3; z = y - (x & 7); w = -z; a[x & 7] = w; a[i & 7] = i * 2;"
      "  v = a[x % 8 + 0]; q = mul64shr(v + 1, 65536, 16); d = (q - 7) / 3;"
      "  if (3 < d + 1) { s = s + d; } else { s = s - (d == -5); }"
      "  t = s; s = t + (i > 20); x = x * 5 + 1 & 1023;"
      "}"
      "print s; print x; print a[3];";
  int32_t savedMode = codemode, savedDump = codedump;
  codemode = 0;
  codedump = 0;
  ASSERT_EQ(compileOptimized(source), 0);
  int variants = 0;
  std::string plain = runCompiled(false, &variants);
  ASSERT_EQ(compileOptimized(source), 0);
  std::string special = runCompiled(true, &variants);
  codemode = savedMode;
  codedump = savedDump;
  EXPECT_EQ(plain, special);
  EXPECT_GT(variants, 5);
}

}  // namespace
