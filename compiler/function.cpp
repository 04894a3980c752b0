// Functions of the script: definitions, their locals, calls and returns.
//
// A definition "int f(int a, int b) { ... }" or "void g() { ... }" stands
// at the top level of a text. Before anything compiles, scanFunctions finds
// every definition (so a call may come before its definition) and rewrites
// its body's tokens: each parameter, and each name an "int" declaration in
// the body declares, becomes a token of its own named "f.a" (the lexer can
// never make such a text, so no global is ever one), from its declaration
// on. Every other name in a body stays the global it is everywhere else.
// The main pass then steps over each definition; compileFunctions compiles
// the body of every function that some compiled code calls, after the main
// code, behind a jump to the exit label, so that the native code's homes of
// the globals hold for the functions' code too. Inside a body the
// temporaries are the function's own as well ("f._t0"), so a value held
// across a call survives the callee's use of its temporaries.
//
// A call evaluates its arguments left to right (a variable argument
// followed by one with an effect is copied first), counts the depth in the
// global "call depth" (a name with a blank, which neither a script nor the locals
// "f.name" and inlined cells can spell), which every run starts at 0 (functionsBeforeRun), and
// stops the run with "call depth exceeded" past CALL_DEPTH_LIMIT; the back ends give each call
// fresh locals and bring the value back. A local array belongs to its call
// and is freed by every return of it.
//
// A text's definitions are kept once it compiles: withKeptDefinitions puts
// the kept ones after every later text, where definitions of the text
// itself take precedence, so a definition made at the prompt stays for the
// lines after it and a new one replaces it.
#include <stdio.h>
#include <string.h>

#include "compiler_internal.h"

int32_t currentFunction = -1;

namespace {

enum { MAX_LOCAL_NAMES = 256 };

struct Function {
  TokenCode name;
  bool returnsValue;
  bool shadowed;                     // a kept definition that the text itself replaces
  int32_t head, bodyStart, bodyEnd;  // "int"/"void", after "{", the closing "}"
  int32_t paramStart, paramEnd;      // the tokens between the parentheses
  int32_t params, declared;
  TokenCode entry;
  bool called, compiled, hasArrays;
  TokenCode temps[10];
  GrowBuf locals;  // TokenCodes: parameters, declared locals, temporaries
  FunctionFrame frame;
};

Function fns[MAX_FUNCTIONS];
int fnCount;
TokenCode depthToken;
GrowBuf localFlags;  // one byte per token: a local of this compilation

// The text being compiled and how many of its bytes are the source's own.
const char* compiledText;
Word sourceBytes;
GrowBuf combinedText;

// A kept definition: its function's name and text, and where the text was
// written, for the notes (the name of its source, the line it starts on,
// what stood before it on that line).
struct Kept {
  char* name;
  char* text;
  char* origin;
  int32_t line;
  char* lead;
  int64_t macroStamp;  // the macros it is expanded with (expandMacros)
};
GrowBuf keptBuf;  // Kept records
Kept* kept() { return (Kept*)keptBuf.data; }
int keptCount() { return keptBuf.data ? (int)(keptBuf.len / (Word)sizeof(Kept)) : 0; }

bool textIs(TokenCode t, const char* s) { return strcmp(tokenText[t], s) == 0; }
bool isName(TokenCode t) {
  return !isLiteralToken(t) && isIdentChar((unsigned char)tokenText[t][0]);
}

// A name the script may not take for a function: a built-in's, or a word
// with a meaning of its own.
bool isReservedName(TokenCode t) {
  static const char* const WORDS[] = {"if",       "else",     "for",      "goto",    "int",
                                      "void",     "return",   "unroll",   "regVar",  "align",
                                      "mul64shr", "codedump", "codemode", "optmode", "optlevel",
                                      "time",     "AWindow"};
  for (const char* w : WORDS)
    if (textIs(t, w)) return true;
  for (int i = 0; i < builtinCount; i++)
    if (textIs(t, builtinTable[i].name)) return true;
  return false;
}

// Interns a made-up name; -1 after "too many tokens" once the names have
// taken rows of the table's reserve, which the compiler keeps for the
// names it makes while statements compile.
TokenCode internName(const char* text) {
  if (tokenTableIntoReserve()) {
    reportError("too many tokens\n");
    return -1;
  }
  return internToken(text, (int)strlen(text));
}

void flagLocal(TokenCode t) {
  Word need = (Word)t + 1;
  if (!localFlags.data) GrowBuf_init(&localFlags, 1024);
  if (localFlags.len < need) {
    GrowBuf_reserve(&localFlags, need);
    memset(localFlags.data + localFlags.len, 0, (size_t)(need - localFlags.len));
    localFlags.len = need;
  }
  localFlags.data[t] = 1;
}

// The local "f.name" of function k, added to its list of locals.
TokenCode newLocal(int k, const char* name) {
  char text[160];
  snprintf(text, sizeof text, "%s.%s", tokenText[fns[k].name], name);
  TokenCode t = internName(text);
  if (t < 0) return -1;
  GrowBuf_reserve(&fns[k].locals, fns[k].locals.len + (Word)sizeof(TokenCode));
  *(TokenCode*)(fns[k].locals.data + fns[k].locals.len) = t;
  fns[k].locals.len += (Word)sizeof(TokenCode);
  flagLocal(t);
  return t;
}

int localCount(int k) { return (int)(fns[k].locals.len / (Word)sizeof(TokenCode)); }

int functionNamed(TokenCode t) {
  for (int k = 0; k < fnCount; k++)
    if (fns[k].name == t && !fns[k].shadowed) return k;
  return -1;
}

// ---- Finding the definitions ----------------------------------------------

// Position of the ")" closing the "(" at pos, or -1 (never past `end`).
int closingParen(int pos, int end) {
  int depth = 0;
  for (int i = pos; i < end; i++) {
    if (tokenCodes[i] == T_LPAREN || tokenCodes[i] == T_LBRACK) depth++;
    if (tokenCodes[i] == T_RPAREN || tokenCodes[i] == T_RBRACK) depth--;
    if (depth == 0) return tokenCodes[i] == T_RPAREN ? i : -1;
  }
  return -1;
}

}  // namespace

