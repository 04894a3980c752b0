/*
 * Checks one type-size assumption of the build.
 */
#include <gtest/gtest.h>
#include "../../memory/memory.h"
// Addresses are cast to Word; a narrower type would truncate them.
TEST(Build, WordIsPointerWide) { EXPECT_EQ(sizeof(Word), sizeof(void*)); }
