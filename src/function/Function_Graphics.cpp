/*
 * Implements the drawing built-ins for draw state, colours, shapes, primitives, clears and screen
 * capture, and registers them together with the display, window, text, sprite, surface, skeleton
 * and debug-overlay handlers declared in the included headers. A handler here mostly unpacks
 * script arguments by position and passes them to a Draw_ or Colour_ function; the screen saves
 * clip a rectangle first and share one routine that writes the file. Draw state lives in globals
 * shared with the renderer, which some handlers reach through template parameters.
 * Graphics_InitFunctions adds every row in one fixed order.
 */
#include "function/Function_Graphics.h"

#include <algorithm>

#include "base/Colour.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "function/Function_Graphics_Skeleton.h"
#include "function/Function_Graphics_Sprite.h"
#include "function/Function_Graphics_Texture.h"
#include "function/Function_Graphics_TextureGroup.h"
#include "function/Function_Graphics_VectorCache.h"
#include "function/Function_Graphics_Surface.h"
#include "function/Function_Graphics_Text.h"
#include "function/Function_Math.h"
#include "debug/DebugOverlay.h"
#include "function/Function_Graphics_Debug.h"
#include "function/Function_Misc_Debug.h"
#include "function/Function_Shared.h"
#include "function/Function_Window.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "io/LoadSave.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"
#include "graphics_api/opengl/TexturesM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"
#include "platform/TBitmap.h"
#include "platform/RunState.h"

namespace {

// A rectangle of the frame drawn so far, saved fully opaque: the screen
// keeps no alpha worth saving.
void SaveScreenRect(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, const char* formatMessage)
{
    // Starts as the wanted format and is passed by address, as are width and height, so the code
    // after the read must use the values as they stand then, not the ones requested.
    int32_t format = SURFACE_RGBA8;
    uint8_t* pixels = GR_Screen_ReadRect(x, y, &width, &height, &format);
    // A failed read ends the save quietly: no file is written and no script error is raised.
    if (pixels == nullptr) return;
    if (format != SURFACE_RGBA8) {
        // The buffer is freed before the error is raised, because this branch leaves without
        // reaching the release at the end.
        MEM_FREE(pixels);
        // formatMessage is used as a format string, so each caller's text must hold exactly one
        // %s, which receives the format's name.
        return RaiseScriptError(formatMessage, Surface_FormatName(format));
    }
    // Pixels are four bytes with alpha last, so pixel 2 has its alpha at byte 11. The 64-bit
    // counter keeps both the product and i * 4 from overflowing on a large rectangle.
    for (int64_t i = 0; i < int64_t(width) * height; ++i) pixels[i * 4 + 3] = 255;
    write_png_file(name, pixels, width, height);
    // Released only after the file is written, since write_png_file reads from this buffer.
    MEM_FREE(pixels);
}

// ---- Draw state and colours ----

void F_DrawSetColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Draw_SetColour(Arg_GetInt32(args, 0)); }
// Keeps the low 24 bits, so whatever the top byte of g_DrawColour holds stays hidden from the
// script: 0xFF3366CC is returned as 0x3366CC.
void F_DrawGetColour(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, double(g_DrawColour & 0xFFFFFF)); }
void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Draw_SetAlpha(Arg_GetFloat(args, 0)); }
void F_DrawGetAlpha(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Draw_GetAlpha()); }
void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Draw_SetCirclePrecision(Arg_GetInt32(args, 0)); }
void F_DrawGetCirclePrecision(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Draw_GetCirclePrecision()); }

void F_MakeColourRgb(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The three parts are read as whole numbers, unlike the HSV version below, which reads floats.
    Result_SetReal(result, Colour_MakeRGB(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

void F_MakeColourHsv(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Goes through an HSV value first and then packs that into a colour, so the result can be used
    // wherever the RGB version's can.
    Result_SetReal(result, HSV_ToColour(HSV_Set(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2))));
}

void F_MergeColour(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The colours are read as unsigned words and the third argument is the blend amount as a
    // float.
    Result_SetReal(result, Colour_Merge(Arg_GetUInt32(args, 0), Arg_GetUInt32(args, 1), Arg_GetFloat(args, 2)));
}

using ColourPart = double (*)(uint32_t colour);
// The part reader is a template argument, so each instantiation is an ordinary function with the
// handler signature and can stand in the table without any captured state.
template <ColourPart kPart> void F_ColourGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, kPart(Arg_GetUInt32(args, 0)));
}
// These small wrappers give the six readers one exact type, double from a uint32_t. A template
// argument of type ColourPart accepts no function with another return type, even one that
// converts.
double Red(uint32_t colour) { return Colour_GetRed(colour); }
double Green(uint32_t colour) { return Colour_GetGreen(colour); }
double Blue(uint32_t colour) { return Colour_GetBlue(colour); }
// Hue, saturation and value each convert the whole colour and keep one part, so a script that asks
// for all three pays for three conversions.
double Hue(uint32_t colour) { return Colour_ToHSV(colour).hue; }
double Saturation(uint32_t colour) { return Colour_ToHSV(colour).saturation; }
double Value(uint32_t colour) { return Colour_ToHSV(colour).value; }