bool definitionAt(int i) {
  TokenCode t = tokenCodes[i], name = tokenCodes[i + 1];
  if ((!textIs(t, "int") && !textIs(t, "void")) || !isName(name)) return false;
  if (tokenCodes[i + 2] != T_LPAREN) return false;
  int close = closingParen(i + 2, sourceTokens + 1);
  if (close < 0 || tokenCodes[close + 1] != T_LBRACE) return false;
  return !(textIs(t, "void") && textIs(name, "aMain"));
}

namespace {

int closingBrace(int open) {
  int depth = 0;
  for (int i = open; i <= sourceTokens; i++) {
    if (tokenCodes[i] == T_LBRACE) depth++;
    if (tokenCodes[i] == T_RBRACE && --depth == 0) return i;
  }
  return -1;
}

int failHere(int pos, const char* fmt, TokenCode t) {
  char message[200];
  snprintf(message, sizeof message, fmt, tokenText[t]);
  reportError("%s\n", message);
  return failAtPos(pos);
}

// Whether function k has a parameter of that name already.
bool paramNamed(int k, TokenCode name) {
  const TokenCode* locals = (const TokenCode*)fns[k].locals.data;
  for (int i = 0; i < fns[k].params; i++)
    if (strcmp(tokenShown(locals[i]), tokenText[name]) == 0) return true;
  return false;
}

// The parameters: nothing or "void", else "int name" (or "int name[]", an
// array passed by its address, "int name[][C]" for an array of rows)
// separated by commas; -1 after the message.
int readParams(int k) {
  Function& f = fns[k];
  int from = f.paramStart, end = f.paramEnd;
  if (end == from || (end == from + 1 && textIs(tokenCodes[from], "void"))) return 0;
  for (int i = from; i < end;) {
    if (textIs(tokenCodes[i], "int")) i++;
    if (i >= end || !isName(tokenCodes[i]))
      return failHere(f.head, "bad parameter list : %s", f.name);
    if (f.params >= MAX_PARAMS) return failHere(f.head, "too many parameters : %s", f.name);
    if (paramNamed(k, tokenCodes[i])) {
      diagExplain("'%s' names two parameters", tokenText[tokenCodes[i]]);
      return failHere(f.head, "bad parameter list : %s", f.name);
    }
    if (newLocal(k, tokenText[tokenCodes[i]]) < 0) return failAtPos(f.head);
    f.params++;
    i++;
    if (i + 1 < end && tokenCodes[i] == T_LBRACK && tokenCodes[i + 1] == T_RBRACK)
      i = skipRowSizes(i + 2, end);  // "int m[][C]": an array of rows
    if (i < end && tokenCodes[i] != T_COMMA)
      return failHere(f.head, "bad parameter list : %s", f.name);
    if (++i == end) return failHere(f.head, "bad parameter list : %s", f.name);  // "a,)"
  }
  return 0;
}

// Registers the definition at position i; the position of its closing
// brace, or -1 after the message.
int addDefinition(int i) {
  TokenCode name = tokenCodes[i + 1];
  if (isReservedName(name)) return failHere(i, "built-in cannot be redefined : %s", name);
  int other = functionNamed(name);
  bool fromSource = tokenOffsetAt(i) < (int32_t)sourceBytes;
  if (other >= 0 && fromSource) return failHere(i, "function defined twice : %s", name);
  if (fnCount >= MAX_FUNCTIONS) return failHere(i, "too many functions : %s", name);
  int close = closingParen(i + 2, sourceTokens + 1);
  int end = closingBrace(close + 1);
  if (end < 0) return failHere(i, "function body not closed : %s", name);
  int k = fnCount++;
  Function& f = fns[k];
  GrowBuf locals = f.locals;
  f = Function{};
  f.locals = locals;
  f.locals.len = 0;
  f.name = name;
  f.returnsValue = textIs(tokenCodes[i], "int");
  f.shadowed = other >= 0;
  f.head = i;
  f.paramStart = i + 3;
  f.paramEnd = close;
  f.bodyStart = close + 2;
  f.bodyEnd = end;
  if (!f.locals.data) GrowBuf_init(&f.locals, 64);
  if (readParams(k) < 0) return -1;
  return end;
}

// ---- Locals of a body ----------------------------------------------------

struct NameMap {
  TokenCode from[MAX_LOCAL_NAMES], to[MAX_LOCAL_NAMES];
  int n;
};

TokenCode mapped(const NameMap& m, TokenCode t) {
  for (int i = 0; i < m.n; i++)
    if (m.from[i] == t) return m.to[i];
  return 0;
}

int addName(NameMap* m, int k, TokenCode name) {
  if (mapped(*m, name) != 0) return 0;
  if (m->n >= MAX_LOCAL_NAMES) return failHere(fns[k].head, "too many locals : %s", fns[k].name);
  TokenCode t = newLocal(k, tokenText[name]);
  if (t < 0) return failAtPos(fns[k].head);
  m->from[m->n] = name;
  m->to[m->n++] = t;
  fns[k].declared++;
  return 0;
}

// The names that "int a, b = 1, c[n];" at position i declares.
int declareAt(NameMap* m, int k, int i) {
  int depth = 0;
  bool atName = true;
  for (int p = i + 1; p < fns[k].bodyEnd && tokenCodes[p] != T_SEMI; p++) {
    TokenCode t = tokenCodes[p];
    if (atName && depth == 0 && isName(t)) {
      if (addName(m, k, t) < 0) return -1;
      if (tokenCodes[p + 1] == T_LBRACK) fns[k].hasArrays = true;
    }
    atName = false;
    if (t == T_LPAREN || t == T_LBRACK || t == T_LBRACE) depth++;
    if (t == T_RPAREN || t == T_RBRACK || t == T_RBRACE) depth--;
    if (t == T_COMMA && depth == 0) atName = true;
  }
  return 0;
}

bool statementStart(int k, int p) {
  if (p == fns[k].bodyStart) return true;
  TokenCode before = tokenCodes[p - 1];
  return before == T_SEMI || before == T_LBRACE || before == T_RBRACE;
}

// An "int" that starts a statement, or a for header's first part that
// declares ("for (int i = 0; ...)"): the name is the function's local from
// there on, to the body's end, as every declaration in a body makes it.
bool declarationStart(int k, int p) {
  if (!textIs(tokenCodes[p], "int")) return false;
  if (statementStart(k, p)) return true;
  return p >= fns[k].bodyStart + 2 && tokenCodes[p - 1] == T_LPAREN &&
         textIs(tokenCodes[p - 2], "for") && isName(tokenCodes[p + 1]);
}

// The constants an enum statement at p declares ("enum { A, B = 1 };").
int declareEnumAt(NameMap* m, int k, int p) {
  int32_t names[MAX_LOCAL_NAMES];
  int n = statementStart(k, p) ? enumConstants(p, names, MAX_LOCAL_NAMES) : 0;
  for (int i = 0; i < n; i++)
    if (addName(m, k, tokenCodes[names[i]]) < 0) return -1;
  return 0;
}

// Gives function k's parameters and declared names their local tokens in
// its header and body.
int renameLocals(int k) {
  Function& f = fns[k];
  NameMap* m = (NameMap*)aMalloc((Word)sizeof(NameMap));
  m->n = 0;
  int r = 0;
  for (int p = f.paramStart; p < f.paramEnd; p++) {
    TokenCode t = tokenCodes[p];
    if (!isName(t) || textIs(t, "int") || textIs(t, "void")) continue;
    m->from[m->n] = t;
    m->to[m->n] = ((TokenCode*)f.locals.data)[m->n];
    m->n++;
  }
  for (int p = f.bodyStart; p < f.bodyEnd && r == 0; p++) {
    if (declarationStart(k, p)) r = declareAt(m, k, p);
    if (r == 0) r = declareEnumAt(m, k, p);
    TokenCode to = mapped(*m, tokenCodes[p]);
    if (to != 0) tokenCodes[p] = to;
  }
  aFree(m, (Word)sizeof(NameMap));
  return r;
}

// ---- Calls and returns -----------------------------------------------------

// Appends a call record (SysFn or Call) and its extension records: the
// count, then the arguments; unused words are zero.
void emitCallRecord(Word sub, Word result, Word target, const Word* args, int n) {
  Word ext[MAX_PARAMS + 5] = {n};
  for (int i = 0; i < n; i++) ext[i + 1] = args[i];
  int extCount = (n + 5) / 5;
  irEmit(OP_CTL, extCount, sub, result, target);
  for (int e = 0; e < extCount; e++)
    irEmit(ext[e * 5], ext[e * 5 + 1], ext[e * 5 + 2], ext[e * 5 + 3], ext[e * 5 + 4]);
}

void emitBuiltin(BuiltinId b, const Word* args, int n) {
  emitCallRecord(SUB_SYSFN, 0, (Word)builtinTable[b].entry, args, n);
}

// "call depth += 1", and the run stops when that passes the bound.
void emitDepthCheck() {
  irEmit(OP_ADD, depthToken, depthToken, T_D1);
  irEmit(OP_CMPLE, 0, depthToken, hexConst(CALL_DEPTH_LIMIT));
  TokenCode ok = newLabel();
  irEmit(OP_CTL, 0, SUB_JCC, ok);
  emitBuiltin(BI_aCallDepthError, nullptr, 0);
  defLabel(ok);
}

void emitReturn(Word value) {
  Function& f = fns[currentFunction];
  if (f.hasArrays) {
    Word depth = depthToken;
    emitBuiltin(BI_aFrameRelease, &depth, 1);
  }
  irEmit(OP_CTL, 0, SUB_FRET, value, currentFunction);
}

// True when a token of [from, to) has an effect: an assignment or step of
// any form, or a call of the script's function.
bool spanHasEffect(int from, int to) {
  for (int i = from; i < to; i++) {
    const char* s = tokenText[tokenCodes[i]];
    size_t n = strlen(s);
    if (strcmp(s, "++") == 0 || strcmp(s, "--") == 0 || strcmp(s, "=") == 0) return true;
    bool compare = strcmp(s, "==") == 0 || strcmp(s, "!=") == 0 || strcmp(s, "<=") == 0 ||
                   strcmp(s, ">=") == 0;
    if (n >= 2 && s[n - 1] == '=' && !isIdentChar((unsigned char)s[0]) && s[0] != '"' && !compare)
      return true;
    if (functionNamed(tokenCodes[i]) >= 0 && tokenCodes[i + 1] == T_LPAREN) return true;
  }
  return false;
}

// The argument spans of the call whose "(" is at open and ")" at close.
int splitArguments(int open, int close, int32_t* starts, int32_t* ends) {
  if (close == open + 1) return 0;
  int n = 0, depth = 0;
  starts[0] = open + 1;
  for (int i = open + 1; i < close; i++) {
    TokenCode t = tokenCodes[i];
    if (t == T_LPAREN || t == T_LBRACK) depth++;
    if (t == T_RPAREN || t == T_RBRACK) depth--;
    if (t != T_COMMA || depth != 0) continue;
    if (n >= MAX_PARAMS) return MAX_PARAMS + 1;
    ends[n++] = i;
    starts[n] = i + 1;
  }
  ends[n++] = close;
  return n;
}

bool isTemporary(Word t) {
  for (TokenCode tmp : tmpTokens)
    if (tmp == t) return true;
  return false;
}

// The cell that holds argument i of a call whose arguments do not fit in
// the temporaries, at nesting depth d of such calls (a call inside an
// argument of another uses cells of its own): a local of the calling
// function, which each call of it has afresh, so that a recursive call in a
// later argument leaves the cell alone; in the main code a global. Names
// with a blank, which no script can spell.
Word argumentCell(int d, int i) {
  char name[40];
  snprintf(name, sizeof name, "arg %d.%d", d, i);
  if (currentFunction < 0) {
    char text[48];
    snprintf(text, sizeof text, ".%s", name);
    return internName(text);
  }
  char text[160];
  snprintf(text, sizeof text, "%s.%s", tokenText[fns[currentFunction].name], name);
  TokenCode t = internName(text);
  if (t < 0 || isFunctionLocal(t)) return t;
  return newLocal(currentFunction, name);
}

int cellDepth;  // calls with arguments in cells around the one compiling

// Compiles the n arguments into args, left to right; false on failure
// (the temporaries made so far are released). With cells set, an argument
// that would stay in a temporary until the call (a computed one, or a
// variable copied before a later effect) goes to its own argumentCell, so
// that the next arguments have all ten temporaries; inCell marks those.
bool compileArguments(const int32_t* starts, const int32_t* ends, int n, Word* args, bool cells,
                      bool* inCell) {
  int depth = cells ? cellDepth++ : 0;
  bool ok = true;
  for (int i = 0; i < n && ok; i++) {
    inCell[i] = false;
    args[i] = starts[i] < ends[i] ? compileSpan(starts[i], ends[i]) : -1;
    bool copied = args[i] >= 0 && isName((TokenCode)args[i]) && !isTemporary(args[i]) &&
                  i + 1 < n && spanHasEffect(starts[i + 1], ends[n - 1]);
    if ((copied || (args[i] >= 0 && isTemporary(args[i]))) && cells) {
      Word cell = argumentCell(depth, i);
      if (cell >= 0) irEmit(OP_CPY, cell, args[i]);
      tmpFree(args[i]);
      args[i] = cell;
      inCell[i] = true;
    } else if (copied) {
      Word copy = tmpAlloc();
      if (copy >= 0) irEmit(OP_CPY, copy, args[i]);
      args[i] = copy;
    }
    if (args[i] < 0) {
      for (int j = 0; j < i; j++) tmpFree(args[j]);
      ok = false;
    }
  }
  if (cells) cellDepth--;
  return ok;
}

// The arguments and the result's temporary of a call of k: a first try
// that holds the computed arguments in temporaries, quietly; when that runs
// out of them, the code it made goes and a second try holds them in cells.
bool compileCallValues(int k, const int32_t* starts, const int32_t* ends, int n, Word* args,
                       bool* inCell, Word* result) {
  Word mark = irBuf.len;
  bool busy[10], quiet = tmpQuiet;
  tmpSaveBusy(busy);
  for (int attempt = 0; attempt < 2; attempt++) {
    tmpQuiet = quiet || attempt == 0;
    tmpRanOut = false;
    bool ok = compileArguments(starts, ends, n, args, attempt == 1, inCell);
    *result = !ok ? -1 : fns[k].returnsValue ? tmpAlloc() : 0;
    if (*result < 0 && ok)
      for (int i = 0; i < n; i++) tmpFree(args[i]);
    tmpQuiet = quiet;
    if (*result >= 0 || !tmpRanOut || attempt == 1) return *result >= 0;
    irBuf.len = mark;
    tmpRestoreBusy(busy);
  }
  return false;
}

TokenCode entryOf(int k) {
  if (fns[k].entry == 0) fns[k].entry = newLabel();
  return fns[k].entry;
}

}  // namespace

