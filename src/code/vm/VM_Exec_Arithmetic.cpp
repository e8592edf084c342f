// Arithmetic, comparison and conversion opcodes. They compute with the typed
// entries on top of the stack: the first nibble is the right operand (on
// top), the second the left one beneath it. The accepted type pairs and the
// messages are the bytecode's own; they differ in places from the value
// operators that compiled code calls.
#include <cinttypes>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_NumberText.h"
#include "code/Code_Operators.h"
#include "code/Code_ValueText.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "platform/MemoryManager.h"

namespace {

// The kinds an operand can have once its entry is read. Bool and Float come from raw stack entries
// alone: a bool held in a 16-byte value is read as Real, so the same truth value can take a
// different path through a rule depending on how it was pushed.
enum class Cls { Real, Int32, Int64, Bool, String, Float };

// One operand after resolving a variable entry.
struct Operand {
    // Selects the field that holds the number: r for Real, l for Int32, Int64 and Bool, f for
    // Float, s for String. The other fields keep their zeros, so reading one that does not match
    // the class gives 0 rather than an error.
    Cls cls;
    double r = 0;
    int64_t l = 0; // int32, int64 and bool payloads
    float f = 0;
    // Shares the entry's reference without adding one. ReleaseOperand or the string's conversion
    // gives that reference up.
    RefString* s = nullptr;
    bool isVar = false;
    // The size of the entry on the stack. The left operand is found by adding the right one's size
    // to the stack pointer, and the result is pushed after both sizes have been skipped.
    int32_t bytes = 0;
    RValue value{}; // the ".v" entry itself
};

// How an operator names a bad operand.
enum class Problem { Array, Pointer, Undefined, Malformed, Reference };
// Which wording RaiseOperandError uses. Standard names the operator and the operand's position;
// the other three follow their own patterns.
enum class Style { Standard, Mul, Not, Shl };

// What the shared code needs to know about one operator. The name is more than message text:
// StringToReal compares it with "DoDiv" and "DoRem" to choose its wording, so renaming either
// entry changes which error appears.
struct OpInfo {
    const char* name;      // "DoAdd"
    const char* execError; // the message of a pair the operator refuses
    Style style;
};

const char* ProblemText(Problem p)
{
    switch (p) {
    case Problem::Array: return "illegal array use";
    case Problem::Pointer: return "illegal pointer use";
    case Problem::Undefined: return "undefined value";
    case Problem::Reference: return "illegal reference use";
    default: return "Malformed variable";
    }
}

// Position 1 is the right operand on top of the stack, position 2 the left one beneath it. For
// example, an undefined left operand of DoSub gives "DoSub :2: undefined value", while DoMul gives
// just "undefined value".
void RaiseOperandError(VMContext* context, const OpInfo& op, int32_t position, Problem p)
{
    switch (op.style) {
    case Style::Mul:
        // DoMul words an array differently by side: on the right it is "illegal array use", on the
        // left "Variable is malformed".
        if (p == Problem::Malformed || p == Problem::Reference || (p == Problem::Array && position == 2))
            VM_RaiseFatal(context, "Variable is malformed");
        else
            VM_RaiseFatal(context, "%s", ProblemText(p));
        return;
    case Style::Not: VM_RaiseFatal(context, "DoNot :: %s", p == Problem::Array ? "illegal array use" : "Malformed variable"); return;
    case Style::Shl:
        // Just the right operand of DoShl has the form without a position. The left one leaves the
        // switch and gets the standard "DoShl :2:" form.
        if (position == 1) {
            VM_RaiseFatal(context, "DoShl :: %s", ProblemText(p == Problem::Reference ? Problem::Malformed : p));
            return;
        }
        break;
    default: break;
    }
    VM_RaiseFatal(context, "%s :%d: %s", op.name, position, ProblemText(p));
}

// Reads the entry of type `type` at `at`. A ".v" entry is resolved by its
// kind for the arithmetic operators; false (the error raised) when the kind
// cannot take part. referenceText: the operator names references apart.
bool ReadOperand(VMContext* context, const OpInfo& op, uint32_t type, uint8_t* at, int32_t position, Operand* o, bool referenceText = false)
{
    // Set before the type is examined, because RunBinary needs the right entry's size to find the
    // left one.
    o->bytes = VMStack_EntryBytes(type);
    switch (type) {
    case VM_TYPE_DOUBLE: o->cls = Cls::Real; o->r = VMStack_Read<double>(at); return true;
    case VM_TYPE_FLOAT: o->cls = Cls::Float; o->f = VMStack_Read<float>(at); return true;
    case VM_TYPE_INT: o->cls = Cls::Int32; o->l = VMStack_Read<int32_t>(at); return true;
    case VM_TYPE_LONG: o->cls = Cls::Int64; o->l = VMStack_Read<int64_t>(at); return true;
    case VM_TYPE_BOOL: o->cls = Cls::Bool; o->l = VMStack_Read<int32_t>(at); return true;
    case VM_TYPE_STRING: o->cls = Cls::String; o->s = VMStack_Read<RefString*>(at); return true;
    case VM_TYPE_VARIABLE: break;
    default: VM_RaiseFatal(context, "%s", op.execError); return false;
    }
    // From here the entry is a 16-byte value. The flag makes the operator answer with a value as
    // well, and tells ReleaseOperand to free the value instead of a bare string.
    o->isVar = true;
    // A bitwise copy takes no reference of its own: the entry on the stack and this copy stand for
    // the same one, so it must be given up once, not twice.
    std::memcpy(&o->value, at, sizeof(RValue));
    const RValue& v = o->value;
    switch (Value_Kind(&v)) {
    case VALUE_REAL:
    // A bool value is taken by its real payload and loses its bool class here. RunUnary looks at
    // the value's kind again to restore it.
    case VALUE_BOOL: o->cls = Cls::Real; o->r = v.real; return true;
    case VALUE_STRING: o->cls = Cls::String; o->s = v.str; return true;
    case VALUE_INT32: o->cls = Cls::Int32; o->l = v.i32; return true;
    case VALUE_INT64: o->cls = Cls::Int64; o->l = v.i64; return true;
    case VALUE_ARRAY: RaiseOperandError(context, op, position, Problem::Array); return false;
    case VALUE_PTR: RaiseOperandError(context, op, position, Problem::Pointer); return false;
    case VALUE_UNDEFINED: RaiseOperandError(context, op, position, Problem::Undefined); return false;
    case VALUE_REF: RaiseOperandError(context, op, position, referenceText ? Problem::Reference : Problem::Malformed); return false;
    // An object value ends up here too, so the arithmetic operators report it as malformed,
    // whereas DoSet accepts it for comparison.
    default: RaiseOperandError(context, op, position, Problem::Malformed); return false;
    }
}

// Called after the result has been computed, since a rule may still read the operand's string. An
// operand that StringToReal has converted has nothing left to give up: its class is Real and a
// value copy holds a plain real.
void ReleaseOperand(Operand& o)
{
    if (o.isVar) Value_Free(&o.value);
    else if (o.cls == Cls::String) VMStack_ReleaseString(o.s);
}

// A null string and one without text both read as the empty text, so callers can pass the result
// straight to the C string functions.
const char* RefText(const RefString* s) { return s != nullptr && s->text != nullptr ? s->text : ""; }

// The numeric operators' reading of a string operand (its entry at `entry`)
// as a real. The entry gives its string up with the operand: an error raised
// later in the instruction releases what the stack still holds.
bool StringToReal(VMContext* context, const OpInfo& op, Operand& o, int32_t position, uint8_t* entry)
{
    double d = 0;
    const char* text = RefText(o.s);
    if (!String_ParseNumber(text, &d)) {
        RaiseScriptError("unable to convert string \"%s\" to float", text);
        // For a string held in a value on the right side, DoDiv and DoRem put the position in the
        // message; other cases use the form without one.
        const bool named = (std::strcmp(op.name, "DoDiv") == 0 || std::strcmp(op.name, "DoRem") == 0) && o.isVar && position == 1;
        if (named) VM_RaiseFatal(context, "%s :1: Execution Engine - Cannot operate on string type", op.name);
        else VM_RaiseFatal(context, "%s :: Execution Engine - Cannot operate on string type", op.name);
        return false;
    }
    // The reference goes first, then the operand and its stack entry are both overwritten. If the
    // other operand fails afterwards, the entry still on the stack no longer names the released
    // string and cannot release it a second time.
    ReleaseOperand(o);
    o.cls = Cls::Real;
    o.r = d;
    if (o.isVar) {
        Value_InitReal(&o.value, d);
        VMStack_Write(entry, o.value);
    } else {
        // A raw string entry must keep its size and type, because the code's layout still
        // describes a string at this place. A null pointer fills it without owning anything.
        VMStack_Write<RefString*>(entry, nullptr);
    }
    return true;
}

// The result of an operator and where it goes.
struct Result {
    Cls cls;
    double r = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

Result Real(double d) { return Result{Cls::Real, d, 0, nullptr}; }
// Keeps the low 32 bits, so int32 results wrap: 2147483647 + 1 is 2147483648 in 64 bits and
// becomes -2147483648 here. That is why the int32 rules can compute with the 64-bit helpers.
Result Int32(int64_t v) { return Result{Cls::Int32, 0, int32_t(uint32_t(uint64_t(v))), nullptr}; }
Result Int64(int64_t v) { return Result{Cls::Int64, 0, v, nullptr}; }
Result Bool(bool b) { return Result{Cls::Bool, 0, b ? 1 : 0, nullptr}; }
// Hands the string's reference on to the result, and from there to the pushed entry. No count is
// raised on the way.
Result String(RefString* s) { return Result{Cls::String, 0, 0, s}; }

// Expects the stack pointer to be past the consumed operands already. With asValue the result
// takes a 16-byte value, otherwise the raw entry of its class.
uint8_t* PushResult(uint8_t* sp, const Result& r, bool asValue)
{
    if (asValue) {
        RValue v;
        v.flags = 0;
        switch (r.cls) {
        case Cls::Real: Value_InitReal(&v, r.r); break;
        // Clears the full 64-bit payload before the low half is set, so that no stale bits remain
        // above the int32. DoSet, for one, copies the whole payload of a value it reads.
        case Cls::Int32: v.i64 = 0; v.i32 = int32_t(r.l); v.kind = VALUE_INT32; break;
        case Cls::Int64: v.i64 = r.l; v.kind = VALUE_INT64; break;
        case Cls::Bool: Value_InitBool(&v, r.l != 0); break;
        case Cls::String: v.str = r.s; v.kind = VALUE_STRING; break;
        case Cls::Float: Value_InitReal(&v, r.r); break;
        }
        return VMStack_Push(sp, v);
    }
    switch (r.cls) {
    case Cls::Real: return VMStack_Push<double>(sp, r.r);
    case Cls::Int32: return VMStack_Push<int32_t>(sp, int32_t(r.l));
    case Cls::Int64: return VMStack_Push<int64_t>(sp, r.l);
    // A raw bool is stored as a 4-byte integer of 0 or 1, the same width ReadOperand reads back.
    case Cls::Bool: return VMStack_Push<int32_t>(sp, int32_t(r.l));
    case Cls::String: return VMStack_Push<RefString*>(sp, r.s);
    case Cls::Float: return VMStack_Push<float>(sp, float(r.r));
    }
    return sp;
}

// Leaves out Bool and Float. A binary rule therefore refuses a raw float entry on either side, and
// raw bools have a place just in the bit operators.
bool IsNumber(Cls c) { return c == Cls::Real || c == Cls::Int32 || c == Cls::Int64; }
// Meant for operands that passed IsNumber: a Float would read its unused l and give 0. An int64
// beyond 2^53 in size can lose its lowest digits in the conversion.
double AsReal(const Operand& o) { return o.cls == Cls::Real ? o.r : double(o.l); }
int64_t Trunc64(const Operand& o) { return o.cls == Cls::Real ? Real_TruncInt64(o.r) : o.l; }
int32_t Trunc32(const Operand& o) { return o.cls == Cls::Real ? Real_TruncInt32(o.r) : int32_t(o.l); }

// Signed overflow is undefined in C++, so the three helpers below compute in unsigned and come
// back through here. The largest int64 plus 1 gives the lowest one.
int64_t Wrap(uint64_t v) { return int64_t(v); }
int64_t Add64(int64_t a, int64_t b) { return Wrap(uint64_t(a) + uint64_t(b)); }
int64_t Sub64(int64_t a, int64_t b) { return Wrap(uint64_t(a) - uint64_t(b)); }
int64_t Mul64(int64_t a, int64_t b) { return Wrap(uint64_t(a) * uint64_t(b)); }
// Quotient and remainder without the overflow of the lowest value by -1.
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Wrap(0 - uint64_t(a)) : a / b; }
// Like the other division helpers, this needs a divisor other than 0; the rules test for it before
// they call. The remainder takes the sign of the left operand, so -7 by 3 gives -1.
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
int32_t Div32(int32_t a, int32_t b) { return b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

// The integer class of a pair without reals: int64 when either is one.
Cls IntegerClass(const Operand& a, const Operand& b) { return a.cls == Cls::Int64 || b.cls == Cls::Int64 ? Cls::Int64 : Cls::Int32; }

// A binary operator over the two entries on top of the stack: its operands
// resolved, the result computed, both consumed and the result pushed.
using BinaryRule = bool (*)(VMContext* context, const OpInfo& op, Operand& left, Operand& right, Result* out);

// If any step fails, the stack pointer is returned unchanged and the operands stay on the stack,
// where the unwinding of the frame can still find what they own. Nothing is consumed before the
// rule has succeeded.
uint8_t* RunBinary(uint32_t word, uint8_t* sp, VMContext* context, const OpInfo& op, BinaryRule rule, bool parseStrings)
{
    Operand right;
    Operand left;
    if (!ReadOperand(context, op, VM_FirstType(word), sp, 1, &right)) return sp;
    // The right entry lies at the stack pointer and the left one directly above it, so an int32 on
    // top puts the left operand at sp + 4.
    if (!ReadOperand(context, op, VM_SecondType(word), sp + right.bytes, 2, &left)) return sp;
    // One value operand is enough to make the result a value. This is the type the following code
    // expects on the stack, so it follows from how the operands were pushed, not from the result's
    // class.
    const bool asValue = right.isVar || left.isVar;
    if (parseStrings) {
        // Converts the right operand before the left one, so when both strings are bad the error
        // names the right one.
        if (right.cls == Cls::String && !StringToReal(context, op, right, 1, sp)) return sp;
        if (left.cls == Cls::String && !StringToReal(context, op, left, 2, sp + right.bytes)) return sp;
    }
    Result result{Cls::Real};
    if (!rule(context, op, left, right, &result)) return sp;
    // The rule has finished reading the strings by now. A joined or repeated string is an object
    // of its own and does not depend on its operands.
    ReleaseOperand(left);
    ReleaseOperand(right);
    // Two 16-byte values move the pointer to sp + 32, and pushing a 16-byte result brings it to sp
    // + 16: one entry in place of two.
    return PushResult(sp + right.bytes + left.bytes, result, asValue);
}

// Answers false so that a rule can raise the error and leave in a single return statement.
bool Refuse(VMContext* context, const OpInfo& op)
{
    VM_RaiseFatal(context, "%s", op.execError);
    return false;
}

// ---- add, mul ---------------------------------------------------------------

RefString* Concatenate(const RefString* a, const RefString* b)
{
    const size_t la = std::strlen(RefText(a));
    const size_t lb = std::strlen(RefText(b));
    // The extra byte is for the terminating zero, which the second copy brings along by taking lb
    // + 1 bytes. With "ab" and "c", 4 bytes are allocated and filled with "abc" and its zero.
    char* text = static_cast<char*>(MEM_ALLOC(la + lb + 1));
    std::memcpy(text, RefText(a), la);
    std::memcpy(text + la, RefText(b), lb + 1);
    RefString* joined = VMStack_NewString(text);
    MEM_FREE(text);
    return joined;
}

bool NumericPair(const Operand& a, const Operand& b) { return IsNumber(a.cls) && IsNumber(b.cls); }

// Two numbers add, with a real on either side making the sum real; two strings join. A number on
// the left with a string on the right adds the string's number, but a string on the left with a
// number on the right is refused.
bool AddRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (NumericPair(a, b)) {
        if (a.cls == Cls::Real || b.cls == Cls::Real) *out = Real(AsReal(a) + AsReal(b));
        else if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Add64(a.l, b.l));
        else *out = Int32(Add64(a.l, b.l));
        return true;
    }
    if (a.cls == Cls::String && b.cls == Cls::String) {
        *out = String(Concatenate(a.s, b.s));
        return true;
    }
    if (b.cls != Cls::String || !IsNumber(a.cls)) return Refuse(context, op);
    if (a.cls == Cls::Real) {
        // The text's number loses its fraction before it is added, while the left operand keeps
        // its own: 0.5 with "2.7" gives 0.5 + 2 = 2.5.
        double d = 0;
        if (!String_ToReal(RefText(b.s), &d, true)) return false;
        *out = Real(a.r + double(Real_TruncInt64(d)));
        return true;
    }
    // The left operand decides the width. For an int32 the parsed number is cut to its low 32 bits
    // and the sum wraps there; for an int64 all 64 bits take part.
    int64_t n = 0;
    if (!String_ToInt64(RefText(b.s), &n, true)) return false;
    *out = a.cls == Cls::Int32 ? Int32(Add64(a.l, int32_t(uint32_t(uint64_t(n))))) : Int64(Add64(a.l, n));
    return true;
}

