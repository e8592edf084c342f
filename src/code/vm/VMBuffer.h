// The bytecode buffer of a code object and its prepared dispatch tables.
//
// Invariants:
//   - a prepared buffer has a handler table of (instruction count + 1)
//     entries, the last null, and an offset map of (size / 4 + 1) entries:
//     the instruction number at an instruction's first word, -1 at an
//     operand word, 0 at the entry for the code size;
//   - buffers over the same code words share one set of tables, found
//     through the prepared-buffer map keyed by the words' address. The set
//     counts the buffers that use it and is freed with the last of them, so
//     buffers may be released in any order;
//   - tables hold handler pointers as chosen at preparation: every handler
//     must be installed (g_VMHandlers) before the first buffer is prepared.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "code/vm/VM_Format.h"

struct VMContext;
class CCode;
class VMBuffer;
class ZBObjectBase;
class CLayoutTable;

// An opcode handler: (instruction word, stack pointer, address after the
// word, context) -> the new stack pointer. Handlers may move pc and the next
// handler index, and change self, other, the running code and the depth.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);

// The handlers preparation chooses from: one general handler per handler
// number, and the specialised forms of four frequent instructions (null:
// the general handler serves that form too).
struct VMHandlerSet {
    VMHandler general[32];
    VMHandler popToLocal;     // pop.v.v to a local, with an operand
    VMHandler convIntToValue; // conv.i.v
    VMHandler callBuiltin;    // call.i of a built-in index
    VMHandler callScript;     // call.i of a script id other than 499999
};
// Starts as the interpreter's opcode handlers (VM_MakeHandlerSet); tests may
// put stand-ins in before they prepare a buffer.
extern VMHandlerSet g_VMHandlers;

