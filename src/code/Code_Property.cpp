/*
 * Looks up, writes, defines, deletes and converts the properties of script objects, following
 * JavaScript's rules for attributes, prototypes and accessors. A read asks each object on the
 * prototype chain through its own-property callback; a write first checks permission, then goes to
 * a setter, the element store or the define callback. An unset value means absent throughout,
 * while undefined is a real result. Arrays and arguments objects keep their numbered elements in a
 * second object held in one fixed slot. The conversions to primitive, number and text call the
 * object's own methods, and the struct printers walk the member tables directly.
 */
#include "code/Code_Property.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_NumberText.h"
#include "code/Code_Prototypes.h"
#include "code/Code_UnicodeSpace.h"
#include "code/Code_ValueText.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "platform/HashMap.h"

namespace {

// Both patterns have an all-ones exponent and a non-zero mantissa, so both are NaN, but their bits
// differ. Text that is no number gives the first; an object without a usable valueOf gives the
// second.
constexpr uint64_t kNaNAllBits = 0x7fffffffffffffffull;
constexpr uint64_t kNaNQuiet = 0x7ff8000000000000ull;
// The member slot under which arrays and arguments objects hold the object that stores their
// elements.
constexpr int32_t kElementSlot = 1;

double RealFromBits(uint64_t bits)
{
    RValue v;
    v.payload = bits;
    return v.real;
}

// Overwrites without releasing, so out must be raw storage or hold nothing that needs a release.
void SetReal(RValue* out, double d)
{
    out->real = d;
    out->flags = 0;
    out->kind = VALUE_REAL;
}

void SetUnset(RValue* out)
{
    out->payload = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
}

// Kinds that conversion returns as they are. Unset, objects and raw pointers are not among them,
// so callers handle those separately.
bool IsPrimitiveKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
    }
}

bool HasClass(const ZBObjectBase* object, const char* name)
{
    return object != nullptr && object->m_class != nullptr && std::strcmp(object->m_class, name) == 0;
}

// An accessor is an ordinary object value whose object has the accessor kind. This differs from
// VALUE_ACCESSOR, the value kind that marks a method stored inside such an object.
bool IsAccessorValue(const RValue* v)
{
    return Value_Kind(v) == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

CScriptRef* AsMethod(const RValue* v)
{
    // Accessor parts hold their methods as accessor values.
    if (Value_Kind(v) != VALUE_ACCESSOR) return Method_FromValue(*v);
    return v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_SCRIPTREF ? static_cast<CScriptRef*>(v->obj) : nullptr;
}

// The accessor's getter (slot 0) or setter (slot 1), null when the slot
// holds no method.
CScriptRef* AccessorPart(const RValue* accessor, int32_t slot)
{
    if (!IsAccessorValue(accessor)) return nullptr;
    const RValue* part = accessor->obj->FindSlot(slot);
    return part != nullptr ? AsMethod(part) : nullptr;
}

// The nearest callback on the prototype chain wins, so an object inherits the lookup behaviour of
// its prototype. Null means that no object on the chain has one, and the property then reads as
// absent.
GetOwnPropertyCallback FindGetOwnCallback(const ZBObjectBase* object)
{
    for (const ZBObjectBase* o = object; o != nullptr; o = o->m_prototype)
        if (o->m_getOwnProperty != nullptr) return o->m_getOwnProperty;
    return nullptr;
}

// Unlike the lookup callback this is never null: a chain without a callback gets the default
// define routine.
DefineOwnPropertyCallback FindDefineCallback(const ZBObjectBase* object)
{
    for (const ZBObjectBase* o = object; o != nullptr; o = o->m_prototype)
        if (o->m_defineOwnProperty != nullptr) return o->m_defineOwnProperty;
    return Object_DefineOwnPropertyDefault;
}

void GetOwnProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    // Set before the call, so that a missing callback, or one that writes nothing, leaves the
    // result absent. The old content of out is not released.
    SetUnset(out);
    if (GetOwnPropertyCallback callback = FindGetOwnCallback(object)) callback(object, out, name);
}

// A name made only of decimal digits, read as an element index.
bool NumericName(const char* name, int32_t* index)
{
    if (name == nullptr || *name == '\0') return false;
    int64_t n = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
        // Checked after each digit, so n stays far below the int64 limit. "2147483647" is accepted
        // and "2147483648" is an ordinary name. Leading zeros are accepted too: "007" gives index
        // 7.
        if (n > INT32_MAX) return false;
    }
    *index = int32_t(n);
    return true;
}

// Null when the slot is missing or holds something other than an object; callers test for that
// before they use the elements.
ZBObjectBase* ElementObject(ZBObjectBase* object)
{
    const RValue* elements = object->FindSlot(kElementSlot);
    return elements != nullptr && Value_Kind(elements) == VALUE_OBJECT ? elements->obj : nullptr;
}

