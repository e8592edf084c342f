/*
 * Splits UTF-8 text into lines and draws or measures them with the current font, plain, in
 * gradient colours, or scaled and rotated. A split decodes the text into one buffer, writes
 * terminators into it, selects the font and fills a list of lines pointing into that buffer; the
 * draw functions then align each line and pass it to the font, which emits sprites or textured
 * quads glyph by glyph. Text items follow a separate layout with word wrapping, justification and
 * paragraph spacing. Distance field fonts are wrapped in a begin and end pair that swaps shader
 * and sampler state, with a preceding pass for the drop shadow.
 */
#include "graphics/Graphics_Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Colour.h"
#include "base/Text_UTF8.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// Stands in for the width when there is no wrapping, so comparisons against it do not cut a line.
constexpr int32_t kNoWrap = 10000000;
constexpr uint32_t kCR = 13, kLF = 10, kSpace = 32;
constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = 0.017453292f;

// The font field is the index asked for, -1 for the built-in font. The active pointer is the font
// resolved by the last GR_Text_SelectFont, and that is what the draw functions use.
struct TextState {
    int32_t font = -1;
    int32_t halign = 0;
    int32_t valign = 0;
    CFontQN* active = nullptr;
    CFontQN* builtin = nullptr;
};
TextState s_text;

// Corners top-left, top-right, bottom-right, bottom-left.
struct Quad {
    float x[4];
    float y[4];
};

// Built on first need and kept until GR_Text_Shutdown, which deletes it.
CFontQN* DefaultFont()
{
    if (s_text.builtin == nullptr) s_text.builtin = new CFontQN(g_BuiltinFontRecord);
    return s_text.builtin;
}

// The decoded text of one call, zero-terminated, with room for `extra`
// inserted code points.
uint32_t* DecodeText(const char* text, int32_t* length, int32_t factor)
{
    int32_t n = 0;
    for (const char* p = text; *p != 0; p = UTF8_Next(p)) ++n;
    auto* cp = static_cast<uint32_t*>(MEM_ALLOC(size_t(n) * size_t(factor) * 4 + 4));
    const char* p = text;
    for (int32_t i = 0; i < n; ++i) cp[i] = UTF8_DecodeChar(&p);
    cp[n] = 0;
    *length = n;
    return cp;
}

// The line stores a pointer into the decoded buffer, not a copy, so it is valid for as long as the
// list keeps its codePoints.
void AddLine(TStringList* lines, const uint32_t* text)
{
    TStringLine fields{};
    fields.text = text;
    TStringList_Append(lines, fields);
}

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }
// CR LF and LF CR count as one break, while two equal characters in a row are two breaks with an
// empty line between them.
bool IsPair(uint32_t remembered, uint32_t c) { return (remembered == kCR && c == kLF) || (remembered == kLF && c == kCR); }

// The page a font's glyphs draw from, resident, or null.
TexturePage* GlyphPage(const CFontQN* font)
{
    const int32_t page = font->DrawPage();
    if (page < 0) return nullptr;
    TexturePage* p = TexturePage_Get(page, false, false, false, false);
    return p != nullptr && p->texture != nullptr ? p : nullptr;
}

// The uv array holds left, top, right, bottom; it is spread here over the corner order of the
// quad.
void EmitGlyphQuad(const TexturePage* page, const Quad& q, const float uv[4], const uint32_t colours[4])
{
    const float us[4] = {uv[0], uv[2], uv[2], uv[0]};
    const float vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    const float z = float(g_DrawDepth);
    Vertex24 v[4];
    for (int32_t c = 0; c < 4; ++c) v[c] = {us[c], vs[c], colours[c], q.x[c], q.y[c], z};
    VertexBuilder_AddQuad(page->texture, v);
}

// The texture rectangle of a glyph, widened by one texel and the inset.
void GlyphUV(const CFontQN* font, const TexturePage* page, const FontGlyph* g, float k, float uv[4])
{
    const float ex = font->m_entry != nullptr ? float(font->m_entry->sourceX) : 0;
    const float ey = font->m_entry != nullptr ? float(font->m_entry->sourceY) : 0;
    uv[0] = (ex + float(g->x) - 1 - k) * page->texelWidth;
    uv[1] = (ey + float(g->y) - 1 - k) * page->texelHeight;
    uv[2] = (ex + float(g->x) - 1 + float(g->w) + 2 + k) * page->texelWidth;
    uv[3] = (ey + float(g->y) - 1 + float(g->h) + 2 + k) * page->texelHeight;
}

Quad AxisQuad(float left, float top, float right, float bottom) { return {{left, right, right, left}, {top, top, bottom, bottom}}; }

// Fills all four corners from one colour and alpha, so plain text goes through the same quad path
// as gradient text.
void SolidColours(uint32_t colour, float alpha, uint32_t out[4]) { Draw_GetCornerColours(colour, alpha, out); }

// Fonts without an entry draw from the whole page: no inset there.
float InsetOf(const CFontQN* font) { return font->m_entry != nullptr ? font->m_texelInset : 0.0f; }
// A distance field glyph has a border of this many pixels around its shape, so drawers move the
// quad back by it to keep the shape in place.
float SpreadOf(const CFontQN* font) { return font->IsSDFEnabled() ? float(font->GetSDFSpread()) : 0.0f; }

// Effects passed with a draw call win over the ones stored in the font.
const FontEffectParams& EffectsOf(const CFontQN* font, const FontEffectParams* effects) { return effects != nullptr ? *effects : font->m_effects; }

// The corner colours of a glyph of a gradient line: S is the pen's running
// advance, W the line's width (a line of no width takes the start colours).
void GradientColours(float S, float advance, float W, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha, uint32_t out[4])
{
    const float a = W != 0 ? S / W : 0.0f;
    const float b = W != 0 ? (S + advance) / W : 0.0f;
    const uint32_t byte = Colour_AlphaToByte(alpha) << 24;
    out[0] = byte | (Colour_Merge(c1, c2, a) & 0xFFFFFF);
    out[1] = byte | (Colour_Merge(c1, c2, b) & 0xFFFFFF);
    out[2] = byte | (Colour_Merge(c4, c3, b) & 0xFFFFFF);
    out[3] = byte | (Colour_Merge(c4, c3, a) & 0xFFFFFF);
}

// ---- SDF state ----------------------------------------------------------------------

