// The tile element built-ins: single tiles cut out of a sprite's image and
// placed on a layer. Nothing they store is checked; nothing they miss is
// reported, but a tile made on a missing layer.
#include <cmath>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Builtins.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"

namespace {

// As the lookup is asked for ELEMENT_TILE, the cast is valid; callers must test for null.
CLayerTileElement* TileArgument(const RValue* args) { return static_cast<CLayerTileElement*>(Layer_ElementArgument(args, 0, ELEMENT_TILE)); }

// The meaning of the first argument depends on the count: alone it is the element id, with a
// second one it is the layer and the id follows.
void F_LayerTileExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    if (argc != 1 && argc != 2) return RaiseScriptError("layer_tile_exists() - takes one or two parameters");
    CRoom* room = Layer_GetTargetRoom();
    // An id alone finds any element of the room, one waiting for its
    // destruction too; with a layer it must be a tile of that layer.
    if (argc == 1) {
        const int32_t id = Arg_GetInt32(args, 0);
        // Without a target room the answer is 0 and no search is made.
        return Result_SetReal(result, room != nullptr && Layer_FindElement(room, id, nullptr) != nullptr ? 1 : 0);
    }
    const CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer != nullptr) Result_SetReal(result, Layer_HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_TILE) ? 1 : 0);
}

void F_LayerTileCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 8, "layer_tile_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    // A warning here, where the other families' creators raise an error.
    if (layer == nullptr) return RaiseScriptWarning("layer_tile_create() - could not find specified layer in current room\n");
    // The tile is made only after the layer is found, so the returns above leave no stray element.
    auto* tile = static_cast<CLayerTileElement*>(Layer_NewElement(ELEMENT_TILE));
    tile->m_x = Arg_GetFloat(args, 1);
    tile->m_y = Arg_GetFloat(args, 2);
    tile->m_spriteIndex = Arg_GetInt32(args, 3);
    // Arguments 4 to 7 are the region cut from the sprite, in the order layer_tile_region also
    // takes them. Scale, blend and alpha are not arguments and keep what the new element came
    // with.
    tile->m_xo = Arg_GetInt32(args, 4);
    tile->m_yo = Arg_GetInt32(args, 5);
    tile->m_width = Arg_GetInt32(args, 6);
    tile->m_height = Arg_GetInt32(args, 7);
    tile->m_tileVisible = true;
    // Adding comes last, so the layer receives a finished tile. Its return value replaces the
    // preset -1.
    Result_SetReal(result, Layer_AddElement(room, layer, tile, room == g_RunRoom));
}

void F_LayerTileDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_tile_destroy")) return;
    // No kind is given, so tiles are not singled out here. The result stays -1 on success as well.
    Layer_DestroyElementArgument(args);
}

// Only Number goes through the row's member pointer; the other three kinds name their field in the
// switch branch.
enum class TileValue { Sprite, Number, Colour, Flag };
using Tile = CLayerTileElement;
// One row serves both the setter and the getter of a field, so a change of kind or pointer affects
// the two together.
struct TileField {
    const char* setter; // the quoted names of the count errors
    const char* getter;
    TileValue kind;
    float Tile::*number;
    // Returned when the tile is missing. A wrong count gives -1 instead, so layer_tile_get_xscale
    // can answer -1 or 1 without having read a tile; for the sprite both are -1.
    double getterDefault; // once the count is right
};
// Indices into kTileFields, which must keep the same order.
enum : int { kTileSprite, kTileXScale, kTileYScale, kTileBlend, kTileAlpha, kTileX, kTileY, kTileVisible };
const TileField kTileFields[] = {
    {"\"layer_tile_change\"", "\"layer_tile_get_sprite\"", TileValue::Sprite, nullptr, -1},
    {"\"layer_tile_xscale\"", "\"layer_tile_get_xscale\"", TileValue::Number, &Tile::m_xscale, 1},
    {"\"layer_tile_yscale\"", "\"layer_tile_get_yscale\"", TileValue::Number, &Tile::m_yscale, 1},
    {"\"layer_tile_blend\"", "\"layer_tile_get_blend\"", TileValue::Colour, nullptr, 0},
    {"\"layer_tile_alpha\"", "\"layer_tile_get_alpha\"", TileValue::Number, &Tile::m_alpha, 0},
    {"\"layer_tile_x\"", "\"layer_tile_get_x\"", TileValue::Number, &Tile::m_x, 0},
    {"\"layer_tile_y\"", "\"layer_tile_get_y\"", TileValue::Number, &Tile::m_y, 0},
    {"\"layer_tile_visible\"", "\"layer_tile_get_visible\"", TileValue::Flag, nullptr, 0},
};

