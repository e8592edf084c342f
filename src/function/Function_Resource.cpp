// Asset types and the lookups across every asset table, the asset
// built-ins, and the registration of the resource group.
#include "function/Function_Resource.h"

#include <cstring>
#include <vector>

#include "background/Background_Main.h"
#include "code/Code_Args.h"
#include "code/Code_AssetNames.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "font/Font_Main.h"
#include "function/Function_Math.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "object/Object_Class.h"
#include "object/TimeLine_Main.h"
#include "path/Path_Main.h"
#include "particle/Particle_Assets.h"
#include "room/Room_Main.h"
#include "script/Script_Main.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"
#include "sound/Audio_Main.h"

namespace {

// Pairs one table's name search with the type code a hit is reported under. Two rows may share a
// code: scripts and built-ins are searched separately, yet both report ASSET_SCRIPT.
struct NamedTable {
    int32_t type;
    // Answers the asset's index, or a negative number for no match. Zero is a valid index, so it
    // counts as a hit.
    int32_t (*find)(const char* name);
};

// This adapter and those below give every table's search the one signature that NamedTable::find
// needs, so Asset_FindByName can walk them in a loop without knowing the tables.
int32_t FindObject(const char* name) { return Object_FindByName(name); }
int32_t FindSprite(const char* name) { return Sprite_Find(name); }
int32_t FindPath(const char* name) { return Path_Find(name); }
int32_t FindShader(const char* name) { return Shader_FindByName(name); }
// Tile sets are kept in the background table, so ASSET_TILESET goes through the Background_
// functions here, in NameOf and in ListIds alike.
int32_t FindTileSet(const char* name) { return Background_Find(name); }
int32_t FindTimeLine(const char* name) { return TimeLine_FindByName(name); }
// Script ids start at kScriptIdBase while built-ins use their bare table index, which is how
// ScriptOrBuiltinName can later tell the two apart under a single type code.
int32_t FindScript(const char* name) { return Script_FindIndexByName(name); }
// Internal built-ins ("@@...") are never assets.
int32_t FindBuiltin(const char* name) { return std::strncmp(name, "@@", 2) == 0 ? -1 : Function_Find(name); }
int32_t FindRoom(const char* name) { return Room_FindByName(name); }
int32_t FindFont(const char* name) { return Font_FindByName(name); }
// The sequence manager answers with a pointer instead of an index, so a hit is turned into m_index
// and null into the -1 that the search loop reads as no match.
int32_t FindSequence(const char* name)
{
    const CSequence* sequence = g_SequenceManager.FindSequenceByName(name);
    return sequence != nullptr ? sequence->m_index : -1;
}
int32_t FindCurve(const char* name) { return AnimCurve_FindByName(name); }
int32_t FindSound(const char* name) { return Audio_Find(name); }
int32_t FindParticleSystem(const char* name) { return ParticleSystemAsset_Find(name); }

// The search order: the first table with a match decides.
const NamedTable kSearchOrder[] = {
    {ASSET_OBJECT, FindObject},     {ASSET_SPRITE, FindSprite},     {ASSET_SOUND, FindSound},       {ASSET_TILESET, FindTileSet},
    {ASSET_PATH, FindPath},         {ASSET_FONT, FindFont},         {ASSET_TIMELINE, FindTimeLine}, {ASSET_SCRIPT, FindScript},
    {ASSET_SCRIPT, FindBuiltin},    {ASSET_ROOM, FindRoom},         {ASSET_SHADER, FindShader},     {ASSET_SEQUENCE, FindSequence},
    {ASSET_ANIMCURVE, FindCurve},   {ASSET_PARTICLE_SYSTEM, FindParticleSystem},
};

// Splits the shared ASSET_SCRIPT number range back into its two sources. The index must not be
// negative, as only the upper bound of the built-in table is tested here; NameOf turns negative
// ones away before calling.
const char* ScriptOrBuiltinName(int32_t index)
{
    // With index kScriptIdBase + 3 the script table is asked; with plain 3 the name comes from row
    // 3 of g_BuiltinFunctions. A script id that no longer exists gives null and does not fall
    // through to the built-ins.
    if (index >= kScriptIdBase) return Script_Exists(index) ? Script_GetName(index) : nullptr;
    return index < g_BuiltinFunctionCount ? g_BuiltinFunctions[index].name : nullptr;
}

// The reverse of Asset_FindByName: from index and type back to the name. Null stands for a
// negative index, an empty slot or a type with no case below. The parameters come as index, then
// type, because Asset_InstallNameLookup hands this function over as a callback.
const char* NameOf(int32_t index, int32_t type)
{
    // Needed before the switch: the built-in branch would otherwise read in front of its table for
    // an index of -1, the value that lookups use for no asset.
    if (index < 0) return nullptr;
    switch (type) {
    // The exists test comes first here and in the similar cases below, so a name getter is asked
    // only about a slot that holds an asset.
    case ASSET_OBJECT: return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case ASSET_SPRITE: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
    case ASSET_SOUND: return Audio_SoundExists(index) ? Audio_SoundGetName(index) : nullptr;
    case ASSET_PATH: return Path_Exists(index) ? Path_GetName(index) : nullptr;
    case ASSET_ROOM: return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case ASSET_SCRIPT: return ScriptOrBuiltinName(index);
    case ASSET_TIMELINE: return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case ASSET_TILESET: return Background_Exists(index) ? Background_GetName(index) : nullptr;
    case ASSET_SHADER: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
    case ASSET_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    // Sequences, curves and particle systems are asked directly, and whatever their getter answers
    // is passed on.
    case ASSET_SEQUENCE: return Sequence_GetName(index);
    case ASSET_ANIMCURVE: return AnimCurve_GetName(index);
    case ASSET_PARTICLE_SYSTEM: return ParticleSystemAsset_GetName(index);
    // ASSET_TILEMAP ends here too, since it occurs in references only and has no table to take a
    // name from.
    default: return nullptr;
    }
}

// The kind is tested first because the reference type means something only for a VALUE_REF. The
// mask then separates asset references from references to other things; unlike Asset_TypeFromRef,
// it sets no upper limit on the type code.
bool IsAssetRef(const RValue* v) { return Value_Kind(v) == VALUE_REF && (Value_RefType(v) & REFTYPE_ASSET) != 0; }

// The slots below count that hold an asset, for the tables that keep no
// list of their own.
void ListExisting(int32_t count, bool (*exists)(int32_t), std::vector<int32_t>& ids)
{
    // Ids are appended in ascending order and earlier entries of the vector stay. With a count of
    // 4 and assets in slots 0 and 2, it adds 0 and 2; a count of 0 adds nothing.
    for (int32_t i = 0; i < count; ++i) {
        if (exists(i)) ids.push_back(i);
    }
}

// Gathers the ids of one asset type for F_AssetGetIds. Types whose module can list its own ids are
// delegated; sprites, tile sets and particle systems are scanned slot by slot through
// ListExisting.
void ListIds(int32_t type, std::vector<int32_t>& ids)
{
    switch (type) {
    case ASSET_OBJECT: Object_ListIndices(ids); break;
    // The count is the number of slots to scan, not the number of sprites, since Sprite_Exists
    // still decides for each slot.
    case ASSET_SPRITE: ListExisting(g_SpriteTable.count, Sprite_Exists, ids); break;
    case ASSET_SOUND: Audio_SoundList(ids); break;
    case ASSET_ROOM: Room_ListIndices(ids); break;
    case ASSET_PATH: Path_ListIndices(&ids); break;
    case ASSET_SCRIPT: Script_ListIds(ids); break;
    case ASSET_TIMELINE: TimeLine_ListIndices(ids); break;
    case ASSET_TILESET: ListExisting(Background_Count(), Background_Exists, ids); break;
    case ASSET_SHADER: Shader_CollectIds(ids); break;
    case ASSET_FONT: Font_ListIds(ids); break;
    case ASSET_SEQUENCE: Sequence_GetIds(ids); break;
    case ASSET_ANIMCURVE: AnimCurve_GetIds(ids); break;
    case ASSET_PARTICLE_SYSTEM: ListExisting(ParticleSystemAsset_Count(), ParticleSystemAsset_Exists, ids); break;
    // A tile map code or a number outside the enum adds no ids, which makes asset_get_ids answer
    // an empty array instead of failing.
    default: break;
    }
}

// The kind of the answer depends on the argument. An asset reference gives its index as a plain
// real, while a name gives a full asset reference through Asset_RefFromName; both give the real -1
// when nothing fits.
void F_AssetGetIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set up front so that a reference to something other than an asset, which returns without
    // writing again, still answers -1.
    Result_SetReal(result, -1);
    if (Value_Kind(&args[0]) == VALUE_REF) {
        if (IsAssetRef(&args[0])) Result_SetReal(result, Value_RefIndex(&args[0]));
        // Leaves for every reference, asset or not, so that a reference is never treated as a name
        // below.
        return;
    }
    // Overwrites the -1 in either case: with a reference on a match, or with a real -1 again when
    // the name is unknown.
    Asset_RefFromName(Arg_GetString(args, 0), &result);
}

