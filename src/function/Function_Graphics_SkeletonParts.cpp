// The skeleton built-ins of attachments, skins, slots and bones. Instance
// ones begin with the common steps of Function_Graphics_Skeleton.cpp; the
// ones that take a sprite need no instance.
#include <cmath>
#include <string>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Graphics_Skeleton.h"
#include "function/Function_Shared.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "support/Support_Data_Structures.h"

namespace {

// Carries out the script calls that build and assign attachments, choose skins, and read or change
// slots and bones. Instance calls fetch the skeleton state through SkeletonBuiltin_State and stop
// on null with their preset result; the list calls work from a sprite argument and fill a script
// list. Bone calls share one lookup of bone and map, then copy values between the bone and that
// map. Positions cross between skeleton and room space on the way, using the instance's position
// and angle. A change to a bone's state ends with a world transform update.
void SkeletonResultUndefined(RValue& result)
{
    // The old value is released before the kind is overwritten, since afterwards nothing would
    // tell that there was something to free.
    Value_Free(&result);
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
}

// The create and replace forms: (name, sprite, subimg, x, y, xscale,
// yscale, angle[, colour, alpha]).
void CreateAttachment(RValue& result, CInstance* self, const RValue* args, bool coloured, bool replace)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const char* name = Arg_GetString(args, 0);
    SkeletonAttachmentSource source;
    source.sprite = SpriteArg(args, 1);
    source.frame = Arg_GetInt32(args, 2);
    // Stops before the placement arguments are read; the result stays -1 for a missing sprite or a
    // negative frame.
    if (source.sprite == nullptr || source.frame < 0) return;
    source.x = Arg_GetFloat(args, 3);
    source.y = Arg_GetFloat(args, 4);
    source.xscale = Arg_GetFloat(args, 5);
    source.yscale = Arg_GetFloat(args, 6);
    source.angle = Arg_GetFloat(args, 7);
    // The plain forms carry eight arguments, so 8 and 9 may be read for the coloured ones alone.
    // Otherwise source keeps its own default colour and alpha.
    if (coloured) {
        source.colour = Arg_GetUInt32(args, 8);
        source.alpha = Arg_GetFloat(args, 9);
    }
    if (state->CreateAttachmentFromSprite(name, source, replace)) Result_SetReal(result, 1);
}

// The member pointer picks which names the sprite appends, so the skin, slot and bone lists share
// one path through the argument checks. The answer is the list's contents; the result is -1 either
// way.
void ListOfSprite(RValue& result, const RValue* args, const char* builtin, void (CSkeletonSprite::*append)(int32_t) const)
{
    Result_SetReal(result, -1);
    int32_t list = -1;
    if (const CSkeletonSprite* skeleton = SkeletonBuiltin_SpriteAndList(args, builtin, &list)) (skeleton->*append)(list);
}

} // namespace

// ---- attachments -----------------------------------------------------------------

void F_SkeletonAttachmentCreate(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) { CreateAttachment(result, self, args, false, false); }

void F_SkeletonAttachmentCreateColour(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CreateAttachment(result, self, args, true, false);
}

void F_SkeletonAttachmentReplace(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) { CreateAttachment(result, self, args, false, true); }

void F_SkeletonAttachmentReplaceColour(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CreateAttachment(result, self, args, true, true);
}

// An unknown name gives a console line and no script error. The result is undefined in both cases.
void F_SkeletonAttachmentDestroy(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    SkeletonResultUndefined(result);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const char* name = Arg_GetString(args, 0);
    if (!state->DestroyAttachment(name)) g_DebugConsole.Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

// Without a skeleton state the result is undefined and not false, so a script can tell the two
// cases apart.
void F_SkeletonAttachmentExists(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    SkeletonResultUndefined(result);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Result_SetBool(result, state->HasCustomAttachment(Arg_GetString(args, 0)));
}

void F_SkeletonAttachmentGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Value_SetStringCopy(&result, "");
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Value_SetStringCopy(&result, state->GetSlotAttachmentName(Arg_GetString(args, 0)));
}

