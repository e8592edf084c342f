// The tile-map built-ins: tile maps made, found, read and edited by cell or
// by room pixel, and the tile words themselves. Each member that takes a
// map presets its result, checks its count, and finds the map in the
// target room; a map waiting for its destruction is no map. What is not
// found is silent or a warning (fixed per member), a map without cells or
// without its tile set a runtime error.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "background/Background_Main.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Builtins.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kRefTileset = 0x100000D;

// How a member treats a map it cannot use.
enum TilemapNeeds : uint32_t {
    kTmWarnMissing = 1, // "couldn't find specified tilemap" when not found
    kTmPlaced = 2,      // a map without a layer is not found
};

// The helpers on the path of a cell member are inline: a script sets or
// reads cells a whole map at a time, and their calls, one after another
// for every cell, with the general reader's for each coordinate, took more
// than a quarter of a pixel setter's time.
inline CLayerTilemapElement* TilemapArgument(const char* name, const RValue* args, uint32_t needs)
{
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = Arg_GetInt32(args, 0);
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, id, nullptr) : nullptr;
    if (element == nullptr || element->m_type != ELEMENT_TILEMAP || ((needs & kTmPlaced) != 0 && element->m_layer == nullptr)) {
        if ((needs & kTmWarnMissing) != 0) RaiseScriptWarning("%s() - couldn't find specified tilemap\n", name);
        return nullptr;
    }
    return static_cast<CLayerTilemapElement*>(element);
}

// A map of no cells (zero or negative width or height) has nothing to read
// or write, whatever block it holds.
inline bool TilemapHasCells(CLayerTilemapElement* map)
{
    Tilemap_EnsureUnpacked(map);
    return map->m_cells != nullptr && map->m_width > 0 && map->m_height > 0;
}

// `end` is the line end the member's messages carry.
inline bool CellsOrError(CLayerTilemapElement* map, const char* name, const char* end = "")
{
    if (TilemapHasCells(map)) return true;
    RaiseScriptError("%s() - tilemap element corrupted%s", name, end);
    return false;
}

inline const CBackground* TilesetOrError(const CLayerTilemapElement* map, const char* name, const char* end = "")
{
    const CBackground* tileset = Background_Get(map->m_tilesetIndex);
    if (tileset == nullptr) RaiseScriptError("%s() - could not find tileset for this map%s", name, end);
    return tileset;
}

// The map's cells checked and its tile set found, for the members that
// place it in the room; null after the member's message.
inline const CBackground* PlacedTilemap(CLayerTilemapElement** out, const char* name, const RValue* args, const char* end = "")
{
    CLayerTilemapElement* map = TilemapArgument(name, args, kTmWarnMissing | kTmPlaced);
    if (map == nullptr || !CellsOrError(map, name, end)) return nullptr;
    *out = map;
    return TilesetOrError(map, name, end);
}

struct PixelCell {
    bool inside;
    int32_t cx, cy;
};

// Room pixel to cell, in single precision as drawing and collision place
// the cells: origin at the map's position plus its layer's, extent the
// tile size times the cells as 32-bit integers.
inline PixelCell CellAtPixel(const CLayerTilemapElement* map, const CBackground* tileset, float px, float py)
{
    const float ox = map->m_x + map->m_layer->m_xOffset;
    const float oy = map->m_y + map->m_layer->m_yOffset;
    const float spanX = float(int32_t(uint32_t(tileset->m_tileWidth) * uint32_t(map->m_width)));
    const float spanY = float(int32_t(uint32_t(tileset->m_tileHeight) * uint32_t(map->m_height)));
    const float dx = px - ox;
    const float dy = py - oy;
    if (!(dx >= 0 && dx < spanX && dy >= 0 && dy < spanY)) return {false, -1, -1};
    const float rx = 1.0f / float(tileset->m_tileWidth);
    const float ry = 1.0f / float(tileset->m_tileHeight);
    // Both products are 0 or more here, so truncating is their floor.
    return {true, int32_t(dx * rx), int32_t(dy * ry)};
}

// A pixel coordinate. Scripts pass reals, read here in line; other kinds go
// through the general reader, which looks for a number in a string first.
inline float PixelArgument(const RValue* args, int32_t n)
{
    return Value_Kind(&args[n]) == VALUE_REAL ? float(args[n].real) : Arg_GetFloat(args, n);
}

