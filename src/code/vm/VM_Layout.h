// The kinds of the value stack's entries, as the code leaves them.
//
// The stack keeps no types: an entry is 4, 8 or 16 bytes as the instruction
// that pushed it says, and the handlers trust the instruction that takes it.
// Code that pushes raw bits and takes them as a string or a value would make
// the handler follow those bits as a pointer, so the kinds are worked out
// from the code instead: one pass over a code entry from its start finds
// the kind of every entry each instruction finds on the stack. The data-file load uses it to refuse code that could take an entry
// of the wrong kind; the unwinder uses it to release what a frame still
// holds when an error leaves it. Neither costs the run loop anything.
//
// Invariants of a pass that succeeds: every instruction that can be reached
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

// One entry of a layout table: `entry` on top of the layout `below` (kEmpty
// for none); bytes: of this entry and every entry below it, a with-record as
// its larger form.
struct VMLayoutNode {
    VMStackEntry entry;
    int32_t below;
    int32_t bytes;
};

// The layouts of every instruction of one code entry, as the code runs from
// one start, found by one pass over the code: each instruction keeps one
// layout (paths that meet merge theirs: a number is a constant only where
// every path brings the same), an instruction is followed again only when
// its layout loses a constant, and after a few such losses it loses them
// all, so no instruction is followed more than a fixed number of times.
// Equal layouts are one node, so meeting paths compare in one step where
// they agree. The pass's work is bounded by a budget proportional to the
// code's length: code that would need more fails with "code whose stack the
// load cannot follow to its end".
class CLayoutTable {
public:
    // Runs the pass over `size` bytes of code from `start` (the try hook's
    // two arguments must be constants of the code: the handler offsets, -1
    // for none). False with the first problem; the table is then empty.
    bool Find(const uint8_t* words, int32_t size, int32_t start);
    // The layout on arrival at `offset` (an instruction, or the code's end),
    // bottom first; false where the pass never reaches it, or where paths
    // run off the code's end with different entries.
    bool At(int32_t offset, VMLayout* out) const;

    int32_t Start() const { return m_start; }
    // Entries pushed, taken, compared or looked at, and instructions
    // followed: the pass's work.
    int64_t Steps() const { return m_steps; }
    const VMLayoutProblem& Problem() const { return m_problem; }

private:
    std::vector<VMLayoutNode> m_nodes;
    std::vector<int32_t> m_at; // per code word: the node on top of its layout
    int32_t m_end = -1;
    int32_t m_size = 0;
    int32_t m_start = -1;
    int64_t m_steps = 0;
    VMLayoutProblem m_problem = {0, nullptr};
};

// The pass of CLayoutTable, for the load's check: false with the first problem.
bool VMLayout_Check(const uint8_t* words, int32_t size, int32_t start, VMLayoutProblem* problem);

// How many entries at the bottom of the layout the instruction leaves as they
// are (those below every entry it takes), whatever it does; 0 when it cannot
// run on the layout.
size_t VMLayout_Untouched(const VMLayout& layout, uint32_t word, const uint8_t* operand);