int compileScriptCall(Word* value) {
  int k = functionNamed(tokenCodes[scanPos]);
  if (k < 0 || scanPos + 1 >= scanEnd || tokenCodes[scanPos + 1] != T_LPAREN) return 0;
  *value = -1;
  int close = closingParen(scanPos + 1, scanEnd);
  if (close < 0) return 1;
  int32_t starts[MAX_PARAMS + 2], ends[MAX_PARAMS + 2];
  int n = splitArguments(scanPos + 1, close, starts, ends);
  if (n != fns[k].params) {
    reportError("wrong number of arguments : %s takes %d\n", tokenText[fns[k].name], fns[k].params);
    failReported(scanPos);  // the note goes to the call, and no syntax error line follows
    return 1;
  }
  Word args[MAX_PARAMS], result;
  bool inCell[MAX_PARAMS];
  if (!compileCallValues(k, starts, ends, n, args, inCell, &result)) return 1;
  fns[k].called = true;
  emitDepthCheck();
  emitCallRecord(SUB_CALL, result, entryOf(k), args, n);
  irEmit(OP_SUB, depthToken, depthToken, T_D1);
  for (int i = 0; i < n; i++) {
    if (inCell[i]) irEmit(OP_VOID, args[i], 0);
    tmpFree(args[i]);
  }
  scanPos = matchEnd = close + 1;
  *value = result != 0 ? result : (Word)T_D0;
  return 1;
}

