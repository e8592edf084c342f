// The texture built-ins: a texture argument is a page index or a handle the
// runtime gave out (sprite_get_texture, tileset_get_texture); any other
// number names nothing and gets the fallback answer, never an error.
#include "function/Function_Graphics_Texture.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/TexturesM.h"

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, Texture_GetUVWidth(Arg_GetPointerOrNumber(args, 0)));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_AssignReal(&result, Texture_GetUVHeight(Arg_GetPointerOrNumber(args, 0)));
}

// A page index is no entry: the fallback placement.
void F_TextureGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    double uvs[8];
    TexturePage_EntryUVs(TexturePage_EntryOfValue(Arg_GetPointerOrNumber(args, 0)), uvs);
    Array_CreateFromReals(&result, uvs, 8);
}

// Pages decoded from now on are divided by the scale; decoded ones stay.
void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t scale = Arg_GetInt32(args, 0);
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        RaiseScriptError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        return;
    }
    g_TextureScale = scale;
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { TexturePage_Prefetch(Resource_IndexFromArg(args)); }

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t priority = Arg_GetInt32(args, 1);
    TexturePage_SetPriority(Resource_IndexFromArg(args), priority);
}