// The cell a setter or reader of a pixel uses: a product that rounds up to
// the full count lands on the last column or row.
inline uint32_t& ClampedCell(CLayerTilemapElement* map, PixelCell cell)
{
    const int32_t cx = std::clamp(cell.cx, 0, map->m_width - 1);
    const int32_t cy = std::clamp(cell.cy, 0, map->m_height - 1);
    return map->m_cells[size_t(cx) + size_t(cy) * size_t(map->m_width)];
}

// The index bits both masks let through, as the tile count check sees them.
uint32_t MaskedIndex(const CLayerTilemapElement* map, uint32_t word) { return map->m_dataMask & g_TileMask & word & TILE_INDEX_MASK; }

// ---- finding and making maps -----------------------------------------------------

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_TILEMAP, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return RaiseScriptWarning("layer_tilemap_get_id() - specified tilemap not found\n");
    // The element named as the layer, when it is a map; else the layer's
    // last map.
    CLayerElement* found = nullptr;
    if (layer->m_name != nullptr) {
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
            if (element->m_name == nullptr || strcasecmp(element->m_name, layer->m_name) != 0) continue;
            if (element->m_type == ELEMENT_TILEMAP) found = element;
            break;
        }
    }
    for (CLayerElement* element = layer->m_lastElement; found == nullptr && element != nullptr; element = element->m_prev) {
        if (element->m_type == ELEMENT_TILEMAP) found = element;
    }
    if (found == nullptr) return;
    Tilemap_EnsureUnpacked(static_cast<CLayerTilemapElement*>(found));
    Value_AssignRef(&result, REFTYPE_TILEMAP, found->m_id);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, 0);
    if (!Layer_CheckArgCount(argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return RaiseScriptWarning("layer_tilemap_exists() - specified tilemap not found\n");
    Result_SetReal(result, Layer_HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_TILEMAP) ? 1 : 0);
}

// The collision-mask members are called with their registered counts only;
// they read the id at 64 bits and use its low half.
CLayerTilemapElement* CollisionMaskTilemap(const RValue* args)
{
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = int32_t(Arg_GetInt64(args, 0));
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, id, nullptr) : nullptr;
    if (element == nullptr || element->m_type != ELEMENT_TILEMAP || element->m_layer == nullptr) return nullptr;
    auto* map = static_cast<CLayerTilemapElement*>(element);
    return TilemapHasCells(map) ? map : nullptr;
}

void F_LayerTilemapGetColmask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_SPRITE, -1);
    const CLayerTilemapElement* map = argc >= 1 ? CollisionMaskTilemap(args) : nullptr;
    if (map == nullptr) return;
    if (map->m_collisionSprite >= 0) return Value_AssignRef(&result, REFTYPE_SPRITE, map->m_collisionSprite);
    if (const CBackground* tileset = Background_Get(map->m_tilesetIndex)) Value_AssignRef(&result, REFTYPE_SPRITE, tileset->m_spriteIndex);
}

void F_LayerTilemapSetColmask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    CLayerTilemapElement* map = argc >= 2 ? CollisionMaskTilemap(args) : nullptr;
    if (map == nullptr) return;
    const int32_t index = Arg_GetRef(args, 1, REFTYPE_SPRITE, g_SpriteTable.count, reinterpret_cast<void* const*>(g_SpriteTable.items), false, false);
    const CSprite* sprite = Sprite_Get(index);
    const CBackground* tileset = Background_Get(map->m_tilesetIndex);
    const CSprite* own = tileset != nullptr ? Sprite_Get(tileset->m_spriteIndex) : nullptr;
    if (sprite == nullptr || own == nullptr) return;
    if (sprite->m_width != own->m_width || sprite->m_height != own->m_height)
        return RaiseScriptError("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n", own->m_width, own->m_height,
                                sprite->m_width, sprite->m_height);
    map->m_collisionSprite = index;
    Result_SetReal(result, 0);
}

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_TILEMAP, -1);
    if (!Layer_CheckArgCount(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) return RaiseScriptError("layer_tilemap_create() - could not find specified layer in current room\n");
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_x = Arg_GetFloat(args, 1);
    map->m_y = Arg_GetFloat(args, 2);
    map->m_tilesetIndex = Arg_GetInt32(args, 3);
    map->m_width = Arg_GetInt32(args, 4);
    map->m_height = Arg_GetInt32(args, 5);
    // A negative size is kept as given and, like a zero one, has no cells.
    if (map->m_width > 0 && map->m_height > 0) {
        const size_t count = size_t(map->m_width) * size_t(map->m_height);
        map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * count));
        std::fill(map->m_cells, map->m_cells + count, 0u);
    }
    Value_AssignRef(&result, REFTYPE_TILEMAP, Layer_AddElement(room, layer, map, room == g_RunRoom));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "layer_tilemap_destroy")) return;
    Layer_DestroyElementArgument(args);
}

