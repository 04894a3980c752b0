// Program generator over fuzz bytes.
//
// Programs use eight variables (two of them named "_" and "_9", names of
// underscores and digits only), two arrays of eight words and the loop
// counters; expressions cover every operator (shifts in both directions by
// counts within and beyond the width and negative ones, the short-circuit
// && and || and ?: with assignments and increments in the operand they may
// skip, the assignment operators on variables and elements, -- before and
// after), element increments and decrements, character literals and
// literals beyond 32 bits, the pure built-ins, mul64shr and the random
// generator (seeded alike for every run), values and shifts masked to 32
// bits, and the xor idioms over an element read twice; strings are printed too, and
// declarations with values assign them, also as C writes them (long, long int, const
// over names of their own that nothing assigns later, enums of constants with and
// without values). Labels are names, numbers or
// strings; regVar may also name a
// number, a string or one of the compiler's temporaries. A program may begin
// by printing such a temporary's name: nothing has written it yet, so every
// mode must print 0 (later the compiler's own expressions write them). Divisors are ((e & 7) + 1),
// indexes (e & 7). Loops run at most five times, nest at most three deep, and the body of a loop
// never assigns its counter (nor does a condition built of &&, || and !); a backward goto is
// counted by its own variable and taken at most three times. An unroll request is placed only
// before a loop whose body has no loop and no label, since it leaves labels out of the copies.
// while and do loops count in their conditions ("while ( i ++ < n )", "do
// ... while ( ++ i < n ) ;"), so a continue never skips the count; bodies of
// one statement (an assignment, a print, a break or continue, an if of one
// statement with or without else) stand without braces after if, else, for,
// while and do; else-if chains come with blocks or one statement per arm;
// printf takes a format of the conversions with flags, widths and
// precisions; block comments stand between statements. The comma operator
// joins expressions in groups, expression statements, for headers (the
// first part and the step) and the conditions of while loops. Loops around
// inner products set an accumulator, run an inner loop of loads and store it.
// Switches take distinct constant labels of every form (negative numbers,
// characters, operators), fall through or break, with default anywhere or
// nowhere, and nest.
// Up to three functions come first, each on its line: the first parameter
// counts the depth down (a function recurses only "if ( dp > 0 )" or in the
// arm of "dp > 0 ? ... : ..." with "dp - 1", and calls only the functions
// before it, with a depth of 0 to 3), some take an array, which a recursion
// passes on or replaces by the body's own; bodies declare their loop
// counters and may hide a global behind a local, hold a local array, run
// while and do loops, return from inside an if; small ones (a statement
// or two, never recursive: the optimizing tier inlines them when what they
// call is inlined too) come among them; the functions are called in
// expressions, in the arguments of calls, in the arms of ?: and as
// statements, now and then in the bodies' loops too. Arrays of rows (two or
// three sizes, one computed) are declared and used at once, and now and then
// a return outside every function ends the program.
#include "program_gen.h"

#include <stdio.h>

namespace {

const char* const VARS[] = {"v0", "v1", "v2", "v3", "v4", "v5", "_", "_9"};
// clang-format off
const char* const CONSTS[] = {"0", "1", "2", "3", "5", "7", "8", "13", "31", "32",
                              "63", "64", "100", "255", "1000", "65535", "65536",
                              "100000", "2147483647"};
// Character literals, every escape among them.
const char* const CHARS[] = {"'A'", "'z'", "' '", "'\"'", "'\\n'", "'\\t'", "'\\r'",
                             "'\\0'", "'\\\\'", "'\\''", "'\\\"'", "'\\x7f'", "'\\xFF'"};
// Literals beyond 32 bits that fit the 64-bit word (the harness runs
// runner64's modes): decimal, hex and octal, up to the word's edges.
const char* const WIDE[] = {"3000000000",         "4294967295",         "0xffffffff",
                            "9223372036854775807", "0x7fffffffffffffff", "0xffffffffffffffff",
                            "0x123456789abcdef0",  "01777777777777777777777", "0x80000000"};
// clang-format on
const int ARRAY_SIZE = 8;

template <typename T, size_t N>
constexpr int countOf(T (&)[N]) {
  return (int)N;
}

struct Gen {
  const uint8_t* data;
  size_t size, pos;
  int labels = 0, counters = 0, budget = 0;
  std::vector<std::string> loopVars;
  std::vector<bool> funcValues;  // whether each function returns a value
  std::vector<bool> funcArrays;  // whether each function takes an array
  bool small = false;            // the body being made is a small one's
  int func = -1;                 // the function whose body is made, -1 for none
  std::vector<std::string> locals, localArrays;

  // The next choice in [0, n); 0 once the bytes are used up.
  int pick(int n) { return pos < size ? data[pos++] % n : 0; }
  bool chance(int percent) { return pick(100) < percent; }
  std::string var() {
    int k = pick(countOf(VARS) + (int)locals.size());
    return k < countOf(VARS) ? VARS[k] : locals[k - countOf(VARS)];
  }
  std::string array() {
    int k = pick(2 + (int)localArrays.size());
    return k < 2 ? (k ? "a1" : "a0") : localArrays[k - 2];
  }
  // A function the code being made may call (one defined before the body
  // being made), -1 for none; value: one that returns a value.
  int callee(bool value) {
    int last = func < 0 ? (int)funcValues.size() : func;
    // In a body's loop a call runs every round: only now and then.
    if (last == 0 || (func >= 0 && !loopVars.empty() && !chance(30))) return -1;
    int k = pick(last);
    return value && !funcValues[k] ? -1 : k;
  }
  // A call of function k; its word argument may be a call itself.
  std::string call(int k, int depth) {
    std::string first = expr(depth - 1), second = expr(depth - 1);
    int inner = depth > 1 && chance(25) ? callee(true) : -1;
    if (inner >= 0) second = call(inner, depth - 1);
    std::string s = "f" + num(k) + "( ( " + first + " & 3 ) , " + second;
    return s + (funcArrays[k] ? " , " + array() : "") + " )";
  }
  // The function being made called one level down; an array parameter gets
  // the body's own array or the one it was given.
  std::string selfCall() {
    std::string s = "f" + num(func) + "( dp - 1 , " + expr(1);
    if (funcArrays[func]) s += " , " + localArrays[pick((int)localArrays.size())];
    return s + " )";
  }
  std::vector<std::string> bodyStmt();
  std::string function(int k);
  std::string twinFunction(int k);
  std::string num(int n) { return std::to_string(n); }