bool HasElementStore(const ZBObjectBase* object) { return Object_IsArrayClass(object) || HasClass(object, "Arguments"); }

// Stores a counted copy under the slot with the given attributes; the
// object is the container of the copy's write barrier.
void StoreMember(ZBObjectBase* object, int32_t slot, const RValue* value, uint32_t flags)
{
    RValue* cell = Object_GetOrAddSlot(object, slot);
    GC_PushRoot(object);
    Value_Assign(cell, value);
    GC_PopRoot();
    // Written after the assignment, because Value_Assign moves the kind and flags of the source as
    // one word and would overwrite them.
    cell->flags = flags;
}

using CppBuiltinRoutine = void (*)(ZBObjectBase* object, const RValue* value, RValue* out);

// Calls a getter (argc 0) or setter (argc 1) of the receiver.
void CallAccessorPart(ZBObjectBase* receiver, CScriptRef* method, RValue* out, int32_t argc, RValue* args)
{
    // The call can run script code, so the receiver is rooted for its whole length. The forms of a
    // method are then tried in turn; if none fits, out keeps what the caller put there.
    GCRootGuard root(receiver);
    CInstance* self = reinterpret_cast<CInstance*>(receiver);
    if (method->m_script != nullptr) {
        Method_CallInterpreted(method, self, self, *out, argc, args, false, CODE_FLAG_KEEP_LOCALS);
    } else if (method->m_nativeHandler != nullptr) {
        Function_CallHandler(method->m_nativeHandler, method->m_nativeArgc, *out, self, self, argc, args);
    } else if (method->m_compiledFunction != nullptr) {
        // Compiled functions take an array of pointers to arguments rather than an array of
        // values. One entry is enough, since getters pass no argument and setters pass one.
        RValue* argv[1] = {args};
        method->m_compiledFunction(self, self, *out, argc, argv);
    } else if (RValue* routine = method->FindMember("[[Call_Cpp_Builtin]]"); routine != nullptr && Value_Kind(routine) == VALUE_PTR) {
        reinterpret_cast<CppBuiltinRoutine>(routine->ptr)(receiver, argc > 0 ? args : nullptr, out);
    }
}

// ---- numbers from text -----------------------------------------------------

uint32_t DecodeUtf8(const unsigned char*& p)
{
    const uint32_t c = *p;
    // The lead byte gives the number of continuation bytes, and the shift below keeps just its
    // payload bits. C2 A0 gives extra 1 and 0xC2 & 0x1F = 2, then 2 * 64 + 0x20 = 160, the
    // no-break space. The loop stops at a byte that is no continuation, so a sequence cut short
    // does not run past the terminating zero.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
    ++p;
    while (extra-- > 0 && (*p & 0xC0) == 0x80) code = (code << 6) | (*p++ & 0x3F);
    return code;
}

bool IsScriptSpace(uint32_t c)
{
    return c == 32 || (c >= 9 && c <= 13) || c == 160 || c == 8232 || (c > 160 && Unicode_IsSpaceCategory(c));
}

const char* SkipSpace(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        // Remembers the start of the character, because decoding moves p past it. The result then
        // points at the first character that is not space, or at the terminator.
        const unsigned char* at = p;
        if (*p == '\0' || !IsScriptSpace(DecodeUtf8(p))) return reinterpret_cast<const char*>(at);
    }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Converts the whole text: leading and trailing space is allowed, blank text gives 0, and other
// leftovers give NaN. preferInt64 matters to hexadecimal text alone, which it turns into an int64
// even when the value is small.
void StringToNumber(RValue* out, const char* text, bool preferInt64)
{
    const char* p = SkipSpace(text);
    if (*p == '\0') {
        SetReal(out, 0);
        return;
    }
    const char* end = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (!IsHexDigit(p[2])) {
            SetReal(out, RealFromBits(kNaNAllBits));
            return;
        }
        uint64_t value = 0;
        // Setting bit 0x20 folds capitals to lower case, so one formula serves both. "0x1F" gives
        // 1, then 1 * 16 + 15 = 31.
        for (end = p + 2; IsHexDigit(*end); ++end) value = value * 16 + uint64_t(*end <= '9' ? *end - '0' : (*end | 0x20) - 'a' + 10);
        // A value above INT32_MAX leaves as an int64 even if the caller did not ask for one:
        // "0x7FFFFFFF" stays a real, "0x80000000" does not.
        if (preferInt64 || value > uint64_t(INT32_MAX)) {
            out->i64 = int64_t(value);
            out->flags = 0;
            out->kind = VALUE_INT64;
        } else {
            SetReal(out, double(value));
        }
    } else if (std::strncmp(p, "+Infinity", 9) == 0 || std::strncmp(p, "-Infinity", 9) == 0) {
        SetReal(out, p[0] == '-' ? -INFINITY : INFINITY);
        end = p + 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        SetReal(out, INFINITY);
        end = p + 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* stop;
        SetReal(out, String_StrtodC(p, &stop));
        end = stop;
    } else {
        SetReal(out, RealFromBits(kNaNAllBits));
        return;
    }
    // The whole text must be used up, whichever branch read the number. "0x10 " keeps its 16, but
    // "0x10 z" is replaced by NaN.
    if (*SkipSpace(end) != '\0') SetReal(out, RealFromBits(kNaNAllBits));
}

