#include "function/Function_Graphics_Surface.h"

#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "function/Function_Math_Array.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Views.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxSurfaceSize = 8192;
constexpr const char* kMissingSurface = "Trying to use non-existing surface.";

// Any id is taken: each built-in asks the table itself.
int32_t SurfaceArg(const RValue* args, int32_t n) { return Arg_GetRefChecked(args, n, REFTYPE_SURFACE, nullptr, true, false); }

void ResultInt64(RValue& result, int64_t value)
{
    Result_SetReal(result, 0);
    result.kind = VALUE_INT64;
    result.i64 = value;
}

double HalfToDouble(uint16_t half)
{
    const int32_t exponent = (half >> 10) & 0x1F;
    const int32_t mantissa = half & 0x3FF;
    const double sign = (half & 0x8000) != 0 ? -1.0 : 1.0;
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    if (exponent == 31) return mantissa == 0 ? sign * INFINITY : NAN;
    return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

int32_t Expand4(int32_t nibble) { return int32_t(double(nibble) / 15.0 * 255.0); }

template <typename T>
T Read(const uint8_t* pixel, int32_t index)
{
    T value;
    std::memcpy(&value, pixel + index * int32_t(sizeof(T)), sizeof(T));
    return value;
}

// False for a format that has no pixel value; the result stays 0.
bool Surface_PixelToValue(const uint8_t* pixel, int32_t format, RValue* out)
{
    double reals[4] = {0, 0, 0, 0};
    switch (format) {
    case 6: Result_SetReal(*out, double(Read<uint32_t>(pixel, 0))); return true;
    case 11: {
        const uint16_t w = Read<uint16_t>(pixel, 0);
        const uint32_t packed = uint32_t(Expand4((w >> 12) & 15)) << 24 | uint32_t(Expand4(w & 15)) << 16 | uint32_t(Expand4((w >> 4) & 15)) << 8 |
                                uint32_t(Expand4((w >> 8) & 15));
        Result_SetReal(*out, double(packed));
        return true;
    }
    case 12: Result_SetReal(*out, double(pixel[0])); return true;
    case 13: Result_SetReal(*out, double(Read<uint16_t>(pixel, 0))); return true;
    case 9: reals[0] = HalfToDouble(Read<uint16_t>(pixel, 0)); break;
    case 10: reals[0] = double(Read<float>(pixel, 0)); break;
    case 14:
        for (int32_t i = 0; i < 4; ++i) reals[i] = HalfToDouble(Read<uint16_t>(pixel, i));
        break;
    case 15:
        for (int32_t i = 0; i < 4; ++i) reals[i] = double(Read<float>(pixel, i));
        break;
    default: return false;
    }
    Array_CreateFromReals(out, reals, 4);
    return true;
}

} // namespace

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    if (width <= 0 || height <= 0)
        return RaiseScriptErrorText("Can't create a surface with either a width or height with a value less than or equal to zero");
    const int32_t format = argc > 2 ? Arg_GetInt32(args, 2) : SURFACE_RGBA8;
    if (!Surface_IsValidFormat(format)) return RaiseScriptError("Surface can't be created with format %d\n", format);
    if (!TexturePage_FormatSupport(format)) return RaiseScriptError("Platform doesn't support surface created with format %d\n", format);
    Value_AssignRef(&result, REFTYPE_SURFACE, Surface_Create(width, height, -1, format));
}

void F_SurfaceCreateExt(RValue&, CInstance*, CInstance*, int32_t, RValue*) { RaiseScriptErrorText("surface_create_ext() not supported"); }

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Value_Kind(&args[0]) == VALUE_UNDEFINED) return;
    const int32_t id = SurfaceArg(args, 0);
    if (id < 0) return;
    if (Surface_IsTargetInUse(id))
        return RaiseScriptErrorText("Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack.");
    Surface_Free(id, false);
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    const int32_t width = Arg_GetInt32(args, 1);
    const int32_t height = Arg_GetInt32(args, 2);
    if (width < 1 || width > kMaxSurfaceSize || height < 1 || height > kMaxSurfaceSize) return RaiseScriptErrorText("Invalid surface dimensions");
    if (id == g_ApplicationSurface) {
        ApplicationSurface_RequestResize(width, height);
        return Result_SetReal(result, 1);
    }
    if (!Surface_Exists(id)) return RaiseScriptErrorText("Surface does not exist");
    Result_SetReal(result, Surface_Resize(id, width, height) ? 1 : 0);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Surface_Exists(SurfaceArg(args, 0)) ? 1 : 0); }

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t format = Arg_GetInt32(args, 0);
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
    if (!Surface_Exists(id)) return RaiseScriptErrorText("surface_has_depth() - surface does not exist!");
    Result_SetReal(result, Surface_HasDepth(id) ? 1 : 0);
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { g_SurfaceDepthEnabled = !Arg_GetBool(args, 0); }

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_SurfaceDepthEnabled ? 0 : 1); }

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t id = SurfaceArg(args, 0);
    const int32_t depthId = argc > 1 ? SurfaceArg(args, 1) : id;
    Result_SetReal(result, Surface_SetTarget(0, id, depthId) ? 1 : 0);
}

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
    if (!Surface_Exists(destination) || !Surface_Exists(source)) return RaiseScriptErrorText(kMissingSurface);
    if (!Surface_SetTarget(0, destination, -1)) return;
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
    const int32_t rect[4] = {0, 0, Surface_GetWidth(source), Surface_GetHeight(source)};
    CopyIntoSurface(SurfaceArg(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), source, rect);
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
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
    if (pixel == nullptr) return true;
    const bool converted = Surface_PixelToValue(pixel, texture->format, &result);
    MEM_FREE(pixel);
    if (!converted) RaiseScriptError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s", Surface_FormatName(texture->format));
    return converted;
}

} // namespace

void F_SurfaceGetPixelExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { GetSurfacePixel(result, args); }

void F_SurfaceGetPixel(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!GetSurfacePixel(result, args)) return;
    if (Value_Kind(&result) == VALUE_ARRAY) {
        Array_Resize(result.arr, 3);
        return;
    }
    Result_SetReal(result, double(int64_t(result.real) & 0xFFFFFF));
}