  std::string operand() {
    int k = pick(20);
    if (k < 9) return var();
    if (k < 13) return CONSTS[pick(countOf(CONSTS))];
    if (k < 14) return WIDE[pick(countOf(WIDE))];
    if (k < 15) return CHARS[pick(countOf(CHARS))];
    if (k < 17 && !loopVars.empty()) return loopVars[pick((int)loopVars.size())];
    if (k == 17) return "aXorShift32()";
    return array() + "[ " + index() + " ]";
  }
  std::string index() { return "( " + expr(1) + " & 7 )"; }
  // A declaration with values over the variables v0 to v5; the first part
  // always has a value.
  std::string declaration() {
    std::string s = "int v" + num(pick(6)) + " = " + expr(2);
    for (int n = pick(3); n > 0; n--) {
      s += " , v" + num(pick(6));
      if (pick(2)) s += " = " + expr(2);
    }
    return s + " ;";
  }
  // An element incremented or decremented in place, yielding its old or new
  // value.
  std::string elementStep() {
    std::string elem = array() + "[ " + index() + " ]";
    const char* step = pick(2) ? "++" : "--";
    return pick(2) ? elem + " " + step : step + (" " + elem);
  }
  std::string expr(int depth);
  std::string binary(int depth, int k);
  std::string newOperator(int depth, int k);
  std::string masked(int depth);
  std::string product(int depth);
  std::string wideDivision(const std::string& a, const std::string& b);
  std::string shiftCount(int depth);
  std::string update(const std::string& target, int depth);
  std::string condition(int depth);
  std::vector<std::string> block(int n);
  std::vector<std::string> stmt();
  std::vector<std::string> ifStmt();
  std::vector<std::string> forStmt();
  std::string forInit(const std::string& i, const std::string& v);
  std::vector<std::string> newForm();
  std::vector<std::string> cDeclaration();
  int cNames = 0;  // the names const declarations and enums made so far
  std::vector<std::string> cMainForm();
  std::vector<std::string> cHabits();
  std::vector<std::string> casts();
  int habits = 0;  // the names cHabits made so far
  std::vector<std::string> fnMacro();
  std::vector<std::string> loopStmt(bool isDo);
  std::vector<std::string> chainStmt();
  std::vector<std::string> switchStmt();
  std::string caseValue(int v);
  int switches = 0;   // switches around the statement being made
  int enumNames = 0;  // the enum constants that switches' labels named so far
  std::vector<std::string> productStmt();
  std::string printfStmt();
  std::string simple();
  std::vector<std::string> forwardGoto();
  std::vector<std::string> backwardGoto();
  std::string label();
  std::string regVarName();
  std::vector<std::string> program();
};

std::string Gen::binary(int depth, int k) {
  static const char* const ARITH[] = {"+", "-", "*", "&", "+", "-"};
  static const char* const CMP[] = {"<", ">=", "<=", ">", "==", "!="};
  std::string a = expr(depth - 1), b = expr(depth - 1);
  if (k < 6) return "( " + a + " " + ARITH[pick(6)] + " " + b + " )";
  if (k == 6) return "( " + a + " " + CMP[pick(6)] + " " + b + " )";
  if (k == 7 && pick(3) == 0) return wideDivision(a, b);
  if (k == 7) return "( " + a + (pick(2) ? " / " : " % ") + "( ( " + b + " & 7 ) + 1 ) )";
  std::string count = pick(2) ? "( " + b + " & 63 )" : num(pick(40));
  return "( " + a + " >> " + count + " )";
}

const char* const SHIFT_COUNTS[] = {"0",  "1",  "13", "31",  "32",      "33",
                                    "63", "64", "65", "100", "( - 1 )", "( - 33 )"};

std::string Gen::shiftCount(int depth) {
  if (pick(2)) return SHIFT_COUNTS[pick(countOf(SHIFT_COUNTS))];
  return pick(2) ? "( " + expr(depth) + " & 63 )" : expr(depth);
}

// An assignment operator on target; divisors stay away from 0.
std::string Gen::update(const std::string& target, int depth) {
  static const char* const PLAIN[] = {"+=", "-=", "*=", "&=", "|=", "^="};
  switch (pick(4)) {
    case 0:
      return "( " + target + (pick(2) ? " /= " : " %= ") + "( ( " + expr(depth) + " & 7 ) + 1 ) )";
    case 1: return "( " + target + (pick(2) ? " <<= " : " >>= ") + shiftCount(depth) + " )";
    default: return "( " + target + " " + PLAIN[pick(6)] + " " + expr(depth) + " )";
  }
}

// The operators beyond the first design's.
std::string Gen::newOperator(int depth, int k) {
  auto e = [&] { return expr(depth - 1); };
  std::string v = var();
  switch (k) {
    case 16: return "( " + e() + (pick(2) ? " | " : " ^ ") + e() + " )";
    case 17: return "( " + e() + (pick(2) ? " << " : " >> ") + shiftCount(depth - 1) + " )";
    case 18: {  // the skipped operand may have an effect
      static const char* const SIDE[] = {"( %s = 5 )", "( %s ++ )", "( -- %s )"};
      char side[64];
      snprintf(side, sizeof side, SIDE[pick(3)], v.c_str());
      std::string right = pick(2) ? e() : std::string(side);
      return "( " + e() + (pick(2) ? " && " : " || ") + right + " )";
    }
    case 19: {
      std::string side = pick(2) ? e() : "( " + v + " -- )";
      int f = chance(30) ? callee(true) : -1;  // a call in an arm
      if (f >= 0) side = call(f, 2);
      if (pick(3) == 0)
        return "( " + e() + " ? " + e() + " : " + e() + " ? " + side + " : " + e() + " )";
      return pick(2) ? "( " + e() + " ? " + side + " : " + e() + " )"
                     : "( " + e() + " ? " + e() + " : " + side + " )";
    }
    case 20: {
      static const char* const PREFIX[] = {"!", "~", "+", "- ~", "! !"};
      return "( " + std::string(PREFIX[pick(5)]) + " " + e() + " )";
    }
    case 21: return pick(2) ? "( " + v + " -- )" : "( -- " + v + " )";
    case 22: return update(v, depth - 1);
    default: {  // an element changed in place, its index computed once
      std::string idx = pick(2) ? index() : "( " + v + " ++ & 7 )";
      return update(array() + "[ " + idx + " ]", depth - 1);
    }
  }
}

// A quotient or remainder of a by b, each placed in a form (text before,
// text after) near and beyond 2^31 and 2^32, of either sign, some with
// ranges a mask makes known; the divisors' forms are never 0 in either word
// width.
std::string Gen::wideDivision(const std::string& a, const std::string& b) {
  static const char* const DIVIDENDS[][2] = {{"", ""},
                                             {"( ", " + 2147483640 )"},
                                             {"( ", " & ( 65536 * 65536 - 1 ) )"},
                                             {"( ", " | ( 65536 * 32768 ) )"},
                                             {"( - ( ", " & 2147483647 ) )"},
                                             {"( ", " - 65536 * 65536 )"}};
  static const char* const DIVISORS[][2] = {{"( ", " | 1 )"},
                                            {"( ( ", " & 7 ) + 2147483644 )"},
                                            {"( ( ", " & ( 65536 * 65536 - 1 ) ) | 1 )"},
                                            {"( - ( ( ", " & 15 ) + 1 ) )"},
                                            {"( ( ", " & 3 ) + 65536 * 65536 + 1 )"},
                                            {"( ( ", " & 3 ) | ( 65536 * 65536 - 4 ) )"}};
  const char* const* n = DIVIDENDS[pick(countOf(DIVIDENDS))];
  const char* const* d = DIVISORS[pick(countOf(DIVISORS))];
  return std::string("( ") + n[0] + a + n[1] + (pick(2) ? " / " : " % ") + d[0] + b + d[1] + " )";
}

// Values masked to 32 bits, shifts masked to 32 bits or to the bits a
// right shift brings down, and the xor idioms over an element read twice.
std::string Gen::masked(int depth) {
  static const char* const MASK32[] = {"4294967295", "0xffffffff", "( 65536 * 65536 - 1 )"};
  static const char* const LEFT[] = {"1", "5", "13", "31", "32"};
  static const char* const RIGHT[][2] = {
      {"1", "2147483647"}, {"8", "16777215"}, {"17", "32767"}, {"31", "1"}, {"15", "32767"}};
  const char* mask = MASK32[pick(3)];
  switch (pick(4)) {
    case 0: return "( " + expr(depth) + " & " + mask + " )";
    case 1: return "( ( " + expr(depth) + " << " + LEFT[pick(5)] + " ) & " + mask + " )";
    case 2: {
      const char* const* r = RIGHT[pick(5)];
      return "( ( " + expr(depth) + " >> " + r[0] + " ) & " + r[1] + " )";
    }
    default: {
      std::string a = var(), x = array() + "[ ( " + var() + " & 7 ) ]";
      if (pick(2)) return "( ( " + a + " | " + x + " ) - ( " + x + " & " + a + " ) )";
      return "( " + a + " + " + x + " - 2 * ( " + a + " & " + x + " ) )";
    }
  }
}

// A product by a constant near a power of two (2^k - 1, 2^k + 1, 2^k times
// 3, 5 or 9), the large ones wrapping, in either operand order.
std::string Gen::product(int depth) {
  static const char* const FACTORS[] = {"31",
                                        "7",
                                        "63",
                                        "17",
                                        "33",
                                        "6",
                                        "10",
                                        "72",
                                        "75",
                                        "2147483647",
                                        "( 65536 * 65536 + 1 )",
                                        "( - 31 )"};
  std::string x = expr(depth), c = FACTORS[pick((int)(sizeof FACTORS / sizeof *FACTORS))];
  return pick(3) ? "( " + x + " * " + c + " )" : "( " + c + " * " + x + " )";
}

// A condition of if, for or a conditional jump, often built of &&, || and !.
std::string Gen::condition(int depth) {
  const char* logic = pick(2) ? " && " : " || ";
  switch (pick(5)) {
    case 0: return expr(1) + logic + expr(1);
    case 1: return "! ( " + expr(1) + logic + expr(1) + " )";
    case 2: return expr(1) + " && " + expr(1) + " || ! " + operand();
    default: return expr(depth);
  }
}

std::string Gen::expr(int depth) {
  if (depth <= 0 || pick(4) == 0) return operand();
  if (chance(5)) {
    int f = callee(true);
    if (f >= 0) return call(f, depth);
  }
  int k = pick(25);
  if (k <= 8) return binary(depth, k);
  auto e = [&] { return expr(depth - 1); };
  if (k == 24) return "( " + e() + " , " + e() + (pick(2) ? " , " + e() : "") + " )";
  if (k >= 16) return newOperator(depth, k);
  switch (k) {
    case 9: return "( - " + e() + " )";
    case 10: return "mul64shr( " + e() + " , " + e() + " , ( " + e() + " & 31 ) )";
    case 11: return std::string(pick(2) ? "ff16sin" : "ff16cos") + "( " + e() + " )";
    case 12:
      return "aRgb8( ( " + e() + " & 255 ) , ( " + e() + " & 255 ) , ( " + e() + " & 255 ) )";
    case 13:
      if (chance(40)) return "( " + elementStep() + " )";
      return pick(2) ? "( " + var() + " ++ )" : "( ++ " + var() + " )";
    case 14: return "( " + var() + " = " + e() + " )";
    case 15:
      if (chance(30)) return product(depth - 1);
      if (pick(2)) return masked(depth - 1);
      return "( ( 65536 * 65536 ) + " + e() + " )";
    default: return "( ( 65536 * 65536 ) + " + e() + " )";
  }
}

std::vector<std::string> Gen::block(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++)
    for (std::string& s : stmt()) out.push_back(s);
  return out;
}

