// Where the variables of native code live while it runs, for a run that is
// stopped from outside: a division fault, a built-in's run-time error or
// Ctrl-C.
//
// Native code loads the variables it uses from their tokenValue cells in
// its prologue and stores them back in its epilogue; in between they live
// in frame slots or registers. A run that is left before the epilogue would
// lose what it had stored, so the guarded run is given this map: for every
// transferred variable its cell and its home (a register, or a slot at a
// displacement from rsp or rbp, exactly as the code addresses it), and the
// byte range in which the homes hold the values (from the end of the loads
// up to and including the epilogue's stack release, before which the slots
// and registers are still the body's). The signal handler reads the homes
// from the interrupted context and stores them into the cells. The map also
// says which statement each byte range of the code belongs to, so that a
// run-time error can name the statement it stopped in. Building the map
// adds nothing to the generated code.
//
// A home is written by the instructions of one step of the program (an
// intermediate record, an instruction of the optimizing tier), and some
// steps build the value in the home itself (mov rdx, rcx; shl rdx, 1): a
// stop between them would store half a value. The records inside a step
// are marked where they are made; the map lists the byte offsets where the
// code is inside a step, so that Ctrl-C can let the code run on to the
// next offset that is not listed. An offset where several records begin
// (empty ones: labels, deleted records) is inside only if every record
// there is: a label or the first record of a step ends whatever went before.
#include "codegen.h"

namespace {

GrowBuf homesBuf;  // NativeHome records of the last native compilation
int homeCount;
// Homes that hold over a range of records (x864AddRangedHome), until the
// stop map turns the records into code offsets.
struct RangedHome {
  NativeHome home;
  Word first, end;  // records [first, end)
};
GrowBuf rangedBuf;
// Counters kept as pointers (x864AddCounterHome), over ranges of records
// until the stop map turns them into code offsets.
struct RangedCounter {
  NativeCounter counter;
  Word first, end;
};
GrowBuf countersBuf;  // RangedCounter, then NativeCounter in place
int counterCount;
GrowBuf insideBuf;  // uint32_t offsets inside a step, of the last native compilation
RunCode stopMap;

// Where each statement's code starts, in code order: one entry wherever the
// source offset of the records changes.
struct SourceSpan {
  uintptr_t begin;
  int32_t src;
};
GrowBuf spansBuf;

SourceSpan* spans() { return (SourceSpan*)spansBuf.data; }
Word spanCount() { return spansBuf.len / (Word)sizeof(SourceSpan); }

// One span per run of records with the same statement; the records' final
// lengths place them.
void noteSpans(X864Context* c, uintptr_t base) {
  if (!spansBuf.data) GrowBuf_init(&spansBuf, 1024);
  spansBuf.len = 0;
  const X864Insn* list = insnBegin(c);
  uintptr_t at = base;
  for (Word k = 0; k < insnCount(c); k++) {
    Word n = spanCount();
    if (n == 0 || spans()[n - 1].src != list[k].src) {
      GrowBuf_reserve(&spansBuf, (n + 1) * (Word)sizeof(SourceSpan));
      spans()[n] = SourceSpan{at, list[k].src};
      spansBuf.len += (Word)sizeof(SourceSpan);
    }
    at += list[k].maxLen;
  }
}

// The statement whose code holds address pc: the last span starting at or
// before it.
int32_t locateCode(uintptr_t pc) {
  Word lo = 0, hi = spanCount();
  while (hi - lo > 1) {
    Word mid = (lo + hi) / 2;
    if (spans()[mid].begin <= pc)
      lo = mid;
    else
      hi = mid;
  }
  return hi > 0 && spans()[lo].begin <= pc ? spans()[lo].src : -1;
}

NativeHome homeOf(const VarInfo& v, int token) {
  NativeHome h;
  h.cell = &tokenValue[token];
  h.reg = -1;
  h.base = (int16_t)descBase(v.desc);
  h.disp = (int32_t)v.value;
  h.from = h.to = 0;
  if (descMode(v.desc) == X864_MODE_REG) {
    h.reg = h.base;
    h.base = -1;
    h.disp = 0;
  }
  return h;
}

// Byte offset of record i in the final code (of the end for i past it).
Word offsetOf(X864Context* c, Word i) {
  Word bytes, n = insnCount(c);
  Word* at = x864RecordOffsets(c, &bytes);
  Word offset = at[i < n ? i : n];
  aFree(at, bytes);
  return offset;
}

// Room for n homes in homesBuf.
NativeHome* reserveHomes(int n) {
  if (!homesBuf.data) GrowBuf_init(&homesBuf, 256);
  rangedBuf.len = 0;
  countersBuf.len = 0;
  GrowBuf_reserve(&homesBuf, (Word)sizeof(NativeHome) * (n + 1));
  homeCount = n;
  return (NativeHome*)homesBuf.data;
}

// Lists the offsets in [from, to) at which the code is inside a step.
void listInside(X864Context* c, Word from, Word to) {
  if (!insideBuf.data) GrowBuf_init(&insideBuf, 256);
  insideBuf.len = 0;
  const X864Insn* list = insnBegin(c);
  Word at = 0;
  bool inside = true;  // every record that begins at `at` so far is marked
  for (Word k = 0; k < insnCount(c); k++) {
    inside = inside && list[k].mid;
    if (list[k].maxLen == 0) continue;
    if (inside && at >= from && at < to) {
      GrowBuf_reserve(&insideBuf, insideBuf.len + (Word)sizeof(uint32_t));
      *(uint32_t*)(insideBuf.data + insideBuf.len) = (uint32_t)at;
      insideBuf.len += (Word)sizeof(uint32_t);
    }
    at += list[k].maxLen;
    inside = true;
  }
}

// The ranged homes after the others, their records turned into code
// offsets (a range of records that make no bytes is left out).
void appendRangedHomes(X864Context* c) {
  Word n = rangedBuf.len / (Word)sizeof(RangedHome);
  if (n == 0) return;
  Word bytes;
  Word* at = x864RecordOffsets(c, &bytes);
  Word count = insnCount(c);
  GrowBuf_reserve(&homesBuf, (Word)sizeof(NativeHome) * (homeCount + n + 1));
  NativeHome* homes = (NativeHome*)homesBuf.data;
  for (Word k = 0; k < n; k++) {
    const RangedHome& r = ((const RangedHome*)rangedBuf.data)[k];
    NativeHome h = r.home;
    h.from = (uint32_t)at[r.first < count ? r.first : count];
    h.to = (uint32_t)at[r.end < count ? r.end : count];
    if (h.to > h.from) homes[homeCount++] = h;
  }
  aFree(at, bytes);
  rangedBuf.len = 0;
}

// The counters' records turned into code offsets, in place (a range of
// records that make no bytes is left out).
void placeCounters(X864Context* c) {
  Word n = countersBuf.len / (Word)sizeof(RangedCounter);
  counterCount = 0;
  if (n == 0) return;
  Word bytes;
  Word* at = x864RecordOffsets(c, &bytes);
  Word count = insnCount(c);
  NativeCounter* placed = (NativeCounter*)countersBuf.data;
  for (Word k = 0; k < n; k++) {
    RangedCounter r = ((const RangedCounter*)countersBuf.data)[k];
    r.counter.from = (uint32_t)at[r.first < count ? r.first : count];
    r.counter.to = (uint32_t)at[r.end < count ? r.end : count];
    if (r.counter.to > r.counter.from) placed[counterCount++] = r.counter;
  }
  aFree(at, bytes);
  countersBuf.len = 0;
}

}  // namespace