// "return;" or "return value;" in a function body (the row's pattern is
// any statement of two parts, so that it interns no word of its own); in
// the main code, stmtMainReturn.
int stmtReturn(const StmtRow&, int pc, Word* err) {
  if (!textIs(tokenCodes[pc], "return")) return 0;
  if (currentFunction < 0) return stmtMainReturn(pc, err);
  Word v = compileWild(1);
  if (v < 0) {
    *err = -1;
    return 1;
  }
  if (v != 0 && !fns[currentFunction].returnsValue)
    warnAt(wildStart[1], "return with a value in a void function: the value is dropped");
  emitReturn(v == 0 ? (Word)T_D0 : v);
  *err = v;
  return 1;
}

// The main pass steps over a definition; its body compiles later.
int stmtFunction(const StmtRow&, int pc, Word*) {
  for (int k = 0; k < fnCount; k++) {
    if (fns[k].head != pc) continue;
    matchEnd = fns[k].bodyEnd + 1;
    return 1;
  }
  return 0;
}

bool isScriptFunction(TokenCode t) { return functionNamed(t) >= 0; }

bool isFunctionLocal(Word t) { return t >= 0 && t < localFlags.len && localFlags.data[t] != 0; }

bool isLocalArrayName(Word name) { return currentFunction >= 0 && isFunctionLocal(name); }

