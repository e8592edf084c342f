/*
 * Implements the script built-ins that draw sprites and look up their textures, page placement and
 * convex outline. A script call arrives as an argument array, which is resolved to a sub-image and
 * a CSprite, checked against the sprite kinds that form refuses, and handed to a draw method of
 * CSprite. The direct forms take plain numbers and skip the argument reading, but they report a
 * negative sub-image given outside an instance, where the script draws pass it on. The draws share
 * g_DrawingInstance, which names the instance whose own sprite is being drawn for the length of
 * that draw.
 */
#include "function/Function_Graphics_Sprite.h"

#include <cmath>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "object/Instance.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_ConvexHull.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kSpriteKindSWF = 1;
constexpr int32_t kSpriteKindVector = 3;

// Both kinds are handled alike here: the part, general and pos draws and the texture lookup refuse
// them, while the plain, stretched and tiled draws let them through.
bool IsVectorKind(const CSprite* sprite) { return sprite->m_kind == kSpriteKindSWF || sprite->m_kind == kSpriteKindVector; }

int32_t SpriteIndexArg(const RValue* args) { return Arg_GetRef(args, 0, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false, false); }

// Position 1, read first: a negative sub-image from an instance is its own
// image index; from anything else it goes on to the sprite unchanged.
float SubImageArg(CInstance* self, const RValue* args)
{
    // The sign is tested on the float, so -0.5 is replaced just as -1 is: an instance at image
    // index 2.5 gets 2.5 for either. Outside an instance -1 stays -1.
    const float subImage = Arg_GetFloat(args, 1);
    return subImage < 0 && IsInstance(self) ? self->GetImageIndex() : subImage;
}

// What a kind-checked built-in refuses, named after it.
struct KindMessages {
    const char* vector; // null: vector sprites are drawn
    const char* skeleton;
};

// The sprite of argument 0 when it may be drawn; null after the report.
CSprite* CheckedSprite(const RValue* args, const KindMessages& messages)
{
    // Each refusal is reported here and then gives null, so callers test the pointer and need no
    // report of their own. A null message switches off the check for its kind, which lets forms
    // with different limits share this function. The missing-sprite test has to come first because
    // the kind checks read the sprite.
    const int32_t index = SpriteIndexArg(args);
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) {
        RaiseScriptError("Unable to render sprite %d\n", index);
        return nullptr;
    }
    if (messages.vector != nullptr && IsVectorKind(sprite)) {
        RaiseScriptErrorText(messages.vector);
        return nullptr;
    }
    if (messages.skeleton != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON) {
        RaiseScriptErrorText(messages.skeleton);
        return nullptr;
    }
    return sprite;
}

// With both messages null, vector and skeleton sprites pass and only a missing sprite is refused.
CSprite* PlainSprite(const RValue* args) { return CheckedSprite(args, {nullptr, nullptr}); }

// The tiled forms repeat over the whole room.
void DrawTiled(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale, uint32_t colour, float alpha)
{
    // The area runs from 0, 0 to the room's width and height. g_RunRoom is read without a test, so
    // a caller must have returned already when there is no room.
    sprite->DrawTiled(subImage, x, y, xscale, yscale, true, true, 0, 0, float(g_RunRoom->m_width), float(g_RunRoom->m_height), colour, alpha);
}

// Marks self as the drawing instance while its own sprite is drawn.
class DrawingInstanceScope {
public:
    // The member is initialised before the body overwrites the global, so the old value is kept.
    // Scopes can therefore nest: after an inner scope for B ends, the global names A again, also
    // when the block is left early.
    explicit DrawingInstanceScope(CInstance* instance) : m_previous(g_DrawingInstance) { g_DrawingInstance = instance; }
    ~DrawingInstanceScope() { g_DrawingInstance = m_previous; }
    // A copy would put the old instance back a second time, possibly in the middle of a later
    // draw.
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;

private:
    CInstance* m_previous;
};

