// The tier's code as codedump 3 prints it, as a string: shared by the
// golden tests and the unit tests that read the text.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "../../x864opt/lir.h"

inline std::string lirText(const Lir* f, const char* pass) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  lirPrint(out, f, pass);
  fclose(out);
  std::string text(buf, len);
  free(buf);
  return text;
}
