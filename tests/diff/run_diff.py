#!/usr/bin/env python3
"""Differential test: random well-formed scripts, interpreter against native code.

usage: run_diff.py --runner64 PATH --runner32 PATH [--count N] [--seed S]
                   [-j N] [--keep DIR] [--show K]

Every program is run by each program in code mode 0 (the interpreter) and in
every native mode it can run (runner64: 2 and 3; runner32: 1), each native
mode twice: with the default code and with the optimizing tier ("-O", given
before the file name); the native runs must print exactly what the
interpreter printed and end with the same status. Every program ends by
printing every variable, so their final values are compared too. runner64
and runner32 are not compared with each other (their words differ in
width).

Programs are made of expressions over variables, constants, character
literals and the wide literals of each word (all the operators, array
elements and their increments and decrements, the pure built-ins, mul64shr
with counts 0 to 31, division and remainder by constants of either sign,
the xor and or idioms and the operators they stand for (also over an
element read twice), values and shifts masked to 32 bits, shifts in both
directions by constants and by computed counts (within and beyond the
width, negative), !, ~, unary +, -- before and after, the short-circuit &&
and || and ?: with assignments and increments in the operand they may
skip, the assignment operators on variables and on elements whose index
has an effect, remainders and masks compared with 0), assignments,
declarations with values (also as C writes them: long and long int, const
over names of their own that nothing assigns later, enums of constants with
and without values), prints, if/else with conditions built of &&, ||
and !, counted and nested loops with break and continue, loops over whole
arrays, ifs in loops that set one variable, arrays of rows (two or three
computed sizes, also in function bodies), now and then a return outside
every function (which ends the program, or its prompt line, there),
forward gotos (also out of loops) and counted backward gotos (labels are names,
numbers or strings), array declarations with and without initialiser lists,
string literals, register variables (regVar also names numbers and strings)
and optmode, optlevel between two groups of lines (the groups after it
compiled by the other native tier); while and do loops (counted in their conditions, so continue
never skips the count), else-if chains, bodies of one statement without
braces (also nested), printf with every conversion, flag, width and
precision, the random generator seeded with aSeed, block comments, also
over two lines, the comma operator (in groups, in expression
statements, in for headers and in while conditions), and switches (distinct
constant labels of every form, fall-through, break, default anywhere or
nowhere, nested). Besides ordinary names, variables are named with underscores
and digits only ("_" and "_9"); a program may begin by printing one of
the names of the compiler's temporaries, which no code has written yet, and
regVar may name them. Divisors are
kept away from 0 ((e & 7) + 1, or forms near and beyond 2^31 and 2^32 that
are never 0 in either width, such as (e | 1), over dividends of such sizes)
and array indexes inside the arrays (e & 7).
Programs may define up to three functions before their other lines: every
function's first parameter counts its depth down (it recurses only
"if ( dp > 0 )" with "dp - 1" (also in "return E + f(...)" and the
like, or as a base case and two self-calls in one return, as fib does), and it calls only functions defined before
it, passing a depth of 0 to 3), others take words and arrays; small
functions (a statement or two, never recursive, which the optimizing tier
inlines when what they call is inlined too) come among them; the bodies
declare locals (their loop and goto counters among them, and names that
hide the globals), local arrays, return from inside ifs and loops, and the
functions are called in expressions and as statements.
Half of the programs run as one batch file, the other half line by line at
the prompt, where every line is a compilation of its own and values have to
survive from one line to the next.

--show K prints program K of the seed (runner64's literals) and exits. A failing program is
written to --keep DIR (default: the system's temporary directory).
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TIMEOUT = 20
# (code mode, optimizing tier) per program; the first is the reference.
MODES = {"64": [(0, False), (2, False), (3, False), (2, True), (3, True)],
         "32": [(0, False), (1, False), (1, True)]}
NAMES = ["v%d" % i for i in range(6)]  # the variables a declaration can name
VARS = NAMES + ["_", "_9"]
# The compiler's temporaries as script variables. The compiler writes them
# in almost every expression, so the programs read one only before any
# expression ran, where every program must see 0.
TEMP_NAMES = ["_t%d" % i for i in range(10)]
ARRAYS = ["a0", "a1"]
ARRAY_SIZE = 8
DIVISORS = ["1", "2", "3", "4", "7", "8", "10", "16", "100", "1000", "1024", "65536",
            "2147483647", "( - 1 )", "( - 2 )", "( - 7 )", "( - 64 )", "( - 1000 )"]
# Operands of divisions near and beyond 2^31 and 2^32 (written so that they
# mean something in both word widths; in 32-bit words they wrap), and
# divisors that are never 0 in either width.
WIDE_DIVIDENDS = ["%s", "( %s + 2147483640 )", "( %s & ( 65536 * 65536 - 1 ) )",
                  "( %s | ( 65536 * 32768 ) )", "( - ( %s & 2147483647 ) )", "( %s - 65536 * 65536 )"]
WIDE_DIVISORS = ["( %s | 1 )", "( ( %s & 7 ) + 2147483644 )", "( ( %s & ( 65536 * 65536 - 1 ) ) | 1 )",
                 "( - ( ( %s & 15 ) + 1 ) )", "( ( %s & 3 ) + 65536 * 65536 + 1 )",
                 "( ( %s & 3 ) | ( 65536 * 65536 - 4 ) )"]
# Character literals, every escape among them.
CHARS = ["'A'", "'z'", "' '", "'\"'", "'\\n'", "'\\t'", "'\\r'", "'\\0'", "'\\\\'",
         "'\\''", "'\\\"'", "'\\x7f'", "'\\xFF'"]
# Literals beyond 32 bits, by word width, at the same places in both lists
# so that one seed makes the same program shape for both programs: the
# largest words, decimal, hex and octal.
WIDE = {"64": ["3000000000", "4294967295", "9223372036854775807", "0x7fffffffffffffff",
               "0xffffffffffffffff", "0x123456789abcdef0", "01777777777777777777777",
               "0x80000000"],
        "32": ["2147483647", "2147483646", "2147483647", "0x7fffffff", "0xffffffff",
               "0x9abcdef0", "037777777777", "0x80000000"]}
# Masks of the low 32 bits (in 32-bit words all bits), by word width.
MASK32 = {"64": ["4294967295", "0xffffffff", "( 65536 * 65536 - 1 )"],
          "32": ["0xffffffff", "0xffffffff", "( 65536 * 65536 - 1 )"]}
# Right shifts with the masks of the bits they bring down from 32 bits, and
# one narrower.
RIGHT_MASKS = [("1", "2147483647"), ("8", "16777215"), ("17", "32767"), ("31", "1"),
               ("15", "32767")]
CONSTS = [0, 1, 2, 3, 5, 7, 8, 13, 31, 32, 63, 64, 100, 255, 1000, 65535, 65536,
          100000, 2147483647]
# Shift counts: inside the width, at its edges and beyond, negative.
SHIFT_COUNTS = ["0", "1", "3", "13", "31", "32", "33", "63", "64", "65", "100", "( - 1 )", "( - 33 )"]
# Assignment operators whose right side needs no guard.
UPDATES = ["+=", "-=", "*=", "&=", "|=", "^="]


class Generator:
    """Builds one program as a list of lines, each a complete statement group."""

    def __init__(self, rnd, width):
        self.r = rnd
        self.wide = WIDE[width]
        self.masks = MASK32[width]
        self.labels = 0
        self.loop_vars = []   # counters of the enclosing loops
        self.counters = 0     # backward-goto counters in use
        self.budget = 0       # statements left in this program
        self.funcs = []       # (name, takes an array, returns a value, small) of each function
        self.func = None      # index of the function whose body is made, or None
        self.params = []      # the body's word parameters and declared names
        self.arrays = []      # the body's array parameter and local array
        self.loop_depth = 0   # loops around the statement being made

    def var(self):
        return self.r.choice(VARS + self.params)

    def array(self):
        return self.r.choice(ARRAYS + self.arrays)

    def const(self):
        return str(self.r.choice(CONSTS))

    def operand(self):
        k = self.r.random()
        if k < 0.45:
            return self.var()
        if k < 0.67:
            return self.const()
        if k < 0.70:
            return self.r.choice(self.wide)
        if k < 0.75:
            return self.r.choice(CHARS)
        if k < 0.85 and self.loop_vars:
            return self.r.choice(self.loop_vars)
        return "%s[ %s ]" % (self.array(), self.index())

    def declaration(self):
        """A declaration with values: its names get them in order, names
        without a value keep theirs."""
        names = self.r.sample(NAMES, self.r.randrange(1, 4))
        parts = [n if self.r.random() < 0.3 else "%s = %s" % (n, self.expr(2)) for n in names]
        if "=" not in " ".join(parts):
            parts[0] = "%s = %s" % (names[0], self.expr(2))
        return "int %s ;" % " , ".join(parts)

    def c_declaration(self):
        """A declaration in C's words: long (or long int) for int over the
        declared names; const over fresh names, read by a print after it
        (nothing assigns them); an enum of fresh constants, from 0 or a
        value, each the one before plus 1."""
        k = self.r.randrange(3)
        if k == 0:
            return [self.r.choice(["long ", "long int "]) + self.declaration()[4:]]
        self.c_names = getattr(self, "c_names", 0) + 3
        a, b, c = ("c%d" % (self.c_names - i) for i in range(3))
        if k == 1:
            kind = self.r.choice(["const int", "const long", "const long int", "long const", "const"])
            return ["%s %s = %s , %s = %s ;" % (kind, a, self.expr(2), b, self.expr(1)),
                    "print %s - %s ;" % (a, b)]
        first = a if self.r.random() < 0.5 else "%s = %s" % (a, self.expr(1))
        second = b if self.r.random() < 0.5 else "%s = %s" % (b, self.expr(1))
        tag = self.r.choice(["", "E "])
        return ["enum %s{ %s , %s , %s } ;" % (tag, first, second, c),
                "print %s + %s * 3 + %s ;" % (a, b, c)]

    def element_step(self):
        """An element incremented or decremented in place, yielding its old or
        new value."""
        elem = "%s[ %s ]" % (self.array(), self.index())
        return self.r.choice(["( %s ++ )" % elem, "( ++ %s )" % elem, "( %s -- )" % elem,
                              "( -- %s )" % elem])

    def callable(self, value):
        """The functions the code being made may call: in a body, only those
        defined before it (so calls never go round in circles)."""
        last = len(self.funcs) if self.func is None else self.func
        return [k for k in range(last) if self.funcs[k][2] or not value]

    def may_call(self):
        """Whether a call may stand here: anywhere outside the bodies, and in
        a body's loop only now and then (each round runs it)."""
        return self.func is None or not self.loop_depth or self.r.random() < 0.3

    def call(self, k, depth):
        name, array, _, _ = self.funcs[k]
        second = self.expr(depth - 1)
        inner = self.callable(True)
        if inner and depth > 1 and self.r.random() < 0.25:  # a call in the arguments of a call
            second = self.call(self.r.choice(inner), depth - 1)
        args = ["( %s & 3 )" % self.expr(depth - 1), second]
        if array:
            args.append(self.array())
        return "%s( %s )" % (name, " , ".join(args))

    def index(self):
        return "( %s & 7 )" % self.expr(1)

    def expr(self, depth=3):
        if depth <= 0 or self.r.random() < 0.25:
            return self.operand()
        e = lambda: self.expr(depth - 1)
        funcs = self.callable(True)
        if funcs and self.r.random() < 0.05 and self.may_call():
            return self.call(self.r.choice(funcs), depth)
        k = self.r.randrange(28)
        if k == 27:  # the comma operator: the operands run in order, the last is the value
            return "( %s )" % " , ".join(e() for _ in range(self.r.randrange(2, 4)))
        if k >= 19:
            return self.new_operator(k, e)
        if k == 16 and self.r.random() < 0.3:
            return self.product(e)
        if k == 16:  # constant divisors, powers of two among them, either sign
            c = self.r.choice(DIVISORS)
            return "( %s %s %s )" % (e(), self.r.choice(["/", "%"]), c)
        if k == 17 and self.r.random() < 0.4:
            return self.masked(e)
        if k == 17:  # the xor and or idioms, over operands that stay put
            a, b = self.operand(), self.operand()
            if "[" in a + b or "++" in a + b:
                return "( %s * %s )" % (e(), self.r.choice(["3", "8", "9", "1024", "( - 4 )"]))
            two = self.r.choice(["2 * ( %s & %s )", "( %s & %s ) * 2"]) % (a, b)
            return self.r.choice(["( %s + %s - %s )" % (a, b, two), "( %s + %s - ( %s & %s ) )" % (a, b, b, a)])
        if k == 18:  # a remainder or a mask tested against 0
            return "( ( %s %s ) %s 0 )" % (e(), self.r.choice(["% 2", "% 8", "& 4", "% ( - 16 )"]),
                                          self.r.choice(["==", "!="]))
        if k < 6:
            op = self.r.choice(["+", "-", "*", "&", "+", "-"])
            return "( %s %s %s )" % (e(), op, e())
        if k == 6:
            op = self.r.choice(["<", ">=", "<=", ">", "==", "!="])
            return "( %s %s %s )" % (e(), op, e())
        if k == 7 and self.r.random() < 0.4:
            return self.wide_division(e)
        if k == 7:
            op = self.r.choice(["/", "%"])
            return "( %s %s ( ( %s & 7 ) + 1 ) )" % (e(), op, e())
        if k == 8:
            count = self.r.choice(["( %s & 63 )" % e(), str(self.r.randrange(40))])
            return "( %s >> %s )" % (e(), count)
        if k == 9:
            return "( - %s )" % e()
        if k == 10:
            return "mul64shr( %s , %s , ( %s & 31 ) )" % (e(), e(), e())
        if k == 11:
            return "%s( %s )" % (self.r.choice(["ff16sin", "ff16cos"]), e())
        if k == 12:
            return "aRgb8( ( %s & 255 ) , ( %s & 255 ) , ( %s & 255 ) )" % (e(), e(), e())
        if k == 13:
            v = self.r.choice(VARS)
            if self.r.random() < 0.4:
                return self.element_step()
            return self.r.choice(["( %s ++ )" % v, "( ++ %s )" % v])
        if k == 14:
            return "( %s = %s )" % (self.r.choice(VARS), e())
        if self.r.random() < 0.2:  # seeded at the start, so alike in every mode
            return "( aXorShift32() %s )" % self.r.choice(["& 255", "+ 0", "& %s" % e()])
        return "( ( 65536 * 65536 ) + %s )" % e()

    def wide_division(self, e):
        """A quotient or remainder by a value that is never 0 in either word
        width, its operands near and beyond 2^31 and 2^32, of either sign,
        some with ranges a mask makes known."""
        dividend = self.r.choice(WIDE_DIVIDENDS) % e()
        divisor = self.r.choice(WIDE_DIVISORS) % e()
        return "( %s %s %s )" % (dividend, self.r.choice(["/", "%"]), divisor)

    def product(self, e):
        """A product by a constant near a power of two (2^k - 1, 2^k + 1,
        2^k times 3, 5 or 9), large ones wrapping, either operand order."""
        c = self.r.choice(["31", "7", "63", "17", "33", "65", "6", "10", "24", "72", "75", "2147483647",
                           "( 65536 * 65536 + 1 )", "( 65536 * 32768 - 1 )", "( - 31 )"])
        x = e()
        return "( %s * %s )" % ((x, c) if self.r.random() < 0.7 else (c, x))

    def masked(self, e):
        """A value or a shift masked to 32 bits, a right shift masked to the
        bits it brings down, or an xor idiom over an element read twice."""
        k = self.r.randrange(4)
        mask = self.r.choice(self.masks)
        if k == 0:
            return "( %s & %s )" % (e(), mask)
        if k == 1:
            return "( ( %s << %s ) & %s )" % (e(), self.r.choice(["1", "5", "13", "31", "32"]), mask)
        if k == 2:
            return "( ( %s >> %s ) & %s )" % ((e(),) + self.r.choice(RIGHT_MASKS))
        a, x = self.var(), "%s[ ( %s & 7 ) ]" % (self.array(), self.var())
        return self.r.choice(["( %s + %s - 2 * ( %s & %s ) )" % (a, x, a, x),
                              "( ( %s | %s ) - ( %s & %s ) )" % (a, x, x, a)])

    def shift_count(self, e):
        return self.r.choice(SHIFT_COUNTS + ["( %s & 63 )" % e(), "( %s - 40 )" % e(), e()])

    def update(self, target, e):
        """An assignment operator on target; divisors and shift counts of any value."""
        k = self.r.randrange(4)
        if k == 0:
            return "( %s %s ( ( %s & 7 ) + 1 ) )" % (target, self.r.choice(["/=", "%="]), e())
        if k == 1:
            return "( %s %s %s )" % (target, self.r.choice(["<<=", ">>="]), self.shift_count(e))
        return "( %s %s %s )" % (target, self.r.choice(UPDATES), e())

    def new_operator(self, k, e):
        """The operators beyond the first design's, k from 19 to 26."""
        v = self.r.choice(VARS)
        if k == 19:
            return "( %s %s %s )" % (e(), self.r.choice(["|", "^", "|", "^"]), e())
        if k == 20:
            return "( %s %s %s )" % (e(), self.r.choice(["<<", ">>"]), self.shift_count(e))
        if k == 21:  # the skipped operand may assign or increment
            side = self.r.choice([e(), "( %s = %s )" % (v, e()), "( %s ++ )" % v, "( -- %s )" % v])
            return "( %s %s %s )" % (e(), self.r.choice(["&&", "||"]), side)
        if k == 22:
            side = self.r.choice([e(), "( %s = %s )" % (v, e()), "( %s -- )" % v])
            funcs = self.callable(True)
            if funcs and self.r.random() < 0.3 and self.may_call():  # a call in an arm
                side = self.call(self.r.choice(funcs), 2)
            return self.r.choice(["( %s ? %s : %s )" % (e(), side, e()),
                                  "( %s ? %s : %s )" % (e(), e(), side),
                                  "( %s ? %s : %s ? %s : %s )" % (e(), e(), e(), e(), e())])
        if k == 23:
            return "( %s %s )" % (self.r.choice(["!", "~", "+", "- ~", "! !"]), e())
        if k == 24:
            return self.r.choice(["( %s -- )" % v, "( -- %s )" % v])
        if k == 25:
            return self.update(v, e)
        # an element changed in place, its index computed once
        idx = self.r.choice([self.index(), "( %s ++ & 7 )" % v])
        return self.update("%s[ %s ]" % (self.array(), idx), e)

    def condition(self, depth=2):
        """A condition of if or for: often built of &&, || and !."""
        k = self.r.randrange(5)
        if k == 0:
            return "%s %s %s" % (self.expr(1), self.r.choice(["&&", "||"]), self.expr(1))
        if k == 1:
            return "! ( %s %s %s )" % (self.expr(1), self.r.choice(["&&", "||"]), self.expr(1))
        if k == 2:
            return "%s && %s || ! %s" % (self.expr(1), self.expr(1), self.operand())
        return self.expr(depth)

    def block(self, n):
        out = []
        for _ in range(n):
            out.extend(self.stmt())
        return out

    def self_call(self):
        """A call of the function being made one level down; an array
        parameter gets the body's own array or the one it was given."""
        name, array, _, _ = self.funcs[self.func]
        args = ["dp - 1", self.expr(1)] + ([self.r.choice(self.arrays)] if array else [])
        return "%s( %s )" % (name, " , ".join(args))

    def tail_return(self):
        """A bounded self-call in a return: "return E + f(...)", "return
        f(...) + E" or "return f(...)", E a parameter, a product of one or
        any expression (which the optimizing tier may turn into a loop)."""
        call = self.self_call()
        e = self.r.choice(["dp", "( dp * 3 )", self.expr(1)])
        ret = self.r.choice([call, "%s + %s" % (e, call), "%s + %s" % (call, e)])
        return ["if ( dp > 0 ) {", "return %s ;" % ret, "}"]

    def body_stmt(self):
        """The statements only a function body has: a bounded call of the
        function itself, a return from inside an if (also of a ?: that
        recurses in one arm), or a while or do loop."""
        value, small = self.funcs[self.func][2], self.funcs[self.func][3]
        k = self.r.randrange(4)
        if k == 0 and not self.loop_depth and not small:
            call = self.self_call()
            if value:
                call = "%s = %s" % (self.var(), call)
            return ["if ( dp > 0 ) {", call + " ;", "}"]
        if k == 1 and value and not self.loop_depth and not small and self.r.randrange(2):
            return self.tail_return()
        if k == 1 and value and not self.loop_depth and not small:
            arm = "( %s %s %s )" % (self.self_call(), self.r.choice(["+", "^", "*"]), self.expr(1))
            return ["if ( %s ) {" % self.expr(1),
                    "return ( dp > 0 ? %s : %s ) ;" % (arm, self.expr(2)), "}"]
        if k == 2:
            return self.r.choice([self.while_stmt, self.do_stmt])()
        return ["if ( %s ) {" % self.expr(2), "return %s;" % (self.expr(2) + " " if value else ""), "}"]

    def stmt(self):
        self.budget -= 1
        if self.budget <= 0:
            return ["%s = %s ;" % (self.var(), self.expr(2))]
        if self.func is not None and self.r.random() < 0.12:
            return self.body_stmt()
        funcs = self.callable(False)
        if funcs and self.r.random() < 0.06 and self.may_call():
            return [self.call(self.r.choice(funcs), 2) + " ;"]
        if self.r.random() < 0.03:
            return self.c_main_form()
        if self.r.random() < 0.03:
            return self.c_habits()
        if self.r.random() < 0.03:
            return self.casts()
        if self.r.random() < 0.02:
            return self.fn_macro()
        k = self.r.randrange(26)
        if k < 4:
            return ["%s = %s ;" % (self.var(), self.expr())]
        if k == 4:  # two assignments joined by the comma operator
            return ["%s = %s , %s = %s ;" % (self.var(), self.expr(2), self.var(), self.expr(2))]
        if k < 7:
            return ["print %s ;" % self.expr()]
        if k == 7:
            return ["%s[ %s ] = %s ;" % (self.array(), self.index(), self.expr())]
        if k == 8:
            s = self.r.choice(VARS)
            return ["%s = ( %s & 31 ) ;" % (s, s),
                    "%s = mul64shr( %s , %s , %s ) ;" % (self.r.choice(VARS), self.r.choice(VARS),
                                                       self.r.choice(VARS), s)]
        if k < 11:
            return self.if_stmt()
        if k < 14 and len(self.loop_vars) < (3 if self.func is None else 1):
            return self.for_stmt()
        if k == 14 and self.loop_vars:
            return ["if ( %s ) %s ;" % (self.condition(), self.r.choice(["break", "continue"]))]
        if k == 15:
            return self.forward_goto()
        if k == 16 and self.counters < 2 and not self.loop_vars and self.func is None:
            return self.backward_goto()
        if k == 18 and len(self.loop_vars) < (3 if self.func is None else 1):
            # addresses that move with a counter, over any two of the arrays
            i = "i%d" % len(self.loop_vars)
            arr, other = self.r.sample(ARRAYS + self.arrays, 2)
            if self.r.random() < 0.3:
                return self.stride_loop(i, arr, other)
            return ["for ( %s = 0 ; %s < %d ; %s ++ ) {" % (i, i, ARRAY_SIZE, i),
                    "%s[ %s ] = %s[ %s ] + %s[ 7 - %s ] ;" % (arr, i, arr, i, other, i), "}"]
        if k == 19 and self.loop_vars:  # an if that sets one variable, in a loop
            v = self.r.choice(VARS)
            arms = ["%s = %s ;" % (v, self.expr(1))]
            if self.r.random() < 0.5:
                arms += ["} else {", "%s = %s ;" % (v, self.expr(1))]
            return ["if ( %s ) {" % self.expr(1)] + arms + ["}"]
        if k == 20:
            return ["%s ;" % self.element_step()[2:-2]]
        if k == 21 and self.r.random() < 0.4:
            return self.c_declaration()
        if k == 21:
            return [self.declaration()]
        if k == 22:  # assignment operators and -- as statements
            v = self.r.choice(VARS)
            return [self.r.choice(["%s ;" % self.update(v, lambda: self.expr(1))[2:-2],
                                   "%s -- ;" % v, "-- %s ;" % v])]
        if k == 23:
            target = "%s[ %s ]" % (self.array(), self.index())
            return ["%s ;" % self.update(target, lambda: self.expr(1))[2:-2]]
        if k == 24:
            return self.r.choice([self.while_stmt, self.do_stmt, self.chain_stmt, self.printf_stmt,
                                  self.short_stmt])()
        if k == 17:  # a string's address is a full-width constant
            text = '"s%d"' % self.r.randrange(100)
            return self.r.choice([["prints %s ;" % text], ["sp = %s ;" % text, "prints sp ;"]])
        if k == 25 and self.switches < 2:
            return self.switch_stmt()
        return ["print %s ;" % self.r.choice(VARS)]

    def c_main_form(self):
        """An array of rows declared with sizes computed at run time (two or
        three, each at least 2) and used at once, its indexes masked inside
        (in a body it is the call's own); rarely, outside every function, a
        return, also of a value and under an if, which ends the program
        there (at the prompt: its line), the value's low 8 bits its status."""
        if self.func is None and self.r.random() < 0.15:
            ret = "return%s ;" % self.r.choice(["", " %s" % self.expr(2)])
            return [self.r.choice([ret, "if ( %s ) %s" % (self.condition(1), ret)])]
        m = self.r.choice(["m0", "m1"])
        sizes = ["( ( %s ) & 3 ) + 2" % self.expr(1), str(self.r.randrange(2, 5))]
        if self.r.random() < 0.3:
            sizes.append("2")
        self.r.shuffle(sizes)

        def element():
            return m + "".join("[ ( %s ) & 1 ]" % self.expr(1) for _ in sizes)
        lines = ["int %s%s ;" % (m, "".join("[ %s ]" % s for s in sizes))]
        for _ in range(self.r.randrange(1, 4)):
            lines.append(self.r.choice([
                lambda: "%s = %s ;" % (element(), self.expr(2)),
                lambda: "%s %s %s ;" % (element(), self.r.choice(UPDATES), self.expr(1)),
                lambda: "%s = %s + %s ;" % (self.var(), element(), self.expr(1)),
                lambda: "print %s ;" % element()])())
        return lines

    def c_habits(self):
        """What a C program brings: a declaration list whose parts make
        arrays (also of rows, and with an initialiser list) among names with
        and without values, a size reading the value a part before it
        assigned, its elements then used; an object-like macro on a line of
        its own (a number, a negative one, a character, an expression in
        parentheses, a name, nothing), used at once, now and then undefined
        after; printf with the length modifiers."""
        self.habits = getattr(self, "habits", 0) + 1
        k = self.r.randrange(3)
        if k == 0:
            n, a, m, b, c = ["d%d%s" % (self.habits, x) for x in "namb" + "c"]
            dims = {a: 1, m: 2, c: 1}
            rest = ["%s[ %s + 1 ]" % (a, n), "%s[ 2 ][ %s + 1 ]" % (m, n),
                    self.r.choice([b, "%s = %s" % (b, self.expr(1))]),
                    "%s[ 3 ] = { %s }" % (c, " , ".join(self.const() for _ in range(self.r.randrange(1, 4))))]
            parts = self.r.sample(rest, self.r.randrange(1, 4))
            if not any("[" in p for p in parts):
                parts.append(rest[0])
            first = ["%s = ( %s & 3 ) + 1" % (n, self.expr(1))]
            if self.r.random() < 0.3:  # an array first: the list goes on after its "}"
                first = ["%s[ 3 ] = { %s }" % (c, self.const())] + first
                parts = [p for p in parts if not p.startswith(c)]
            lines = ["int %s ;" % " , ".join(first + parts)]
            for name in [p.split("[")[0] for p in first + parts if p.split(" ")[0].endswith("[")]:
                elem = name + "".join("[ ( %s ) & 1 ]" % self.expr(1) for _ in range(dims[name]))
                lines.append(self.r.choice(["%s = %s ;" % (elem, self.expr(1)), "print %s ;" % elem]))
            return lines
        if k == 1:
            name = "M%d" % self.habits
            text = self.r.choice([self.const(), "- %s" % self.const(), "'A'", self.var(),
                                  "( %s )" % self.expr(1), ""])
            v = self.var()
            use = "%s = %s %s ;" % (v, self.expr(1), name) if text == "" else \
                self.r.choice(["%s = %s + %s ;" % (v, name, self.expr(1)), "print %s * 3 ;" % name])
            lines = ["\n#define %s %s\n" % (name, text), use]
            if self.r.random() < 0.3:
                lines += ["\n#undef %s\n" % name, "print %s ;" % name]
            return lines
        convs = self.r.sample(["%ld", "%li", "%lu", "%lx", "%lX", "%lo", "%lld", "%llu", "%zu",
                               "%zd", "%jd", "%td", "%5ld", "%-4lu", "%08llx"], self.r.randrange(1, 5))
        return ['printf( "%s\\n"%s ) ;' % ("|".join(convs), "".join(" , " + self.expr(2) for _ in convs))]

    def casts(self):
        """Casts to the word in front of operands (a variable, a constant, a
        group, a prefix operator, an element, a call's argument), where they
        change nothing and bind like unary minus; an "int const" or "long
        const" declaration of fresh names, read by a print after it."""
        cast = lambda: self.r.choice(["( int )", "( long )", "( long int )", "( const int )",
                                      "( int const )", "( const long )"])
        e = lambda: self.expr(1)
        forms = [lambda: "%s %s * %s" % (cast(), self.operand(), self.operand()),
                 lambda: "%s - %s + %s" % (cast(), self.operand(), e()),
                 lambda: "- %s ( %s )" % (cast(), e()),
                 lambda: "%s %s %s" % (cast(), cast(), self.operand()),
                 lambda: "%s[ %s ( %s & 7 ) ]" % (self.array(), cast(), e()),
                 lambda: "%s ~ %s | %s %s" % (cast(), self.operand(), cast(), self.operand())]
        v = self.var()
        if self.r.random() < 0.3:
            self.c_names = getattr(self, "c_names", 0) + 1
            name = "c%d" % self.c_names
            kind = self.r.choice(["int const", "long const", "int const long"])
            return ["%s %s = %s ;" % (kind, name, self.r.choice(forms)()), "print %s ;" % name]
        return [self.r.choice(["%s = %s ;" % (v, self.r.choice(forms)()),
                               "print %s ;" % self.r.choice(forms)()])]
    def fn_macro(self):
        """A macro with parameters on a line of its own (one parameter used
        twice, or two of them; now and then without blanks), used with
        expressions as arguments, once nested in its own use, the name
        followed by "(" on the next line now and then."""
        self.habits = getattr(self, "habits", 0) + 1
        name = "FM%d" % self.habits
        op = self.r.choice(["+", "-", "*", "^", "&", "|", "<", "=="])
        if self.r.random() < 0.5:
            head, body, args = "%s(pa)" % name, "( ( pa ) %s ( pa ) )" % op, 1
        else:
            head, body, args = "%s(pa, pb)" % name, "( ( pa ) %s ( pb ) + pa )" % op, 2
        if self.r.random() < 0.3:
            body = body.replace(" ", "")
        use = lambda inner: "%s( %s )" % (name, " , ".join([inner] + [self.expr(1) for _ in range(args - 1)]))
        v = self.var()
        lines = ["\n#define %s %s\n" % (head, body), "%s = %s ;" % (v, use(self.expr(1)))]
        lines.append(self.r.choice(["print %s ;" % use(use(self.expr(1))),
                                    "%s = %s\n( %s ) ;" % (v, name, " , ".join(self.expr(1) for _ in range(args)))]))
        return lines

    def if_stmt(self):
        lines = ["if ( %s ) {" % self.condition(3)] + self.block(self.r.randrange(1, 3))
        if self.loop_vars and self.r.random() < 0.2:
            lines.append(self.r.choice(["break ;", "continue ;"]))
        if self.r.random() < 0.5:
            lines += ["} else {"] + self.block(self.r.randrange(1, 3))
        return lines + ["}"]

    def stride_loop(self, i, arr, other):
        """A loop over every second or third element (or every k-th, k from
        1 to 4), whose counter ends beyond the bound and is printed."""
        step = self.r.choice(["2", "3", "( %s & 3 ) + 1" % self.var()])
        start = self.r.randrange(3)
        return ["k%s = %s ;" % (i, step),
                "for ( %s = %d ; %s < %d ; %s = %s + k%s ) {" % (i, start, i, ARRAY_SIZE, i, i, i),
                "%s[ %s ] = %s[ %s ] + %s ;" % (arr, i, other, i, self.expr(1)), "}",
                "print %s ;" % i]

    def loop_var(self):
        return "i%d" % len(self.loop_vars)

    def loop_body(self, i, n):
        if len(self.loop_vars) >= 3:
            return None
        self.loop_vars.append(i)
        self.loop_depth += 1
        body = self.block(self.r.randrange(1, 3)) if self.r.random() < 0.7 else [self.simple()]
        if self.func is not None and self.r.random() < 0.4:  # a body's loop left early
            jump = "if ( %s ) %s ;" % (self.condition(1), self.r.choice(["break", "continue"]))
            body.insert(self.r.choice([0, len(body)]), jump)
        self.loop_depth -= 1
        self.loop_vars.pop()
        return body

    def one_statement(self, body):
        """Whether a loop body stands without braces, which a declaration
        cannot (it is no statement of its own)."""
        return len(body) == 1 and not body[0].startswith(("int ", "long ")) and self.r.random() < 0.5

    def while_stmt(self):
        i, n = self.loop_var(), self.r.randrange(1, 5)
        body = self.loop_body(i, n)
        if body is None:
            return ["print %s ;" % self.expr(2)]
        count = "%s ++ < %d" % (i, n)
        if self.r.random() < 0.3:  # the condition runs an assignment first
            count = "%s = %s , %s" % (self.var(), self.expr(1), count)
        head = "%s = 0 ; while ( %s )" % (i, count)
        if self.one_statement(body):
            return [head + " " + body[0]]
        return [head + " {"] + body + ["}"]

    def do_stmt(self):
        i, n = self.loop_var(), self.r.randrange(1, 5)
        body = self.loop_body(i, n)
        if body is None:
            return ["print %s ;" % self.expr(2)]
        tail = "while ( ++ %s < %d ) ;" % (i, n)
        if self.one_statement(body):
            return ["%s = 0 ; do %s %s" % (i, body[0], tail)]
        return ["%s = 0 ; do {" % i] + body + ["} " + tail]

    def simple(self):
        """One statement on one line, for a body without braces: an
        assignment, a print, a break or continue in a loop, or an if of one
        statement with or without its else."""
        k = self.r.randrange(6)
        if k == 0 and self.loop_vars:
            return "if ( %s ) %s ;" % (self.expr(1), self.r.choice(["break", "continue"]))
        if k == 1:
            s = "if ( %s ) %s" % (self.expr(1), self.simple())
            if self.r.random() < 0.5:
                s += " else " + self.simple()
            return s
        if k == 2:
            return "print %s ;" % self.expr(2)
        return "%s = %s ;" % (self.r.choice(VARS), self.expr(2))

    def short_stmt(self):
        """A for loop or an if whose body is one statement without braces."""
        if self.loop_vars and len(self.loop_vars) < 3 and self.r.random() < 0.5:
            i = self.loop_var()
            self.loop_vars.append(i)
            body = self.simple()
            self.loop_vars.pop()
            return ["for ( %s ; %s < %d ; %s ++ ) %s" % (self.for_init(i, 0), i, self.r.randrange(1, 4),
                                                         i, body)]
        return [self.simple()]

    def chain_stmt(self):
        """An else-if chain, with blocks or with one statement per arm."""
        arms = self.r.randrange(1, 5)
        if self.r.random() < 0.5:
            line = "if ( %s ) %s" % (self.condition(), self.simple())
            for _ in range(arms):
                line += " else if ( %s ) %s" % (self.condition(), self.simple())
            if self.r.random() < 0.5:
                line += " else " + self.simple()
            return [line]
        lines = ["if ( %s ) {" % self.expr(2)] + self.block(1)
        for _ in range(arms):
            lines += ["} else if ( %s ) {" % self.condition()] + self.block(1)
        if self.r.random() < 0.5:
            lines += ["} else {"] + self.block(1)
        return lines + ["}"]

    switches = 0  # switches around the statement being made

    def case_value(self, v):
        """A constant whose value is v: the number, or an expression of
        numbers and characters that makes it."""
        k = self.r.randrange(6)
        if k == 0:
            a = self.r.randrange(-5, 6)
            return "( %d + %d )" % (a, v - a) if a >= 0 and v - a >= 0 else "%d - %d" % (v + 9, 9)
        if k == 1:
            return "~ %d" % (-v - 1) if v < 0 else "~ - %d" % (v + 1)
        if k == 2 and v % 2 == 0:
            return "%s << 1" % (v // 2) if v >= 0 else "- ( %d << 1 )" % (-v // 2)
        if k == 3:
            return "'A' - %d" % (65 - v)
        return str(v) if v >= 0 else "- %d" % -v

    def switch_stmt(self):
        """A switch over a small range of values, its cases with distinct
        constant labels (in any form a constant takes, an enum's constants
        among them), falling through or
        leaving with break (also from inside an if), default anywhere or
        nowhere, a case's statements in a block now and then, switches
        inside; each label stands in front of the first
        line of what follows it."""
        value = self.r.choice(["( %s & 15 )" % self.expr(1), "( %s %% 9 )" % self.expr(1),
                               self.var(), self.expr(2)] + self.loop_vars)
        cases = self.r.sample(range(-8, 17), self.r.randrange(1, 12))
        labels, enum = [], []
        for v in cases:  # now and then the constant of an enum in front of the switch
            label = self.case_value(v)
            if self.r.random() < 0.2:
                self.enum_names = getattr(self, "enum_names", 0) + 1
                enum.append("e%d = %s" % (self.enum_names, label))
                label = "e%d" % self.enum_names
            labels.append("case %s :" % label)
        if self.r.random() < 0.6:
            labels.insert(self.r.randrange(len(labels) + 1), "default :")
        self.switches += 1
        lines, pending = ["switch ( %s ) {" % value], []
        if enum:
            lines[0] = "enum { %s } ; %s" % (" , ".join(enum), lines[0])
        for label in labels:
            pending.append(label)
            body = self.block(self.r.randrange(0, 3)) if self.r.random() < 0.8 else []
            if self.r.random() < 0.2:
                body.insert(0, "if ( %s ) break ;" % self.condition(1))
            if self.r.random() < 0.6:
                body.append("break ;")
            if body and self.r.random() < 0.2:  # the case's statements in a block
                body = ["{"] + body + ["}"]
            if body:
                body[0] = " ".join(pending + [body[0]])
                lines += body
                pending = []
        self.switches -= 1
        return lines + [" ".join(pending + ["}"])]

    def printf_stmt(self):
        convs = self.r.sample(["%d", "%i", "%u", "%x", "%X", "%o", "%c", "%5d", "%-6d", "%05d",
                               "%+d", "% d", "%.3d", "%8.4x", "%-3u", "%%"], self.r.randrange(1, 5))
        values = [c for c in convs if c != "%%"]
        fmt = "|".join(convs)
        if self.r.random() < 0.3:
            fmt += " %s"
        args = [self.expr(2) if c != "%c" else "( ( %s & 63 ) + 48 )" % self.expr(1) for c in values]
        if fmt.endswith("%s"):
            args.append('"str"')
        return ["printf( \"%s\\n\" %s ) ;" % (fmt, "".join(" , " + a for a in args))]

    def for_init(self, i, v):
        """A for header's first part: "i = v", or a declaration of i,
        sometimes with a second declarator, with or without a value; in a
        function that one is a new local, which hides the global from there
        on (the loop counters are locals declared before)."""
        if self.r.random() >= 0.3:
            return "%s = %d" % (i, v)
        decl = "int %s = %d" % (i, v)
        if self.r.random() < 0.3:
            decl += " , " + self.r.choice(NAMES)
            if self.r.random() < 0.5:
                decl += " = " + self.expr(1)
        return decl

    def for_stmt(self):
        i = "i%d" % len(self.loop_vars)
        n = self.r.randrange(1, 6 if not self.loop_vars else 4)
        init, step = self.for_init(i, 0), "%s ++" % i
        if self.r.random() < 0.2 and not init.startswith("int "):
            init += " , %s = %s" % (self.var(), self.expr(1))
        if self.r.random() < 0.2:
            step += " , %s = %s" % (self.var(), self.expr(1))
        head = "for ( %s ; %s < %d ; %s ) {" % (init, i, n, step)
        if self.r.random() < 0.3:
            head = "for ( %s ; %s > 0 ; %s = %s - 1 ) {" % (self.for_init(i, n), i, i, i)
        elif self.r.random() < 0.2:
            head = "for ( %s ; %s < %d && ( %s ) ; %s ++ ) {" % (self.for_init(i, 0), i, n,
                                                               self.condition(1), i)
        unroll = []
        if self.r.random() < 0.15:
            unroll = ["unroll( %d )" % self.r.randrange(1, 3)]
        self.loop_vars.append(i)
        self.loop_depth += 1
        body = self.block(self.r.randrange(1, 4))
        after = []
        if self.r.random() < 0.1:  # a goto out of the loop, and out of the loops in it
            after = ["%s :" % self.label()]
            jump = "if ( %s ) goto %s ;" % (self.condition(1), after[0][:-2])
            body.insert(self.r.choice([0, len(body)]), jump)
        self.loop_depth -= 1
        self.loop_vars.pop()
        # An unroll request goes to the innermost loop and leaves labels out
        # of the copies: unroll only bodies without loops and gotos.
        if any(b.startswith("for") or "goto" in b or b.endswith(" :") for b in body):
            unroll = []
        return unroll + [head] + body + ["}"] + after

    def label(self):
        """Any token can be a label: a name, a number that the program also
        uses as a constant, or a string."""
        self.labels += 1
        return self.r.choice(["L%d", "%d", '"L%d"']) % self.labels

    def forward_goto(self):
        lab = self.label()
        return (["if ( %s ) goto %s ;" % (self.condition(), lab)] + self.block(self.r.randrange(1, 3))
                + ["%s :" % lab])

    def backward_goto(self):
        lab = self.label()
        g = "g%d" % self.counters
        self.counters += 1
        body = self.block(self.r.randrange(1, 3))
        self.counters -= 1
        return (["%s = 0 ;" % g, "%s :" % lab] + body +
                ["%s = ( %s + 1 ) ;" % (g, g), "if ( %s < %d ) goto %s ;" % (g, self.r.randrange(2, 4), lab)])

    def twin_function(self, k):
        """Function k as a base case and two bounded self-calls in one
        return, as fib is (the optimizing tier puts a copy of the body in
        place of a self-call, and counts the depth once for both calls)."""
        name = "f%d" % k
        self.funcs.append((name, False, True, False))
        self.func, self.params, self.arrays = k, ["p0"], []
        calls = ["%s( dp - 1 , %s )" % (name, self.expr(1)) for _ in range(2)]
        op = self.r.choice(["+", "-", "*", "^"])
        lines = ["int %s( int dp , int p0 ) {" % name,
                 "if ( dp <= 0 ) { return %s ; }" % self.expr(1),
                 "return %s %s %s ;" % (calls[0], op, calls[1]), "}"]
        self.func, self.params = None, []
        return " ".join(lines)

    def function(self, k):
        """The definition of function k as one line: its loop counters are
        locals of its own, and so are the names its declarations take."""
        if self.r.random() < 0.15:
            return self.twin_function(k)
        name = "f%d" % k
        array, value = self.r.random() < 0.4, self.r.random() < 0.8
        small = self.r.random() < 0.4
        self.funcs.append((name, array, value, small))
        self.func = k
        self.params = ["p0"]
        self.arrays = ["q"] if array else []
        head = "%s %s( int dp , int p0%s ) {" % ("int" if value else "void", name,
                                                  " , int q[]" if array else "")
        lines = [head, "int i0 , i1 , i2 ;"]
        if self.r.random() < 0.4:
            lines.append("int la[%d] ;" % ARRAY_SIZE)
            self.arrays.append("la")
        if self.r.random() < 0.5:
            hidden = self.r.choice(NAMES)
            lines.append("int %s = %s ;" % (hidden, self.expr(2)))
            self.params.append(hidden)
        self.budget = self.r.randrange(1, 3) if small else self.r.randrange(3, 7)
        lines += self.block(1 if small else self.r.randrange(1, 4))
        if value and self.r.random() < 0.8:
            lines.append("return %s ;" % self.expr(2))
        lines.append("}")
        self.func, self.params, self.arrays = None, [], []
        return " ".join(lines)

    def program(self):
        """Returns the program as prompt lines (balanced blocks per line)."""
        lines = ["aSeed( %d ) ;" % self.r.randrange(1, 1 << 31)]
        for k in range(self.r.choice([0, 0, 1, 2, 3])):
            lines.append(self.function(k))
        if self.r.random() < 0.3:
            lines.append("optmode 1 ;")
        if self.r.random() < 0.3:
            lines += ["/* a comment { over", "two lines */ print %s ;" % self.r.choice(VARS)]
        if self.r.random() < 0.5:
            names = VARS + ["i0", "i1", self.const(), '"s1"', self.r.choice(TEMP_NAMES)]
            regs = self.r.sample(names, self.r.randrange(1, 5))
            lines.append("regVar( 0 , %s ) ;" % " , ".join(regs))
        decl = "int %s[%d]" % (ARRAYS[0], ARRAY_SIZE)
        if self.r.random() < 0.5:
            decl += " = { %s }" % " , ".join(self.const() for _ in range(ARRAY_SIZE))
        lines.append(decl + " ;")
        lines.append("int %s[%d] ;" % (ARRAYS[1], ARRAY_SIZE))
        if self.r.random() < 0.3:
            lines.append("print %s ;" % self.r.choice(TEMP_NAMES))
        for _ in range(self.r.randrange(2, 6)):
            self.budget = self.r.randrange(4, 12)
            group = self.block(self.r.randrange(1, 5))
            group.append("print %s ;" % self.r.choice(VARS))
            lines.append(" ".join(group))
            if self.r.random() < 0.1:  # the next groups in the other tier
                lines.append("optlevel %d ;" % self.r.choice([1, 2]))
        lines.append("print %s ; print %s[ %d ] ;" % (" ; print ".join(VARS), ARRAYS[1],
                                                       self.r.randrange(ARRAY_SIZE)))
        return lines


def make_program(seed, k, width="64"):
    """Program k of the seed for runner64 or runner32: the same shape for
    both, the wide literals of that word."""
    rnd = random.Random("%d/%d" % (seed, k))
    return Generator(rnd, width).program(), rnd.random() < 0.5


def run_one(runner, mode, lines, prompt, workdir, tag):
    """Runs the program in one (code mode, tier) pair; returns (status, stdout
    and stderr)."""
    code_mode, tier = mode
    head = "codemode %d ;" % code_mode
    options = ["-O"] if tier else []
    path = None
    if prompt:
        args, data = [runner] + options, ("\n".join([head] + lines) + "\n").encode()
    else:
        path = os.path.join(workdir, "%s.c" % tag)
        with open(path, "w") as f:
            f.write("\n".join([head] + lines) + "\n")
        args, data = [runner] + options + [path], b""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    try:
        p = subprocess.run(args, input=data, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=TIMEOUT, env=env)
        # Location notes name the file, which differs from mode to mode.
        return p.returncode, p.stdout.replace(path.encode(), b"PROGRAM") if path else p.stdout
    except subprocess.TimeoutExpired:
        return "timeout", b""


def check(runners, seed, k, workdir):
    """Returns None when every mode agrees, else a report."""
    for width, runner in runners.items():
        lines, prompt = make_program(seed, k, width)
        results = {}
        for mode in MODES[width]:
            tag = "p%d_%s_%d%s" % (k, width, mode[0], "O" if mode[1] else "")
            results[mode] = run_one(runner, mode, lines, prompt, workdir, tag)
        want = results[MODES[width][0]]
        for mode, got in results.items():
            if got != want:
                return (k, width, mode, lines, prompt, want, got)
    return None


def report(failure, keep):
    k, width, mode, lines, prompt, want, got = failure
    os.makedirs(keep, exist_ok=True)
    path = os.path.join(keep, "diff_fail_%d.c" % k)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    name = "mode %d%s" % (mode[0], " -O" if mode[1] else "")
    print("MISMATCH program %d (%s) runner%s %s vs mode 0; program in %s" %
          (k, "prompt" if prompt else "batch", width, name, path))
    print("mode 0: status %s\n%s" % (want[0], want[1].decode(errors="replace")[-2000:]))
    print("%s: status %s\n%s" % (name, got[0], got[1].decode(errors="replace")[-2000:]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner64", required=True)
    ap.add_argument("--runner32", required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("-j", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--keep", default=tempfile.gettempdir())
    ap.add_argument("--show", type=int, default=-1)
    a = ap.parse_args()
    if a.show >= 0:
        lines, prompt = make_program(a.seed, a.show)
        print("// run %s" % ("line by line at the prompt" if prompt else "as one batch file"))
        print("\n".join(lines))
        return 0
    runners = {"64": a.runner64, "32": a.runner32}
    with tempfile.TemporaryDirectory() as workdir, ThreadPoolExecutor(a.j) as pool:
        failures = [f for f in pool.map(lambda k: check(runners, a.seed, k, workdir), range(a.count)) if f]
    for f in failures[:5]:
        report(f, a.keep)
    print("diff: %d programs, %d mismatches" % (a.count, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