Word callDepthToken() { return depthToken; }

const char* compiledSourceText() { return compiledText; }

int mainCodeEnd() {
  if (compiledText == combinedText.data && keptCount() > 0) return ownSourceTokens() + 2;
  return sourceTokens + 2;
}

int ownSourceTokens() {
  int n = sourceTokens;
  while (n > 0 && tokenOffsetAt(n) >= (int32_t)sourceBytes) n--;
  return n;
}

int functionCount() { return fnCount; }

const FunctionFrame* functionFrame(Word index) {
  return index >= 0 && index < fnCount ? &fns[index].frame : nullptr;
}

const char* withKeptDefinitions(const char* text) {
  compiledText = text;
  sourceBytes = (Word)strlen(text);
  diagSetOrigins(nullptr, nullptr, 0);
  if (keptCount() == 0) return text;
  if (!combinedText.data) GrowBuf_init(&combinedText, 1024);
  combinedText.len = 0;
  auto append = [](const char* s) {
    Word n = (Word)strlen(s);
    GrowBuf_reserve(&combinedText, combinedText.len + n + 1);
    memcpy(combinedText.data + combinedText.len, s, (size_t)n + 1);
    combinedText.len += n;
  };
  append(text);
  append("\n;\n");
  GrowBuf origins;
  GrowBuf_init(&origins, (Word)keptCount() * (Word)sizeof(TextOrigin));
  TextOrigin* o = (TextOrigin*)origins.data;
  for (int i = 0; i < keptCount(); i++) {
    const Kept& k = kept()[i];
    int32_t from = (int32_t)combinedText.len;
    append(k.text);
    o[i] = TextOrigin{from, (int32_t)combinedText.len, k.origin, k.line, k.lead};
    append("\n");
  }
  compiledText = combinedText.data;
  diagSetOrigins(compiledText, o, keptCount());
  GrowBuf_free(&origins);
  return compiledText;
}