// ---- number text -----------------------------------------------------------

int32_t AppendText(char* out, int32_t at, int32_t size, const char* text, int32_t n)
{
    // Stops one short of size, which keeps room for the terminator the caller writes. Text that
    // does not fit is cut off silently.
    for (int32_t i = 0; i < n && at < size - 1; ++i) out[at++] = text[i];
    return at;
}

// The exponent as the number text writes it: a minus for a negative one,
// then at least two digits.
int32_t AppendExponent(char* out, int32_t at, int32_t size, int32_t exponent)
{
    if (exponent < 0) {
        at = AppendText(out, at, size, "-", 1);
        exponent = -exponent;
    }
    char digits[8];
    const int32_t n = int32_t(std::to_chars(digits, digits + sizeof digits, exponent).ptr - digits);
    // Pads to two digits: 7 becomes "07" and -5 becomes "-05". A positive exponent gets no plus
    // sign.
    if (n < 2) at = AppendText(out, at, size, "0", 1);
    return AppendText(out, at, size, digits, n);
}

// ---- struct text -----------------------------------------------------------

const char* MemberName(int32_t slot) { return Variable_GetName(slot); }

bool IsHiddenName(const char* name) { return name == nullptr || std::strncmp(name, "@@", 2) == 0; }

// Writes one "name : value" pair, with a comma before it unless it is the first. A struct that is
// already being printed gives a warning text here, which ends the recursion when structs hold each
// other.
void AppendMember(TextBuilder* text, bool* first, const char* name, const RValue* value)
{
    if (!*first) TextBuilder_AppendText(text, ", ", 2);
    *first = false;
    TextBuilder_AppendText(text, name, int32_t(std::strlen(name)));
    TextBuilder_AppendText(text, " : ", 3);
    if (Value_Kind(value) == VALUE_UNDEFINED) {
        TextBuilder_AppendText(text, "undefined", 9);
    } else if (Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && VisitedSet_Contains(value->obj)) {
        static const char kRecursive[] = "\"Warning: recursive struct found\"";
        TextBuilder_AppendText(text, kRecursive, int32_t(sizeof kRecursive - 1));
    } else {
        TextBuilder_AppendValue(text, value);
    }
}

// Visits the members in the order of the table's entries. Deleted members stay in the table as
// unset values, so they are skipped here along with the reserved slot.
template <typename Visit> void ForEachMember(ZBObjectBase* object, Visit visit)
{
    if (object->m_members == nullptr) return;
    SlotMap::Element* entries = object->m_members->Entries();
    for (int32_t i = 0; i < object->m_members->Capacity(); ++i) {
        if (!entries[i].IsUsed() || entries[i].key == SLOT_RESERVED_HIDDEN) continue;
        RValue* member = entries[i].value;
        if (Value_Kind(member) != VALUE_UNSET) visit(entries[i].key, member);
    }
}

} // namespace

// ---- property lookup -------------------------------------------------------

bool Object_IsArrayClass(const ZBObjectBase* object) { return HasClass(object, "Array"); }

// Walks from the object to its prototypes and stops at the first one that has the property, so an
// own property hides an inherited one. An accessor comes back as it is, without its getter being
// called.
void JS_GetProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    SetUnset(out);
    for (ZBObjectBase* o = object; o != nullptr; o = o->m_prototype) {
        GetOwnProperty(o, out, name);
        if (Value_Kind(out) != VALUE_UNSET) return;
    }
}

void JS_GetValue(ZBObjectBase* object, RValue* out, const char* name)
{
    JS_GetProperty(object, out, name);
    if (!IsAccessorValue(out)) return;
    // The getter writes into out, so the accessor is first moved aside and out set to undefined.
    // That is also the result when the getter writes nothing.
    RValue accessor = *out;
    out->payload = 0;
    out->kind = VALUE_UNDEFINED;
    JS_CallGetter(object, out, &accessor);
}

