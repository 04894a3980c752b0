// The machine registers as operand descriptors name them, and the x86
// condition codes that the compares' rows of the opcode table carry. The
// register form of a descriptor ((register << 16) | DESC_REG) that regVar
// gives a variable carries one of these numbers, and the native back end
// encodes them as they are. The numbers are those of the x86 instruction encoding: the low three
// bits go into ModRM, SIB or the opcode, the fourth into a REX bit; r8 to
// r15 exist in 64-bit code only.
//
// The header depends on nothing, so that the compiler can name a register
// or a condition without seeing the back end, and the back end's vocabulary
// (x86_vocab.h) takes both from here.
#pragma once
#include <stdint.h>

// clang-format off
enum X86Reg : uint8_t {
  RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI,
  R8, R9, R10, R11, R12, R13, R14, R15,
  X86_REG_COUNT,
  X86_NO_REG = 255,
};
// clang-format on
static_assert(R15 == 15 && X86_REG_COUNT == 16, "x86 register numbers");

// Condition numbers of jcc and setcc (the low nibble of their opcodes),
// with the suffix of their assembly names: X(name, suffix).
// clang-format off
#define X86_CONDS(X)                                                              \
  X(CC_O, "o") X(CC_NO, "no") X(CC_B, "b") X(CC_AE, "ae") X(CC_E, "e")            \
  X(CC_NE, "ne") X(CC_BE, "be") X(CC_A, "a") X(CC_S, "s") X(CC_NS, "ns")          \
  X(CC_P, "p") X(CC_NP, "np") X(CC_L, "l") X(CC_GE, "ge") X(CC_LE, "le") X(CC_G, "g")
// clang-format on
#define X86_COND_ENUM(name, suffix) name,
enum X86Cond : uint8_t { X86_CONDS(X86_COND_ENUM) X86_COND_COUNT };
#undef X86_COND_ENUM
static_assert(CC_E == 0x4 && CC_L == 0xc && CC_G == 0xf, "x86 condition numbers");

constexpr unsigned regBit(int reg) { return 1u << reg; }
// r8 to r15: reached through a REX extension bit.
constexpr bool isHighReg(int reg) { return reg > 7 && reg < X86_REG_COUNT; }
