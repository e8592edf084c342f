#include "code/vm/VM_Layout.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_map>

#include "code/Code_Function.h"
#include "code/Code_Variable.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Format.h"

namespace {

using Kind = VMEntryKind;

constexpr const char* kUnderflow = "an instruction that takes more than the stack holds";
constexpr const char* kWrongKind = "an instruction that takes an entry of another kind";
constexpr const char* kMeet = "paths that meet with different stack entries";
constexpr const char* kTarget = "an instance target that is no constant of the code";
constexpr const char* kSplit = "an instruction that moves part of an entry";
constexpr const char* kOwnedCopy = "an instruction that copies the bits of an entry that owns a value";
constexpr const char* kTry = "a try whose handler offsets are no constants of the code";
constexpr const char* kTryTarget = "a try handler that lands outside an instruction";
constexpr const char* kRawEnd = "code that ends with a raw entry on top of the stack";
constexpr const char* kNoOperand = "an instruction without the operand it reads";
constexpr const char* kCalleeMissing = "a call through a script id on the stack without the id";

int32_t BytesOf(Kind kind) { return VMLayout_EntryBytes(kind); }

bool Owns(Kind kind) { return kind == Kind::String || kind == Kind::Value; }

// The entry an operand of this type occupies, for the handlers that read
// typed operands (arithmetic, set, conv, popz, ret); none for the markers.
std::optional<Kind> OperandKind(uint32_t type)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: return Kind::Raw8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: return Kind::Raw4;
    case VM_TYPE_VARIABLE: return Kind::Value;
    case VM_TYPE_STRING: return Kind::String;
    default: return std::nullopt;
    }
}

// ---- the raw results of the operators ---------------------------------------
//
// With a ".v" operand an operator pushes a value; with two raw operands it
// pushes the raw entry of its result's class, which the operand types alone
// decide (the operators' rules, read for classes only). None: the operator
// refuses the pair and always raises.

enum class RawClass { Real, Float, Int32, Int64, Bool, String };

RawClass ClassOf(uint32_t type)
{
    switch (type) {
    case VM_TYPE_DOUBLE: return RawClass::Real;
    case VM_TYPE_FLOAT: return RawClass::Float;
    case VM_TYPE_INT: return RawClass::Int32;
    case VM_TYPE_LONG: return RawClass::Int64;
    case VM_TYPE_BOOL: return RawClass::Bool;
    default: return RawClass::String;
    }
}

bool IsRawNumber(RawClass c) { return c == RawClass::Real || c == RawClass::Int32 || c == RawClass::Int64; }
bool EitherIs(RawClass a, RawClass b, RawClass c) { return a == c || b == c; }
RawClass RawIntegerClass(RawClass a, RawClass b) { return EitherIs(a, b, RawClass::Int64) ? RawClass::Int64 : RawClass::Int32; }
RawClass RawArithmeticClass(RawClass a, RawClass b) { return EitherIs(a, b, RawClass::Real) ? RawClass::Real : RawIntegerClass(a, b); }

std::optional<RawClass> AddClass(RawClass a, RawClass b)
{
    if (IsRawNumber(a) && IsRawNumber(b)) return RawArithmeticClass(a, b);
    if (a == RawClass::String && b == RawClass::String) return RawClass::String;
    if (b == RawClass::String && IsRawNumber(a)) return a;
    return std::nullopt;
}

std::optional<RawClass> MulClass(RawClass a, RawClass b)
{
    if (IsRawNumber(a) && IsRawNumber(b)) return RawArithmeticClass(a, b);
    if (b == RawClass::String && (a == RawClass::Real || a == RawClass::Int32)) return RawClass::String;
    return std::nullopt;
}

std::optional<RawClass> RemClass(RawClass a, RawClass b)
{
    if (!EitherIs(a, b, RawClass::Real)) return RawIntegerClass(a, b);
    return a == RawClass::Real && b == RawClass::Int64 ? RawClass::Int64 : RawClass::Real;
}

std::optional<RawClass> BitClass(uint8_t opcode, RawClass a, RawClass b)
{
    if (a == RawClass::Bool && b == RawClass::Bool) return RawClass::Bool;
    if ((a == RawClass::Bool && b == RawClass::Real) || (a == RawClass::Real && b == RawClass::Bool)) {
        if (opcode == VM_OP_XOR) return std::nullopt;
        return RawClass::Real;
    }
    if (!IsRawNumber(a) || !IsRawNumber(b)) return std::nullopt;
    if (EitherIs(a, b, RawClass::Int64)) return RawClass::Int64;
    return EitherIs(a, b, RawClass::Real) ? RawClass::Real : RawClass::Int32;
}

// a: the left operand (below), b: the right one (on top).
std::optional<RawClass> BinaryClass(uint8_t opcode, RawClass a, RawClass b)
{
    if (opcode == VM_OP_ADD) return AddClass(a, b);
    if (opcode == VM_OP_MUL) return MulClass(a, b);
    // The others read a string operand as a real first.
    if (a == RawClass::String) a = RawClass::Real;
    if (b == RawClass::String) b = RawClass::Real;
    switch (opcode) {
    case VM_OP_AND:
    case VM_OP_OR:
    case VM_OP_XOR: return BitClass(opcode, a, b);
    default: break;
    }
    if (!IsRawNumber(a) || !IsRawNumber(b)) return std::nullopt;
    if (opcode == VM_OP_REM) return RemClass(a, b);
    return RawArithmeticClass(a, b);
}