struct SDFShader {
    Shader* shader = nullptr;
    int32_t uniforms[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
SDFShader s_sdf[3];
// The mode whose state is in force, or -1. Font_EndSDF relies on it to know whether there is
// anything to undo.
int32_t s_activeMode = -1;
int32_t s_savedFilter[2] = {0, 0};
int32_t s_savedStage = 0;

const char* const kSDFShaderNames[3] = {"__zb_sdf_shader", "__zb_sdf_effect_shader", "__zb_sdf_blur_shader"};
// Index order matters: Font_BeginSDF addresses uniforms by their position in these rows. Unused
// places are null and end the lookup loop.
const char* const kSDFUniforms[3][9] = {
    {"qn_SDF_Dist_UV"},
    {"qn_SDF_Dist_UV", "qn_SDF_DrawGlow", "qn_SDF_Glow_MinMax", "qn_SDF_Glow_Col", "qn_SDF_DrawOutline", "qn_SDF_Outline_Thresh",
     "qn_SDF_Outline_Col", "qn_SDF_Core_Thresh", "qn_SDF_Core_Col"},
    {"qn_SDF_Blur_MinMax", "qn_SDF_Blur_Col"},
};

// Turns a distance d from the glyph edge, with spread p, into a value to compare the field with.
// The edge itself gives 0.5; with p = 8 a distance of 4 outwards gives 0.25. Distances at or
// beyond the spread are held to 0.001 and 0.9999.
float Threshold(float d, float p)
{
    const float t = 1.0f - (d / (2.0f * p) + 0.5f);
    return t < 0.001f ? 0.001f : t > 0.9999f ? 0.9999f : t;
}

// The count is the number of components sent; the values after it are ignored.
void SetUniform(int32_t location, double a, double b = 0, double c = 0, double d = 0, int32_t count = 4)
{
    const double values[4] = {a, b, c, d};
    if (location >= 0) Shader_SetUniformF(location, count, values);
}

// Sends the channels as fractions of 255, followed by the alpha as given.
void SetColourUniform(int32_t location, uint32_t colour, float alpha)
{
    SetUniform(location, double(Colour_GetRed(colour)) / 255.0, double(Colour_GetGreen(colour)) / 255.0,
               double(Colour_GetBlue(colour)) / 255.0, alpha);
}

// The passes of one draw: the drop shadow (offset) when asked, then the text.
template <typename DrawLines> void RunPasses(CFontQN* font, const FontEffectParams* effects, DrawLines drawLines)
{
    const bool shadow = Font_NeedsShadowPass(font, effects);
    for (int32_t pass = shadow ? 0 : 1; pass < 2; ++pass) {
        const bool sdf = font->IsSDFEnabled();
        if (sdf) Font_BeginSDF(font, pass == 0, effects);
        const FontEffectParams& e = EffectsOf(font, effects);
        drawLines(pass == 0 ? e.dropShadowOffsetX : 0.0f, pass == 0 ? e.dropShadowOffsetY : 0.0f);
        if (sdf) Font_EndSDF();
    }
}

// The lines of a draw call, freed on every exit.
struct SplitText {
    TStringList lines;
    SplitText(const char* text, int32_t width) { GR_Text_SplitLines(text, width, &lines); }
    ~SplitText() { TStringList_Clear(&lines); }
    SplitText(const SplitText&) = delete;
    SplitText& operator=(const SplitText&) = delete;
};

// A negative separation means the font's own line height. Zero is taken as given and puts the
// lines on top of each other.
int32_t SeparationOf(CFontQN* font, int32_t separation) { return separation < 0 ? font->GetLineHeight() : separation; }

} // namespace

// ---- text state -----------------------------------------------------------------------

// The draw colour and alpha belong to the drawing state, which resets them
// itself when the game is prepared.
void GR_Text_Reset()
{
    s_text.font = -1;
    s_text.halign = s_text.valign = 0;
}

// The active pointer is cleared too, since it may point to the built-in font just deleted.
void GR_Text_Shutdown()
{
    GR_Text_Reset();
    delete s_text.builtin;
    s_text.builtin = nullptr;
    s_text.active = nullptr;
}

// An index that does not exist falls back to the built-in font, which is created at this point,
// and is stored as -1.
void GR_Text_SetFont(int32_t index)
{
    if (Font_Exists(index)) {
        s_text.font = index;
        return;
    }
    DefaultFont();
    s_text.font = -1;
}

int32_t GR_Text_GetFont() { return s_text.font; }
// 1 is centre and 2 is right; other values become 0, so the drawing code need not handle anything
// else.
void GR_Text_SetHAlign(int32_t value) { s_text.halign = value == 1 || value == 2 ? value : 0; }
void GR_Text_SetVAlign(int32_t value) { s_text.valign = value == 1 || value == 2 ? value : 0; }
int32_t GR_Text_GetHAlign() { return s_text.halign; }
int32_t GR_Text_GetVAlign() { return s_text.valign; }

// Looks the index up afresh, so a font that has gone since it was set is replaced by the built-in
// one for this draw.
CFontQN* GR_Text_SelectFont()
{
    CFontQN* font = Font_Get(s_text.font);
    s_text.active = font != nullptr ? font : DefaultFont();
    return s_text.active;
}

CFontQN* GR_Text_ActiveFont() { return s_text.active; }

// The no-break spaces 160 and 8199 are left out, so wrapping does not split a line at them. The
// value 0 is included, so a terminator counts as an end of word.
bool Text_IsWhitespace(uint32_t c)
{
    switch (c) {
    case 0: case 9: case 10: case 11: case 12: case 13: case 32: case 133: case 5760: case 6158: case 8232: case 8233: case 8287:
    case 12288: return true;
    default: return (c >= 8192 && c <= 8198) || (c >= 8200 && c <= 8205);
    }
}

int32_t Text_UTF32Length(const uint32_t* text)
{
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// ---- line splitting -------------------------------------------------------------------

void GR_Text_SplitLines(const char* text, int32_t width, TStringList* lines)
{
    TStringList_Clear(lines);
    if (text == nullptr) return;
    CFontQN* font = GR_Text_SelectFont();
    int32_t n = 0;
    uint32_t* cp = DecodeText(text, &n, 1);
    // Handed to the list before the early return below, so clearing the list accounts for the
    // buffer even when there are no lines.
    lines->codePoints = cp;
    if (n == 0) return;
    const int32_t w = width < 0 ? kNoWrap : width;
    const bool wrapping = width >= 0;
    // Starting with the first character itself cannot form a pair, so a text that opens with a
    // break still gets its empty first line.
    uint32_t remembered = cp[0];
    for (int32_t s = 0, b = 0; s < n; s = b + 1) {
        b = s;
        int32_t running = 0;
        if (wrapping) {
            // Leading spaces are measured first and count towards the width; the second loop then
            // takes other characters until the width is reached.
            for (int32_t previous = -1; b < n && cp[b] == kSpace && running < w; ++b, previous = int32_t(kSpace))
                running += font->GetAdvanceKerned(previous, kSpace);
            for (int32_t previous = -1; b < n && running < w && !IsBreak(cp[b]); ++b) {
                running += font->GetAdvanceKerned(previous, cp[b]);
                previous = int32_t(cp[b]);
            }
        } else {
            while (b < n && !IsBreak(cp[b])) ++b;
        }
        // The second half of a CR LF or LF CR pair ends no line of its own.
        if (b == s && b < n && IsPair(remembered, cp[b])) {
            // Forgetting the break here keeps a third break character from pairing with the
            // second: CR LF CR still counts as two breaks.
            remembered = 0;
            continue;
        }
        if (wrapping) {
            // The last character measured went past the width and goes back to the next line. A
            // line that fills the width exactly keeps all of its characters.
            if (running > w) --b;
            // A hard break ends the line where it stands, without the trimming of trailing
            // whitespace that wrapped lines get.
            if (b < n && IsBreak(cp[b])) {
                remembered = cp[b];
                cp[b] = 0;
                AddLine(lines, cp + s);
                continue;
            }
            // Not even one character fits. Since b + 1 would skip text and s would not otherwise
            // move, splitting stops and the lines found so far are kept.
            if (b == s) {
                g_OutputConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, w, "");
                return;
            }
            // The cut would fall inside a word, so it moves back to the whitespace before it. The
            // character at b is dropped as the separator between the two lines.
            if (b < n && !Text_IsWhitespace(cp[b])) {
                int32_t back = b - 1;
                while (back > s && !Text_IsWhitespace(cp[back])) --back;
                if (back > s) {
                    b = back;
                } else {
                    // One word wider than the wrap: it stays whole.
                    while (b < n && !Text_IsWhitespace(cp[b])) ++b;
                }
            }
            // When extending a long word ran up to a break, the break is remembered so that its
            // second half is still recognised on the next round.
            if (b < n && IsBreak(cp[b])) remembered = cp[b];
            int32_t end = b;
            while (end > s && Text_IsWhitespace(cp[end - 1])) --end;
            // Trailing whitespace is cut from the line; end may equal n, which is the place of the
            // buffer's own terminator.
            cp[end] = 0;
        } else if (b < n) {
            remembered = cp[b];
        }
        if (b < n) cp[b] = 0;
        AddLine(lines, cp + s);
    }
}

// ---- the simple draws -----------------------------------------------------------------

namespace {

// The untransformed forms: the vertical alignment moves the start by what
// `lift` answers for (line height, separation, count); each non-empty line
// goes to drawOne at its aligned pen position.
template <typename Lift, typename DrawOne>
void DrawAlignedLines(float x, float y, const char* text, int32_t separation, int32_t width, Lift lift, DrawOne drawOne)
{
    if (text == nullptr) return;
    SplitText split(text, width);
    CFontQN* font = GR_Text_ActiveFont();
    if (font == nullptr || split.lines.count == 0) return;
    const int32_t sep = SeparationOf(font, separation);
    // Done once, before the passes, because the lifted y serves both the shadow and the text.
    if (s_text.valign != 0) y -= float(lift(int64_t(font->GetLineHeight()), int64_t(sep), int64_t(split.lines.count), s_text.valign == 1));
    RunPasses(font, nullptr, [&](float dx, float dy) {
        int32_t j = 0;
        for (const TStringLine* line = split.lines.first; line != nullptr; line = line->next, ++j) {
            // An empty line draws nothing, but j still counts it, so the following lines keep
            // their distance.
            if (line->text[0] == 0) continue;
            float lx = x;
            if (s_text.halign != 0) {
                const int32_t lineWidth = font->GetStringWidth(line->text, 0);
                lx -= float(s_text.halign == 1 ? lineWidth / 2 : lineWidth);
            }
            drawOne(font, lx + dx, y + float(j) * float(sep) + dy, line->text);
        }
    });
}

} // namespace

// In 64 bits: draw_text_ext takes any separation.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    DrawAlignedLines(
        x, y, text, separation, width,
        [](int64_t h, int64_t sep, int64_t count, bool middle) { return middle ? h / 2 + (count - 1) * sep / 2 : h + (count - 1) * sep; },
        [&](CFontQN* font, float lx, float ly, const uint32_t* line) { font->DrawLine(lx, ly, line, colour, alpha); });
}