// A bounded call of the function itself, a return from inside an if (also
// of a ?: that recurses in one arm, and "return E + f(...)" and the like
// under "if ( dp > 0 )"), or a while or do loop.
std::vector<std::string> Gen::bodyStmt() {
  bool value = funcValues[func];
  int k = pick(4);
  if (k == 0 && loopVars.empty() && !small)
    return {"if ( dp > 0 ) {", (value ? var() + " = " : "") + selfCall() + " ;", "}"};
  if (k == 1 && value && loopVars.empty() && !small && pick(2)) {
    std::string call = selfCall(), e = pick(2) ? "dp" : expr(1);
    int form = pick(3);
    std::string ret = form == 0 ? call : form == 1 ? e + " + " + call : call + " + " + e;
    return {"if ( dp > 0 ) {", "return " + ret + " ;", "}"};
  }
  if (k == 1 && value && loopVars.empty() && !small) {
    std::string arm = "( " + selfCall() + (pick(2) ? " + " : " ^ ") + expr(1) + " )";
    return {"if ( " + expr(1) + " ) {", "return ( dp > 0 ? " + arm + " : " + expr(2) + " ) ;", "}"};
  }
  if (k == 2) return loopStmt(pick(2));
  return {"if ( " + expr(2) + " ) {", "return " + (value ? expr(2) + " " : "") + ";", "}"};
}