Kind KindOfClass(RawClass c)
{
    switch (c) {
    case RawClass::Real:
    case RawClass::Int64: return Kind::Raw8;
    case RawClass::String: return Kind::String;
    default: return Kind::Raw4;
    }
}

// The raw entry a unary operator leaves for a raw operand of this type.
Kind UnaryRawKind(uint8_t opcode, uint32_t type)
{
    // The negation of a bool is a real; every other operand keeps its size.
    if (type == VM_TYPE_BOOL) return opcode == VM_OP_NEG ? Kind::Raw8 : Kind::Raw4;
    return *OperandKind(type);
}

// ---- layouts as shared stacks ------------------------------------------------
//
// A layout is the top node of a stack of entries that shares its lower part
// with the layouts it grew from. Nodes are unique: the same entry over the
// same layout is the same node, so two layouts are alike exactly when their
// top nodes are, and the pass keeps one node per instruction, not a copy of
// each layout.

constexpr int32_t kEmpty = -1;
// The bytes one frame's entries may hold: the largest call's arguments (32767
// values) fit, and a file cannot make the pass (or the run) hold more.
constexpr int64_t kMaxFrameBytes = int64_t(1) << 20;
// The pass's budget: every entry pushed, taken, compared or looked at is one
// step, and so is every instruction followed. Ordinary code takes a few
// steps an instruction and follows each instruction at most a few times;
// the floor leaves room for short code that moves thousands of entries in
// one instruction (a call takes up to 65535 values, a swap up to 2062).
// Code past the budget is refused, which bounds both the time and the
// nodes of the pass by the code's length.
constexpr int64_t kStepsPerWord = 64;
constexpr int64_t kStepFloor = int64_t(1) << 20;
constexpr const char* kTooDeep = "an instruction that grows the stack past its limit";
constexpr const char* kTooLong = "code whose stack the load cannot follow to its end";

int64_t BudgetFor(int64_t words) { return kStepFloor + kStepsPerWord * words; }

class CNodes {
public:
    explicit CNodes(int64_t budget) : m_budget(budget) {}
    const VMLayoutNode& operator[](int32_t n) const { return m_nodes[size_t(n)]; }
    // The layout `below` with `entry` on top; null problem, else why not.
    int32_t Push(int32_t below, VMStackEntry entry, const char** problem)
    {
        if (!entry.constant) entry.value = 0;
        const int64_t size = entry.kind == VMEntryKind::WithRecord ? 40 : VMLayout_EntryBytes(entry.kind);
        const int64_t bytes = (below == kEmpty ? 0 : m_nodes[size_t(below)].bytes) + size;
        if (bytes > kMaxFrameBytes) *problem = kTooDeep;
        else if (!Spend()) *problem = kTooLong;
        if (*problem != nullptr) return below;
        const Key key{below, entry.value, entry.kind, entry.constant};
        const auto [found, added] = m_index.try_emplace(key, int32_t(m_nodes.size()));
        if (added) m_nodes.push_back({entry, below, int32_t(bytes)});
        return found->second;
    }
    // One more step of the pass; false once it has taken too many.
    bool Spend() { return ++m_steps <= m_budget; }
    bool Within() const { return m_steps <= m_budget; }
    int64_t Steps() const { return m_steps; }
    std::vector<VMLayoutNode> TakeNodes()
    {
        m_index.clear();
        return std::move(m_nodes);
    }

private:
    struct Key {
        int32_t below;
        int32_t value;
        VMEntryKind kind;
        bool constant;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            const uint64_t bits = uint64_t(uint32_t(k.below)) << 32 | uint32_t(k.value);
            return std::hash<uint64_t>()(bits * 0x9E3779B97F4A7C15ull ^ (uint64_t(k.kind) << 1 | uint64_t(k.constant)));
        }
    };
    std::vector<VMLayoutNode> m_nodes;
    std::unordered_map<Key, int32_t, KeyHash> m_index;
    int64_t m_steps = 0;
    int64_t m_budget;
};

// ---- one instruction ------------------------------------------------------------

// A granule is 4 bytes of the stack: which of the taken entries it belongs
// to (0 the top one) and which of that entry's granules it is (0 at the
// lowest address).
struct Granule {
    size_t entry;
    int32_t part;
    bool operator==(const Granule&) const = default;
};

// What one instruction does to the layout it finds. The layout becomes the
// one it leaves for the next instruction; a branch target gets `branched`.
class CStep {
public:
    CStep(CNodes& nodes, int32_t top, int32_t tryHookId) : top(top), m_nodes(nodes), m_tryHookId(tryHookId) {}

    void Apply(uint32_t word, const uint8_t* operand);

