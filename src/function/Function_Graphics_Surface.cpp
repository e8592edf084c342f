/*
 * Implements the script built-ins that create, free, resize, query, bind, copy, read, draw and
 * save surfaces. The built-ins unpack their values from args by position, pass the work to the
 * surface, texture and render state layers, and write an answer into result where they have one. A
 * surface is known here only by its id; code that needs its pixels goes from the id to a texture
 * page and from the page to a GRTexture. Plain and extended forms share helpers that take the
 * extra values as parameters. Blocks returned by the pixel readers are owned here and go back
 * through MEM_FREE.
 */
#include "function/Function_Graphics_Surface.h"

#include <cmath>
#include <cstring>

#include "buffer/Buffer_Table.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "io/LoadSave.h"
#include "platform/MemoryManager.h"
#include "platform/TBitmap.h"
#include "room/Room_Main.h"
#include "runner/Runner_Form.h"

namespace {

// The largest width or height F_SurfaceResize accepts; 8192 itself still passes.
constexpr int32_t kMaxSurfaceSize = 8192;
constexpr const char* kMissingSurface = "Trying to use non-existing surface.";
// The event kind shared by the create, free and resize lines sent to Debug_AddEvent.
constexpr int32_t kSurfaceEventKind = 4;

// The data file's first header byte keeps surface lines out of the
// debugger's event list.
bool SurfaceEventsWanted() { return g_GeneralInfo.debugOff == 0; }

// Any id is taken: each built-in asks the table itself.
int32_t SurfaceArg(const RValue* args, int32_t n) { return Arg_GetRefChecked(args, n, REFTYPE_SURFACE, nullptr, true, false); }

// Retags a result as a 64-bit integer. The kind and i64 are set together because the kind tells a
// reader which payload field is live; changing one alone would make the value be read as the wrong
// type.
void ResultInt64(RValue& result, int64_t value)
{
    Result_SetReal(result, 0);
    result.kind = VALUE_INT64;
    result.i64 = value;
}

// Decodes an IEEE half float: one sign bit, five exponent bits and ten mantissa bits. For example
// 0x3C00 has exponent 15 and mantissa 0, which gives 1024 * 2^-10 = 1.0.
double HalfToDouble(uint16_t half)
{
    const int32_t exponent = (half >> 10) & 0x1F;
    const int32_t mantissa = half & 0x3FF;
    const double sign = (half & 0x8000) != 0 ? -1.0 : 1.0;
    // Zero and the subnormals have no implied leading bit, so the mantissa is scaled directly:
    // 0x0001 becomes 2^-24. The sign is still applied, which keeps negative zero.
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    // This test has to come before the general formula, which would turn the infinity 0x7C00 into
    // the finite number 65536.
    if (exponent == 31) return mantissa == 0 ? sign * INFINITY : NAN;
    // Adding 1024 restores the implied leading bit, and 25 is the exponent bias 15 plus the ten
    // mantissa bits. For example 0xC000 has exponent 16, so it gives -(1024 * 2^-9) = -2.0.
    return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

// Stretches a masked nibble from 0..15 to 0..255, so 0 stays 0 and 15 becomes 255. The cast drops
// a fraction instead of rounding it.
int32_t Expand4(int32_t nibble) { return int32_t(double(nibble) / 15.0 * 255.0); }

// The index counts elements of T, not bytes: index 2 of uint16_t reads bytes 4 and 5. Copying with
// memcpy avoids the alignment and aliasing rules that a cast of the byte pointer would break.
template <typename T>
T ReadPixelElement(const uint8_t* pixel, int32_t index)
{
    T value;
    std::memcpy(&value, pixel + index * int32_t(sizeof(T)), sizeof(T));
    return value;
}

} // namespace

// False for a format that has no pixel value; the result stays 0.
bool Surface_PixelToValue(const uint8_t* pixel, int32_t format, RValue* out)
{
    // Channels that a format does not fill stay 0, so a one-channel float pixel becomes {v, 0, 0,
    // 0}.
    double reals[4] = {0, 0, 0, 0};
    // Integer formats return a single real from inside the switch, while float formats break out
    // of it to share the array step at the end. A new format has to pick one of these two shapes,
    // since DropAlpha handles just a real or an array.
    switch (format) {
    // A double holds every 32-bit unsigned value exactly, so no colour bits are lost.
    case 6: Result_SetReal(*out, double(ReadPixelElement<uint32_t>(pixel, 0))); return true;
    case 11: {
        const uint16_t w = ReadPixelElement<uint16_t>(pixel, 0);
        // The four nibbles are widened and reordered: bits 12-15 go to the top byte, 0-3 to bits
        // 16-23, 4-7 to bits 8-15 and 8-11 to the lowest byte. For example 0xF00F becomes
        // 0xFFFF0000. The uint32_t casts come before the shifts because 255 << 24 does not fit a
        // signed 32-bit int.
        const uint32_t packed = uint32_t(Expand4((w >> 12) & 15)) << 24 | uint32_t(Expand4(w & 15)) << 16 | uint32_t(Expand4((w >> 4) & 15)) << 8 |
                                uint32_t(Expand4((w >> 8) & 15));
        Result_SetReal(*out, double(packed));
        return true;
    }
    case 12: Result_SetReal(*out, double(pixel[0])); return true;
    case 13: Result_SetReal(*out, double(ReadPixelElement<uint16_t>(pixel, 0))); return true;
    case 9: reals[0] = HalfToDouble(ReadPixelElement<uint16_t>(pixel, 0)); break;
    case 10: reals[0] = double(ReadPixelElement<float>(pixel, 0)); break;
    case 14:
        for (int32_t i = 0; i < 4; ++i) reals[i] = HalfToDouble(ReadPixelElement<uint16_t>(pixel, i));
        break;
    case 15:
        for (int32_t i = 0; i < 4; ++i) reals[i] = double(ReadPixelElement<float>(pixel, i));
        break;
    // The output is not touched here, so callers put 0 into it beforehand.
    default: return false;
    }
    // One-channel float formats also produce four elements, so scripts see the same array length
    // for formats 9, 10, 14 and 15.
    Array_CreateFromReals(out, reals, 4);
    return true;
}


// Checks the size first, then the format, and only then creates the surface; each failed check
// raises its own script error and leaves the result as it was passed in.
void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    if (width <= 0 || height <= 0)
        return RaiseScriptErrorText("Can't create a surface with either a width or height with a value less than or equal to zero");
    // The format argument is optional, so argc has to be tested before args[2] is read.
    const int32_t format = argc > 2 ? Arg_GetInt32(args, 2) : SURFACE_RGBA8;
    if (!Surface_IsValidFormat(format)) return RaiseScriptError("Surface can't be created with format %d\n", format);
    // A format can be valid in general and still be refused by the platform, hence a second check
    // with its own message.
    if (!TexturePage_FormatSupport(format)) return RaiseScriptError("Platform doesn't support surface created with format %d\n", format);
    const int32_t id = Surface_Create(width, height, -1, format);
    // The id is returned as a typed surface reference, not as a plain number.
    Value_AssignRef(&result, REFTYPE_SURFACE, id);
    if (SurfaceEventsWanted()) Debug_AddEvent(kSurfaceEventKind, "Create %ix%i surface (id %i)", width, height, id);
}