// Reads object[key]. For arrays the answer is true even outside the range, with undefined as the
// value; for other objects false means that the property is absent. When object is no object or
// the key has no text form, false comes back with out unwritten.
bool JS_GetIndexed(const RValue* object, const RValue* key, RValue* out)
{
    ZBObjectBase* o = Value_Kind(object) == VALUE_OBJECT ? object->obj : nullptr;
    if (o == nullptr) return false;
    if (Object_IsArrayClass(o)) {
        const int32_t index = Value_Kind(key) == VALUE_REAL ? Real_TruncInt32(key->real) : Value_ToInt32(key);
        RValue length;
        JS_GetValue(o, &length, "length");
        // The "length" property, not the element store, decides the range, so an element stored at
        // or beyond it reads as undefined.
        const bool inside = Value_IsNumericKind(Value_Kind(&length)) && index >= 0 && index < Value_ToInt32(&length);
        Value_Free(&length);
        ZBObjectBase* elements = ElementObject(o);
        const RValue* element = inside && elements != nullptr ? elements->FindSlot(index) : nullptr;
        if (element != nullptr) Value_CopyConstruct(out, element);
        else Value_InitUnset(out), out->kind = VALUE_UNDEFINED;
        return true;
    }
    RValue text;
    Value_InitUnset(&text);
    if (JS_ToString(&text, key) != JS_STATUS_DONE) return false;
    JS_GetValue(o, out, Value_GetStringText(&text));
    Value_Free(&text);
    return Value_Kind(out) != VALUE_UNSET;
}

// Tests for presence, not value: a property holding undefined still counts, and a getter is not
// called.
bool Object_HasProperty(ZBObjectBase* object, const char* name)
{
    RValue found;
    JS_GetProperty(object, &found, name);
    const bool has = Value_Kind(&found) != VALUE_UNSET;
    Value_Free(&found);
    return has;
}

// An own property decides first, then the nearest inherited one. A read-only property on a
// prototype therefore blocks a write to the object below it, and an accessor allows one just when
// it has a setter. Where nothing is found, the object must be extensible.
bool Object_CanPut(ZBObjectBase* object, const char* name)
{
    RValue found;
    GetOwnProperty(object, &found, name);
    if (Value_Kind(&found) == VALUE_UNSET && object->m_prototype != nullptr) JS_GetProperty(object->m_prototype, &found, name);
    bool canPut;
    if (Value_Kind(&found) == VALUE_UNSET) canPut = object->IsExtensible();
    else if (IsAccessorValue(&found)) canPut = AccessorPart(&found, 1) != nullptr;
    else canPut = (found.flags & VALUE_FLAG_WRITABLE) != 0;
    Value_Free(&found);
    return canPut;
}

void Object_Put(ZBObjectBase* object, const RValue* value, const char* name, bool throwOnReject)
{
    if (!Object_CanPut(object, name)) {
        if (throwOnReject) RaiseScriptError("NoMessage");
        return;
    }
    RValue found;
    JS_GetProperty(object, &found, name);
    int32_t index;
    if (IsAccessorValue(&found)) {
        // The search included the prototypes, so an inherited setter runs here, with the written
        // object as its receiver.
        JS_CallSetter(object, value, &found);
    } else if (HasElementStore(object) && NumericName(name, &index) && ElementObject(object) != nullptr) {
        // Numbered elements go straight into the element store with all attributes set and do not
        // pass through the define callback.
        StoreMember(ElementObject(object), index, value, VALUE_FLAGS_ALL);
    } else {
        RValue own;
        GetOwnProperty(object, &own, name);
        RValue desc = *value;
        // An existing own property keeps its attributes. A new one, including one that hides an
        // inherited property, starts with all of them.
        desc.flags = Value_Kind(&own) == VALUE_UNSET ? VALUE_FLAGS_ALL : own.flags;
        Value_Free(&own);
        FindDefineCallback(object)(object, name, &desc, throwOnReject);
    }
    Value_Free(&found);
}