// ---- fields ----------------------------------------------------------------------

enum : int { kTmTileset, kTmX, kTmY, kTmSetWidth, kTmSetHeight, kTmMask };
struct TilemapSetter {
    const char* name;
    uint32_t needs;
};
const TilemapSetter kTilemapSetters[] = {
    {"tilemap_tileset", 0}, {"tilemap_x", 0}, {"tilemap_y", 0}, {"tilemap_set_width", 0}, {"tilemap_set_height", 0}, {"tilemap_set_mask", kTmWarnMissing},
};

// The value is read once the map is found.
template <int Row> void F_TilemapSetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TilemapSetter& row = kTilemapSetters[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 2, row.name)) return;
    CLayerTilemapElement* map = TilemapArgument(row.name, args, row.needs);
    if (map == nullptr) return;
    switch (Row) {
    // Any index is stored: drawing and collision skip the cells it leaves
    // past the new tile set's count.
    case kTmTileset: map->m_tilesetIndex = Arg_GetInt32(args, 1); break;
    case kTmX: map->m_x = Arg_GetFloat(args, 1); break;
    case kTmY: map->m_y = Arg_GetFloat(args, 1); break;
    case kTmSetWidth: Tilemap_Resize(map, Arg_GetInt32(args, 1), map->m_height); break;
    case kTmSetHeight: Tilemap_Resize(map, map->m_width, Arg_GetInt32(args, 1)); break;
    case kTmMask: map->m_dataMask = Arg_GetUInt32(args, 1); break;
    }
}

enum : int { kTmGetTileWidth, kTmGetTileHeight, kTmGetWidth, kTmGetHeight, kTmGetX, kTmGetY, kTmGetMask, kTmGetFrame };
struct TilemapGetter {
    const char* name;
    uint32_t needs;
};
const TilemapGetter kTilemapGetters[] = {
    {"tilemap_get_tile_width", 0}, {"tilemap_get_tile_height", 0}, {"tilemap_get_width", 0},
    {"tilemap_get_height", 0},     {"tilemap_get_x", 0},           {"tilemap_get_y", 0},
    {"tilemap_get_mask", kTmWarnMissing}, {"tilemap_get_frame", kTmWarnMissing},
};

template <int Row> void F_TilemapGetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TilemapGetter& row = kTilemapGetters[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, row.name)) return;
    const CLayerTilemapElement* map = TilemapArgument(row.name, args, row.needs);
    if (map == nullptr) return;
    if constexpr (Row == kTmGetTileWidth || Row == kTmGetTileHeight) {
        const CBackground* tileset = TilesetOrError(map, row.name);
        if (tileset != nullptr) Result_SetReal(result, Row == kTmGetTileWidth ? tileset->m_tileWidth : tileset->m_tileHeight);
    } else {
        switch (Row) {
        case kTmGetWidth: return Result_SetReal(result, map->m_width);
        case kTmGetHeight: return Result_SetReal(result, map->m_height);
        case kTmGetX: return Result_SetReal(result, map->m_x);
        case kTmGetY: return Result_SetReal(result, map->m_y);
        case kTmGetMask: return Result_SetReal(result, map->m_dataMask);
        case kTmGetFrame: return Result_SetReal(result, map->m_frame);
        }
    }
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "tilemap_get_tileset")) return;
    Value_AssignRef(&result, kRefTileset, -1);
    if (const CLayerTilemapElement* map = TilemapArgument("tilemap_get_tileset", args, 0)) Value_AssignRef(&result, kRefTileset, map->m_tilesetIndex);
}