// Switches and levels of the draw state, set and read by one template each.
template <bool* kSwitch> void F_SetSwitch(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { *kSwitch = Arg_GetBool(args, 0); }
// The template holds the switch's address, not its value, so each call sees the current state,
// including changes made by other code.
template <bool* kSwitch> void F_GetSwitch(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, *kSwitch); }
// Levels are limited to the range 0 to 1 when stored: 1.5 becomes 1 and -0.2 becomes 0. The getter
// can therefore return a different number from the one the script passed.
template <float* kLevel> void F_SetLevel(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    *kLevel = std::clamp(Arg_GetFloat(args, 0), 0.0f, 1.0f);
}
// Returns the stored level with no conversion other than widening to a real, so it shows the
// effect of the clamp in the setter.
template <float* kLevel> void F_GetLevel(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, *kLevel); }

// ---- Shapes ----

float F(const RValue* args, int32_t n) { return Arg_GetFloat(args, n); }
// Colours are read through this helper too, as signed words; code that needs them unsigned casts
// them, as the health bar does.
int32_t I(const RValue* args, int32_t n) { return Arg_GetInt32(args, n); }
// Reads a flag by the rules of Arg_GetBool. It is not interchangeable with Positive below, which
// compares the number with 0 itself.
bool B(const RValue* args, int32_t n) { return Arg_GetBool(args, n); }
// A few shapes read their outline flag as a number: true above 0.
bool Positive(const RValue* args, int32_t n) { return Arg_GetFloat(args, n) > 0.0f; }

// Corner size for the two round rectangles whose scripts pass none, used for both the horizontal
// and the vertical corner. The ext versions take both sizes from arguments 4 and 5 instead.
constexpr float kRoundCorner = 10.0f;

void F_DrawPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_PointCurrent(F(a, 0), F(a, 1)); }
// The colour comes from the script here, while draw_point passes only the position and leaves the
// colour to Draw_PointCurrent.
void F_DrawPointColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Point(F(a, 0), F(a, 1), I(a, 2)); }
void F_DrawLine(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_DrawLineColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // The two colours follow the two end points in the argument list, in the same order.
    Draw_LineColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), I(a, 4), I(a, 5));
}
void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawLineWidthColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // The width at argument 4 sits between the end points and the colours, so the colours start at
    // 5 here and at 4 in the version without a width.
    Draw_LineWidthColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), I(a, 6));
}
void F_DrawRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void F_DrawRectangleColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Four colours take arguments 4 to 7 and push the outline flag to 8; in draw_rectangle it is
    // argument 4. The row's count of 9 has to agree with this last index.
    Draw_RectangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7), B(a, 8));
}
void F_DrawRoundrect(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // The outline flag is argument 4 because the corner sizes are filled in here and not read from
    // the script.
    Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), kRoundCorner, kRoundCorner, B(a, 4));
}
void F_DrawRoundrectColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Two colours at 4 and 5 move the outline flag to 6; the fixed corner size takes no argument
    // position.
    Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), kRoundCorner, kRoundCorner, I(a, 4), I(a, 5), B(a, 6));
}
void F_DrawRoundrectExt(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Uses Positive for the outline: 0.25 counts as an outline, while 0 and -1 do not. Replacing
    // it with B would hand that decision to Arg_GetBool.
    Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6));
}
void F_DrawRoundrectColourExt(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // The outline is read with B here, although the version without colours uses Positive, so the
    // two calls follow different rules for a number used as a flag.
    Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7), B(a, 8));
}
void F_DrawTriangle(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // As with the extended round rectangle, the outline is any number above 0, read after the
    // three corner points.
    Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Positive(a, 6));
}
void F_DrawTriangleColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // One colour per corner at 6, 7 and 8, in the order of the points, then the outline flag at 9,
    // which is read with B.
    Draw_TriangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), I(a, 6), I(a, 7), I(a, 8), B(a, 9));
}
void F_DrawCircle(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Circle(F(a, 0), F(a, 1), F(a, 2), B(a, 3)); }
void F_DrawCircleColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Two colours follow the radius, and the outline flag moves from argument 3 to 5.
    Draw_CircleColour(F(a, 0), F(a, 1), F(a, 2), I(a, 3), I(a, 4), B(a, 5));
}
void F_DrawEllipse(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }
void F_DrawEllipseColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Takes a bounding rectangle like draw_ellipse, then two colours at 4 and 5, with the outline
    // flag last.
    Draw_EllipseColourAlpha(F(a, 0), F(a, 1), F(a, 2), F(a, 3), I(a, 4), I(a, 5), B(a, 6));
}
void F_DrawArrow(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawButton(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), B(a, 4)); }