// What the run loop does in place of calling an instruction's handler.
// Each form covers only operands of the common kinds (numbers in values,
// locals that exist); for anything else the loop calls the handler, which
// does the same thing, so a form never changes what an instruction does.
// A form is chosen only where the handler chosen is the interpreter's own.
enum VMFastOp : uint8_t {
    VM_FAST_NONE = 0,
    VM_FAST_PUSH_IMMEDIATE, // push.i
    VM_FAST_PUSH_CONSTANT,  // push of a .d, .f, .i, .l or .b operand
    VM_FAST_PUSH_LOCAL,     // push.l, or push.v with target -7 and no index, of a local holding a number
    VM_FAST_POP_LOCAL,      // pop.v.v of a number into an existing local, no index
    VM_FAST_PUSH_ARGUMENT,  // push.v of an argument (target -13 on the stack), no index
    VM_FAST_CONV_INT_VALUE, // conv.i.v
    VM_FAST_CONV_VALUE_INT, // conv.v.i of an int32 or a whole real in range (an index)
    VM_FAST_CONV_STRING_VALUE, // conv.s.v: the string's reference moved into a value
    VM_FAST_ADD,            // add, sub, mul of reals and int32s (.d, .i, .v)
    VM_FAST_SUB,
    VM_FAST_MUL,
    VM_FAST_SET,            // set of reals and int32s (.d, .i, .v)
    VM_FAST_BRANCH,         // b, bt, bf
    VM_FAST_BRANCH_TRUE,
    VM_FAST_BRANCH_FALSE,
    VM_FAST_CALL_SCRIPT,    // call.i of a bytecode script that is no constructor
    VM_FAST_RET_VALUE,      // ret.v inside a call
    VM_FAST_CALL_VALUE,     // call.v of a method value whose script needs nothing but a frame (VM_EnterMethod)
    // The generic push and store with the target in the word, no index: an
    // argument (target -13), a global (-5, and push.g), a variable of self
    // or other (-1, -2) holding a number.
    VM_FAST_PUSH_ARGUMENT_IMMEDIATE,
    VM_FAST_PUSH_GLOBAL,
    VM_FAST_PUSH_MEMBER,
    VM_FAST_POP_GLOBAL, // of a number over a number
    VM_FAST_POP_MEMBER,
    // The same of a struct or instance value on the stack (target -9).
    VM_FAST_PUSH_STACK_MEMBER,
    VM_FAST_POP_STACK_MEMBER,
    // The same of an instance named by its id, the id on the stack as the
    // target (push.v and pop.v.v with no index and no target in the word).
    VM_FAST_PUSH_ID_MEMBER,
    VM_FAST_POP_ID_MEMBER,
    // A built-in variable of self or other by its getter and setter (the
    // target in the word, no index).
    VM_FAST_PUSH_BUILTIN,
    VM_FAST_POP_BUILTIN,
    // An element of an array in a local, the index on the stack (target -7
    // in the word): a number read, or a number stored over a number, in place.
    VM_FAST_PUSH_LOCAL_ELEMENT,
    VM_FAST_POP_LOCAL_ELEMENT,
    // A member of a struct named by a string key, the container on the key
    // (target -10 in the word, no index): a number read, or a number stored
    // over a number, through the access's key cache.
    VM_FAST_PUSH_KEY_MEMBER,
    VM_FAST_POP_KEY_MEMBER,
    // pushac and pushaf: the handler runs (the loop's 2-D read starts a group
    // only where these have the interpreter's handler).
    VM_FAST_ARRAY_BREAK,
    // Forms over a run of instructions, chosen by VM_ChooseGroups. The loop
    // runs the whole run at once when every operand is of the common kinds,
    // else the first instruction's own form and goes on one by one.
    VM_FAST_PUSH_ARGUMENT_PAIR, // push.i -13, then push.v of an argument
    VM_FAST_LOCAL_MEMBER_PAIR,  // a local holding a struct or instance, then push.v of its member (-9)
    // push.v of a local (the self value), a local and member pair (the
    // method value), then call.v: the method's frame entered (as
    // VM_EnterMethod enters it) without the two values pushed and read back.
    VM_FAST_LOCAL_METHOD_CALL,
    // push.v of a local's array, two indices read from locals, each by conv.v.i,
    // pushac and pushaf between: an element of a 2-D array read.
    VM_FAST_LOCAL_GRID_READ,
    // push.s of a constant key, conv.s.v, push.v of a local's struct, then
    // VM_FAST_PUSH_KEY_MEMBER: the member read without the key's string.
    VM_FAST_LOCAL_KEY_MEMBER,
    // push.s of a string of the game's table, then conv.s.v: the value
    // shares the pair's own record of the text instead of a new one.
    VM_FAST_CONSTANT_STRING,
    // push.v of a local, then push.v of a local: two numbers pushed at one
    // dispatch (a call's arguments, an operator's operands).
    VM_FAST_LOCAL_NUMBER_PAIR,
    // st[$ k] = st[$ k] op x of a local st and a constant key k: the
    // constant string pair, push.v st, the key read (VM_FAST_LOCAL_KEY_MEMBER's
    // four), the operand, add/sub/mul and VM_FAST_POP_KEY_MEMBER, the member
    // found once and updated in place; else the constant string pair's form
    // (cache: its entry in the constant strings; aux: the operation's entry).
    VM_FAST_KEY_MEMBER_UPDATE,
    VM_FAST_OPERATION,          // operands pushed, add/sub/mul/set, and maybe a store or a branch
    // The same over two reals (VM_PATH_REAL_PAIR) stored to a local, or
    // compared and branched on: tried as reals, else the general way.
    VM_FAST_REAL_STORE,  // of add
    VM_FAST_REAL_BRANCH, // of a local and a constant
    // VM_FAST_REAL_STORE of sub and mul: each operator's form computes
    // without a test of the operator.
    VM_FAST_REAL_STORE_SUB,
    VM_FAST_REAL_STORE_MUL,
    // VM_FAST_REAL_BRANCH of two locals (a constant's kind needs no test).
    VM_FAST_REAL_LOCALS_BRANCH,
    // The same with an argument on the left (VM_PATH_ARGUMENT_PAIR), the
    // result of add, sub or mul pushed, or compared and branched on.
    VM_FAST_ARGUMENT_PUSH,
    VM_FAST_ARGUMENT_BRANCH,
    // VM_FAST_ARGUMENT_PUSH followed by ret.v: the value goes straight to
    // the return's form, without the return's own dispatch.
    VM_FAST_ARGUMENT_RETURN,
    VM_FAST_END,                // the end of the code
    // The loop calls the handler once the frame is found to hold what the
    // instruction takes (VM_FAST_NONE: it takes nothing the code tells).
    VM_FAST_NONE_TAKES,
    // A drawing loop's own steps: mod of reals and int32s (.d, .i, .v) by a
    // divisor the handler takes; conv.d.v; popz.v of a value that owns
    // nothing (a built-in's undefined result).
    VM_FAST_MOD,
    VM_FAST_CONV_REAL_VALUE,
    VM_FAST_POPZ_VALUE,
    // push.i (or push of an .i operand) then conv.i.v, and push.d then
    // conv.d.v: the number pushed as a value at one dispatch.
    VM_FAST_INT_VALUE_PAIR,
    VM_FAST_REAL_VALUE_PAIR,
    // push.i of a divisor other than 0, then mod.i.v: the value on the stack
    // wrapped at one dispatch (aux: the divisor).
    VM_FAST_MOD_BY_CONSTANT,
    // push.b of a built-in variable of self.
    VM_FAST_PUSH_SELF_BUILTIN,
    VM_FAST_OP_COUNT
};
struct VMOperation;
struct VMFastEntry {
    VMFastOp op;     // what the loop runs here
    VMFastOp single; // the instruction's own form (op, unless a group starts here)
    uint8_t length;  // bytes of the instruction
    int32_t at;      // its code offset
    // The local forms and push.v of a member on the stack: their entry in
    // the cell caches; the key member forms: theirs in the key caches; a
    // constant string pair: its entry in the constant strings.
    int32_t cache;
    // Branches: the target's instruction number; an argument pair: the
    // argument's number; a local and member pair, and a local method call:
    // the member's id; an operation: its entry in the operation table; an
    // int32 pushed as a value: the int32; a remainder by a constant: the
    // divisor.
    int32_t aux;
    // Bytes the instruction takes off the stack, as far as its word and
    // operand tell: the loop refuses it when its frame holds fewer.
    int32_t takes;
    // A group with an operation record: that record (aux's entry), which
    // the loop reaches without scaling aux by the record's size; null
    // elsewhere.
    VMOperation* operation;
};