std::vector<std::string> Gen::stmt() {
  if (--budget <= 0) return {var() + " = " + expr(2) + " ;"};
  if (func >= 0 && chance(12)) return bodyStmt();
  if (chance(6)) {
    int f = callee(false);
    if (f >= 0) return {call(f, 2) + " ;"};
  }
  if (chance(3)) return cMainForm();
  if (chance(3)) return cHabits();
  if (chance(3)) return casts();
  if (chance(2)) return fnMacro();
  int k = pick(23);
  if (k < 4) return {var() + " = " + expr(3) + " ;"};
  if (k == 4) return {var() + " = " + expr(2) + " , " + var() + " = " + expr(2) + " ;"};
  if (k == 20) {  // assignment operators and -- as statements
    std::string u = update(var(), 1);
    return {u.substr(2, u.size() - 4) + " ;"};
  }
  if (k == 21) {
    std::string u = update(array() + "[ " + index() + " ]", 1);
    if (pick(2)) return {u.substr(2, u.size() - 4) + " ;"};
    return {pick(2) ? var() + " -- ;" : "-- " + var() + " ;"};
  }
  if (k < 7) return {"print " + expr(3) + " ;"};
  if (k == 7) return {array() + "[ " + index() + " ] = " + expr(3) + " ;"};
  if (k == 8) {
    std::string s = var();
    return {s + " = ( " + s + " & 31 ) ;",
            var() + " = mul64shr( " + var() + " , " + var() + " , " + s + " ) ;"};
  }
  if (k < 11) return ifStmt();
  if (k < 14 && loopVars.size() < (func < 0 ? 3u : 1u)) return forStmt();
  if (k == 14 && !loopVars.empty())
    return {"if ( " + condition(2) + " ) " + (pick(2) ? "break ;" : "continue ;")};
  if (k == 15) return forwardGoto();
  if (k == 16 && counters < 2 && loopVars.empty() && func < 0) return backwardGoto();
  if (k == 17) return {"prints \"s" + num(pick(10)) + "\" ;"};
  if (k == 18) return {elementStep() + " ;"};
  if (k == 19 && chance(40)) return cDeclaration();
  if (k == 19) return {declaration()};
  if (k == 22) return newForm();
  return {"print " + var() + " ;"};
}

// A declaration in C's words: long (or long int) for int over v0 to v5;
// const over fresh names, read by a print after it (nothing assigns them);
// an enum of fresh constants, from 0 or a value, each the one before plus 1.
std::vector<std::string> Gen::cDeclaration() {
  static const char* const LONGS[] = {"long ", "long int "};
  static const char* const CONSTS_TYPES[] = {"const int ", "const long ", "const long int ",
                                             "long const ", "const "};
  int k = pick(3);
  if (k == 0) return {LONGS[pick(2)] + declaration().substr(4)};
  std::string a = "c" + num(cNames++), b = "c" + num(cNames++);
  if (k == 1)
    return {CONSTS_TYPES[pick(5)] + a + " = " + expr(2) + " , " + b + " = " + expr(1) + " ;",
            "print " + a + " - " + b + " ;"};
  std::string c = "c" + num(cNames++);
  std::string first = pick(2) ? a + " = " + expr(1) : a;
  return {"enum " + std::string(pick(2) ? "E " : "") + "{ " + first + " , " + b +
              (pick(2) ? " = " + expr(1) : "") + " , " + c + " } ;",
          "print " + a + " + " + b + " * 3 + " + c + " ;"};
}

