// Variable-access and stack opcodes: push, pop, dup, popz and the break
// sub-operations behind arrays, statics and references.
#include <algorithm>
#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Exception.h"
#include "code/Code_Main.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Handlers.h"
#include "debug/Debug_Breakpoints.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_BuiltIn.h"

// Setting this skips the "cannot be resolved" script error in ReportUnresolved and in the stores
// through a container or a stack value; such a store then does nothing and counts as done. Reading
// through a value of kind unset still throws.
bool g_VMBadRefsIgnore = false;

namespace {

// Tested by the chkindex break alone: 0 to 31999 pass, 32000 raises.
constexpr int32_t kArrayIndexLimit = 32000;

// The array owner that "savearef" keeps for nested array writes, and the
// holder "pushac" leaves for the store that follows.
ZBObjectBase* s_savedArrayOwner = nullptr;
// Written by VM_NoteArrayHolder and restorearef, read by savearef and by popaf, which roots the
// object while it stores. The holder must therefore be noted before the popaf that relies on it.
ZBObjectBase* s_arrayOwner = nullptr;



// The decoded variable-reference word of an access.
struct VarAccess {
    // The id as masked out of the reference word; the base flag never changes it.
    int32_t id;
    // A negative value is one of the VM_TARGET codes; zero and above names an object or instance
    // and goes to the Variable_..OnTarget functions.
    int32_t target;
    // ARRAY_INDEX_NONE when the access names the whole variable and no index was on the stack.
    int32_t index;
    // Kept raw because ReadLocal still needs the create flag after decoding.
    uint32_t reference;
};

// Takes the array index (on top) and the target below it off the stack as
// the reference word says.
uint8_t* DecodeAccess(uint32_t word, uint32_t reference, uint8_t* sp, VarAccess* access)
{
    access->reference = reference;
    access->index = ARRAY_INDEX_NONE;
    // The create flag turns the meaning of the no-index flag round: with both set there is an
    // index on the stack after all, and it has to be taken or the target below it would be
    // misread.
    const bool twoLevel = (reference & (VM_VARREF_NO_INDEX | VM_VARREF_CREATE)) == (VM_VARREF_NO_INDEX | VM_VARREF_CREATE);
    if ((reference & VM_VARREF_NO_INDEX) == 0 || twoLevel) {
        access->index = VMStack_Read<int32_t>(sp);
        sp += 4;
    }
    // The index has to be gone before this read, since the target lies directly beneath it. Both
    // are plain 4-byte integers, so moving sp past them releases nothing.
    if ((reference & VM_VARREF_IMMEDIATE) == 0) {
        access->target = VMStack_Read<int32_t>(sp);
        sp += 4;
    } else {
        access->target = VM_Immediate(word);
    }
    access->id = int32_t(reference & VM_VARREF_ID_MASK);
    // With this flag the target is stored as a distance from the base: a decoded target of 7
    // becomes kVariableIdBase + 7, which is at or above zero and so misses the negative target
    // codes.
    if ((reference & VM_VARREF_ADD_ID_BASE) != 0) access->target += kVariableIdBase;
    return sp;
}

// g_IndexError is global and outlives an access. Stores answer success by testing its pending flag
// and the reports choose their wording by both flags, so a flag left from an earlier access would
// fail a good one. Call this before the access, not between the access and its report.
void ClearAccessFlags()
{
    g_IndexError.pending = false;
    g_IndexError.instanceMissing = false;
}

// Serves error texts, where the target may name no object at all; it answers a printable
// placeholder instead of null so that the result can go straight to a %s.
const char* ObjectName(int32_t index)
{
    const CObject* object = Object_Get(index);
    return object != nullptr && object->m_name != nullptr ? object->m_name : "<undefined>";
}

// The anchor for the argument ids: with the result r, id r + 1 is the argument list taken by index
// and r + 2 onward are the single arguments. It is looked up by name on each call, and the
// argument functions take a negative answer as not found.
int32_t ArgumentRelativeId() { return Variable_BuiltIn_Find("argument_relative"); }

// Ids below the base answer false without asking Variable_IsGlobalId; at or above it, only an
// answer of exactly 1 counts.
bool IsGlobalBuiltinSide(int32_t id) { return id >= kVariableIdBase && Variable_IsGlobalId(id) == 1; }

// Made at the first use and kept on the code, not on the frame, so every call of the same code
// sees the same statics. The context must have a code: it is not tested for null.
ZBObjectBase* StaticObject(VMContext* context)
{
    CCode* code = context->code;
    if (code->m_staticObject == nullptr) code->m_staticObject = Method_NewStaticObject();
    return code->m_staticObject;
}

// Whether a pointer entry is an element reference made by "pushac" that may
// still be used: it carries the current use stamp (and, in live-wallpaper
// mode, passes the one-time check that steps the stamp).
bool IsLiveElementRef(const RValue* v)
{
    // The cheap tests go first so that the verification, which can step the stamp, runs only for a
    // pointer that carries the current one. Because of that effect, test an entry once and keep
    // the answer.
    if (Value_Kind(v) != VALUE_PTR || v->ptr == nullptr || v->flags != g_ElementRefMarker) return false;
    return Array_VerifyElementRef(v);
}

// The object a script value names for targets -9 and -10. A pointer is
// trusted only as a live element reference holding an object: bytecode can
// make pointer values from any number, and using those as objects would
// dereference arbitrary addresses.
} // namespace

// Goes through the pointer to the array element and answers the object held there. Otherwise it
// raises a script error and answers null, and since that raise may return, callers have to handle
// the null themselves.
ZBObjectBase* VM_ObjectFromPointer(const RValue* v)
{
    if (IsLiveElementRef(v)) {
        const RValue* element = static_cast<const RValue*>(v->ptr);
        if (Value_Kind(element) == VALUE_OBJECT && element->obj != nullptr) return element->obj;
    }
    RaiseScriptError("Unable to get object for index %d\n", int32_t(v->payload));
    return nullptr;
}

// Keeps a bare pointer; the object is rooted only for the length of the store in PopArrayElement.
void VM_NoteArrayHolder(ZBObjectBase* holder) { s_arrayOwner = holder; }

namespace {

// Takes the low 32 bits of the payload as an instance id, whatever the value's kind; the callers
// have sorted out arrays, objects and pointers before they come here.
ZBObjectBase* ObjectFromId(const RValue* v)
{
    const int32_t id = int32_t(v->payload);
    if (CInstance* instance = CInstance::FindById(id)) return instance;
    RaiseScriptError("Unable to get object for index %d\n", id);
    return nullptr;
}

// The first usable instance of an object index or instance id.
ZBObjectBase* FirstInstance(VMContext* context, int32_t target)
{
    // The iterator is given self and other so that it can resolve targets relative to them. It may
    // stop at inactive instances, hence the flag test on each one; when none is left the error is
    // raised and null returned.
    WithIterator iterator;
    WithIterator_Init(&iterator, target, AsInstance(context->self), AsInstance(context->other), false);
    for (CInstance* i = WithIterator_Current(&iterator); i != nullptr; WithIterator_Next(&iterator), i = WithIterator_Current(&iterator))
        if ((i->m_Instflags & INSTANCE_INACTIVE_MASK) == 0) return i;
    RaiseScriptError("Unable to find instance for object index %d", target);
    return nullptr;
}

// Reports an unresolvable instance value; answers whether the access goes
// on with an undefined result (tolerated bad references, reference errors).
void ReportUnresolved(const RValue* v, const char* text)
{
    // An unset value throws even when bad references are ignored, so the flag covers the other
    // kinds only. Nothing is returned: the caller decides what the access yields if this comes
    // back.
    if (Value_Kind(v) == VALUE_UNSET) {
        JS_ThrowError(text);
        return;
    }
    if (!g_VMBadRefsIgnore) RaiseScriptError("%s", text);
}

// The object of target -9: null when there is none (result undefined).
ZBObjectBase* StackInstance(VMContext* context, const RValue* v, const VarAccess& access)
{
    // Numbers and references are taken as an object index or instance id, and the read uses the
    // first active instance found. With a target of 5 and three active instances of object 5, only
    // the first one is read.
    switch (Value_Kind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return FirstInstance(context, Value_ToInt32(v));
    case VALUE_STRING: RaiseScriptError("Unable to use string \"%s\" as struct", Value_GetStringText(v)); return nullptr;
    case VALUE_PTR: return VM_ObjectFromPointer(v);
    case VALUE_OBJECT: return v->obj;
    case VALUE_UNDEFINED:
    case VALUE_UNSET: {
        char text[512];
        // The text is cut at 511 characters if the variable's name is very long; snprintf still
        // ends it with a zero.
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", Value_KindName(v), Variable_GetName(access.id),
                      access.id, access.index);
        ReportUnresolved(v, text);
        return nullptr;
    }
    default: return ObjectFromId(v);
    }
}