// ---- cells -----------------------------------------------------------------------

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 3, "tilemap_get")) return;
    CLayerTilemapElement* map = TilemapArgument("tilemap_get", args, kTmWarnMissing);
    if (map == nullptr || !CellsOrError(map, "tilemap_get")) return;
    const int32_t cx = Arg_GetInt32(args, 1);
    const int32_t cy = Arg_GetInt32(args, 2);
    if (cx < 0 || cx >= map->m_width || cy < 0 || cy >= map->m_height) return;
    Result_SetReal(result, map->m_cells[size_t(cx) + size_t(cy) * size_t(map->m_width)]);
}

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetBool(result, false);
    if (!Layer_CheckArgCount(argc, 4, "tilemap_set", "wrong number of arguments\n")) return;
    CLayerTilemapElement* map = TilemapArgument("tilemap_set", args, kTmWarnMissing);
    if (map == nullptr) return;
    if (!TilemapHasCells(map)) return RaiseScriptWarning("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    const uint32_t word = uint32_t(Arg_GetInt32(args, 1));
    const int32_t cx = Arg_GetInt32(args, 2);
    const int32_t cy = Arg_GetInt32(args, 3);
    if (cx < 0 || cx >= map->m_width || cy < 0 || cy >= map->m_height) return;
    // Without its tile set the map takes any word.
    const CBackground* tileset = Background_Get(map->m_tilesetIndex);
    if (tileset != nullptr && int64_t(MaskedIndex(map, word)) >= int64_t(tileset->m_tileCount))
        return RaiseScriptWarning("tilemap_set() - tile index outside tile set size\n");
    map->m_cells[size_t(cx) + size_t(cy) * size_t(map->m_width)] = word;
    Result_SetBool(result, true);
}

enum : int { kTmAtPixelWord, kTmAtPixelColumn, kTmAtPixelRow };
const char* const kPixelReaders[] = {"tilemap_get_at_pixel", "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel"};

template <int Row> void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const char* name = kPixelReaders[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 3, name)) return;
    CLayerTilemapElement* map = nullptr;
    const CBackground* tileset = PlacedTilemap(&map, name, args);
    if (tileset == nullptr) return;
    const PixelCell cell = CellAtPixel(map, tileset, PixelArgument(args, 1), PixelArgument(args, 2));
    if (!cell.inside) return;
    switch (Row) {
    case kTmAtPixelWord: return Result_SetReal(result, ClampedCell(map, cell));
    case kTmAtPixelColumn: return Result_SetReal(result, cell.cx);
    case kTmAtPixelRow: return Result_SetReal(result, cell.cy);
    }
}

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetBool(result, false);
    if (!Layer_CheckArgCount(argc, 4, "tilemap_set_at_pixel")) return;
    CLayerTilemapElement* map = nullptr;
    const CBackground* tileset = PlacedTilemap(&map, "tilemap_set_at_pixel", args, "\n");
    if (tileset == nullptr) return;
    const uint32_t word = uint32_t(Arg_GetInt32(args, 1));
    const PixelCell cell = CellAtPixel(map, tileset, PixelArgument(args, 2), PixelArgument(args, 3));
    if (!cell.inside) return;
    if (int64_t(MaskedIndex(map, word)) >= int64_t(tileset->m_tileCount))
        return RaiseScriptWarning("tilemap_set_at_pixel() - tile index outside tile set count\n");
    ClampedCell(map, cell) = word;
    Result_SetBool(result, true);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 2, "tilemap_clear")) return;
    CLayerTilemapElement* map = TilemapArgument("tilemap_clear", args, 0);
    if (map == nullptr || !CellsOrError(map, "tilemap_clear")) return;
    // As given: an index past the tile count stays, and drawing and
    // collision skip its cells.
    const uint32_t word = uint32_t(Arg_GetInt32(args, 1));
    std::fill(map->m_cells, map->m_cells + size_t(map->m_width) * size_t(map->m_height), word);
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, "tilemap_set_global_mask")) return;
    g_TileMask = Arg_GetUInt32(args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_TileMask); }

// ---- tile words ------------------------------------------------------------------

enum : int { kTileSetEmpty, kTileSetIndex, kTileSetFlip, kTileSetMirror, kTileSetRotate };
struct TileWordSetter {
    const char* name;
    int32_t argc;
    uint32_t bit; // the flag the setter sets or clears
};
const TileWordSetter kTileWordSetters[] = {
    {"tile_set_empty", 1, 0}, {"tile_set_index", 2, 0}, {"tile_set_flip", 2, TILE_FLIP}, {"tile_set_mirror", 2, TILE_MIRROR}, {"tile_set_rotate", 2, TILE_ROTATE},
};