// Aligns by the separation alone and ignores the line height: a separation of 24 with three lines
// lifts by 36 for middle and 72 for bottom, where GR_Text_Draw would lift by 34 and 68.
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha)
{
    DrawAlignedLines(
        x, y, text, separation, width, [](int64_t, int64_t sep, int64_t count, bool middle) { return middle ? sep * count / 2 : sep * count; },
        [&](CFontQN* font, float lx, float ly, const uint32_t* line) { font->DrawLineColour(lx, ly, line, c1, c2, c3, c4, alpha); });
}

namespace {

// The transformed forms: lines step along the rotated down axis; centre and
// right alignment move along the rotated baseline.
template <typename DrawOne>
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale, float angle,
                          DrawOne drawOne)
{
    if (text == nullptr) return;
    SplitText split(text, width);
    CFontQN* font = GR_Text_ActiveFont();
    if (font == nullptr || split.lines.count == 0) return;
    const int32_t sep = SeparationOf(font, separation);
    const int32_t count = split.lines.count;
    const float a = angle * kPi / 180.0f;
    const float sn = std::sin(a), cs = std::cos(a);
    // The step from one line to the next. The angle turns anticlockwise on a y axis that points
    // down, so at 90 degrees with a separation of 20 and a yscale of 2 the next line lies 40 to
    // the right.
    const float stepX = sn * yscale * float(sep), stepY = cs * yscale * float(sep);
    // Alignment moves the start back along the same step, so the block turns around the given
    // point whatever its angle.
    if (s_text.valign == 1) {
        x -= stepX * float(count) / 2;
        y -= stepY * float(count) / 2;
    } else if (s_text.valign == 2) {
        x -= stepX * float(count);
        y -= stepY * float(count);
    }
    // Glyphs are drawn with the font's scale multiplied in, whereas line steps and alignment
    // shifts use the caller's scale.
    const float xs = xscale * font->m_scaleX, ys = yscale * font->m_scaleY;
    RunPasses(font, nullptr, [&](float dx, float dy) {
        // The shadow offset turns and scales with the text.
        const float ox = (dx * cs + dy * sn) * xscale, oy = (-dx * sn + dy * cs) * yscale;
        int32_t j = 0;
        for (const TStringLine* line = split.lines.first; line != nullptr; line = line->next, ++j) {
            if (line->text[0] == 0) continue;
            float lx = x + stepX * float(j), ly = y + stepY * float(j);
            if (s_text.halign != 0) {
                const float lineWidth = float(font->GetStringWidth(line->text, 0));
                const float shift = (s_text.halign == 1 ? lineWidth / 2 : lineWidth) * xscale;
                // The baseline runs along (cs, -sn), so moving back along it subtracts from x and
                // adds to y.
                lx -= shift * cs;
                ly += shift * sn;
            }
            drawOne(font, lx + ox, ly + oy, line->text, xs, ys);
        }
    });
}

} // namespace

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                             float angle)
{
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontQN* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                             font->DrawLineTransformed(lx, ly, line, xs, ys, angle, colour, alpha);
                         });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontQN* font, float lx, float ly, const uint32_t* line, float xs, float ys) {
                             font->DrawLineTransformedColour(lx, ly, line, xs, ys, angle, c1, c2, c3, c4, alpha);
                         });
}