// Returns 1 when the property is stored or already as asked, 0 for a quiet rejection and 2 for a
// rejection under throwOnReject. It raises no error itself for a rejection, and it can clear
// attribute bits in desc.
int32_t Object_DefineOwnPropertyDefault(ZBObjectBase* object, const char* name, RValue* desc, bool throwOnReject)
{
    const int32_t rejected = throwOnReject ? 2 : 0;
    RValue current;
    GetOwnProperty(object, &current, name);
    const CValueRelease release(&current, 1);

    const uint32_t currentKind = Value_Kind(&current);
    // A member holding undefined is treated like a missing one: it can be replaced whatever its
    // attributes were, but only on an extensible object.
    if (currentKind == VALUE_UNSET || currentKind == VALUE_UNDEFINED) {
        if (!object->IsExtensible()) return rejected;
        StoreMember(object, Variable_FindOrAddSlot(name), desc, desc->flags & VALUE_FLAGS_ALL);
        return 1;
    }
    if (Value_Kind(desc) == VALUE_UNSET) return 1;
    // Redefining a property with the same bits and attributes succeeds even when it is locked.
    if (Value_Kind(desc) == currentKind && desc->payload == current.payload && desc->flags == current.flags) return 1;
    const uint32_t has = current.flags;
    const uint32_t wants = desc->flags;
    // A property that is not configurable can neither become configurable again nor turn
    // enumerable.
    if ((has & VALUE_FLAG_CONFIGURABLE) == 0) {
        if ((wants & VALUE_FLAG_CONFIGURABLE) != 0) return rejected;
        if ((wants & VALUE_FLAG_ENUMERABLE) != 0 && (has & VALUE_FLAG_ENUMERABLE) == 0) return rejected;
    }
    const bool currentAccessor = IsAccessorValue(&current);
    const bool descAccessor = IsAccessorValue(desc);
    if (currentAccessor != descAccessor) {
        if ((has & VALUE_FLAG_CONFIGURABLE) == 0) return rejected;
        // Changing between data and accessor must not add attributes the old property lacked.
        // Configurable is known to be set here, so the bit this can clear is enumerable.
        desc->flags &= ~((VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE) & ~has);
    } else if (currentAccessor) {
        RaiseScriptError("these are both accessors i guess??");
    } else if ((has & (VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE)) == 0) {
        // Compares bits, not numeric values: 0 and -0 differ, while two NaNs with the same pattern
        // match. A locked, read-only property accepts nothing but its own value.
        const bool sameValue = Value_Kind(desc) == currentKind && desc->payload == current.payload;
        if ((wants & VALUE_FLAG_WRITABLE) != 0 || !sameValue) return rejected;
    }
    StoreMember(object, Variable_FindOrAddSlot(name), desc, desc->flags & VALUE_FLAGS_ALL);
    return 1;
}

void Object_DeletePropertyDefault(ZBObjectBase* object, RValue* out, const char* name, bool strict)
{
    // Deleting something that does not exist counts as success, so true is set up first and just
    // the refusal below changes it.
    Value_InitBool(out, true);
    out->flags = 0;
    int32_t index;
    if (HasElementStore(object) && NumericName(name, &index)) {
        ZBObjectBase* elements = ElementObject(object);
        if (RValue* element = elements != nullptr ? elements->FindSlot(index) : nullptr) {
            Value_Free(element);
            // A deleted element stays in the store as undefined, so later elements keep their
            // indexes. Its attributes are not consulted.
            element->payload = 0;
            element->kind = VALUE_UNDEFINED;
            return;
        }
    }
    const int32_t slot = Variable_FindSlotOrBuiltin(name);
    RValue* member = slot >= 0 ? object->FindSlot(slot) : nullptr;
    if (member == nullptr || Value_Kind(member) == VALUE_UNSET) return;
    if ((member->flags & VALUE_FLAG_CONFIGURABLE) != 0) {
        Value_Free(member);
        member->payload = 0;
        // Unset marks the member as absent for lookups and for the walks over the table, while its
        // slot stays in place.
        member->kind = VALUE_UNSET;
        return;
    }
    Value_InitBool(out, false);
    if (strict) RaiseScriptError("Trying to delete a non-configurable variable in a strict mode script.");
}

// ---- accessors -------------------------------------------------------------

void JS_CallGetter(ZBObjectBase* object, RValue* out, const RValue* accessor)
{
    CScriptRef* getter = AccessorPart(accessor, 0);
    if (getter == nullptr) {
        // out is released here, so it must hold a live value or an unset one, never raw storage.
        Value_Free(out);
        out->payload = 0;
        out->kind = VALUE_UNDEFINED;
        return;
    }
    CallAccessorPart(object, getter, out, 0, nullptr);
}

void JS_CallSetter(ZBObjectBase* object, const RValue* value, const RValue* accessor)
{
    CScriptRef* setter = AccessorPart(accessor, 1);
    if (setter == nullptr) return;
    // A plain copy of the bits, so that the setter gets a changeable argument and the caller's
    // value keeps its own kind and payload. It takes no reference and is therefore not released.
    RValue argument = *value;
    RValue result;
    Value_InitUnset(&result);
    result.kind = VALUE_UNDEFINED;
    CallAccessorPart(object, setter, &result, 1, &argument);
    Value_Free(&result);
}

// ---- arguments objects -----------------------------------------------------

namespace {

void Arguments_GetOwnProperty(ZBObjectBase* object, RValue* out, const char* name)
{
    int32_t index;
    ZBObjectBase* elements = ElementObject(object);
    if (elements != nullptr && NumericName(name, &index)) {
        // Numbered names are answered from the element store alone. A missing index stays absent
        // and does not fall through to the named members.
        SetUnset(out);
        if (const RValue* element = elements->FindSlot(index)) Value_CopyConstruct(out, element);
        return;
    }
    Object_GetOwnPropertyDefault(object, out, name);
}

} // namespace