bool MulRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (NumericPair(a, b)) {
        if (a.cls == Cls::Real || b.cls == Cls::Real) *out = Real(AsReal(a) * AsReal(b));
        else if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Mul64(a.l, b.l));
        else *out = Int32(Mul64(a.l, b.l));
        return true;
    }
    // Repetition takes the count on the left and the text on the right: 3 and "ab" give "ababab".
    // A real count is truncated first, so 2.9 repeats twice. An int64 count is refused, and so is
    // a string on the left.
    if (b.cls == Cls::String && (a.cls == Cls::Real || a.cls == Cls::Int32)) {
        RefString* repeated = String_Repeat(RefText(b.s), Trunc64(a));
        // No string comes back when the repetition cannot be made. The operands are still
        // untouched at this point, so false leaves them on the stack.
        if (repeated == nullptr) {
            VM_RaiseFatal(context, "%s %s", op.name, kRepeatTooLongText);
            return false;
        }
        *out = String(repeated);
        return true;
    }
    return Refuse(context, op);
}

// ---- sub, div, rem, mod, shl, shr -------------------------------------------

bool SubRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (!NumericPair(a, b)) return Refuse(context, op);
    if (a.cls == Cls::Real || b.cls == Cls::Real) *out = Real(AsReal(a) - AsReal(b));
    else if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Sub64(a.l, b.l));
    else *out = Int32(Sub64(a.l, b.l));
    return true;
}