// ---- reads ------------------------------------------------------------------

bool ReadLocal(VMContext* context, const VarAccess& access, RValue* out)
{
    ZBObjectBase* locals = context->locals;
    if (locals == nullptr) {
        // The flag makes ReportReadResult blame a missing instance; without it the false result
        // would be reported as a general read error.
        g_IndexError.instanceMissing = true;
        return false;
    }
    // Reading an id the locals lack adds a slot for it. Where that must not happen, the caller
    // looks with FindSlot first, as the locals-or-self target does.
    RValue* slot = locals->GetOrAddSlot(access.id);
    // With the create flag the slot is about to be used as an array, so whatever else it held is
    // replaced by an empty array before the element is read.
    if ((access.reference & VM_VARREF_CREATE) != 0 && Value_Kind(slot) != VALUE_ARRAY) Array_MakeEmptyValue(slot, locals);
    // Array_GetElement works with the locals as the current member owner; the former owner is put
    // back when it returns.
    ZBObjectBase* owner = g_CurrentMemberOwner;
    g_CurrentMemberOwner = locals;
    const bool done = Array_GetElement(out, slot, AsInstance(context->self), access.index, false, false);
    g_CurrentMemberOwner = owner;
    return done;
}

// Serves both a whole argument and one of its elements, as index may be ARRAY_INDEX_NONE. The cast
// is there because Array_GetElement takes a non-const value.
bool ReadArgument(const RValue* argument, int32_t index, RValue* out)
{
    return Array_GetElement(out, const_cast<RValue*>(argument), nullptr, index, false, false);
}

bool ReadArgumentFamily(VMContext*, const VarAccess& access, RValue* out)
{
    // Turns an id into an argument number. If argument_relative were id 20, id 21 with index 3
    // would name argument 3 as a whole, while id 25 gives 25 - 20 - 2 = 3 and keeps its index for
    // an element inside that argument.
    const int32_t relative = ArgumentRelativeId();
    if (relative < 0 || access.id <= relative) return false;
    int32_t number;
    int32_t index = access.index;
    if (access.id == relative + 1) {
        number = index;
        index = ARRAY_INDEX_NONE;
    } else {
        number = access.id - relative - 2;
    }
    // An argument that was not passed reads as undefined and counts as done, whereas
    // StoreArgumentFamily answers false for the same number and so ends in an error. The test also
    // covers a negative number, which would read before the argument array.
    if (number < 0 || number >= g_CurrentArgCount) {
        Value_Free(out);
        VMStack_SetUndefined(out);
        return true;
    }
    return ReadArgument(&g_CurrentArgs[number], index, out);
}

bool ReadBuiltin(VMContext* context, const VarAccess& access, RValue* out)
{
    // The order of these tests matters: global ids are split off first, then ids outside
    // argument_relative to 9999 are looked up on self, and what remains goes to the built-in
    // getter. With argument_relative at 20, ids 19 and 10000 go to self, 20 and 9999 to the
    // getter.
    if (IsGlobalBuiltinSide(access.id)) return Variable_GetGlobal(access.id, access.index, out, false, false);
    const int32_t relative = ArgumentRelativeId();
    if (access.id < relative || access.id > 9999) return Variable_GetOnObject(context->self, access.id, access.index, out, false, false);
    return Variable_BuiltIn_Get(AsInstance(context->self), access.id, access.index, out);
}

bool ReadContainerKey(VMContext* context, RValue* container, const RValue* key, const VarAccess& access, RValue* out)
{
    // An array takes the key as an integer index; an object takes the key value as it is, through
    // JS_GetIndexed. Other kinds are first turned into an object, by element reference for a
    // pointer and by instance id for the rest.
    switch (Value_Kind(container)) {
    case VALUE_ARRAY: return Array_GetElement(out, container, AsInstance(context->self), Value_ToInt32(key), false, false);
    case VALUE_UNDEFINED:
    case VALUE_UNSET: {
        char text[512];
        std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", Value_KindName(container),
                      Variable_GetName(access.id), access.id, access.index);
        ReportUnresolved(container, text);
        return true;
    }
    default: break;
    }
    RValue holder;
    const bool isObject = Value_Kind(container) == VALUE_OBJECT;
    ZBObjectBase* object = isObject ? container->obj : Value_Kind(container) == VALUE_PTR ? VM_ObjectFromPointer(container) : ObjectFromId(container);
    if (object == nullptr) return true;
    Value_InitObject(&holder, object);
    RValue got;
    Value_InitUnset(&got);
    JS_GetIndexed(&holder, key, &got);
    Value_Free(out);
    // A key the object lacks reads as undefined, which spares it the "not set before reading"
    // error. Otherwise out takes over the share got holds, so got must not be freed here.
    if (Value_Kind(&got) == VALUE_UNSET) VMStack_SetUndefined(out);
    else *out = got;
    return true;
}

