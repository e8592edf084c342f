// The debug-overlay control built-ins: ref_create makes debug references,
// the dbg_ family builds views, sections and controls bound to them.
#include "function/Function_Graphics_Debug.h"

#include <cstdio>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "debug/DebugConsole.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugViews.h"
#include "function/Function_File_Json.h"
#include "function/Function_Resource.h"
#include "io/LoadSave.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"

namespace {

constexpr double kSliderMin = 2.2250738585072014e-308;
// The largest finite double, so a slider made without a maximum gets an upper bound that no finite
// real exceeds.
constexpr double kSliderMax = 1.7976931348623157e308;
// Numbers the globals that ButtonMethod creates. It only goes up, so two callbacks don't share a
// holder name and an earlier button keeps its own callback.
int32_t s_functionHolderCount = 0;

// True when argument n was passed and is not undefined. The count is tested first, so args[n] is
// not read past the end. A script can pass undefined to skip one optional argument and still give
// a later one.
bool Given(const RValue* args, int32_t argc, int32_t n) { return n < argc && Value_Kind(&args[n]) != VALUE_UNDEFINED; }

bool IsDbgRefKind(const RValue* v, int32_t type) { return Value_Kind(v) == VALUE_REF && Value_RefType(v) == type; }

// Reads element n as a dbgref index, with the current capacity of the debug reference table as the
// limit. ForEachRef also passes array items here, so args can be an argument list or an array's
// storage.
int32_t ReadDbgRef(const RValue* args, int32_t n) { return Arg_GetRef(args, n, REFTYPE_DBGREF, DebugRef_Capacity(), nullptr, false, false); }

const char* OptionalText(const RValue* args, int32_t argc, int32_t n) { return Given(args, argc, n) ? Arg_GetString(args, n) : nullptr; }

double OptionalReal(const RValue* args, int32_t argc, int32_t n, double fallback) { return Given(args, argc, n) ? Arg_GetReal(args, n) : fallback; }

int32_t OptionalInt(const RValue* args, int32_t argc, int32_t n, int32_t fallback) { return Given(args, argc, n) ? Arg_GetInt32(args, n) : fallback; }

// A dbgref, or an array of dbgrefs: one control per element, the result
// pointing to the last one made.
template <class Make> void ForEachRef(RValue& result, const RValue* args, Make make)
{
    // Anything that is not an array is read as one dbgref, so a single control takes the same path
    // as an array with one element.
    if (Value_Kind(&args[0]) != VALUE_ARRAY) {
        Result_SetPointer(result, make(ReadDbgRef(args, 0)));
        return;
    }
    const RefArray* array = args[0].arr;
    // Each pass overwrites the result: three refs make three controls and the result holds the
    // third. A null or empty array makes no control and leaves the result as it came in.
    for (int32_t i = 0; array != nullptr && i < array->length; ++i) Result_SetPointer(result, make(ReadDbgRef(array->items, i)));
}

void RaiseWrongRef(int32_t argument, const RValue* v)
{
    // Value_RefType is only meaningful for a reference, so callers check for VALUE_REF before they
    // come here.
    RaiseScriptError("argument %d invalid handle, expecting dbgref got %s", argument, RefType_GetName(Value_RefType(v)));
}

// ref_create's first form: a reference below another dbgref.
int32_t NestedRef(const RValue* args, int32_t argc)
{
    DebugRef* parent = DebugRef_Get(ReadDbgRef(args, 0));
    if (parent == nullptr) RaiseScriptErrorText("Unable to create a ref");
    // Has to come before args[1] is touched, because the one-argument form has no second argument
    // to look at.
    if (argc < 2) return DebugRef_CreateElement(parent, ARRAY_INDEX_NONE);
    const RValue* second = &args[1];
    if (Value_Kind(second) == VALUE_REF) {
        if (Value_RefType(second) != REFTYPE_DBGREF) RaiseWrongRef(1, second);
        DebugRef* index = DebugRef_Get(ReadDbgRef(args, 1));
        if (index == nullptr) RaiseScriptErrorText("Unable to create a ref");
        return DebugRef_CreateIndexed(parent, index);
    }
    // A missing third argument and a negative one end up the same: both become ARRAY_INDEX_NONE,
    // meaning no element is selected.
    const int32_t third = Given(args, argc, 2) ? Arg_GetInt32(args, 2) : ARRAY_INDEX_NONE;
    const int32_t index = third < 0 ? ARRAY_INDEX_NONE : third;
    if (Value_Kind(second) == VALUE_STRING) return DebugRef_CreateMember(parent, Variable_FindOrAddSlot(Arg_GetString(args, 1)), index);
    if (Given(args, argc, 2)) return DebugRef_CreateElement(parent, index);
    // Reached only when the second argument is neither a reference nor a string and there is no
    // third. With 4 the result refers to element 4 of the parent, with -1 to the parent without an
    // index.
    const int32_t element = Arg_GetInt32(args, 1);
    return DebugRef_CreateElement(parent, element < 0 ? ARRAY_INDEX_NONE : element);
}

// Finds the object that holds the variable. An object value is used directly; anything else is
// read as an id and resolved through the with-iterator, which also gets self and other. The
// iterator is never advanced, so an id that matches several instances yields just one owner. The
// result may be null, which F_RefCreate turns into a script error.
ZBObjectBase* RefOwner(const RValue* target, CInstance* self, CInstance* other)
{
    if (Value_Kind(target) == VALUE_OBJECT) return target->obj;
    WithIterator iterator;
    WithIterator_Init(&iterator, Arg_GetInt32(target, 0), self, other, false);
    return WithIterator_Current(&iterator);
}

} // namespace