    int32_t top;
    // Entries the instruction took below the layout it found (0 or less:
    // how far down it reached), whatever it put back after.
    int32_t reached = 0;
    const char* problem = nullptr;
    bool falls = true;  // the next instruction runs after it
    bool jumps = false; // its branch target may run after it
    int32_t branched = kEmpty;
    std::vector<int32_t> handlers; // catch and finally offsets a try sets

private:
    bool Fail(const char* what)
    {
        if (problem == nullptr) problem = what;
        return false;
    }
    // The instruction always raises: nothing after it runs on this path.
    void Raises() { falls = false; }
    void Branches()
    {
        jumps = true;
        branched = top;
    }

    const VMStackEntry& Back() const { return m_nodes[top].entry; }
    void PopBack()
    {
        if (!m_nodes.Spend()) Fail(kTooLong);
        top = m_nodes[top].below;
        reached = std::min(reached, --m_depth);
    }
    bool Take(Kind kind, VMStackEntry* taken = nullptr)
    {
        if (top == kEmpty) return Fail(kUnderflow);
        if (Back().kind != kind) return Fail(kWrongKind);
        if (taken != nullptr) *taken = Back();
        PopBack();
        return true;
    }
    bool Peek(Kind kind)
    {
        if (top == kEmpty) return Fail(kUnderflow);
        return Back().kind == kind || Fail(kWrongKind);
    }
    void Put(const VMStackEntry& entry)
    {
        top = m_nodes.Push(top, entry, &problem);
        ++m_depth;
    }
    void Put(Kind kind, bool constant = false, int32_t value = 0) { Put(VMStackEntry{kind, constant, value}); }
    // Entries taken top first go back bottom first.
    void PutBack(const std::vector<VMStackEntry>& taken)
    {
        for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry) Put(*entry);
    }
    bool TakeEntries(int64_t bytes, std::vector<VMStackEntry>* taken);
    bool TakeValues(int32_t count, std::vector<VMStackEntry>* taken = nullptr);
    bool TakeAccess(uint32_t word, uint32_t reference, int32_t* values);
    bool TakeTarget(int32_t* target);
    bool TakeStoreSource(uint32_t source, bool valueOnTop);

    bool FromGranules(const std::vector<Granule>& granules, size_t drop, const std::vector<VMStackEntry>& taken);
    bool TakeGranules(int64_t bytes, std::vector<Granule>* granules, std::vector<VMStackEntry>* taken);
    bool Exchange(int32_t upper, int32_t under);
    bool CopyRaw(int32_t bytes);
    bool CopyEntries(int32_t n, Kind kind);

    void Push(uint32_t word, const uint8_t* operand);
    void PushVariable(uint32_t word, uint32_t reference);
    void Pop(uint32_t word, const uint8_t* operand);
    void PopSwap(uint32_t word);
    void Dup(uint32_t word);
    void Conv(uint32_t word);
    void Binary(uint32_t word);
    void Unary(uint32_t word);
    void Call(uint32_t word, const uint8_t* operand);
    void PushEnv(uint32_t word);
    void PopEnv(uint32_t word);
    void Ret(uint32_t word);
    void Popz(uint32_t word);
    void Break(uint32_t word);

    CNodes& m_nodes;
    int32_t m_tryHookId;
    int32_t m_depth = 0; // entries now, against the layout found
};

bool CStep::TakeValues(int32_t count, std::vector<VMStackEntry>* taken)
{
    for (int32_t i = 0; i < count; ++i) {
        VMStackEntry entry;
        if (!Take(Kind::Value, &entry)) return false;
        if (taken != nullptr) taken->push_back(entry);
    }
    return true;
}

// An instance target on the stack: only a constant says how many values the
// handler takes besides it.
bool CStep::TakeTarget(int32_t* target)
{
    VMStackEntry entry;
    if (!Take(Kind::Raw4, &entry)) return false;
    if (!entry.constant) return Fail(kTarget);
    *target = entry.value;
    return true;
}

// The index and target words of a variable access, as the reference word
// says; *values: how many values its target takes besides (the instance of
// a stack target, the container and key of a container-key target).
bool CStep::TakeAccess(uint32_t word, uint32_t reference, int32_t* values)
{
    const bool twoLevel = (reference & (VM_VARREF_NO_INDEX | VM_VARREF_CREATE)) == (VM_VARREF_NO_INDEX | VM_VARREF_CREATE);
    if (((reference & VM_VARREF_NO_INDEX) == 0 || twoLevel) && !Take(Kind::Raw4)) return false;
    int32_t target = VM_Immediate(word);
    if ((reference & VM_VARREF_IMMEDIATE) == 0 && !TakeTarget(&target)) return false;
    if ((reference & VM_VARREF_ADD_ID_BASE) != 0) target += kVariableIdBase;
    *values = target == VM_TARGET_STACK ? 1 : target == VM_TARGET_CONTAINER_KEY ? 2 : 0;
    return true;
}

