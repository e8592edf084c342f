// The sprite built-ins: queries, sprites made and changed at run time,
// collision masks and nine-slice settings.
#include <algorithm>
#include <utility>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Surface.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/TBitmap.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// sprite_collision_mask's kinds beyond the mask shapes.
constexpr int32_t kKindSkeleton = 4;

// The collision kind a mask kind gives: rectangles test boxes only.
int32_t CollisionKindOf(int32_t maskKind, bool skeleton)
{
    // A rectangular mask needs no per-pixel test, so it maps to 0 whatever the sprite type. Any
    // other shape gives the skeleton kind or the precise kind, depending only on the flag the
    // caller passes.
    if (maskKind == SPRITE_SHAPE_RECTANGLE) return 0;
    return skeleton ? SPRITE_COLLISION_SKELETON : SPRITE_COLLISION_PRECISE;
}

} // namespace

void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Arguments 0 to 2 are the centre of the sphere and argument 3 its radius.
    const float point[3] = {Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)};
    Value_AssignBool(&result, Sphere_IsVisible(point, Arg_GetFloat(args, 3), false));
}

// Reads and orders the box first, then splits by sprite type: skeleton sprites store the box and
// recalculate it, bitmap sprites of kind 0 rebuild their masks, and other kinds are refused. Each
// refusal returns before the sprite is touched, so a failed call leaves the old mask settings in
// force.
void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    SpriteRect box = {Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6)};
    // Scripts may give the edges in either order: top 20 with bottom 4 becomes top 4 with bottom
    // 20. Both branches below take the box as ordered.
    if (box.bottom < box.top) std::swap(box.top, box.bottom);
    if (box.right < box.left) std::swap(box.left, box.right);
    // A missing sprite or one without frames has nothing to build a mask from, so the call ends
    // quietly.
    if (sprite == nullptr || sprite->m_numb == 0) return;
    const int32_t mode = Arg_GetInt32(args, 2);
    const int32_t kind = Arg_GetInt32(args, 7);
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        // Skeleton sprites accept just the full-image and manual modes here. F_SpriteSetBboxMode
        // is looser and turns away only the automatic mode.
        if (mode != SPRITE_BBOX_FULL_IMAGE && mode != SPRITE_BBOX_MANUAL) {
            RaiseScriptError("sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
            return;
        }
        if (kind != SPRITE_SHAPE_RECTANGLE && kind != kKindSkeleton) {
            RaiseScriptError("sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
            return;
        }
        // The mode and box have to be in the sprite before CalcBoundingBox runs, as it takes no
        // arguments and can work only from what the sprite holds.
        sprite->m_bboxMode = mode;
        sprite->m_bbox = box;
        sprite->CalcBoundingBox();
        sprite->m_collisionKind = CollisionKindOf(kind, true);
    } else if (sprite->m_kind != 0) {
        RaiseScriptError("sprite_collision_mask: not supported for this sprite type");
        return;
    } else {
        // Kind 4 is meaningful for skeletons alone. It must be stopped here, because
        // CollisionKindOf would otherwise turn it into precise collision like any other
        // non-rectangular shape.
        if (kind == kKindSkeleton) {
            RaiseScriptError("sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");
            return;
        }
        sprite->m_collisionKind = CollisionKindOf(kind, false);
        // Argument 1 counts as true for any value above 0. Argument 8 is shifted into the top byte
        // of a 32-bit value, so 128 becomes 0x80000000; bits above the lowest eight are lost, and
        // 256 ends up as 0.
        sprite->BuildCollisionMasks(Arg_GetReal(args, 1) > 0, mode, box, kind, Arg_GetUInt32(args, 8) << 24);
    }
    // Reached only when the settings were changed, since the error paths have returned by now. The
    // room has to hear of it, or it would go on with masks made from the old settings.
    Room_InvalidateSpriteMasks(sprite->m_index);
}

// The new settings belong to no sprite yet. A script fills them in and attaches them with
// F_SpriteSetNineSlice.
void F_SpriteNineSliceCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObject(result, new CNineSliceData); }

// Reading can change the sprite: one without nine-slice settings is given a default object first,
// so the script gets an object it can edit rather than an empty answer. The result is -1 for a
// wrong argument count or a missing sprite.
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