// The separation has no effect on a width, so that parameter is not read. Returns the widest line
// after splitting, or 0 for null or empty text.
int32_t GR_Text_Width(const char* text, int32_t, int32_t width, float spacing)
{
    if (text == nullptr) return 0;
    SplitText split(text, width);
    CFontQN* font = GR_Text_ActiveFont();
    int32_t widest = 0;
    for (const TStringLine* line = split.lines.first; line != nullptr; line = line->next) {
        const int32_t w = font->GetStringWidth(line->text, spacing);
        if (w > widest) widest = w;
    }
    return widest;
}

// One line height plus a separation for each further line: 20 with a separation of 24 and three
// lines gives 68. Null or empty text has height 0.
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width)
{
    if (text == nullptr) return 0;
    SplitText split(text, width);
    if (split.lines.count == 0) return 0;
    CFontQN* font = GR_Text_ActiveFont();
    // A huge separation (string_height_ext takes any number) stops at the
    // largest height rather than wrapping round.
    const int64_t height = int64_t(font->GetLineHeight()) + int64_t(SeparationOf(font, separation)) * (split.lines.count - 1);
    return int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

// ---- glyph lines ------------------------------------------------------------------------

void CFontQN::DrawSpriteLine(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                             float spacing)
{
    CSprite* sprite = Sprite_Get(m_sprite);
    if (sprite == nullptr) return;
    const float a = angle * kDegToRad;
    const float sn = std::sin(a), cs = std::cos(a);
    for (const uint32_t* p = text; *p != 0; ++p) {
        const FontGlyph* g = FindGlyph(*p, false);
        // A character the font lacks takes no room at all, not even the spacing.
        if (g == nullptr) continue;
        if (*p != kSpace) {
            const float ox = float(g->offset) * xscale, oy = float(g->yoffset) * yscale;
            sprite->Draw(float(g->w), x + ox * cs + oy * sn, y - ox * sn + oy * cs, xscale, yscale, angle, colour, alpha);
        }
        const float advance = float(g->shift) * xscale + spacing;
        x += advance * cs;
        y -= advance * sn;
    }
}

// A part draw places the frame's top-left corner, not its origin, so the pen
// starts the origin away along the turned axes; the gradient runs over the
// line's width as it does for page glyphs.
void CFontQN::DrawSpriteLineColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t c1,
                                   uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    CSprite* sprite = Sprite_Get(m_sprite);
    if (sprite == nullptr) return;
    // The line width and the running S below are measured at the font's own scale, while the pen
    // moves at the draw scale. Their ratio is what the gradient needs, so extra scaling by the
    // caller does not stretch it.
    const float W = float(GetStringWidth(text, 0));
    const float a = angle * kDegToRad;
    const float sn = std::sin(a), cs = std::cos(a);
    const float ax = cs * xscale, ay = -sn * xscale, bx = sn * yscale, by = cs * yscale;
    const float xo = float(sprite->m_xorigin), yo = float(sprite->m_yorigin);
    // With scale 2, no rotation and an origin of (4, 8) the pen starts 8 further left and 16
    // higher, which puts the origin where the plain sprite draw would put it.
    x -= xo * ax + yo * bx;
    y -= xo * ay + yo * by;
    float S = 0;
    for (const uint32_t* p = text; *p != 0; ++p) {
        const FontGlyph* g = FindGlyph(*p, false);
        if (g == nullptr) continue;
        const float advance = float(g->shift) * m_scaleX;
        if (*p != kSpace) {
            uint32_t colours[4];
            GradientColours(S, advance, W, c1, c2, c3, c4, alpha, colours);
            const float ox = float(g->offset), oy = float(g->yoffset);
            sprite->DrawGeneral(float(g->w), 0, 0, float(sprite->m_width), float(sprite->m_height), x + ox * ax + oy * bx,
                                y + ox * ay + oy * by, xscale, yscale, angle, colours, alpha);
        }
        x += float(g->shift) * ax;
        y += float(g->shift) * ay;
        S += advance;
    }
}

namespace {

// The pen's walk over a line shared by the glyph drawers: each character's
// glyph (rasterised when cached), kerning after the previous character,
// then the advance along (stepX, stepY) per pixel of shift. A missing glyph
// is visited as null and breaks the kerning chain.
template <typename Visit> void WalkGlyphs(CFontQN* font, const uint32_t* text, float stepX, float stepY, float& x, float& y, Visit visit)
{
    int32_t previous = -1;
    for (const uint32_t* p = text; *p != 0; ++p) {
        const FontGlyph* g = font->FindGlyph(*p, true);
        if (g == nullptr) {
            previous = -1;
            visit(nullptr, *p);
            continue;
        }
        // Kerning is applied before the visit, so it shifts this glyph and all that follow.
        if (previous >= 0 && g->kerningCount > 0) {
            const float kern = float(g->KerningAfter(previous));
            x += kern * stepX;
            y += kern * stepY;
        }
        visit(g, *p);
        x += float(g->shift) * stepX;
        y += float(g->shift) * stepY;
        previous = int32_t(*p);
    }
}

// A glyph without pixels, such as a space, emits no quad but still advances the pen.
bool HasArea(const FontGlyph* g) { return g != nullptr && g->w * g->h > 0; }

// A turned glyph quad: P is the top-left corner, ax and ay the scaled
// baseline and down axes; the inset moves the top corners up-left and the
// bottom ones down-right.
Quad TurnedQuad(float px, float py, float ax, float ay, float bx, float by, float w, float h, float k)
{
    Quad q;
    q.x[0] = px - k;
    q.y[0] = py - k;
    q.x[1] = px + w * ax - k;
    q.y[1] = py + w * ay - k;
    q.x[2] = px + w * ax + h * bx + k;
    q.y[2] = py + w * ay + h * by + k;
    q.x[3] = px + h * bx + k;
    q.y[3] = py + h * by + k;
    return q;
}

} // namespace