void F_SurfaceCreateExt(RValue&, CInstance*, CInstance*, int32_t, RValue*) { RaiseScriptErrorText("surface_create_ext() not supported"); }

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Freeing undefined is a silent no-op. The test comes before SurfaceArg, which would read the
    // argument as a surface reference.
    if (Value_Kind(&args[0]) == VALUE_UNDEFINED) return;
    const int32_t id = SurfaceArg(args, 0);
    if (id < 0) return;
    // A surface on the target stack is refused, because freeing it would leave the stack naming a
    // surface that is gone.
    if (Surface_IsTargetInUse(id))
        return RaiseScriptErrorText("Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack.");
    Surface_Free(id, false);
    if (SurfaceEventsWanted()) Debug_AddEvent(kSurfaceEventKind, "Free surface (id %i)", id);
}

// Answers 1 on success and 0 when Surface_Resize fails. Sizes outside 1..8192 raise an error
// before the id is looked at, so the limit covers the application surface too.
void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    const int32_t width = Arg_GetInt32(args, 1);
    const int32_t height = Arg_GetInt32(args, 2);
    if (width < 1 || width > kMaxSurfaceSize || height < 1 || height > kMaxSurfaceSize) return RaiseScriptErrorText("Invalid surface dimensions");
    // The application surface takes its own path: the size is handed over as a request and 1 is
    // returned at once, with no existence check and no debug event.
    if (id == g_ApplicationSurface) {
        ApplicationSurface_RequestResize(width, height);
        return Result_SetReal(result, 1);
    }
    if (!Surface_Exists(id)) return RaiseScriptErrorText("Surface does not exist");
    if (!Surface_Resize(id, width, height)) return Result_SetReal(result, 0);
    Result_SetReal(result, 1);
    if (SurfaceEventsWanted()) Debug_AddEvent(kSurfaceEventKind, "Resize surface to %ix%i (id %i)", width, height, id);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Surface_Exists(SurfaceArg(args, 0)) ? 1 : 0); }

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t format = Arg_GetInt32(args, 0);
    // Uses the same two tests as F_SurfaceCreate, in the same order, so an answer of 1 means
    // creation will not be refused because of the format. The short circuit keeps invalid numbers
    // away from the platform query.
    Result_SetReal(result, Surface_IsValidFormat(format) && TexturePage_FormatSupport(format) ? 1 : 0);
}

