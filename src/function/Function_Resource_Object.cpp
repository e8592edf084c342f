// The object built-ins of the resource group: the settings of object
// definitions read and changed, and the ancestry test.
//
// They act on the definitions only: instances already made keep what they
// copied at creation, new instances take the changed settings.
#include "function/Function_Resource_Object.h"

#include "code/Code_Args.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "object/Object_Class.h"

namespace {

// The object of argument n: an index outside the table raises the
// invalid-reference error; an empty slot inside it gives null.
CObject* ObjectArg(const RValue* args, int32_t n) { return Object_Get(Arg_GetRef(args, n, REFTYPE_OBJECT, Object_Count(), nullptr, false, false)); }

// The old result is released before the reference goes in. An index of -1 makes a reference of the
// right type that names nothing, which is how the getters below answer for an empty slot.
void SetAssetRef(RValue& result, int32_t type, int32_t index)
{
    Value_Free(&result);
    Value_AssignRef(&result, type, index);
}

// The flag is a bit mask, so the masked value is compared with 0 and the answer is 1 whichever bit
// was asked for.
void GetFlag(RValue& result, const RValue* args, uint32_t flag)
{
    const CObject* object = ObjectArg(args, 0);
    Result_SetReal(result, object != nullptr && (object->m_flags & flag) != 0 ? 1 : 0);
}

void SetFlag(const RValue* args, uint32_t flag)
{
    CObject* object = ObjectArg(args, 0);
    if (object == nullptr) return;
    // Only the named bit changes. With flags 0101 and flag 0010, true gives 0111, and false
    // afterwards gives 0101 again.
    object->m_flags = Arg_GetBool(args, 1) ? (object->m_flags | flag) : (object->m_flags & ~flag);
}

} // namespace

bool F_ObjectExists_Direct(int32_t index) { return Object_Exists(index); }

bool F_ObjectIsAncestor_Direct(int32_t index, int32_t ancestor)
{
    // Parent chains are acyclic once loaded, so the walk ends.
    for (const CObject* object = Object_Get(index); object != nullptr; object = Object_Get(object->m_parentIndex)) {
        // The parent index is compared, not the object's own, which is why an object is not its
        // own ancestor. Say 7 has parent 4 and 4 has parent 2: asking for 2 fails at 7, then
        // matches at 4. Asking for 7 runs up the chain and gives false.
        if (object->m_parentIndex == ancestor) return true;
    }
    return false;
}

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The last two flags skip the range check and silence the error, so any number gets a plain
    // true or false.
    Result_SetBool(result, F_ObjectExists_Direct(Arg_GetRef(args, 0, REFTYPE_OBJECT, Object_Count(), nullptr, true, true)));
}

void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The range check is skipped here as well, so an index outside the table goes on to the name
    // lookup; a null name becomes the empty string.
    const char* name = Object_GetName(Arg_GetRef(args, 0, REFTYPE_OBJECT, Object_Count(), nullptr, true, false));
    Value_SetStringCopy(&result, name != nullptr ? name : "");
}

void F_ObjectGetSprite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    SetAssetRef(result, REFTYPE_SPRITE, object != nullptr ? object->m_spriteIndex : -1);
}

void F_ObjectGetMask(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    SetAssetRef(result, REFTYPE_SPRITE, object != nullptr ? object->m_maskIndex : -1);
}

void F_ObjectGetParent(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    SetAssetRef(result, REFTYPE_OBJECT, object != nullptr ? object->m_parentIndex : -1);
}

void F_ObjectGetSolid(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetFlag(result, args, OBJECTDEF_SOLID); }
void F_ObjectGetVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetFlag(result, args, OBJECTDEF_VISIBLE); }
void F_ObjectGetPersistent(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetFlag(result, args, OBJECTDEF_PERSISTENT); }

// Physics use is a field of its own and not a bit of m_flags, so GetFlag cannot serve it.
void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CObject* object = ObjectArg(args, 0);
    Result_SetReal(result, object != nullptr && object->m_usesPhysics ? 1 : 0);
}

void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_OBJECT, Object_Count(), nullptr, false, false);
    // A missing first object answers 0 before the ancestor is read.
    if (!Object_Exists(index)) {
        Result_SetReal(result, 0);
        return;
    }
    // Read only once the first object is known to exist, so a bad ancestor index raises no error
    // when the answer is already 0.
    const int32_t ancestor = Arg_GetRef(args, 1, REFTYPE_OBJECT, Object_Count(), nullptr, false, false);
    Result_SetReal(result, F_ObjectIsAncestor_Direct(index, ancestor) ? 1 : 0);
}

// The setters return nothing through the result, and an empty slot is passed over without an
// error; the value argument is then not even read.
void F_ObjectSetSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CObject* object = ObjectArg(args, 0)) object->m_spriteIndex = Arg_GetInt32(args, 1);
}

void F_ObjectSetMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CObject* object = ObjectArg(args, 0)) object->m_maskIndex = Arg_GetInt32(args, 1);
}

void F_ObjectSetSolid(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetFlag(args, OBJECTDEF_SOLID); }
void F_ObjectSetVisible(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetFlag(args, OBJECTDEF_VISIBLE); }
void F_ObjectSetPersistent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SetFlag(args, OBJECTDEF_PERSISTENT); }