void JS_CreateArgumentsObject(RValue* out, ZBObjectBase* callee, int32_t argc, const RValue* args, bool strict)
{
    Struct_New(out);
    ZBObjectBase* arguments = out->obj;
    arguments->SetClassName("Arguments");
    arguments->m_getOwnProperty = Arguments_GetOwnProperty;
    // Rooted because the steps below allocate and may run a getter for the callee's length, while
    // the new object has to stay reachable.
    GCRootGuard root(arguments);
    arguments->SetMemberReal("length", double(argc), VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);

    int32_t capacity = argc;
    if (callee != nullptr) {
        RValue length;
        JS_GetValue(callee, &length, "length");
        // The store gets room for at least as many elements as the callee's length, while "length"
        // keeps the number passed. A callee of length 3 called with 1 argument gives capacity 3
        // and length 1.
        if (Value_IsNumericKind(Value_Kind(&length)) && Value_ToInt32(&length) > capacity) capacity = Value_ToInt32(&length);
        Value_Free(&length);
    }
    ZBObjectBase* elements = ObjectBase_Allocate(capacity, int32_t(VALUE_UNDEFINED), OBJECT_KIND_STRUCT);
    // Attached before it is filled, so that the elements are reachable through the rooted
    // arguments object during the stores.
    arguments->SetSlotObject(kElementSlot, elements, VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
    for (int32_t i = argc - 1; i >= 0; --i) StoreMember(elements, i, &args[i], VALUE_FLAGS_ALL);
    if (!strict && callee != nullptr) {
        RValue calleeValue;
        Value_InitObject(&calleeValue, callee);
        calleeValue.flags = VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;
        FindDefineCallback(arguments)(arguments, "callee", &calleeValue, false);
    }
}

// ---- conversions -----------------------------------------------------------

int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint)
{
    const uint32_t kind = Value_Kind(value);
    if (IsPrimitiveKind(kind)) {
        Value_CopyConstruct(out, value);
        return JS_STATUS_DONE;
    }
    if (kind == VALUE_OBJECT) {
        // An object value without an object converts to null rather than raising an error.
        if (value->obj == nullptr) {
            out->payload = 0;
            out->flags = 0;
            out->kind = VALUE_NULL;
            return JS_STATUS_DONE;
        }
        return JS_OrdinaryToPrimitive(out, value->obj, hint);
    }
    RaiseScriptError("unhandled type for F_JS_ToPrimitive (%d)", int32_t(kind));
    return JS_STATUS_FAILED;
}

namespace {

// Calls the named method of the object; true with out set when it gave a
// primitive, *status 2 when a script exception is pending.
bool TryPrimitiveMethod(ZBObjectBase* object, const char* name, RValue* out, int32_t* status)
{
    RValue property;
    JS_GetValue(object, &property, name);
    const uint32_t kind = Value_Kind(&property);
    // A method is always an object value. A missing property or a primitive makes the caller go on
    // to its next choice, while other kinds raise an error.
    if (kind != VALUE_OBJECT) {
        if (!IsPrimitiveKind(kind) && kind != VALUE_UNSET) RaiseScriptError("unhandled type for JS_IsCallable %d", int32_t(kind));
        Value_Free(&property);
        return false;
    }
    CScriptRef* method = AsMethod(&property);
    if (method == nullptr) return false;
    // A method bound to an object runs with that object as self; the object being converted is
    // still passed as the other instance.
    ZBObjectBase* bound = Method_GetBoundSelf(method);
    ZBObjectBase* self = bound != nullptr ? bound : object;
    RValue result;
    Value_InitUnset(&result);
    result.kind = VALUE_UNDEFINED;
    *status = Method_CallFunctionObject(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(object), result, method, 0, nullptr);
    if (*status == JS_STATUS_EXCEPTION) {
        Value_Free(&result);
        return true;
    }
    // A result that is itself an object does not count as a conversion, so it is dropped and the
    // method treated as if it were missing.
    if (!IsPrimitiveKind(Value_Kind(&result))) {
        Value_Free(&result);
        return false;
    }
    *out = result;
    return true;
}

} // namespace

int32_t JS_OrdinaryToPrimitive(RValue* out, ZBObjectBase* object, int32_t hint)
{
    const bool numericHint = hint == 0 || hint == 7 || hint == 10;
    // Text order applies to the string hint, and to a Date unless the hint is one of the numeric
    // ones.
    const bool stringOrder = hint == JS_HINT_STRING || (!numericHint && HasClass(object, "Date"));
    int32_t status = JS_STATUS_DONE;
    if (!stringOrder) {
        if (TryPrimitiveMethod(object, "valueOf", out, &status)) return status;
        // In number order toString is not tried: without a primitive from valueOf the result is
        // NaN, and the status is still success.
        SetReal(out, RealFromBits(kNaNQuiet));
        return JS_STATUS_DONE;
    }
    if (TryPrimitiveMethod(object, "toString", out, &status)) return status;
    if (TryPrimitiveMethod(object, "valueOf", out, &status)) return status;
    // Neither method gave a primitive, so out was not written.
    return JS_STATUS_FAILED;
}

