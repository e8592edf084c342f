/*
 * Carries the scripts' variable accesses, calls and struct building over to the engine's runtime
 * functions. Reads and call results land in a local Value that starts undefined, is filled through
 * its RValue and is handed to the caller as owner. Arguments travel in one of two shapes: a flat
 * array of RValues for built-ins called through Call, or an array of pointers for methods, scripts
 * and the by-index built-in entry. The later helpers are built from the earlier ones, so a name
 * record's id must be bound before any of them uses it.
 */
#include "game/Wendrake_Code.h"

#include <type_traits>

#include "code/Code_Array.h"
#include "code/Code_VariableAccess.h"
#include "variable/Variable_BuiltIn.h"

namespace wendrake {

namespace {

// The most arguments any of the game's calls passes.
constexpr int32_t kMaxArgs = 16;

// Pointers to the values of an argument list: callees read them and never
// free or change them.
struct ArgPointers {
    // The list may hold at most kMaxArgs values, as nothing here checks the count. The pointers
    // lead into the caller's list, so they must not be kept after the call.
    explicit ArgPointers(std::initializer_list<Value> args)
    {
        for (const Value& arg : args) items[count++] = const_cast<RValue*>(&arg.v);
    }
    RValue* items[kMaxArgs];
    int32_t count = 0;
};

// The list's own values as the flat array a built-in reads: a Value is
// its RValue alone, and the list keeps them alive until the call is over.
static_assert(sizeof(Value) == sizeof(RValue) && std::is_standard_layout_v<Value>);
// An empty list has no first element to point at, hence the null.
RValue* FlatValues(std::initializer_list<Value> args) { return args.size() == 0 ? nullptr : const_cast<RValue*>(&args.begin()->v); }

} // namespace

Value Get(CInstance* self, const NameSlotRecord& variable, int32_t index)
{
    Value out;
    Variable_GetOnObject(AsObject(self), variable.id, index, &out.v, false, false);
    return out;
}

void Set(CInstance* self, const NameSlotRecord& variable, const Value& value, int32_t index)
{
    Variable_SetOnObject(AsObject(self), variable.id, index, &value.v);
}

void Add(CInstance* self, const NameSlotRecord& variable, double amount)
{
    // The sum is made on an owned copy, so the variable changes only when Set stores it.
    Value sum = Get(self, variable);
    Value_AddAssignReal(&sum.v, amount);
    Set(self, variable, sum);
}

Value GetGlobal(const NameSlotRecord& variable)
{
    Value out;
    Variable_GetGlobal(variable.id, ARRAY_INDEX_NONE, &out.v, false, false);
    return out;
}

void SetGlobal(const NameSlotRecord& variable, const Value& value) { Variable_SetGlobal(variable.id, ARRAY_INDEX_NONE, &value.v); }

Value GetOn(const Value& target, const NameSlotRecord& variable, CInstance* self, CInstance* other)
{
    Value out;
    Variable_GetByValue(&target.v, variable.id, ARRAY_INDEX_NONE, &out.v, self, other);
    return out;
}

void SetOn(const Value& target, const NameSlotRecord& variable, const Value& value)
{
    Variable_SetByValue(&target.v, variable.id, ARRAY_INDEX_NONE, &value.v);
}

Value GetBuiltin(CInstance* self, const NameSlotRecord& variable, int32_t index)
{
    Value out;
    Variable_BuiltIn_Get(self, variable.id, index, &out.v);
    return out;
}

Value Call(CInstance* self, CInstance* other, const NameSlotRecord& builtin, std::initializer_list<Value> args)
{
    Value result;
    CallBuiltinFlat(self, other, result.v, int32_t(args.size()), builtin.id, FlatValues(args));
    return result;
}

Value CallMethod(CInstance* self, CInstance* other, const Value& callee, std::initializer_list<Value> args)
{
    ArgPointers argv(args);
    Value result;
    Method_CallValue(self, other, result.v, argv.count, callee.v, argv.items);
    return result;
}

Value CallScript(CompiledScriptFunction script, CInstance* self, CInstance* other, std::initializer_list<Value> args)
{
    ArgPointers argv(args);
    Value result;
    script(self, other, result.v, argv.count, argv.items);
    return result;
}

Value Construct(CompiledScriptFunction constructor, CInstance* self, CInstance* other, std::initializer_list<Value> args)
{
    ArgPointers argv(args);
    Value method;
    // No self is bound here, unlike in Method: the function only names what to construct.
    Value_MakeMethod(&method.v, constructor, nullptr);
    // new_object takes the constructor first and its arguments after it, so two arguments a and b
    // go out as {method, a, b} with a count of 3. The extra slot leaves room for a full list.
    RValue* withMethod[kMaxArgs + 1] = {&method.v};
    for (int32_t i = 0; i < argv.count; ++i) withMethod[i + 1] = argv.items[i];
    Value result;
    CallBuiltinByIndex(self, other, result.v, argv.count + 1, fn::new_object.id, withMethod);
    return result;
}

Value Method(CompiledScriptFunction function, CInstance* self)
{
    Value method;
    Value_MakeMethod(&method.v, function, AsObject(self));
    return method;
}

Value Array(std::initializer_list<Value> elements)
{
    Value array;
    Array_MakeEmptyValue(&array.v, nullptr);
    for (const Value& element : elements) Array_PushValue(&array.v, &element.v);
    return array;
}

// Gives back a copy, so changing it leaves the array's element as it was.
Value Element(const Value& array, int32_t index) { return Value(*Value_ArrayElement(const_cast<RValue*>(&array.v), index)); }

// The struct under construction arrives as self, and is entered with its prototype before its
// members are set. Members pair with arguments by position, so their order must match the
// caller's. With three members and two arguments the third is set to undefined.
RValue* BuildStruct(CInstance* self, RValue& result, int32_t argc, RValue** argv, std::initializer_list<const NameSlotRecord*> members)
{
    ResultUndefined(result);
    ZBObjectBase* object = AsObject(self);
    Constructor_Enter(object, object->m_prototype);
    int32_t i = 0;
    for (const NameSlotRecord* member : members) Set(self, *member, Value(Arg(argc, argv, i++)));
    return &result;
}

void PlayOneOf(CInstance* self, CInstance* other, const int32_t* sounds, int32_t count)
{
    // Holds the numbers argv points at, so it must outlive the choose call. The count may not
    // exceed kMaxArgs: the two dash sounds 8 and 9 fill two slots and choose returns one of them.
    Value choices[kMaxArgs];
    RValue* argv[kMaxArgs];
    for (int32_t i = 0; i < count; ++i) {
        choices[i] = Value(sounds[i]);
        argv[i] = &choices[i].v;
    }
    Value sound;
    CallBuiltinByIndex(self, other, sound.v, count, fn::choose.id, argv);
    // Drawn after choose, as swapping the two would change what each takes from the random
    // sequence.
    const Value pitch = Call(self, other, fn::random_range, {0.9, 1.1});
    Call(self, other, fn::audio_play_sound, {sound, 1, false, GetGlobal(var::master_volume), 0, pitch});
}

void ForgetGlobalList(const NameSlotRecord& global, CInstance* self, CInstance* other)
{
    const Value list = GetGlobal(global);
    if (list.IsUndefined()) return;
    Call(self, other, fn::ds_list_destroy, {list});
    // Clearing the global makes a second call return early instead of destroying by a stale index.
    SetGlobal(global, Value());
}

} // namespace wendrake