bool DivRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (!NumericPair(a, b)) return Refuse(context, op);
    // A pair with a real skips the zero test below and follows floating-point rules: 1.0 by 0
    // gives infinity.
    if (a.cls == Cls::Real || b.cls == Cls::Real) {
        *out = Real(AsReal(a) / AsReal(b));
        return true;
    }
    if (b.l == 0) {
        VM_RaiseFatal(context, "DoDiv :: Divide by zero");
        return false;
    }
    // Integer division drops the fraction towards zero: 7 by 2 gives 3 and -7 by 2 gives -3. An
    // int32 pair is divided in 32 bits, where the lowest value by -1 wraps to itself.
    if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Div64(a.l, b.l));
    else *out = Int32(Div32(int32_t(a.l), int32_t(b.l)));
    return true;
}

// Gives the whole quotient of the two operands, not what is left over; the remainder comes from
// ModRule. 7 by 2 gives 3 here and 1 there.
bool RemRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (!NumericPair(a, b)) return Refuse(context, op);
    const bool real = a.cls == Cls::Real || b.cls == Cls::Real;
    if (!real) {
        if (b.l == 0) {
            VM_RaiseFatal(context, "DoRem :: Divide by zero");
            return false;
        }
        if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Div64(a.l, b.l));
        else *out = Int32(Div32(int32_t(a.l), int32_t(b.l)));
        return true;
    }
    // The divisor is truncated before it divides, so the zero test has to look at the truncated
    // number: 0.9 counts as zero here although it is not zero as a real.
    if (b.cls == Cls::Real ? Real_TruncInt64(std::fabs(b.r)) == 0 : b.l == 0) {
        VM_RaiseFatal(context, "DoRem :: Divide by zero");
        return false;
    }
    // With a real in the pair, an int32 on the left means the right one is the real. The division
    // is done in 32 bits and the quotient returned as a real: 7 by 2.9 becomes 7 / 2 = 3.0.
    if (a.cls == Cls::Int32) {
        const int32_t divisor = Trunc32(b);
        // This is a different conversion from the 64-bit one tested above, so its result gets its
        // own zero test before it is used as a divisor.
        if (divisor == 0) {
            VM_RaiseFatal(context, "DoRem :: Divide by zero");
            return false;
        }
        *out = Real(double(Div32(int32_t(a.l), divisor)));
        return true;
    }
    // The result's class depends on the sides. A real by an int64 gives an int64, so 7.9 by 2
    // gives the integer 3; a real by a real or by an int32, or an int64 by a real, gives a real.
    const int64_t quotient = Div64(Trunc64(a), Trunc64(b));
    *out = a.cls == Cls::Real && b.cls == Cls::Int64 ? Int64(quotient) : Real(double(quotient));
    return true;
}

