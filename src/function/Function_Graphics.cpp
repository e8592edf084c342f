#include "function/Function_Graphics.h"

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "platform/MemoryManager.h"
#include "platform/TBitmap.h"

namespace {

// The frame drawn so far, saved fully opaque. Without the application
// surface the game image is the whole screen texture.
void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = GR_Screen_ReadRect(0, 0, &width, &height, nullptr);
    if (pixels == nullptr) return;
    for (int64_t i = 0; i < int64_t(width) * height; ++i) pixels[i * 4 + 3] = 255;
    write_png_file(name, pixels, width, height);
    MEM_FREE(pixels);
}

} // namespace

void Graphics_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"screen_save", F_ScreenSave, 1},
    };
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