// Makes a dbgref to a variable, named by text or by slot number, on an owner object or below
// another dbgref. The optional third argument selects an array element, either as a fixed number
// or through a second dbgref.
void F_RefCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    const RValue* target = &args[0];
    if (IsDbgRefKind(target, REFTYPE_DBGREF)) return Value_AssignRef(&result, REFTYPE_DBGREF, NestedRef(args, argc));
    // RefOwner reads its target as an integer id, so a reference to another kind of resource must
    // be stopped here; otherwise its index would be taken for an instance or object id.
    if (Value_Kind(target) == VALUE_REF && Value_RefType(target) != REFTYPE_INSTANCE && Value_RefType(target) != REFTYPE_OBJECT)
        return RaiseWrongRef(0, target);
    ZBObjectBase* owner = RefOwner(target, self, other);
    if (owner == nullptr) return RaiseScriptErrorText("Unable to create a ref");
    // DebugRef_Create needs both a name and a slot, so whichever one the script gave is used to
    // find the other.
    const bool named = Value_Kind(&args[1]) == VALUE_STRING;
    const int32_t slot = named ? Variable_FindOrAddSlot(Arg_GetString(args, 1)) : Arg_GetInt32(args, 1);
    const char* name = named ? Arg_GetString(args, 1) : Variable_GetName(slot);
    if (!Given(args, argc, 2)) return Value_AssignRef(&result, REFTYPE_DBGREF, DebugRef_Create(name, owner, slot, ARRAY_INDEX_NONE));
    if (Value_Kind(&args[2]) == VALUE_REF) {
        // Only another dbgref can index the variable.
        DebugRef* index = IsDbgRefKind(&args[2], REFTYPE_DBGREF) ? DebugRef_Get(Value_RefIndex(&args[2])) : nullptr;
        if (index == nullptr) return RaiseScriptErrorText("Unable to create a ref");
        return Value_AssignRef(&result, REFTYPE_DBGREF, DebugRef_CreateWithIndexRef(name, owner, slot, index));
    }
    const int32_t index = Arg_GetInt32(args, 2);
    // A negative index means the whole variable: -1 becomes ARRAY_INDEX_NONE, while 0 is a real
    // index and selects the first element.
    Value_AssignRef(&result, REFTYPE_DBGREF, DebugRef_Create(name, owner, slot, index < 0 ? ARRAY_INDEX_NONE : index));
}

// The first two arguments are read unconditionally, while the last four fall back one by one.
// Passing undefined for arguments 2 and 3 keeps -1 for both and still lets a script set 4 and 5.
void F_DbgView(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    DBGView* view = DebugView_Create(Arg_GetString(args, 0), Arg_GetBool(args, 1), OptionalInt(args, argc, 2, -1), OptionalInt(args, argc, 3, -1),
                                     OptionalInt(args, argc, 4, 500), OptionalInt(args, argc, 5, 400));
    Result_SetPointer(result, view);
}

void F_DbgSection(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetPointer(result, DebugSection_Create(Arg_GetString(args, 0), Given(args, argc, 1) ? Arg_GetBool(args, 1) : true));
}

void F_DbgSameLine(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetPointer(result, DebugControl_CreateSameLine()); }