bool ModRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out)
{
    if (!NumericPair(a, b)) return Refuse(context, op);
    if (a.cls == Cls::Real || b.cls == Cls::Real) {
        const double divisor = AsReal(b);
        // For reals, a divisor closer to zero than 1e-10 is treated as zero, so 1e-11 raises the
        // error. An integer divisor in a mixed pair passes through the same test after its
        // conversion.
        if (std::fabs(divisor) < 1e-10) {
            VM_RaiseFatal(context, "DoMod :: Divide by zero");
            return false;
        }
        *out = Real(Real_Remainder(AsReal(a), divisor));
        return true;
    }
    if (b.l == 0) {
        VM_RaiseFatal(context, "DoMod :: Divide by zero");
        return false;
    }
    if (IntegerClass(a, b) == Cls::Int64) *out = Int64(Rem64(a.l, b.l));
    else *out = Int32(Rem32(int32_t(a.l), int32_t(b.l)));
    return true;
}

// narrow picks a 32-bit shift, otherwise it is 64-bit. The count is masked to the width, since C++
// leaves a shift by the full width or more, or by a negative count, undefined: 33 shifts a narrow
// value by 1, and -1 shifts it by 31.
int64_t Shift(int64_t value, int32_t count, bool left, bool narrow)
{
    if (narrow) {
        // Left shifts go through an unsigned type so that bits can move into and past the sign
        // bit. Right shifts stay signed and copy the sign: -8 by 1 gives -4.
        const uint32_t u = uint32_t(int32_t(value));
        return left ? int32_t(u << (count & 31)) : int32_t(value) >> (count & 31);
    }
    return left ? Wrap(uint64_t(value) << (count & 63)) : value >> (count & 63);
}

bool ShiftRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out, bool left)
{
    if (!NumericPair(a, b)) return Refuse(context, op);
    const int32_t count = int32_t(Trunc64(b));
    if (a.cls == Cls::Real || b.cls == Cls::Real) {
        // Beside a real count an int32 is still shifted in 32 bits, even though the answer is a
        // real. An int32 1 shifted left by 40.0 uses 40 & 31 = 8 and gives 256.0; by an int64 40
        // it is widened and gives 2^40.
        const bool narrow = a.cls == Cls::Int32;
        *out = Real(double(Shift(narrow ? a.l : Trunc64(a), count, left, narrow)));
    } else if (IntegerClass(a, b) == Cls::Int64) {
        *out = Int64(Shift(a.l, count, left, false));
    } else {
        *out = Int32(Shift(a.l, count, left, true));
    }
    return true;
}

bool ShlRule(VMContext* c, const OpInfo& op, Operand& a, Operand& b, Result* out) { return ShiftRule(c, op, a, b, out, true); }
bool ShrRule(VMContext* c, const OpInfo& op, Operand& a, Operand& b, Result* out) { return ShiftRule(c, op, a, b, out, false); }

// ---- and, or, xor -------------------------------------------------------------

enum class BitOp { And, Or, Xor };

int64_t ApplyBits(BitOp bit, int64_t a, int64_t b)
{
    switch (bit) {
    case BitOp::And: return a & b;
    case BitOp::Or: return a | b;
    default: return a ^ b;
    }
}

// Works on whole numbers, with reals truncated first: 6.9 and 3 under And become 6 & 3 = 2. Two
// raw bools combine as truth values and stay bool. A raw bool beside an int32 or int64 is refused.
bool BitRule(VMContext* context, const OpInfo& op, Operand& a, Operand& b, Result* out, BitOp bit)
{
    if (a.cls == Cls::Bool && b.cls == Cls::Bool) {
        const bool x = a.l != 0;
        const bool y = b.l != 0;
        *out = Bool(bit == BitOp::And ? (x && y) : bit == BitOp::Or ? (x || y) : (x != y));
        return true;
    }
    const bool realWithBool = (a.cls == Cls::Bool && b.cls == Cls::Real) || (a.cls == Cls::Real && b.cls == Cls::Bool);
    if (realWithBool) {
        // Beside a real, a raw bool takes part in And and Or, but Xor has no such pair.
        if (bit == BitOp::Xor) return Refuse(context, op);
        const Operand& flag = a.cls == Cls::Bool ? a : b;
        const Operand& number = a.cls == Cls::Bool ? b : a;
        const int64_t bitValue = bit == BitOp::And ? (flag.l != 0 ? 1 : 0) : (flag.l == 1 ? 1 : 0);
        *out = Real(double(ApplyBits(bit, Real_TruncInt64(number.r), bitValue)));
        return true;
    }
    if (!NumericPair(a, b)) return Refuse(context, op);
    const int64_t value = ApplyBits(bit, Trunc64(a), Trunc64(b));
    // An int64 on either side wins over a real here, unlike in the other arithmetic rules, where a
    // real makes the result real.
    if (a.cls == Cls::Int64 || b.cls == Cls::Int64) *out = Int64(value);
    else if (a.cls == Cls::Real || b.cls == Cls::Real) *out = Real(double(value));
    else *out = Int32(value);
    return true;
}

