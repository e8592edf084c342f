// The bytecode encoding shared by the interpreter, the buffer preparation,
// the disassembler and the data-file loader.
//
// Code is a sequence of 32-bit little-endian words at 4-byte aligned
// offsets. A word whose opcode byte has bit 0x40 set is followed by one
// operand whose size the operand-size table gives for the word's first
// data-type nibble; every other word stands alone. So an instruction is
// always 4 bytes or 4 + operand size, and nothing else decides its length.
#pragma once

#include <cstdint>
#include <cstring>

// Form bits of the opcode byte (bits 24-31 of the word).
inline constexpr uint32_t VM_WORD_TYPED = 0x80000000u;   // one data-type nibble
inline constexpr uint32_t VM_WORD_OPERAND = 0x40000000u; // an operand follows
inline constexpr uint32_t VM_WORD_BRANCH = 0x20000000u;  // bits 0-22: word offset
inline constexpr uint32_t VM_BRANCH_OFFSET_MASK = 0x7FFFFFu;
inline constexpr uint32_t VM_PUSHENV_STRUCT = 0x800000u; // pushenv: the environment is a struct value

inline constexpr int VM_HANDLER_COUNT = 32;

// Opcode bytes.
enum : uint8_t {
    VM_OP_POPV = 0x05,
    VM_OP_CONV = 0x07,
    VM_OP_MUL = 0x08,
    VM_OP_DIV = 0x09,
    VM_OP_REM = 0x0A,
    VM_OP_MOD = 0x0B,
    VM_OP_ADD = 0x0C,
    VM_OP_SUB = 0x0D,
    VM_OP_AND = 0x0E,
    VM_OP_OR = 0x0F,
    VM_OP_XOR = 0x10,
    VM_OP_NEG = 0x11,
    VM_OP_NOT = 0x12,
    VM_OP_SHL = 0x13,
    VM_OP_SHR = 0x14,
    VM_OP_SET = 0x15,
    VM_OP_POP = 0x45,
    VM_OP_PUSHV = 0x80,
    VM_OP_PUSHI = 0x84,
    VM_OP_DUP = 0x86,
    VM_OP_CALLV = 0x99,
    VM_OP_RET = 0x9C,
    VM_OP_EXIT = 0x9D,
    VM_OP_POPZ = 0x9E,
    VM_OP_B = 0xB6,
    VM_OP_BT = 0xB7,
    VM_OP_BF = 0xB8,
    VM_OP_PUSHENV = 0xBA,
    VM_OP_POPENV = 0xBB,
    VM_OP_PUSH = 0xC0,
    VM_OP_PUSHLOC = 0xC1,
    VM_OP_PUSHGLB = 0xC2,
    VM_OP_PUSHBLTN = 0xC3,
    VM_OP_CALL = 0xD9,
    VM_OP_BREAK = 0xFF,
};

// Handler numbers (the low five bits of the opcode byte).
enum : int32_t {
    VM_HANDLER_PUSH = 0,
    VM_HANDLER_POP = 5,
    VM_HANDLER_DUP = 6,
    VM_HANDLER_CONV = 7,
    VM_HANDLER_MUL = 8,
    VM_HANDLER_NEG = 17,
    VM_HANDLER_NOT = 18,
    VM_HANDLER_SET = 21,
    VM_HANDLER_BT = 23,
    VM_HANDLER_BF = 24,
    VM_HANDLER_CALL = 25,
    VM_HANDLER_PUSHENV = 26,
    VM_HANDLER_POPENV = 27,
    VM_HANDLER_RET = 28,
    VM_HANDLER_POPZ = 30,
    VM_HANDLER_POPZ_OR_BREAK = 31, // popz, or the break forms when the opcode is 0xFF
};

// Data-type nibbles.
enum : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT = 2,
    VM_TYPE_LONG = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNSET = 9,
    VM_TYPE_IMMEDIATE = 15,
};

// Comparison kinds of `set` (bits 8-11).
enum : int32_t {
    VM_CMP_LT = 1,
    VM_CMP_LE = 2,
    VM_CMP_EQ = 3,
    VM_CMP_NE = 4,
    VM_CMP_GE = 5,
    VM_CMP_GT = 6,
};

// Break sub-operations (bits 0-15, signed).
enum : int32_t {
    VM_BREAK_BREAKPOINT = 0,
    VM_BREAK_CHKINDEX = -1,
    VM_BREAK_PUSHAF = -2,
    VM_BREAK_POPAF = -3,
    VM_BREAK_PUSHAC = -4,
    VM_BREAK_SETOWNER = -5,
    VM_BREAK_ISSTATICOK = -6,
    VM_BREAK_SETSTATIC = -7,
    VM_BREAK_SAVEAREF = -8,
    VM_BREAK_RESTOREAREF = -9,
    VM_BREAK_ISNULLISH = -10,
    VM_BREAK_PUSHREF = -11,
};
// The word the debugger plants over a breakpoint's instruction.
inline constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;