// Sprite fonts go to the sprite path; other fonts emit one quad per glyph, in step with GlyphUV.
// With w = 8, an inset of 0.5 and scale 1 the quad is 1 + 10 = 11 pixels wide and the texture
// range 8 + 2 + 1 = 11 texels, so one texel falls on one pixel.
void CFontQN::DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha)
{
    if (m_sprite >= 0) {
        DrawSpriteLine(x, y, text, m_scaleX, m_scaleY, 0, colour, alpha, 0);
        return;
    }
    y -= float(m_ascenderOffset) * m_scaleY;
    const TexturePage* page = GlyphPage(this);
    if (page == nullptr) return;
    uint32_t colours[4];
    SolidColours(colour, alpha, colours);
    const float s = SpreadOf(this), k = InsetOf(this);
    WalkGlyphs(this, text, m_scaleX, 0, x, y, [&](const FontGlyph* g, uint32_t) {
        if (!HasArea(g)) return;
        const float left = x + (float(g->offset) - s) * m_scaleX - 1 - k;
        const float top = y + (float(g->yoffset) - s) * m_scaleY - 1 - k;
        float uv[4];
        GlyphUV(this, page, g, k, uv);
        EmitGlyphQuad(page, AxisQuad(left, top, left + 2 * k + float(g->w + 2) * m_scaleX, top + 2 * k + float(g->h + 2) * m_scaleY), uv, colours);
    });
}

// The same walk as DrawLine, but without the inset and with colours that depend on how far along
// the line a glyph stands.
void CFontQN::DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    if (m_sprite >= 0) {
        DrawSpriteLineColour(x, y, text, m_scaleX, m_scaleY, 0, c1, c2, c3, c4, alpha);
        return;
    }
    // The full width has to be known before the first glyph is drawn, as the gradient is a
    // fraction of it.
    const float W = float(GetStringWidth(text, 0));
    float S = 0;
    y -= float(m_ascenderOffset) * m_scaleY;
    const TexturePage* page = GlyphPage(this);
    if (page == nullptr) return;
    const float s = SpreadOf(this);
    // Without an entry the page form draws at scale 1.
    const float sx = m_entry != nullptr ? m_scaleX : 1.0f, sy = m_entry != nullptr ? m_scaleY : 1.0f;
    WalkGlyphs(this, text, m_scaleX, 0, x, y, [&](const FontGlyph* g, uint32_t) {
        if (g == nullptr) return;
        const float advance = float(g->shift) * m_scaleX;
        if (HasArea(g)) {
            uint32_t colours[4];
            GradientColours(S, advance, W, c1, c2, c3, c4, alpha, colours);
            const float left = x + float(g->offset) - s - 1, top = y + float(g->yoffset) - s - 1;
            float uv[4];
            GlyphUV(this, page, g, 0, uv);
            EmitGlyphQuad(page, AxisQuad(left, top, left + float(g->w + 2) * sx, top + float(g->h + 2) * sy), uv, colours);
        }
        // Added after the draw, so that S is the left edge of the current glyph and S plus its
        // advance the right one. Glyphs without pixels count too.
        S += advance;
    });
}

// Draws a line of a text item, with extra room after every character and a further gap after each
// space for justified lines. The effects parameter is not read here, since Font_BeginSDF has
// already turned the effects into uniforms.
void CFontQN::DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing, float gap,
                             const FontEffectParams*, bool top)
{
    // Moves y from the top of the line towards the place the glyph offsets are measured from.
    if (top) y += float(m_lineHeight - m_ascender - m_ascenderOffset) * m_scaleY;
    if (m_sprite >= 0) {
        const CSprite* sprite = Sprite_Get(m_sprite);
        if (sprite == nullptr) return;
        // A sprite is placed by its origin, so the origin is added to make x and y mean the
        // top-left corner, as they do for page glyphs.
        DrawSpriteLine(x + float(sprite->m_xorigin) * m_scaleX, y + float(sprite->m_yorigin) * m_scaleY, text, m_scaleX, m_scaleY, 0, colour,
                       alpha, spacing);
        return;
    }
    const TexturePage* page = GlyphPage(this);
    if (page == nullptr) return;
    uint32_t colours[4];
    SolidColours(colour, alpha, colours);
    const float s = SpreadOf(this), k = InsetOf(this);
    // The spacing moves the pen after every character, found or not; the
    // walk's own advance follows a found glyph's visit, so it is added here.
    WalkGlyphs(this, text, m_scaleX, 0, x, y, [&](const FontGlyph* g, uint32_t c) {
        if (HasArea(g)) {
            const float left = x + (float(g->offset) - s) * m_scaleX - 1 - k;
            const float quadTop = y - 1 - s + float(g->yoffset) - k;
            float uv[4];
            GlyphUV(this, page, g, k, uv);
            EmitGlyphQuad(page, AxisQuad(left, quadTop, left + 2 * k + float(g->w + 2) * m_scaleX, quadTop + 2 * k + float(g->h + 2) * m_scaleY),
                          uv, colours);
        }
        x += spacing + (c == kSpace ? gap : 0);
    });
}

// Draws with the combined scale and an angle in degrees. The glyph's corner offset u, v is
// measured in font units and carried along the turned axes, so the border of one texel scales with
// the text.
void CFontQN::DrawLineTransformed(float x, float y, const uint32_t* text, float xs, float ys, float angle, uint32_t colour, float alpha)
{
    if (m_sprite >= 0) {
        DrawSpriteLine(x, y, text, xs, ys, angle, colour, alpha, 0);
        return;
    }
    const TexturePage* page = GlyphPage(this);
    if (page == nullptr) return;
    uint32_t colours[4];
    SolidColours(colour, alpha, colours);
    const float s = SpreadOf(this), k = InsetOf(this);
    // Angles under a thousandth of a degree take the upright path, with exact sine and cosine
    // values and an axis-aligned quad, so rounding does not tilt the text.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float a = angle * kDegToRad;
    const float sn = turned ? std::sin(a) : 0.0f, cs = turned ? std::cos(a) : 1.0f;
    x -= float(m_ascenderOffset) * sn * ys;
    y -= float(m_ascenderOffset) * cs * ys;
    // (ax, ay) is one font pixel along the baseline and (bx, by) one pixel down the line, both
    // scaled. At 90 degrees and scale 1 they are (0, -1) and (1, 0): text runs upwards and its
    // down side faces right.
    const float ax = cs * xs, ay = -sn * xs, bx = sn * ys, by = cs * ys;
    WalkGlyphs(this, text, ax, ay, x, y, [&](const FontGlyph* g, uint32_t) {
        if (!HasArea(g)) return;
        float uv[4];
        GlyphUV(this, page, g, k, uv);
        const float u = float(g->offset) - s - 1, v = float(g->yoffset) - s - 1;
        if (!turned) {
            const float left = x + u * xs - k, quadTop = y + v * ys - k;
            EmitGlyphQuad(page, AxisQuad(left, quadTop, left + 2 * k + float(g->w + 2) * xs, quadTop + 2 * k + float(g->h + 2) * ys), uv, colours);
            return;
        }
        EmitGlyphQuad(page, TurnedQuad(x + u * ax + v * bx, y + u * ay + v * by, ax, ay, bx, by, float(g->w + 2), float(g->h + 2), k), uv, colours);
    });
}