// Argument 1 is either a nine-slice object, which is attached, or the number -1, which removes the
// settings. Everything else, a null object or an object of another kind included, gets a console
// line and leaves the sprite as it was. The result is -1 on every path, success too, so scripts
// can't tell the outcome from it.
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
    // The object's own kind is tested before the cast, because VALUE_OBJECT covers more than
    // nine-slice settings and a static_cast checks nothing at run time.
    if (Value_Kind(settings) == VALUE_OBJECT && settings->obj != nullptr && settings->obj->m_kind == OBJECT_KIND_NINESLICE) {
        sprite->SetNineSlice(static_cast<CNineSliceData*>(settings->obj));
    } else if (Value_Kind(settings) != VALUE_OBJECT && Value_IsNumericKind(Value_Kind(settings)) && Value_ToReal(settings) == -1) {
        sprite->SetNineSlice(nullptr);
    } else {
        g_OutputConsole.Output("Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    }
}

// ---- queries ----

namespace {

// The sprite of the queries without a range test: none for any index that
// holds no sprite.
const CSprite* AnySpriteArg(const RValue* args, int32_t n) { return Sprite_Get(int32_t(Arg_GetRefIndex(args, n, REFTYPE_SPRITE, false))); }

// Sprite indices go back to scripts as typed sprite references, not plain numbers. A failed call
// uses the same route with index -1.
void ResultSprite(RValue& result, int32_t index) { Value_AssignRef(&result, REFTYPE_SPRITE, index); }

// The shared body of the numeric queries. The callable picks one field, which is widened to double
// whether it is an integer or a float. A null sprite yields `none` and the callable is not run, so
// the lambdas may use the sprite unchecked.
template <typename Field> void ResultOfSprite(RValue& result, const CSprite* sprite, double none, Field field)
{
    Value_AssignReal(&result, sprite != nullptr ? double(field(*sprite)) : none);
}

} // namespace

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The answer is the real 1 or 0, not a boolean value as in F_SphereIsVisible.
    Value_AssignReal(&result, Sprite_Exists(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, true))) ? 1 : 0);
}

void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false));
    // Releases whatever the result held before the copied name is written into it.
    Value_Free(&result);
    Value_SetStringCopy(&result, Sprite_GetName(index));
}

void F_SpriteGetNumber(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, AnySpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_numb; });
}

void F_SpriteGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, AnySpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_width; });
}

void F_SpriteGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_height; });
}

void F_SpriteGetXOffset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_xorigin; });
}

void F_SpriteGetYOffset(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_yorigin; });
}

void F_SpriteGetBboxMode(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_bboxMode; });
}

void F_SpriteGetBboxLeft(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_bbox.left; });
}

void F_SpriteGetBboxRight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_bbox.right; });
}

void F_SpriteGetBboxTop(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_bbox.top; });
}

void F_SpriteGetBboxBottom(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1, [](const CSprite& s) { return s.m_bbox.bottom; });
}

// ---- sprites made at run time ----

