#include "function/Function_Graphics.h"

#include <algorithm>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"
#include "platform/TBitmap.h"

namespace {

// A rectangle of the frame drawn so far, saved fully opaque: the screen
// keeps no alpha worth saving.
void SaveScreenRect(const char* name, int32_t x, int32_t y, int32_t width, int32_t height, const char* formatMessage)
{
    int32_t format = SURFACE_RGBA8;
    uint8_t* pixels = GR_Screen_ReadRect(x, y, &width, &height, &format);
    if (pixels == nullptr) return;
    if (format != SURFACE_RGBA8) {
        MEM_FREE(pixels);
        return RaiseScriptError(formatMessage, Surface_FormatName(format));
    }
    for (int64_t i = 0; i < int64_t(width) * height; ++i) pixels[i * 4 + 3] = 255;
    write_png_file(name, pixels, width, height);
    MEM_FREE(pixels);
}

} // namespace

// The game image: the letterboxed rectangle of the application surface in
// the client area.
void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    if (right <= left || bottom <= top) return;
    SaveScreenRect(name, left, top, right - left, bottom - top, "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
    int32_t width = Arg_GetInt32(args, 3), height = Arg_GetInt32(args, 4);
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    int32_t clientWidth, clientHeight;
    PlatformInput_GetClientSize(&clientWidth, &clientHeight);
    width = std::min(width, clientWidth - x);
    height = std::min(height, clientHeight - y);
    if (width <= 0 || height <= 0) return;
    SaveScreenRect(name, x, y, width, height, "screen_save_part() trying to save screen from surface with unsupported format %s");
}

void Graphics_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"screen_save", F_ScreenSave, 1},
        {"screen_save_part", F_ScreenSavePart, 5},
    };
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
