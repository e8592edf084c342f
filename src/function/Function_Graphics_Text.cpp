/*
 * Implements the script built-ins that draw and measure text, set and read the text state, and
 * query or tune fonts. The drawing forms differ mainly in where their arguments sit, so they map
 * positions onto a few GR_Text_ calls, with -1 standing in for a separation or width the script
 * did not give. The current font and alignments are kept behind GR_Text_ and are reached through
 * its setters and getters. The font built-ins turn their first argument into a CFontQN and stop
 * when there is none. Structs and arrays for scripts are built in local values, attached to their
 * parent and then released.
 */
#include "function/Function_Graphics_Text.h"

#include <cmath>
#include <cstdio>

#include "base/Text_UTF8.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "font/Font_Main.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Both bounds are inclusive: F_FontSDFSpread accepts 2 and 32 and turns away 1 and 33.
constexpr int32_t kSmallestSpread = 2;
constexpr int32_t kLargestSpread = 32;

// The font, or the built-in's runtime error.
CFontQN* FontOrRaise(const RValue* args, int32_t n, const char* message)
{
    CFontQN* font = Font_Get(FontArg(args, n));
    // Null is still returned after the error, so callers test for it before they touch the font.
    if (font == nullptr) RaiseScriptErrorText(message);
    return font;
}

// Converts a script real to an int32_t without the undefined behaviour of casting a double that is
// out of range. In-range values are cut toward zero, so -1.9 becomes -1, while 3e9 becomes
// INT32_MAX.
int32_t ClampedInt(double v)
{
    // The comparison is negated so that NaN, which fails every ordered comparison, lands here too:
    // NaN gives 0 and a value that is too low gives INT32_MIN.
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// Gives the position of the font's image on its texture page. Adding it to a glyph's x and y turns
// them into page coordinates; a font without an entry gets 0, 0 and its glyph positions stay as
// they are.
void EntryOffset(const CFontQN* font, int32_t* x, int32_t* y)
{
    *x = font->m_entry != nullptr ? font->m_entry->sourceX : 0;
    *y = font->m_entry != nullptr ? font->m_entry->sourceY : 0;
}

// Builds one glyph's struct and stores it in glyphs under the glyph's own character as the key.
// The position is the glyph's index in the font's table, which GlyphChar needs to find that
// character.
void AddGlyphMember(ZBObjectBase* glyphs, const CFontQN* font, const FontGlyph* g, int32_t position)
{
    char key[16];
    const int length = UTF8_EncodeToBuffer(key, font->GlyphChar(position));
    // The encoder's length is used to end the string; a UTF-8 character takes at most four bytes,
    // so the buffer has ample room for it.
    key[length] = 0;
    // Character 0 would make an empty key, so such a glyph is named after its table position
    // instead, for example NP3 at position 3.
    if (key[0] == 0) std::snprintf(key, sizeof key, "NP%d", position);
    RValue member;
    NewStruct(&member);
    ZBObjectBase* out = member.obj;
    // A sprite font's glyph publishes a single member, char, filled from w; the position, size and
    // kerning members are written only for the other fonts.
    if (font->m_sprite >= 0) {
        out->SetMemberReal("char", double(g->w), VALUE_FLAGS_ALL);
    } else {
        int32_t ex = 0, ey = 0;
        EntryOffset(font, &ex, &ey);
        const struct {
            const char* key;
            int32_t value;
        } rows[] = {{"char", g->ch}, {"x", g->x + ex}, {"y", g->y + ey}, {"w", g->w}, {"h", g->h},
                    {"shift", g->shift}, {"offset", g->offset}, {"yoffset", g->yoffset}};
        for (const auto& row : rows) out->SetMemberReal(row.key, double(row.value), VALUE_FLAGS_ALL);
        // The kerning member is present only when the glyph has pairs, so scripts have to allow
        // for its absence.
        if (g->kerningCount > 0) {
            RValue pairs;
            Value_InitUnset(&pairs);
            RefArray* array = Array_NewResult(pairs);
            // Each pair takes two consecutive items in one flat array: three pairs give six items,
            // with pair i at 2i and 2i + 1.
            Array_Resize(array, g->kerningCount * 2);
            for (int32_t i = 0; i < g->kerningCount * 2; ++i) Value_AssignReal(&array->items[i], double(g->PairWord(i)));
            out->SetMemberValue("kerning", &pairs, VALUE_FLAGS_ALL);
            Value_Free(&pairs);
        }
    }
    glyphs->SetMemberValue(key, &member, VALUE_FLAGS_ALL);
    // The local value is released once it has been handed to the parent struct, as with the
    // kerning pairs above.
    Value_Free(&member);
}

// The fields scripts read through font_get_info.
void FillInfo(ZBObjectBase* out, const CFontQN* font)
{
    out->SetMemberReal("ascenderOffset", font->m_ascenderOffset, VALUE_FLAGS_ALL);
    out->SetMemberReal("ascender", font->m_ascender, VALUE_FLAGS_ALL);
    out->SetMemberReal("size", font->GetSize(), VALUE_FLAGS_ALL);
    // The reference packs its type into the high 32 bits and the sprite index into the low 32.
    // Casting the index to uint32_t first keeps a negative one from sign-extending over the type:
    // -1 fills just the low half with 0xFFFFFFFF.
    out->SetMemberRef("spriteIndex", int64_t(uint64_t(uint32_t(REFTYPE_SPRITE)) << 32 | uint32_t(font->m_sprite)), VALUE_FLAGS_ALL);
    // A font with an entry reports that entry's page; otherwise its own texture page is used.
    out->SetMemberReal("texture", font->m_entry != nullptr ? font->m_entry->page : font->m_texturePage, VALUE_FLAGS_ALL);
    out->SetMemberString("name", font->GetName() != nullptr ? font->GetName() : "", VALUE_FLAGS_ALL);
    out->SetMemberBool("bold", font->IsBold(), VALUE_FLAGS_ALL);
    out->SetMemberBool("italic", font->IsItalic(), VALUE_FLAGS_ALL);
    out->SetMemberBool("freetype", font->IsFreeType(), VALUE_FLAGS_ALL);
    out->SetMemberReal("sdfSpread", font->GetSDFSpread(), VALUE_FLAGS_ALL);
    out->SetMemberBool("sdfEnabled", font->IsSDFEnabled(), VALUE_FLAGS_ALL);
    out->SetMemberBool("effectsEnabled", font->m_effectsEnabled, VALUE_FLAGS_ALL);
    RValue effects;
    Value_InitUnset(&effects);
    font->GetEffects(&effects);
    out->SetMemberValue("effectParams", &effects, VALUE_FLAGS_ALL);
    Value_Free(&effects);
}

} // namespace