template <int Row> void F_TileSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TileWordSetter& row = kTileWordSetters[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, row.argc, row.name)) return;
    uint32_t word = uint32_t(Arg_GetInt32(args, 0));
    switch (Row) {
    case kTileSetEmpty: word &= ~TILE_INDEX_MASK; break;
    // The index is not masked: one past bit 18 lands in the bits above.
    case kTileSetIndex: word = (word & ~TILE_INDEX_MASK) | uint32_t(Arg_GetInt32(args, 1)); break;
    default: word = Arg_GetFloat(args, 1) > 0.5f ? (word | row.bit) : (word & ~row.bit); break;
    }
    Result_SetReal(result, int32_t(word));
}

struct TileWordGetter {
    const char* name; // the name its count error gives
    uint32_t mask;
};
enum : int { kTileGetEmpty, kTileGetIndex, kTileGetFlip, kTileGetMirror, kTileGetRotate };
const TileWordGetter kTileWordGetters[] = {
    {"tilemap_tile_get_empty", TILE_INDEX_MASK}, {"tilemap_tile_get_index", TILE_INDEX_MASK}, {"tilemap_tile_get_flip", TILE_FLIP},
    {"tilemap_tile_get_mirror", TILE_MIRROR},   {"tilemap_tile_get_rotate", TILE_ROTATE},
};

template <int Row> void F_TileGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const TileWordGetter& row = kTileWordGetters[Row];
    Result_SetReal(result, -1);
    if (!Layer_CheckArgCount(argc, 1, row.name)) return;
    const uint32_t bits = uint32_t(Arg_GetInt32(args, 0)) & row.mask;
    if (Row == kTileGetIndex) return Result_SetReal(result, bits);
    if (Row == kTileGetEmpty) return Result_SetReal(result, bits == 0 ? 1 : 0);
    Result_SetReal(result, bits != 0 ? 1 : 0);
}

// ---- registration ----------------------------------------------------------------

const BuiltinRow kTilemapBuiltins[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_get_colmask", F_LayerTilemapGetColmask, 1},
    {"layer_tilemap_set_colmask", F_LayerTilemapSetColmask, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapSetField<kTmTileset>, 2},
    {"tilemap_x", F_TilemapSetField<kTmX>, 2},
    {"tilemap_y", F_TilemapSetField<kTmY>, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetField<kTmGetTileWidth>, 1},
    {"tilemap_get_tile_height", F_TilemapGetField<kTmGetTileHeight>, 1},
    {"tilemap_get_width", F_TilemapGetField<kTmGetWidth>, 1},
    {"tilemap_get_height", F_TilemapGetField<kTmGetHeight>, 1},
    {"tilemap_set_width", F_TilemapSetField<kTmSetWidth>, 2},
    {"tilemap_set_height", F_TilemapSetField<kTmSetHeight>, 2},
    {"tilemap_get_x", F_TilemapGetField<kTmGetX>, 1},
    {"tilemap_get_y", F_TilemapGetField<kTmGetY>, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel<kTmAtPixelWord>, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetAtPixel<kTmAtPixelColumn>, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetAtPixel<kTmAtPixelRow>, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", F_TilemapSetField<kTmMask>, 2},
    {"tilemap_get_mask", F_TilemapGetField<kTmGetMask>, 1},
    {"tilemap_get_frame", F_TilemapGetField<kTmGetFrame>, 1},
};

const BuiltinRow kTileWordBuiltins[] = {
    {"tile_set_empty", F_TileSet<kTileSetEmpty>, 1},
    {"tile_set_index", F_TileSet<kTileSetIndex>, 2},
    {"tile_set_flip", F_TileSet<kTileSetFlip>, 2},
    {"tile_set_mirror", F_TileSet<kTileSetMirror>, 2},
    {"tile_set_rotate", F_TileSet<kTileSetRotate>, 2},
    {"tile_get_empty", F_TileGet<kTileGetEmpty>, 1},
    {"tile_get_index", F_TileGet<kTileGetIndex>, 1},
    {"tile_get_flip", F_TileGet<kTileGetFlip>, 1},
    {"tile_get_mirror", F_TileGet<kTileGetMirror>, 1},
    {"tile_get_rotate", F_TileGet<kTileGetRotate>, 1},
};

} // namespace

void Layer_AddTilemapFunctions() { Function_AddRows(kTilemapBuiltins); }

void Layer_AddTileWordFunctions() { Function_AddRows(kTileWordBuiltins); }