// The result is -1 on every path, success included, so a script cannot tell from it whether the
// tile was found. The value is converted only after the tile is found.
template <int Row> void F_LayerTileSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TileField& row = kTileFields[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 2, row.setter)) return;
    Tile* tile = TileArgument(args);
    if (tile == nullptr) return;
    switch (row.kind) {
    // Only the sprite changes. The region stays, so the same rectangle is then cut from the new
    // image.
    case TileValue::Sprite: tile->m_spriteIndex = Arg_GetInt32(args, 1); break;
    case TileValue::Number: tile->*row.number = Arg_GetFloat(args, 1); break;
    // The cast keeps the bits of a negative number: -1 is passed on as 0xFFFFFFFF.
    case TileValue::Colour: tile->m_blend = uint32_t(Arg_GetInt32(args, 1)); break;
    // Any value but 0 shows the tile, a NaN too.
    case TileValue::Flag: tile->m_tileVisible = Arg_GetFloat(args, 1) != 0.0f; break;
    }
}

template <int Row> void F_LayerTileGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TileField& row = kTileFields[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, row.getter)) return;
    // This must follow the count check and precede the lookup: it separates a missing tile from a
    // wrong call.
    Result_SetReal(result, row.getterDefault);
    const Tile* tile = TileArgument(args);
    if (tile == nullptr) return;
    switch (row.kind) {
    case TileValue::Sprite: return Result_SetReal(result, tile->m_spriteIndex);
    case TileValue::Number: return Result_SetReal(result, tile->*row.number);
    case TileValue::Colour: return Result_SetReal(result, tile->m_blend);
    case TileValue::Flag: return Result_SetReal(result, tile->m_tileVisible ? 1 : 0);
    }
}

// The four region values are replaced together and taken as given, negative ones included.
// Position and scale are left alone.
void F_LayerTileRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 5, "layer_tile_region")) return;
    Tile* tile = TileArgument(args);
    if (tile == nullptr) return;
    tile->m_xo = Arg_GetInt32(args, 1);
    tile->m_yo = Arg_GetInt32(args, 2);
    tile->m_width = Arg_GetInt32(args, 3);
    tile->m_height = Arg_GetInt32(args, 4);
}

// On success the result is an array of four numbers; on a wrong count or a missing tile it is the
// plain number -1, so a script must check before indexing.
void F_LayerTileGetRegion(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_tile_get_region")) return;
    const Tile* tile = TileArgument(args);
    if (tile == nullptr) return;
    // The order matches arguments 1 to 4 of layer_tile_region, so a region read here can be handed
    // back entry by entry.
    const double region[] = {double(tile->m_xo), double(tile->m_yo), double(tile->m_width), double(tile->m_height)};
    // The result still holds the preset -1. It is released before the array is written over it.
    Value_Free(&result);
    Array_CreateFromReals(&result, region, 4);
}

// These names are the ones scripts call and carry no quotes, unlike those in kTileFields. The
// region pair has functions of its own because it handles four values at once.
const BuiltinRow kTileBuiltins[] = {
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
    {"layer_tile_change", F_LayerTileSet<kTileSprite>, 2},
    {"layer_tile_xscale", F_LayerTileSet<kTileXScale>, 2},
    {"layer_tile_yscale", F_LayerTileSet<kTileYScale>, 2},
    {"layer_tile_blend", F_LayerTileSet<kTileBlend>, 2},
    {"layer_tile_alpha", F_LayerTileSet<kTileAlpha>, 2},
    {"layer_tile_x", F_LayerTileSet<kTileX>, 2},
    {"layer_tile_y", F_LayerTileSet<kTileY>, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_visible", F_LayerTileSet<kTileVisible>, 2},
    {"layer_tile_get_sprite", F_LayerTileGet<kTileSprite>, 1},
    {"layer_tile_get_xscale", F_LayerTileGet<kTileXScale>, 1},
    {"layer_tile_get_yscale", F_LayerTileGet<kTileYScale>, 1},
    {"layer_tile_get_blend", F_LayerTileGet<kTileBlend>, 1},
    {"layer_tile_get_alpha", F_LayerTileGet<kTileAlpha>, 1},
    {"layer_tile_get_x", F_LayerTileGet<kTileX>, 1},
    {"layer_tile_get_y", F_LayerTileGet<kTileY>, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", F_LayerTileGet<kTileVisible>, 1},
};

} // namespace

// Reaches the table from outside the unnamed namespace; the tile built-ins are registered by this
// call.
void Layer_AddTileFunctions() { Function_AddRows(kTileBuiltins); }
