// Saving the window's picture as a PNG file: the built-in aSavePic and the
// writer the driver uses for --picture at the end of a run.
//
// The file is encoded by the system's PNG library (libpng 1.6 and its
// simplified writing interface), loaded with dlopen the first time a picture
// is saved, the way the window layer loads Xlib: runs that save nothing never
// pay for it, and a program built without the header, or run where the
// library of its own word width is missing (runner32 needs the i386 build),
// still runs and reports why it could not save. Only the header's
// declarations are used, for the types of the table of entry points.
//
// The picture holds 0x00RRGGBB words; the library is given a copy as 8-bit
// RGB rows (an opaque picture: the unused top byte is no alpha). The file is
// opened here rather than by the library so that a failure names the
// system's reason (no such directory, disk full), and a write error that
// only shows when the file is closed still counts as a failure.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "window.h"

#ifdef HAVE_PNG
#include <dlfcn.h>
#include <png.h>
#endif

namespace {

enum { PICTURE_PATH_MAX = 4096, PICTURE_REASON_MAX = 160 };

#ifdef HAVE_PNG
#define PNG_FUNCTIONS(X) X(png_image_write_to_stdio)
A_DYNAMIC_TABLE(PngTable, PNG_FUNCTIONS);
#undef PNG_FUNCTIONS

const char PNG_SONAME[] = "libpng16.so.16";

// The library's entry points, loaded on first use; null when it is missing.
const PngTable* pngLibrary() {
  static PngTable table;
  static int loaded;  // 0 not tried, 1 loaded, -1 missing
  if (!loaded) loaded = table.load(PNG_SONAME) ? 1 : -1;
  return loaded > 0 ? &table : nullptr;
}

// The picture as 8-bit RGB rows, top row first; null when memory is short.
unsigned char* rgbRows(const AWindow* w) {
  size_t count = (size_t)w->width * (size_t)w->height;
  unsigned char* rgb = (unsigned char*)malloc(count * 3);
  if (!rgb) return nullptr;
  for (size_t i = 0; i < count; i++) {
    uint32_t p = w->pixels[i];
    rgb[3 * i] = (unsigned char)(p >> 16);
    rgb[3 * i + 1] = (unsigned char)(p >> 8);
    rgb[3 * i + 2] = (unsigned char)p;
  }
  return rgb;
}

// Encodes w into the open file f; false with the reason in why.
bool encodePicture(const PngTable* png, const AWindow* w, FILE* f, char* why, size_t cap) {
  unsigned char* rgb = rgbRows(w);
  if (!rgb) {
    snprintf(why, cap, "out of memory");
    return false;
  }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)w->width;
  image.height = (png_uint_32)w->height;
  image.format = PNG_FORMAT_RGB;
  int ok = png->png_image_write_to_stdio(&image, f, 0, rgb, 0, nullptr);
  free(rgb);
  if (!ok) snprintf(why, cap, "%s", image.message[0] ? image.message : "the PNG library failed");
  return ok != 0;
}
#endif

// Writes w to path; false with the reason in why. A regular file that was
// opened but could not be written completely is removed, so that no
// truncated picture is left behind under the name; anything else (a
// device, a pipe) is only closed.
bool writePicture(const AWindow* w, const char* path, char* why, size_t cap) {
#ifdef HAVE_PNG
  const PngTable* png = pngLibrary();
  if (!png) {
    snprintf(why, cap, "the PNG library %s is not installed", PNG_SONAME);
    return false;
  }
  FILE* f = fopen(path, "wb");
  if (!f) {
    snprintf(why, cap, "%s", strerror(errno));
    return false;
  }
  struct stat st;
  bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  bool ok = encodePicture(png, w, f, why, cap);
  if (ok && (fflush(f) != 0 || ferror(f))) {
    snprintf(why, cap, "%s", strerror(errno));
    ok = false;
  }
  if (fclose(f) != 0 && ok) {
    snprintf(why, cap, "%s", strerror(errno));
    ok = false;
  }
  if (!ok && regular) remove(path);
  return ok;
#else
  (void)w;
  (void)path;
  snprintf(why, cap, "this program was built without PNG support");
  return false;
#endif
}

}  // namespace

PictureResult windowSavePicture(const char* path, char* why, size_t cap) {
  if (!currentWindow) {
    snprintf(why, cap, "no window is open");
    return PICTURE_NO_WINDOW;
  }
  return writePicture(currentWindow, path, why, cap) ? PICTURE_SAVED : PICTURE_FAILED;
}

// The name is read under a guard first: a value that is no string is a
// run-time error like any bad access, and nothing is written.
Word aSavePic(Word name, Word, Word, Word, Word, Word) {
  size_t n;
  if (!aStringLength((const char*)name, PICTURE_PATH_MAX, &n)) {
    aRuntimeError("invalid memory access");
    return 1;
  }
  if (n >= PICTURE_PATH_MAX) {
    aRuntimeError("aSavePic: file name too long");
    return 1;
  }
  char path[PICTURE_PATH_MAX + 1];
  memcpy(path, (const char*)name, n);
  path[n] = 0;
  char why[PICTURE_REASON_MAX];
  if (windowSavePicture(path, why, sizeof why) == PICTURE_SAVED) return 0;
  aRuntimeError("aSavePic: cannot write %s: %s", path, why);
  return 1;
}