namespace {

// Kinds 1 and 3 are the vector kinds. Both this test and IsSkeleton read the sprite at once, so
// callers must rule out null first.
bool IsVector(const CSprite* sprite) { return sprite->m_kind == 1 || sprite->m_kind == 3; }
bool IsSkeleton(const CSprite* sprite) { return sprite->m_kind == SPRITE_KIND_SKELETON; }

// The refusals of a pair of sprites, in their order: vector destination,
// vector source, skeleton destination, skeleton source.
bool PairAllowed(const CSprite* destination, const CSprite* source, const char* missing, const char* name)
{
    // Has to come before the kind tests, which dereference both sprites. The text is complete as
    // passed, so it goes out without formatting, while the refusals below take the built-in's name
    // through %s.
    if (destination == nullptr || source == nullptr) {
        RaiseScriptErrorText(missing);
        return false;
    }
    // The first match wins and only one error is raised: a vector destination with a skeleton
    // source is reported as a vector destination.
    const char* refusal = IsVector(destination) ? "%s: not supported for vector sprites - destination sprite is a vector sprite"
                          : IsVector(source)    ? "%s: not supported for vector sprites - source sprite is a vector sprite"
                          : IsSkeleton(destination)
                              ? "%s: not supported for skeleton based sprites - destination sprite is a skeleton sprite"
                          : IsSkeleton(source) ? "%s: not supported for skeleton based sprites - source sprite is a skeleton sprite"
                                               : nullptr;
    if (refusal == nullptr) return true;
    RaiseScriptError(refusal, name);
    return false;
}

// The surface rectangle of arguments first .. first + 4 as a 32-bit image.
TBitmap* SurfaceRect(const RValue* args, int32_t first)
{
    // The five arguments are the surface, then x, y, width and height. With first = 1 the surface
    // is argument 1 and the height argument 5.
    const int32_t surface = Arg_GetRefChecked(args, first, REFTYPE_SURFACE, &Surface_Exists, false, false);
    CBitmap32* copy = GR_Surface_Screenshot_Part(surface, Arg_GetInt32(args, first + 1), Arg_GetInt32(args, first + 2), Arg_GetInt32(args, first + 3),
                                                 Arg_GetInt32(args, first + 4));
    // Null means that no pixels could be read, and callers must test for it. Otherwise the
    // intermediate copy is freed here, and the returned image belongs to the caller, who deletes
    // it.
    if (copy == nullptr) return nullptr;
    TBitmap* image = copy->ToTBitmap();
    delete copy;
    return image;
}

} // namespace

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* file = Arg_GetString(args, 0);
    // Arguments 2 and 3 are switches that count as on for any value above 0, so 0.5 is on and -1
    // is off. The last two arguments are the origin.
    ResultSprite(result, Sprite_Add(file, Arg_GetInt32(args, 1), 0, Arg_GetReal(args, 2) > 0, Arg_GetReal(args, 3) > 0, false,
                                    Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}

void F_SpriteAddExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* file = Arg_GetString(args, 0);
    ResultSprite(result, Sprite_AddExt(file, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetBool(args, 4)));
}

void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The replacement's flag, handed back as the index of a reference: 1
    // replaced, 0 failed or a download started, -1 no such sprite.
    const int32_t index = int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false));
    // The range is tested before the other arguments are read, so an index outside the table gives
    // -1 without any attempt to load the file. With 10 table entries, 0 to 9 pass.
    if (index < 0 || index >= g_SpriteTable.count) {
        ResultSprite(result, -1);
        return;
    }
    const bool replaced = Sprite_Replace(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), 1, Arg_GetReal(args, 3) > 0, Arg_GetReal(args, 4) > 0,
                                         true, Arg_GetInt32(args, 5), Arg_GetInt32(args, 6));
    ResultSprite(result, replaced ? 1 : 0);
}

void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultSprite(result, -1);
    // Checked before Sprite_CreateNew, so an empty or negative size adds no entry to the sprite
    // table and the result stays -1.
    if (Arg_GetInt32(args, 3) <= 0 || Arg_GetInt32(args, 4) <= 0) return;
    const int32_t index = Sprite_CreateNew(nullptr);
    ResultSprite(result, index);
    TBitmap* image = SurfaceRect(args, 0);
    if (image == nullptr) return;
    const bool removeBackground = Arg_GetReal(args, 5) > 0;
    // The last flag is the opposite of the background switch, so exactly one of the two is on.
    // F_SpriteAddFromSurface pairs them in the same way.
    Sprite_Get(index)->SetFromBitmap(image, SPRITE_COLLISION_PRECISE, removeBackground, Arg_GetReal(args, 6) > 0, true, Arg_GetInt32(args, 7),
                                     Arg_GetInt32(args, 8), !removeBackground);
    // SurfaceRect handed over ownership, so the image is freed here once the sprite has been set
    // from it.
    delete image;
}

void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    if (sprite->m_kind != 0) {
        RaiseScriptErrorText("sprite_add_from_surface: not supported with vector sprites");
        return;
    }
    // Frames can be added only to a sprite that already holds bitmaps of its own. The error tells
    // the script how to get one: duplicate the sprite first and add to the duplicate.
    if (sprite->m_bitmapCount == 0) {
        RaiseScriptErrorText("sprite_add_from_surface() requires the destination sprite to have been duplicated");
        return;
    }
    // The surface arguments start at 1 because argument 0 is the destination sprite, which moves
    // the two switches to arguments 6 and 7.
    TBitmap* image = SurfaceRect(args, 1);
    if (image == nullptr) return;
    const bool removeBackground = Arg_GetReal(args, 6) > 0;
    sprite->AddFrame(image, removeBackground, Arg_GetReal(args, 7) > 0, !removeBackground);
    delete image;
}

