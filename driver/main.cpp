#include "driver.h"
int main(int argc, char** argv) { mainArgc = argc; mainArgv = argv; promptLoop(); }