// An operand of a grouped operation, with the stack entry it would have had.
enum VMOperandSource : uint8_t {
    VM_SOURCE_LOCAL,    // push.l.v of a local (id)
    VM_SOURCE_ARGUMENT, // push.i -13, push.v of argument number id
    VM_SOURCE_INT,      // push.i or push of an .i operand
    VM_SOURCE_REAL,     // push of a .d operand
    VM_SOURCE_BUILTIN,  // push.v of a built-in variable of self or other (id; integer: the target); a group's left only
    VM_SOURCE_ID_MEMBER, // push.i of an instance id (integer), push.v of its variable id with the target on the stack
};
struct VMOperand {
    VMOperandSource source;
    int32_t id;
    int32_t integer;
    double real; // a constant as a real (an int32 one too: what it is beside a real)
};
// Where a grouped operation's result goes.
enum VMResultPlace : uint8_t {
    VM_RESULT_STACK,        // pushed, as the operator pushes it
    VM_RESULT_LOCAL,        // then pop.v.v to a local (the store's id)
    VM_RESULT_BRANCH_TRUE,  // a comparison, then bt
    VM_RESULT_BRANCH_FALSE, // a comparison, then bf
    // A member of a local's struct or instance updated from itself: push.v
    // st, push.v st, push.v m (-9), an operand, add/sub/mul, pop.v.v m (-9);
    // left is the local, right the operand, storeId the member.
    VM_RESULT_MEMBER,
    // The same with the member on the operator's right: push.v st, the
    // operand, push.v st, push.v m (-9), add/sub/mul, pop.v.v m (-9).
    VM_RESULT_MEMBER_MIRRORED,
    // A member of a local's struct named by a constant key updated from
    // itself (VM_FAST_KEY_MEMBER_UPDATE): left is the local, right the operand.
    VM_RESULT_KEY_MEMBER,
    // A left built-in operand's result stored by pop.v.v into a built-in of
    // the same target (the store's id).
    VM_RESULT_BUILTIN,
    // Then push.i of an instance id (storeTarget) and pop.v.v of its
    // variable (storeId), the target on the stack.
    VM_RESULT_ID_MEMBER,
};
// The cells of a group's locals that a run found (null where the operand or
// the result is no local): right on the same terms as a VMLocalCache, so one
// check covers the whole group.
struct VMGroupCells {
    const ZBObjectBase* locals;
    uint64_t epoch;
    RValue* left;
    RValue* right;
    RValue* store;
};
// The way the loop runs a group before the general one, chosen at preparation.
enum VMGroupPath : uint8_t {
    VM_PATH_GENERAL,
    VM_PATH_REAL_PAIR, // left a local, right a local or a constant: both tried as reals first
    VM_PATH_ARGUMENT_PAIR, // left an argument, right an argument or a constant: the same
    VM_PATH_MEMBER,    // VM_RESULT_MEMBER and VM_RESULT_MEMBER_MIRRORED
    VM_PATH_BUILTIN,   // the left operand is a built-in
};
struct VMOperation {
    VMOperand left;
    VMOperand right;
    VMFastOp op;          // VM_FAST_ADD, _SUB, _MUL or _SET
    VMResultPlace place;
    uint32_t word;        // the operator's word
    int32_t count;        // instructions the group covers
    int32_t storeId;      // VM_RESULT_LOCAL
    int32_t storeTarget;  // VM_RESULT_ID_MEMBER
    int32_t branchIndex;  // the branches: the branch's instruction number
    // The instruction after the group (the branches: after the branch).
    int32_t after;
    // The branches: where the loop goes on when the comparison's outcome is
    // c (-1 below, 0 within the epsilon, 1 above), at 1 + c: the branch's
    // target where that takes the branch, else after; and bit 1 + c is set
    // where it is taken.
    int32_t onOutcome[3];
    uint8_t takenOutcomes;
    bool usesLocals;      // an operand or the result is a local
    VMGroupCells cells;   // left zero at preparation: no locals object matches
    VMGroupPath path;
    // VM_PATH_REAL_PAIR and _ARGUMENT_PAIR: the right cell of a constant
    // points here (the constant as a real, what it is beside one).
    RValue rightReal;
};
// The member cell a local access found last (the locals object's), or a
// member access of a struct or instance on the stack (that object's): right
// while the object is the same and g_ObjectCellEpoch has not moved (only a
// registration can bring a freed object's address back, only a removal
// give a live object's cell back to the pool).
struct VMLocalCache {
    const ZBObjectBase* object;
    uint64_t epoch;
    RValue* cell;
};

