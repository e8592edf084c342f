// The tile-set queries of the layer table: the texture, its placement, the
// name and a description of a tile set asset.
#include <string>
#include <vector>

#include "background/Background_Main.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_Texture.h"
#include "room/Room_Layers_Builtins.h"

namespace {

// The tile set of argument 0; null after the error.
const CBackground* TextureTileSet(const RValue* args)
{
    // Shared by the texture and UV queries: a null return means the script error has already been
    // raised, so the callers just return and leave their result as it came.
    const int32_t index = Arg_GetInt32(args, 0);
    if (!Background_Exists(index)) {
        RaiseScriptError("Trying to get texture from non-existing tileset.");
        return nullptr;
    }
    return Background_Get(index);
}

// One member per animated tile, named by its number: the frames up to the
// first 0. A tile that starts with 0 or only repeats itself is not animated.
void SetTileFrames(ZBObjectBase* frames, const CBackground& tileSet)
{
    // Without a frame table the frames struct stays empty, and the caller still attaches it.
    if (tileSet.m_frameTable == nullptr || tileSet.m_frameCount <= 0) return;
    for (int32_t tile = 0; tile < tileSet.m_tileCount; ++tile) {
        // The table is one row of m_frameCount entries per tile: with 4 frames, the row of tile 3
        // starts at entry 12. The casts make the product size_t before it is computed.
        const uint32_t* entries = tileSet.m_frameTable + size_t(tile) * size_t(tileSet.m_frameCount);
        std::vector<double> shown;
        bool animated = false;
        // For tile 5 a row of 5, 6, 0, 7 yields the frames 5 and 6 and counts as animated, since 6
        // differs from 5. A row of 5, 5, 0, 0 yields two frames but is dropped below.
        for (int32_t k = 0; k < tileSet.m_frameCount && entries[k] != 0; ++k) {
            shown.push_back(entries[k]);
            animated = animated || entries[k] != uint32_t(tile);
        }
        if (!animated) continue;
        RValue array;
        Value_InitUnset(&array);
        Array_CreateFromReals(&array, shown.data(), int32_t(shown.size()));
        frames->SetMemberValue(std::to_string(tile).c_str(), &array, VALUE_FLAGS_ALL);
        // The array value is local to one tile and is released here on each pass.
        Value_Free(&array);
    }
}

} // namespace

void F_TilesetGetTexture(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CBackground* tileSet = TextureTileSet(args);
    if (tileSet == nullptr) return;
    // The result's old content is released first, because kind and ptr are then written directly
    // and would overwrite it.
    Value_Free(&result);
    result.kind = VALUE_PTR;
    result.ptr = const_cast<void*>(tileSet->GetTexture());
}

void F_TilesetGetUVs(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CBackground* tileSet = TextureTileSet(args);
    if (tileSet == nullptr) return;
    double uvs[8];
    // The eight doubles match the fixed length passed to the array below.
    TexturePage_EntryUVs(tileSet->m_entry, uvs);
    Array_CreateFromReals(&result, uvs, 8);
}

void F_TilesetGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The index goes straight to the name lookup, so unlike the texture queries this function
    // raises no error of its own.
    Value_SetStringCopy(&result, Background_GetName(Arg_GetInt32(args, 0)));
}

void F_TilesetGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CBackground* tileSet = Background_Get(Arg_GetInt32(args, 0));
    // A missing tile set raises no script error here: the result stays as it came in.
    if (tileSet == nullptr) return;
    Value_Free(&result);
    Value_NewStruct(&result);
    Struct_MakePlain(&result);
    ZBObjectBase* info = result.obj;
    // The numeric members go through one table and one loop, all as doubles. The texture value is
    // the page of the tile set's entry when it has one, otherwise m_page. The frame length is
    // divided by 1000, so a stored 250000 is reported as 250 ms.
    const struct {
        const char* key;
        double value;
    } numbers[] = {
        {"width", double(tileSet->m_width)},
        {"height", double(tileSet->m_height)},
        {"texture", double(tileSet->m_entry != nullptr ? tileSet->m_entry->page : tileSet->m_page)},
        {"tile_width", double(tileSet->m_tileWidth)},
        {"tile_height", double(tileSet->m_tileHeight)},
        {"tile_horizontal_separator", double(tileSet->m_separatorH)},
        {"tile_vertical_separator", double(tileSet->m_separatorV)},
        {"tile_border_x", double(tileSet->m_borderX)},
        {"tile_border_y", double(tileSet->m_borderY)},
        {"tile_columns", double(tileSet->m_columns)},
        {"tile_count", double(tileSet->m_tileCount)},
        {"frame_count", double(tileSet->m_frameCount)},
        {"frame_length_ms", double(tileSet->m_frameLength) / 1000.0},
    };
    for (const auto& n : numbers) info->SetMemberReal(n.key, n.value, VALUE_FLAGS_ALL);
    // The frames go into a second plain struct, which is filled before it is attached. The member
    // is set even when no tile is animated, so a script can read it without a check.
    RValue frames;
    Value_InitUnset(&frames);
    Value_NewStruct(&frames);
    Struct_MakePlain(&frames);
    SetTileFrames(frames.obj, *tileSet);
    info->SetMemberValue("frames", &frames, VALUE_FLAGS_ALL);
    Value_Free(&frames);
    info->SetMemberReal("sprite_index", tileSet->m_spriteIndex, VALUE_FLAGS_ALL);
}