void F_SurfaceGetFormat(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Surface_GetFormat(SurfaceArg(args, 0))); }

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Surface_GetWidth(SurfaceArg(args, 0))); }

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Surface_GetHeight(SurfaceArg(args, 0))); }

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { ResultInt64(result, Surface_GetTexturePage(SurfaceArg(args, 0))); }

void F_SurfaceGetTextureDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ResultInt64(result, Surface_GetDepthTexturePage(SurfaceArg(args, 0)));
}

void F_SurfaceHasDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    // A missing surface raises an error instead of answering 0, so 0 means an existing surface
    // without depth.
    if (!Surface_Exists(id)) return RaiseScriptErrorText("surface_has_depth() - surface does not exist!");
    Result_SetReal(result, Surface_HasDepth(id) ? 1 : 0);
}

// The script passes "disable" while the global stores "enabled", so the value is inverted here and
// inverted back in F_SurfaceGetDepthDisable: passing true stores false and reads back as 1.
void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_SurfaceDepthEnabled = !Arg_GetBool(args, 0); }

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_SurfaceDepthEnabled ? 0 : 1); }

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    // With one argument the surface also serves as its own depth source; a second argument names
    // another surface for depth.
    const int32_t depthId = argc > 1 ? SurfaceArg(args, 1) : id;
    Result_SetReal(result, Surface_SetTarget(0, id, depthId) ? 1 : 0);
}

// Binds to the slot the script chose, whereas F_SurfaceSetTarget uses slot 0. No depth surface is
// named, so -1 goes in that place.
void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t slot = Arg_GetInt32(args, 0);
    Result_SetReal(result, Surface_SetTarget(slot, SurfaceArg(args, 1), -1) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Surface_ResetTarget() ? 1 : 0); }

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, Surface_GetTarget()); }

void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Surface_GetTargetExt(Arg_GetInt32(args, 0)));
}

void F_SurfaceGetTargetDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, Surface_GetTargetDepth());
}

namespace {

// The source rectangle (left, top, width, height) drawn 1:1 at (x, y) of
// the destination, without blending or depth test.
void CopyIntoSurface(int32_t destination, int32_t x, int32_t y, int32_t source, const int32_t rect[4])
{
    // Both ids are checked before any state changes, so an error leaves the target and the render
    // states as they were.
    if (!Surface_Exists(destination) || !Surface_Exists(source)) return RaiseScriptErrorText(kMissingSurface);
    // A failed bind returns before the push, when there is nothing to undo yet.
    if (!Surface_SetTarget(0, destination, -1)) return;
    // The push confines the blend and depth test changes to this copy. Any exit added below has to
    // run both PopState and Surface_ResetTarget, or later drawing would inherit these states or
    // land in the destination.
    g_RenderStateManager.PushState();
    g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
    GR_Texture_CopyRegion(TexturePage_GetTexture(Surface_GetTexturePage(destination)), x, y, TexturePage_GetTexture(Surface_GetTexturePage(source)),
                          rect[0], rect[1], rect[2], rect[3]);
    g_RenderStateManager.PopState(false);
    Surface_ResetTarget();
}

} // namespace

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t source = SurfaceArg(args, 3);
    // The size is asked for before the source is known to exist; CopyIntoSurface reports a missing
    // source before it uses the rectangle.
    const int32_t rect[4] = {0, 0, Surface_GetWidth(source), Surface_GetHeight(source)};
    CopyIntoSurface(SurfaceArg(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), source, rect);
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Arguments 4 to 7 are the left, top, width and height within the source, whose id is argument
    // 3.
    const int32_t rect[4] = {Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7)};
    CopyIntoSurface(SurfaceArg(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), SurfaceArg(args, 3), rect);
}

