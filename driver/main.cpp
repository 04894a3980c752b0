// Program entry: sets up the termination signals, prepares the allocator, the clock origin, the
// window's part of a fatal exit and the random seed, then hands over to the driver, which never
// returns.
#include <time.h>

#include "../runtime/runtime.h"
#include "driver.h"

int main(int argc, char** argv) {
  mainArgc = argc;  // kept for the driver, which reads the command line
  mainArgv = argv;
  aTerminationInstall();  // before the first thread, which inherits its mask
  aMallocInit();
  aClockMs();  // the first reading fixes the clock's origin at process start
  windowInstallFatalHook();
  randomState = (uint32_t)time(nullptr) ^ 0x92D68CA2u;
  promptLoop();
}