bool AndRule(VMContext* c, const OpInfo& op, Operand& a, Operand& b, Result* out) { return BitRule(c, op, a, b, out, BitOp::And); }
bool OrRule(VMContext* c, const OpInfo& op, Operand& a, Operand& b, Result* out) { return BitRule(c, op, a, b, out, BitOp::Or); }
bool XorRule(VMContext* c, const OpInfo& op, Operand& a, Operand& b, Result* out) { return BitRule(c, op, a, b, out, BitOp::Xor); }

constexpr OpInfo kAdd{"DoAdd", "DoAdd :: Execution Error", Style::Standard};
constexpr OpInfo kMul{"DoMul", "DoMul :: Execution Error", Style::Mul};
constexpr OpInfo kSub{"DoSub", "DoSub:: Execution Error", Style::Standard};
constexpr OpInfo kDiv{"DoDiv", "DoDiv :: Execution Error", Style::Standard};
constexpr OpInfo kRem{"DoRem", "DoRem :: Execution Error", Style::Standard};
constexpr OpInfo kMod{"DoMod", "DoMod :: Execution Error", Style::Standard};
constexpr OpInfo kAnd{"DoAnd", "DoAnd :: Execution Error", Style::Standard};
constexpr OpInfo kOr{"DoOr", "DoOr :: Execution Error", Style::Standard};
constexpr OpInfo kXor{"DoXor", "DoXor :: Execution Error", Style::Standard};
constexpr OpInfo kShl{"DoShl", "DoShl :: Execution Error", Style::Shl};
constexpr OpInfo kShr{"DoShr", "DoShr :: Execution Error", Style::Standard};
constexpr OpInfo kNeg{"DoNeg", "DoNeg :: Execution Error", Style::Standard};
constexpr OpInfo kNot{"DoNot", "DoNot :: Execution Error", Style::Not};
constexpr OpInfo kSet{"DoSet", "DoSet :: Execution Error", Style::Standard};
constexpr OpInfo kConv{"DoConv", "DoConv :: Execution Error", Style::Standard};

} // namespace

// Add and Mul pass false for parseStrings because their rules give strings a meaning of their own.
// The operators below pass true, so their rules meet a string as a real that has already been
// parsed.
uint8_t* VM_DoAdd(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kAdd, AddRule, false); }
uint8_t* VM_DoMul(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kMul, MulRule, false); }
uint8_t* VM_DoSub(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kSub, SubRule, true); }
uint8_t* VM_DoDiv(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kDiv, DivRule, true); }
uint8_t* VM_DoRem(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kRem, RemRule, true); }
uint8_t* VM_DoMod(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kMod, ModRule, true); }
uint8_t* VM_DoAnd(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kAnd, AndRule, true); }
uint8_t* VM_DoOr(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kOr, OrRule, true); }
uint8_t* VM_DoXor(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kXor, XorRule, true); }
uint8_t* VM_DoShl(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kShl, ShlRule, true); }
uint8_t* VM_DoShr(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunBinary(w, sp, c, kShr, ShrRule, true); }

// ---- neg, not -------------------------------------------------------------------

namespace {

// The unary operators over the top entry: the entry replaced by the result.
// Real and bool values keep their kind.
using UnaryRule = Result (*)(const Operand& o);

// The unary counterpart of RunBinary, with the same promise: until the rule's result is ready, an
// error returns the unchanged stack pointer with the operand still in place. referenceText gives a
// reference its own wording, which DoNeg asks for and DoNot does not.
uint8_t* RunUnary(uint32_t word, uint8_t* sp, VMContext* context, const OpInfo& op, UnaryRule rule, bool referenceText)
{
    Operand o;
    const uint32_t type = VM_FirstType(word);
    if (!ReadOperand(context, op, type, sp, 1, &o, referenceText)) return sp;
    // Has to be noted before the operand is released, from the value's own kind, because
    // ReadOperand has already turned the class into Real.
    const bool wasBool = o.isVar && Value_Kind(&o.value) == VALUE_BOOL;
    if (o.cls == Cls::String && !StringToReal(context, op, o, 1, sp)) return sp;
    // A string operand leaves a 16-byte real value in its place.
    const bool asValue = o.isVar || type == VM_TYPE_STRING;
    const Result result = rule(o);
    ReleaseOperand(o);
    sp = PushResult(sp + o.bytes, result, asValue);
    // The rule saw a real, so the value just pushed has the real kind. Only the kind is changed
    // back here; the number remains as the rule computed it.
    if (wasBool) {
        RValue v = VMStack_Read<RValue>(sp);
        v.kind = VALUE_BOOL;
        VMStack_Write(sp, v);
    }
    return sp;
}

Result NegRule(const Operand& o)
{
    switch (o.cls) {
    case Cls::Float: return Result{Cls::Float, double(-o.f), 0, nullptr};
    // The negation wraps at the edge of the type: the lowest int32, -2147483648, becomes
    // 2147483648 in 64 bits and is cut back to -2147483648.
    case Cls::Int32: return Int32(Sub64(0, o.l));
    case Cls::Int64: return Int64(Sub64(0, o.l));
    default: return Real(-o.r);
    }
}

// A raw bool gets a logical not and a number a bitwise one. An int32 5 gives -6, and a real 5.7 is
// truncated first and gives -6.0.
Result NotRule(const Operand& o)
{
    switch (o.cls) {
    case Cls::Bool: return Bool(o.l == 0);
    case Cls::Int32: return Int32(~o.l);
    case Cls::Int64: return Int64(~o.l);
    case Cls::Float: return Result{Cls::Float, double(~Real_TruncInt32(double(o.f))), 0, nullptr};
    default: return Real(double(~Real_TruncInt64(o.r)));
    }
}

} // namespace

uint8_t* VM_DoNeg(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunUnary(w, sp, c, kNeg, NegRule, true); }
uint8_t* VM_DoNot(uint32_t w, uint8_t* sp, uint8_t*, VMContext* c) { return RunUnary(w, sp, c, kNot, NotRule, false); }

// ---- set --------------------------------------------------------------------------