namespace {

// A callback that names something callable is kept in a new global
// "@@DbgRef%d@@" and bound through a dbgref on it; a reference is read as a
// dbgref; any other kind gives no button (-1).
int32_t ButtonMethod(const RValue* args, int32_t n)
{
    const RValue* callback = &args[n];
    const uint32_t kind = Value_Kind(callback);
    // Numbers are candidates because a function can be given by its number; Value_IsFunction then
    // decides whether this one really names a function.
    const bool candidate = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_OBJECT || IsDbgRefKind(callback, REFTYPE_SCRIPT);
    if (!candidate) return kind == VALUE_REF ? ReadDbgRef(args, n) : -1;
    if (!Value_IsFunction(callback)) {
        RaiseScriptError("argument %d needs to be function", n);
        return -1;
    }
    // The longest name fits: 8 characters before the number, at most 11 for an int32_t with its
    // sign, 2 after it and the terminator make 22 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "@@DbgRef%d@@", s_functionHolderCount++);
    const int32_t slot = Variable_FindOrAddSlot(name);
    // Debug controls are bound to references on variables, so the callback has to be stored in one
    // before a dbgref can lead to it. The slot used here must be the same one given to
    // DebugRef_Create below.
    Variable_SetOnObject(g_GlobalObject, slot, ARRAY_INDEX_NONE, callback);
    return DebugRef_Create(name, g_GlobalObject, slot, ARRAY_INDEX_NONE);
}

} // namespace

void F_DbgButton(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t method = ButtonMethod(args, 1);
    const char* label = Arg_GetString(args, 0);
    const int32_t width = OptionalInt(args, argc, 2, 150);
    const int32_t height = OptionalInt(args, argc, 3, 25);
    // With no usable method the result is left untouched, though label and sizes have already been
    // read and any argument error in them raised.
    if (method >= 0) Result_SetPointer(result, DebugControl_CreateButton(label, method, width, height));
}

void F_DbgSpriteButton(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    DebugSpriteButtonLayout layout{};
    layout.method = ButtonMethod(args, 0);
    layout.sprite = ReadDbgRef(args, 1);
    layout.frame = ReadDbgRef(args, 2);
    int32_t* sizes[] = {&layout.width, &layout.height, &layout.xOffset, &layout.yOffset, &layout.cropWidth, &layout.cropHeight};
    // The six sizes follow the table's order from argument 3 on: i = 0 reads argument 3 into width
    // and i = 5 reads argument 8 into cropHeight. Reordering the table changes which argument
    // lands in which field.
    for (int32_t i = 0; i < 6; ++i) *sizes[i] = OptionalInt(args, argc, 3 + i, 0);
    layout.background = uint32_t(OptionalInt(args, argc, 9, int32_t(0xFF000000u)));
    // The default -1 converts to 0xFFFFFFFF, all bits set, whereas the background default has only
    // its top byte set.
    layout.tint = uint32_t(OptionalInt(args, argc, 10, -1));
    if (layout.method >= 0) Result_SetPointer(result, DebugControl_CreateSpriteButton(layout));
}

void F_DbgCheckbox(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Read once, before the loop, so all controls made from an array of refs share this label.
    const char* label = OptionalText(args, argc, 1);
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateCheckBox(label, ref); });
}

void F_DbgColour(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* label = OptionalText(args, argc, 1);
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateColour(label, ref); });
}

void F_DbgWatch(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* label = OptionalText(args, argc, 1);
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateWatch(label, ref); });
}

void F_DbgSlider(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const double min = OptionalReal(args, argc, 1, kSliderMin);
    const double max = OptionalReal(args, argc, 2, kSliderMax);
    const char* label = OptionalText(args, argc, 3);
    const double step = OptionalReal(args, argc, 4, -1);
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateSlider(label, ref, min, max, step); });
}

void F_DbgSliderInt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The bounds and step are read as reals and then cut toward zero, so 2.9 becomes 2 and -2.9
    // becomes -2. The default maximum, 2147483647.0, is the largest int32_t and is held exactly by
    // a double.
    const int32_t min = int32_t(OptionalReal(args, argc, 1, 0));
    const int32_t max = int32_t(OptionalReal(args, argc, 2, 2147483647.0));
    const char* label = OptionalText(args, argc, 3);
    const int32_t step = int32_t(OptionalReal(args, argc, 4, -1));
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateSliderInt(label, ref, min, max, step); });
}