// A text names an attachment, -1 names none, and anything else is a sprite
// whose frame 0 (at its origin) becomes the attachment of the sprite's name
// the first time a slot is given it.
void F_SkeletonAttachmentSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const char* slot = Arg_GetString(args, 0);
    const RValue* attachment = &args[1];
    // Stays null when the argument is -1, and SetAttachment is then given null to mean no
    // attachment.
    const char* name = nullptr;
    if (Value_Kind(attachment) == VALUE_STRING) {
        name = Arg_GetString(args, 1);
    } else if (!(Value_IsNumericKind(Value_Kind(attachment)) && Value_ToReal(attachment) == -1)) {
        // Reached for any number but -1 and for values that are neither text nor number. If no
        // sprite comes of it, the slot is left as it was and the result stays -1.
        const CSprite* sprite = SpriteArg(args, 1);
        if (sprite == nullptr) return;
        name = sprite->m_name;
        // The sprite's name doubles as the attachment's name: spr_hat is looked up as "spr_hat"
        // and built when that finds nothing, so later calls reuse it.
        if (state->FindAttachment(slot, name, false) == nullptr) {
            SkeletonAttachmentSource source;
            source.sprite = sprite;
            source.x = float(sprite->m_xorigin);
            source.y = float(sprite->m_yorigin);
            state->CreateAttachmentFromSprite(name, source, false);
        }
    }
    state->SetAttachment(slot, name, false);
    Result_SetReal(result, 1);
}

// ---- skins -----------------------------------------------------------------------

// The argument checks come before the state is looked up, so they raise for
// an instance without one too.
void F_SkeletonSkinCreate(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    SkeletonResultUndefined(result);
    Builtin_CheckInstanceContext(self);
    const char* name = Arg_GetString(args, 0);
    if (Value_Kind(&args[1]) != VALUE_ARRAY) {
        RaiseScriptError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", Value_KindName(&args[1]));
        return;
    }
    RValue* array = &args[1];
    std::vector<std::string> skins;
    // The names are checked and copied before anything is created, so a wrong element leaves no
    // half-made skin. For ["a", 5] the error names element 1: elements count from 0, while
    // "argument 2" counts from 1.
    for (int32_t i = 0; i < Array_GetLength(array); ++i) {
        const RValue* element = Value_ArrayElement(array, i);
        if (Value_Kind(element) != VALUE_STRING) {
            RaiseScriptError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i, Value_KindName(element));
            return;
        }
        skins.emplace_back(Value_GetStringText(element));
    }
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    // The result becomes the new skin object; without a skeleton state it stays undefined.
    if (state != nullptr) SetObject(result, state->CreateSkin(name, skins));
}

void F_SkeletonSkinGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    Value_SetStringCopy(&result, "");
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Value_SetStringCopy(&result, state->GetSkinName());
}

void F_SkeletonSkinSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    // A skin object is tried first, and a value that is not one is read as a skin name.
    if (CSkeletonSkin* skin = SkeletonSkin_FromValue(&args[0])) {
        state->SetSkinObject(skin);
        return;
    }
    state->SetSkinByName(Arg_GetString(args, 0));
    Result_SetReal(result, 1);
}

void F_SkeletonSkinList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ListOfSprite(result, args, "skeleton_skin_list", &CSkeletonSprite::ListSkins);
}

// ---- slots -----------------------------------------------------------------------

void F_SkeletonSlotAlphaGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state != nullptr) Result_SetReal(result, state->GetSlotAlpha(Arg_GetString(args, 0)));
}

