// Temporary stand-in until the lexer and matcher land.
#include "frontend.h"
// A word's position, counted from 0, must equal its FixedToken code: ";" is 0 and the digit "0" is
// 5, so inserting or reordering words shifts every later code.
const char FIXED_TOKENS[] = "; . !!* !!** !!*** 0 1 2 3 4 5 6 7 8 ( ) [ ] { } == != < >= <= > + - * / % & >> ++ = , _t0 _t1 _t2 _t3 _t4 _t5 _t6 _t7 _t8 _t9";
char* tokenText[MAX_TOKENS]; int32_t tokenLength[MAX_TOKENS]; Word tokenValue[MAX_TOKENS];
int32_t tokenCount; char textPool[TEXT_POOL_SIZE]; int32_t textPoolUsed; int32_t tokenCodes[TOKEN_CODES_SIZE];
int32_t wildStart[WILD_SLOTS], wildEnd[WILD_SLOTS], matchEnd;
int tokenize(const char*, int32_t*, int) { return 0; }
TokenCode internToken(const char*, int) { return 0; }
bool isIdentChar(int) { return false; }
bool isLiteralToken(TokenCode) { return false; }
// Returning 0 means no match; wildStart, wildEnd and matchEnd keep their earlier values.
int matchPhrase(int, const char*, int) { return 0; }