void DrawSpriteExt(CInstance* self, int32_t index, CSprite* sprite, float subImage, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha)
{
    // When the sprite is not the instance's own, the mark is set to null rather than left alone,
    // so an outer drawing instance is not taken for this sprite. With i_spriteindex 5, drawing
    // sprite 5 marks self and drawing sprite 6 clears the mark until the draw ends.
    DrawingInstanceScope scope(IsInstance(self) && self->i_spriteindex == index ? self : nullptr);
    sprite->Draw(subImage, x, y, xscale, yscale, angle, colour, alpha);
}

} // namespace

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    // The position is read after the sprite has passed, so a missing sprite ends the call with
    // arguments 2 and 3 unread.
    if (CSprite* sprite = PlainSprite(args)) sprite->DrawSimple(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = PlainSprite(args);
    if (sprite == nullptr) return;
    // The comparison with the instance's sprite uses the index held by the resolved sprite, not
    // the raw argument value.
    DrawSpriteExt(self, sprite->m_index, sprite, subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                  Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetUInt32(args, 7), Arg_GetFloat(args, 8));
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = CheckedSprite(args, {nullptr, "draw_sprite_stretched: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    // White and the current draw alpha fill the two places that the _ext form reads from arguments
    // 6 and 7.
    sprite->DrawStretched(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), kWhite,
                          Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = CheckedSprite(args, {nullptr, "draw_sprite_stretched_ext: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    sprite->DrawStretched(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                          Arg_GetUInt32(args, 6), Arg_GetFloat(args, 7));
}

// Without a room the tiled forms do nothing at all, not even a report.
void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (g_RunRoom == nullptr) return;
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = CheckedSprite(args, {nullptr, "draw_sprite_tiled: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    // Scale 1, white and the current draw alpha make this the _ext form with its arguments 4 to 7
    // fixed.
    DrawTiled(sprite, subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), 1, 1, kWhite, Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (g_RunRoom == nullptr) return;
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = CheckedSprite(args, {nullptr, "draw_sprite_tiled_ext: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    DrawTiled(sprite, subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
              Arg_GetUInt32(args, 6), Arg_GetFloat(args, 7));
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite = CheckedSprite(args, {"draw_sprite_part: not supported for vector sprites", "draw_sprite_part: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    // Arguments 2 to 7 have the same places in the _ext form, which reads the scale, colour and
    // alpha fixed here from arguments 8 to 11.
    sprite->DrawPart(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                     Arg_GetFloat(args, 7), 1, 1, kWhite, Draw_GetAlpha());
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite =
        CheckedSprite(args, {"draw_sprite_part_ext: not supported for vector sprites", "draw_sprite_part_ext: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    sprite->DrawPart(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                     Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9), Arg_GetUInt32(args, 10), Arg_GetFloat(args, 11));
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    CSprite* sprite =
        CheckedSprite(args, {"draw_sprite_general: not supported for vector sprites", "draw_sprite_general: not supported for skeleton based sprites"});
    if (sprite == nullptr) return;
    // One colour per corner, kept in argument order. They sit between the last geometry argument,
    // 10, and the alpha, 15, so moving one argument shifts the others.
    const uint32_t corners[4] = {Arg_GetUInt32(args, 11), Arg_GetUInt32(args, 12), Arg_GetUInt32(args, 13), Arg_GetUInt32(args, 14)};
    sprite->DrawGeneral(subImage, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6),
                        Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9), Arg_GetFloat(args, 10), corners, Arg_GetFloat(args, 15));
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const float subImage = SubImageArg(self, args);
    // The checks are written out instead of going through CheckedSprite because the report for a
    // missing sprite has its own text, without the index.
    CSprite* sprite = Sprite_Get(SpriteIndexArg(args));
    if (sprite == nullptr) return RaiseScriptErrorText("Trying to draw non-existing sprite.");
    if (IsVectorKind(sprite)) return RaiseScriptErrorText("draw_sprite_pos: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON) return RaiseScriptErrorText("draw_sprite_pos: not supported for skeleton based sprites");
    float corners[8];
    // Eight floats from arguments 2 to 9, two for each of four corners; the alpha therefore
    // follows at 10.
    for (int32_t i = 0; i < 8; ++i) corners[i] = Arg_GetFloat(args, 2 + i);
    sprite->DrawPos(subImage, corners, 0xFFFFFFFFu, Arg_GetFloat(args, 10));
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int32_t, RValue*) { F_DrawSelf_Direct(self); }

void F_DrawSelf_Direct(CInstance* self)
{
    if (!IsInstance(self)) return RaiseScriptErrorText("draw_self() can only be called from an instance\n");
    // An instance without a sprite is an ordinary case here and draws nothing, with no report,
    // unlike the forms that are given a sprite index.
    CSprite* sprite = Sprite_Get(self->i_spriteindex);
    if (sprite == nullptr) return;
    // The carry of an animation wrap is drawn once, by the first draw.
    const float subImage = self->GetImageIndex() + self->i_imageWrapCarry;
    // Cleared only after it has been added above. With an image index of 0.2 and a carry of 4, the
    // first draw uses 4.2 and a second draw at the same index uses 0.2. When there is no sprite
    // the function has already returned, so the carry is kept.
    self->i_imageWrapCarry = 0;
    g_DrawingInstance = self;
    sprite->Draw(subImage, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle, self->i_imageblend,
                 self->i_imagealpha);
    g_DrawingInstance = nullptr;
}

namespace {

// The direct forms take a resolved negative sub-image only from an
// instance: elsewhere there is no image index to draw.
bool DirectSubImage(CInstance* self, float* subImage, const char* message)
{
    // Zero and above go through untouched. Otherwise the caller's variable is overwritten in
    // place, so the caller must use it only after this returns true.
    if (*subImage >= 0) return true;
    if (!IsInstance(self)) {
        RaiseScriptErrorText(message);
        return false;
    }
    *subImage = self->GetImageIndex();
    return true;
}

CSprite* DirectSprite(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    // The report is made here, so callers just skip the draw on null. No sprite kind is refused on
    // this path.
    if (sprite == nullptr) RaiseScriptError("Unable to render sprite %d\n", index);
    return sprite;
}

} // namespace

void F_DrawSprite_Direct(CInstance* self, int32_t index, float subImage, float x, float y)
{
    // The sub-image is settled before the sprite is looked up, so a call that is wrong in both
    // ways reports the sub-image alone.
    if (!DirectSubImage(self, &subImage, "draw_sprite() can only be called with a negative index from an instance\n")) return;
    if (CSprite* sprite = DirectSprite(index)) sprite->DrawSimple(subImage, x, y);
}

void F_DrawSpriteExt_Direct(CInstance* self, int32_t index, float subImage, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha)
{
    if (!DirectSubImage(self, &subImage, "draw_sprite_ext() can only be called with a negative index from an instance\n")) return;
    // The mask keeps the low 24 bits of the colour: 0xFF102030 is drawn as 0x102030. Opacity comes
    // from the separate alpha.
    if (CSprite* sprite = DirectSprite(index)) DrawSpriteExt(self, index, sprite, subImage, x, y, xscale, yscale, angle, colour & 0xFFFFFFu, alpha);
}

void F_SpriteGetTexture_Direct(RValue& result, int32_t index, float subImage)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return RaiseScriptErrorText("Trying to get texture from non-existing sprite.");
    if (IsVectorKind(sprite)) return RaiseScriptErrorText("sprite_get_texture: not supported for vector sprites");
    if (sprite->m_kind == SPRITE_KIND_SKELETON) return RaiseScriptErrorText("sprite_get_texture: not supported for skeleton based sprites");
    // The old value is released only after the checks, so a refused call leaves result as it was.
    // It has to happen before kind and ptr are overwritten, since afterwards nothing would lead to
    // what the value held.
    Value_Free(&result);
    result.kind = VALUE_PTR;
    // A sprite without frames names no texture: the handle -1.
    result.ptr = sprite->m_numb < 1 ? reinterpret_cast<void*>(intptr_t(-1)) : const_cast<TexturePageEntry*>(sprite->GetTexture(int32_t(subImage)));
}

void F_SpriteGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t sprite = Arg_GetRefChecked(args, 0, REFTYPE_SPRITE, nullptr, true, false);
    // The conversion through int32_t drops the fraction toward zero, so 2.9 asks for frame 2 and
    // -0.5 for frame 0.
    F_SpriteGetTexture_Direct(result, sprite, float(int32_t(Arg_GetReal(args, 1))));
}

// Where one frame lies on its texture page: the page's u and v of its
// edges, then its trimmed placement, the kept part's offset and its size as
// fractions of the frame.
void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const int32_t index = Arg_GetRefChecked(args, 0, REFTYPE_SPRITE, nullptr, true, false);
    float subImage = float(int32_t(Arg_GetReal(args, 1)));
    if (!DirectSubImage(self, &subImage, "sprite_get_uvs() can only be called with a negative index from an instance\n")) return;
    // The argument is whole by now, but an image index taken from the instance may not be. Floor
    // turns 2.7 into 2 and -0.5 into -1, which the wrap below then makes the last frame.
    subImage = std::floor(subImage);
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return RaiseScriptErrorText("Trying to get texture from non-existing sprite.");
    if (sprite->m_kind != 0) return RaiseScriptErrorText("sprite_get_uvs: not supported for non-bitmap sprites");
    const TexturePageEntry* entry = nullptr;
    // The count test also keeps the remainder below from dividing by zero.
    if (sprite->m_numb > 0 && sprite->m_frameEntries != nullptr) {
        // The remainder takes the sign of the dividend, so negatives need the extra step. With 4
        // frames, 6 gives 2, while -1 gives -1 and then 3.
        int32_t frame = int32_t(subImage) % sprite->m_numb;
        if (frame < 0) frame += sprite->m_numb;
        // Frames past the entries the sprite holds have no placement.
        entry = frame < sprite->m_frameEntryCount ? sprite->m_frameEntries[frame] : nullptr;
    }
    double uvs[8];
    // The buffer starts uninitialised and all eight values are copied into the array, so this call
    // has to fill every one, for a null entry too.
    TexturePage_EntryUVs(entry, uvs);
    Array_CreateFromReals(&result, uvs, 8);
}

bool F_SurfaceSetTarget_Direct(int32_t id, int32_t depthId) { return Surface_SetTarget(0, id, depthId == -1 ? id : depthId); }

namespace {

// An undefined argument counts as absent.
int32_t HullIntArg(int32_t argc, const RValue* args, int32_t n, int32_t absent)
{
    // The count is tested before args[n] is touched, because a shorter call has no such element.
    return argc > n && args[n].kind != VALUE_UNDEFINED ? Arg_GetInt32(args, n) : absent;
}

} // namespace

void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Checked before the first argument is read, since a call with none has no args[0].
    if (argc < 1 || argc > 3) {
        RaiseScriptError("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
        return;
    }
    const int32_t sprite = Arg_GetRefChecked(args, 0, REFTYPE_SPRITE, nullptr, true, false);
    // Left out or undefined, the second argument becomes -1 and the third 0. A call with a sprite,
    // undefined and 10 therefore passes -1 and 10.
    const std::vector<HullPoint> hull = Sprite_ConvexHull(sprite, HullIntArg(argc, args, 1, -1), HullIntArg(argc, args, 2, 0));
    Array_NewResult(result);
    // Runs on across points, so point n lands at 2n and 2n + 1: (1, 2) and (3, 4) become [1, 2, 3,
    // 4]. An empty hull stores nothing.
    int32_t at = 0;
    for (const HullPoint& point : hull) {
        for (const float coordinate : {point.x, point.y}) {
            // A real holds nothing that needs releasing, so the element is not freed after it is
            // stored.
            RValue element;
            Value_InitReal(&element, double(coordinate));
            Array_StoreElement(&result, &element, nullptr, at++);
        }
    }
}