// ---- drawing and measuring --------------------------------------------------------

void F_DrawText(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The two -1 values sit where F_DrawTextExt passes the script's line separation and wrap
    // width.
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1);
}

void F_DrawTextExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_Draw(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}

namespace {

// Four corner colours and the alpha from argument `first` on.
struct Gradient {
    uint32_t c[4];
    float alpha;
};
// Consumes five arguments in a row: with first = 3, the colours are arguments 3 to 6 and the alpha
// is argument 7.
Gradient GradientArgs(const RValue* args, int32_t first)
{
    Gradient g;
    // Colours are read as signed integers and then cast, which keeps their bit pattern.
    for (int32_t i = 0; i < 4; ++i) g.c[i] = uint32_t(Arg_GetInt32(args, first + i));
    g.alpha = Arg_GetFloat(args, first + 4);
    return g;
}

// Serves both colour forms. The position and text are always arguments 0 to 2, but the colours
// start at 3 in the short form and at 5 in the extended one, where separation and width take 3 and
// 4.
void DrawColourFrom(const RValue* args, int32_t separation, int32_t width, int32_t coloursAt)
{
    const Gradient g = GradientArgs(args, coloursAt);
    GR_Text_DrawColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), separation, width, g.c[0], g.c[1], g.c[2],
                       g.c[3], g.alpha);
}

void DrawTransformedColourFrom(const RValue* args, int32_t separation, int32_t width, int32_t scalesAt)
{
    // Three transform values come before the colours. With scalesAt = 5 they are arguments 5 to 7,
    // the colours 8 to 11 and the alpha 12.
    const Gradient g = GradientArgs(args, scalesAt + 3);
    GR_Text_DrawTransformedColour(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), separation, width,
                                  Arg_GetFloat(args, scalesAt), Arg_GetFloat(args, scalesAt + 1), Arg_GetFloat(args, scalesAt + 2), g.c[0],
                                  g.c[1], g.c[2], g.c[3], g.alpha);
}

} // namespace

void F_DrawTextColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { DrawColourFrom(args, -1, -1, 3); }

void F_DrawTextExtColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    DrawColourFrom(args, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), 5);
}

