// What the game's compiled scripts are written with: values owned by their
// scope, variables by the slots the load bound (Wendrake_Names.h), built-ins
// by index, methods by value, with-blocks, and the engine's comparison with
// epsilon.
//
// Invariant: a Value always owns what it holds and releases it when its
// scope ends, however the scope is left (a script error unwinds through it).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "code/Code_Conversions.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
#include "code/Code_Value.h"
#include "code/Code_WithLoop.h"
#include "code/ObjectBase.h"
#include "game/Wendrake_Names.h"

namespace wendrake {

// A literal's text, which lives as long as the program.
struct StaticText {
    const char* text;
};

class Value {
public:
    Value() { Value_InitUndefined(&v); }
    // A string constant: its record marks the text static, never freed.
    explicit Value(StaticText literal) { Value_SetStaticString(&v, literal.text); }
    // Numbers and plain copies are built in place: every argument of every
    // call the game makes passes through here.
    Value(double d) { InitReal(d); }
    Value(int32_t i) { InitReal(double(i)); }
    Value(bool b) { Value_InitBool(&v, b); }
    // The 64-bit integer kind, which compares by numeric value.
    static Value Int64(int64_t i)
    {
        Value out;
        out.v.i64 = i;
        out.v.kind = VALUE_INT64;
        return out;
    }
    Value(const RValue& source)
    {
        if (Value_IsOwningKind(Value_Kind(&source))) {
            Value_CopyConstruct(&v, &source);
            return;
        }
        v.payload = source.payload;
        v.flags = source.flags;
        v.kind = source.kind;
    }
    Value(const Value& source) : Value(source.v) {}
    Value(Value&& source) noexcept : v(source.v) { Value_InitUndefined(&source.v); }
    Value& operator=(const Value& source)
    {
        if (this != &source) Value_Assign(&v, &source.v);
        return *this;
    }
    ~Value() { Value_Free(&v); }

    // A real, or the 32-bit integer a byte read gives, is read in place:
    // a cloud's build asks once a pixel byte.
    double Real() const
    {
        if (Value_Kind(&v) == VALUE_REAL) return v.real;
        if (Value_Kind(&v) == VALUE_INT32) return double(Value_Low32(&v));
        return Value_GetReal(&v);
    }
    bool Truth() const { return Value_ToBool(&v); }
    bool IsUndefined() const { return Value_Kind(&v) == VALUE_UNDEFINED; }