// The variable-reference word of a variable access.
inline constexpr uint32_t VM_VARREF_ID_MASK = 0x7FFFFFFu;
inline constexpr uint32_t VM_VARREF_CREATE = 0x10000000u;    // a local read makes the variable an array
inline constexpr uint32_t VM_VARREF_IMMEDIATE = 0x20000000u; // target = the instruction's bits 0-15
inline constexpr uint32_t VM_VARREF_ADD_ID_BASE = 0x40000000u;
inline constexpr uint32_t VM_VARREF_NO_INDEX = 0x80000000u;

// Instance targets.
enum : int32_t {
    VM_TARGET_SELF = -1,
    VM_TARGET_OTHER = -2,
    VM_TARGET_ALL = -3,
    VM_TARGET_NOONE = -4,
    VM_TARGET_GLOBAL = -5,
    VM_TARGET_BUILTIN = -6,
    VM_TARGET_LOCAL = -7,
    VM_TARGET_LOCALS_OR_SELF = -8,
    VM_TARGET_STACK = -9,
    VM_TARGET_CONTAINER_KEY = -10,
    VM_TARGET_ARGUMENT = -13,
    VM_TARGET_UNSET = -14,
    VM_TARGET_ARGUMENT_BUILTIN = -15,
    VM_TARGET_STATIC = -16,
};

// Function ids of `call`.
inline constexpr int32_t VM_SCRIPT_ID_BASE = 100000;
inline constexpr int32_t VM_EXTENSION_ID_BASE = 500000;
inline constexpr int32_t VM_SCRIPT_ID_ON_STACK = 499999;

inline constexpr int32_t kVMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

inline uint8_t VM_OpcodeByte(uint32_t word) { return uint8_t(word >> 24); }
inline int32_t VM_HandlerIndex(uint32_t word) { return int32_t((word >> 24) & 31); }
inline uint32_t VM_FirstType(uint32_t word) { return (word >> 16) & 15; }
inline uint32_t VM_SecondType(uint32_t word) { return (word >> 20) & 15; }
inline uint8_t VM_TypeByte(uint32_t word) { return uint8_t(word >> 16); }
inline int32_t VM_CompareKind(uint32_t word) { return int32_t((word >> 8) & 15); }
inline int32_t VM_Immediate(uint32_t word) { return int16_t(word & 0xFFFF); }

// The two-operand arithmetic and bit operators (mul to shr, but neg and not).
inline bool VM_IsBinaryOperator(uint8_t opcode)
{
    return opcode >= VM_OP_MUL && opcode <= VM_OP_SHR && opcode != VM_OP_NEG && opcode != VM_OP_NOT;
}

// pop.e, the swap form of pop: the bytes of the entry that moves (by the
// source nibble), the distance it moves down, and how far the stack pointer
// moves after.
inline int32_t VM_SwapEntryBytes(uint32_t word)
{
    switch ((word >> 20) & 15) {
    case VM_TYPE_DOUBLE: case VM_TYPE_LONG: case VM_TYPE_STRING: return 8;
    case VM_TYPE_VARIABLE: return 16;
    case VM_TYPE_FLOAT: case VM_TYPE_INT: case VM_TYPE_BOOL: return 4;
    default: return 0;
    }
}
inline int32_t VM_SwapDistance(uint32_t word) { return int32_t(int8_t(word & 0xFF)) * 4; }
inline int32_t VM_SwapStackMove(uint32_t word) { return int32_t(int8_t((word >> 8) & 0xFF)) * 4; }

// Bytes of code the instruction starting with this word occupies.
inline int32_t VM_InstructionLength(uint32_t word)
{
    return (word & VM_WORD_OPERAND) != 0 ? 4 + kVMOperandSizes[VM_FirstType(word)] : 4;
}

// The signed word count of a branch-form word (bit 23 is not part of it).
inline int32_t VM_BranchWords(uint32_t word) { return int32_t(word << 9) >> 9; }
// The code offset a branch at `offset` goes to.
inline int32_t VM_BranchTarget(int32_t offset, uint32_t word) { return offset + 4 * VM_BranchWords(word); }

inline uint32_t VM_ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}
inline uint64_t VM_ReadWord64(const uint8_t* at)
{
    uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}
