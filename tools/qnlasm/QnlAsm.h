// qnlasm: an assembler for the interpreter's bytecode, reading the text the
// disassembler writes.
//
// One instruction per line, in the listing's own words:
//
//     [label:] mnemonic [operand] [{annotation ...}] [; comment]
//
//   - mnemonic: the listing's mnemonic with its type suffixes ("push.d",
//     "add.i.v", "call.i", "b", "chkindex");
//   - operand: as the listing prints it: numbers ("%d", "%f"), "true" and
//     "false", "$name$" (a variable by name, immediate target; after
//     "push.b", a built-in variable's name, written as the index the
//     engine's registration table gives it, so Variable_BuiltIn_Init must
//     have run) or "$unknown$" (target on the stack), "\"text\"" (a
//     string-table entry, or a debugger-expression string for ".ds"; \n in
//     it is a line end
//     and \\ a backslash, both of which the listing prints as they are), a
//     built-in's name for "call.i"; branch targets as "0x%08x" or a label;
//   - annotations set what the listing does not show: imm=N (bits 0-15: the
//     target, argument count, counts), t2=N (the second nibble of one-suffix
//     forms), cmp=lt|le|eq|ne|ge|gt (bits 8-11), id=N (the variable id of a
//     "$unknown$" reference; on a named one, the id the word carries
//     instead of the name's, left unbound: "$argument$ {imm=-13 id=1}"
//     reads argument 1), and the reference flags noindex (bit 31), add
//     (bit 30), create (bit 28); flag23 sets bit 23 of a branch word; op=0xNN
//     forces the opcode byte;
//   - ".pos N" maps the next instruction to source position N in the debug
//     table; ".locals N" and ".args N" give the code entry's counts of
//     locals and declared arguments (0 without them).
// Every line of a program, with its annotations, comment and labels taken
// away and label operands written as the listing writes targets, is the
// listing's text for that instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qnlasm {

struct AsmError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns names into ids. Variables without an id get 100000 + the order of
// their first use; built-ins must be defined (or written as numbers); string
// texts go into the program's own list unless a pool is given.
struct Names {
    std::map<std::string, int32_t> variables;
    std::map<std::string, int32_t> functions;
    // Where ".s" texts go: answers the string-table index of a text. Empty:
    // the program's own string list.
    std::function<int32_t(const std::string&)> stringPool;
    // Names are bound when a data file loads: a "call.i" of a name that is
    // not in `functions` assembles (with id 0) and is left to the loader.
    bool bindAtLoad = false;
};

// A variable or function named in the program, for the name-binding chunks:
// the instruction's offset (the reference word follows it).
struct Reference {
    int32_t offset;
    std::string name;
    bool isFunction;
};

struct DebugEntry {
    int32_t codeOffset;
    int32_t sourcePosition;
};

struct Line {
    int32_t offset;      // code offset of the instruction
    std::string listing; // the listing's text for it (mnemonic and operand)
};

struct Program {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;           // ".s" texts by index (own list)
    std::vector<std::string> expressionStrings; // ".ds" texts by index
    std::vector<DebugEntry> debugTable;
    uint16_t locals = 0;
    uint16_t arguments = 0;
    std::vector<Reference> references; // in code order
    std::vector<Line> lines;
    // The debug table as the code object carries it: 8-byte entries.
    std::vector<uint8_t> DebugTableBytes() const;
    // The string list as the game's string table: each entry a u32 length
    // followed by the text and a zero; entry pointers in Table().
    std::vector<uint8_t> stringStorage;
    std::vector<const uint8_t*> StringTable() const;
};

// Assembles a program; throws AsmError naming the line for bad input.
// names: looked up and extended (new variables are added to it).
Program Assemble(const std::string& text, Names& names);

} // namespace qnlasm