// Answers false when the read failed and the report should say why; true with out still unset
// means the variable was found to have no value. The instance and key are filled in only for the
// stack and container targets, so no other case may look at them.
bool ReadByTarget(VMContext* context, const VarAccess& access, RValue* instance, RValue* key, RValue* out)
{
    switch (access.target) {
    case VM_TARGET_SELF: return Variable_GetOnObject(context->self, access.id, access.index, out, false, false);
    case VM_TARGET_OTHER: return Variable_GetOnObject(context->other, access.id, access.index, out, false, false);
    case VM_TARGET_GLOBAL: return Variable_GetGlobal(access.id, access.index, out, false, false);
    case VM_TARGET_BUILTIN: return ReadBuiltin(context, access, out);
    case VM_TARGET_LOCAL: return ReadLocal(context, access, out);
    case VM_TARGET_LOCALS_OR_SELF:
        // The slot is looked for before ReadLocal runs, because ReadLocal would add it. A local
        // that exists but is unset does not hide the variable of the same id on self: the read
        // falls through.
        if (access.id >= kVariableIdBase && context->locals != nullptr && context->locals->FindSlot(access.id) != nullptr &&
            ReadLocal(context, access, out) && Value_Kind(out) != VALUE_UNSET)
            return true;
        return Variable_GetOnObject(context->self, access.id, access.index, out, false, false);
    case VM_TARGET_STACK: {
        ZBObjectBase* object = StackInstance(context, instance, access);
        // The failure has been dealt with by StackInstance, so the access ends as done with
        // undefined and ReportReadResult stays quiet.
        if (object == nullptr) {
            VMStack_SetUndefined(out);
            return true;
        }
        return Variable_GetOnObject(object, access.id, access.index, out, false, false);
    }
    case VM_TARGET_CONTAINER_KEY: return ReadContainerKey(context, instance, key, access, out);
    case VM_TARGET_ARGUMENT: {
        // The low byte is the argument number and the byte above it must be zero: id 0x0003 reads
        // argument 3, id 0x0103 gives undefined, as does a number past the arguments passed.
        const int32_t number = access.id & 0xFF;
        if ((access.id & 0xFF00) != 0 || number >= g_CurrentArgCount) {
            VMStack_SetUndefined(out);
            return true;
        }
        return ReadArgument(&g_CurrentArgs[number], access.index, out);
    }
    // Done with nothing read: out is still unset from PushVariable, so ReportReadResult raises the
    // "not set" error.
    case VM_TARGET_UNSET: return true;
    case VM_TARGET_ARGUMENT_BUILTIN: return ReadArgumentFamily(context, access, out);
    case VM_TARGET_STATIC: return Variable_GetOnObject(StaticObject(context), access.id, access.index, out, false, false);
    case VM_TARGET_NOONE: g_IndexError.instanceMissing = true; return false;
    default: break;
    }
    // Reached by targets from zero up and by negative codes with no case above. When the missing
    // instance is already flagged, the error is left to ReportReadResult, which words it the same
    // way; otherwise it is raised here.
    const bool done = Variable_GetOnTarget(access.target, access.id, access.index, out, false, false);
    if (!done && !g_ErrorReportActive && !g_IndexError.instanceMissing)
        VM_RaiseFatal(context, "Unable to find any instance for object index '%d' name '%s'", access.target, ObjectName(access.target));
    return done;
}

// For error texts: a self target is shown as the running instance's id, which tells more than the
// code for self. A self that is not an instance has no such id and keeps the code.
int32_t PrintedTarget(VMContext* context, int32_t target)
{
    if (target == VM_TARGET_SELF && context->self != nullptr && context->self->m_kind == OBJECT_KIND_INSTANCE)
        return AsInstance(context->self)->i_id;
    return target;
}

void ReportReadResult(VMContext* context, const VarAccess& access, bool done, const RValue* out)
{
    // Success needs both a finished read and a value that is set. Each read path relies on this,
    // so a new one can signal an unset variable just by leaving out as it was.
    if (done && Value_Kind(out) != VALUE_UNSET) return;
    // The name is looked up only for the error's text.
    const char* name = Variable_GetName(access.id);
    if (done) {
        VM_RaiseFatal(context, "Variable %s.%s(%d, %d) not set before reading it.",
                      Variable_GetTargetName(AsInstance(context->self), AsInstance(context->other), access.target, access.id), name, access.id,
                      access.index);
        return;
    }
    // The index error is tested first, so it wins if both flags are up. Its index and length were
    // recorded in g_IndexError by the access, which is why nothing may clear the flags in between.
    if (g_IndexError.pending)
        VM_RaiseFatal(context, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_IndexError.index,
                      g_IndexError.length, access.target, name, access.id, access.index);
    else if (g_IndexError.instanceMissing)
        VM_RaiseFatal(context, "Unable to find any instance for object index '%d' name '%s'", access.target, ObjectName(access.target));
    else
        VM_RaiseFatal(context, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", PrintedTarget(context, access.target), name, access.id,
                      access.index);
}

// Decodes the operands, reads the value aside and writes it over the operands' space as the last
// step. VM_ReleaseFrameEntries counts on that order: it treats a push that raised as having left
// its operands in place.
uint8_t* PushVariable(uint32_t word, uint32_t reference, uint8_t* sp, VMContext* context)
{
    VarAccess access;
    sp = DecodeAccess(word, reference, sp, &access);
    RValue taken[2];
    int32_t takenCount = 0;
    if (access.target == VM_TARGET_STACK) takenCount = 1;
    else if (access.target == VM_TARGET_CONTAINER_KEY) takenCount = 2;
    // The number of values taken comes from the code, not from what was pushed, so the depth is
    // checked before the copies read the stack.
    if (!VMStack_Holds(context, sp, VM_VALUE_BYTES * takenCount)) {
        VM_RaiseStackUnderflow(context, word);
        return sp;
    }
    // These are bitwise copies that take no share of their own: until the read has succeeded the
    // stack entries are still the owners. The container or instance is on top and becomes
    // taken[0], the key below it taken[1].
    for (int32_t i = 0; i < takenCount; ++i) {
        std::memcpy(&taken[i], sp, sizeof(RValue));
        sp += VM_VALUE_BYTES;
    }
    // Makes room for the result. With no value taken, sp ends 16 bytes lower; with one, the result
    // lands on that entry; with two, sp went up 32 and comes back 16, so it lands on the key's
    // entry.
    sp -= VM_VALUE_BYTES;
    // The entry may sit at a 4-byte offset: the value is read aside and moved in.
    RValue out;
    Value_InitUnset(&out);
    ClearAccessFlags();
    // The stack stays as it was until nothing can raise any more, so that an
    // error unwinding the frame finds every operand still in its entry.
    try {
        const bool done = ReadByTarget(context, access, &taken[0], &taken[1], &out);
        ReportReadResult(context, access, done, &out);
    } catch (...) {
        // Only the partial result is released. The operands are still in their stack entries and
        // the unwinding releases them; freeing them here as well would release them twice.
        Value_Free(&out);
        throw;
    }
    // The read is over and its report has passed, so the shares in the operands can go. This has
    // to come before the result is written, which may cover one of their entries.
    for (int32_t i = 0; i < takenCount; ++i) Value_Free(&taken[i]);
    VMStack_Write(sp, out);
    return sp;
}

// ---- stores -------------------------------------------------------------------

struct Store {
    // Owned by the handler once it has been taken off the stack; PopVariable releases it on every
    // way out after that, so the store functions must not free it.
    RValue value;
    // The instruction deletes instead of storing: no value entry was taken, value is undefined,
    // and the local, argument and object-key paths push a boolean result.
    bool deleteMode;
};

// Pushes a full 16-byte script value, not the 4-byte boolean entry other instructions use. It
// moves the caller's sp, which is why the store functions get it by address.
void PushBool16(uint8_t** sp, bool b)
{
    RValue value;
    Value_InitBool(&value, b);
    *sp -= VM_VALUE_BYTES;
    VMStack_Write(*sp, value);
}

bool StoreLocal(VMContext* context, const VarAccess& access, Store& store, uint8_t** sp)
{
    ZBObjectBase* locals = context->locals;
    // A frame with no locals swallows the store and still counts as done; a delete has to push its
    // result even then, or the stack would be one entry short.
    if (locals == nullptr) {
        if (store.deleteMode) PushBool16(sp, false);
        return true;
    }
    if (store.deleteMode) {
        // Nothing is removed: the delete answers true only when the slot exists and holds
        // undefined, and FindSlot is used so that asking does not create it.
        const RValue* slot = locals->FindSlot(access.id);
        PushBool16(sp, slot != nullptr && Value_Kind(slot) == VALUE_UNDEFINED);
        return true;
    }
    // The slot lies inside the locals object, so that object is rooted for as long as
    // Array_SetElement works on it.
    GCRootGuard root(locals);
    Array_SetElement(locals->GetOrAddSlot(access.id), &store.value, AsInstance(context->self), access.index);
    // Array_SetElement reports a bad index through the global flag rather than a result; this
    // holds only because PopVariable cleared the flags just before.
    return !g_IndexError.pending;
}