void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set first, so that a missing sprite and both refusals below all answer -1. Only a duplicate
    // that was really asked for replaces it.
    ResultSprite(result, -1);
    const CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    if (IsVector(sprite)) {
        RaiseScriptErrorText("sprite_duplicate: not supported for vector sprites");
        return;
    }
    if (IsSkeleton(sprite)) {
        RaiseScriptErrorText("sprite_duplicate: not supported for skeleton based sprites");
        return;
    }
    ResultSprite(result, Sprite_Duplicate(sprite->m_index));
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t destination = int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false));
    const int32_t source = int32_t(Arg_GetRefIndex(args, 1, REFTYPE_SPRITE, false));
    // PairAllowed has already raised its own error when it answers false, so nothing is added
    // here. The error below is for a pair that was allowed but could not be copied.
    if (!PairAllowed(Sprite_Get(destination), Sprite_Get(source), "Cannot assign to or from non-existing sprite", "sprite_assign")) return;
    if (!Sprite_Assign(destination, source)) RaiseScriptErrorText("Error assigning a sprite.");
}

void F_SpriteMerge(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* destination = Sprite_Get(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false)));
    const CSprite* source = Sprite_Get(int32_t(Arg_GetRefIndex(args, 1, REFTYPE_SPRITE, false)));
    if (!PairAllowed(destination, source, "Cannot merge to or from non-existing sprite", "sprite_merge")) return;
    destination->Merge(*source);
    // The merge alters the destination alone, the source being const, so only the destination's
    // masks are made invalid.
    Room_InvalidateSpriteMasks(destination->m_index);
}

void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false));
    // Sprites of the game data stay for the life of the game.
    if (index >= 0 && index < Sprite_LoadedCount()) {
        Value_AssignReal(&result, -1);
        return;
    }
    Value_AssignReal(&result, Sprite_Delete(index) ? 1 : 0);
}