// The member cell a container-key access found last: right on the terms of
// a VMLocalCache while the key is the same text. A key too long to keep
// here is looked up by its name every time.
struct VMKeyCache {
    const ZBObjectBase* object;
    uint64_t epoch;
    RValue* cell;
    uint32_t length; // of the key's text
    char key[20];    // the text, then a zero
};

// The record a constant string pair shares out, made at its first run and
// kept while the table's text is the one it was made from (a game loaded
// again brings a new table).
struct VMConstantString {
    const char* text;
    RefString* record;
};

// The script a call.i of a script id entered last by the loop's own way
// (VM_FAST_CALL_SCRIPT): right while g_CodeEpoch is the one it was found at
// (no code object made, given new bytecode or deleted since, so the id still
// names that code and its fields are as they were). 0 is no epoch: a cleared
// cache never matches, and neither does one of a call the loop cannot enter
// without a word to the context beyond the frame's own (the call's argument
// count short of the code's arguments, a locals object to make, or the
// code's start at its end).
//
// code to localsBorrowed are what the context holds while the callee runs,
// in the context's order (VMContext): the call gives them as one block.
struct VMCallCache {
    uint64_t epoch;
    CCode* code;
    VMBuffer* buffer;  // the code's bytecode
    uint8_t* words;    // its words and fast entries, as prepared when found:
    VMFastEntry* fast; // right while the buffer's are still these
    int32_t pc;        // where the callee starts
    int32_t next;      // its first instruction's number
    int32_t size;      // bytes of its words
    // The callee's locals are borrowed (it is declared without a locals
    // object): 1, else 0, as the context holds it.
    int32_t localsBorrowed;
};