int64_t keptMacroStamp(int32_t offset) {
  if (compiledText != combinedText.data || offset < (int32_t)sourceBytes) return -1;
  int32_t at = (int32_t)sourceBytes + 3;  // behind the text and its "\n;\n"
  for (int i = 0; i < keptCount(); i++) {
    int32_t len = (int32_t)strlen(kept()[i].text);
    if (offset < at + len) return kept()[i].macroStamp;
    at += len + 1;
  }
  return -1;
}

int scanFunctions() {
  fnCount = 0;
  currentFunction = -1;
  depthToken = 0;
  if (localFlags.data) memset(localFlags.data, 0, (size_t)localFlags.len);
  int depth = 0, own = ownSourceTokens();
  for (int i = 1; i <= sourceTokens; i++) {
    if (i == own + 1) depth = 0;  // the kept definitions, after the text's own
    if (depth == 0 && definitionAt(i)) {
      i = addDefinition(i);
      if (i < 0) return -1;
      continue;
    }
    if (tokenCodes[i] == T_LBRACE) depth++;
    if (tokenCodes[i] == T_RBRACE) depth--;
  }
  if (fnCount == 0) return 0;
  for (int k = 0; k < fnCount; k++)
    if (renameLocals(k) < 0) return -1;
  depthToken = internName("call depth");
  if (depthToken < 0) return failAtPos(fns[0].head);
  return 0;
}

void functionsBeforeRun() {
  if (depthToken > 0) tokenValue[depthToken] = 0;
  aFrameRelease(1, 0, 0, 0, 0, 0);  // the local arrays of an abandoned run
}

namespace {

TokenCode makeTemp(int i) {
  char name[8];
  snprintf(name, sizeof name, "_t%d", i);
  return newLocal(currentFunction, name);
}

// True when a jump among the records from `from` on aims at label.
bool jumpsTo(TokenCode label, Word from) {
  IrRecord* end = irEnd();
  for (IrRecord* r = irBegin() + from; r < end; r += r->op == OP_CTL ? 1 + r->w1 : 1)
    if (r->op == OP_CTL && isJumpSub(r->w2) && r->w3 == label) return true;
  return false;
}

// The body's statements, then the return that falling off the end makes.
// A jump to the exit label (a window closed while waiting) ends the run.
int compileBody(int k) {
  Function& f = fns[k];
  defLabel(entryOf(k));
  irEmit(OP_CTL, 0, SUB_FUNC, k);
  Word first = irBuf.len / (Word)sizeof(IrRecord);
  TokenCode savedExit = exitLabel;
  exitLabel = newLabel();
  int pc = compileStatements(f.bodyStart, f.bodyEnd);
  if (pc >= 0 && !blocksClosed()) pc = failOpenBlock(pc, f.bodyEnd);
  if (pc >= 0) {
    irSourceAt = tokenOffsetAt(f.bodyEnd);
    emitReturn(T_D0);
    if (jumpsTo(exitLabel, first)) {
      defLabel(exitLabel);
      emitBuiltin(BI_aEndRun, nullptr, 0);
      emitReturn(T_D0);
    }
  }
  exitLabel = savedExit;
  return pc < 0 ? -1 : 0;
}

// Compiles function k with its own temporaries in place of _t0.._t9.
int compileFunction(int k) {
  Function& f = fns[k];
  f.compiled = true;
  int32_t outer = irSourceAt;
  irSourceAt = tokenOffsetAt(f.head);
  currentFunction = k;
  for (int i = 0; i < 10; i++) tmpTokens[i] = f.temps[i];
  tmpMake = makeTemp;
  int r = compileBody(k);
  for (int i = 0; i < 10; i++) {
    f.temps[i] = tmpTokens[i];
    tmpTokens[i] = T_TMP0 + i;
  }
  tmpMake = nullptr;
  currentFunction = -1;
  irSourceAt = outer;
  return r;
}

}  // namespace