// Accepts a reference or a name like F_AssetGetIndex, but answers a real in every case: an
// AssetType code or -1.
void F_AssetGetType(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    if (Value_Kind(&args[0]) == VALUE_REF) {
        // The low byte of the reference type is the AssetType code, so masking drops the
        // REFTYPE_ASSET flag: REFTYPE_ASSET | ASSET_FONT becomes 6.
        if (IsAssetRef(&args[0])) Result_SetReal(result, Value_RefType(&args[0]) & 0xFF);
        return;
    }
    // The returned index is not needed. Asset_FindByName writes the type only on a match, so the
    // starting -1 is what an unknown name answers.
    int32_t type = -1;
    Asset_FindByName(Arg_GetString(args, 0), &type);
    Result_SetReal(result, type);
}

// Builds an array of asset references, one for each id that ListIds finds for the type. The same
// type number picks the table and is stamped into each reference, so the two cannot disagree.
void F_AssetGetIds(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t type = Arg_GetInt32(args, 0);
    std::vector<int32_t> ids;
    ListIds(type, ids);
    // Made even when no ids were found, so the script receives an array in every case and can take
    // its length without a check.
    Array_NewResult(result);
    for (size_t i = 0; i < ids.size(); ++i) {
        RValue ref;
        // Gives the local a defined kind before Value_AssignRef writes the reference over it.
        ref.kind = VALUE_UNDEFINED;
        Value_AssignRef(&ref, REFTYPE_ASSET | type, ids[i]);
        // The loop position is the array index, so the array keeps the order of ids without gaps,
        // even where the ids themselves have gaps: ids 0 and 2 land in elements 0 and 1.
        Array_StoreElement(&result, &ref, nullptr, int32_t(i));
    }
}

