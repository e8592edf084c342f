// Type tests, conversions and handle_parse; Ref_IsValid.
//
// The simple is_ tests compare the whole kind word, so a value carrying a
// container's mark bits in its top byte is none of those kinds;
// is_numeric and is_handle look at the low 24 bits only.
#include "function/Function_Math_Types.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_AssetNames.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_NumberText.h"
#include "code/Code_Property.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_VertexFormat.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Function.h"
#include "code/ObjectKinds.h"
#include "debug/DebugViews.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Resource.h"
#include "function/Function_Time.h"
#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "particle/Particle_Main.h"
#include "room/Room_Main.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

// Stands for no instance in instance references. Ref_IsValid accepts it, so the fallback reference
// that F_HandleParse builds from it passes the validity test as well.
constexpr int32_t kNoInstance = -4;

template <uint32_t Kind> void IsKindWord(RValue& result, const RValue* args) { Result_SetBool(result, args[0].kind == Kind); }

// Any object kind other than an instance counts, so methods and weak references answer true here
// too. A null object pointer answers false.
bool IsStructObject(const RValue& v) { return v.kind == VALUE_OBJECT && v.obj != nullptr && v.obj->m_kind != OBJECT_KIND_INSTANCE; }

// The number read with errors held back: a value that cannot be read gives
// 0 and no error reaches the script.
double QuietReal(const RValue* args)
{
    // Both flags are put back to their earlier values rather than cleared, so an error that was
    // already pending before the call is still pending after it.
    const bool active = g_ErrorReportActive;
    const bool pending = g_ErrorPending;
    g_ErrorReportActive = true;
    const double d = Arg_GetReal(args, 0);
    g_ErrorReportActive = active;
    g_ErrorPending = pending;
    return d;
}

const char* WithoutScriptPrefix(const char* name)
{
    // sizeof counts the terminating zero, hence the - 1: 11 characters are compared and skipped,
    // and "qnl_Script_Foo" gives "Foo". The answer points into the given text, so it lives no
    // longer than that text.
    static constexpr char kPrefix[] = "qnl_Script_";
    return std::strncmp(name, kPrefix, sizeof kPrefix - 1) == 0 ? name + sizeof kPrefix - 1 : name;
}

// The script name of is_instanceof's constructor argument, or null.
const char* ConstructorName(const RValue* args)
{
    if (args[1].kind == VALUE_OBJECT) {
        CScriptRef* method = Method_FromValue(args[1]);
        if (method == nullptr) return nullptr;
        const CScript* script = method->m_script;
        // A method can hold a compiled function and no script; its script is then found by the
        // function's address, so both forms compare by the same name.
        if (script == nullptr && method->m_compiledFunction != nullptr) {
            script = Script_FindByFunction(reinterpret_cast<CompiledCode>(method->m_compiledFunction));
        }
        return script != nullptr ? script->m_name : nullptr;
    }
    const int32_t id = Arg_GetInt32(args, 1);
    if (id == -1) return nullptr;
    // The low 24 bits are tried as a built-in's number before the flag bit is looked at, so
    // 0x1000005 still names built-in 5 when there are more than five. An id with that bit set and
    // a larger number ends at the next test, and so does a negative one such as -2.
    if ((id & 0xFFFFFF) < g_BuiltinFunctionCount) return g_BuiltinFunctions[id & 0xFFFFFF].name;
    if ((id & 0x1000000) != 0) return nullptr;
    // Ids from the script base upwards index the script table once the base is taken off; smaller
    // ones are code indexes and need a search.
    const CScript* script = id >= kScriptIdBase ? Script_GetByIndex(id - kScriptIdBase) : Script_FindByCodeIndex(id);
    return script != nullptr ? script->m_name : nullptr;
}

// The name instanceof and is_instanceof compare for a non-struct object.
const char* ObjectKindName(const ZBObjectBase* object)
{
    switch (object->m_kind) {
    case OBJECT_KIND_INSTANCE: {
        // Gives the name of the object definition, so is_instanceof can match an instance against
        // it, while F_InstanceOfValue answers plain "instance" before it gets here.
        const CObject* definition = static_cast<const CInstance*>(object)->m_object;
        return definition != nullptr ? definition->m_name : nullptr;
    }
    case OBJECT_KIND_ACCESSOR: return "accessor";
    case OBJECT_KIND_SCRIPTREF: return "function";
    case OBJECT_KIND_WEAKREF: return "weakref";
    default: return nullptr;
    }
}

// The decimal integer at the start of a text, as the C library reads one.
int64_t LeadingInteger(const char* text, bool* digits)
{
    // Leading white space is skipped and reading stops at the first character that does not fit:
    // "12abc" gives 12. Text without a number gives 0, just as "0" does, and a number beyond 64
    // bits is clamped to the nearest limit.
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    *digits = end != text;
    return n;
}

} // namespace

