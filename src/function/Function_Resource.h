// The resource group: asset types and the lookups across every asset table,
// the asset, script and room built-ins, and Resource_InitFunctions, which
// registers the group's built-ins in their fixed order.
//
// Asset type codes (stored in asset references and tag keys): 0 object,
// 1 sprite, 2 sound, 3 room, 4 path, 5 script, 6 font, 7 time line,
// 8 shader, 9 sequence, 10 animation curve, 11 particle system, 12 tile map
// (references only), 13 tile set.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

enum AssetType : int32_t {
    ASSET_OBJECT = 0,
    ASSET_SPRITE = 1,
    ASSET_SOUND = 2,
    ASSET_ROOM = 3,
    ASSET_PATH = 4,
    ASSET_SCRIPT = 5,
    ASSET_FONT = 6,
    ASSET_TIMELINE = 7,
    ASSET_SHADER = 8,
    ASSET_SEQUENCE = 9,
    ASSET_ANIMCURVE = 10,
    ASSET_PARTICLE_SYSTEM = 11,
    ASSET_TILEMAP = 12,
    ASSET_TILESET = 13,
};

// The first asset of that exact name in the fixed search order (object,
// sprite, sound, tile set, path, font, time line, script, built-in, room,
// shader, sequence, curve, particle system); -1 and *type untouched for
// none. Scripts give 100000 + index, built-ins their index, both type 5.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The display name of a type code ("unknown" outside the table).
const char* Asset_TypeName(int32_t type);
// The index of an asset reference with its type in *type; -1 for any other
// value (*type untouched).
int32_t Asset_TypeFromRef(const RValue* value, int32_t* type);
// Asset_FindByName as an asset reference, or the real -1.
void Asset_RefFromName(const char* name, RValue* out);
// Installs the name lookup that the text form of references uses.
void Asset_InstallNameLookup();

void Resource_InitFunctions();

class CAnimCurve;
// The curve an argument names: a curve object, or a curve reference or
// index checked against the table; null for none.
CAnimCurve* AnimCurve_FromArg(const RValue* args, int32_t n);

class CRoom;
// room_get_info's struct of a room, with the built-in's optional
// arguments (views, instances, layers, layer elements, tile data) read from
// args[1 ..].
void Room_FillInfo(RValue& result, const CRoom* room, int32_t argc, const RValue* args);