// The stored value's entry; delete and unset take none (and cannot be
// stored with the value on top).
bool CStep::TakeStoreSource(uint32_t source, bool valueOnTop)
{
    if (source == VM_TYPE_DELETE || source == VM_TYPE_UNSET) {
        if (valueOnTop) Raises();
        return true;
    }
    if (source == VM_TYPE_FLOAT || !OperandKind(source)) {
        Raises();
        return true;
    }
    return Take(*OperandKind(source));
}

// The top entries holding at least `bytes` bytes, top first; a with-record
// (whose size the run decides) among them is refused.
bool CStep::TakeEntries(int64_t bytes, std::vector<VMStackEntry>* taken)
{
    taken->clear();
    for (int64_t held = 0; held < bytes;) {
        if (top == kEmpty) return Fail(kUnderflow);
        if (Back().kind == Kind::WithRecord) return Fail(kSplit);
        held += BytesOf(Back().kind);
        taken->push_back(Back());
        PopBack();
    }
    return true;
}

// The taken entries as granules from the stack pointer up.
bool CStep::TakeGranules(int64_t bytes, std::vector<Granule>* granules, std::vector<VMStackEntry>* taken)
{
    if (!TakeEntries(bytes, taken)) return false;
    granules->clear();
    for (size_t n = 0; n < taken->size(); ++n)
        for (int32_t part = 0; part < BytesOf((*taken)[n].kind) / 4; ++part) granules->push_back({n, part});
    return true;
}

// Puts the granules back as entries, the top `drop` of them popped: every
// entry must come back whole, and an entry that owns a value only once.
bool CStep::FromGranules(const std::vector<Granule>& granules, size_t drop, const std::vector<VMStackEntry>& taken)
{
    if (drop > 0 && drop < granules.size() && granules[drop].part != 0) return Fail(kSplit);
    std::vector<VMStackEntry> rebuilt; // top first
    std::vector<bool> used(taken.size(), false);
    for (size_t at = drop; at < granules.size();) {
        const Granule head = granules[at];
        const VMStackEntry entry = taken[head.entry];
        const int32_t parts = BytesOf(entry.kind) / 4;
        if (head.part != 0 || at + size_t(parts) > granules.size()) return Fail(kSplit);
        for (int32_t part = 1; part < parts; ++part)
            if (granules[at + size_t(part)] != Granule{head.entry, part}) return Fail(kSplit);
        if (used[head.entry] && Owns(entry.kind)) return Fail(kOwnedCopy);
        used[head.entry] = true;
        rebuilt.push_back(entry);
        at += size_t(parts);
    }
    PutBack(rebuilt);
    return true;
}

bool Alike(const VMStackEntry& a, const VMStackEntry& b) { return a.kind == b.kind && a.constant == b.constant && a.value == b.value; }

// The top `upper` bytes and the `under` bytes beneath them change places.
// Worked on whole entries (a swap moves up to 2062 values): with both parts
// non-empty each must end at an entry's edge, or an entry would be split;
// with either empty, or every entry alike (a run of copies), the layout
// stays as it is and no node is made.
bool CStep::Exchange(int32_t upper, int32_t under)
{
    const int64_t bytes = int64_t(upper) + under;
    int32_t count = 0;
    int32_t split = -1; // entries in the upper part, when it ends at an edge
    bool alike = true;
    int64_t held = 0;
    for (int32_t node = top; held < bytes; node = m_nodes[node].below, ++count) {
        if (node == kEmpty) return Fail(kUnderflow);
        const VMStackEntry& entry = m_nodes[node].entry;
        if (entry.kind == Kind::WithRecord) return Fail(kSplit);
        if (!m_nodes.Spend()) return Fail(kTooLong);
        if (held == upper) split = count;
        held += BytesOf(entry.kind);
        alike = alike && Alike(entry, Back());
    }
    reached = std::min(reached, m_depth - count);
    if (upper == 0 || under == 0) return true;
    if (split < 0 || held != bytes) return Fail(kSplit);
    if (alike) return true;
    std::vector<VMStackEntry> taken; // top first
    TakeEntries(bytes, &taken);
    std::rotate(taken.begin(), taken.begin() + split, taken.end());
    PutBack(taken);
    return true;
}

// A copy of the top `bytes` bytes pushed over them: whole raw entries only.
bool CStep::CopyRaw(int32_t bytes)
{
    std::vector<VMStackEntry> taken;
    if (!TakeEntries(bytes, &taken)) return false;
    int64_t held = 0;
    for (const VMStackEntry& entry : taken) {
        if (Owns(entry.kind)) return Fail(kOwnedCopy);
        held += BytesOf(entry.kind);
    }
    if (held != bytes) return Fail(kSplit);
    PutBack(taken);
    PutBack(taken);
    return true;
}

// The top n entries, each of the kind, copied over them.
bool CStep::CopyEntries(int32_t n, Kind kind)
{
    std::vector<VMStackEntry> taken;
    for (int32_t i = 0; i < n; ++i) {
        VMStackEntry entry;
        if (!Take(kind, &entry)) return false;
        taken.push_back(entry);
    }
    PutBack(taken);
    PutBack(taken);
    return true;
}

void CStep::PushVariable(uint32_t word, uint32_t reference)
{
    int32_t values = 0;
    if (TakeAccess(word, reference, &values) && TakeValues(values)) Put(Kind::Value);
}