namespace {

// The pixel value at (x, y); false when the surface is missing or its
// format has none.
bool GetSurfacePixel(RValue& result, RValue* args)
{
    Result_SetReal(result, 0);
    const int32_t id = SurfaceArg(args, 0);
    if (!Surface_Exists(id)) {
        RaiseScriptErrorText(kMissingSurface);
        return false;
    }
    GRTexture* texture = TexturePage_GetTexture(Surface_GetTexturePage(id));
    uint8_t* pixel = GR_Texture_ReadRect(texture, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), 1, 1);
    // A read that yields nothing is not treated as an error: the result stays the real 0 and true
    // is returned, and DropAlpha turns that 0 into 0 again.
    if (pixel == nullptr) return true;
    const bool converted = Surface_PixelToValue(pixel, texture->format, &result);
    // The block is released before the outcome is examined, so the error path does not leak it.
    // The message below needs the texture's format, not the pixel.
    MEM_FREE(pixel);
    if (!converted) RaiseScriptError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s", Surface_FormatName(texture->format));
    return converted;
}

// The getpixel forms without _ext: a colour loses its alpha, an array its
// fourth element.
void DropAlpha(RValue& result)
{
    if (Value_Kind(&result) == VALUE_ARRAY) {
        Array_Resize(result.arr, 3);
        return;
    }
    // The cast goes through int64_t because a packed colour can reach 4294967295, which does not
    // fit an int32_t. For example 0xFF336699 becomes 0x336699, while the 8-bit and 16-bit pixel
    // values lie under the mask and pass unchanged.
    Result_SetReal(result, double(int64_t(result.real) & 0xFFFFFF));
}

} // namespace

void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetSurfacePixel(result, args); }

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Alpha is dropped only after a successful read; after an error the result is still the real
    // 0.
    if (GetSurfacePixel(result, args)) DropAlpha(result);
}

namespace {

// The pixel of the frame drawn so far under a room position (through the
// camera of the view being drawn): what the current target holds, the
// screen texture when none is bound.
void GetDrawnPixel(RValue& result, RValue* args)
{
    Result_SetReal(result, 0);
    int32_t x, y;
    // Converts the room position to whole window coordinates, which both readers below take.
    View_RoomToWindow(g_CurrentView, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), &x, &y);
    GRTexture* target = GR_RenderTarget_Top().colour[0];
    int32_t width = 1, height = 1, format = SURFACE_RGBA8;
    // The two readers report the format differently: the screen reader gets pointers to width,
    // height and format, while a bound target carries its format in the texture, which is picked
    // up after the null check.
    uint8_t* pixel = target != nullptr ? GR_Texture_ReadRect(target, x, y, 1, 1) : GR_Screen_ReadRect(x, y, &width, &height, &format);
    if (pixel == nullptr) return;
    if (target != nullptr) format = target->format;
    // The return value is ignored on purpose of the default: a format without a pixel value leaves
    // 0 and raises nothing, unlike GetSurfacePixel.
    Surface_PixelToValue(pixel, format, &result);
    MEM_FREE(pixel);
}

} // namespace

void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetDrawnPixel(result, args); }

void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    GetDrawnPixel(result, args);
    // No success test is needed, because GetDrawnPixel leaves either a real or a four-element
    // array on each of its paths.
    DropAlpha(result);
}

namespace {

// Every surface draw reports a missing surface and draws nothing.
bool DrawableSurface(int32_t id)
{
    if (Surface_Exists(id)) return true;
    RaiseScriptErrorText(kMissingSurface);
    return false;
}

// Tiles across the whole room, from 0, 0 to the room's width and height.
void DrawSurfaceTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha)
{
    // Without a running room there is no area to fill, so the call ends silently, before a missing
    // surface could be reported.
    if (g_RunRoom == nullptr || !DrawableSurface(id)) return;
    Surface_DrawTiledExt(id, x, y, xscale, yscale, true, true, 0, 0, float(g_RunRoom->m_width), float(g_RunRoom->m_height), colour, alpha);
}

} // namespace

