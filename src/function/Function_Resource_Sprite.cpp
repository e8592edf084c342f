// The sprite built-ins of collision masks and nine-slice settings.
#include <algorithm>
#include <utility>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Resource_Builtins.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// sprite_collision_mask's kinds beyond the mask shapes.
constexpr int32_t kKindSkeleton = 4;

CSprite* SpriteArg(const RValue* args, int32_t n)
{
    const int32_t index = Arg_GetRef(args, n, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false,
                                     false);
    return Sprite_Get(index);
}

void SetObject(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    Value_InitObject(&result, object);
    result.flags = 0;
}

// The collision kind a mask kind gives: rectangles test boxes only.
int32_t CollisionKindOf(int32_t maskKind, bool skeleton)
{
    if (maskKind == SPRITE_SHAPE_RECTANGLE) return 0;
    return skeleton ? SPRITE_COLLISION_SKELETON : SPRITE_COLLISION_PRECISE;
}

} // namespace

void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const float point[3] = {Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)};
    Value_AssignBool(&result, Sphere_IsVisible(point, Arg_GetFloat(args, 3), false));
}

void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    SpriteRect box = {Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6)};
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    if (box.right < box.left) std::swap(box.left, box.right);
    if (sprite == nullptr || sprite->m_numb == 0) return;
    const int32_t mode = Arg_GetInt32(args, 2);
    const int32_t kind = Arg_GetInt32(args, 7);
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        if (mode != SPRITE_BBOX_FULL_IMAGE && mode != SPRITE_BBOX_MANUAL) {
            RaiseScriptError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
            return;
        }
        if (kind != SPRITE_SHAPE_RECTANGLE && kind != kKindSkeleton) {
            RaiseScriptError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
            return;
        }
        sprite->m_bboxMode = mode;
        sprite->m_bbox = box;
        sprite->CalcBoundingBox();
        sprite->m_collisionKind = CollisionKindOf(kind, true);
    } else if (sprite->m_kind != 0) {
        RaiseScriptError("sprite_collision_mask: not supported for this sprite type");
        return;
    } else {
        if (kind == kKindSkeleton) {
            RaiseScriptError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
            return;
        }
        sprite->m_collisionKind = CollisionKindOf(kind, false);
        sprite->BuildCollisionMasks(Arg_GetReal(args, 1) > 0, mode, box, kind, Arg_GetUInt32(args, 8) << 24);
    }
    Room_InvalidateSpriteMasks(sprite->m_index);
}

void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObject(result, new CNineSliceData); }

void F_SpriteGetNineSlice(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (argc != 1) {
        RaiseScriptError("Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
        return;
    }
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    if (sprite->m_nineSlice == nullptr) sprite->SetNineSlice(new CNineSliceData);
    SetObject(result, sprite->m_nineSlice);
}

void F_SpriteSetNineSlice(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignReal(&result, -1);
    if (argc != 2) {
        RaiseScriptError("Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
        return;
    }
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    const RValue* settings = &args[1];
    if (Value_Kind(settings) == VALUE_OBJECT && settings->obj != nullptr && settings->obj->m_kind == OBJECT_KIND_NINESLICE) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(settings->obj));
    } else if (Value_Kind(settings) != VALUE_OBJECT && Value_IsNumericKind(Value_Kind(settings)) && Value_ToReal(settings) == -1) {
        sprite->SetNineSlice(nullptr);
    } else {
        g_OutputConsole.Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}