namespace {

// A coarser grouping than Cls, made for comparing. Number covers raw doubles and floats as well as
// real and bool values. PointerLike holds arrays, pointers and objects, which are compared by
// their payload.
enum class SetCls { Number, Int32, Int64, Bool, String, PointerLike, Undefined };

// One side of a comparison. s is the text to read, wherever it came from, while ownedString is set
// for a raw string entry alone and marks the reference to give up; a value's string is freed with
// the value.
struct SetOperand {
    SetCls cls;
    double r = 0;
    int64_t l = 0;
    const RefString* s = nullptr;
    uint64_t payload = 0;
    int32_t bytes = 0;
    bool isArray = false;
    RValue value{};
    bool isVar = false;
    RefString* ownedString = nullptr;
};

// Accepts kinds that arithmetic refuses, such as undefined, arrays, pointers and objects, because
// these can still be tested for equality. What to do with them is left to CompareOperands.
bool ReadSetOperand(VMContext* context, uint32_t type, uint8_t* at, int32_t position, SetOperand* o)
{
    o->bytes = VMStack_EntryBytes(type);
    switch (type) {
    case VM_TYPE_DOUBLE: o->cls = SetCls::Number; o->r = VMStack_Read<double>(at); return true;
    case VM_TYPE_FLOAT: o->cls = SetCls::Number; o->r = VMStack_Read<float>(at); return true;
    case VM_TYPE_INT: o->cls = SetCls::Int32; o->l = VMStack_Read<int32_t>(at); return true;
    case VM_TYPE_LONG: o->cls = SetCls::Int64; o->l = VMStack_Read<int64_t>(at); return true;
    // Reduces any nonzero word to 1, so two true bools compare equal even if their stored words
    // differ.
    case VM_TYPE_BOOL: o->cls = SetCls::Bool; o->l = VMStack_Read<int32_t>(at) != 0; return true;
    case VM_TYPE_STRING:
        o->cls = SetCls::String;
        o->ownedString = VMStack_Read<RefString*>(at);
        o->s = o->ownedString;
        return true;
    case VM_TYPE_VARIABLE: break;
    default: VM_RaiseFatal(context, "%s", kSet.execError); return false;
    }
    o->isVar = true;
    std::memcpy(&o->value, at, sizeof(RValue));
    const RValue& v = o->value;
    o->payload = v.payload;
    switch (Value_Kind(&v)) {
    case VALUE_REAL:
    case VALUE_BOOL: o->cls = SetCls::Number; o->r = v.real; return true;
    case VALUE_STRING: o->cls = SetCls::String; o->s = v.str; return true;
    case VALUE_INT32: o->cls = SetCls::Int32; o->l = v.i32; return true;
    case VALUE_INT64: o->cls = SetCls::Int64; o->l = v.i64; return true;
    // A reference takes part as the signed low 32 bits of its payload, so it can equal a plain
    // number; the upper bits play no part.
    case VALUE_REF: o->cls = SetCls::Int32; o->l = int32_t(uint32_t(v.payload)); return true;
    case VALUE_ARRAY: o->isArray = true; o->cls = SetCls::PointerLike; return true;
    case VALUE_PTR:
    case VALUE_OBJECT: o->cls = SetCls::PointerLike; return true;
    case VALUE_UNDEFINED: o->cls = SetCls::Undefined; return true;
    default: RaiseOperandError(context, kSet, position, Problem::Malformed); return false;
    }
}

void ReleaseSetOperand(SetOperand& o)
{
    if (o.isVar) Value_Free(&o.value);
    else VMStack_ReleaseString(o.ownedString);
}

// The four ordering kinds are stricter than the two equality kinds: they raise errors for arrays
// and for text that is not a number, where an equality test still gets an answer.
bool IsOrdering(int32_t kind) { return kind != VM_CMP_EQ && kind != VM_CMP_NE; }

// The comparison of a known order: c < 0, 0 or > 0; unordered: only "not
// equal" holds.
bool IsNumeric(SetCls c) { return c == SetCls::Number || c == SetCls::Int32 || c == SetCls::Int64 || c == SetCls::Bool; }

double SetOperandReal(const SetOperand& o) { return o.cls == SetCls::Number ? o.r : double(o.l); }

bool CompareNumbers(int32_t kind, const SetOperand& a, const SetOperand& b)
{
    // Two whole numbers are subtracted as int64 instead of being converted to reals first. That
    // keeps close large values apart: 9007199254740993 and 9007199254740992 would become the same
    // double, but their difference is 1.
    if (a.cls != SetCls::Number && b.cls != SetCls::Number) {
        const int64_t d = Sub64(a.l, b.l);
        return VM_CompareDifference(kind, double(d));
    }
    return VM_CompareReals(kind, SetOperandReal(a), SetOperandReal(b));
}

// A string against a number: parsed as the other side's kind; false in
// *parsed when the text is not a number.
bool StringAsNumber(int32_t kind, const SetOperand& text, const SetOperand& number, SetOperand* out, bool* parsed)
{
    const char* s = RefText(text.s);
    *out = text;
    *parsed = number.cls == SetCls::Number ? String_ToReal(s, &out->r, false) : String_ToInt64(s, &out->l, false);
    // The copy now counts as a number and is used for the comparison alone. The original operand
    // still owns the string and is the one that gets released.
    out->cls = number.cls == SetCls::Number ? SetCls::Number : SetCls::Int64;
    // True with *parsed false means the text is no number but an equality test can go on. False
    // means that an ordering could not be decided and the error has been raised.
    if (*parsed || !IsOrdering(kind)) return true;
    if (number.cls == SetCls::Number) RaiseScriptError("unable to convert string \"%s\" to float", s);
    else RaiseScriptError("unable to convert string \"%s\" to int64", s);
    return false;
}

// The cases run from the specific to the general and their order matters. False means an error was
// raised and *result must not be used.
bool CompareOperands(VMContext* context, int32_t kind, const SetOperand& a, const SetOperand& b, bool* result)
{
    if ((a.isArray || b.isArray) && IsOrdering(kind)) {
        VM_RaiseFatal(context, "illegal array use");
        return false;
    }
    if (IsNumeric(a.cls) && IsNumeric(b.cls)) {
        *result = CompareNumbers(kind, a, b);
        return true;
    }
    const bool aText = a.cls == SetCls::String;
    const bool bText = b.cls == SetCls::String;
    // Texts compare byte by byte. The same string object is equal without a look at its
    // characters, and a null string equals an empty one, since both read as "".
    if (aText && bText) {
        const char* x = RefText(a.s);
        const char* y = RefText(b.s);
        if (!IsOrdering(kind)) {
            const bool equal = a.s == b.s || std::strcmp(x, y) == 0;
            *result = kind == VM_CMP_EQ ? equal : !equal;
        } else {
            *result = VM_CompareOrder(kind, std::strcmp(x, y));
        }
        return true;
    }
    // This has to come before the number case, because IsNumeric also accepts Bool. A bool held in
    // a 16-byte value does not get here: it was read as Number, so its text is parsed as a number
    // below.
    if ((aText && b.cls == SetCls::Bool) || (bText && a.cls == SetCls::Bool)) {
        const SetOperand& text = aText ? a : b;
        bool truth = false;
        if (!String_ToBool(RefText(text.s), &truth, IsOrdering(kind)) && IsOrdering(kind)) return false;
        SetOperand converted = text;
        converted.cls = SetCls::Bool;
        converted.l = truth ? 1 : 0;
        *result = aText ? CompareNumbers(kind, converted, b) : CompareNumbers(kind, a, converted);
        return true;
    }
    if ((aText && IsNumeric(b.cls)) || (bText && IsNumeric(a.cls))) {
        SetOperand converted;
        bool parsed = false;
        if (!StringAsNumber(kind, aText ? a : b, aText ? b : a, &converted, &parsed)) return false;
        // Text that is not a number differs from any number: "abc" against 5 makes "not equal"
        // true and "equal" false.
        if (!parsed) *result = kind == VM_CMP_NE;
        else *result = aText ? CompareNumbers(kind, converted, b) : CompareNumbers(kind, a, converted);
        return true;
    }
    // Arrays, pointers and objects are equal when their payloads are the same, which is identity
    // rather than equal contents. Two separate arrays with the same elements differ.
    if (a.cls == SetCls::PointerLike && b.cls == SetCls::PointerLike) {
        const int64_t x = int64_t(a.payload);
        const int64_t y = int64_t(b.payload);
        *result = VM_CompareOrder(kind, x == y ? 0 : x < y ? -1 : 1);
        return true;
    }
    if (a.cls == SetCls::Undefined && b.cls == SetCls::Undefined) {
        *result = VM_CompareOrder(kind, a.payload == b.payload ? 0 : 2) && (kind != VM_CMP_LT && kind != VM_CMP_GT);
        return true;
    }
    *result = kind == VM_CMP_NE;
    return true;
}

} // namespace

uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    SetOperand right;
    SetOperand left;
    if (!ReadSetOperand(context, VM_FirstType(word), sp, 1, &right)) return sp;
    if (!ReadSetOperand(context, VM_SecondType(word), sp + right.bytes, 2, &left)) return sp;
    bool result = false;
    // left goes first, so an ordering reads in source order: with 3 pushed before 5, "less" asks
    // whether 3 < 5.
    if (!CompareOperands(context, VM_CompareKind(word), left, right, &result)) return sp;
    // Both operands are released after the comparison, which reads their text in place.
    ReleaseSetOperand(left);
    ReleaseSetOperand(right);
    // The answer is a raw 4-byte integer of 0 or 1 even when both operands were 16-byte values,
    // unlike the result of RunBinary.
    return VMStack_Push<int32_t>(sp + right.bytes + left.bytes, result ? 1 : 0);
}

// ---- conv -------------------------------------------------------------------------

namespace {

RefString* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* FormatText(const char* format, ...)
{
    // Large enough for the formats used here: the longest int64 takes 20 characters with its sign,
    // and "%g" stays shorter than that.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return VMStack_NewString(text);
}

// A converted value ready for its destination type.
struct Converted {
    // False once an error has been raised. VM_DoConv then leaves the stack pointer where it was
    // and ignores the other fields.
    bool ok = true;
    Result result{Cls::Real};
    RValue value{}; // for a ".v" destination
    bool isValue = false;
};

// Expects the source entry to be popped already. The bits of a value are copied without touching a
// count, so a reference held by c.value moves to the stack with them.
uint8_t* PushConverted(uint8_t* sp, uint32_t to, const Converted& c)
{
    if (to == VM_TYPE_VARIABLE) {
        sp -= 16;
        std::memcpy(sp, &c.value, sizeof(RValue));
        return sp;
    }
    return PushResult(sp, c.result, false);
}

// A raw number (real, int32, int64, bool, float) to the destination type.
Converted FromNumber(VMContext* context, uint32_t from, double r, int64_t l, uint32_t to)
{
    Converted c;
    const bool isReal = from == VM_TYPE_DOUBLE || from == VM_TYPE_FLOAT;
    switch (to) {
    case VM_TYPE_DOUBLE: c.result = Real(from == VM_TYPE_FLOAT ? double(Real_TruncInt64(r)) : isReal ? r : double(l)); return c;
    case VM_TYPE_FLOAT: c.result = Result{Cls::Float, isReal ? r : double(l), 0, nullptr}; return c;
    case VM_TYPE_INT: c.result = Int32(isReal ? Real_TruncInt32(r) : int32_t(uint32_t(uint64_t(l)))); return c;
    case VM_TYPE_LONG: c.result = Int64(isReal ? Real_TruncInt64(r) : l); return c;
    // Truth means above one half for reals and above zero for integers: 0.5 is false, 0.6 is true,
    // and an integer -3 is false.
    case VM_TYPE_BOOL: c.result = Bool(isReal ? r > 0.5 : l > 0); return c;
    case VM_TYPE_VARIABLE:
        if (from == VM_TYPE_LONG) {
            c.value.i64 = l;
            c.value.kind = VALUE_INT64;
        } else if (from == VM_TYPE_BOOL) {
            Value_InitBool(&c.value, l != 0);
        } else {
            // An int32 becomes a real value, not an int32 one, whereas an int64 keeps its kind in
            // the branch above.
            Value_InitReal(&c.value, isReal ? r : double(l));
        }
        return c;
    case VM_TYPE_STRING:
        // A float has no text form here: it takes the final break, leaves the switch and ends at
        // the refusal below.
        if (from == VM_TYPE_DOUBLE) c.result = String(FormatText("%g", r));
        else if (from == VM_TYPE_INT) c.result = String(FormatText("%d", int32_t(l)));
        else if (from == VM_TYPE_LONG) c.result = String(FormatText("%" PRId64, l));
        else if (from == VM_TYPE_BOOL) c.result = String(VMStack_NewString(l != 0 ? "true" : "false"));
        else break;
        return c;
    default: break;
    }
    VM_RaiseFatal(context, "%s", kConv.execError);
    c.ok = false;
    return c;
}

// Takes over the entry's reference. For a string or value destination it passes into the result
// with no change to the count, and those two cases return before the release at the end.
Converted FromString(VMContext* context, RefString* s, uint32_t to)
{
    Converted c;
    const char* text = RefText(s);
    double d = 0;
    int64_t n = 0;
    bool truth = false;
    switch (to) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT:
        c.ok = String_ToReal(text, &d, true);
        c.result = to == VM_TYPE_DOUBLE ? Real(d) : Result{Cls::Float, d, 0, nullptr};
        break;
    case VM_TYPE_INT:
        c.ok = String_ToInt64(text, &n, true);
        c.result = Int32(int32_t(uint32_t(uint64_t(n))));
        break;
    case VM_TYPE_LONG:
        c.ok = String_ToInt64(text, &n, true);
        c.result = Int64(n);
        break;
    case VM_TYPE_BOOL:
        c.ok = String_ToBool(text, &truth, true);
        c.result = Bool(truth);
        break;
    case VM_TYPE_VARIABLE:
        c.value.str = s;
        c.value.kind = VALUE_STRING;
        return c; // the value takes the reference
    case VM_TYPE_STRING: c.result = String(s); return c;
    default:
        VM_RaiseFatal(context, "%s", kConv.execError);
        c.ok = false;
        return c;
    }
    VMStack_ReleaseString(s);
    return c;
}