void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* destination = Sprite_Get(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_SPRITE, false)));
    const CSprite* source = Sprite_Get(int32_t(Arg_GetRefIndex(args, 1, REFTYPE_SPRITE, false)));
    // A missing sprite is passed over silently here, unlike in sprite_assign and sprite_merge,
    // which raise an error for it.
    if (destination == nullptr || source == nullptr) return;
    if (destination->m_kind != 0) {
        RaiseScriptErrorText("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
        return;
    }
    if (source->m_kind != 0) {
        RaiseScriptErrorText("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite");
        return;
    }
    destination->SetAlphaFromSprite(*source);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    // Every kind other than 0 is refused, not just the two that IsVector names, since the code
    // below reads m_bitmaps directly.
    if (sprite->m_kind != 0) {
        RaiseScriptErrorText("sprite_save: not supported for vector sprites");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, 1);
    const char* file = Arg_GetString(args, 2);
    // The frame is tested against the bitmaps actually held, not against m_numb, and it does not
    // wrap: with 4 bitmaps, 0 to 3 are valid and 4 or -1 only write the console line.
    if (frame < 0 || frame >= sprite->m_bitmapCount) {
        g_OutputConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    const CBitmap32* bitmap = sprite->m_bitmaps[frame];
    write_png_file(file, bitmap->Pixels(), bitmap->GetWidth(), bitmap->GetHeight());
}

// Writes all frames side by side into one PNG, each in a cell of the sprite's width and height.
// Three frames of 16 by 32 make an image of 48 by 32.
void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    if (sprite->m_kind != 0) {
        RaiseScriptErrorText("sprite_save_strip: not supported for vector sprites");
        return;
    }
    if (sprite->m_numb <= 0) return;
    const char* file = Arg_GetString(args, 1);
    // The loop below reads one bitmap for each of the m_numb frames, so a sprite holding fewer is
    // turned away before anything is allocated or written.
    if (sprite->m_bitmapCount < sprite->m_numb) {
        g_OutputConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    CBitmap32 strip(sprite->m_width * sprite->m_numb, sprite->m_height, 0);
    uint32_t* to = strip.GetBits()->pixels;
    for (int32_t i = 0; i < sprite->m_numb; ++i) {
        const CBitmap32* frame = sprite->m_bitmaps[i];
        // Columns and rows are cut to the smaller of frame and cell, so a larger frame can't spill
        // into its neighbour and a smaller one is not read past its end. Source rows step by the
        // frame's own width and target rows by the strip's: with cells 16 wide and 3 frames, row 5
        // of frame 2 starts at 5 * 48 + 2 * 16 = 272.
        const int32_t columns = std::min(frame->GetWidth(), sprite->m_width);
        for (int32_t y = 0; y < std::min(frame->GetHeight(), sprite->m_height); ++y)
            std::copy(frame->Pixels() + size_t(y) * size_t(frame->GetWidth()), frame->Pixels() + size_t(y) * size_t(frame->GetWidth()) + size_t(columns),
                      to + size_t(y) * size_t(strip.GetWidth()) + size_t(i) * size_t(sprite->m_width));
    }
    write_png_file(file, strip.Pixels(), strip.GetWidth(), strip.GetHeight());
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    sprite->m_xorigin = Arg_GetInt32(args, 1);
    sprite->m_yorigin = Arg_GetInt32(args, 2);
    // The bounding radius depends on the origin, so it is worked out again after both coordinates
    // are in place, and the masks are dropped after that.
    sprite->CalcBoundingRadius();
    Room_InvalidateSpriteMasks(sprite->m_index);
}

void F_SpriteSetBboxMode(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    const int32_t mode = Arg_GetInt32(args, 1);
    // The refusal applies to skeleton sprites alone; bitmap sprites may be set to the automatic
    // mode.
    if (IsSkeleton(sprite) && mode == SPRITE_BBOX_AUTOMATIC) {
        RaiseScriptErrorText("sprite_set_bbox_mode: bboxmode_automatic cannot be set on Spine sprites (except via the IDE)");
        return;
    }
    sprite->SetBoundingBoxMode(mode);
    Room_InvalidateSpriteMasks(sprite->m_index);
}

void F_SpriteSetBbox(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    sprite->SetBoundingBox(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
    Room_InvalidateSpriteMasks(sprite->m_index);
}

// ---- speed and the texture residency settings without effect ----

// A sprite driven by its own sequence plays at the sequence's speed, so
// that is the one scripts read and change.
void F_SpriteGetSpeed(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1,
                   [](const CSprite& s) { return s.m_sequence != nullptr ? s.m_sequence->m_playbackSpeed : s.m_playbackSpeed; });
}

void F_SpriteGetSpeedType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultOfSprite(result, SpriteArg(args, 0), -1,
                   [](const CSprite& s) { return s.m_sequence != nullptr ? s.m_sequence->m_playbackSpeedType : s.m_playbackSpeedType; });
}

// Stores the speed and its type in the sprite and, if it has a sequence, in the sequence as well.
// F_SpriteGetSpeed and F_SpriteGetSpeedType prefer the sequence, so without the second write a
// script would read back the old values.
void F_SpriteSetSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CSprite* sprite = SpriteArg(args, 0);
    if (sprite == nullptr) return;
    sprite->m_playbackSpeed = Arg_GetFloat(args, 1);
    sprite->m_playbackSpeedType = Arg_GetInt32(args, 2);
    if (sprite->m_sequence == nullptr) return;
    sprite->m_sequence->m_playbackSpeed = sprite->m_playbackSpeed;
    sprite->m_sequence->m_playbackSpeedType = sprite->m_playbackSpeedType;
}

void F_SpriteGetTpe(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, 0);
    // The sprite found is not used: the answer is 0 whichever sprite is named.
    SpriteArg(args, 0);
    if (Value_Kind(&args[1]) != VALUE_REAL) RaiseScriptError("%s argument %d should be a Real!", "sprite_get_tpe", 1);
}

// Sprites keep no cache of their own: the sizes change nothing.
void F_SpriteSetCacheSize(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignReal(&result, 0); }