std::vector<std::string> Gen::newForm() {
  switch (pick(8)) {
    case 7: return switchStmt();
    case 0: return loopStmt(false);
    case 1: return loopStmt(true);
    case 2: return chainStmt();
    case 6: return productStmt();
    case 3: return {printfStmt()};
    case 4: return {"/* a { comment */ " + simple() + " /* */"};
    default: {
      if (loopVars.size() >= 3) return {simple()};
      std::string i = "i" + num((int)loopVars.size());
      loopVars.push_back(i);
      std::string body = simple();
      loopVars.pop_back();
      return {"for ( " + forInit(i, "0") + " ; " + i + " < " + num(1 + pick(3)) + " ; " + i +
              " ++ ) " + body};
    }
  }
}

// An array of rows with two or three sizes of at least 2 (one computed),
// declared and used at once with indexes masked inside it (in a body the
// call's own); rarely, outside every function, a return (of a value, under
// an if), which ends the program there.
std::vector<std::string> Gen::cMainForm() {
  if (func < 0 && chance(15)) {
    std::string ret = pick(2) ? "return ;" : "return " + expr(2) + " ;";
    return {pick(2) ? ret : "if ( " + condition(1) + " ) " + ret};
  }
  std::string m = pick(2) ? "m0" : "m1";
  std::vector<std::string> sizes = {"( ( " + expr(1) + " ) & 3 ) + 2", num(2 + pick(3))};
  if (chance(30)) sizes.push_back("2");
  if (pick(2)) std::swap(sizes[0], sizes[1]);
  std::string decl = "int " + m;
  for (const std::string& s : sizes) decl += "[ " + s + " ]";
  std::vector<std::string> lines = {decl + " ;"};
  auto element = [&] {
    std::string e = m;
    for (size_t i = 0; i < sizes.size(); i++) e += "[ ( " + expr(1) + " ) & 1 ]";
    return e;
  };
  for (int n = 1 + pick(3); n > 0; n--) {
    switch (pick(4)) {
      case 0: lines.push_back(element() + " = " + expr(2) + " ;"); break;
      case 1: lines.push_back(element() + (pick(2) ? " += " : " ^= ") + expr(1) + " ;"); break;
      case 2: lines.push_back(var() + " = " + element() + " + " + expr(1) + " ;"); break;
      default: lines.push_back("print " + element() + " ;");
    }
  }
  return lines;
}

// What a C program brings: a declaration list whose parts make arrays (one
// of rows, one with an initialiser list, also first, so that the list goes
// on after its "}") among names with and without values, a size reading a
// value assigned by the part before it, its elements used at once; an
// object-like macro on a line of its own (a number, a negative one, a
// character, a name, an expression in parentheses, nothing), used at once
// and now and then undefined after; printf with the length modifiers.
std::vector<std::string> Gen::cHabits() {
  std::string h = "h" + num(habits++);
  int k = pick(3);
  if (k == 0) {
    std::string size = "( ( " + expr(1) + " ) & 3 ) + 1";
    std::string list = pick(2) ? h + "c[ 3 ] = { " + std::string(CONSTS[pick(countOf(CONSTS))]) +
                                     " , - 5 } , " + h + "n = " + size
                               : h + "n = " + size + " , " + h + "c[ 2 ]";
    list += " , " + h + "a[ " + h + "n + 1 ] , " + h + "b" + (pick(2) ? " = " + expr(1) : "");
    if (pick(2)) list += " , " + h + "m[ 2 ][ " + h + "n + 1 ]";
    auto ix = [&] { return "[ ( " + expr(1) + " ) & 1 ]"; };
    std::vector<std::string> lines = {
        "int " + list + " ;", h + "a" + ix() + " = " + h + "c" + ix() + " + " + expr(1) + " ;",
        "print " + h + "a" + ix() + " + " + h + "b ;"};
    if (list.find(h + "m[") != std::string::npos)
      lines.push_back(h + "m" + ix() + ix() + " = " + expr(1) + " ;");
    return lines;
  }
  if (k == 1) {
    static const char* const TEXTS[] = {"7", "- 3", "'A'", "v1", ""};
    int t = pick(6);
    std::string text = t < 5 ? TEXTS[t] : "( " + expr(1) + " )";
    std::string use = text.empty() ? var() + " = " + expr(1) + " " + h + " ;"
                                   : var() + " = " + h + " + " + expr(1) + " ;";
    std::vector<std::string> lines = {"\n#define " + h + " " + text + "\n", use};
    if (chance(30)) lines.insert(lines.end(), {"\n#undef " + h + "\n", "print " + h + " ;"});
    return lines;
  }
  static const char* const CONVS[] = {"%ld",  "%li", "%lu", "%lx", "%lX", "%lo",  "%lld",
                                      "%llu", "%zu", "%zd", "%jd", "%td", "%5ld", "%08llx"};
  std::string fmt, args;
  for (int n = 1 + pick(4); n > 0; n--) {
    fmt += std::string(fmt.empty() ? "" : "|") + CONVS[pick(countOf(CONVS))];
    args += " , " + expr(2);
  }
  return {"printf( \"" + fmt + "\\n\"" + args + " ) ;"};
}

// Casts to the word in front of operands (a variable, a group, a prefix
// operator, an element's index, another cast), where they change nothing
// and bind like unary minus; an "int const" or "long const" declaration of
// a fresh name, read by a print after it.
std::vector<std::string> Gen::casts() {
  static const char* const CASTS[] = {"( int ) ",       "( long ) ",      "( long int ) ",
                                      "( const int ) ", "( int const ) ", "( const long ) "};
  auto cast = [&] { return std::string(CASTS[pick(countOf(CASTS))]); };
  std::string e;
  switch (pick(5)) {
    case 0: e = cast() + var() + " * " + expr(1); break;
    case 1: e = cast() + "- " + var() + " + " + expr(1); break;
    case 2: e = "- " + cast() + "( " + expr(1) + " )"; break;
    case 3: e = cast() + cast() + "~ " + var() + " | " + cast() + var(); break;
    default: e = array() + "[ " + cast() + "( " + expr(1) + " & 7 ) ]"; break;
  }
  if (chance(30)) {
    std::string c = "c" + num(cNames++);
    return {(pick(2) ? "int const " : "long const ") + c + " = " + e + " ;", "print " + c + " ;"};
  }
  return {pick(2) ? var() + " = " + e + " ;" : "print " + e + " ;"};
}