bool StoreArgument(RValue* slot, const RValue* value, int32_t index)
{
    // Without an index the whole argument is replaced by assignment; the caller keeps and later
    // releases its own value.
    if (index == ARRAY_INDEX_NONE) {
        Value_Assign(slot, value);
        return true;
    }
    Array_SetElement(slot, value, nullptr, index);
    return !g_IndexError.pending;
}

bool StoreArgumentFamily(const VarAccess& access, const RValue* value)
{
    const int32_t relative = ArgumentRelativeId();
    if (relative < 0 || access.id <= relative) return false;
    // The numbering is that of ReadArgumentFamily; the two must change together, or a script would
    // write one argument and read another.
    int32_t number = access.id - relative - 2;
    int32_t index = access.index;
    if (access.id == relative + 1) {
        number = index;
        index = ARRAY_INDEX_NONE;
    }
    // False here ends in ReportStoreFailure, so assigning to an argument that was not passed is a
    // fatal error, unlike reading it.
    if (number < 0 || number >= g_CurrentArgCount) return false;
    return StoreArgument(&g_CurrentArgs[number], value, index);
}

bool StoreBuiltin(VMContext* context, const VarAccess& access, Store& store)
{
    if (IsGlobalBuiltinSide(access.id)) {
        Variable_SetGlobal(access.id, access.index, &store.value);
        return true;
    }
    const int32_t relative = ArgumentRelativeId();
    // The same range as in ReadBuiltin: 10000 and up is excluded here as above 9999 is there. If
    // the two drifted apart, a variable would be stored in one place and read from another.
    if (access.id < relative || access.id >= 10000) return Variable_SetOnObject(context->self, access.id, access.index, &store.value);
    // The bound is tested before the table is indexed. The result is true although nothing was
    // stored, because the error has been raised here and ReportStoreFailure would raise a second
    // one.
    if (access.id >= g_BuiltinVariableCount || !g_BuiltinVariables[access.id].canSet) {
        RaiseScriptError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(access.id));
        return true;
    }
    // A refused write is finished as far as this handler goes: it answers true, so no "read only"
    // error follows.
    if (Variable_ManagedWriteRefused(context->self, access.id, &store.value)) return true;
    return Variable_BuiltIn_Set(AsInstance(context->self), access.id, access.index, &store.value);
}

bool StoreContainerKey(VMContext* context, RValue* container, const RValue* key, const VarAccess& access, Store& store, uint8_t** sp)
{
    if (Value_Kind(container) == VALUE_ARRAY) {
        // The key passes through a real and is cut to an integer, so fractions are dropped rather
        // than refused.
        Array_SetElement(container, &store.value, AsInstance(context->self), Real_TruncInt32(Value_ToReal(key)));
        return !g_IndexError.pending;
    }
    // Only objects and live element references can be stored into. An instance id, which
    // ReadContainerKey would look up, leaves object null here and takes the error path.
    ZBObjectBase* object = nullptr;
    if (Value_Kind(container) == VALUE_OBJECT) object = container->obj;
    else if (Value_Kind(container) == VALUE_PTR) object = VM_ObjectFromPointer(container);
    if (object == nullptr) {
        if (!g_VMBadRefsIgnore)
            RaiseScriptError("Variable %s[%s](%d, %d) cannot be resolved.", Value_KindName(container), Value_KindName(key), access.id,
                             access.index);
        return true;
    }
    RValue name;
    Value_InitUnset(&name);
    // A setter the store calls may raise.
    const CValueRelease release(&name, 1);
    // Object members are stored by name, so the key is converted to a string whatever its kind;
    // the text used below stays valid because the guard holds name until the function returns.
    if (JS_ToString(&name, key) != JS_STATUS_DONE || Value_Kind(&name) != VALUE_STRING) {
        RaiseScriptError("could not convert array-style access key to a string");
        return true;
    }
    const char* text = Value_GetStringText(&name);
    if (store.deleteMode) {
        RValue result;
        Value_InitBool(&result, false);
        // An object without a delete hook answers false. The result goes onto the stack in either
        // case, as the code after a delete expects one entry.
        if (object->m_deleteProperty != nullptr) object->m_deleteProperty(object, &result, text, false);
        *sp -= VM_VALUE_BYTES;
        std::memcpy(*sp, &result, sizeof result);
    } else {
        // The existing member is looked up first because an accessor must have its setter called;
        // a plain put would replace the accessor with the value.
        const RValue* existing = object->FindMember(text);
        if (existing != nullptr && Value_Kind(existing) == VALUE_ACCESSOR) JS_CallSetter(object, &store.value, existing);
        else Object_Put(object, &store.value, text, false);
    }
    return true;
}

bool StoreStackInstance(VMContext* context, const RValue* instance, const VarAccess& access, Store& store)
{
    // Numbers go to Variable_SetOnTarget as they are, not through FirstInstance as on the read
    // side, so which instances are written is decided there.
    switch (Value_Kind(instance)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return Variable_SetOnTarget(Value_ToInt32(instance), access.id, access.index, &store.value);
    case VALUE_PTR:
    case VALUE_OBJECT: {
        ZBObjectBase* object = Value_Kind(instance) == VALUE_OBJECT ? instance->obj : VM_ObjectFromPointer(instance);
        // Null counts as done: for a pointer, VM_ObjectFromPointer has raised its error already,
        // and false would bring a second one.
        return object == nullptr || Variable_SetOnObject(object, access.id, access.index, &store.value);
    }
    default:
        if (!g_VMBadRefsIgnore)
            RaiseScriptError("Variable %s.%s(%d, %d) cannot be resolved.", Value_KindName(instance), Variable_GetName(access.id), access.id,
                             access.index);
        (void)context;
        return true;
    }
}

