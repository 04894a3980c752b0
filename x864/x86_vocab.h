// The x86 vocabulary of the native back end: register numbers and
// condition codes (the compiler's, registers.h, since operand descriptors
// carry the registers and the compares' rows their conditions), the
// operation numbers of the opcode groups, the value kinds of
// instruction records and the kinds of fix-up. Every part of the back end
// (templates, expansion, encoder, finishing) names these numbers from here;
// template texts keep writing them as hexadecimal digits, which are the
// same numbers.
//
// The header depends on nothing but registers.h.
#pragma once
#include <stdint.h>

#include "../compiler/registers.h"

// Operation numbers within the opcode groups: the ModRM reg field of the
// group opcodes, and the ext of the template operations that use them.
// clang-format off
enum X86AluOp : uint8_t {  // group 1 and the two-operand forms (op 8)
  ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP,
};
enum X86Grp3Op : uint8_t {  // F7 (ops 10 and 18)
  GRP3_NOT = 2, GRP3_NEG = 3, GRP3_MUL = 4, GRP3_IMUL = 5, GRP3_DIV = 6, GRP3_IDIV = 7,
};
enum X86ShiftOp : uint8_t {  // D1, D3, C1 (ops 14 and 15)
  SHIFT_SHL = 4, SHIFT_SHR = 5, SHIFT_SAR = 7,
};
enum X86Grp5Op : uint8_t {  // FF
  GRP5_CALL = 2, GRP5_JMP = 4,
};
// Second opcode byte A0 + ext after 0F (ops 19 and 20): shrd by an
// immediate (AC) and by cl (AD), bt r/m, imm8 (BA, with BT_IMM_GROUP in the
// reg field).
enum X86Op0F : uint8_t {
  OP0F_SHRD_IMM = 0xc, OP0F_SHRD_CL = 0xd, OP0F_BT_IMM = 0x1a,
};
enum { OP0F_EXT_BASE = 0xa0, BT_IMM_GROUP = 4, OP0F_CMOV = 0x40 };
// cmov<cc> is 0F 40+cc, below A0: its ext is the byte's distance from A0
// modulo 256, which the encoder's 8-bit sum A0 + ext turns back into 40+cc.
constexpr uint8_t op0fCmovExt(int cc) { return (uint8_t)(OP0F_CMOV + cc - OP0F_EXT_BASE); }
static_assert((uint8_t)(OP0F_EXT_BASE + op0fCmovExt(CC_E)) == 0x44, "cmove is 0F 44");
// clang-format on

// What the value of a record's disp or target stands for.
enum X864ValueKind : uint8_t {
  KIND_PLAIN = 0,    // a number
  KIND_LABEL = 1,    // a label token: a relative field with a fix-up
  KIND_ADDRESS = 2,  // an absolute machine address, such as a built-in's entry
};

// Fix-up entries: the width of the relative field that the fix-up pass
// writes once every record's length is final.
enum X864FixupKind {
  FIXUP_REL8 = 0,
  FIXUP_REL32 = 1,
};

// The signed ranges of 8-bit and 32-bit fields: immediates, displacements
// and branch distances all fit by these.
constexpr bool fitsInt8(int64_t v) { return v >= INT8_MIN && v <= INT8_MAX; }
constexpr bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