void x864AddCounterHome(const NativeCounter& counter, Word first, Word end) {
  if (!countersBuf.data) GrowBuf_init(&countersBuf, 256);
  GrowBuf_reserve(&countersBuf, countersBuf.len + (Word)sizeof(RangedCounter));
  *(RangedCounter*)(countersBuf.data + countersBuf.len) = RangedCounter{counter, first, end};
  countersBuf.len += (Word)sizeof(RangedCounter);
}

void x864AddRangedHome(const NativeHome& home, Word first, Word end) {
  if (!rangedBuf.data) GrowBuf_init(&rangedBuf, 256);
  GrowBuf_reserve(&rangedBuf, rangedBuf.len + (Word)sizeof(RangedHome));
  *(RangedHome*)(rangedBuf.data + rangedBuf.len) = RangedHome{home, first, end};
  rangedBuf.len += (Word)sizeof(RangedHome);
}

void x864MarkInside(X864Insn* first, X864Insn* end) {
  for (X864Insn* r = first + 1; r < end; r++) r->mid = 1;
}

void x864NoteHomes(X864Context* c, const int* tokens, int n) {
  NativeHome* homes = reserveHomes(n);
  for (int i = 0; i < n; i++) homes[i] = homeOf(c->vars[tokens[i]], tokens[i]);
}

void x864SetHomes(const NativeHome* given, int n) {
  NativeHome* homes = reserveHomes(n);
  for (int i = 0; i < n; i++) homes[i] = given[i];
}

const RunCode* x864StopMap(X864Context* c, Word bodyIndex, Word len) {
  uintptr_t base = (uintptr_t)codeArea;
  Word bodyEnd = c->retIndex >= bodyIndex ? offsetOf(c, c->retIndex + 1) : len;
  stopMap.begin = base;
  stopMap.end = base + (uintptr_t)len;
  stopMap.native = true;
  stopMap.bodyBegin = base + (uintptr_t)offsetOf(c, bodyIndex);
  stopMap.bodyEnd = base + (uintptr_t)bodyEnd;
  appendRangedHomes(c);
  stopMap.homes = (const NativeHome*)homesBuf.data;
  stopMap.homeCount = homeCount;
  placeCounters(c);
  stopMap.counters = (const NativeCounter*)countersBuf.data;
  stopMap.counterCount = counterCount;
  noteSpans(c, base);
  stopMap.locate = locateCode;
  stopMap.at = nullptr;
  listInside(c, stopMap.bodyBegin - base, bodyEnd);
  stopMap.inside = (const uint32_t*)insideBuf.data;
  stopMap.insideCount = (int)(insideBuf.len / (Word)sizeof(uint32_t));
  return &stopMap;
}