void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    const int32_t min = I(a, 6);
    const int32_t max = I(a, 7);
    // The script gives only the colours for the low and high end, so the middle one is made here
    // by merging them at one half. The casts are there because the colours are read signed and
    // merged unsigned.
    const int32_t mid = int32_t(Colour_Merge(uint32_t(min), uint32_t(max), 0.5f));
    // The merged colour goes between min and max. Argument 5 comes before the three colours and
    // argument 8 after them, so the script's order is kept except for the inserted value.
    Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), I(a, 5), min, mid, max, I(a, 8), B(a, 9), B(a, 10));
}

void F_DrawPath(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    const CPath* path = Path_Get(I(a, 0));
    // The return matters as much as the error: the lines below call through path.
    if (path == nullptr) return RaiseScriptErrorText("Trying to drawn non-existing path.");
    // With argument 3 true, the script's x and y are ignored and zeros are passed; otherwise
    // arguments 1 and 2 give the position.
    if (B(a, 3)) return path->Draw(0, 0, true);
    path->Draw(F(a, 1), F(a, 2), false);
}

// ---- Script-built primitives ----

void F_DrawPrimitiveBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_PrimitiveBegin(I(a, 0), -1); }
void F_DrawPrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // The texture may arrive as a pointer or as a number, so it is not read with I. The version
    // without a texture passes -1 in this position.
    Draw_PrimitiveBegin(I(a, 0), Arg_GetPointerOrNumber(a, 1));
}
// Begin, vertex and end calls carry no handle to the primitive, so they work on state shared
// between them: a script has to call begin, then its vertices, then end.
void F_DrawPrimitiveEnd(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Draw_PrimitiveEnd(); }
void F_DrawVertex(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Vertex(F(a, 0), F(a, 1)); }
// Argument 2 is the vertex's colour and 3 its alpha, so both can change from one vertex to the
// next within a primitive.
void F_DrawVertexColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_VertexColour(F(a, 0), F(a, 1), I(a, 2), F(a, 3)); }
// Arguments 2 and 3 are the texture coordinates, where the coloured vertex has its colour and
// alpha; the two calls have the same count but not the same meaning.
void F_DrawVertexTexture(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_DrawVertexTextureColour(RValue&, CInstance*, CInstance*, int32_t, RValue* a)
{
    // Combines both forms: position, texture coordinates, then colour at 4 and alpha at 5.
    Draw_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), I(a, 4), F(a, 5));
}

// ---- Clears ----

void F_DrawClear(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_Clear(Colour_MakeRGBA(uint32_t(I(a, 0)), 0xFF)); }
// The alpha comes from the script as a float, whereas draw_clear always packs full alpha, 0xFF,
// into its colour.
void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int32_t, RValue* a) { Draw_ClearAlpha(I(a, 0), F(a, 1)); }

void F_DrawClearDepth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // The count is checked before argument 0 is read, so a call with no arguments raises the error
    // instead of reading past the list.
    if (argc != 1) return RaiseScriptErrorText("draw_clear_depth() - should be passed a single parameter");
    Draw_ClearDepth(F(a, 0));
}

void F_DrawClearStencil(RValue&, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // The same guard as for the depth clear; the value is then read as a whole number, not as a
    // float.
    if (argc != 1) return RaiseScriptErrorText("draw_clear_stencil() - should be passed a single parameter");
    Draw_ClearStencil(I(a, 0));
}

void F_DrawClearExt(RValue&, CInstance*, CInstance*, int32_t argc, RValue* a)
{
    // A missing argument and an explicit undefined count as the same thing. The index is compared
    // with argc first, so a[k] is not read beyond the arguments passed. For
    // draw_clear_ext(undefined, undefined, 1), only the depth is present.
    auto present = [&](int32_t k) { return k < argc && Value_Kind(&a[k]) != VALUE_UNDEFINED; };
    const bool hasColour = present(0);
    const bool hasAlpha = present(1);
    // Colour and alpha are packed into one word, so one without the other can't be honoured; this
    // test and the next refuse either half alone. Leaving out both is allowed and skips the colour
    // clear.
    if (hasColour && !hasAlpha) return RaiseScriptErrorText("draw_clear_ext() - argument alpha must be specified if argument col is not undefined");
    if (hasAlpha && !hasColour) return RaiseScriptErrorText("draw_clear_ext() - argument col must be specified if argument alpha is not undefined");
    // The float alpha is turned into a byte and joined with the colour. Without a colour the word
    // is 0, a filler that goes along with a false hasColour.
    const uint32_t word = hasColour ? Colour_MakeRGBA(uint32_t(I(a, 0)), Colour_AlphaToByte(F(a, 1))) : 0;
    // Depth and stencil are independent of the colour and of each other, so any combination can be
    // cleared in one call.
    const bool hasDepth = present(2);
    const bool hasStencil = present(3);
    // Each value is read only when its argument is present; the zeros merely fill the parameter,
    // and the flag before each one says whether it counts.
    Draw_ClearExt(hasColour, word, hasDepth, hasDepth ? F(a, 2) : 0.0f, hasStencil, hasStencil ? I(a, 3) : 0);
}