// The group's built-ins in their fixed order (their indexes are the ids
// scripts see).
const BuiltinRow kResourceBuiltins[] = {
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBboxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBboxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBboxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBboxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBboxBottom, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1},
    {"sprite_get_tpe", F_SpriteGetTpe, 2},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
    {"sprite_get_nineslice", F_SpriteGetNineSlice, 1},
    {"sprite_nineslice_create", F_SpriteNineSliceCreate, 0},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_add_ext", F_SpriteAddExt, 5},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBboxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBbox, 5},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_speed", F_SpriteSetSpeed, 3},
    {"sprite_set_nineslice", F_SpriteSetNineSlice, 2},
    {"sprite_prefetch", F_SpritePrefetch, 1},
    {"sprite_flush", F_SpriteFlush, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSize, 3},
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texturegroup_exists", F_TextureGroupExists, 1},
    {"texturegroup_get_names", F_TextureGroupGetNames, 0},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1},
    {"texturegroup_get_tilesets", F_TextureGroupGetTileSets, 1},
    {"texturegroup_get_status", F_TextureGroupGetStatus, 1},
    {"texturegroup_load", F_TextureGroupLoad, -1},
    {"texturegroup_unload", F_TextureGroupUnload, 1},
    {"texturegroup_set_mode", F_TextureGroupSetMode, -1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
    {"font_add", F_FontAdd, 6},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontname, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"script_execute", F_ScriptExecute, -1},
    {"script_execute_ext", F_ScriptExecuteExt, -1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"path_add", F_PathAdd, 0},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_get_info", F_RoomGetInfo, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"asset_get_ids", F_AssetGetIds, 1},
    {"animcurve_create", F_AnimCurveCreate, 0},
    {"animcurve_destroy", F_AnimCurveDestroy, 1},
    {"animcurve_exists", F_AnimCurveExists, 1},
    {"animcurve_get", F_AnimCurveGet, 1},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0},
    {"animcurve_point_new", F_AnimCurvePointNew, 0},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1},
    {"sequence_track_new", F_SequenceTrackNew, 1},
    {"fx_create", F_FxCreate, 1},
    {"fx_get_name", F_FxGetName, 1},
    {"fx_get_parameter_names", F_FxGetParameterNames, 1},
    {"fx_get_parameter", F_FxGetParameter, 2},
    {"fx_get_parameters", F_FxGetParameters, 1},
    {"fx_get_single_layer", F_FxGetSingleLayer, 1},
    {"fx_set_parameter", F_FxSetParameter, -1},
    {"fx_set_parameters", F_FxSetParameters, 2},
    {"fx_set_single_layer", F_FxSetSingleLayer, 2},
    {"layer_set_fx", F_LayerSetFx, 2},
    {"layer_get_fx", F_LayerGetFx, 1},
    {"layer_clear_fx", F_LayerClearFx, 1},
    {"layer_enable_fx", F_LayerEnableFx, 2},
    {"layer_fx_is_enabled", F_LayerFxIsEnabled, 1},
    {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"asset_clear_tags", F_AssetClearTags, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"tag_get_assets", F_TagGetAssets, 1},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},
};

} // namespace