Converted FromPointerLike(VMContext* context, const RValue* v, uint32_t to)
{
    const uint64_t u = v->payload;
    Converted c;
    switch (to) {
    // The payload is read as unsigned for the real types but as signed for an int64 value and for
    // text, so a payload with its top bit set is positive in the first and negative in the second.
    case VM_TYPE_DOUBLE: c.result = Real(double(u)); return c;
    case VM_TYPE_FLOAT: c.result = Result{Cls::Float, double(u), 0, nullptr}; return c;
    case VM_TYPE_INT: c.result = Int32(int32_t(uint32_t(u))); return c;
    case VM_TYPE_BOOL: c.result = Bool(u != 0); return c;
    case VM_TYPE_VARIABLE:
        c.value.i64 = int64_t(u);
        c.value.kind = VALUE_INT64;
        return c;
    case VM_TYPE_STRING: c.result = String(FormatText("%" PRId64, int64_t(u))); return c;
    default:
        VM_RaiseFatal(context, "%s", kConv.execError);
        c.ok = false;
        return c;
    }
}

// v is the caller's bitwise copy of the stack entry and carries that entry's reference. It is
// either moved into the result, when the destination is a value, or given up with Value_Free once
// the conversion has been made.
Converted FromVariable(VMContext* context, RValue* v, uint32_t to)
{
    Converted c;
    const uint32_t kind = Value_Kind(v);
    if (kind == VALUE_UNSET) {
        VM_RaiseFatal(context, "DoConv :1: Could not find variable");
        c.ok = false;
        return c;
    }
    if (kind == VALUE_ARRAY && to != VM_TYPE_VARIABLE) {
        VM_RaiseFatal(context, "DoConv :1: illegal array use");
        c.ok = false;
        return c;
    }
    // Undefined and null values have no number or text to give, but they can become a bool, or
    // stay as they are when the destination is a value.
    if ((kind == VALUE_UNDEFINED || kind == VALUE_NULL) && to != VM_TYPE_BOOL && to != VM_TYPE_VARIABLE) {
        VM_RaiseFatal(context, "DoConv :1: %s", kind == VALUE_UNDEFINED ? "undefined value" : "Malformed variable");
        c.ok = false;
        return c;
    }
    if (kind == VALUE_PTR || kind == VALUE_OBJECT) {
        if (to == VM_TYPE_VARIABLE) {
            // The value moves over as it is, reference included, so it must not be freed here.
            c.value = *v;
            return c;
        }
        c = FromPointerLike(context, v, to);
        Value_Free(v);
        return c;
    }
    switch (to) {
    case VM_TYPE_DOUBLE: c.result = Real(Arg_GetReal(v, 0)); break;
    case VM_TYPE_FLOAT: c.result = Result{Cls::Float, double(Arg_GetFloat(v, 0)), 0, nullptr}; break;
    case VM_TYPE_INT: c.result = Int32(Arg_GetInt32(v, 0)); break;
    case VM_TYPE_LONG: c.result = Int64(Arg_GetInt64(v, 0)); break;
    case VM_TYPE_BOOL:
        // A string value is true just for the exact text "true"; "True" and "1" both give false. A
        // raw string entry goes through String_ToBool in FromString instead.
        c.result = Bool(kind == VALUE_STRING ? std::strcmp(Value_GetStringText(v), "true") == 0 : Arg_GetBool(v, 0));
        break;
    case VM_TYPE_VARIABLE: c.value = *v; return c; // the same type copies
    case VM_TYPE_STRING:
        if (kind == VALUE_STRING) {
            // The result needs a reference of its own because Value_Free below gives up the
            // value's. The count ends where it began, and the string survives in between even if
            // this was its last reference.
            if (v->str != nullptr) ++v->str->refCount;
            c.result = String(v->str);
        } else {
            char* buffer = String_AllocBuffer(64);
            char* cursor = buffer;
            int32_t capacity = 64;
            // The buffer goes in by address together with its capacity, so it can be replaced by a
            // larger one. The code after the call must therefore use buffer, not the address first
            // allocated.
            Value_ToText(&cursor, &buffer, &capacity, v);
            *cursor = '\0';
            c.result = String(VMStack_NewString(buffer));
            MEM_FREE(buffer);
        }
        break;
    default:
        VM_RaiseFatal(context, "%s", kConv.execError);
        c.ok = false;
        return c;
    }
    Value_Free(v);
    return c;
}

} // namespace

uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    const uint32_t from = VM_FirstType(word);
    const uint32_t to = VM_SecondType(word);
    Converted c;
    switch (from) {
    case VM_TYPE_DOUBLE: c = FromNumber(context, from, VMStack_Read<double>(sp), 0, to); break;
    case VM_TYPE_FLOAT: c = FromNumber(context, from, double(VMStack_Read<float>(sp)), 0, to); break;
    case VM_TYPE_INT:
    // A raw bool is stored in 4 bytes like an int32, so both are read alike; from tells FromNumber
    // which one it has.
    case VM_TYPE_BOOL: c = FromNumber(context, from, 0, VMStack_Read<int32_t>(sp), to); break;
    case VM_TYPE_LONG: c = FromNumber(context, from, 0, VMStack_Read<int64_t>(sp), to); break;
    case VM_TYPE_STRING: c = FromString(context, VMStack_Read<RefString*>(sp), to); break;
    case VM_TYPE_VARIABLE: {
        RValue v;
        // No reference is added for this copy. FromVariable settles the entry's reference, and the
        // entry itself is then simply skipped.
        std::memcpy(&v, sp, sizeof v);
        c = FromVariable(context, &v, to);
        break;
    }
    default:
        VM_RaiseFatal(context, "%s", kConv.execError);
        return sp;
    }
    if (!c.ok) return sp;
    // A number converted to its own type keeps its entry untouched. Strings and values do not take
    // this shortcut: their result is written back into the same place, still holding the one
    // reference.
    if (from == to && from != VM_TYPE_VARIABLE && from != VM_TYPE_STRING) return sp;
    // Adding the source entry's size pops it before the push. An int32 turned into a value moves
    // the pointer up 4 and down 16, so the stack grows by 12 bytes.
    return PushConverted(sp + VMStack_EntryBytes(from), to, c);
}

// A direct path for the int32 to value conversion, with the same outcome as VM_DoConv: the integer
// 7 becomes the real value 7.0. It does not look at the instruction word, so it must be used for
// that type pair alone.
uint8_t* VM_DoConvIntToValue(uint32_t, uint8_t* sp, uint8_t*, VMContext*)
{
    const int32_t n = VMStack_Read<int32_t>(sp);
    RValue v;
    Value_InitReal(&v, double(n));
    return VMStack_Push(sp + 4, v);
}