// The game image: the letterboxed rectangle of the application surface in
// the client area.
void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    // An empty or inverted rectangle means there is no image to save, and the call ends without a
    // file or an error.
    if (right <= left || bottom <= top) return;
    // The right and bottom edges are exclusive: left 0, top 60, right 1920 and bottom 1140 give an
    // image of 1920 by 1080.
    SaveScreenRect(name, left, top, right - left, bottom - top, "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    int32_t width = Arg_GetInt32(args, 3), height = Arg_GetInt32(args, 4);
    // A negative start is cut off, not shifted: x -10 with width 100 becomes x 0 with width 90.
    // The width has to be changed before x is set to 0, or the amount to remove would be lost.
    if (x < 0) {
        width += x;
        x = 0;
    }
    // The same cut at the top edge, again with the height reduced before y is reset.
    if (y < 0) {
        height += y;
        y = 0;
    }
    int32_t clientWidth, clientHeight;
    PlatformInput_GetClientSize(&clientWidth, &clientHeight);
    // Trims the right side to the client area: with 1280 pixels, x 1200 and width 200, 80 remain.
    // This relies on x being 0 or more by now, so it must follow the cuts above.
    width = std::min(width, clientWidth - x);
    height = std::min(height, clientHeight - y);
    // A rectangle wholly outside the client area ends here. For x 1300 in a client area 1280 wide,
    // the width has become -20, and nothing is saved.
    if (width <= 0 || height <= 0) return;
    SaveScreenRect(name, x, y, width, height, "screen_save_part() trying to save screen from surface with unsupported format %s");
}

// Arguments are ignored.
void F_IsMouseOverDebugOverlay(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, DebugOverlay_WantsMouse()); }

// Like the mouse query, it accepts any number of arguments and looks at none of them; its row has
// -1 as the count.
void F_IsKeyboardUsedDebugOverlay(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetBool(result, DebugOverlay_WantsKeyboard());
}

} // namespace