    RValue v;

private:
    void InitReal(double d)
    {
        v.real = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }
};

// A 64-bit integer literal (the colours the scripts write as FFxxxxxx).
inline Value Int64(int64_t i)
{
    Value out;
    out.v.i64 = i;
    out.v.kind = VALUE_INT64;
    return out;
}

// The engine's comparisons of numbers: equal within the math epsilon.
inline bool Less(double a, double b) { return b - a > g_MathEpsilon; }
inline bool Greater(double a, double b) { return a - b > g_MathEpsilon; }
inline bool Equal(double a, double b) { return !Less(a, b) && !Greater(a, b); }
inline bool LessEqual(double a, double b) { return !Greater(a, b); }
inline bool GreaterEqual(double a, double b) { return !Less(a, b); }
// Texts compare exactly; a value of another kind is never equal to a text.
inline bool Same(const Value& a, const Value& b) { return Value_Equals(&a.v, &b.v); }

// self.<variable>[index]
Value Get(CInstance* self, const NameSlotRecord& variable, int32_t index = ARRAY_INDEX_NONE);
void Set(CInstance* self, const NameSlotRecord& variable, const Value& value, int32_t index = ARRAY_INDEX_NONE);
inline double Real(CInstance* self, const NameSlotRecord& variable) { return Get(self, variable).Real(); }
inline bool Truth(CInstance* self, const NameSlotRecord& variable) { return Get(self, variable).Truth(); }
// self.<variable> += amount
void Add(CInstance* self, const NameSlotRecord& variable, double amount);
// global.<variable>
Value GetGlobal(const NameSlotRecord& variable);
void SetGlobal(const NameSlotRecord& variable, const Value& value);
// <target>.<variable>, the target an instance, an object index or a keyword.
Value GetOn(const Value& target, const NameSlotRecord& variable, CInstance* self, CInstance* other);
void SetOn(const Value& target, const NameSlotRecord& variable, const Value& value);
// The game-wide built-in variables (room, room_width, current_time, ...).
Value GetBuiltin(CInstance* self, const NameSlotRecord& variable, int32_t index = ARRAY_INDEX_NONE);

// A built-in by its bound index.
Value Call(CInstance* self, CInstance* other, const NameSlotRecord& builtin, std::initializer_list<Value> args = {});
// The same over arguments that own nothing, for the calls a script makes by
// the hundred thousand (a cloud's vertices): a number is made in place and a
// value that holds no string, array or object is read where it lies, so
// there is nothing to copy before the call nor release after it. A value
// that owns one takes Call's way, as the owner's count is the callee's to see.
namespace plain {
inline bool Owns(double) { return false; }
inline bool Owns(int32_t) { return false; }
inline bool Owns(const Value& value) { return Value_IsOwningKind(Value_Kind(&value.v)); }
inline RValue Flat(double d)
{
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}
inline RValue Flat(int32_t i) { return Flat(double(i)); }
inline RValue Flat(const Value& value) { return value.v; }
// A bool is a kind of its own, not the real a conversion would make it.
bool Owns(bool) = delete;
RValue Flat(bool) = delete;
} // namespace plain
namespace plain {
// The flat call alone, its one named result returned in place (a second
// return beside it would make the result a move, and a release, a call).
template <class... Args> inline __attribute__((always_inline)) Value CallFlat(CInstance* self, CInstance* other, const NameSlotRecord& builtin, const Args&... args)
{
    RValue flat[] = {Flat(args)...};
    Value result;
    CallBuiltinFlat(self, other, result.v, int32_t(sizeof...(Args)), builtin.id, flat);
    return result;
}
} // namespace plain
template <class... Args> inline __attribute__((always_inline)) Value CallPlain(CInstance* self, CInstance* other, const NameSlotRecord& builtin, const Args&... args)
{
    if ((plain::Owns(args) || ...)) return Call(self, other, builtin, {Value(args)...});
    return plain::CallFlat(self, other, builtin, args...);
}
// A method or function value, as `callee(args)` calls it.
Value CallMethod(CInstance* self, CInstance* other, const Value& callee, std::initializer_list<Value> args = {});
// A compiled script function, called straight at its native entry.
Value CallScript(CompiledScriptFunction script, CInstance* self, CInstance* other, std::initializer_list<Value> args = {});
// `new` of a compiled constructor (a struct literal's) with its arguments.
Value Construct(CompiledScriptFunction constructor, CInstance* self, CInstance* other, std::initializer_list<Value> args = {});
// @@NewQNLObject@@ with its arguments: with none an empty struct, with a
// constructor's method value the struct that constructor builds.
Value NewObject(CInstance* self, CInstance* other, std::initializer_list<Value> args = {});
// The static object a struct literal's constructor links its structs to:
// looked up once in the program by the function's name record (whose id
// the load binds), safely against other threads.
class LiteralStatic {
public:
    explicit LiteralStatic(const NameSlotRecord& record) : m_record(record) {}
    ZBObjectBase* Get();

private:
    const NameSlotRecord& m_record;
    std::once_flag m_once;
    ZBObjectBase* m_object = nullptr;
};
// A new method value over a compiled function, bound to self.
Value Method(CompiledScriptFunction function, CInstance* self);
// A new array of the values.
Value Array(std::initializer_list<Value> elements);
// element index of an array value; "trying to index variable that is not an
// array" and the out-of-bounds error as the runtime raises them.
Value Element(const Value& array, int32_t index);

// A script function's argument i; undefined past the ones passed.
inline const RValue& Arg(int32_t argc, RValue** argv, int32_t i)
{
    static const RValue kUndefined = {{.real = 0}, 0, VALUE_UNDEFINED};
    return i < argc ? *argv[i] : kUndefined;
}
// Every compiled script sets its result to undefined on entry.
inline RValue* ResultUndefined(RValue& result)
{
    Value_Free(&result);
    Value_InitUndefined(&result);
    return &result;
}

// `with (target) { body }`: body runs once per target with self the target
// and other the caller's self; both are back when it ends, however it ends.
template <class Body> void With(CInstance*& self, CInstance*& other, const Value& target, Body body)
{
    WithLoopRecord record;
    const int32_t count = WithLoop_Begin(&record, &self, &other, &target.v);
    WithLoopGuard guard(&record, &self, &other);
    if (count <= 0) return;
    do {
        body();
    } while (WithLoop_Next(&record, &self));
}

// `choose` over sounds, then the pitch, then the play: the random draws in
// that order, priority 1, not looped, gain the master volume, from the start.
void PlayOneOf(CInstance* self, CInstance* other, const int32_t* sounds, int32_t count);
template <size_t N> void PlayOneOf(CInstance* self, CInstance* other, const int32_t (&sounds)[N]) { PlayOneOf(self, other, sounds, int32_t(N)); }

// global.<list>: destroys the list it holds and leaves it undefined;
// nothing when it holds none.
void ForgetGlobalList(const NameSlotRecord& global, CInstance* self, CInstance* other);

// A struct literal's constructor: its members, in order, from the arguments.
RValue* BuildStruct(CInstance* self, RValue& result, int32_t argc, RValue** argv, std::initializer_list<const NameSlotRecord*> members);

// The instance queries' answer for "nothing found".
inline constexpr double kNoone = -4;
inline bool IsNoone(const Value& found) { return Equal(found.Real(), kNoone); }

} // namespace wendrake