// Routes the store by target. False means that it failed and has not been reported, which makes
// PopVariable raise; a path that raised its own error answers true. Instance and key are set only
// for the stack and container targets, and sp moves only when a delete pushes its result.
bool StoreByTarget(VMContext* context, const VarAccess& access, RValue* instance, RValue* key, Store& store, uint8_t** sp)
{
    const int32_t target = access.target;
    if (target >= 0) return Variable_SetOnTarget(target, access.id, access.index, &store.value);
    switch (target) {
    case VM_TARGET_STATIC: {
        ZBObjectBase* statics = StaticObject(context);
        // A static that exists is written straight in its slot, with the object rooted meanwhile;
        // one not made yet goes through Variable_SetOnObject.
        if (RValue* slot = statics->FindSlot(access.id)) {
            GCRootGuard root(statics);
            Array_SetElement(slot, &store.value, AsInstance(context->self), access.index);
            return !g_IndexError.pending;
        }
        return Variable_SetOnObject(statics, access.id, access.index, &store.value);
    }
    case VM_TARGET_ARGUMENT_BUILTIN: return StoreArgumentFamily(access, &store.value);
    case VM_TARGET_ARGUMENT: {
        // An argument cannot be deleted, so the answer is false without looking at the id.
        if (store.deleteMode) {
            PushBool16(sp, false);
            return true;
        }
        // The same split as on the read side: id 0x0102 is number 2 in scope 1. Only scope 0 can
        // be written, and where the read gives undefined the store raises a fatal error.
        const int32_t number = access.id & 0xFF;
        const int32_t scope = (access.id >> 8) & 0xFF;
        if (scope != 0 || number >= g_CurrentArgCount) {
            VM_RaiseFatal(context, "Unable to find any instance for argument scope '%d / %d'", scope, number);
            return true;
        }
        return StoreArgument(&g_CurrentArgs[number], &store.value, access.index);
    }
    case VM_TARGET_CONTAINER_KEY: return StoreContainerKey(context, instance, key, access, store, sp);
    case VM_TARGET_STACK: return StoreStackInstance(context, instance, access, store);
    case VM_TARGET_LOCALS_OR_SELF:
        // Locals are not consulted, although a read with this target prefers them: the store goes
        // to the globals or to self.
        if (IsGlobalBuiltinSide(access.id)) {
            Variable_SetGlobal(access.id, access.index, &store.value);
            return true;
        }
        return Variable_SetOnObject(context->self, access.id, access.index, &store.value);
    case VM_TARGET_LOCAL: return StoreLocal(context, access, store, sp);
    case VM_TARGET_BUILTIN: return StoreBuiltin(context, access, store);
    case VM_TARGET_GLOBAL: Variable_SetGlobal(access.id, access.index, &store.value); return true;
    case VM_TARGET_OTHER: return Variable_SetOnObject(context->other, access.id, access.index, &store.value);
    case VM_TARGET_SELF: return Variable_SetOnObject(context->self, access.id, access.index, &store.value);
    default:
        // Unlike the read side, which hands unknown targets to Variable_GetOnTarget, a negative
        // code with no case here is an error at once.
        VM_RaiseFatal(context, "Pop :: Execution Error - Variable references invalid object (%d).%s", target, Variable_GetName(access.id));
        return true;
    }
}

void ReportStoreFailure(VMContext* context, const VarAccess& access)
{
    const char* name = Variable_GetName(access.id);
    // A pending index error explains the failure exactly; without one, the likeliest cause is
    // offered as a question.
    if (g_IndexError.pending)
        VM_RaiseFatal(context, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)", g_IndexError.index,
                      g_IndexError.length, access.target, name, access.id, access.index);
    else
        VM_RaiseFatal(context, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
}

// The value of a store from its entry, by the source nibble; false for a
// source the store cannot take. asReal: ".l" becomes a real (value on top).
bool TakeSource(uint32_t source, uint8_t** sp, Store* store, bool valueOnTop)
{
    // Moves the value from its entry into store and sp past it. When false is returned sp has not
    // moved and value is not set, so the caller must raise without touching it.
    store->deleteMode = false;
    RValue& v = store->value;
    switch (source) {
    case VM_TYPE_DOUBLE: Value_InitReal(&v, VMStack_Read<double>(*sp)); *sp += 8; return true;
    case VM_TYPE_INT: Value_InitReal(&v, VMStack_Read<int32_t>(*sp)); *sp += 4; return true;
    case VM_TYPE_LONG:
        // With the value on top a 64-bit integer becomes a real, which is exact only up to 2^53:
        // 9007199254740993 would be stored as 9007199254740992. The other form keeps all 64 bits.
        if (valueOnTop) {
            Value_InitReal(&v, double(VMStack_Read<int64_t>(*sp)));
        } else {
            v.i64 = VMStack_Read<int64_t>(*sp);
            v.flags = 0;
            v.kind = VALUE_INT64;
        }
        *sp += 8;
        return true;
    case VM_TYPE_BOOL: Value_InitBool(&v, VMStack_Read<int32_t>(*sp) != 0); *sp += 4; return true;
    // A bitwise move: the share the entry held now belongs to store, and sp passes the entry so
    // that it is not released again.
    case VM_TYPE_VARIABLE: std::memcpy(&v, *sp, sizeof v); *sp += VM_VALUE_BYTES; return true;
    case VM_TYPE_STRING:
        // The record changes hands without its count being touched; a null record is carried over
        // as it is.
        v.str = VMStack_Read<RefString*>(*sp);
        v.flags = 0;
        v.kind = VALUE_STRING;
        *sp += 8;
        return true;
    case VM_TYPE_DELETE:
        // A delete has no value on the stack, so sp stays. The form with the value on top has no
        // meaning for it and is refused.
        if (valueOnTop) return false;
        VMStack_SetUndefined(&v);
        store->deleteMode = true;
        return true;
    case VM_TYPE_UNSET:
        if (valueOnTop) return false;
        Value_InitUnset(&v);
        return true;
    default: return false;
    }
}

uint8_t* PopSwap(uint32_t word, uint8_t* sp)
{
    const int32_t e = VM_SwapEntryBytes(word);
    const int32_t t = VM_SwapDistance(word);
    // Holds one entry, so VM_SwapEntryBytes must not answer more than 16.
    uint8_t saved[16];
    std::memcpy(saved, sp, size_t(e));
    // Source and destination overlap when the distance is larger than the entry, hence memmove. A
    // negative distance is raised to 0 because it would turn into a huge size_t. With an entry and
    // distance of 16, the lower entry moves to the top and the saved one takes its place.
    std::memmove(sp + t - e, sp + t, size_t(std::max(t, 0)));
    std::memcpy(sp + t, saved, size_t(e));
    return sp + VM_SwapStackMove(word);
}

uint8_t* PopVariable(uint32_t word, uint32_t reference, uint8_t* sp, VMContext* context)
{
    const uint32_t destination = VM_FirstType(word);
    const uint32_t source = VM_SecondType(word);
    VarAccess access;
    Store store;
    // The destination type tells the order on the stack. For an integer destination the value lies
    // on top with index and target beneath; otherwise index and target come first. Decoding in the
    // wrong order would read part of a value as a target.
    if (destination == VM_TYPE_INT) {
        if (!TakeSource(source, &sp, &store, true)) {
            VM_RaiseFatal(context, "Pop :: Execution Engine");
            return sp;
        }
        sp = DecodeAccess(word, reference, sp, &access);
    } else {
        sp = DecodeAccess(word, reference, sp, &access);
        if (!TakeSource(source, &sp, &store, false)) {
            VM_RaiseFatal(context, "Pop :: Execution Engine");
            return sp;
        }
    }
    // The handler holds what it took off the stack until it returns: the
    // unwinding of an error the store raises counts those entries as gone.
    const CValueRelease releaseStored(&store.value, 1);
    // Taken as in PushVariable, but these copies become the owners: sp moves past the entries for
    // good and the guard below releases them.
    RValue taken[2];
    int32_t takenCount = access.target == VM_TARGET_STACK ? 1 : access.target == VM_TARGET_CONTAINER_KEY ? 2 : 0;
    // Checked before the copies, while the guard for them does not exist yet, so nothing unread is
    // ever released.
    if (!VMStack_Holds(context, sp, VM_VALUE_BYTES * takenCount)) {
        VM_RaiseStackUnderflow(context, word);
        return sp;
    }
    for (int32_t i = 0; i < takenCount; ++i) {
        std::memcpy(&taken[i], sp, sizeof(RValue));
        sp += VM_VALUE_BYTES;
    }
    const CValueRelease releaseTaken(taken, takenCount);
    if ((reference & VM_VARREF_CREATE) != 0) store.value.flags &= ~2u;
    // With no instance or container on the stack, only locals and arguments know how to answer a
    // delete; any other target would treat it as a store of undefined.
    if (store.deleteMode && takenCount == 0 && access.target != VM_TARGET_LOCAL && access.target != VM_TARGET_ARGUMENT) {
        JS_ThrowError("Cannot find variable to delete");
        return sp;
    }
    ClearAccessFlags();
    // sp is handed over by address because a delete pushes its result; the value returned below is
    // then the lowered one.
    if (!StoreByTarget(context, access, &taken[0], &taken[1], store, &sp)) ReportStoreFailure(context, access);
    return sp;
}