// The rows' order fixes the index of every built-in registered after them,
// which the data file and compiled code bind by.
void Graphics_InitFunctions()
{
    // A row is the script name, the handler and the argument count; -1 is used where the count
    // varies, and a handler such as F_DrawClearExt then has to consult argc itself. The color and
    // colour spellings share a handler but take a row each, so both occupy an index.
    // skeleton_animation_get and its ext form also share one handler, with counts 0 and 1.
    // Inserting, removing or moving a row shifts the index of everything behind it. Where a
    // handler reads fixed positions, its highest index must stay below the count.
    static const BuiltinRow kBuiltins[] = {
        // Displays.
        {"display_get_width", F_DisplayGetWidth, 0},
        {"display_get_height", F_DisplayGetHeight, 0},
        {"display_get_frequency", F_DisplayGetFrequency, 0},
        {"display_get_orientation", F_DisplayGetOrientation, 0},
        {"display_reset", F_DisplayReset, 2},
        {"display_mouse_get_x", F_DisplayMouseGetX, 0},
        {"display_mouse_get_y", F_DisplayMouseGetY, 0},
        {"display_mouse_set", F_DisplayMouseSet, 2},
        // Draw events.
        {"draw_enable_drawevent", F_SetSwitch<&g_DrawEventsEnabled>, 1},
        // Display timing and the window.
        {"display_set_windows_alternate_sync", F_DisplaySetWindowsAlternateSync, 1},
        {"display_set_ui_visibility", F_DisplaySetUiVisibility, 1},
        {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
        {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
        {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
        {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
        {"window_set_visible", F_WindowSetVisible, 1},
        {"window_get_visible", F_WindowGetVisible, 0},
        {"window_set_fullscreen", F_WindowSetFullscreen, 1},
        {"window_get_fullscreen", F_WindowGetFullscreen, 0},
        {"window_set_showicons", F_WindowSetShowicons, 1},
        {"window_get_showicons", F_WindowGetShowicons, 0},
        {"window_set_stayontop", F_WindowSetStayontop, 1},
        {"window_get_stayontop", F_WindowGetStayontop, 0},
        {"window_set_sizeable", F_WindowSetSizeable, 1},
        {"window_get_sizeable", F_WindowGetSizeable, 0},
        {"window_set_showborder", F_WindowSetShowBorder, 1},
        {"window_get_showborder", F_WindowGetShowBorder, 0},
        {"window_set_caption", F_WindowSetCaption, 1},
        {"window_get_caption", F_WindowGetCaption, 0},
        {"window_set_cursor", F_WindowSetCursor, 1},
        {"window_get_cursor", F_WindowGetCursor, 0},
        {"window_set_color", F_WindowSetColour, 1},
        {"window_set_colour", F_WindowSetColour, 1},
        {"window_get_color", F_WindowGetColour, 0},
        {"window_get_colour", F_WindowGetColour, 0},
        {"window_enable_borderless_fullscreen", F_WindowEnableBorderless, 1},
        {"window_get_borderless_fullscreen", F_WindowGetBorderlessFullscreen, 0},
        {"window_set_min_width", F_WindowSetMinWidth, 1},
        {"window_set_max_width", F_WindowSetMaxWidth, 1},
        {"window_set_min_height", F_WindowSetMinHeight, 1},
        {"window_set_max_height", F_WindowSetMaxHeight, 1},
        {"window_set_position", F_WindowSetPosition, 2},
        {"window_set_size", F_WindowSetSize, 2},
        {"window_set_rectangle", F_WindowSetRectangle, 4},
        {"window_center", F_WindowCenter, 0},
        {"window_default", F_WindowDefault, 0},
        {"window_get_x", F_WindowGetX, 0},
        {"window_get_y", F_WindowGetY, 0},
        {"window_get_width", F_WindowGetWidth, 0},
        {"window_get_height", F_WindowGetHeight, 0},
        {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
        {"window_minimise", F_WindowMinimise, 0},
        {"window_minimize", F_WindowMinimise, 0},
        {"window_restore", F_WindowRestore, 0},
        {"window_mouse_get_x", F_WindowMouseGetX, 0},
        {"window_mouse_get_y", F_WindowMouseGetY, 0},
        {"window_mouse_set", F_WindowMouseSet, 2},
        {"window_mouse_set_locked", F_WindowMouseSetLocked, 1},
        {"window_mouse_get_locked", F_WindowMouseGetLocked, 0},
        {"window_mouse_get_delta_x", F_WindowMouseGetDeltaX, 0},
        {"window_mouse_get_delta_y", F_WindowMouseGetDeltaY, 0},
        {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
        {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
        {"window_view_mouse_set", F_WindowViewMouseSet, 3},
        {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
        {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
        {"window_views_mouse_set", F_WindowViewsMouseSet, 2},
        // Screen capture.
        {"screen_save", F_ScreenSave, 1},
        {"screen_save_part", F_ScreenSavePart, 5},
        // Pixel reads of the current target.
        {"draw_getpixel", F_DrawGetPixel, 2},
        {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
        // Draw colour, alpha and colour arithmetic.
        {"draw_set_color", F_DrawSetColour, 1},
        {"draw_set_colour", F_DrawSetColour, 1},
        {"draw_set_alpha", F_DrawSetAlpha, 1},
        {"draw_get_color", F_DrawGetColour, 0},
        {"draw_get_colour", F_DrawGetColour, 0},
        {"draw_get_alpha", F_DrawGetAlpha, 0},
        {"make_color_rgb", F_MakeColourRgb, 3},
        {"make_colour_rgb", F_MakeColourRgb, 3},
        {"make_color_hsv", F_MakeColourHsv, 3},
        {"make_colour_hsv", F_MakeColourHsv, 3},
        {"color_get_red", F_ColourGet<Red>, 1},
        {"colour_get_red", F_ColourGet<Red>, 1},
        {"color_get_green", F_ColourGet<Green>, 1},
        {"colour_get_green", F_ColourGet<Green>, 1},
        {"color_get_blue", F_ColourGet<Blue>, 1},
        {"colour_get_blue", F_ColourGet<Blue>, 1},
        {"color_get_hue", F_ColourGet<Hue>, 1},
        {"colour_get_hue", F_ColourGet<Hue>, 1},
        {"color_get_saturation", F_ColourGet<Saturation>, 1},
        {"colour_get_saturation", F_ColourGet<Saturation>, 1},
        {"color_get_value", F_ColourGet<Value>, 1},
        {"colour_get_value", F_ColourGet<Value>, 1},
        {"merge_color", F_MergeColour, 3},
        {"merge_colour", F_MergeColour, 3},
        // Shapes and clears.
        {"draw_clear", F_DrawClear, 1},
        {"draw_clear_alpha", F_DrawClearAlpha, 2},
        {"draw_clear_depth", F_DrawClearDepth, 1},
        {"draw_clear_stencil", F_DrawClearStencil, 1},
        {"draw_clear_ext", F_DrawClearExt, -1},
        {"draw_point", F_DrawPoint, 2},
        {"draw_line", F_DrawLine, 4},
        {"draw_line_width", F_DrawLineWidth, 5},
        {"draw_rectangle", F_DrawRectangle, 5},
        {"draw_roundrect", F_DrawRoundrect, 5},
        {"draw_roundrect_ext", F_DrawRoundrectExt, 7},
        {"draw_triangle", F_DrawTriangle, 7},
        {"draw_circle", F_DrawCircle, 4},
        {"draw_ellipse", F_DrawEllipse, 5},
        {"draw_arrow", F_DrawArrow, 5},
        {"draw_button", F_DrawButton, 5},
        {"draw_healthbar", F_DrawHealthbar, 11},
        {"draw_path", F_DrawPath, 4},
        {"draw_point_color", F_DrawPointColour, 3},
        {"draw_point_colour", F_DrawPointColour, 3},
        {"draw_line_color", F_DrawLineColour, 6},
        {"draw_line_colour", F_DrawLineColour, 6},
        {"draw_line_width_color", F_DrawLineWidthColour, 7},
        {"draw_line_width_colour", F_DrawLineWidthColour, 7},
        {"draw_rectangle_color", F_DrawRectangleColour, 9},
        {"draw_rectangle_colour", F_DrawRectangleColour, 9},
        {"draw_roundrect_color", F_DrawRoundrectColour, 7},
        {"draw_roundrect_colour", F_DrawRoundrectColour, 7},
        {"draw_roundrect_color_ext", F_DrawRoundrectColourExt, 9},
        {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt, 9},
        {"draw_triangle_color", F_DrawTriangleColour, 10},
        {"draw_triangle_colour", F_DrawTriangleColour, 10},
        {"draw_circle_color", F_DrawCircleColour, 6},
        {"draw_circle_colour", F_DrawCircleColour, 6},
        {"draw_ellipse_color", F_DrawEllipseColour, 7},
        {"draw_ellipse_colour", F_DrawEllipseColour, 7},
        // Circle precision.
        {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
        {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
        // Script-built primitives.
        {"draw_primitive_begin", F_DrawPrimitiveBegin, 1},
        {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2},
        {"draw_primitive_end", F_DrawPrimitiveEnd, 0},
        {"draw_vertex", F_DrawVertex, 2},
        {"draw_vertex_color", F_DrawVertexColour, 4},
        {"draw_vertex_colour", F_DrawVertexColour, 4},
        {"draw_vertex_texture", F_DrawVertexTexture, 4},
        {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6},
        {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6},
        // Sprite UVs.
        {"sprite_get_uvs", F_SpriteGetUVs, 2},
        // Font glyphs.
        {"font_get_uvs", F_FontGetUVs, 2},
        {"font_get_info", F_FontGetInfo, 1},
        {"font_cache_glyph", F_FontCacheGlyph, 2},
        // Sprite textures and convex hulls.
        {"sprite_get_texture", F_SpriteGetTexture, 2},
        {"sprite_get_info", F_SpriteGetInfo, 1},
        {"sprite_get_convex_hull", F_SpriteGetConvexHull, -1},
        // Font textures and distance fields.
        {"font_get_texture", F_FontGetTexture, 1},
        {"font_enable_sdf", F_FontEnableSDF, 2},
        {"font_get_sdf_enabled", F_FontGetSDFEnabled, 1},
        {"font_sdf_spread", F_FontSDFSpread, 2},
        {"font_get_sdf_spread", F_FontGetSDFSpread, 1},
        {"font_enable_effects", F_FontEnableEffects, 2},
        // Textures and texture groups.
        {"texture_get_width", F_TextureGetWidth, 1},
        {"texture_get_height", F_TextureGetHeight, 1},
        {"texture_preload", F_TexturePreload, 1},
        {"texture_set_priority", F_TextureSetPriority, 2},
        {"texture_global_scale", F_TextureGlobalScale, 1},
        {"texture_get_uvs", F_TextureGetUVs, 1},
        {"texturegroup_add", F_TextureGroupAdd, 3},
        {"texturegroup_delete", F_TextureGroupDelete, 1},
        // Text.
        {"draw_get_font", F_DrawGetFont, 0},
        {"draw_set_font", F_DrawSetFont, 1},
        {"draw_get_halign", F_DrawGetHalign, 0},
        {"draw_set_halign", F_DrawSetHalign, 1},
        {"draw_get_valign", F_DrawGetValign, 0},
        {"draw_set_valign", F_DrawSetValign, 1},
        {"string_width", F_StringWidth, 1},
        {"string_height", F_StringHeight, 1},
        {"string_width_ext", F_StringWidthExt, 3},
        {"string_height_ext", F_StringHeightExt, 3},
        {"draw_text", F_DrawText, 3},
        {"draw_text_ext", F_DrawTextExt, 5},
        {"draw_text_transformed", F_DrawTextTransformed, 6},
        {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8},
        {"draw_text_color", F_DrawTextColour, 8},
        {"draw_text_colour", F_DrawTextColour, 8},
        {"draw_text_transformed_color", F_DrawTextTransformedColour, 11},
        {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11},
        {"draw_text_ext_color", F_DrawTextExtColour, 10},
        {"draw_text_ext_colour", F_DrawTextExtColour, 10},
        {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13},
        {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13},
        // Sprites.
        {"draw_self", F_DrawSelf, 0},
        {"draw_sprite", F_DrawSprite, 4},
        {"draw_sprite_ext", F_DrawSpriteExt, 9},
        {"draw_sprite_pos", F_DrawSpritePos, 11},
        {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
        {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
        {"draw_sprite_part", F_DrawSpritePart, 8},
        {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
        {"draw_sprite_general", F_DrawSpriteGeneral, 16},
        {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
        {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
        // Corner ids.
        {"shader_enable_corner_id", F_SetSwitch<&g_CornerIdEnabled>, 1},
        // Surfaces.
        {"surface_create", F_SurfaceCreate, -1},
        {"surface_create_ext", F_SurfaceCreateExt, 3},
        {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
        {"surface_get_format", F_SurfaceGetFormat, 1},
        {"surface_resize", F_SurfaceResize, 3},
        {"surface_free", F_SurfaceFree, 1},
        {"surface_exists", F_SurfaceExists, 1},
        {"surface_get_width", F_SurfaceGetWidth, 1},
        {"surface_get_height", F_SurfaceGetHeight, 1},
        {"surface_get_texture", F_SurfaceGetTexture, 1},
        {"surface_get_texture_depth", F_SurfaceGetTextureDepth, 1},
        {"surface_get_target", F_SurfaceGetTarget, 0},
        {"surface_get_target_depth", F_SurfaceGetTargetDepth, 0},
        {"surface_set_target", F_SurfaceSetTarget, -1},
        {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
        {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
        {"surface_reset_target", F_SurfaceResetTarget, 0},
        {"surface_depth_disable", F_SurfaceDepthDisable, 1},
        {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
        {"surface_has_depth", F_SurfaceHasDepth, 1},
        {"draw_surface", F_DrawSurface, 3},
        {"draw_surface_ext", F_DrawSurfaceExt, 8},
        {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
        {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
        {"draw_surface_part", F_DrawSurfacePart, 7},
        {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
        {"draw_surface_general", F_DrawSurfaceGeneral, 15},
        {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
        {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
        // Surface capture.
        {"surface_save", F_SurfaceSave, 2},
        {"surface_save_part", F_SurfaceSavePart, 6},
        // Surface pixels and copies.
        {"surface_getpixel", F_SurfaceGetPixel, 3},
        {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
        {"surface_copy", F_SurfaceCopy, 4},
        {"surface_copy_part", F_SurfaceCopyPart, 8},
        // Skeleton animations, skins, attachments and bones.
        {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
        {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
        {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
        {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
        {"skeleton_animation_get_ext", F_SkeletonAnimationGet, 1},
        {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
        {"skeleton_animation_get_frames", F_SkeletonAnimationGetFrames, 1},
        {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
        {"skeleton_skin_set", F_SkeletonSkinSet, 2},
        {"skeleton_skin_get", F_SkeletonSkinGet, 2},
        {"skeleton_skin_create", F_SkeletonSkinCreate, 2},
        {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
        {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
        {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
        {"skeleton_attachment_create_colour", F_SkeletonAttachmentCreateColour, 10},
        {"skeleton_attachment_create_color", F_SkeletonAttachmentCreateColour, 10},
        {"skeleton_attachment_replace", F_SkeletonAttachmentReplace, 8},
        {"skeleton_attachment_replace_colour", F_SkeletonAttachmentReplaceColour, 10},
        {"skeleton_attachment_replace_color", F_SkeletonAttachmentReplaceColour, 10},
        {"skeleton_attachment_destroy", F_SkeletonAttachmentDestroy, 1},
        {"skeleton_attachment_exists", F_SkeletonAttachmentExists, 1},
        {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
        {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
        {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
        {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
        {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
        {"draw_skeleton", F_DrawSkeleton, 11},
        {"draw_skeleton_time", F_DrawSkeletonTime, 11},
        {"draw_skeleton_instance", F_DrawSkeletonInstance, 11},
        {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
        // Skeleton blending.
        {"draw_enable_skeleton_blendmodes", F_SetSwitch<&g_SkeletonBlendModes>, 1},
        {"draw_get_enable_skeleton_blendmodes", F_GetSwitch<&g_SkeletonBlendModes>, 0},
        {"draw_enable_skeleton_blend_override", F_SetSwitch<&g_SkeletonBlendOverride>, 1},
        {"draw_get_enable_skeleton_blend_override", F_GetSwitch<&g_SkeletonBlendOverride>, 0},
        // Skeleton lists, slots, frames and bounds.
        {"skeleton_animation_list", F_SkeletonAnimationList, 2},
        {"skeleton_skin_list", F_SkeletonSkinList, 2},
        {"skeleton_bone_list", F_SkeletonBoneList, 2},
        {"skeleton_slot_list", F_SkeletonSlotList, 2},
        {"skeleton_slot_data", F_SkeletonSlotData, 2},
        {"skeleton_slot_data_instance", F_SkeletonSlotDataInstance, 1},
        {"skeleton_slot_colour_set", F_SkeletonSlotColourSet, 3},
        {"skeleton_slot_color_set", F_SkeletonSlotColourSet, 3},
        {"skeleton_slot_colour_get", F_SkeletonSlotColourGet, 1},
        {"skeleton_slot_color_get", F_SkeletonSlotColourGet, 1},
        {"skeleton_slot_alpha_get", F_SkeletonSlotAlphaGet, 1},
        {"skeleton_animation_get_frame", F_SkeletonAnimationGetFrame, 1},
        {"skeleton_animation_set_frame", F_SkeletonAnimationSetFrame, 2},
        {"skeleton_animation_is_looping", F_SkeletonAnimationIsLooping, 1},
        {"skeleton_animation_is_finished", F_SkeletonAnimationIsFinished, 1},
        {"skeleton_animation_get_position", F_SkeletonAnimationGetPosition, 1},
        {"skeleton_animation_set_position", F_SkeletonAnimationSetPosition, 2},
        {"skeleton_animation_get_event_frames", F_SkeletonAnimationGetEventFrames, 2},
        {"skeleton_get_minmax", F_SkeletonGetMinmax, 0},
        {"skeleton_get_num_bounds", F_SkeletonGetNumBounds, 0},
        {"skeleton_get_bounds", F_SkeletonGetBounds, 1},
        {"skeleton_find_slot", F_SkeletonFindSlot, 3},
        // Vector-sprite anti-aliasing.
        {"draw_enable_swf_aa", F_SetSwitch<&g_SwfAAEnabled>, 1},
        {"draw_set_swf_aa_level", F_SetLevel<&g_SwfAALevel>, 1},
        {"draw_get_swf_aa_level", F_GetLevel<&g_SwfAALevel>, 0},
        {"draw_enable_svg_aa", F_SetSwitch<&g_SvgAAEnabled>, 1},
        {"draw_set_svg_aa_level", F_SetLevel<&g_SvgAALevel>, 1},
        {"draw_get_svg_aa_level", F_GetLevel<&g_SvgAALevel>, 0},
        // Vector-sprite cache.
        {"vector_sprite_cache_limit", F_VectorSpriteCacheLimit, 1},
        {"vector_sprite_cache_prune_fraction", F_VectorSpriteCachePruneFraction, 1},
        {"vector_sprite_cache_prune_age", F_VectorSpriteCachePruneAge, 1},
        {"vector_sprite_cache_get_limit", F_VectorSpriteCacheGetLimit, 0},
        {"vector_sprite_cache_get_prune_fraction", F_VectorSpriteCacheGetPruneFraction, 0},
        {"vector_sprite_cache_get_prune_age", F_VectorSpriteCacheGetPruneAge, 0},
        {"vector_sprite_cache_get_used", F_VectorSpriteCacheGetUsed, 0},
        {"vector_sprite_cache_get_max_used", F_VectorSpriteCacheGetMaxUsed, 0},
        {"vector_sprite_cache_get_oldest_entry_age", F_VectorSpriteCacheGetOldestEntryAge, 0},
        // Debug-overlay controls.
        {"ref_create", F_RefCreate, -1},
        {"dbg_view", F_DbgView, -1},
        {"dbg_section", F_DbgSection, -1},
        {"dbg_slider", F_DbgSlider, -1},
        {"dbg_drop_down", F_DbgDropDown, -1},
        {"dbg_watch", F_DbgWatch, -1},
        {"dbg_same_line", F_DbgSameLine, 0},
        {"dbg_button", F_DbgButton, -1},
        {"dbg_text_input", F_DbgTextInput, -1},
        {"dbg_checkbox", F_DbgCheckbox, -1},
        {"dbg_colour", F_DbgColour, -1},
        {"dbg_color", F_DbgColour, -1},
        {"dbg_text", F_DbgText, 1},
        {"dbg_text_separator", F_DbgTextSeparator, -1},
        {"dbg_sprite", F_DbgSprite, -1},
        {"dbg_view_delete", F_DbgViewDelete, 1},
        {"dbg_view_exists", F_DbgViewExists, 1},
        {"dbg_section_delete", F_DbgSectionDelete, 1},
        {"dbg_section_exists", F_DbgSectionExists, 1},
        {"dbg_slider_int", F_DbgSliderInt, -1},
        {"dbg_add_font_glyphs", F_DbgAddFontGlyphs, -1},
        {"dbg_sprite_button", F_DbgSpriteButton, -1},
        {"dbg_set_view", F_DbgSetView, 1},
        {"dbg_set_section", F_DbgSetSection, 1},
        {"dbg_control_delete", F_DbgControlDelete, 1},
        {"dbg_control_exists", F_DbgControlExists, 1},
        {"dbg_get_gamepad_input", F_DbgGetGamepadInput, 0},
        // Debug-overlay focus.
        {"is_mouse_over_debug_overlay", F_IsMouseOverDebugOverlay, -1},
        {"is_keyboard_used_debug_overlay", F_IsKeyboardUsedDebugOverlay, -1},
    };
    // The array is passed by name, not as a pointer with a length, so a new row needs no separate
    // count to be updated.
    Function_AddRows(kBuiltins);
    // Called once the rows are in, after the dbg_ handlers that the table above adds for the
    // overlay's controls.
    DebugControls_InstallServices();
}
