// Token table storage: the columns, the text pool and the lookup index.
//
// The table only grows, so a row's code is its place in the order of first
// appearance and never changes. Its first TOKEN_ROWS_STATIC rows live in the
// program's static storage, where they always have; a session that brings
// more distinct texts moves the columns into aMalloc blocks of twice the
// size each time they fill. The columns stay contiguous because native code
// reaches every variable's cell as tokenValue[0] plus eight times its code.
// A move happens only while a row is added, that is while a text is lexed or
// compiled, never while code that holds cell addresses runs.
//
// The texts are never moved: the pool is a chain of blocks (the first one
// static), and a text that does not fit the current block starts a new one
// of at least POOL_BLOCK_BYTES, or of its own size when it is longer.
//
// Lookup is an open-addressing index of row codes by a hash of the text,
// kept under half full, so that the cost of a lookup does not grow with the
// table: a session of millions of names stays as quick to lex as one of a
// hundred.
#include <string.h>

#include "frontend.h"

namespace {

char* tokenTextFixed[TOKEN_ROWS_STATIC];
int32_t tokenLengthFixed[TOKEN_ROWS_STATIC];
Word tokenValueFixed[TOKEN_ROWS_STATIC];
char textPoolFixed[TEXT_POOL_SIZE];

Word rowCapacity = TOKEN_ROWS_STATIC;

// ---- text pool -------------------------------------------------------------

enum : Word { POOL_BLOCK_BYTES = 1 << 16 };

struct PoolBlock {
  char* data;
  Word size;
};
char* poolData = textPoolFixed;  // the block texts are added to
Word poolSize = TEXT_POOL_SIZE, poolUsed;
GrowBuf poolBlocks;  // every aMalloc block, for the reset

// A copy of the n bytes at p and a NUL that stays where it is.
char* poolCopy(const char* p, int n) {
  Word need = (Word)n + 1;
  if (need > poolSize - poolUsed) {
    poolSize = need > POOL_BLOCK_BYTES ? need : POOL_BLOCK_BYTES;
    poolData = (char*)aMalloc(poolSize);
    poolUsed = 0;
    if (!poolBlocks.data) GrowBuf_init(&poolBlocks, 16 * (Word)sizeof(PoolBlock));
    GrowBuf_reserve(&poolBlocks, poolBlocks.len + (Word)sizeof(PoolBlock));
    *(PoolBlock*)(poolBlocks.data + poolBlocks.len) = PoolBlock{poolData, poolSize};
    poolBlocks.len += (Word)sizeof(PoolBlock);
  }
  char* text = poolData + poolUsed;
  memcpy(text, p, (size_t)n);
  text[n] = 0;
  poolUsed += need;
  textPoolUsed += need;
  return text;
}

// ---- index -----------------------------------------------------------------

enum { INDEX_STATIC_SLOTS = 2048, NO_ROW = -1 };
static_assert(INDEX_STATIC_SLOTS >= 2 * TOKEN_ROWS_STATIC, "the static rows fit half the index");
static_assert((INDEX_STATIC_SLOTS & (INDEX_STATIC_SLOTS - 1)) == 0, "a power of two");

int32_t indexFixed[INDEX_STATIC_SLOTS];
int32_t* indexSlots = indexFixed;
Word indexSize;  // 0 until the first row is added: the slots still hold zeros

uint32_t textHash(const char* p, int n) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (int i = 0; i < n; i++) h = (h ^ (unsigned char)p[i]) * 16777619u;
  return h;
}

// The slot that holds the row with this text, or the empty slot where it
// would go.
Word probe(const char* p, int n) {
  Word mask = indexSize - 1;
  for (Word s = textHash(p, n) & mask;; s = (s + 1) & mask) {
    int32_t t = indexSlots[s];
    if (t == NO_ROW) return s;
    if (tokenLength[t] == n && memcmp(tokenText[t], p, (size_t)n) == 0) return s;
  }
}

void indexInsert(int32_t t) { indexSlots[probe(tokenText[t], tokenLength[t])] = t; }