// A macro with parameters on a line of its own (one used twice, or two),
// used with expressions as arguments and once nested in its own use.
std::vector<std::string> Gen::fnMacro() {
  static const char* const OPS[] = {"+", "-", "*", "^", "&", "|", "<", "=="};
  std::string h = "FM" + num(habits++), op = OPS[pick(countOf(OPS))];
  bool two = pick(2);
  std::string head = h + (two ? "(pa, pb)" : "(pa)");
  std::string body = two ? "( ( pa ) " + op + " ( pb ) + pa )" : "( ( pa ) " + op + " ( pa ) )";
  auto use = [&](const std::string& a) {
    return h + "( " + a + (two ? " , " + expr(1) : "") + " )";
  };
  return {"\n#define " + head + " " + body + "\n", var() + " = " + use(expr(1)) + " ;",
          "print " + use(use(expr(1))) + " ;"};
}

// One statement on one line, for a body without braces.
std::string Gen::simple() {
  int k = pick(6);
  if (k == 0 && !loopVars.empty())
    return "if ( " + expr(1) + " ) " + (pick(2) ? "break ;" : "continue ;");
  if (k == 1) {
    std::string s = "if ( " + expr(1) + " ) " + simple();
    return chance(50) ? s + " else " + simple() : s;
  }
  if (k == 2) return "print " + expr(2) + " ;";
  return var() + " = " + expr(2) + " ;";
}

std::vector<std::string> Gen::loopStmt(bool isDo) {
  if (loopVars.size() >= 3) return {simple()};
  std::string i = "i" + num((int)loopVars.size()), n = num(1 + pick(4));
  loopVars.push_back(i);
  std::vector<std::string> body =
      chance(70) ? block(1 + pick(2)) : std::vector<std::string>{simple()};
  if (func >= 0 && chance(40)) {  // a body's loop left early
    std::string jump = "if ( " + condition(1) + " ) " + (pick(2) ? "break ;" : "continue ;");
    body.insert(pick(2) ? body.begin() : body.end(), jump);
  }
  loopVars.pop_back();
  // A declaration is no statement of its own: it never stands without braces.
  bool declares = body[0].compare(0, 4, "int ") == 0 || body[0].compare(0, 5, "long ") == 0;
  bool braces = body.size() > 1 || declares || chance(50);
  std::string count = chance(30) ? var() + " = " + expr(1) + " , " : "";
  std::string head =
      isDo ? i + " = 0 ; do" : i + " = 0 ; while ( " + count + i + " ++ < " + n + " )";
  std::string tail = isDo ? "while ( ++ " + i + " < " + n + " ) ;" : "";
  if (!braces) return {head + " " + body[0] + " " + tail};
  std::vector<std::string> lines = {head + " {"};
  for (std::string& b : body) lines.push_back(b);
  lines.push_back("} " + tail);
  return lines;
}

// A loop around an inner product: an accumulator set before an inner loop
// that only loads and computes, its value stored after it (into the other
// array, or now and then into the one the inner loop loads).
std::vector<std::string> Gen::productStmt() {
  if (loopVars.size() >= 2 || func >= 0) return {simple()};
  std::string j = "i" + num((int)loopVars.size()), k = "i" + num((int)loopVars.size() + 1);
  std::string load = array(), store = chance(20) ? load : (load == "a0" ? "a1" : "a0");
  std::string v = var(), op = pick(2) ? "+" : "^";
  static const char* const STARTS[] = {"0", "1", "2"};
  std::string term = load + "[ ( " + k + " * " + CONSTS[pick(countOf(CONSTS))] + " + " + j +
                     " ) & 7 ] * " + load + "[ ( " + k + " + " + CONSTS[pick(countOf(CONSTS))] +
                     " ) & 7 ]";
  return {"for ( " + j + " = " + STARTS[pick(3)] + " ; " + j + " < " + num(pick(6)) + " ; " + j +
              " ++ ) {",
          v + " = " + CONSTS[pick(countOf(CONSTS))] + " ;",
          "for ( " + k + " = 0 ; " + k + " < " + num(1 + pick(4)) + " ; " + k + " ++ ) { " + v +
              " = " + v + " " + op + " " + term + " ; }",
          store + "[ ( " + j + " + " + CONSTS[pick(countOf(CONSTS))] + " ) & 7 ] = " + v + " ;",
          "}"};
}

std::vector<std::string> Gen::chainStmt() {
  int arms = 1 + pick(4);
  if (chance(50)) {
    std::string line = "if ( " + expr(2) + " ) " + simple();
    for (int a = 0; a < arms; a++) line += " else if ( " + expr(2) + " ) " + simple();
    if (chance(50)) line += " else " + simple();
    return {line};
  }
  std::vector<std::string> lines = {"if ( " + expr(2) + " ) {"};
  for (int a = 0; a <= arms; a++) {
    for (std::string& b : block(1)) lines.push_back(b);
    if (a < arms) lines.push_back("} else if ( " + expr(2) + " ) {");
  }
  if (chance(50)) {
    lines.push_back("} else {");
    for (std::string& b : block(1)) lines.push_back(b);
  }
  lines.push_back("}");
  return lines;
}