int compileFunctions() {
  bool any = false;
  for (int k = 0; k < fnCount; k++) any |= fns[k].called;
  if (!any) return 0;
  irEmit(OP_CTL, 0, SUB_JMP, exitLabel);
  for (bool again = true; again;) {
    again = false;
    for (int k = 0; k < fnCount; k++) {
      if (!fns[k].called || fns[k].compiled) continue;
      if (compileFunction(k) < 0) return -1;
      again = true;
    }
  }
  return 0;
}

namespace {

// Where the code that checkUncalledFunctions made starts (a byte offset in
// irBuf), -1 for none.
Word checkedFrom = -1;

bool ownDefinition(const Function& f) { return tokenOffsetAt(f.head) < (int32_t)sourceBytes; }

// Whether the body of function k calls a name that is no function yet, as
// a definition typed at the prompt may call one that the next line defines
// (mutual recursion): such a body is checked at its first call instead.
bool callsUnknownName(int k) {
  for (int p = fns[k].bodyStart; p < fns[k].bodyEnd; p++) {
    TokenCode t = tokenCodes[p];
    if (tokenCodes[p + 1] != T_LPAREN || !isName(t) || isFunctionLocal(t)) continue;
    if (definitionAt(p - 1)) continue;  // a definition in the body, which is its error
    if (functionNamed(t) < 0 && !isReservedName(t) && !isLanguageWord(tokenText[t])) return true;
  }
  return false;
}

// Whether the body of function k calls one of the text's own functions
// that no code calls and that is not checked.
bool callsUnchecked(int k, const bool* check) {
  for (int p = fns[k].bodyStart; p < fns[k].bodyEnd; p++) {
    int j = tokenCodes[p + 1] == T_LPAREN ? functionNamed(tokenCodes[p]) : -1;
    if (j >= 0 && !fns[j].compiled && ownDefinition(fns[j]) && !check[j]) return true;
  }
  return false;
}

// Which of the text's own definitions that no code calls are checked: not
// one that calls a name unknown, nor one that calls such a definition.
void chooseChecked(bool* check) {
  for (int k = 0; k < fnCount; k++)
    check[k] = !fns[k].compiled && ownDefinition(fns[k]) && !callsUnknownName(k);
  for (bool again = true; again;) {
    again = false;
    for (int k = 0; k < fnCount; k++) {
      if (!check[k] || !callsUnchecked(k, check)) continue;
      check[k] = false;
      again = true;
    }
  }
}

}  // namespace

int checkUncalledFunctions() {
  checkedFrom = -1;
  bool any = false;
  bool check[MAX_FUNCTIONS];
  chooseChecked(check);
  for (int k = 0; k < fnCount; k++) {
    any |= check[k];
    if (!fns[k].compiled && ownDefinition(fns[k]) && textIs(fns[k].name, "main"))
      warnAt(fns[k].head, "main is not called: the statements outside functions run; call main();");
  }
  if (!any) return 0;
  checkedFrom = irBuf.len;
  bool called[MAX_FUNCTIONS];
  for (int k = 0; k < fnCount; k++) called[k] = fns[k].called;
  int r = 0;
  for (bool again = true; again && r == 0;) {  // with the kept ones they call
    again = false;
    for (int k = 0; k < fnCount && r == 0; k++) {
      if (fns[k].compiled || !(check[k] || fns[k].called)) continue;
      r = compileFunction(k);
      again = true;
    }
  }
  for (int k = 0; k < fnCount; k++) {
    fns[k].compiled = fns[k].compiled && called[k];
    fns[k].called = called[k];
  }
  return r;
}