// Opaque whatever the slot's alpha; each channel clamped and truncated.
void F_SkeletonSlotColourGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    qnskel::Colour c;
    // When the slot's colour cannot be had the result is 0xFFFFFFFF, the value an opaque white
    // slot gives too.
    if (!state->GetSlotColour(Arg_GetString(args, 0), &c)) return Result_SetReal(result, 4294967295.0);
    // The clamp keeps a channel within 0 to 255, so it cannot spill into its neighbour's byte in
    // the sum below. Truncation makes 0.5 into 127, from 127.5.
    auto byte = [](float v) { return uint32_t(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); };
    // Red 1, green 0.5 and blue 0 give 0xFF007FFF, which is 4278222847. That is beyond a signed
    // 32-bit integer, hence the unsigned sum and the conversion to double.
    Result_SetReal(result, double(0xFF000000u + byte(c.b) * 65536u + byte(c.g) * 256u + byte(c.r)));
}

void F_SkeletonSlotColourSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    state->SetSlotColour(Arg_GetString(args, 0), Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2));
    Result_SetReal(result, 1);
}

// Unlike the name lists, this reports success: 1 once the data has been passed to the list, -1
// when the sprite or the list is wrong.
void F_SkeletonSlotData(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    int32_t list = -1;
    const CSkeletonSprite* skeleton = SkeletonBuiltin_SpriteAndList(args, "skeleton_slot_data", &list);
    if (skeleton == nullptr) return;
    skeleton->ListSlotData(list);
    Result_SetReal(result, 1);
}

void F_SkeletonSlotDataInstance(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    // The state lookup raises for a self that is no instance. A null self leaves before that and
    // just gets -1.
    if (self == nullptr) return;
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const int32_t list = Ds_ArgIndex(args, 0, REFTYPE_DS_LIST);
    // The list is tested before the state is asked to write to it.
    if (DsList_Get(list) == nullptr) return;
    state->ListSlotData(list);
    Result_SetReal(result, 1);
}

void F_SkeletonSlotList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ListOfSprite(result, args, "skeleton_slot_list", &CSkeletonSprite::ListSlots);
}

// Arguments 0 and 1 are the point to test and argument 2 is the list, which carries the answer
// since the result stays undefined. Without a valid list no search is made.
void F_SkeletonFindSlot(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    SkeletonResultUndefined(result);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return;
    const int32_t list = Ds_ArgIndex(args, 2, REFTYPE_DS_LIST);
    if (DsList_Get(list) == nullptr) return;
    CSkeletonSprite::FindSlotsAt(*state, self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), list);
}

// ---- bones -----------------------------------------------------------------------