// A constant whose value is v: the number, or an expression of numbers and
// characters that makes it.
std::string Gen::caseValue(int v) {
  int k = pick(5);
  if (k == 0) return "( " + num(v + 9) + " - 9 )";
  if (k == 1) return v < 0 ? "~ " + num(-v - 1) : "~ - " + num(v + 1);
  if (k == 2) return "'A' - " + num(65 - v);
  if (k == 3 && v % 2 == 0) return v >= 0 ? num(v / 2) + " << 1" : "- ( " + num(-v / 2) + " << 1 )";
  return v < 0 ? "- " + num(-v) : num(v);
}

// A switch over a small range of values, its cases with distinct constant
// labels (an enum's constants among them), falling through or leaving with break (also from inside
// an if), default anywhere or nowhere, a case's statements in a block now and then, switches
// inside; each label stands in front of the first line of what follows it.
std::vector<std::string> Gen::switchStmt() {
  if (switches >= 2) return {simple()};
  int k = pick(4);
  std::string value = k == 0   ? "( " + expr(1) + " & 15 )"
                      : k == 1 ? "( " + expr(1) + " % 9 )"
                      : k == 2 ? var()
                               : expr(2);
  bool used[25] = {};
  std::vector<std::string> labels;
  std::string enumItems;  // now and then the constant of an enum in front of the switch
  for (int n = 1 + pick(11); n > 0; n--) {
    int v = pick(25);
    std::string label = caseValue(v - 8);
    if (!used[v] && chance(20)) {
      std::string name = "e" + num(enumNames++);
      enumItems += (enumItems.empty() ? "" : " , ") + name + " = " + label;
      label = name;
    }
    if (!used[v]) labels.push_back("case " + label + " :");
    used[v] = true;
  }
  if (chance(60)) labels.insert(labels.begin() + pick((int)labels.size() + 1), "default :");
  switches++;
  std::vector<std::string> lines = {"switch ( " + value + " ) {"};
  if (!enumItems.empty()) lines[0] = "enum { " + enumItems + " } ; " + lines[0];
  std::string pending;
  for (const std::string& label : labels) {
    pending += label + " ";
    std::vector<std::string> body = chance(80) ? block(pick(3)) : std::vector<std::string>{};
    if (chance(20)) body.insert(body.begin(), "if ( " + condition(1) + " ) break ;");
    if (chance(60)) body.push_back("break ;");
    if (!body.empty() && chance(20)) {  // the case's statements in a block
      body.insert(body.begin(), "{");
      body.push_back("}");
    }
    if (body.empty()) continue;
    body[0] = pending + body[0];
    pending.clear();
    for (std::string& b : body) lines.push_back(b);
  }
  switches--;
  lines.push_back(pending + "}");
  return lines;
}

std::string Gen::printfStmt() {
  static const char* const CONVS[] = {"%d",   "%i",   "%u",  "%x",  "%X",   "%o",    "%c", "%5d",
                                      "%-6d", "%05d", "%+d", "% d", "%.3d", "%8.4x", "%%", "%s"};
  std::string format, args;
  for (int n = 1 + pick(4); n > 0; n--) {
    const char* c = CONVS[pick(countOf(CONVS))];
    format += std::string(c) + "|";
    if (c[1] == 'c')
      args += " , ( ( " + expr(1) + " & 63 ) + 48 )";
    else if (c[1] == 's')
      args += " , \"str\"";
    else if (c[1] != '%')
      args += " , " + expr(2);
  }
  return "printf( \"" + format + "\\n\"" + args + " ) ;";
}

std::vector<std::string> Gen::ifStmt() {
  std::vector<std::string> lines = {"if ( " + condition(3) + " ) {"};
  for (std::string& s : block(1 + pick(2))) lines.push_back(s);
  if (!loopVars.empty() && chance(20)) lines.push_back(pick(2) ? "break ;" : "continue ;");
  if (chance(50)) {
    lines.push_back("} else {");
    for (std::string& s : block(1 + pick(2))) lines.push_back(s);
  }
  lines.push_back("}");
  return lines;
}

bool hasLoopOrLabel(const std::vector<std::string>& body) {
  for (const std::string& b : body)
    if (b.compare(0, 3, "for") == 0 || b.find("goto") != std::string::npos ||
        (b.size() >= 2 && b.compare(b.size() - 2, 2, " :") == 0))
      return true;
  return false;
}

// A for header's first part: "i = v", or a declaration of i, sometimes
// with a second declarator, with or without a value, after it; in a
// function that one is a new local, which hides the global from there on
// (the loop counters are locals declared before).
std::string Gen::forInit(const std::string& i, const std::string& v) {
  if (!chance(30)) return i + " = " + v;
  std::string decl = "int " + i + " = " + v;
  if (chance(30)) decl += " , v" + num(pick(6)) + (chance(50) ? "" : " = " + expr(1));
  return decl;
}

std::vector<std::string> Gen::forStmt() {
  std::string i = "i" + num((int)loopVars.size());
  int n = 1 + pick(loopVars.empty() ? 5 : 3);
  // The comma joins a second assignment to the step and, when the first
  // part declares nothing, to the first part.
  std::string init = forInit(i, "0"), step = i + " ++";
  if (chance(20) && init.compare(0, 4, "int ") != 0) init += " , " + var() + " = " + expr(1);
  if (chance(20)) step += " , " + var() + " = " + expr(1);
  std::string head = "for ( " + init + " ; " + i + " < " + num(n) + " ; " + step + " ) {";
  if (chance(30))
    head = "for ( " + forInit(i, num(n)) + " ; " + i + " > 0 ; " + i + " = " + i + " - 1 ) {";
  bool unroll = chance(15);
  int copies = 1 + pick(2);
  loopVars.push_back(i);
  std::vector<std::string> body = block(1 + pick(3));
  std::string out;
  if (chance(10)) {  // a goto out of the loop, and out of the loops in it
    out = label();
    std::string jump = "if ( " + condition(1) + " ) goto " + out + " ;";
    body.insert(pick(2) ? body.begin() : body.end(), jump);
  }
  loopVars.pop_back();
  std::vector<std::string> lines;
  if (unroll && !hasLoopOrLabel(body)) lines.push_back("unroll( " + num(copies) + " )");
  lines.push_back(head);
  for (std::string& s : body) lines.push_back(s);
  lines.push_back("}");
  if (!out.empty()) lines.push_back(out + " :");
  return lines;
}