// Gives a real for every kind handled here, except that hexadecimal text may give an int64. When
// the status is not JS_STATUS_DONE, out is left unwritten.
int32_t JS_ToNumber(RValue* out, const RValue* value, bool preferInt64)
{
    switch (Value_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL: SetReal(out, value->real); return JS_STATUS_DONE;
    case VALUE_INT32:
    // The number is the low 32 bits of the payload read as signed, so 0xFFFFFFFF gives -1 whatever
    // the upper half holds.
    case VALUE_REF: SetReal(out, double(int32_t(uint32_t(value->payload)))); return JS_STATUS_DONE;
    case VALUE_INT64: SetReal(out, double(value->i64)); return JS_STATUS_DONE;
    case VALUE_NULL:
    case VALUE_UNDEFINED: SetReal(out, 0); return JS_STATUS_DONE;
    case VALUE_STRING: StringToNumber(out, Value_GetStringText(value), preferInt64); return JS_STATUS_DONE;
    case VALUE_OBJECT: {
        int32_t id;
        // A value that names an instance converts to its id before any valueOf method is
        // considered.
        if (Value_GetInstanceId(value, &id)) {
            SetReal(out, double(id));
            return JS_STATUS_DONE;
        }
        RValue primitive;
        Value_InitUnset(&primitive);
        const int32_t status = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
        // Recurses one level at most, because a successful F_JS_ToPrimitive gives a primitive.
        const int32_t result = status == JS_STATUS_DONE ? JS_ToNumber(out, &primitive, preferInt64) : status;
        Value_Free(&primitive);
        return result;
    }
    default: return JS_STATUS_DONE; // no caller passes these kinds
    }
}

// Writes the shortest digits that read back as the same double and returns the length without the
// terminator. size must be at least 1. Both zeros give "0".
int32_t JS_NumberToText(double value, char* out, int32_t size)
{
    int32_t at = 0;
    if (std::isnan(value)) {
        at = AppendText(out, 0, size, "NaN", 3);
    } else if (std::isinf(value)) {
        at = value < 0 ? AppendText(out, 0, size, "-Infinity", 9) : AppendText(out, 0, size, "Infinity", 8);
    } else if (value == 0) {
        at = AppendText(out, 0, size, "0", 1);
    } else {
        // The shortest round-trip digits and the exponent of the first one.
        char scientific[64];
        char* end = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific).ptr;
        const char* p = scientific;
        if (*p == '-') {
            at = AppendText(out, at, size, "-", 1);
            ++p;
        }
        char digits[32];
        int32_t count = 0;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits[count++] = *p;
        int32_t exponent = 0;
        // std::from_chars accepts a minus but no plus, so the plus that std::to_chars writes has
        // to be skipped.
        std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
        // The position of the decimal point counted from the first digit: 123.45 has digits 12345
        // and exponent 2, so the point comes after 3 digits.
        const int32_t decimalPoint = exponent + 1;
        // Very small and very large numbers use the exponent form. 0.00012 has point -3 and is
        // written out, while 0.000012 has -4 and becomes "1.2e-05". With the two digits of 15 the
        // limit is 7, so 1500000 is written out and 15000000 becomes "1.5e07".
        if (decimalPoint <= -4 || decimalPoint > count + 5) {
            at = AppendText(out, at, size, digits, 1);
            if (count > 1) {
                at = AppendText(out, at, size, ".", 1);
                at = AppendText(out, at, size, digits + 1, count - 1);
            }
            at = AppendText(out, at, size, "e", 1);
            at = AppendExponent(out, at, size, decimalPoint - 1);
        } else if (decimalPoint <= 0) {
            at = AppendText(out, at, size, "0.", 2);
            // Restores the zeros between the point and the first digit: 0.00012 has point -3, so
            // three zeros come before "12".
            for (int32_t i = decimalPoint; i < 0; ++i) at = AppendText(out, at, size, "0", 1);
            at = AppendText(out, at, size, digits, count);
        } else if (decimalPoint >= count) {
            at = AppendText(out, at, size, digits, count);
            for (int32_t i = count; i < decimalPoint; ++i) at = AppendText(out, at, size, "0", 1);
        } else {
            at = AppendText(out, at, size, digits, decimalPoint);
            at = AppendText(out, at, size, ".", 1);
            at = AppendText(out, at, size, digits + decimalPoint, count - decimalPoint);
        }
    }
    out[at] = '\0';
    return at;
}

