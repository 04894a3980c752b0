// The optimizing tier's entry: decides whether a compilation goes through
// the tier at all and hands back to the default tier otherwise.
#include "x864opt.h"

bool x864OptCompile(int mode, int* failed) {
  (void)mode;
  (void)failed;
  return false;
}