// Builds the access that an ordinary instruction would have decoded to, so that the fast built-in
// paths can share the error reports: no index, the target given directly.
VarAccess BuiltinAccess(int32_t target, int32_t id)
{
    return {id, target, ARRAY_INDEX_NONE, VM_VARREF_NO_INDEX | VM_VARREF_IMMEDIATE | uint32_t(id)};
}

} // namespace

// A short way for built-in variables. False means it does not apply: out is untouched and the
// caller has to take the general path. On true the caller owns out.
bool VM_PushInstanceBuiltin(VMContext* context, int32_t target, int32_t id, RValue* out)
{
    ZBObjectBase* object = VM_BuiltinOwner(context, target, id);
    if (object == nullptr) return false;
    Value_InitUnset(out);
    ClearAccessFlags();
    try {
        // The getter is called without a null test, so VM_BuiltinOwner must answer an object only
        // for an id that has one.
        const bool done = g_BuiltinVariables[id].getter(AsInstance(object), ARRAY_INDEX_NONE, out);
        ReportReadResult(context, BuiltinAccess(target, id), done, out);
    } catch (...) {
        // The caller gets no value when this raises, so whatever the getter left in out is let go
        // here.
        Value_Free(out);
        throw;
    }
    return true;
}

bool VM_StoreInstanceBuiltin(VMContext* context, int32_t target, int32_t id, const RValue* value)
{
    // The answer also settles who owns the value. On false it is still the caller's, for the
    // general path; after that point it has been taken over and is released here, even if the
    // store raises or is refused.
    ZBObjectBase* object = VM_BuiltinOwner(context, target, id);
    if (object == nullptr) return false;
    RValue stored = *value;
    const CValueRelease release(&stored, 1);
    ClearAccessFlags();
    if (Variable_ManagedWriteRefused(object, id, &stored)) return true;
    if (!Variable_SetInstanceBuiltin(AsInstance(object), id, ARRAY_INDEX_NONE, &stored)) ReportStoreFailure(context, BuiltinAccess(target, id));
    return true;
}

// The caller receives the only share of a new record and must give it to a stack entry or to
// VMStack_ReleaseString.
RefString* VMStack_NewString(const char* text)
{
    RValue v;
    Value_InitStringCopy(&v, text);
    return v.str;
}

// Null is a valid string entry: a push whose text is not found makes one, and unwinding leaves one
// behind.
void VMStack_ReleaseString(RefString* record)
{
    if (record != nullptr) RefString_Release(record);
}

// ---- push ---------------------------------------------------------------------

uint8_t* VM_DoPush(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    // With no operand word the target comes from the instruction itself, and as the no-index flag
    // is absent DecodeAccess also takes an index off the stack.
    if ((word & VM_WORD_OPERAND) == 0) return PushVariable(word, VM_VARREF_IMMEDIATE, sp, context);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    // Copied as raw bytes because neither the operand nor the entry need be aligned to 8.
    case VM_TYPE_LONG: sp -= 8; std::memcpy(sp, operand, 8); return sp;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: sp -= 4; std::memcpy(sp, operand, 4); return sp;
    case VM_TYPE_IMMEDIATE: return VMStack_Push<int32_t>(sp, VM_Immediate(word));
    case VM_TYPE_VARIABLE: return PushVariable(word, VMStack_Read<uint32_t>(operand), sp, context);
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING: {
        const int32_t index = VMStack_Read<int32_t>(operand);
        const char* text = nullptr;
        if (VM_FirstType(word) == VM_TYPE_STRING) text = VM_StringTableText(index);
        else text = VM_ExpressionStringText(index);
        // Each push makes a new record, so the entry owns its string and can be released on its
        // own. An index without text pushes null rather than raising.
        return VMStack_Push<RefString*>(sp, text != nullptr ? VMStack_NewString(text) : nullptr);
    }
    default: VM_RaiseFatal(context, "Push :: Execution Engine - type %d", int32_t(VM_FirstType(word))); return sp;
    }
}

namespace {

// push.l and push.g: a copy of the object's slot, never made; still unset
// is the fatal error naming the variable and its id.
uint8_t* PushSlot(uint8_t* sp, uint8_t* operand, VMContext* context, bool local)
{
    const int32_t id = int32_t(VMStack_Read<uint32_t>(operand) & VM_VARREF_ID_MASK);
    sp -= VM_VALUE_BYTES;
    // The entry may sit at a 4-byte offset: the copy is made aside and moved in.
    RValue out;
    Value_InitUnset(&out);
    // The slot is looked up with FindSlot, so a failed read does not leave a new variable behind.
    // A missing locals object ends in the same error as a missing slot.
    ZBObjectBase* object = local ? context->locals : g_GlobalObject;
    if (object != nullptr)
        if (const RValue* slot = object->FindSlot(id)) Value_CopyConstruct(&out, slot);
    // Written before the error is raised, so the new entry holds a proper value if the raise
    // returns and the code goes on.
    VMStack_Write(sp, out);
    if (Value_Kind(&out) != VALUE_UNSET) return sp;
    if (local) VM_RaiseFatal(context, "local variable %s(%d) not set before reading it.", Variable_GetName(id), id);
    else VM_RaiseFatal(context, "global variable name '%s' index (%d) not set before reading it.", Variable_GetName(id), id);
    return sp;
}

} // namespace

uint8_t* VM_DoPushLocal(uint32_t, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return PushSlot(sp, operand, context, true);
}

uint8_t* VM_DoPushGlobal(uint32_t, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    return PushSlot(sp, operand, context, false);
}

uint8_t* VM_DoPushBuiltin(uint32_t, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    const int32_t id = int32_t(VMStack_Read<uint32_t>(operand) & VM_VARREF_ID_MASK);
    sp -= VM_VALUE_BYTES;
    RValue out;
    // The entry gets defined bytes before the range error below can be raised; if the id has no
    // getter, these are also what remains.
    std::memset(&out, 0, sizeof out);
    VMStack_Write(sp, out);
    if (id >= g_BuiltinVariableCount) {
        VM_RaiseFatal(context, "DoPushBuiltin :: variable index is out of range %d max is %d", id, g_BuiltinVariableCount);
        return sp;
    }
    ZBObjectBase* self = context->self;
    // A self that is not an instance, such as a struct, gives null, and the getters called here
    // have to cope with that.
    CInstance* instance = self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? AsInstance(self) : nullptr;
    // The getter fills an aligned value; the entry may sit at a 4-byte offset.
    if (g_BuiltinVariables[id].getter != nullptr) g_BuiltinVariables[id].getter(instance, ARRAY_INDEX_NONE, &out);
    VMStack_Write(sp, out);
    return sp;
}

uint8_t* VM_DoPushImmediate(uint32_t word, uint8_t* sp, uint8_t*, VMContext*) { return VMStack_Push<int32_t>(sp, VM_Immediate(word)); }

// ---- pop, popz, dup -------------------------------------------------------------