void F_IsBool(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_BOOL>(result, args); }
void F_IsReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_REAL>(result, args); }
void F_IsString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_STRING>(result, args); }
void F_IsArray(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_ARRAY>(result, args); }
void F_IsUndefined(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_UNDEFINED>(result, args); }
void F_IsInt32(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_INT32>(result, args); }
void F_IsInt64(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_INT64>(result, args); }
void F_IsPtr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { IsKindWord<VALUE_PTR>(result, args); }

void F_IsNumeric(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t kind = Value_Kind(&args[0]);
    // Booleans and references count as numeric; pointers do not, nor do strings, even when they
    // hold digits.
    Result_SetBool(result, kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF);
}

void F_IsHandle(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, Value_Kind(&args[0]) == VALUE_REF); }

void F_IsStruct(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, IsStructObject(args[0])); }

void F_IsMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The kind test comes first, so a plain number that names a function is not a method, though
    // F_IsCallable may accept it.
    Result_SetBool(result, args[0].kind == VALUE_OBJECT && JS_IsCallable(&args[0]));
}

void F_IsCallable(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, Value_IsFunction(&args[0])); }

void F_IsNan(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const RValue& v = args[0];
    if (v.kind == VALUE_STRING) {
        double ignored;
        const char* text = v.str != nullptr ? v.str->text : nullptr;
        // A string is judged by whether it parses as a number: "12" answers false, "abc" and a
        // null text answer true.
        return Result_SetBool(result, text == nullptr || !String_ParseNumber(text, &ignored));
    }
    // These kinds are not numbers and are answered without a conversion. What remains goes through
    // QuietReal, where an unreadable value becomes 0 and so answers false.
    if (v.kind == VALUE_ARRAY || v.kind == VALUE_UNDEFINED || v.kind == VALUE_OBJECT) return Result_SetBool(result, true);
    Result_SetBool(result, std::isnan(QuietReal(args)));
}

void F_IsInfinity(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const uint32_t kind = Value_Kind(&args[0]);
    // No infinity is looked for in these kinds, so a string is false whatever it spells.
    if (kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_UNDEFINED || kind == VALUE_OBJECT) return Result_SetBool(result, false);
    Result_SetBool(result, std::isinf(QuietReal(args)));
}

void F_TypeOfValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Indexed by kind number: kind 0 is "number", kind 5 "undefined", kind 15 "ref". The order
    // must follow the VALUE_ constants, and a new name needs the bound 16 below raised with it.
    static const char* const kNames[] = {"number", "string", "array", "ptr",   "vec3", "undefined", "struct",   "int32",
                                         "vec4",   "vec44",  "int64", "accessor", "null", "bool",    "iterator", "ref"};
    const RValue& v = args[0];
    const uint32_t kind = Value_Kind(&v);
    if (kind == VALUE_UNSET) {
        RaiseScriptError("typeof : argument is unset");
        return;
    }
    const char* name = kind < 16 ? kNames[kind] : "unknown";
    // A method carries the object kind and would otherwise be reported as "struct".
    if (kind == VALUE_OBJECT && v.obj != nullptr && v.obj->m_kind == OBJECT_KIND_SCRIPTREF) name = "method";
    Value_SetStringCopy(&result, name);
}

void F_InstanceOfValue(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) {
        RaiseScriptError("too many arguments to instanceof");
        return;
    }
    const RValue& v = args[0];
    // A value that is no object is not an error; result stays as the caller prepared it.
    if (Value_Kind(&v) != VALUE_OBJECT || v.obj == nullptr) return;
    const ZBObjectBase* object = v.obj;
    // The global object is named whatever prototype it was given.
    if (object == g_GlobalObject) return Value_SetStringCopy(&result, "global");
    if (object->m_kind != OBJECT_KIND_STRUCT) {
        if (object->m_kind == OBJECT_KIND_INSTANCE) return Value_SetStringCopy(&result, "instance");
        if (const char* name = ObjectKindName(object)) Value_SetStringCopy(&result, name);
        return;
    }
    // A struct with a prototype is named by the prototype's class, and its own class name serves
    // only when it has none.
    const char* name = object->m_prototype != nullptr ? object->m_prototype->m_class : object->m_class;
    if (name == nullptr) return Value_SetStringCopy(&result, "<unknown>");
    // The prefix has to go first: "qnl_Script____struct___5" becomes "___struct___5", whose first
    // 12 characters then match and give "struct".
    name = WithoutScriptPrefix(name);
    Value_SetStringCopy(&result, std::strncmp(name, "___struct___", 12) == 0 ? "struct" : name);
}

void F_IsInstanceOf(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // False is stored at once, so the early returns below already carry their answer.
    Result_SetBool(result, false);
    const char* constructor = ConstructorName(args);
    if (constructor == nullptr || args[0].kind != VALUE_OBJECT || args[0].obj == nullptr) return;
    const ZBObjectBase* object = args[0].obj;
    if (object->m_kind == OBJECT_KIND_STRUCT) {
        // The walk starts at the prototype, not at the struct itself, and climbs to the end of the
        // chain, so a struct also counts as an instance of the constructors its own constructor
        // inherits from. Names are compared with any script prefix still on them, on both sides.
        for (const ZBObjectBase* p = object->m_prototype; p != nullptr; p = p->m_prototype) {
            if (p->m_class != nullptr && std::strcmp(p->m_class, constructor) == 0) return Result_SetBool(result, true);
        }
        return;
    }
    const char* name = ObjectKindName(object);
    Result_SetBool(result, name != nullptr && std::strcmp(name, constructor) == 0);
}