namespace {

// What a bone built-in works on once FindBoneAndMap has returned true. Both pointers are borrowed
// from the instance's state, with bone pointing into the skeleton's own bones, so they must not be
// kept after the call. After a false return bone is still null.
struct BoneAndMap {
    qnskel::Skeleton* skeleton = nullptr;
    qnskel::Bone* bone = nullptr;
    int32_t map = -1;
};

// The common steps, then the named bone of the state's skeleton and the
// map; result 0 when either is missing, else 1.
bool FindBoneAndMap(RValue& result, CInstance* self, const RValue* args, BoneAndMap* out)
{
    Result_SetReal(result, -1);
    CSkeletonInstance* state = SkeletonBuiltin_State(self);
    if (state == nullptr) return false;
    // From here a failure lies in the arguments and not in the instance: -1 means no skeleton
    // state, 0 a missing bone or map.
    Result_SetReal(result, 0);
    out->skeleton = state->MutableSkeleton();
    // A missing skeleton is turned into "bone not found", so the one test below covers both and
    // the null pointer is not followed.
    const int32_t bone = out->skeleton != nullptr ? out->skeleton->FindBone(Arg_GetString(args, 0)) : -1;
    out->map = Arg_GetInt32(args, 1);
    if (bone < 0 || DsMap_Get(out->map) == nullptr) return false;
    out->bone = &out->skeleton->bones[size_t(bone)];
    // Set before the caller does its work, so callers leave the result alone after a true return.
    Result_SetReal(result, 1);
    return true;
}

// The map's value under the key as a number, when the key is there.
bool MapNumber(int32_t map, const char* key, float* out)
{
    // The key is a temporary string value owned by this function, so it is freed as soon as the
    // lookup is over, whether or not an entry was found.
    RValue k;
    Value_InitStringCopy(&k, key);
    // The map is not tested here: it must exist, as FindBoneAndMap has made sure for its callers.
    const CDS_MapEntry* entry = DsMap_Get(map)->Find(&k);
    Value_Free(&k);
    // *out keeps its old value when the key is absent. The setters depend on this to change just
    // the fields a script put in the map.
    if (entry == nullptr) return false;
    *out = float(Value_ToReal(&entry->value));
    return true;
}

// Room space from the skeleton's: turned by the instance angle, moved to it.
void ToRoom(const CInstance* self, float wx, float wy, float* rx, float* ry)
{
    // The angle is negated because image_angle turns counter-clockwise while room y grows
    // downwards. At image_angle 90 the skeleton point (10, 0) lands at (i_x, i_y - 10), straight
    // above the instance.
    const double t = -double(self->i_imageangle) * 3.14159265358979323846 / 180.0;
    *rx = float(self->i_x + wx * std::cos(t) - wy * std::sin(t));
    *ry = float(self->i_y + wx * std::sin(t) + wy * std::cos(t));
}

// The inverse of ToRoom: the position is taken off first, then the turn is undone with the
// opposite sign. At image_angle 90 the room point (i_x, i_y - 10) gives dx 0 and dy -10, and so
// (10, 0) again.
void ToSkeleton(const CInstance* self, float rx, float ry, float* wx, float* wy)
{
    const double t = double(self->i_imageangle) * 3.14159265358979323846 / 180.0;
    const double dx = double(rx) - self->i_x, dy = double(ry) - self->i_y;
    *wx = float(dx * std::cos(t) - dy * std::sin(t));
    *wy = float(dx * std::sin(t) + dy * std::cos(t));
}

// A world position in the local space the bone's x and y are measured in:
// its parent's, or for the root the skeleton's own placement and scale.
void WorldToParentSpace(const qnskel::Skeleton& skeleton, const qnskel::Bone& bone, float wx, float wy, float* lx, float* ly)
{
    // The parent's world transform is used as it stands, so it must be up to date when this is
    // called.
    if (bone.parent >= 0) return skeleton.bones[size_t(bone.parent)].WorldToLocal(wx, wy, lx, ly);
    // With YDown the vertical scale changes sign: for scaleY 2, a point 10 beyond skeleton.y comes
    // out as -5. A scale of 0 cannot be divided by, so the bone's present coordinate is kept on
    // that axis.
    const float sx = skeleton.scaleX, sy = qnskel::YDown() ? -skeleton.scaleY : skeleton.scaleY;
    *lx = sx != 0 ? (wx - skeleton.x) / sx : bone.x;
    *ly = sy != 0 ? (wy - skeleton.y) / sy : bone.y;
}

} // namespace

void F_SkeletonBoneDataGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoneAndMap found;
    if (!FindBoneAndMap(result, self, args, &found)) return;
    const qnskel::BoneData& d = *found.bone->data;
    DsLock lock;
    // Earlier contents go first, so afterwards the map holds the keys written here and no
    // leftovers from another bone.
    DsMap_Clear(found.map);
    const std::pair<const char*, float> values[] = {{"length", d.length}, {"x", d.x},           {"y", d.y},
                                                    {"angle", d.rotation}, {"xscale", d.scaleX}, {"yscale", d.scaleY}};
    for (const auto& [key, value] : values) DsMap_AddReal(found.map, key, double(value));
    // The parent key is written for a root bone as well, whereas F_SkeletonBoneStateGet leaves it
    // out. d.parent indexes the skeleton data's bones, so the name is taken from there.
    DsMap_AddString(found.map, "parent", d.parent >= 0 ? found.skeleton->data.bones[size_t(d.parent)].name.c_str() : "");
}