// The gradient form of DrawLineTransformed. It emits turned quads for every angle and uses no
// inset, in the quad and the texture range alike.
void CFontQN::DrawLineTransformedColour(float x, float y, const uint32_t* text, float xs, float ys, float angle, uint32_t c1, uint32_t c2,
                                        uint32_t c3, uint32_t c4, float alpha)
{
    if (m_sprite >= 0) {
        DrawSpriteLineColour(x, y, text, xs, ys, angle, c1, c2, c3, c4, alpha);
        return;
    }
    const TexturePage* page = GlyphPage(this);
    if (page == nullptr) return;
    const float W = float(GetStringWidth(text, 0));
    const float s = SpreadOf(this);
    const float a = angle * kDegToRad;
    const float sn = std::sin(a), cs = std::cos(a);
    x -= float(m_ascenderOffset) * sn * ys;
    y -= float(m_ascenderOffset) * cs * ys;
    const float ax = cs * xs, ay = -sn * xs, bx = sn * ys, by = cs * ys;
    float S = 0;
    WalkGlyphs(this, text, ax, ay, x, y, [&](const FontGlyph* g, uint32_t) {
        if (g == nullptr) return;
        // Uses the font's scale, not xs, to stay in the units of W.
        const float advance = float(g->shift) * m_scaleX;
        if (HasArea(g)) {
            uint32_t colours[4];
            GradientColours(S, advance, W, c1, c2, c3, c4, alpha, colours);
            float uv[4];
            GlyphUV(this, page, g, 0, uv);
            const float u = float(g->offset) - s - 1, v = float(g->yoffset) - s - 1;
            EmitGlyphQuad(page, TurnedQuad(x + u * ax + v * bx, y + u * ay + v * by, ax, ay, bx, by, float(g->w + 2), float(g->h + 2), 0), uv,
                          colours);
        }
        S += advance;
    });
}

// ---- text items ---------------------------------------------------------------------

namespace {

// Collects the lines of one item. V is the height of a line, Y the top of the next line and M the
// widest line so far.
struct ItemBuilder {
    TStringList* lines;
    CFontQN* font;
    const TextItemSpacing& spacing;
    float V;
    float Y = 0;
    float M = 0;

    TStringLine* Close(const uint32_t* text, float width, int32_t words)
    {
        TStringLine fields{};
        fields.text = text;
        fields.yOffset = Y;
        fields.width = width;
        fields.wordCount = words;
        TStringLine* line = TStringList_Append(lines, fields);
        if (width > M) M = width;
        // Every line adds the line spacing, the last one included; GR_Text_LayoutItem takes that
        // surplus off the height at the end.
        Y += V + spacing.line;
        return line;
    }
};

// Removes one code point at `at`, closing the gap up to the terminator.
void RemoveAt(uint32_t* cp, int32_t at, int32_t* n)
{
    // The count includes the terminator: with n = 5 and at = 2, entries 3, 4 and 5 move down by
    // one.
    std::memmove(cp + at, cp + at + 1, size_t(*n - at) * 4);
    --*n;
}

// Grows the text by one entry, so the buffer must have room left; LayoutItem decodes with factor 2
// when words may be cut.
void InsertZeroAt(uint32_t* cp, int32_t at, int32_t* n)
{
    std::memmove(cp + at + 1, cp + at, size_t(*n - at + 1) * 4);
    cp[at] = 0;
    ++*n;
}

// Lays out the paragraph [start, end) with wrapping; answers its new end
// (words cut in break mode 1 insert terminators).
int32_t WrapParagraph(ItemBuilder& b, uint32_t* cp, int32_t start, int32_t end, int32_t* n, float frameWidth, int32_t breakMode,
                      TStringLine** last)
{
    CFontQN* font = b.font;
    const float spaceWidth = float(font->GetAdvance(kSpace)) * font->m_scaleX;
    // The room taken by the space between two words, with the character spacing that follows it.
    const float F = spaceWidth + b.spacing.character;
    int32_t at = start;
    while (at < end && cp[at] == kSpace) ++at;
    // A paragraph with no words produces no line, only its height. Its paragraph spacing is added
    // here because the caller adds it just for paragraphs that returned a last line.
    if (at == end) {
        b.Y += b.V + b.spacing.line + b.spacing.paragraph;
        return end;
    }
    // Runs of spaces between words shrink to one, in place.
    for (int32_t i = at; i + 1 < end;) {
        if (cp[i] == kSpace && cp[i + 1] == kSpace) {
            // This moves everything behind it, later paragraphs included, so n and end shrink
            // together and the caller continues from the end returned. The index stays put because
            // another space may have moved up.
            RemoveAt(cp, i + 1, n);
            --end;
        } else {
            ++i;
        }
    }
    int32_t lineStart = at, lastWordEnd = at;
    float J = 0;
    int32_t c = 0;
    while (at < end) {
        int32_t wordEnd = at;
        while (wordEnd < end && cp[wordEnd] != kSpace) ++wordEnd;
        // J is the width of the open line and c its number of words. With a space of 5, no spacing
        // and a frame of 80, words of 30 and 40 make 75; a word of 10 would need 90, so the line
        // closes with two words and the third opens the next line.
        const float O = font->GetSpanWidth(cp + at, wordEnd - at, b.spacing.character);
        if (J + O + (c > 0 ? spaceWidth : 0) <= frameWidth) {
            J += O + (c > 0 ? F : 0);
            ++c;
        } else if (O > frameWidth && breakMode == 1) {
            if (c > 0) {
                cp[lastWordEnd] = 0;
                *last = b.Close(cp + lineStart, J, c);
            }
            int32_t pieceStart = at;
            float pieceWidth = 0;
            for (int32_t i = at; i < wordEnd; ++i) {
                const float cw = float(int32_t(float(font->GetAdvanceKerned(i > pieceStart ? int32_t(cp[i - 1]) : -1, cp[i])) * font->m_scaleX +
                                               b.spacing.character));
                // Each piece takes at least one character, even if that is wider than the frame.
                // This keeps the loop moving and limits the inserted terminators to fewer than the
                // characters of the word.
                if (i > pieceStart && pieceWidth + cw > frameWidth) {
                    // Five characters 10 wide in a frame of 25 become two, two and one. The
                    // inserted terminator takes index i and the character moves to i + 1, which is
                    // why end and wordEnd grow and i is stepped past it.
                    InsertZeroAt(cp, i, n);
                    ++end;
                    ++wordEnd;
                    *last = b.Close(cp + pieceStart, pieceWidth, 1);
                    pieceStart = ++i;
                    pieceWidth = cw;
                    continue;
                }
                pieceWidth += cw;
            }
            // The last piece stays open as the start of a line, so following words can still join
            // it.
            lineStart = pieceStart;
            J = pieceWidth;
            c = 1;
        } else if (c > 0) {
            // The space after the last word that fitted becomes the terminator, and the current
            // word begins the next line.
            cp[lastWordEnd] = 0;
            *last = b.Close(cp + lineStart, J, c);
            lineStart = at;
            J = O;
            c = 1;
        } else {
            // A word wider than the frame with no open line gets a line to itself, uncut.
            if (wordEnd < end) cp[wordEnd] = 0;
            *last = b.Close(cp + at, O, 1);
            at = wordEnd + 1;
            lineStart = lastWordEnd = at;
            continue;
        }
        lastWordEnd = wordEnd;
        at = wordEnd < end ? wordEnd + 1 : wordEnd;
    }
    if (c > 0) {
        // Closes the line still open when the words run out. Its width is measured again over the
        // whole span, inner spaces included.
        cp[lastWordEnd] = 0;
        *last = b.Close(cp + lineStart, font->GetSpanWidth(cp + lineStart, lastWordEnd - lineStart, b.spacing.character), c);
    }
    return end;
}

} // namespace

