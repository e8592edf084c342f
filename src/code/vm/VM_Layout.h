// The kinds of the value stack's entries, as the code leaves them.
//
// The stack keeps no types: an entry is 4, 8 or 16 bytes as the instruction
// that pushed it says, and the handlers trust the instruction that takes it.
// Code that pushes raw bits and takes them as a string or a value would make
// the handler follow those bits as a pointer, so the kinds are worked out
// from the code instead: the walk follows every path of a code entry from
// its start, keeping the kind of every entry each instruction pushes and
// takes. The data-file load uses it to refuse code that could take an entry
// of the wrong kind; the unwinder uses it to release what a frame still
// holds when an error leaves it. Neither costs the run loop anything.
//
// Invariants of a walk that succeeds: every instruction that can be reached
// finds on the stack the kinds it takes, paths that meet bring the same
// kinds, a raw entry is never copied into an owning one, an owning entry is
// never copied twice, an instance target taken off the stack is a constant
// of the code, and the code never ends with a raw entry on top (the run's
// result is read there as a value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class VMEntryKind : uint8_t { Raw4, Raw8, String, Value, WithRecord };

struct VMStackEntry {
    VMEntryKind kind;
    bool constant; // a number the code itself gives (push.i, and that number converted to a value)
    int32_t value;
};
using VMLayout = std::vector<VMStackEntry>;

// Bytes of one entry; 0 for a with-record, whose size the run decides.
int32_t VMLayout_EntryBytes(VMEntryKind kind);

struct VMLayoutProblem {
    int32_t offset;   // the instruction, or the code's end
    const char* what; // why the code cannot run there
};

// Follows the code from `start` along every path, the catch handlers of its
// tries included (the try hook's two arguments must be constants of the
// code: the handler offsets, -1 for none). False with the first problem.
bool VMLayout_Check(const uint8_t* words, int32_t size, int32_t start, VMLayoutProblem* problem);

// The layout on arrival at `target` (an instruction of the code, or its end),
// as the walk from `start` first brings it; false when the walk cannot reach
// it.
bool VMLayout_At(const uint8_t* words, int32_t size, int32_t start, int32_t target, VMLayout* out);

// How many entries at the bottom of the layout the instruction leaves as they
// are (those below every entry it takes), whatever it does; 0 when it cannot
// run on the layout.
size_t VMLayout_Untouched(const VMLayout& layout, uint32_t word, const uint8_t* operand);
