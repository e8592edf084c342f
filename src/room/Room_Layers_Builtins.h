// What the layer built-in files of this folder share: the count check, the
// element lookups and the deferred destruction every element family uses
// the same way. Only those files include it.
#pragma once

#include <cstdint>

#include "room/Room_Layers.h"

struct RValue;
class CInstance;

// True when argc is the expected count; else raises "<name>() - <what>".
bool Layer_CheckArgCount(int32_t argc, int32_t expected, const char* name, const char* what = "wrong number of arguments");
// Whether the layer's first element with the id has exactly that kind word.
bool Layer_HoldsElementOfKind(const CLayer* layer, int32_t id, uint32_t kind);
// The element of argument n in the target room when its kind word is
// exactly `kind`; null for no room, no element, another kind or an element
// waiting for its destruction.
CLayerElement* Layer_ElementArgument(const RValue* args, int32_t n, uint32_t kind);
// Destroys the element of argument 0, whatever its kind: at once in a room
// that is not running, else after the current pass of the step.
void Layer_DestroyElementArgument(const RValue* args);

// layer_sprite_get_id and its likes: the first element of the layer named
// argument 1 ends the search, whatever its kind; its id when it is of
// `kind`, else the result stays -1.
void Layer_ElementIdByName(RValue& result, const char* builtin, uint32_t kind, int32_t argc, RValue* args);

struct UILayerItem;
// The item that made an element of a UI layer; null for any other element.
UILayerItem* Layer_UIOwner(const CLayerElement* element);
// A UI layer's element does not move itself: its layer is laid out again
// and its item moves by (dx, dy), and the next layout places the element.
void Layer_MoveUIOwner(const CLayerElement* element, float dx, float dy);

// The registration of each element family, called by Layer_InitFunctions
// at its place in the table.
void Layer_AddTilemapFunctions();
void Layer_AddTileWordFunctions();
void Layer_AddTileFunctions();
void Layer_AddSequenceFunctions();
void Layer_AddTextFunctions();

// The tile-set queries (Room_Layers_TileSets.cpp).
void F_TilesetGetTexture(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetUVs(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilesetGetInfo(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
