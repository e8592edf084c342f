// Calls into native extension functions. Every declaration an export may
// have is one fixed function-pointer type made at compile time: up to four
// arguments, each a double or a text (31 argument lists, twice for the two
// result kinds: 62 mixed shapes), and 5 to 16 doubles (24 numeric shapes).
// A call picks its shape from a table, so no call frame is ever assembled
// by hand.
#include <array>
#include <type_traits>
#include <utility>

#include "code/Code_Value.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Native.h"
#include "option/Option_Main.h"

namespace {

// The native form of the arguments, filled for every argument whatever
// its declaration: the shape takes the entry its declaration names.
struct NativeArgs {
    double reals[EXTENSION_MAX_ARGS] = {};
    const char* texts[EXTENSION_MAX_ARGS] = {};
};

using ShapeCall = void (*)(void* address, const NativeArgs& args, RValue* result);

void StoreResult(RValue* result, double value) { Value_AssignReal(result, value); }

// The engine never frees the returned text; a null text reads as "".
void StoreResult(RValue* result, const char* text) { Value_SetStringCopy(result, text != nullptr ? text : ""); }

template <bool kStringResult> using ResultType = std::conditional_t<kStringResult, const char*, double>;

// Bit i of the mask set: argument i is a text.
template <unsigned kMask, size_t kIndex> using MixedArg = std::conditional_t<((kMask >> kIndex) & 1u) != 0, const char*, double>;

template <unsigned kMask, size_t kIndex> MixedArg<kMask, kIndex> MixedValue(const NativeArgs& args)
{
    if constexpr (((kMask >> kIndex) & 1u) != 0) return args.texts[kIndex];
    else return args.reals[kIndex];
}

template <bool kStringResult, unsigned kMask, size_t... kIndex> void CallMixed(void* address, const NativeArgs& args, RValue* result)
{
    using Function = ResultType<kStringResult> (*)(MixedArg<kMask, kIndex>...);
    StoreResult(result, reinterpret_cast<Function>(address)(MixedValue<kMask, kIndex>(args)...));
}

template <bool kStringResult, unsigned kMask, size_t... kIndex> constexpr ShapeCall MixedShape(std::index_sequence<kIndex...>)
{
    return &CallMixed<kStringResult, kMask, kIndex...>;
}

// Index (2^count - 1) + mask: the shapes of 0, 1, 2, 3 and 4 arguments.
template <bool kStringResult, size_t... kSlot> constexpr std::array<ShapeCall, sizeof...(kSlot)> MixedShapes(std::index_sequence<kSlot...>)
{
    constexpr auto countOf = [](size_t slot) { return slot >= 15 ? 4 : slot >= 7 ? 3 : slot >= 3 ? 2 : slot >= 1 ? 1 : 0; };
    return {MixedShape<kStringResult, unsigned(kSlot + 1 - (1u << countOf(kSlot)))>(std::make_index_sequence<countOf(kSlot)>())...};
}

constexpr size_t kMixedShapeCount = 31;
constexpr std::array<ShapeCall, kMixedShapeCount> kMixedReal = MixedShapes<false>(std::make_index_sequence<kMixedShapeCount>());
constexpr std::array<ShapeCall, kMixedShapeCount> kMixedText = MixedShapes<true>(std::make_index_sequence<kMixedShapeCount>());

template <size_t> using Real = double;

template <bool kStringResult, size_t... kIndex> void CallNumeric(void* address, const NativeArgs& args, RValue* result)
{
    using Function = ResultType<kStringResult> (*)(Real<kIndex>...);
    StoreResult(result, reinterpret_cast<Function>(address)(args.reals[kIndex]...));
}

template <bool kStringResult, size_t kCount> constexpr ShapeCall NumericShape()
{
    return []<size_t... kIndex>(std::index_sequence<kIndex...>) { return &CallNumeric<kStringResult, kIndex...>; }(std::make_index_sequence<kCount>());
}

// Index count - 5: 5 to 16 doubles.
template <bool kStringResult, size_t... kSlot> constexpr std::array<ShapeCall, sizeof...(kSlot)> NumericShapes(std::index_sequence<kSlot...>)
{
    return {NumericShape<kStringResult, kSlot + 5>()...};
}

constexpr size_t kNumericShapeCount = 12;
constexpr std::array<ShapeCall, kNumericShapeCount> kNumericReal = NumericShapes<false>(std::make_index_sequence<kNumericShapeCount>());
constexpr std::array<ShapeCall, kNumericShapeCount> kNumericText = NumericShapes<true>(std::make_index_sequence<kNumericShapeCount>());

void FillArgs(NativeArgs& native, int32_t argc, const RValue* args)
{
    for (int32_t i = 0; i < argc; ++i) {
        const RValue* arg = &args[i];
        const uint32_t kind = Value_Kind(arg);
        if (Value_IsNumericKind(kind) || kind == VALUE_REF) native.reals[i] = Value_GetReal(arg);
        // Only a plain pointer value (no flag bits in its kind word) passes
        // its pointer; a string passes its text.
        if (arg->kind == VALUE_PTR) native.texts[i] = static_cast<const char*>(arg->ptr);
        else if (kind == VALUE_STRING) native.texts[i] = arg->str != nullptr ? arg->str->text : nullptr;
    }
}

ShapeCall ShapeOf(const DLL_RFunction& record)
{
    const bool text = record.resultIsString != 0;
    if (record.argCount > 4) return (text ? kNumericText : kNumericReal)[size_t(record.argCount - 5)];
    unsigned mask = 0;
    for (int32_t i = 0; i < record.argCount; ++i) mask |= record.argIsString[i] != 0 ? 1u << i : 0u;
    return (text ? kMixedText : kMixedReal)[(1u << record.argCount) - 1 + mask];
}

} // namespace

void Extension_CallDLLFunction(CInstance* self, CInstance* other, int32_t handle, int32_t argc, RValue* args, RValue* result)
{
    Value_AssignReal(result, 0);
    const DLL_RFunction* record = Extension_GetNativeFunction(handle);
    if (record == nullptr || record->module == nullptr) return;
    if (record->form == EXTENSION_FORM_BUILTIN) {
        reinterpret_cast<BuiltinHandler>(record->address)(*result, self, other, argc, args);
        return;
    }
    // The binder refused every declaration beyond 16 numbers or 4 mixed.
    if (argc != record->argCount || record->argCount < 0 || record->argCount > EXTENSION_MAX_ARGS) return;
    if (g_Options.extensionCallsOff) return;
    NativeArgs native;
    FillArgs(native, argc, args);
    ShapeOf(*record)(record->address, native, result);
}

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args, RValue* result)
{
    int32_t kind = -1;
    const int32_t handle = Extension_GetNativeHandle(id, &kind);
    if (kind != 0) return false;
    Extension_CallDLLFunction(self, other, handle, argc, args, result);
    return true;
}

bool Extension_CallFunctionById(CInstance* self, CInstance* other, int32_t callableId, int32_t argc, RValue* args, RValue* result)
{
    return Extension_CallFunction(self, other, callableId - 500000, argc, args, result);
}
