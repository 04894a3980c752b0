// Temporary stand-in until the guarded run lands.
#include "runtime.h"
#include <stdarg.h>
#include <stdio.h>
int runFailed;
int aRunGuarded(void (*fn)(void*), void* arg) { fn(arg); return 0; }
void aRuntimeError(const char* fmt, ...) {
  va_list ap; va_start(ap, fmt); printf("runtime error : "); vprintf(fmt, ap); va_end(ap);
  printf("\n"); fflush(stdout); aExit(1);
}
