// Helpers and constants that several built-in files of this folder use
// alike. The folder is compiled in units of several files, so each lives here
// once instead of as a file-local copy per file.
#pragma once

#include <cstdint>

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "font/Font_Main.h"
#include "function/Function_Math.h"
#include "object/Object_Lists.h"
#include "sprite/Sprite_Main.h"

// The target that names no instance; an instance ref to nothing carries it
// as its id.
inline constexpr int32_t kNoone = TARGET_NOONE;

// Drawing with this colour leaves the image's own colours as they are.
inline constexpr uint32_t kWhite = 0xFFFFFF;

// The buffer size of a path in the save area or the bundle.
inline constexpr int32_t kPathSize = 1024;

// A mouse button state query (down, pressed or released) of one device.
using ButtonTable = bool (*)(int32_t button, int32_t device);

// The value's flags are left as they were (Result_SetReal clears them).
inline void SetReal(RValue& result, double d) { Value_AssignReal(&result, d); }

inline void SetObject(RValue& result, ZBObjectBase* object) { Value_AssignObject(&result, object); }

// A new plain struct held by `value`.
inline ZBObjectBase* NewStruct(RValue* value)
{
    Value_InitUnset(value);
    Value_NewStruct(value);
    Struct_MakePlain(value);
    return value->obj;
}

inline bool IsInstance(const ZBObjectBase* object) { return object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE; }

// A font argument checked against the slot count only: an empty slot below
// it passes, so callers that need a font test the slot themselves.
inline int32_t FontArg(const RValue* args, int32_t n) { return Arg_GetRef(args, n, REFTYPE_FONT, Font_Count(), nullptr, false, false); }

// A sprite argument checked for type, range and a live slot.
inline CSprite* SpriteArg(const RValue* args, int32_t n)
{
    const int32_t index = Arg_GetRef(args, n, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false,
                                     false);
    return Sprite_Get(index);
}