void CStep::Push(uint32_t word, const uint8_t* operand)
{
    // As the handler does: without an operand it is a variable read.
    if ((word & VM_WORD_OPERAND) == 0) return PushVariable(word, VM_VARREF_IMMEDIATE);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: return Put(Kind::Raw8);
    case VM_TYPE_FLOAT:
    case VM_TYPE_BOOL: return Put(Kind::Raw4);
    case VM_TYPE_INT: return Put(Kind::Raw4, true, int32_t(VM_ReadWord(operand)));
    case VM_TYPE_IMMEDIATE: return Put(Kind::Raw4, true, VM_Immediate(word));
    case VM_TYPE_VARIABLE: return PushVariable(word, VM_ReadWord(operand));
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: return Put(Kind::String);
    default: return Raises();
    }
}

void CStep::Pop(uint32_t word, const uint8_t* operand)
{
    const uint32_t destination = VM_FirstType(word);
    if (destination == VM_TYPE_IMMEDIATE) return PopSwap(word);
    const uint32_t reference = (word & VM_WORD_OPERAND) != 0 ? VM_ReadWord(operand) : 0;
    int32_t values = 0;
    if (destination == VM_TYPE_INT) {
        if (TakeStoreSource(VM_SecondType(word), true) && falls && TakeAccess(word, reference, &values)) TakeValues(values);
    } else if (destination == VM_TYPE_VARIABLE) {
        if (TakeAccess(word, reference, &values) && TakeStoreSource(VM_SecondType(word), false) && falls) TakeValues(values);
    } else {
        Raises();
    }
}

// The top entry goes t bytes down, what lay there moves up by its size, and
// the stack pointer then moves by the word's second byte.
void CStep::PopSwap(uint32_t word)
{
    const int32_t e = VM_SwapEntryBytes(word);
    const int32_t t = VM_SwapDistance(word);
    const int32_t moved = VM_SwapStackMove(word);
    if (t < 0 || moved < 0) {
        Fail(kSplit);
        return;
    }
    std::vector<Granule> old;
    std::vector<VMStackEntry> taken;
    if (!TakeGranules(std::max({e, 2 * t, t + e, moved}), &old, &taken)) return;
    std::vector<Granule> after = old;
    // Granules that would land below the stack pointer fall into free room.
    for (int32_t i = 0; i < t / 4; ++i)
        if (const int32_t to = (t - e) / 4 + i; to >= 0) after[size_t(to)] = old[size_t(t / 4 + i)];
    for (int32_t j = 0; j < e / 4; ++j) after[size_t(t / 4 + j)] = old[size_t(j)];
    FromGranules(after, size_t(moved / 4), taken);
}

void CStep::Dup(uint32_t word)
{
    const uint32_t type = VM_TypeByte(word);
    if ((word & 0x8000) != 0) {
        const int32_t a = int32_t(word & 0x7FF);
        const int32_t b = int32_t((word >> 11) & 0xF);
        // The other types are refused by a script error that leaves the stack.
        if (type == VM_TYPE_VARIABLE) Exchange(a * 16, b * 16);
        else if (type == VM_TYPE_INT) Exchange(a * 4, b * 4);
        else if (type == VM_TYPE_IMMEDIATE) Exchange(b * 16, a * 16);
        return;
    }
    const int32_t n = int32_t(word & 0x7FFF) + 1;
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: CopyRaw(8 * n); return;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: CopyRaw(4 * n); return;
    // Values get new references and strings copies of their texts.
    case VM_TYPE_VARIABLE: CopyEntries(n, Kind::Value); return;
    case VM_TYPE_STRING: CopyEntries(n, Kind::String); return;
    default: return;
    }
}

void CStep::Conv(uint32_t word)
{
    const uint32_t from = VM_FirstType(word);
    const uint32_t to = VM_SecondType(word);
    const std::optional<Kind> fromKind = OperandKind(from);
    const std::optional<Kind> toKind = OperandKind(to);
    if (!fromKind) return Raises();
    // The entry is read (a string's text, a value's kind) before a
    // destination the conversion has no rule for is refused.
    VMStackEntry entry;
    if (!Take(*fromKind, &entry)) return;
    if (!toKind || (from == VM_TYPE_FLOAT && to == VM_TYPE_STRING)) return Raises();
    const bool keepsNumber = entry.constant && from == VM_TYPE_INT && (to == VM_TYPE_INT || to == VM_TYPE_VARIABLE);
    Put(*toKind, keepsNumber, entry.value);
}

void CStep::Binary(uint32_t word)
{
    const uint32_t right = VM_FirstType(word);
    const uint32_t left = VM_SecondType(word);
    // The right operand is read before the left one's type is looked at.
    if (!OperandKind(right)) return Raises();
    if (!Take(*OperandKind(right))) return;
    if (!OperandKind(left)) return Raises();
    if (!Take(*OperandKind(left))) return;
    if (right == VM_TYPE_VARIABLE || left == VM_TYPE_VARIABLE) return Put(Kind::Value);
    const std::optional<RawClass> result = BinaryClass(VM_OpcodeByte(word), ClassOf(left), ClassOf(right));
    if (!result) return Raises();
    Put(KindOfClass(*result));
}