// A fresh index of `slots` slots (a power of two) holding every row.
void indexRebuild(Word slots) {
  if (indexSlots != indexFixed) aFree(indexSlots, indexSize * (Word)sizeof(int32_t));
  indexSlots =
      slots == INDEX_STATIC_SLOTS ? indexFixed : (int32_t*)aMalloc(slots * (Word)sizeof(int32_t));
  indexSize = slots;
  for (Word s = 0; s < slots; s++) indexSlots[s] = NO_ROW;
  for (int32_t t = 0; t < tokenCount; t++) indexInsert(t);
}

// ---- columns ---------------------------------------------------------------

// Moves one column of `used` rows into a new block of `cap` rows; the old
// block goes back unless it is the static one.
template <typename T>
void moveColumn(T** column, T* fixed, Word used, Word oldCap, Word cap) {
  T* rows = (T*)aMalloc(cap * (Word)sizeof(T));
  memcpy(rows, *column, (size_t)used * sizeof(T));
  memset(rows + used, 0, (size_t)(cap - used) * sizeof(T));
  if (*column != fixed) aFree(*column, oldCap * (Word)sizeof(T));
  *column = rows;
}

void growColumns() {
  Word cap = 2 * rowCapacity;
  moveColumn(&tokenText, tokenTextFixed, tokenCount, rowCapacity, cap);
  moveColumn(&tokenLength, tokenLengthFixed, tokenCount, rowCapacity, cap);
  moveColumn(&tokenValue, tokenValueFixed, tokenCount, rowCapacity, cap);
  rowCapacity = cap;
}

}  // namespace

char** tokenText = tokenTextFixed;
int32_t* tokenLength = tokenLengthFixed;
Word* tokenValue = tokenValueFixed;
int32_t tokenCount;
int32_t textPoolUsed;
int32_t tokenTableLimit = TOKEN_TABLE_MAX;
int32_t tokenTableResets;

int findTokenRow(const char* p, int n) {
  if (indexSize == 0) return -1;
  return indexSlots[probe(p, n)];
}

int addTokenRow(const char* p, int n) {
  if (indexSize == 0) indexRebuild(INDEX_STATIC_SLOTS);
  if (tokenCount == rowCapacity) growColumns();
  if (2 * ((Word)tokenCount + 1) > indexSize) indexRebuild(2 * indexSize);
  int t = tokenCount;
  tokenText[t] = poolCopy(p, n);
  tokenLength[t] = n;
  tokenValue[t] = 0;
  tokenCount = t + 1;
  indexInsert(t);
  return t;
}

bool tokenTableIntoReserve() { return tokenCount > tokenTableLimit - TOKEN_ROWS_RESERVE; }

void tokenRowsReset() {
  if (tokenText != tokenTextFixed) {
    aFree(tokenText, rowCapacity * (Word)sizeof(char*));
    aFree(tokenLength, rowCapacity * (Word)sizeof(int32_t));
    aFree(tokenValue, rowCapacity * (Word)sizeof(Word));
  }
  tokenText = tokenTextFixed;
  tokenLength = tokenLengthFixed;
  tokenValue = tokenValueFixed;
  rowCapacity = TOKEN_ROWS_STATIC;
  memset(tokenValueFixed, 0, sizeof tokenValueFixed);
  tokenCount = 0;
  const PoolBlock* blocks = (const PoolBlock*)poolBlocks.data;
  for (Word i = 0; i < poolBlocks.len / (Word)sizeof(PoolBlock); i++)
    aFree(blocks[i].data, blocks[i].size);
  if (poolBlocks.data) GrowBuf_free(&poolBlocks);
  poolBlocks.len = 0;
  poolData = textPoolFixed;
  poolSize = TEXT_POOL_SIZE;
  poolUsed = 0;
  textPoolUsed = 0;
  if (indexSlots != indexFixed) aFree(indexSlots, indexSize * (Word)sizeof(int32_t));
  indexSlots = indexFixed;
  indexSize = 0;
  tokenTableResets++;
}

const char* tokenShown(int32_t t) {
  if (t < 0 || t >= tokenCount) return "?";
  const char* text = tokenText[t];
  const char* dot = strchr(text, '.');
  return dot && isIdentChar((unsigned char)text[0]) && dot[1] ? dot + 1 : text;
}