// Splits at hard breaks, wraps each paragraph when asked, then aligns the lines within the frame.
// The low byte of alignment is horizontal (1 centre, 2 right, 3 justified), the bits above it
// vertical (1 middle, 2 bottom). The lines point into a buffer that the list holds.
void GR_Text_LayoutItem(const char* text, TStringList* lines, float frameWidth, float frameHeight, int32_t alignment, bool wrap,
                        int32_t breakMode, const TextItemSpacing& spacing, float* outWidth, float* outHeight)
{
    TStringList_Clear(lines);
    *outWidth = *outHeight = 0;
    if (text == nullptr) return;
    int32_t n = 0;
    // Cutting words adds at most one terminator per character, so doubling the buffer is enough;
    // otherwise the text does not grow.
    uint32_t* cp = DecodeText(text, &n, wrap && breakMode == 1 ? 2 : 1);
    lines->codePoints = cp;
    CFontQN* font = GR_Text_SelectFont();
    ItemBuilder b{lines, font, spacing, float(font->m_lineHeight)};
    TStringLine* last = nullptr;
    uint32_t remembered = 0;
    for (int32_t s = 0; s < n;) {
        int32_t e = s;
        while (e < n && !IsBreak(cp[e])) ++e;
        // Saved before the terminator overwrites it, as the next round needs it to recognise the
        // second half of a pair.
        const uint32_t breakChar = e < n ? cp[e] : 0;
        if (e < n) cp[e] = 0;
        if (e == s && IsPair(remembered, breakChar)) {
            remembered = 0;
            s = e + 1;
            continue;
        }
        remembered = breakChar;
        last = nullptr;
        if (!wrap) {
            last = b.Close(cp + s, float(font->GetStringWidth(cp + s, spacing.character)), 0);
        } else {
            // Wrapping may shorten or lengthen the text, so both e and n change here, and the next
            // paragraph starts from the new e.
            e = WrapParagraph(b, cp, s, e, &n, frameWidth, breakMode, &last);
        }
        if (last != nullptr) {
            last->paragraphEnd = 1;
            if (wrap) b.Y += spacing.paragraph;
        }
        s = e + 1;
    }
    if (!wrap) {
        // Without wrapping, the last line of the whole item alone counts as a paragraph end.
        for (TStringLine* line = lines->first; line != nullptr; line = line->next) line->paragraphEnd = line->next == nullptr;
    }
    // Takes off the spacing that follows the last line. With lines of 20, a line spacing of 4 and
    // a paragraph spacing of 10, two wrapped one-line paragraphs reach Y = 68 and a height of 54,
    // which is 20 + 14 + 20.
    const float height = b.Y - spacing.line - (wrap ? spacing.paragraph : 0);
    const int32_t vertical = alignment >> 8;
    if (wrap && (vertical == 1 || vertical == 2)) {
        // The spare height, halved for middle. A frame of 100 around a height of 54 moves the
        // lines down by 23 or 46; text taller than its frame gets a negative shift and rises above
        // it.
        const float E = (frameHeight - height) / (vertical == 1 ? 2 : 1);
        for (TStringLine* line = lines->first; line != nullptr; line = line->next) line->yOffset += E;
    }
    const int32_t horizontal = alignment & 0xFF;
    for (TStringLine* line = lines->first; line != nullptr; line = line->next) {
        // The room left beside the line. Justified lines divide it among their gaps: 30 left over
        // with four words adds 10 to each. The last line of a paragraph and lines of one word are
        // left as they are.
        const float R = (wrap ? frameWidth : b.M) - line->width;
        if (horizontal == 2) line->xOffset = R;
        else if (horizontal == 1) line->xOffset = R / 2;
        else if (horizontal == 3 && !line->paragraphEnd && line->wordCount > 1) line->wordGap = R / float(line->wordCount - 1);
    }
    *outWidth = b.M;
    *outHeight = lines->count > 0 || b.Y > 0 ? height : 0;
}

// Lays the text out into a temporary list and keeps nothing but the size. The font index is put
// back afterwards, but the active font remains the measured one until the next GR_Text_SelectFont.
void GR_Text_MeasureItemWrapped(const char* text, int32_t font, float frameWidth, bool wrap, int32_t breakMode,
                                const TextItemSpacing& spacing, float* outWidth, float* outHeight)
{
    const int32_t current = GR_Text_GetFont();
    GR_Text_SetFont(font);
    TStringList lines;
    // The frame height plays no part, since alignment 0 asks for no vertical shift.
    GR_Text_LayoutItem(text, &lines, frameWidth, float(0x7FFFFFFF), 0, wrap, breakMode, spacing, outWidth, outHeight);
    TStringList_Clear(&lines);
    GR_Text_SetFont(current);
}