// The tables over one block of code words, shared by every buffer over it.
struct VMPreparedTables {
    const uint8_t* words;
    VMHandler* handlers;
    int32_t* offsetMap;
    VMFastEntry* fast;         // one per instruction, then VM_FAST_END
    VMLocalCache* localCaches; // one per local access with a fast form, and per push.v of a member on the stack
    VMOperation* operations;   // one per group of VM_FAST_OPERATION and the forms after it
    VMKeyCache* keyCaches;     // one per key member form
    VMConstantString* constantStrings; // one per constant string pair
    VMCallCache* callCaches;   // one per VM_FAST_CALL_SCRIPT
    int32_t instructionCount;
    int32_t size;       // bytes of the code words
    int32_t cacheCount; // entries of localCaches
    int32_t keyCacheCount;
    int32_t constantStringCount;
    int32_t callCacheCount;
    int32_t users;      // buffers holding these tables
};

class VMBuffer {
public:
    // Over code words of `size` bytes; ownsWords: the buffer frees them (the
    // words of a loaded data file belong to the file).
    VMBuffer(uint8_t* words, int32_t size, bool ownsWords);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Makes sure the buffer has its tables; a no-op once prepared.
    void Prepare();
    // Gives up the tables (the destructor does it too).
    void Release();

    int32_t m_size;
    int32_t m_locals = 0;
    int32_t m_argWord = 0;
    uint8_t* m_words;
    VMHandler* m_handlers = nullptr;
    int32_t* m_offsetMap = nullptr;
    VMFastEntry* m_fast = nullptr;
    VMLocalCache* m_localCaches = nullptr;
    VMOperation* m_operations = nullptr;
    VMKeyCache* m_keyCaches = nullptr;
    VMConstantString* m_constantStrings = nullptr;
    VMCallCache* m_callCaches = nullptr;
    VMPreparedTables* m_tables = nullptr;
    // The stack layouts of the code's instructions, found by the first error
    // that unwinds a frame of it (VM_Exec_Unwind) and kept while the buffer
    // lives: the words do not change under a buffer.
    CLayoutTable* m_layouts = nullptr;

private:
    bool m_ownsWords;
};

// The handler preparation gives the instruction with this word (and, for
// forms with an operand, the operand after it).
VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand);
// The loop's own form for an instruction whose handler was chosen as given
// (VM_FAST_NONE: the loop calls the handler).
VMFastOp VM_ChooseFastOp(uint32_t word, const uint8_t* operand, VMHandler handler);
// Turns runs of instructions whose forms the loop can carry out together
// into groups: fast[n] of the instructions' forms, their code words.
// Answers the number of operation records written to operations (at most n).
int32_t VM_ChooseGroups(VMFastEntry* fast, int32_t n, const uint8_t* words, VMOperation* operations);
// Bytes an instruction takes from the stack that its word and operand tell,
// for the interpreter's own handlers (0 for any other handler); more is
// bounded by the handler once it reads what decides it.
int32_t VM_StackTakes(uint32_t word, const uint8_t* operand, VMHandler handler);
// The number of instructions in size bytes of code.
int32_t VM_CountInstructions(const uint8_t* words, int32_t size);
// Buffers over distinct code words that are prepared now (tests).
int32_t VMBuffer_PreparedCount();

// Words the debugger has replaced (its breakpoints). Tables are always built
// from the words as the code has them, and the instruction at a marked word
// runs by its handler, never in a loop form or inside a group, so whatever
// word stands there (the break word, or the saved word while the debugger is
// served) is the one that runs. Marking and unmarking keep the prepared
// tables of every buffer over that word in step; unmarking gives them back
// the forms they had.
void VM_MarkWord(const uint8_t* at, uint32_t savedWord);
void VM_UnmarkWord(const uint8_t* at);
// The word of the code at `at`: its saved word when it is marked.
extern int32_t g_VMMarkedWordCount;
uint32_t VM_MarkedWord(const uint8_t* at);
inline uint32_t VM_CodeWord(const uint8_t* at) { return g_VMMarkedWordCount == 0 ? VM_ReadWord(at) : VM_MarkedWord(at); }
// The handler of a marked word: the handler of whatever word stands there.
uint8_t* VM_DoMarkedWord(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context);