uint8_t* VM_DoPop(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    const uint32_t destination = VM_FirstType(word);
    // The immediate type marks the swap form, which rearranges entries and stores nothing, so it
    // must be split off before the word is read as a variable store.
    if (destination == VM_TYPE_IMMEDIATE) return PopSwap(word, sp);
    if (destination != VM_TYPE_INT && destination != VM_TYPE_VARIABLE) {
        VM_RaiseFatal(context, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    // With no operand word neither the no-index nor the immediate flag is set, so both index and
    // target are taken from the stack.
    const uint32_t reference = (word & VM_WORD_OPERAND) != 0 ? VMStack_Read<uint32_t>(operand) : 0;
    return PopVariable(word, reference, sp, context);
}

uint8_t* VM_DoPopToLocal(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    VarAccess access;
    sp = DecodeAccess(word, VMStack_Read<uint32_t>(operand), sp, &access);
    RValue value = VMStack_Read<RValue>(sp);
    RValue none;
    VMStack_SetUndefined(&none);
    // The entry is blanked as soon as its value has been taken. From here the guard below is the
    // only owner, and nobody reading the entry during an error can release the value again.
    VMStack_Write(sp, none);
    // Held until the handler returns, an error of the store included.
    const CValueRelease release(&value, 1);
    // Without locals the value is just dropped: the guard releases it and the entry is still
    // popped.
    if (ZBObjectBase* locals = context->locals; locals != nullptr) {
        GCRootGuard root(locals);
        Array_SetElement(locals->GetOrAddSlot(access.id), &value, AsInstance(context->self), access.index);
    }
    return sp + VM_VALUE_BYTES;
}

uint8_t* VM_DoPopz(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    // The break instructions arrive through this handler too and are passed on before the type is
    // looked at.
    if (VM_OpcodeByte(word) == VM_OP_BREAK) return VM_DoBreak(word, sp, operand, context);
    switch (VM_FirstType(word)) {
    case VM_TYPE_VARIABLE: {
        RValue v = VMStack_Read<RValue>(sp);
        // An unset value is the trace of a variable that was not found, so discarding it is an
        // error rather than a silent pop. The entry stays where it is.
        if (Value_Kind(&v) == VALUE_UNSET) {
            JS_ThrowError("DoPopNull : Could not find variable");
            return sp;
        }
        Value_Free(&v);
        return sp + VM_VALUE_BYTES;
    }
    // Strings own a record that has to be released; the numeric entries below own nothing, so
    // moving sp is enough.
    case VM_TYPE_STRING: VMStack_ReleaseString(VMStack_Read<RefString*>(sp)); return sp + 8;
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: return sp + 4;
    default: return sp;
    }
}

namespace {

uint8_t* DupSwap(uint32_t word, uint8_t* sp, VMContext* context)
{
    // The low 11 bits give one count and the next 4 the other, beneath the bit that chose this
    // mode: 0x8801 means a = 1 and b = 1. Shares only change places, so no value is copied or
    // freed.
    const int32_t a = int32_t(word & 0x7FF);
    const int32_t b = int32_t((word >> 11) & 0xF);
    // With three values x, y, z from the top down and a = 1, b = 2, x is saved, y and z move up
    // and x goes beneath them: y, z, x. The extra byte keeps the allocation from being empty when
    // the count is 0.
    auto exchange = [sp](int32_t top, int32_t under) {
        // The top `top` bytes and the `under` bytes beneath them change places.
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(top) + 1));
        std::memcpy(block, sp, size_t(top));
        std::memmove(sp, sp + top, size_t(under));
        std::memcpy(sp + under, block, size_t(top));
        MEM_FREE(block);
    };
    switch (VM_TypeByte(word)) {
    case VM_TYPE_VARIABLE: exchange(a * 16, b * 16); return sp;
    case VM_TYPE_INT: exchange(a * 4, b * 4); return sp;
    // Here the roles are turned round: b entries lie on top and the a entries beneath them come
    // up. With a = 1 and b = 2, x, y, z becomes z, x, y.
    case VM_TYPE_IMMEDIATE: {
        uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(a + b) * 16 + 1));
        std::memcpy(block, sp + b * 16, size_t(a) * 16);
        std::memcpy(block + a * 16, sp, size_t(b) * 16);
        std::memcpy(sp, block, size_t(a) * 16);
        std::memcpy(sp + a * 16, block + a * 16, size_t(b) * 16);
        MEM_FREE(block);
        return sp;
    }
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT:
    case VM_TYPE_LONG:
    case VM_TYPE_BOOL:
    case VM_TYPE_STRING:
        RaiseScriptError("Argument type %d currently unhandled by DoDup swap mode", int32_t(VM_TypeByte(word)));
        (void)context;
        return sp;
    default: return sp;
    }
}

} // namespace

