// Declaration lists that declare arrays: "int a[3], b, c[n];",
// "int x = 1, a[3], y = x;", "int m[2][3], k;".
//
// A list whose parts are all names with or without values is the
// declaration statement's own (decl.cpp). Once one part is an array, the
// list compiles here, part by part in the order written, each as the
// statement of its own would compile it: "a[n]" as "int a[n];" (the same
// allocArray call, or aFrameArray for a function's own array), "m[R][C]" as
// "int m[R][C];", "a[n] = { ... }" as "int a[n] = { ... };", "x = v" as the
// assignment and a name alone as nothing. So every part allocates or
// assigns when the statement runs, and a size may use a value assigned by
// a part before it. Before, such a list did nothing at all (its arrays were
// never made, and a use faulted) or was a syntax error, so no program that
// worked changes.
#include "compiler_internal.h"

namespace {

// Position of the first "," outside brackets and braces in [from, end),
// else end: an initialiser list's commas are inside its part.
int partEnd(int from, int end) {
  int depth = 0;
  for (int i = from; i < end; i++) {
    TokenCode t = tokenCodes[i];
    depth += (t == T_LPAREN || t == T_LBRACK || t == T_LBRACE) -
             (t == T_RPAREN || t == T_RBRACK || t == T_RBRACE);
    if (t == T_COMMA && depth == 0) return i;
  }
  return end;
}

// Whether the part [from, stop) starts "name [": an array declarator.
bool arrayPart(int from, int stop) { return from + 1 < stop && tokenCodes[from + 1] == T_LBRACK; }

// The position of the "]" that closes the "[" at open within [open, stop),
// -1 when none does.
int closingBracketIn(int open, int stop) {
  int depth = 0;
  for (int i = open; i < stop; i++) {
    TokenCode t = tokenCodes[i];
    depth += (t == T_LPAREN || t == T_LBRACK) - (t == T_RPAREN || t == T_RBRACK);
    if (depth == 0) return t == T_RBRACK ? i : -1;
  }
  return -1;
}

int failPart(int pos, const char* note, Word* err) {
  diagExplain("%s", note);
  failExplained(pos);
  *err = -1;
  return -1;
}

// "a[n]" or "a[n] = { ... }" of the part [from, stop) whose "]" is at
// close, compiled by the single declaration's handlers with the slots they
// read; 0, or -1 with *err set.
int compileOneArray(int from, int close, int stop, Word* err) {
  static const StmtRow ROW = {PH_ARRAY_INIT, nullptr, G_NONE, stmtArrayInit, BI_allocArray};
  wildStart[2] = from;
  wildEnd[2] = from + 1;
  wildStart[0] = from + 2;
  wildEnd[0] = close;
  if (close + 1 == stop) {
    stmtArray(ROW, from - 1, err);
    return *err < 0 ? -1 : 0;
  }
  if (tokenCodes[close + 1] != T_ASSIGN || tokenCodes[close + 2] != T_LBRACE)
    return failPart(close + 1, "',' or ';' expected after the array's size", err);
  matchEnd = close + 3;
  int brace = compileArrayWithList(ROW, from - 1, err);
  if (brace < 0) return -1;
  if (brace + 1 != stop)
    return failPart(brace + 1, "',' or ';' expected after the initialiser list", err);
  return 0;
}

// One array part [from, stop): one size, several (an array of rows), or an
// initialiser list after one size.
int compileArrayPart(int from, int stop, Word* err) {
  int close = closingBracketIn(from + 1, stop);
  if (close < 0) return failPart(from + 1, "this '[' is not closed before the next part", err);
  if (close == from + 2)
    return failPart(from + 1, "the size of an array must be given: int a[10];", err);
  if (close + 1 < stop && tokenCodes[close + 1] == T_LBRACK) {
    int after = skipRowSizes(close + 1, stop);
    if (after < stop && tokenCodes[after] != T_ASSIGN)
      return failPart(after, "',' or ';' expected after the array's sizes", err);
    stmtRows(from - 1, err);  // reads the name after its position, then the sizes
    return *err < 0 ? -1 : 0;
  }
  return compileOneArray(from, close, stop, err);
}

}  // namespace

bool declListHasArray(int from, int end) {
  for (int i = from; i < end; i++) {
    int stop = partEnd(i, end);
    if (arrayPart(i, stop)) return true;
    i = stop;
  }
  return false;
}

int compileDeclList(int from, int end, Word* err) {
  for (int i = from;; i++) {
    int stop = partEnd(i, end);
    if (i == stop || !isVariableName(tokenCodes[i]))
      return failPart(i,
                      "a name expected: each part of a declaration is name, name = value "
                      "or name[size]",
                      err);
    if (arrayPart(i, stop)) {
      if (compileArrayPart(i, stop, err) < 0) return -1;
    } else if (compileDeclarator(i, stop) < 0) {
      failNear(i);
      *err = -1;
      return -1;
    }
    if (stop == end) return 0;
    i = stop;
  }
}