void GR_Text_MeasureItem(const char* text, int32_t font, const TextItemSpacing& spacing, float* outWidth, float* outHeight)
{
    // The huge frame width stands for no limit; wrapping is off, so breaks alone separate lines.
    GR_Text_MeasureItemWrapped(text, font, float(0x7FFFFFFF), false, 0, spacing, outWidth, outHeight);
}

// Draws lines prepared by GR_Text_LayoutItem, adding their offsets to x and y. It uses the font
// that was last selected, so the layout's font must still be the active one.
void GR_Text_DrawItem(float x, float y, const TStringList* lines, float characterSpacing, const FontEffectParams* effects, bool top)
{
    CFontQN* font = GR_Text_ActiveFont();
    if (font == nullptr || lines == nullptr) return;
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    RunPasses(font, effects, [&](float dx, float dy) {
        for (const TStringLine* line = lines->first; line != nullptr; line = line->next) {
            if (line->text == nullptr || line->text[0] == 0) continue;
            font->DrawLineSpaced(x + line->xOffset + dx, y + line->yOffset + dy, line->text, colour, alpha, characterSpacing, line->wordGap,
                                 effects, top);
        }
    });
}

// ---- SDF shaders --------------------------------------------------------------------

void Font_InitSDFShaders()
{
    for (int32_t mode = 0; mode < 3; ++mode) {
        SDFShader& entry = s_sdf[mode];
        entry = SDFShader{};
        entry.shader = Shader_Get(Shader_FindByName(kSDFShaderNames[mode]));
        if (entry.shader == nullptr) continue;
        for (int32_t u = 0; u < 9 && kSDFUniforms[mode][u] != nullptr; ++u)
            entry.uniforms[u] = Shader_GetUniformLocation(entry.shader, kSDFUniforms[mode][u]);
    }
    s_activeMode = -1;
}

// A shader requested by the game replaces the built-in ones, so there is no shadow pass then.
bool Font_NeedsShadowPass(const CFontQN* font, const FontEffectParams* effects)
{
    return g_pRequestedShader == nullptr && font->IsSDFEnabled() && font->m_effectsEnabled && EffectsOf(font, effects).dropShadowEnable != 0;
}

// Puts the distance field shader, its uniforms and the sampler state in force for one pass. It may
// return early without doing so, for example when the game has its own shader; s_activeMode then
// stays as it was.
void Font_BeginSDF(CFontQN* font, bool shadow, const FontEffectParams* effects)
{
    const TexturePage* page = TexturePage_GetRecord(font->DrawPage());
    if (page == nullptr || page->width == 0 || page->height == 0) return;
    // Glyphs can be rasterised while the text is being drawn, so the renderer gets this font's
    // spread first. This also happens when the game's own shader is in use.
    if (font->IsFreeType() && font->GetSDFSpread() != g_FontRendererSpread) {
        if (!FontFreeType_SetSpread(font->GetSDFSpread()))
            g_DebugConsole.Output("Could not set spread value of %d for SDF rendering of font %s\n", font->GetSDFSpread(),
                                  font->GetName() != nullptr ? font->GetName() : "unknown");
    }
    if (g_pRequestedShader != nullptr) return;
    const FontEffectParams& e = EffectsOf(font, effects);
    // Without effects the plain shader is used; with them, the blur shader for a shadow pass and
    // the effect shader for the text itself.
    const int32_t mode = !font->m_effectsEnabled ? 0 : shadow && e.dropShadowEnable ? 2 : 1;
    if (s_sdf[mode].shader == nullptr || s_activeMode >= 0) return;
    // The shader is applied before the uniforms are sent, as they go to the shader in use.
    Shader_SetPending(s_sdf[mode].shader);
    Shader_Apply();
    const int32_t* u = s_sdf[mode].uniforms;
    const float p = float(font->GetSDFSpread());
    const double tw = double(page->width), th = double(page->height);
    if (mode < 2) SetUniform(u[0], tw * 0.4 / p, th * 0.4 / p, 0, 0, 2);
    if (mode == 1) {
        SetUniform(u[1], e.glowEnable ? 1 : 0, 0, 0, 0, 1);
        // The far end of the glow comes first because a greater distance gives a smaller
        // threshold: with a spread of 8 and no thickness, a glow from 0 to 4 sends 0.25 and 0.5.
        SetUniform(u[2], Threshold(e.thickness + e.glowEnd, p), Threshold(e.thickness + e.glowStart, p), 0, 0, 2);
        SetColourUniform(u[3], e.glowColour, e.glowAlpha);
        SetUniform(u[4], e.outlineEnable ? 1 : 0, 0, 0, 0, 1);
        SetUniform(u[5], Threshold(e.thickness + e.outlineDistance, p), 0, 0, 0, 1);
        SetColourUniform(u[6], e.outlineColour, e.outlineAlpha);
        SetUniform(u[7], Threshold(e.thickness, p), 0, 0, 0, 1);
        SetColourUniform(u[8], e.coreColour, e.coreAlpha);
    } else if (mode == 2) {
        // Half the softness goes to each side of the edge. A softness of 8 with a spread of 8 and
        // no thickness blurs between 0.25 and 0.75.
        const float q = e.dropShadowSoftness * 0.5f;
        SetUniform(u[0], Threshold(e.thickness + q, p), 1.0f - ((e.thickness - q) / (2.0f * p) + 0.5f), 0, 0, 2);
        SetColourUniform(u[1], e.dropShadowColour, e.dropShadowAlpha);
    }
    // The stage is remembered along with its two sampler states, so the restore reaches the same
    // stage even if the base stage changes in between.
    s_savedStage = g_ShaderBaseTextureStage;
    for (int32_t state = 0; state < 2; ++state) {
        s_savedFilter[state] = g_RenderStateManager.GetSamplerState(s_savedStage, state);
        g_RenderStateManager.SetSamplerState(s_savedStage, state, 1);
    }
    // Set last, once there is state to undo, so that Font_EndSDF does nothing after an early
    // return above.
    s_activeMode = mode;
}

// Restores the sampler states, then drops the shader. Does nothing when no SDF mode is in force,
// so it can follow every Font_BeginSDF.
void Font_EndSDF()
{
    if (s_activeMode < 0) return;
    for (int32_t state = 0; state < 2; ++state) g_RenderStateManager.SetSamplerState(s_savedStage, state, s_savedFilter[state]);
    Shader_SetPending(nullptr);
    Shader_Apply();
    s_activeMode = -1;
}