uint8_t* VM_DoDup(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    if ((word & 0x8000) != 0) return DupSwap(word, sp, context);
    // The field holds the count less one, so 0 copies a single entry.
    const int32_t n = int32_t(word & 0x7FFF) + 1;
    // The loop has made sure the frame holds the entries copied (the count
    // comes from the code); the copies get room below first.
    const int32_t bytes = VMStack_EntryBytes(VM_TypeByte(word)) * n;
    // Growing may give the stack a new place, so only the sp it returns may be used afterwards. It
    // must come before the copies, which are written below sp.
    if (sp - bytes < context->stackBlock + VM_STACK_HEADROOM) sp = VMStack_Grow(sp, context, bytes);
    switch (VM_TypeByte(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_LONG: sp -= 8 * n; std::memcpy(sp, sp + 8 * n, size_t(8 * n)); return sp;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT:
    case VM_TYPE_BOOL: sp -= 4 * n; std::memcpy(sp, sp + 4 * n, size_t(4 * n)); return sp;
    case VM_TYPE_VARIABLE:
        sp -= VM_VALUE_BYTES * n;
        for (int32_t i = 0; i < n; ++i) {
            const RValue original = VMStack_Read<RValue>(sp + VM_VALUE_BYTES * (n + i));
            RValue copy;
            // Each copy needs a share of its own, as both entries will be released separately; a
            // bytewise copy like the one for numbers would release the value twice.
            Value_CopyConstruct(&copy, &original);
            VMStack_Write(sp + VM_VALUE_BYTES * i, copy);
        }
        return sp;
    case VM_TYPE_STRING:
        sp -= 8 * n;
        for (int32_t i = 0; i < n; ++i) {
            // The text is copied into a new record instead of sharing the old one; a null entry
            // stays null.
            const RefString* original = VMStack_Read<RefString*>(sp + 8 * n + 8 * i);
            VMStack_Write<RefString*>(sp + 8 * i, original != nullptr ? VMStack_NewString(original->text) : nullptr);
        }
        return sp;
    default: return sp;
    }
}

// ---- break --------------------------------------------------------------------

namespace {

// The array an entry of "pushaf", "popaf" or "pushac" names: the value
// itself, or the element a live element reference points at (null for a
// pointer that is not one).
RValue* ArrayOfEntry(RValue* entry)
{
    // Any other kind is answered as the entry itself, array or not, so callers still have to check
    // what they got.
    if (Value_Kind(entry) != VALUE_PTR) return entry;
    return IsLiveElementRef(entry) ? static_cast<RValue*>(entry->ptr) : nullptr;
}

// A container entry other than a pointer holds a share of its value.
bool OwnsContainer(const RValue& entry) { return Value_Kind(&entry) != VALUE_PTR; }

// A handler that took a container entry and raises lets go of it, leaving
// undefined where the code goes on after an error that returns.
void DropContainer(uint8_t* at, RValue* entry)
{
    if (OwnsContainer(*entry)) Value_Free(entry);
    VMStack_SetUndefined(entry);
    VMStack_Write(at, *entry);
}

uint8_t* PushArrayElement(uint8_t* sp, VMContext* context)
{
    // The index lies on top and the container beneath; the element then takes the container's
    // entry, so the instruction leaves the stack 4 bytes shorter.
    const int32_t index = VMStack_Read<int32_t>(sp);
    sp += 4;
    // Entries may sit at 4-byte offsets: values are read and written aside.
    RValue container;
    std::memcpy(&container, sp, sizeof container);
    // The handler holds the container until it returns (a pointer only
    // names one), so that an error of the read lets it go too.
    const CValueRelease release(&container, OwnsContainer(container) ? 1 : 0);
    RValue* array = ArrayOfEntry(&container);
    RValue element;
    Value_InitUnset(&element);
    ClearAccessFlags();
    const bool done = array != nullptr && Array_GetElement(&element, array, AsInstance(context->self), index, false, false);
    // The result is written even when the read failed, so the entry no longer shows a container
    // that the guard is about to release.
    VMStack_Write(sp, element);
    if (!done) RaiseScriptError("Variable Index [%d] out of range [%d]", index, g_IndexError.length);
    return sp;
}

uint8_t* PopArrayElement(uint8_t* sp, VMContext* context)
{
    const int32_t index = VMStack_Read<int32_t>(sp);
    sp += 4;
    // Entries may sit at 4-byte offsets: values are read and written aside.
    // Both entries are the handler's until it returns, whatever it raises.
    RValue taken[2];
    std::memcpy(taken, sp, sizeof taken);
    RValue& reference = taken[0];
    RValue& value = taken[1];
    const CValueRelease releaseValue(&value, 1);
    const CValueRelease releaseReference(&reference, OwnsContainer(reference) ? 1 : 0);
    // From the top the stack held the index, the reference and the value. All three are gone from
    // here on, including on the error returns below.
    sp += 2 * VM_VALUE_BYTES;
    // Only the reference left by pushac can be stored through; an array held by value would take
    // the store and then be dropped with it.
    if (Value_Kind(&reference) != VALUE_PTR) {
        RaiseScriptError("Array setup incorrect");
        return sp;
    }
    RValue* array = ArrayOfEntry(&reference);
    ClearAccessFlags();
    if (array != nullptr) {
        // The element written lies inside an array reached from this owner, so the owner is rooted
        // while the store runs.
        GCRootGuard root(s_arrayOwner);
        Array_SetElement(array, &value, AsInstance(context->self), index);
    }
    if (array == nullptr || g_IndexError.pending) RaiseScriptError("Variable Index [%d] out of range [%d]", index, g_IndexError.length);
    return sp;
}

uint8_t* PushArrayContainer(uint8_t* sp)
{
    const int32_t index = VMStack_Read<int32_t>(sp);
    sp += 4;
    // The entry may sit at a 4-byte offset: it is changed aside and written back.
    RValue entry = VMStack_Read<RValue>(sp);
    RValue* array = ArrayOfEntry(&entry);
    if (array == nullptr || Value_Kind(array) != VALUE_ARRAY) {
        DropContainer(sp, &entry);
        RaiseScriptError("variable is not an array");
        return sp;
    }
    if (index < 0) {
        // Read before the container is dropped, since that may free the array the length comes
        // from.
        const int32_t length = array->arr != nullptr ? array->arr->length : 0;
        DropContainer(sp, &entry);
        RaiseScriptError("Variable Index [%d] out of range [%d]", index, length);
        return sp;
    }
    // Prepares one step of a nested write such as a[2][0] = v: the element at 2 is made writable
    // and turned into an array if it is not one, and a pointer to it replaces the container for
    // the next pushac or popaf.
    RValue* element = Array_GetWritableElement(array, index);
    RefArray* record = array->arr;
    // Whatever else the element held is lost at this point: if a[2] was 5, it becomes an empty
    // array here.
    if (Value_Kind(element) != VALUE_ARRAY) Array_MakeEmptyValue(element, record->holder);
    // Zero means no owner yet. An array that has one keeps it; otherwise it takes the owner last
    // set by setowner.
    if (record->owner == 0) record->owner = g_ArrayOwner;
    VM_NoteArrayHolder(record->holder);
    // The entry gives up its share of the array when it held the value
    // itself: the element now lives in the array's record.
    if (array == &entry) Value_Free(&entry);
    entry.ptr = element;
    // The stamp is what IsLiveElementRef compares later. Once the global marker has moved on, this
    // pointer is refused instead of being followed into an array that may have changed.
    entry.flags = g_ElementRefMarker;
    entry.kind = VALUE_PTR;
    VMStack_Write(sp, entry);
    return sp;
}

// The mark that a code's statics have been set up, kept as a slot in the static object itself:
// setstatic writes it and isstaticok looks for it.
constexpr int32_t kStaticInitialisedSlot = -2;

} // namespace

uint8_t* VM_DoBreak(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    switch (VM_Immediate(word)) {
    case VM_BREAK_BREAKPOINT: return Debug_Breakpoint(sp, operand, context);
    case VM_BREAK_CHKINDEX: {
        const int32_t index = VMStack_Read<int32_t>(sp);
        // Only checks: the index stays on the stack for the access that follows.
        if (index < 0) VM_RaiseFatal(context, "Array index must be positive");
        else if (index >= kArrayIndexLimit) VM_RaiseFatal(context, "Array index must be < %d", kArrayIndexLimit);
        return sp;
    }
    case VM_BREAK_PUSHAF: return PushArrayElement(sp, context);
    case VM_BREAK_POPAF: return PopArrayElement(sp, context);
    case VM_BREAK_PUSHAC: return PushArrayContainer(sp);
    case VM_BREAK_SETOWNER:
        // Stays in force until the next setowner; pushac gives it to arrays that have no owner
        // yet.
        g_ArrayOwner = int64_t(VMStack_Read<int32_t>(sp));
        return sp + 4;
    case VM_BREAK_ISSTATICOK: {
        // Answers 0 until setstatic has run for this code, whichever call ran it, so that a script
        // can initialise its statics once.
        const RValue* slot = StaticObject(context)->FindSlot(kStaticInitialisedSlot);
        return VMStack_Push<int32_t>(sp, slot != nullptr && Value_Kind(slot) != VALUE_UNSET ? 1 : 0);
    }
    case VM_BREAK_SETSTATIC: StaticObject(context)->SetSlotReal(kStaticInitialisedSlot, 1.0, VALUE_FLAGS_ALL); return sp;
    // There is one place to save in, not a stack of them, so a second savearef before the
    // restorearef replaces the first.
    case VM_BREAK_SAVEAREF: s_savedArrayOwner = s_arrayOwner; return sp;
    case VM_BREAK_RESTOREAREF:
        s_arrayOwner = s_savedArrayOwner;
        s_savedArrayOwner = nullptr;
        return sp;
    case VM_BREAK_ISNULLISH: {
        // Looks without taking: the value stays on the stack with the answer pushed above it, so
        // this copy holds no share and must not be freed.
        const RValue top = VMStack_Read<RValue>(sp);
        // A pointer value that is null counts as well as undefined; an unset value does not.
        const bool nullish = Value_Kind(&top) == VALUE_UNDEFINED || (Value_Kind(&top) == VALUE_PTR && top.ptr == nullptr);
        return VMStack_Push<int32_t>(sp, nullish ? 1 : 0);
    }
    case VM_BREAK_PUSHREF: {
        const uint32_t value = VMStack_Read<uint32_t>(operand);
        RValue reference;
        Value_InitAssetRef(&reference, int32_t(value));
        return VMStack_Push(sp, reference);
    }
    default: VM_RaiseFatal(context, "Unhandled break instruction %08x", word); return sp;
    }
}