void CStep::Unary(uint32_t word)
{
    const uint32_t type = VM_FirstType(word);
    if (!OperandKind(type)) return Raises();
    if (!Take(*OperandKind(type))) return;
    // A string operand leaves a real value in its place.
    if (type == VM_TYPE_VARIABLE || type == VM_TYPE_STRING) return Put(Kind::Value);
    Put(UnaryRawKind(VM_OpcodeByte(word), type));
}

void CStep::Call(uint32_t word, const uint8_t* operand)
{
    const int32_t n = VM_Immediate(word);
    const uint32_t type = VM_FirstType(word);
    if (n < 0) return Raises();
    if (type == VM_TYPE_VARIABLE) {
        // The callee and its self lie below the arguments.
        if (TakeValues(n + 2)) Put(Kind::Value);
        return;
    }
    if (type != VM_TYPE_INT || (word & VM_WORD_OPERAND) == 0) return Raises();
    const int32_t id = int32_t(VM_ReadWord(operand));
    if (id == VM_SCRIPT_ID_ON_STACK && n < 1) {
        Fail(kCalleeMissing);
        return;
    }
    std::vector<VMStackEntry> arguments;
    if (!TakeValues(n, &arguments)) return;
    Put(Kind::Value);
    if (id != m_tryHookId || m_tryHookId < 0) return;
    // The handlers resume with the stack as the call leaves it, the
    // exception in place of its result.
    if (n != 2 || !arguments[0].constant || !arguments[1].constant) {
        Fail(kTry);
        return;
    }
    for (const VMStackEntry& offset : arguments)
        if (offset.value != -1) handlers.push_back(offset.value);
}

void CStep::PushEnv(uint32_t word)
{
    if ((word & VM_PUSHENV_STRUCT) != 0) {
        if (!Take(Kind::Value)) return;
    } else {
        int32_t target = 0;
        if (!TakeTarget(&target)) return;
        if (target == VM_TARGET_STACK && !Take(Kind::Value)) return;
    }
    Put(Kind::WithRecord);
    Branches();
}

// Back to the block's start with the record while instances are left; on
// past it, the record gone, after the last (the early-leave form never jumps).
void CStep::PopEnv(uint32_t word)
{
    if (!Peek(Kind::WithRecord)) return;
    if (VM_TypeByte(word) != 0xF0) Branches();
    PopBack();
}

void CStep::Ret(uint32_t word)
{
    falls = false;
    if (const std::optional<Kind> kind = OperandKind(VM_FirstType(word))) Take(*kind);
}

void CStep::Popz(uint32_t word)
{
    if (const std::optional<Kind> kind = OperandKind(VM_FirstType(word))) Take(*kind);
}

void CStep::Break(uint32_t word)
{
    switch (VM_Immediate(word)) {
    case VM_BREAK_BREAKPOINT:
    case VM_BREAK_SETSTATIC:
    case VM_BREAK_SAVEAREF:
    case VM_BREAK_RESTOREAREF: return;
    case VM_BREAK_CHKINDEX: Peek(Kind::Raw4); return;
    case VM_BREAK_PUSHAF:
    case VM_BREAK_PUSHAC:
        if (Take(Kind::Raw4) && Take(Kind::Value)) Put(Kind::Value);
        return;
    case VM_BREAK_POPAF:
        if (Take(Kind::Raw4)) TakeValues(2);
        return;
    case VM_BREAK_SETOWNER: Take(Kind::Raw4); return;
    case VM_BREAK_ISSTATICOK: Put(Kind::Raw4); return;
    case VM_BREAK_ISNULLISH:
        if (Peek(Kind::Value)) Put(Kind::Raw4);
        return;
    case VM_BREAK_PUSHREF:
        if (VM_InstructionLength(word) < 8) {
            Fail(kNoOperand);
            return;
        }
        Put(Kind::Value);
        return;
    default: return Raises();
    }
}

void CStep::Apply(uint32_t word, const uint8_t* operand)
{
    const uint8_t opcode = VM_OpcodeByte(word);
    if (VM_IsBinaryOperator(opcode)) return Binary(word);
    switch (opcode) {
    case VM_OP_PUSH:
    case VM_OP_PUSHV: return Push(word, operand);
    case VM_OP_PUSHI: return Put(Kind::Raw4, true, VM_Immediate(word));
    case VM_OP_PUSHLOC:
    case VM_OP_PUSHGLB:
    case VM_OP_PUSHBLTN:
        if (VM_InstructionLength(word) < 8) {
            Fail(kNoOperand);
            return;
        }
        return Put(Kind::Value);
    case VM_OP_POP:
    case VM_OP_POPV: return Pop(word, operand);
    case VM_OP_DUP: return Dup(word);
    case VM_OP_CONV: return Conv(word);
    case VM_OP_NEG:
    case VM_OP_NOT: return Unary(word);
    case VM_OP_SET: {
        const std::optional<Kind> right = OperandKind(VM_FirstType(word));
        const std::optional<Kind> left = OperandKind(VM_SecondType(word));
        if (!right) return Raises();
        if (!Take(*right)) return;
        if (!left) return Raises();
        if (Take(*left)) Put(Kind::Raw4);
        return;
    }
    case VM_OP_B:
        falls = false;
        return Branches();
    case VM_OP_BT:
    case VM_OP_BF:
        if (Take(Kind::Raw4)) Branches();
        return;
    case VM_OP_CALL:
    case VM_OP_CALLV: return Call(word, operand);
    case VM_OP_PUSHENV: return PushEnv(word);
    case VM_OP_POPENV: return PopEnv(word);
    case VM_OP_RET: return Ret(word);
    case VM_OP_EXIT: falls = false; return;
    case VM_OP_POPZ: return Popz(word);
    case VM_OP_BREAK: return Break(word);
    default: return Raises();
    }
}