void F_DrawTextTransformed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), -1, -1, Arg_GetFloat(args, 3),
                            Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

void F_DrawTextExtTransformed(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Text_DrawTransformed(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetString(args, 2), Arg_GetInt32(args, 3),
                            Arg_GetInt32(args, 4), Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
}

void F_DrawTextTransformedColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { DrawTransformedColourFrom(args, -1, -1, 3); }

void F_DrawTextExtTransformedColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    DrawTransformedColourFrom(args, Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), 5);
}

// The short forms measure a private copy: the text reader's scratch may be
// reused while the lines are split.
void F_StringWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    char* copy = MemoryManager_StrDup(Arg_GetString(args, 0));
    const int32_t width = GR_Text_Width(copy, -1, -1);
    // The copy is owned here and can go as soon as the width is known, since only the number is
    // returned.
    MEM_FREE(copy);
    Result_SetReal(result, width);
}

void F_StringHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    char* copy = MemoryManager_StrDup(Arg_GetString(args, 0));
    const int32_t height = GR_Text_Height(copy, -1, -1);
    MEM_FREE(copy);
    Result_SetReal(result, height);
}

void F_StringWidthExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    // Separation and width are clamped rather than cast, so a script may pass a huge real such as
    // 1e10 as the width and get INT32_MAX.
    Result_SetReal(result, GR_Text_Width(text, ClampedInt(Arg_GetReal(args, 1)), ClampedInt(Arg_GetReal(args, 2))));
}

void F_StringHeightExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    Result_SetReal(result, GR_Text_Height(text, ClampedInt(Arg_GetReal(args, 1)), ClampedInt(Arg_GetReal(args, 2))));
}

// ---- the text state -----------------------------------------------------------------

void F_DrawSetFont_Direct(int32_t font) { GR_Text_SetFont(font); }
// The _Direct setters take a plain integer instead of an argument array. The script built-ins
// below go through them, so both kinds of caller share one path to the text state.
void F_DrawSetHalign_Direct(int32_t value) { GR_Text_SetHAlign(value); }
void F_DrawSetValign_Direct(int32_t value) { GR_Text_SetVAlign(value); }

void F_DrawSetFont(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Reduces the font reference to its bare index; F_DrawGetFont wraps the index in a font
    // reference again on the way out.
    F_DrawSetFont_Direct(int32_t(Arg_GetRefIndex(args, 0, REFTYPE_FONT, false)));
}

void F_DrawGetFont(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignRef(&result, REFTYPE_FONT, GR_Text_GetFont()); }

void F_DrawSetHalign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { F_DrawSetHalign_Direct(Arg_GetInt32(args, 0)); }
void F_DrawGetHalign(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, GR_Text_GetHAlign()); }
void F_DrawSetValign(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { F_DrawSetValign_Direct(Arg_GetInt32(args, 0)); }
void F_DrawGetValign(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, GR_Text_GetVAlign()); }

// ---- font queries -------------------------------------------------------------------

namespace {
// Shared by the texture, UV and glyph caching built-ins, so a missing font reads the same in all
// three.
constexpr const char* kNoTextureFont = "trying to get texture from non-existing font";
}

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set before the lookup so that a missing font leaves -1 next to the error.
    Result_SetReal(result, -1);
    const CFontQN* font = FontOrRaise(args, 0, kNoTextureFont);
    if (font == nullptr) return;
    // The texture number travels in the pointer field, widened through intptr_t to pointer size,
    // and the kind is changed to match.
    result.ptr = reinterpret_cast<void*>(intptr_t(font->GetTexture()));
    result.kind = VALUE_PTR;
}

void F_FontGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    const CFontQN* font = FontOrRaise(args, 0, kNoTextureFont);
    if (font == nullptr) return;
    // The full range 0, 0, 1, 1 is the answer when the font has no entry, the page has no record
    // or the page has a zero size.
    float uvs[4] = {0, 0, 1, 1};
    const TexturePageEntry* e = font->m_entry;
    const TexturePage* page = e != nullptr ? TexturePage_GetRecord(e->page) : nullptr;
    // The size tests guard the divisions below, which would otherwise give infinities or NaN.
    if (page != nullptr && page->width != 0 && page->height != 0) {
        const float pw = float(page->width), ph = float(page->height);
        // Left, top, right and bottom are fractions of the page size. An entry at 256, 128 sized
        // 128 by 64 on a 1024 by 512 page gives 0.25, 0.25, 0.375, 0.375.
        uvs[0] = float(e->sourceX) / pw;
        uvs[1] = float(e->sourceY) / ph;
        uvs[2] = float(e->sourceX + e->sourceWidth) / pw;
        uvs[3] = float(e->sourceY + e->sourceHeight) / ph;
    }
    RefArray* array = Array_NewResult(result);
    Array_Resize(array, 4);
    for (int32_t i = 0; i < 4; ++i) Value_AssignReal(&array->items[i], double(uvs[i]));
}