void F_DrawSurfaceTiled(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The plain form is the extended one at scale 1, in white and with the current draw alpha.
    DrawSurfaceTiled(SurfaceArg(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), 1, 1, kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceTiledExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    DrawSurfaceTiled(SurfaceArg(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                     Arg_GetUInt32(args, 5), Arg_GetFloat(args, 6));
}

namespace {

// The PNG of a surface rectangle, into the save area or a buffer; only
// rgba8unorm surfaces have a PNG form.
void SaveSurface(RValue* args, bool part, const char* formatMessage)
{
    const int32_t id = SurfaceArg(args, 0);
    const char* fileName = nullptr;
    IBuffer* buffer = nullptr;
    // The type of the second argument picks the destination: a string is a file name, anything
    // else is read as a buffer reference. At most one of fileName and buffer is set, and
    // write_png_file receives both.
    if (Value_Kind(&args[1]) == VALUE_STRING) {
        fileName = Arg_GetString(args, 1);
    } else {
        buffer = Buffer_Get(Arg_GetRef(args, 1, REFTYPE_BUFFER, g_BufferTableSize, reinterpret_cast<void* const*>(g_BufferTable), false, false));
    }
    int32_t rect[4] = {0, 0, Surface_GetWidth(id), Surface_GetHeight(id)};
    if (part) {
        // Arguments 2 to 5 replace the full-surface rectangle with left, top, width and height.
        for (int32_t i = 0; i < 4; ++i) rect[i] = Arg_GetInt32(args, 2 + i);
    }
    // This check has to precede the texture lookup, since the format is read straight through the
    // texture pointer.
    if (!Surface_Exists(id)) return RaiseScriptErrorText(kMissingSurface);
    GRTexture* texture = TexturePage_GetTexture(Surface_GetTexturePage(id));
    // The caller's message needs two %s fields, filled with the actual format name first and the
    // required one second.
    if (texture->format != SURFACE_RGBA8)
        return RaiseScriptError(formatMessage, Surface_FormatName(texture->format), Surface_FormatName(SURFACE_RGBA8));
    uint8_t* pixels = GR_Texture_ReadRect(texture, rect[0], rect[1], rect[2], rect[3]);
    if (pixels == nullptr) return;
    // The image size is the width and height of the rectangle, the same values the pixels were
    // read with.
    write_png_file(fileName, pixels, rect[2], rect[3], buffer);
    MEM_FREE(pixels);
}

} // namespace


void F_DrawSurface(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    if (DrawableSurface(id)) Surface_Draw(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_DrawSurfaceExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    if (!DrawableSurface(id)) return;
    Surface_DrawExt(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                    Arg_GetUInt32(args, 6), Arg_GetFloat(args, 7));
}

void F_DrawSurfaceStretched(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    if (!DrawableSurface(id)) return;
    // Differs from the extended form only in using white and the current draw alpha instead of
    // arguments 5 and 6.
    Surface_DrawStretchedExt(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), kWhite, Draw_GetAlpha());
}

void F_DrawSurfaceStretchedExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    if (!DrawableSurface(id)) return;
    Surface_DrawStretchedExt(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetUInt32(args, 5),
                             Arg_GetFloat(args, 6));
}

void F_DrawSurfacePart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Surface_DrawPartExt(SurfaceArg(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                        Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), 1, 1, kWhite, Draw_GetAlpha());
}

void F_DrawSurfacePartExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    Surface_DrawPartExt(SurfaceArg(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                        Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetUInt32(args, 9),
                        Arg_GetFloat(args, 10));
}

// Takes fifteen arguments: 1 to 9 pass through in order as floats, 10 to 13 become the four corner
// colours and 14 is the alpha.
void F_DrawSurfaceGeneral(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    if (!DrawableSurface(id)) return;
    const uint32_t corners[4] = {Arg_GetUInt32(args, 10), Arg_GetUInt32(args, 11), Arg_GetUInt32(args, 12), Arg_GetUInt32(args, 13)};
    Surface_DrawGeneral(id, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), Arg_GetFloat(args, 5),
                        Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8), Arg_GetFloat(args, 9), corners, Arg_GetFloat(args, 14));
}

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { SaveSurface(args, false, "F_SurfaceSave: surface format is %s but must be %s"); }

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    SaveSurface(args, true, "F_SurfaceSavePart: surface format is %s but must be %s");
}