// ---- the pass -----------------------------------------------------------------

// Where an instruction's layout is no node.
constexpr int32_t kUnreached = -2; // no path reaches it
constexpr int32_t kUnknown = -3;   // the code's end, where paths bring different entries
// Merges at one instruction that may take away constants one by one; the
// next takes them all, and nothing is left to take after that. The pass
// follows the code lowest offset first, so only a back edge (a loop, a
// with-block) can take a constant from an instruction already followed:
// compiled code needs one merge per loop around an instruction that keeps
// a number on the stack, and the instance targets and try offsets that
// must stay constants are taken right after they are pushed.
constexpr int32_t kExactMerges = 8;

class CPass {
public:
    CPass(const uint8_t* words, int32_t size)
        : nodes(BudgetFor(size / 4)), m_words(words), m_size(size), m_tryHookId(Function_Find("@@try_hook@@"))
    {
        const size_t slots = size_t(size / 4) + 1;
        at.assign(slots, kUnreached);
        m_starts.assign(slots, false);
        m_queued.assign(slots, false);
        m_merges.assign(slots, 0);
        for (int32_t offset = 0; offset >= 0 && offset < size; offset += VM_InstructionLength(VM_CodeWord(words + offset)))
            m_starts[size_t(offset / 4)] = true;
    }

    // Follows the code from `start` until no instruction's layout changes.
    bool Run(int32_t start);

    CNodes nodes;
    std::vector<int32_t> at; // per code word: the node on top of the layout on arrival
    int32_t end = kUnreached;
    VMLayoutProblem problem = {0, nullptr};

private:
    bool Fail(int32_t offset, const char* what)
    {
        problem = {offset, what};
        return false;
    }
    void Queue(size_t slot)
    {
        if (m_queued[slot]) return;
        m_queued[slot] = true;
        m_pending.push(int32_t(slot * 4));
    }
    bool Arrive(int32_t offset, int32_t layout, int32_t from, const char* outside);
    bool ArriveAtEnd(int32_t layout, int32_t from);
    bool SameKinds(int32_t a, int32_t b);
    bool Meet(size_t slot, int32_t layout);
    bool Follow(int32_t offset);

    const uint8_t* m_words;
    int32_t m_size;
    int32_t m_tryHookId;
    std::vector<bool> m_starts;
    std::vector<bool> m_queued;
    std::vector<uint8_t> m_merges; // that took constants away, per instruction
    // Lowest offset first: code runs mostly forward, so an instruction is
    // mostly followed once every path into it has arrived.
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<>> m_pending;
};

// Where paths meet they must bring the same kinds; a number that differs
// between them is no constant any more, and the paths from there are
// followed again. The two layouts are compared down to the part they share.
bool CPass::Meet(size_t slot, int32_t layout)
{
    int32_t known = at[slot];
    if (known == layout) return true;
    std::vector<VMStackEntry> merged; // top first, down to the shared part
    bool changed = false;
    for (int32_t other = layout; known != other; known = nodes[known].below, other = nodes[other].below) {
        if (known == kEmpty || other == kEmpty) return Fail(int32_t(slot * 4), kMeet);
        if (!nodes.Spend()) return Fail(int32_t(slot * 4), kTooLong);
        VMStackEntry entry = nodes[known].entry;
        const VMStackEntry& arriving = nodes[other].entry;
        if (entry.kind != arriving.kind) return Fail(int32_t(slot * 4), kMeet);
        if (entry.constant && (!arriving.constant || arriving.value != entry.value)) {
            entry.constant = false;
            changed = true;
        }
        merged.push_back(entry);
    }
    if (!changed) return true;
    if (++m_merges[slot] > kExactMerges) {
        for (; known != kEmpty; known = nodes[known].below) {
            if (!nodes.Spend()) return Fail(int32_t(slot * 4), kTooLong);
            merged.push_back(nodes[known].entry);
        }
        for (VMStackEntry& entry : merged) entry.constant = false;
    }
    const char* limit = nullptr;
    for (auto entry = merged.rbegin(); entry != merged.rend() && limit == nullptr; ++entry) known = nodes.Push(known, *entry, &limit);
    if (limit != nullptr) return Fail(int32_t(slot * 4), limit);
    at[slot] = known;
    Queue(slot);
    return true;
}