// Bone definitions are the sprite's: every instance of it sees the change.
void F_SkeletonBoneDataSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoneAndMap found;
    if (!FindBoneAndMap(result, self, args, &found)) return;
    // The bone sees its definition as const; the cast is what lets the writes below go straight
    // into it.
    auto& d = const_cast<qnskel::BoneData&>(*found.bone->data);
    DsLock lock;
    const std::pair<const char*, float*> fields[] = {{"length", &d.length}, {"x", &d.x},           {"y", &d.y},
                                                     {"angle", &d.rotation}, {"xscale", &d.scaleX}, {"yscale", &d.scaleY}};
    // A map that holds just "length" changes the length and leaves the other five fields as they
    // are.
    for (const auto& [key, field] : fields) MapNumber(found.map, key, field);
}

void F_SkeletonBoneStateGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoneAndMap found;
    if (!FindBoneAndMap(result, self, args, &found)) return;
    const qnskel::Bone& b = *found.bone;
    float worldX, worldY;
    // The bone's world position is in the skeleton's space, so it is turned and moved into the
    // room before it is reported.
    ToRoom(self, b.worldX, b.worldY, &worldX, &worldY);
    DsLock lock;
    DsMap_Clear(found.map);
    // The first five are local to the parent; the world angles have image_angle taken off. A world
    // rotation of 30 with image_angle 10 is reported as 20.
    const std::pair<const char*, float> values[] = {{"x", b.x},
                                                    {"y", b.y},
                                                    {"angle", b.rotation},
                                                    {"xscale", b.scaleX},
                                                    {"yscale", b.scaleY},
                                                    {"worldX", worldX},
                                                    {"worldY", worldY},
                                                    {"worldAngleX", b.WorldRotationX() - self->i_imageangle},
                                                    {"worldAngleY", b.WorldRotationY() - self->i_imageangle},
                                                    {"worldScaleX", b.WorldScaleX()},
                                                    {"worldScaleY", b.WorldScaleY()},
                                                    {"appliedAngle", b.appliedRotation}};
    for (const auto& [key, value] : values) DsMap_AddReal(found.map, key, double(value));
    // A root bone gets no parent key at all, and as the map was just cleared, its absence is a
    // sure sign of a root.
    if (b.parent >= 0) DsMap_AddString(found.map, "parent", found.skeleton->bones[size_t(b.parent)].data->name.c_str());
}

void F_SkeletonBoneStateSet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    BoneAndMap found;
    if (!FindBoneAndMap(result, self, args, &found)) return;
    qnskel::Bone& b = *found.bone;
    // WorldToParentSpace reads this setting to choose the sign of the vertical scale, so it is set
    // before the conversion. It is not tied to one skeleton and stays on afterwards.
    qnskel::SetYDown(true);
    DsLock lock;
    MapNumber(found.map, "angle", &b.rotation);
    MapNumber(found.map, "xscale", &b.scaleX);
    MapNumber(found.map, "yscale", &b.scaleY);
    float roomX, roomY;
    // The bone's present room position is the starting value, so a map without worldX or worldY
    // counts as not having moved on that axis.
    ToRoom(self, b.worldX, b.worldY, &roomX, &roomY);
    MapNumber(found.map, "worldX", &roomX);
    MapNumber(found.map, "worldY", &roomY);
    float wx, wy;
    ToSkeleton(self, roomX, roomY, &wx, &wy);
    // Decides which keys win, since a map filled by the getter holds both forms. If the world
    // position is unchanged, with 0.01 allowed for rounding on the way to room space and back, x
    // and y are applied: editing x from 3 to 8 sets it to 8. If worldX was moved by 5, the other
    // branch runs and the map's x and y are ignored.
    if (std::fabs(wx - b.worldX) < 0.01f && std::fabs(wy - b.worldY) < 0.01f) {
        MapNumber(found.map, "x", &b.x);
        MapNumber(found.map, "y", &b.y);
    } else {
        WorldToParentSpace(*found.skeleton, b, wx, wy, &b.x, &b.y);
    }
    // Comes last because it carries the new local values into the world transforms; before it,
    // worldX and worldY still describe the old pose.
    found.skeleton->UpdateWorldTransform();
}

void F_SkeletonBoneList(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ListOfSprite(result, args, "skeleton_bone_list", &CSkeletonSprite::ListBones);
}