namespace {

// The value form's choices: the values, named by the name array's texts or
// by the values' own texts.
DBGControl* DropDownOfValues(const char* label, int32_t ref, const RefArray* values, const RefArray* names)
{
    // A null value array counts as empty. The allocations below still ask for one entry then, so
    // neither is a request for zero bytes.
    const int32_t count = values != nullptr ? values->length : 0;
    const char** labels = static_cast<const char**>(MEM_ALLOC(sizeof(const char*) * size_t(count > 0 ? count : 1)));
    char** owned = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(count > 0 ? count : 1)));
    for (int32_t i = 0; i < count; ++i) {
        // The two arrays run in parallel: labels holds what the control is given, owned only the
        // copies made here. A null entry marks a label borrowed from the names array, which must
        // not be freed below.
        owned[i] = nullptr;
        if (names != nullptr) {
            // The value array sets the count. With three values and two names the third label is
            // null, and with more names than values the extra ones are ignored.
            labels[i] = i < names->length ? Value_GetStringText(&names->items[i]) : nullptr;
            continue;
        }
        char text[256];
        DebugViews_ValueText(&values->items[i], text, sizeof text);
        // The buffer is reused on the next pass, so each text needs a copy of its own to stay
        // valid until the control is created.
        labels[i] = owned[i] = MemoryManager_StrDup(text);
    }
    // Both label arrays and the copied texts are freed right after this call, so it has to take
    // what it needs from them before it returns.
    DBGControl* control = DebugControl_CreateDropDownValues(label, ref, DebugDropDownItems{count, labels, values != nullptr ? values->items : nullptr});
    for (int32_t i = 0; i < count; ++i) MEM_FREE(owned[i]);
    MEM_FREE(owned);
    MEM_FREE(labels);
    return control;
}

} // namespace

void F_DbgDropDown(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Without a value array the choices come as one text in argument 1, which is passed on
    // unparsed, and argument 2 is the label.
    if (Value_Kind(&args[1]) != VALUE_ARRAY) {
        if (Value_Kind(&args[2]) == VALUE_ARRAY)
            return RaiseScriptErrorText("dbg_drop_down :: when value array is not provided, label array is not supported.");
        const char* items = Arg_GetString(args, 1);
        const char* label = OptionalText(args, argc, 2);
        return ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateDropDownText(label, ref, items); });
    }
    const RefArray* values = args[1].arr;
    const bool named = Value_Kind(&args[2]) == VALUE_ARRAY;
    const RefArray* names = named ? args[2].arr : nullptr;
    // A names array pushes the label back by one: values, names, label puts it at argument 3,
    // while values, label puts it at argument 2.
    const char* label = OptionalText(args, argc, named ? 3 : 2);
    ForEachRef(result, args, [&](int32_t ref) { return DropDownOfValues(label, ref, values, names); });
}

void F_DbgTextInput(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* label = OptionalText(args, argc, 1);
    const char* type = Given(args, argc, 2) ? Arg_GetString(args, 2) : "s";
    ForEachRef(result, args, [&](int32_t ref) { return DebugControl_CreateTextInput(label, ref, type); });
}

namespace {

// A text, a dbgref or an array of dbgrefs.
template <class Make> void TextOrRefs(RValue& result, const RValue* args, Make make)
{
    // The callback gets a text with ref -1, or a null text with a real ref, so a make function
    // must accept both forms. Kinds other than a reference or an array are read as text.
    const uint32_t kind = Value_Kind(&args[0]);
    if (kind != VALUE_REF && kind != VALUE_ARRAY) {
        Result_SetPointer(result, make(Arg_GetString(args, 0), -1));
        return;
    }
    ForEachRef(result, args, [&](int32_t ref) { return make(nullptr, ref); });
}

} // namespace

void F_DbgText(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    TextOrRefs(result, args, [](const char* text, int32_t ref) { return DebugControl_CreateText(text, ref); });
}

void F_DbgTextSeparator(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t alignment = OptionalInt(args, argc, 1, 0);
    TextOrRefs(result, args, [&](const char* text, int32_t ref) { return DebugControl_CreateTextSeparator(text, ref, alignment); });
}