// Whether two layouts hold the same kinds, whatever their numbers.
bool CPass::SameKinds(int32_t a, int32_t b)
{
    for (; a != b; a = nodes[a].below, b = nodes[b].below) {
        if (a == kEmpty || b == kEmpty || nodes[a].entry.kind != nodes[b].entry.kind) return false;
        if (!nodes.Spend()) return false;
    }
    return true;
}

// Paths may run off the code's end with different entries (the load takes
// such code); the end's layout is then unknown, and nothing is released
// there.
bool CPass::ArriveAtEnd(int32_t layout, int32_t from)
{
    if (layout != kEmpty && nodes[layout].entry.kind != Kind::Value) return Fail(from, kRawEnd);
    if (end == kUnreached) end = layout;
    else if (end != kUnknown && !SameKinds(end, layout)) end = kUnknown;
    return true;
}

bool CPass::Arrive(int32_t offset, int32_t layout, int32_t from, const char* outside)
{
    if (offset == m_size) return ArriveAtEnd(layout, from);
    if (offset < 0 || offset > m_size || offset % 4 != 0 || !m_starts[size_t(offset / 4)]) return Fail(from, outside);
    const size_t slot = size_t(offset / 4);
    if (at[slot] != kUnreached) return Meet(slot, layout);
    at[slot] = layout;
    Queue(slot);
    return true;
}

bool CPass::Follow(int32_t offset)
{
    const uint32_t word = VM_CodeWord(m_words + offset);
    const int32_t length = VM_InstructionLength(word);
    if (length > m_size - offset) return Fail(offset, kUnderflow);
    CStep step(nodes, at[size_t(offset / 4)], m_tryHookId);
    step.Apply(word, m_words + offset + 4);
    if (step.problem != nullptr) return Fail(offset, step.problem);
    constexpr const char* kOutside = "a branch that lands outside an instruction";
    if (step.jumps && !Arrive(VM_BranchTarget(offset, word), step.branched, offset, kOutside)) return false;
    for (int32_t handler : step.handlers) {
        if (handler >= m_size) return Fail(offset, kTryTarget);
        if (!Arrive(handler, step.top, offset, kTryTarget)) return false;
    }
    return !step.falls || Arrive(offset + length, step.top, offset, kOutside);
}

bool CPass::Run(int32_t start)
{
    if (!Arrive(start, kEmpty, start, "a start that is not an instruction")) return false;
    while (!m_pending.empty()) {
        const int32_t offset = m_pending.top();
        m_pending.pop();
        m_queued[size_t(offset / 4)] = false;
        if (!nodes.Spend()) return Fail(offset, kTooLong);
        if (!Follow(offset)) return false;
    }
    return nodes.Within() || Fail(m_size, kTooLong);
}

} // namespace

int32_t VMLayout_EntryBytes(VMEntryKind kind)
{
    switch (kind) {
    case Kind::Raw4: return 4;
    case Kind::Raw8:
    case Kind::String: return 8;
    case Kind::Value: return 16;
    case Kind::WithRecord: break;
    }
    return 0;
}

bool CLayoutTable::Find(const uint8_t* words, int32_t size, int32_t start)
{
    CPass pass(words, size);
    const bool found = pass.Run(start);
    m_start = start;
    m_size = size;
    m_steps = pass.nodes.Steps();
    m_problem = pass.problem;
    m_at.clear();
    m_nodes.clear();
    m_end = kUnreached;
    if (!found) return false;
    m_at = std::move(pass.at);
    m_end = pass.end;
    m_nodes = pass.nodes.TakeNodes();
    return true;
}

bool CLayoutTable::At(int32_t offset, VMLayout* out) const
{
    int32_t layout = kUnreached;
    if (offset == m_size) layout = m_end;
    else if (offset >= 0 && offset < m_size && offset % 4 == 0 && size_t(offset / 4) < m_at.size()) layout = m_at[size_t(offset / 4)];
    if (layout < kEmpty) return false;
    out->clear();
    for (int32_t node = layout; node != kEmpty; node = m_nodes[size_t(node)].below) out->push_back(m_nodes[size_t(node)].entry);
    std::reverse(out->begin(), out->end());
    return true;
}

bool VMLayout_Check(const uint8_t* words, int32_t size, int32_t start, VMLayoutProblem* problem)
{
    CLayoutTable table;
    if (table.Find(words, size, start)) return true;
    *problem = table.Problem();
    return false;
}

size_t VMLayout_Untouched(const VMLayout& layout, uint32_t word, const uint8_t* operand)
{
    CNodes nodes(BudgetFor(int64_t(layout.size())));
    const char* problem = nullptr;
    int32_t top = kEmpty;
    for (const VMStackEntry& entry : layout) top = nodes.Push(top, entry, &problem);
    if (problem != nullptr) return 0;
    CStep step(nodes, top, Function_Find("@@try_hook@@"));
    step.Apply(word, operand);
    if (step.problem != nullptr) return 0;
    return size_t(std::max<int64_t>(0, int64_t(layout.size()) + step.reached));
}