// Walks kSearchOrder and stops at the first hit. The returned index alone does not identify an
// asset, because each table counts from its own start; callers need *type with it. The type
// pointer must be valid, as it is written without a check on a match.
int32_t Asset_FindByName(const char* name, int32_t* type)
{
    // Must come before the loop, since FindBuiltin hands the name to strncmp, which does not
    // accept null.
    if (name == nullptr) return -1;
    for (const NamedTable& table : kSearchOrder) {
        // Zero counts as found, hence the test for >= 0. If a path with index 3 and a room with
        // index 0 share a name, the path row comes first: the result is 3 with *type set to 4, and
        // the room is never looked at.
        if (int32_t index = table.find(name); index >= 0) {
            *type = table.type;
            return index;
        }
    }
    return -1;
}

const char* Asset_TypeName(int32_t type)
{
    // Indexed by AssetType, so the order has to follow the enum. Position 12, the tile map code,
    // holds "unknown" as a filler that keeps "tile set" at 13.
    static const char* const kNames[] = {"object", "sprite",   "sound",    "room",            "path",            "script",  "font",
                                         "timeline", "shader", "sequence", "animation curve", "particle system", "unknown", "tile set"};
    // The element count is cast to a signed number so that the comparison stays signed. With 14
    // entries, 13 gives "tile set", while 14 and -1 both give "unknown".
    return type >= 0 && type < int32_t(sizeof kNames / sizeof kNames[0]) ? kNames[type] : "unknown";
}

// Splits an asset reference into its index and type. It tests a range and not just the asset flag,
// so a type code above ASSET_TILESET is refused even when the flag is set.
int32_t Asset_TypeFromRef(const RValue* value, int32_t* type)
{
    if (Value_Kind(value) != VALUE_REF) return -1;
    const int32_t refType = Value_RefType(value);
    // ASSET_TILESET is the highest code and serves as the upper bound. A type added after it in
    // the enum would be rejected here until this limit is raised.
    if (refType < REFTYPE_ASSET || refType > (REFTYPE_ASSET | ASSET_TILESET)) return -1;
    *type = refType & 0xFF;
    return Value_RefIndex(value);
}

// Joins the search and the reference building, so that index and type always come from the same
// hit. A sprite with index 5 becomes the type REFTYPE_ASSET | 1 with index 5.
void Asset_RefFromName(const char* name, RValue* out)
{
    int32_t type = -1;
    const int32_t index = Asset_FindByName(name, &type);
    // Has to return before the reference is built: type is still -1 here, and combining that with
    // REFTYPE_ASSET would set every bit of the reference type.
    if (index < 0) {
        Value_AssignReal(out, -1);
        return;
    }
    Value_AssignRef(out, REFTYPE_ASSET | type, index);
}

// NameOf is local to this source file, so handing over its address is what lets the value code
// turn a reference into a name without knowing the asset tables.
void Asset_InstallNameLookup() { Asset_SetNameLookup(NameOf); }

// Lets curve built-ins take either a curve struct or an asset. The result points at the object
// held by the argument or by the curve manager, so the caller does not own it.
CAnimCurve* AnimCurve_FromArg(const RValue* args, int32_t n)
{
    const RValue* value = &args[n];
    // The kind tag is checked before the cast, because static_cast itself does not verify the
    // type. An object of another kind gives null at once and is not tried as an index.
    if (Value_Kind(value) == VALUE_OBJECT)
        return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ANIMCURVE ? static_cast<CAnimCurve*>(value->obj) : nullptr;
    // The manager's capacity is the bound for the index, and the resulting number goes to
    // GetCurve, which decides whether there is a curve in that slot.
    const int32_t index = Arg_GetRef(args, n, REFTYPE_ASSET | ASSET_ANIMCURVE, g_AnimCurveManager.m_curveCapacity, nullptr, false, false);
    return g_AnimCurveManager.GetCurve(index);
}

// Start-up entry of the group: installs the name lookup, then registers the rows. The table order
// is passed on as it stands, so a row put in the middle would shift the ids of the rows after it.
void Resource_InitFunctions()
{
    Asset_InstallNameLookup();
    Function_AddRows(kResourceBuiltins);
}