void F_FontCacheGlyph(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CFontQN* font = FontOrRaise(args, 0, kNoTextureFont);
    if (font == nullptr) return;
    const FontGlyph* g = font->FindGlyph(uint32_t(Arg_GetInt32(args, 1)), true);
    // When no glyph is found the built-in returns without an error and leaves the result as it
    // was.
    if (g == nullptr) return;
    int32_t ex = 0, ey = 0;
    EntryOffset(font, &ex, &ey);
    Value_Free(&result);
    NewStruct(&result);
    // These are page coordinates, shifted by the entry's position just like the x and y in the
    // font_get_info glyph structs.
    result.obj->SetMemberReal("x", g->x + ex, VALUE_FLAGS_ALL);
    result.obj->SetMemberReal("y", g->y + ey, VALUE_FLAGS_ALL);
}

void F_FontGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CFontQN* font = Font_Get(FontArg(args, 0));
    // Unlike most of the font queries here, a missing font raises no error and leaves the result
    // untouched, so the lookup avoids FontOrRaise.
    if (font == nullptr) return;
    Value_Free(&result);
    NewStruct(&result);
    FillInfo(result.obj, font);
    RValue glyphs;
    NewStruct(&glyphs);
    for (int32_t i = 0; i < font->m_glyphCount; ++i) {
        // The table may have empty slots, which are skipped. The slot index is passed on
        // unchanged, since a count of the filled slots would pair glyphs with the wrong
        // characters.
        if (font->m_glyphs[i] != nullptr) AddGlyphMember(glyphs.obj, font, font->m_glyphs[i], i);
    }
    result.obj->SetMemberValue("glyphs", &glyphs, VALUE_FLAGS_ALL);
    Value_Free(&glyphs);
}

void F_FontGetSDFEnabled(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set first so that a missing font answers 0 besides raising the error.
    Result_SetReal(result, 0);
    const CFontQN* font = FontOrRaise(args, 0, "font_get_sdf_enabled() - font not found");
    if (font != nullptr) Result_SetReal(result, font->IsSDFEnabled() ? 1 : 0);
}

void F_FontGetSDFSpread(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    const CFontQN* font = FontOrRaise(args, 0, "font_get_sdf_spread() - font not found");
    if (font != nullptr) Result_SetReal(result, font->GetSDFSpread());
}

void F_FontEnableSDF(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CFontQN* font = FontOrRaise(args, 0, "font_enable_sdf() - font not found");
    if (font == nullptr) return;
    // Only FreeType fonts can switch at run time; for others the error is raised and the font
    // keeps its mode.
    if (!font->IsFreeType()) {
        RaiseScriptErrorText("font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added "
                             "using font_add()");
        return;
    }
    font->EnableSDF(Arg_GetBool(args, 1));
}

void F_FontSDFSpread(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CFontQN* font = FontOrRaise(args, 0, "font_sdf_spread() - font not found");
    if (font == nullptr) return;
    if (!font->IsFreeType()) {
        RaiseScriptErrorText("font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()");
        return;
    }
    const int32_t spread = Arg_GetInt32(args, 1);
    // A spread out of range is only reported on the console: no script error is raised and the
    // font keeps its old value.
    if (spread < kSmallestSpread || spread > kLargestSpread) {
        g_OutputConsole.Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n", spread,
                               kSmallestSpread, kLargestSpread);
        return;
    }
    font->SetSDFSpread(spread);
}

void F_FontEnableEffects(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CFontQN* font = Font_Get(Arg_GetInt32(args, 0));
    if (font == nullptr) {
        RaiseScriptErrorText("font_enable_effects() - font not found");
        return;
    }
    // The switch is applied whether or not effect parameters follow.
    font->m_effectsEnabled = Arg_GetBool(args, 1);
    // The count is tested before args[2] is read. Without a struct there, SetEffects is not
    // called, so a script can toggle the effects without supplying parameters.
    if (argc > 2 && Value_Kind(&args[2]) == VALUE_OBJECT) font->SetEffects(args[2].obj);
}