void F_DbgSprite(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* label = OptionalText(args, argc, 2);
    const int32_t width = OptionalInt(args, argc, 3, -1);
    const int32_t height = OptionalInt(args, argc, 4, -1);
    // Two arrays are paired by position and stop at the shorter one: five sprites with three
    // frames make three controls, and the result holds the last. If only one argument is an array,
    // the single form below is used.
    if (Value_Kind(&args[0]) == VALUE_ARRAY && Value_Kind(&args[1]) == VALUE_ARRAY) {
        const RefArray* sprites = args[0].arr;
        const RefArray* frames = args[1].arr;
        const int32_t n = sprites->length < frames->length ? sprites->length : frames->length;
        for (int32_t i = 0; i < n; ++i)
            Result_SetPointer(result, DebugControl_CreateSprite(label, ReadDbgRef(sprites->items, i), ReadDbgRef(frames->items, i), width, height));
        return;
    }
    Result_SetPointer(result, DebugControl_CreateSprite(label, ReadDbgRef(args, 0), ReadDbgRef(args, 1), width, height));
}

void F_DbgAddFontGlyphs(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Fonts come from the game bundle only: a file a script wrote into the
    // save area never reaches ImGui's TrueType reader.
    const char* name = Arg_GetString(args, 0);
    const int32_t pixelSize = OptionalInt(args, argc, 1, 8);
    const int32_t range = OptionalInt(args, argc, 2, -1);
    int32_t size = 0;
    // A name that is not in the bundle leaves data null, so nothing is queued and the script gets
    // no error.
    uint8_t* data = LoadSave_BundleFileExists(name) ? LoadSave_ReadBundleFile(name, &size) : nullptr;
    if (data != nullptr) DebugOverlay_QueueFont(data, size, pixelSize, range);
}

namespace {

// Turns a missing argument or one that is not a pointer into null, so a script passing a number or
// undefined gets false from the queries below instead of an error.
const void* PointerArg(const RValue* args, int32_t argc) { return argc >= 1 && Value_Kind(&args[0]) == VALUE_PTR ? args[0].ptr : nullptr; }

// The function to call is a template argument, so each built-in below differs only in the name it
// passes. Query is never called with null, and its own bool becomes the script's result.
template <bool (*Query)(const void*)> void F_PointerQuery(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const void* pointer = PointerArg(args, argc);
    Result_SetBool(result, pointer != nullptr && Query(pointer));
}

} // namespace

void F_DbgViewDelete(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args) { F_PointerQuery<DebugViews_DeleteView>(result, s, o, argc, args); }
void F_DbgViewExists(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args) { F_PointerQuery<DebugViews_ViewExists>(result, s, o, argc, args); }
void F_DbgSectionDelete(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args)
{
    F_PointerQuery<DebugViews_DeleteSection>(result, s, o, argc, args);
}
void F_DbgSectionExists(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args)
{
    F_PointerQuery<DebugViews_SectionExists>(result, s, o, argc, args);
}
void F_DbgControlDelete(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args)
{
    F_PointerQuery<DebugViews_DeleteControl>(result, s, o, argc, args);
}
void F_DbgControlExists(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args)
{
    F_PointerQuery<DebugViews_ControlExists>(result, s, o, argc, args);
}
void F_DbgSetView(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args) { F_PointerQuery<DebugViews_SetView>(result, s, o, argc, args); }
void F_DbgSetSection(RValue& result, CInstance* s, CInstance* o, int32_t argc, RValue* args) { F_PointerQuery<DebugViews_SetSection>(result, s, o, argc, args); }

void F_DbgGetGamepadInput(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const DebugOverlayState& s = g_DebugOverlay;
    // Gives -1 when gamepad input is off, -3 when it is on but the index is -1, and otherwise the
    // index itself, such as 2.
    Result_SetReal(result, !s.gamepadEnabled ? -1 : s.gamepadIndex == -1 ? -3 : s.gamepadIndex);
}

namespace {

void DecodeJson(RValue* out, json_object* json) { Json_DecodeObject(out, "", json); }

bool AssetByName(const char* name, RValue* out)
{
    Asset_RefFromName(name, out);
    // Success is judged by what was written to out: only a reference counts as found. Callers
    // should use out only when this returns true.
    return Value_Kind(out) == VALUE_REF;
}

} // namespace

// Hands the debug views a JSON decoder and the debug console an asset lookup, both as function
// pointers, so those modules can use the adapters above without naming the functions behind them.
void DebugControls_InstallServices()
{
    DebugViews_SetJsonDecoder(DecodeJson);
    DebugConsole_SetAssetLookup(AssetByName);
}