// Any token can be a label, also a number the program uses as a constant. A
// for loop may be left by a goto to a label after it.
std::string Gen::label() {
  std::string n = num(++labels);
  switch (pick(3)) {
    case 0: return "L" + n;
    case 1: return n;
    default: return "\"L" + n + "\"";
  }
}

std::vector<std::string> Gen::forwardGoto() {
  std::string lab = label();
  std::vector<std::string> lines = {"if ( " + condition(2) + " ) goto " + lab + " ;"};
  for (std::string& s : block(1 + pick(2))) lines.push_back(s);
  lines.push_back(lab + " :");
  return lines;
}

std::vector<std::string> Gen::backwardGoto() {
  std::string lab = label();
  std::string g = "g" + num(counters++);
  std::vector<std::string> body = block(1 + pick(2));
  counters--;
  std::vector<std::string> lines = {g + " = 0 ;", lab + " :"};
  for (std::string& s : body) lines.push_back(s);
  lines.push_back(g + " = ( " + g + " + 1 ) ;");
  lines.push_back("if ( " + g + " < " + num(2 + pick(2)) + " ) goto " + lab + " ;");
  return lines;
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); i++) s += (i ? sep : "") + parts[i];
  return s;
}

std::string Gen::regVarName() {
  switch (pick(8)) {
    case 0: return "i" + num(pick(2));
    case 1: return CONSTS[pick(countOf(CONSTS))];
    case 2: return pick(2) ? "\"s1\"" : "_t" + num(pick(10));
    default: return var();
  }
}

// Function k as a base case and two bounded self-calls in one return, as
// fib is (the optimizing tier puts a copy of the body in place of a
// self-call, and counts the depth once for both calls).
std::string Gen::twinFunction(int k) {
  funcValues.push_back(true);
  funcArrays.push_back(false);
  func = k;
  locals = {"p0"};
  localArrays.clear();
  std::string first = selfCall(), second = selfCall();
  const char* ops[] = {" + ", " - ", " * ", " ^ "};
  std::string line = "int f" + num(k) + "( int dp , int p0 ) { if ( dp <= 0 ) { return " + expr(1) +
                     " ; } return " + first + ops[pick(4)] + second + " ; }";
  func = -1;
  locals.clear();
  return line;
}

// Function k's definition as one line.
std::string Gen::function(int k) {
  if (chance(15)) return twinFunction(k);
  bool value = chance(80), takesArray = chance(40);
  funcValues.push_back(value);
  funcArrays.push_back(takesArray);
  small = chance(40);
  func = k;
  locals = {"p0"};
  localArrays.clear();
  if (takesArray) localArrays.push_back("q");
  std::vector<std::string> parts = {std::string(value ? "int" : "void") + " f" + num(k) +
                                        "( int dp , int p0" + (takesArray ? " , int q[]" : "") +
                                        " ) {",
                                    "int i0 , i1 , i2 ;"};
  if (chance(40)) {
    parts.push_back("int la[" + num(ARRAY_SIZE) + "] ;");
    localArrays.push_back("la");
  }
  if (chance(50)) {
    std::string hidden = "v" + num(pick(6));
    parts.push_back("int " + hidden + " = " + expr(2) + " ;");
    locals.push_back(hidden);
  }
  budget = small ? 1 + pick(2) : 3 + pick(4);
  for (std::string& s : block(small ? 1 : 1 + pick(3))) parts.push_back(s);
  if (value && chance(80)) parts.push_back("return " + expr(2) + " ;");
  parts.push_back("}");
  func = -1;
  locals.clear();
  localArrays.clear();
  return joined(parts, " ");
}

std::vector<std::string> Gen::program() {
  std::vector<std::string> lines;
  if (chance(50)) lines.push_back("aSeed( " + num(1 + pick(1000)) + " ) ;");
  for (int k = 0, n = pick(4); k < n; k++) lines.push_back(function(k));
  if (chance(30)) lines.push_back("optmode 1 ;");
  if (chance(50)) {
    std::vector<std::string> regs;
    for (int n = 1 + pick(4); n > 0; n--) regs.push_back(regVarName());
    lines.push_back("regVar( 0 , " + joined(regs, " , ") + " ) ;");
  }
  std::string decl = "int a0[" + num(ARRAY_SIZE) + "]";
  if (chance(50)) {
    std::vector<std::string> init;
    for (int i = 0; i < ARRAY_SIZE; i++) init.push_back(CONSTS[pick(countOf(CONSTS))]);
    decl += " = { " + joined(init, " , ") + " }";
  }
  lines.push_back(decl + " ;");
  lines.push_back("int a1[" + num(ARRAY_SIZE) + "] ;");
  if (chance(30)) lines.push_back("print _t" + num(pick(10)) + " ;");
  for (int groups = 2 + pick(4); groups > 0; groups--) {
    budget = 4 + pick(8);
    std::vector<std::string> group = block(1 + pick(4));
    group.push_back("print " + var() + " ;");
    lines.push_back(joined(group, " "));
  }
  std::vector<std::string> tail(VARS, VARS + countOf(VARS));
  lines.push_back("print " + joined(tail, " ; print ") + " ; print a1[ " + num(pick(ARRAY_SIZE)) +
                  " ] ;");
  return lines;
}

}  // namespace

std::vector<std::string> generateProgram(const uint8_t* data, size_t size) {
  Gen g;
  g.data = data;
  g.size = size;
  g.pos = 0;
  return g.program();
}