namespace {

// The code checkUncalledFunctions made goes: no function it holds is called.
void dropCheckedCode() {
  if (checkedFrom >= 0) irBuf.len = checkedFrom;
  checkedFrom = -1;
}

// The function (index) of each record's code, -1 for the main code, and
// the same for each label a DefLb defines there.
int jumpOutOfFunction() {
  GrowBuf regions;
  GrowBuf_init(&regions, (Word)tokenCount * (Word)sizeof(int32_t) + 16);
  int32_t* regionOf = (int32_t*)regions.data;
  for (int t = 0; t < tokenCount; t++) regionOf[t] = -1;
  IrRecord* end = irEnd();
  int32_t region = -1;
  for (IrRecord* r = irBegin(); r < end; r += r->op == OP_CTL ? 1 + r->w1 : 1) {
    if (r->op != OP_CTL) continue;
    if (r->w2 == SUB_FUNC) region = (int32_t)r->w3;
    if (r->w2 == SUB_DEFLB && r->w3 > 0 && r->w3 < tokenCount && r->w3 != exitLabel)
      regionOf[r->w3] = region;
  }
  region = -1;
  Word bad = -1;
  for (IrRecord* r = irBegin(); r < end && bad < 0; r += r->op == OP_CTL ? 1 + r->w1 : 1) {
    if (r->op != OP_CTL) continue;
    if (r->w2 == SUB_FUNC) region = (int32_t)r->w3;
    if (isJumpSub(r->w2) && r->w3 > 0 && r->w3 < tokenCount && regionOf[r->w3] != region)
      bad = r - irBegin();
  }
  if (bad >= 0) {
    reportError("jump out of its function : %s\n", tokenShown((TokenCode)irBegin()[bad].w3));
    noteAt(compiledText, irSourceOffset(bad));
  }
  GrowBuf_free(&regions);
  return bad >= 0 ? -1 : 0;
}

char* copyOf(const char* s, Word n) {
  char* copy = (char*)aMalloc(n + 1);
  memcpy(copy, s, (size_t)n);
  copy[n] = 0;
  return copy;
}

void freeString(char* s) { aFree(s, (Word)strlen(s) + 1); }

void freeKept(Kept* k) {
  freeString(k->name);
  freeString(k->text);
  freeString(k->origin);
  freeString(k->lead);
}

// Keeps the text of every definition of the source itself, with the place
// it was written, in place of a kept one of the same name.
void keepDefinition(const Function& f) {
  const char* name = tokenText[f.name];
  int32_t from = tokenOffsetAt(f.head), to = tokenOffsetAt(f.bodyEnd) + 1;
  if (macroUseEnd(to - 1) > 0) to = macroUseEnd(to - 1);  // a "}" that a macro brought
  int32_t lineStart = from, line = 1;
  while (lineStart > 0 && compiledText[lineStart - 1] != '\n') lineStart--;
  for (int32_t i = 0; i < lineStart; i++) line += compiledText[i] == '\n';
  const char* origin = sourceName ? sourceName : "";
  Kept k = {copyOf(name, (Word)strlen(name)),
            copyOf(compiledText + from, to - from),
            copyOf(origin, (Word)strlen(origin)),
            line,
            copyOf(compiledText + lineStart, from - lineStart),
            macroStampAt(to)};
  for (int i = 0; i < keptCount(); i++) {
    if (strcmp(kept()[i].name, name) != 0) continue;
    freeKept(&kept()[i]);
    kept()[i] = k;
    return;
  }
  if (!keptBuf.data) GrowBuf_init(&keptBuf, 16 * (Word)sizeof(Kept));
  GrowBuf_reserve(&keptBuf, keptBuf.len + (Word)sizeof(Kept));
  kept()[keptCount()] = k;
  keptBuf.len += (Word)sizeof(Kept);
}

}  // namespace

int finishFunctions() {
  if (fnCount == 0) return 0;
  if (jumpOutOfFunction() < 0) return -1;
  dropCheckedCode();
  for (int k = 0; k < fnCount; k++) {
    Function& f = fns[k];
    f.frame = FunctionFrame{f.compiled ? f.entry : 0, f.params, f.declared,
                            f.compiled ? localCount(k) : 0, (const TokenCode*)f.locals.data};
    if (!f.shadowed && ownDefinition(f)) keepDefinition(f);
  }
  return 0;
}

void functionStoreReset() {
  for (int i = 0; i < keptCount(); i++) freeKept(&kept()[i]);
  keptBuf.len = 0;
  diagSetOrigins(nullptr, nullptr, 0);
}

TokenCode functionCellFor(Word k, Word local) {
  if (k < 0 || k >= fnCount) return -1;
  char text[256];
  int n = snprintf(text, sizeof text, "%s.%s", tokenText[fns[k].name], tokenText[local]);
  if (n <= 0 || n >= (int)sizeof text || tokenTableIntoReserve()) return -1;
  TokenCode t = internToken(text, n);
  if (isFunctionLocal(t)) return t;  // made for k earlier in this compilation
  Function& f = fns[k];
  GrowBuf_reserve(&f.locals, f.locals.len + (Word)sizeof(TokenCode));
  *(TokenCode*)(f.locals.data + f.locals.len) = t;
  f.locals.len += (Word)sizeof(TokenCode);
  flagLocal(t);
  f.frame.count = localCount((int)k);
  f.frame.locals = (const TokenCode*)f.locals.data;
  return t;
}

void functionDropCode(Word k) {
  if (k < 0 || k >= fnCount) return;
  fns[k].frame.entry = 0;
  fns[k].frame.count = 0;
}