void F_Bool(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetBool(result, Value_ToBool(&args[0])); }

void F_Real(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The number is read before result is freed, so the answer holds even if result and the
    // argument share storage. F_Int64 and F_Ptr keep the same order.
    const double d = args[0].kind == VALUE_REAL ? args[0].real : Value_ToReal(&args[0]);
    Value_Free(&result);
    result.flags = 0;
    Value_InitReal(&result, d);
}

void F_Int64(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int64_t n = Value_ToInt64(&args[0]);
    Value_Free(&result);
    result.flags = 0;
    result.i64 = n;
    result.kind = VALUE_INT64;
}

void F_Ptr(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const intptr_t p = Value_ToPointer(&args[0]);
    Value_Free(&result);
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(p);
    result.kind = VALUE_PTR;
}

void F_HandleParse(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A copy: the text is cut while it is parsed.
    const std::string text = Arg_GetString(args, 0);
    // Text that does not start this way leaves result untouched, without an error. For "ref T 12
    // tail", rest is "T 12 tail", the type name is "T" and part becomes "12".
    if (!text.starts_with("ref ")) return;
    const std::string rest = text.substr(4);
    const size_t space = rest.find(' ');
    if (space == std::string::npos) return;
    const int32_t type = RefType_FromName(rest.substr(0, space).c_str());
    if (type == -1) return;
    std::string part = rest.substr(space + 1);
    // Without a further space find gives npos, and substr then keeps the whole text.
    part = part.substr(0, part.find(' '));
    bool digits;
    int64_t index = LeadingInteger(part.c_str(), &digits);
    // Tells a written number from a name, since both "0" and "spr_a" read as 0. Only the latter is
    // looked up as an asset; a name that starts with a digit is taken by its number, so "3d" means
    // index 3.
    const bool signedStart = !part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '+' || part[0] == '-');
    if (index == 0 && !signedStart && (type & 0xFF000000) == REFTYPE_ASSET) {
        int32_t ignored;
        index = Asset_FindByName(part.c_str(), &ignored);
    }
    const int32_t parsed = int32_t(index);
    // Once the type is known the result is a reference in any case; an index that names nothing is
    // replaced by the type's empty index.
    const int32_t fallback = type == REFTYPE_INSTANCE ? kNoInstance : -1;
    Value_AssignRef(&result, type, Ref_IsValid(type, parsed) ? parsed : fallback);
}

bool Ref_IsValid(int32_t type, int32_t index)
{
    // The top byte marks the asset family and the low 24 bits select the asset type, so one name
    // lookup covers them all.
    if ((type & 0xFF000000) == REFTYPE_ASSET) return Asset_GetName(index, type & 0xFFFFFF) != nullptr;
    switch (type) {
    case 0x2000001: return Ds_Exists(DS_KIND_LIST, index);
    case 0x2000002: return Ds_Exists(DS_KIND_MAP, index);
    case 0x2000004: return Ds_Exists(DS_KIND_GRID, index);
    case 0x2000008: return Ds_Exists(DS_KIND_QUEUE, index);
    case 0x2000010: return Ds_Exists(DS_KIND_STACK, index);
    case 0x2000020: return Ds_Exists(DS_KIND_PRIORITY, index);
    // A range test, not a lookup: an id inside the range passes even if its instance is gone.
    case REFTYPE_INSTANCE: return index == kNoInstance || (index >= kScriptIdBase && index <= g_LastInstanceId);
    // Here and in the other count tests the index is compared with the table's size alone; whether
    // the entry is in use is not looked at.
    case REFTYPE_VERTEX_BUFFER: return index < g_VertexBufferCount;
    case 0x8000005: return TimeSource_Exists(index);
    // Negative indexes are accepted before the lookup, so VertexFormat_Get is not called with one.
    case REFTYPE_VERTEX_FORMAT: return index < 0 || VertexFormat_Get(index) != nullptr;
    case REFTYPE_BUFFER: return index < g_BufferTableSize;
    case REFTYPE_SURFACE: return index < Surface_SlotCount();
    case REFTYPE_PARTICLE_SYSTEM_INSTANCE: return index < ParticleSystem_TableSize();
    case REFTYPE_PARTICLE_TYPE: return index < ParticleType_Count();
    // Debug references are never released: every index below their number
    // names one.
    case REFTYPE_DBGREF: return index < 0 || DebugRef_Get(index) != nullptr;
    // Types without a test of their own pass, so F_HandleParse keeps the index it read for them.
    default: return true;
    }
}