int32_t JS_ToString(RValue* out, const RValue* value)
{
    char number[256];
    switch (Value_Kind(value)) {
    case VALUE_REAL: JS_NumberToText(value->real, number, int32_t(sizeof number)); break;
    case VALUE_INT32:
    case VALUE_REF: JS_NumberToText(double(int32_t(uint32_t(value->payload))), number, int32_t(sizeof number)); break;
    // The text is made from a double, which holds integers exactly up to 2^53; a larger int64 may
    // come out rounded.
    case VALUE_INT64: JS_NumberToText(double(value->i64), number, int32_t(sizeof number)); break;
    case VALUE_STRING: Value_CopyConstruct(out, value); return JS_STATUS_DONE;
    case VALUE_UNDEFINED: std::strcpy(number, "undefined"); break;
    case VALUE_NULL: std::strcpy(number, "null"); break;
    case VALUE_BOOL: std::strcpy(number, value->real != 0 ? "true" : "false"); break;
    case VALUE_OBJECT: {
        RValue primitive;
        Value_InitUnset(&primitive);
        // The string hint makes toString come before valueOf. The primitive is then converted by a
        // single further call, and a failure status is passed on with out unwritten.
        const int32_t status = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
        const int32_t result = status == JS_STATUS_DONE ? JS_ToString(out, &primitive) : status;
        Value_Free(&primitive);
        return result;
    }
    default: std::strcpy(number, "[[unknown]]"); break;
    }
    Value_InitStringCopy(out, number);
    return JS_STATUS_DONE;
}

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = Value_Kind(value);
    if (IsPrimitiveKind(kind) || kind == VALUE_UNSET) return false;
    if (kind == VALUE_OBJECT) return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_SCRIPTREF;
    RaiseScriptError("unhandled type for JS_IsCallable %d", int32_t(kind));
    return false;
}

// ---- struct text and JSON ----------------------------------------------------

void Struct_ToStringNative(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    ZBObjectBase* object = reinterpret_cast<ZBObjectBase*>(self);
    TextBuilder text{nullptr, 0, 0};
    TextBuilder_AppendText(&text, "{ ", 2);
    if (object != nullptr) {
        // Printing through the value text form has already marked the
        // struct; a direct call marks it here, so a struct holding itself
        // prints the warning in its place either way.
        const bool marked = !VisitedSet_Contains(object);
        // The position is kept for the removal below. It happens just when this call added the
        // mark, so an outer print of the same struct keeps its own.
        const int32_t position = marked ? VisitedSet_Add(object) : -1;
        bool first = true;
        ForEachMember(object, [&](int32_t slot, RValue* member) {
            const char* name = MemberName(slot);
            if (!IsHiddenName(name)) AppendMember(&text, &first, name, member);
        });
        for (ZBObjectBase* prototype = object->m_prototype; prototype != nullptr; prototype = prototype->m_prototype) {
            ForEachMember(prototype, [&](int32_t slot, RValue* member) {
                const char* name = MemberName(slot);
                // From the prototypes just properties are printed, since their value belongs to
                // this struct; plain inherited members such as shared methods are left out.
                if (!Value_IsProperty(member) || IsHiddenName(name)) return;
                RValue read;
                Value_InitUnset(&read);
                // Loads the property with self as the instance, so it is computed for the printed
                // struct and not for the prototype that declares it.
                Value_Load(&read, member, self, ARRAY_INDEX_NONE);
                AppendMember(&text, &first, name, &read);
                Value_Free(&read);
            });
        }
        if (marked) VisitedSet_Remove(position, object);
    }
    TextBuilder_AppendText(&text, " }", 2);
    Value_SetStringCopy(&result, TextBuilder_Text(&text));
    TextBuilder_Free(&text);
}

// Builds a new JSON object that the caller owns and must release. encode turns each copied value
// into JSON under its name.
json_object* Struct_ToJsonObject(ZBObjectBase* object, JsonMemberEncoder encode)
{
    json_object* json = json_object_new_object();
    // Structs and instances give their own members alone; for other kinds the whole prototype
    // chain is included.
    const bool ownOnly = object->m_kind == OBJECT_KIND_STRUCT || object->m_kind == OBJECT_KIND_INSTANCE;
    for (ZBObjectBase* o = object; o != nullptr; o = ownOnly ? nullptr : o->m_prototype) {
        ForEachMember(o, [&](int32_t slot, RValue* member) {
            const char* name = MemberName(slot);
            // The walk starts at the object itself, so a name already added comes from nearer by
            // and hides the inherited member.
            if (name == nullptr || json_object_object_get_ex(json, name, nullptr)) return;
            RValue copy;
            if (IsAccessorValue(member)) {
                Value_InitUnset(&copy);
                // The getter receives the object being written, even when the accessor was found
                // on a prototype.
                JS_CallGetter(object, &copy, member);
            } else {
                Value_CopyConstruct(&copy, member);
            }
            // json_object_object_add takes over the encoded value, so just the script copy is
            // released afterwards.
            json_object_object_add(json, name, encode(name, &copy));
            Value_Free(&copy);
        });
    }
    return json;
}
