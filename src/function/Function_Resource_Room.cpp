// The room built-ins of the resource group: room assets inspected and
// changed, and room_get_info, which reads a whole room into one struct.
//
// The built-ins act on the room assets of the room table, not on the
// running copy that a room start makes; room_get_info reads the running
// room only when its live argument asks.
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math_Array.h"
#include "function/Function_Method.h"
#include "function/Function_Resource.h"
#include "function/Function_Resource_Builtins.h"
#include "function/Function_Shared.h"
#include "object/Object_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Room.h"

namespace {

// The same number as the next constant but a separate rule: this one is added to code indexes to
// make the numbers that scripts see, the other is a limit that tells object indexes from instance
// ids.
constexpr int32_t kCodeIdBase = 100000;
constexpr int32_t kObjectIdLimit = 100000;

// The two flags go straight to the reader. Both false makes a bad index an error; skipping the
// range lets it through, and quiet also drops the message.
int32_t RoomArg(const RValue* args, bool skipRange, bool quiet)
{
    return Arg_GetRef(args, 0, REFTYPE_ROOM, Room_Count(), nullptr, skipRange, quiet);
}

// The strict reading: an index outside the table raises the error, and an empty slot inside it
// gives null, which callers have to test.
CRoom* RoomOf(const RValue* args) { return Room_Get(RoomArg(args, false, false)); }

// The view of argument 1, or null for a number outside 0 .. 7.
CView* ViewOf(CRoom* room, const RValue* args)
{
    const int32_t view = Arg_GetInt32(args, 1);
    // The pointer leads into the room's own array, so a write through it changes the room and it
    // lasts no longer than the room does. A null room is accepted here, which lets callers pass
    // RoomOf's answer on untested.
    return room != nullptr && view >= 0 && view < ROOM_VIEW_COUNT ? &room->m_views[view] : nullptr;
}

// 100000 + the code entry's index, -1 for none.
int32_t CodeNumber(const CCode* code) { return code != nullptr ? kCodeIdBase + Code_GetIndex(code) : -1; }
// A negative slot, or a slot without code, gives -1. A slot whose entry has index 3 gives 100003.
int32_t CodeSlotNumber(int32_t slot) { return slot >= 0 ? CodeNumber(Code_Get(slot)) : -1; }

// ---- room_get_info --------------------------------------------------------------

struct InfoOptions {
    // These defaults hold for options the script leaves out: every part is reported, and the room
    // asset is read, not the running room.
    bool views = true;
    bool instances = true;
    bool layers = true;
    bool elements = true;
    bool tiles = true;
    bool live = false;
};

InfoOptions ReadInfoOptions(int32_t argc, const RValue* args)
{
    InfoOptions options;
    // The order of this table is the order of the script's arguments, with entry 0 for argument 1.
    // Swapping two entries would silently swap two options.
    bool* flags[] = {&options.views, &options.instances, &options.layers, &options.elements, &options.tiles, &options.live};
    for (int32_t i = 0; i < 6; ++i) {
        // Argument 0 is the room, hence the offset of one. An undefined argument keeps the
        // default, so a script can skip one. With (room, false, undefined, true), views go off,
        // instances stay on, layers are on and the rest keep their defaults.
        if (argc > i + 1 && args[i + 1].kind != VALUE_UNDEFINED) *flags[i] = Arg_GetBool(args, i + 1);
    }
    return options;
}

// Moves `member` (an array or struct value) into the struct under `key`.
void Put(ZBObjectBase* object, const char* key, RValue* member)
{
    // The struct has to hold the value before the caller's copy is released in the next step;
    // after that the caller must not use `member` again.
    object->SetMemberValue(key, member, VALUE_FLAGS_ALL);
    Value_Free(member);
}

// An array of n values made by `fill(i, &element)`.
template <typename Fill> void PutArray(ZBObjectBase* object, const char* key, int32_t n, Fill fill)
{
    RValue array;
    Value_InitUnset(&array);
    // The array is made even for n = 0, so the key is there with an empty array and a script can
    // ask its length without a test.
    Array_NewResult(array);
    for (int32_t i = 0; i < n; ++i) {
        RValue element;
        // The element starts out unset, so `fill` can initialise it without releasing anything.
        // `fill` runs before PutArray returns, which is why the lambdas may capture the caller's
        // locals by reference.
        Value_InitUnset(&element);
        fill(i, &element);
        Array_StoreElement(&array, &element, nullptr, i);
        // The array has its own hold on the element by now; this releases the local one, which
        // would otherwise keep strings and structs alive.
        Value_Free(&element);
    }
    Put(object, key, &array);
}

// The type goes into the upper 32 bits and the index into the lower. Type 1 with index 5 gives
// 0x0000000100000005. The index passes through uint32_t first, because -1 widened with its sign
// would set all the upper bits and wipe out the type.
int64_t Ref(int32_t type, int32_t index) { return int64_t(uint64_t(uint32_t(type)) << 32 | uint32_t(index)); }
int64_t AssetRef(int32_t assetType, int32_t index) { return Ref(REFTYPE_ASSET | assetType, index); }

void FillView(const CView& view, RValue* out)
{
    ZBObjectBase* s = NewStruct(out);
    s->SetMemberBool("visible", view.visible, VALUE_FLAGS_ALL);
    const struct {
        const char* key;
        float value;
    } reals[] = {{"xview", view.xview}, {"yview", view.yview}, {"wview", view.wview}, {"hview", view.hview}};
    // The two tables differ in type: positions and sizes in the room are floats and become reals,
    // while ports, borders and speeds are integers and stay so.
    for (const auto& r : reals) s->SetMemberReal(r.key, r.value, VALUE_FLAGS_ALL);
    const struct {
        const char* key;
        int32_t value;
    } ints[] = {{"xport", view.xport},     {"yport", view.yport},     {"wport", view.wport},   {"hport", view.hport},
                {"hborder", view.hborder}, {"vborder", view.vborder}, {"hspeed", view.hspeed}, {"vspeed", view.vspeed}};
    for (const auto& r : ints) s->SetMemberInt(r.key, r.value, VALUE_FLAGS_ALL);
    // A followed value below 100000 is an object (-1 none), else an instance.
    s->SetMemberRef("object", view.object < kObjectIdLimit ? AssetRef(ASSET_OBJECT, view.object) : Ref(REFTYPE_INSTANCE, view.object), VALUE_FLAGS_ALL);
    // The camera is given as a plain number, without the type that a reference carries.
    s->SetMemberInt("cameraID", view.cameraId, VALUE_FLAGS_ALL);
}

// The function id of a layer's script value, -1 for one that is no method.
int32_t ScriptId(const RValue& value) { return Method_FromValue(value) != nullptr ? Method_GetFunctionIndex(&value) : -1; }

void FillEffectInfo(ZBObjectBase* layer, const LayerEffectInfo* info)
{
    RValue value;
    ZBObjectBase* s = NewStruct(&value);
    s->SetMemberString("name", info->effectType != nullptr ? info->effectType : "", VALUE_FLAGS_ALL);
    s->SetMemberBool("singleLayerOnly", false, VALUE_FLAGS_ALL);
    // Two arrays are nested here: one struct for each parameter, and inside it an array of that
    // parameter's values.
    PutArray(s, "effectParams", info->parameterCount, [info](int32_t i, RValue* out) {
        const LayerEffectParameter& p = info->parameters[i];
        ZBObjectBase* param = NewStruct(out);
        param->SetMemberString("name", p.name != nullptr ? p.name : "", VALUE_FLAGS_ALL);
        PutArray(param, "values", p.valueCount, [&p](int32_t k, RValue* v) {
            // The values sit behind an untyped pointer, so the kind alone says how wide an element
            // is; a wrong kind would read at the wrong stride. Floats and integers both become
            // reals, and any byte other than 0 becomes true. An unknown kind yields zeros, so the
            // count still matches.
            switch (p.kind) {
            case LAYER_EFFECT_PARAM_FLOAT: Value_InitReal(v, static_cast<const float*>(p.values)[k]); break;
            case LAYER_EFFECT_PARAM_INT: Value_InitReal(v, static_cast<const int32_t*>(p.values)[k]); break;
            case LAYER_EFFECT_PARAM_BYTES: Value_InitBool(v, static_cast<const uint8_t*>(p.values)[k] != 0); break;
            case LAYER_EFFECT_PARAM_STRINGS: Value_InitStringCopy(v, static_cast<char* const*>(p.values)[k]); break;
            default: Value_InitReal(v, 0); break;
            }
            v->flags = 0;
        });
    });
    Put(layer, "effectInfo", &value);
}

void FillTiles(ZBObjectBase* s, const CLayerTilemapElement* map)
{
    // A size that is not positive gives no cells, which also keeps a negative count away from the
    // vector. A map of 20 by 15 gives 300.
    const int32_t n = map->m_width > 0 && map->m_height > 0 ? map->m_width * map->m_height : 0;
    // Filled with zeros first, so a map with neither plain nor packed cells still reports an array
    // of the full size.
    std::vector<uint32_t> cells(size_t(n), 0);
    // Plain cells win when both forms are present; the packed ones are unpacked only if there are
    // no others.
    if (map->m_cells != nullptr) std::copy(map->m_cells, map->m_cells + n, cells.begin());
    // Each run is clamped to the entries still missing: a long last run
    // cannot write past the array.
    else if (map->m_packedCells != nullptr && n > 0) Tilemap_UnpackCells(map->m_packedCells, map->m_packedBytes, cells.data(), n);
    PutArray(s, "tiles", n, [&cells](int32_t i, RValue* out) {
        // The cell is unsigned and is widened to 64 bits, so a cell with its top bit set stays
        // positive: 0x80000000 reads as 2147483648. The value is written by hand with its kind, as
        // an integer and not as a real.
        out->i64 = int64_t(cells[size_t(i)]);
        out->flags = 0;
        out->kind = VALUE_INT64;
    });
}

void FillElementKinds(ZBObjectBase* s, const CLayerElement* e, const InfoOptions& options)
{
    // The type tag is the only proof that each cast below is right, so it must agree with the
    // element's real class. Similar settings have different keys from kind to kind, such as
    // "xscale" and "image_xscale", or "speed_type" and "speedType"; scripts read these exact
    // names.
    switch (e->m_type) {
    case ELEMENT_BACKGROUND: {
        const CLayerBackgroundSettings* b = static_cast<const CLayerBackgroundElement*>(e)->m_settings;
        // A background without settings keeps just the common members that FillElement wrote.
        if (b == nullptr) break;
        s->SetMemberBool("visible", b->visible, VALUE_FLAGS_ALL);
        s->SetMemberRef("sprite_index", AssetRef(ASSET_SPRITE, b->sprite_index), VALUE_FLAGS_ALL);
        s->SetMemberBool("htiled", b->htiled, VALUE_FLAGS_ALL);
        s->SetMemberBool("vtiled", b->vtiled, VALUE_FLAGS_ALL);
        s->SetMemberReal("xscale", b->xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("yscale", b->yscale, VALUE_FLAGS_ALL);
        s->SetMemberBool("stretch", b->stretch, VALUE_FLAGS_ALL);
        // The colour is stored unsigned and reported as a signed integer, so the bits are the same
        // but a set top bit reads as negative.
        s->SetMemberInt("blendColour", int32_t(b->blendColour), VALUE_FLAGS_ALL);
        s->SetMemberReal("blendAlpha", b->blendAlpha, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_index", b->image_index, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_speed", b->image_speed, VALUE_FLAGS_ALL);
        s->SetMemberInt("speed_type", b->speed_type, VALUE_FLAGS_ALL);
        break;
    }
    case ELEMENT_INSTANCE:
        // Only the id is given here; the placement of instances is reported by the room's own
        // "instances" array.
        s->SetMemberRef("inst_id", Ref(REFTYPE_INSTANCE, static_cast<const CLayerInstanceElement*>(e)->m_instId), VALUE_FLAGS_ALL);
        break;
    case ELEMENT_SPRITE: {
        const auto* p = static_cast<const CLayerSpriteElement*>(e);
        s->SetMemberRef("sprite_index", AssetRef(ASSET_SPRITE, p->m_spriteIndex), VALUE_FLAGS_ALL);
        s->SetMemberReal("image_index", p->m_imageIndex, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_speed", p->m_imageSpeed, VALUE_FLAGS_ALL);
        s->SetMemberInt("speed_type", p->m_speedType, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_xscale", p->m_xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_yscale", p->m_yscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_angle", p->m_angle, VALUE_FLAGS_ALL);
        s->SetMemberInt("image_blend", int32_t(p->m_blend), VALUE_FLAGS_ALL);
        s->SetMemberReal("image_alpha", p->m_alpha, VALUE_FLAGS_ALL);
        s->SetMemberReal("x", p->m_x, VALUE_FLAGS_ALL);
        s->SetMemberReal("y", p->m_y, VALUE_FLAGS_ALL);
        break;
    }
    case ELEMENT_TILEMAP: {
        const auto* p = static_cast<const CLayerTilemapElement*>(e);
        s->SetMemberReal("x", p->m_x, VALUE_FLAGS_ALL);
        s->SetMemberReal("y", p->m_y, VALUE_FLAGS_ALL);
        s->SetMemberInt("width", p->m_width, VALUE_FLAGS_ALL);
        s->SetMemberInt("height", p->m_height, VALUE_FLAGS_ALL);
        s->SetMemberInt("data_mask", int32_t(p->m_dataMask), VALUE_FLAGS_ALL);
        s->SetMemberRef("tileset_index", AssetRef(ASSET_TILESET, p->m_tilesetIndex), VALUE_FLAGS_ALL);
        // The cells can be by far the largest part of the answer, so they have their own option;
        // position, size and tileset are reported either way.
        if (options.tiles) FillTiles(s, p);
        break;
    }
    case ELEMENT_PARTICLE: {
        const auto* p = static_cast<const CLayerParticleElement*>(e);
        s->SetMemberReal("x", p->m_x, VALUE_FLAGS_ALL);
        s->SetMemberReal("y", p->m_y, VALUE_FLAGS_ALL);
        s->SetMemberRef("ps", AssetRef(ASSET_PARTICLE_SYSTEM, p->m_ps), VALUE_FLAGS_ALL);
        s->SetMemberReal("xscale", p->m_xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("yscale", p->m_yscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("angle", p->m_angle, VALUE_FLAGS_ALL);
        s->SetMemberInt("blend", int32_t(p->m_blend), VALUE_FLAGS_ALL);
        s->SetMemberReal("alpha", p->m_alpha, VALUE_FLAGS_ALL);
        break;
    }
    case ELEMENT_TILE: {
        const auto* p = static_cast<const CLayerTileElement*>(e);
        // This is the tile's own visibility; the layer has a separate "visible" member in its own
        // struct.
        s->SetMemberBool("visible", p->m_tileVisible, VALUE_FLAGS_ALL);
        s->SetMemberRef("sprite_index", AssetRef(ASSET_SPRITE, p->m_spriteIndex), VALUE_FLAGS_ALL);
        s->SetMemberReal("x", p->m_x, VALUE_FLAGS_ALL);
        s->SetMemberReal("y", p->m_y, VALUE_FLAGS_ALL);
        s->SetMemberInt("width", p->m_width, VALUE_FLAGS_ALL);
        s->SetMemberInt("height", p->m_height, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_xscale", p->m_xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_yscale", p->m_yscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_angle", p->m_angle, VALUE_FLAGS_ALL);
        s->SetMemberInt("image_blend", int32_t(p->m_blend), VALUE_FLAGS_ALL);
        s->SetMemberInt("image_alpha", int32_t(p->m_alpha), VALUE_FLAGS_ALL);
        s->SetMemberInt("xo", p->m_xo, VALUE_FLAGS_ALL);
        s->SetMemberInt("yo", p->m_yo, VALUE_FLAGS_ALL);
        break;
    }
    case ELEMENT_SEQUENCE: {
        const auto* p = static_cast<const CLayerSequenceElement*>(e);
        s->SetMemberRef("seq_id", AssetRef(ASSET_SEQUENCE, p->m_seqId), VALUE_FLAGS_ALL);
        s->SetMemberReal("image_speed", p->m_imageSpeed, VALUE_FLAGS_ALL);
        s->SetMemberInt("speedType", p->m_speedType, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_xscale", p->m_xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_yscale", p->m_yscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("image_angle", p->m_angle, VALUE_FLAGS_ALL);
        s->SetMemberInt("image_blend", int32_t(p->m_blend), VALUE_FLAGS_ALL);
        s->SetMemberInt("image_alpha", int32_t(p->m_alpha), VALUE_FLAGS_ALL);
        s->SetMemberInt("x", int32_t(p->m_x), VALUE_FLAGS_ALL);
        s->SetMemberInt("y", int32_t(p->m_y), VALUE_FLAGS_ALL);
        s->SetMemberInt("head_position", int32_t(p->m_headPosition), VALUE_FLAGS_ALL);
        break;
    }
    case ELEMENT_TEXT: {
        const auto* p = static_cast<const CLayerTextElement*>(e);
        s->SetMemberReal("x", p->m_x, VALUE_FLAGS_ALL);
        s->SetMemberReal("y", p->m_y, VALUE_FLAGS_ALL);
        s->SetMemberRef("font_index", AssetRef(ASSET_FONT, p->m_fontIndex), VALUE_FLAGS_ALL);
        s->SetMemberReal("xscale", p->m_xscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("yscale", p->m_yscale, VALUE_FLAGS_ALL);
        s->SetMemberReal("angle", p->m_angle, VALUE_FLAGS_ALL);
        s->SetMemberInt("blend", int32_t(p->m_blend), VALUE_FLAGS_ALL);
        s->SetMemberReal("alpha", p->m_alpha, VALUE_FLAGS_ALL);
        s->SetMemberReal("xorigin", p->m_xorigin, VALUE_FLAGS_ALL);
        s->SetMemberReal("yorigin", p->m_yorigin, VALUE_FLAGS_ALL);
        s->SetMemberInt("origin", p->m_origin, VALUE_FLAGS_ALL);
        s->SetMemberString("text", p->m_text != nullptr ? p->m_text : "", VALUE_FLAGS_ALL);
        // Both alignments share one number: horizontal in the low byte, vertical in the next. An
        // alignment of 0x0102 gives h_align 2 and v_align 1.
        s->SetMemberInt("h_align", int32_t(p->m_alignment & 0xFF), VALUE_FLAGS_ALL);
        s->SetMemberInt("v_align", int32_t((p->m_alignment >> 8) & 0xFF), VALUE_FLAGS_ALL);
        s->SetMemberReal("char_spacing", p->m_charSpacing, VALUE_FLAGS_ALL);
        s->SetMemberReal("line_spacing", p->m_lineSpacing, VALUE_FLAGS_ALL);
        s->SetMemberReal("paragraph_spacing", p->m_paragraphSpacing, VALUE_FLAGS_ALL);
        s->SetMemberReal("frame_width", p->m_frameWidth, VALUE_FLAGS_ALL);
        s->SetMemberReal("frame_height", p->m_frameHeight, VALUE_FLAGS_ALL);
        s->SetMemberBool("wrap", p->m_wrap, VALUE_FLAGS_ALL);
        s->SetMemberInt("wrap_mode", p->m_wrapMode, VALUE_FLAGS_ALL);
        break;
    }
    // An element of an unlisted type is still reported, with the common members alone.
    default: break;
    }
}

void FillElement(const CLayerElement* e, const InfoOptions& options, RValue* out)
{
    ZBObjectBase* s = NewStruct(out);
    // The key is left out for an element without a name, whereas an unnamed layer reports an empty
    // string.
    if (e->m_name != nullptr) s->SetMemberString("name", e->m_name, VALUE_FLAGS_ALL);
    s->SetMemberInt("id", e->m_id, VALUE_FLAGS_ALL);
    s->SetMemberInt("type", int32_t(e->m_type & 0xFFFF), VALUE_FLAGS_ALL);
    FillElementKinds(s, e, options);
}

void FillLayer(const CLayer* layer, const InfoOptions& options, RValue* out)
{
    ZBObjectBase* s = NewStruct(out);
    s->SetMemberInt("id", layer->m_id, VALUE_FLAGS_ALL);
    s->SetMemberString("name", layer->m_name != nullptr ? layer->m_name : "", VALUE_FLAGS_ALL);
    s->SetMemberInt("depth", layer->m_depth, VALUE_FLAGS_ALL);
    s->SetMemberReal("xoffset", layer->m_xOffset, VALUE_FLAGS_ALL);
    s->SetMemberReal("yoffset", layer->m_yOffset, VALUE_FLAGS_ALL);
    s->SetMemberReal("hspeed", layer->m_hSpeed, VALUE_FLAGS_ALL);
    s->SetMemberReal("vspeed", layer->m_vSpeed, VALUE_FLAGS_ALL);
    s->SetMemberBool("visible", layer->m_visible, VALUE_FLAGS_ALL);
    // A begin or end script is reported by function index; a layer without one gives -1.
    s->SetMemberInt("beginScript", ScriptId(layer->m_beginScript), VALUE_FLAGS_ALL);
    s->SetMemberInt("endScript", ScriptId(layer->m_endScript), VALUE_FLAGS_ALL);
    // An effect is an effect object, never a method: -1 for every layer.
    s->SetMemberInt("effect", ScriptId(layer->m_effect), VALUE_FLAGS_ALL);
    // The first flag is the state, the second the one layer_enable_fx writes, so both are reported
    // and may differ.
    s->SetMemberBool("effectEnabled", layer->m_effectFlags[0], VALUE_FLAGS_ALL);
    s->SetMemberBool("effectToBeEnabled", layer->m_effectFlags[1], VALUE_FLAGS_ALL);
    s->SetMemberRef("shaderID", AssetRef(ASSET_SHADER, layer->m_shaderId), VALUE_FLAGS_ALL);
    // The key exists only for layers that carry this description, so a script has to test for it.
    if (layer->m_effectInfo != nullptr) FillEffectInfo(s, layer->m_effectInfo);
    // This return skips whatever follows it, so a new layer member that does not depend on the
    // elements option has to be added above.
    if (!options.elements) return;
    // PutArray needs a count and access by number, which a linked list lacks, so the pointers are
    // gathered first, in list order. The vector owns none of the elements.
    std::vector<const CLayerElement*> elements;
    for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next) elements.push_back(e);
    PutArray(s, "elements", int32_t(elements.size()), [&](int32_t i, RValue* element) { FillElement(elements[size_t(i)], options, element); });
}

void FillInstance(const RoomInstanceRecord& r, RValue* out)
{
    ZBObjectBase* s = NewStruct(out);
    s->SetMemberInt("x", r.x, VALUE_FLAGS_ALL);
    s->SetMemberInt("y", r.y, VALUE_FLAGS_ALL);
    // A record whose object names nothing reports the object table's
    // "<undefined>".
    s->SetMemberString("object_index", Object_GetName(r.objectIndex), VALUE_FLAGS_ALL);
    // Records hold code slots; both kinds of creation code are turned into the same 100000-based
    // numbers that the room's own creation code uses.
    s->SetMemberInt("creation_code", CodeSlotNumber(r.creationCode), VALUE_FLAGS_ALL);
    s->SetMemberInt("pre_creation_code", CodeSlotNumber(r.preCreationCode), VALUE_FLAGS_ALL);
    s->SetMemberReal("xscale", r.xscale, VALUE_FLAGS_ALL);
    s->SetMemberReal("yscale", r.yscale, VALUE_FLAGS_ALL);
    s->SetMemberReal("image_speed", r.imageSpeed, VALUE_FLAGS_ALL);
    s->SetMemberInt("image_index", r.imageIndex, VALUE_FLAGS_ALL);
    s->SetMemberInt("colour", int32_t(r.colour), VALUE_FLAGS_ALL);
    s->SetMemberReal("angle", r.angle, VALUE_FLAGS_ALL);
    // A typed instance reference, unlike the plain integer ids of layers and elements.
    s->SetMemberRef("id", Ref(REFTYPE_INSTANCE, r.id), VALUE_FLAGS_ALL);
}

// A live query tries three sources in turn. If the index is the current room, the running room
// answers. If the asset is persistent, a running copy kept for it is looked up. Otherwise, or when
// none was kept, the asset answers, so asking for live data about a room that never ran still
// gives a full struct.
CRoom* InfoRoom(int32_t index, bool live)
{
    if (!live) return Room_Get(index);
    if (index == g_RoomIndex && g_RunRoom != nullptr) return g_RunRoom;
    const CRoom* asset = Room_Get(index);
    CRoom* kept = asset != nullptr && asset->m_persistent ? Run_GetRunningRoom(index) : nullptr;
    return kept != nullptr ? kept : Room_Get(index);
}

} // namespace

void Room_FillInfo(RValue& result, const CRoom* room, int32_t argc, const RValue* args)
{
    // The options are read here from the same arguments as in F_RoomGetInfo, so a caller passes
    // the raw arguments; `live` has no effect at this point because the room is already chosen.
    // The room must not be null.
    const InfoOptions options = ReadInfoOptions(argc, args);
    // Released before the new struct goes in, as the result may hold an earlier value.
    Value_Free(&result);
    ZBObjectBase* s = NewStruct(&result);
    s->SetMemberInt("width", room->m_width, VALUE_FLAGS_ALL);
    s->SetMemberInt("height", room->m_height, VALUE_FLAGS_ALL);
    s->SetMemberBool("persistent", room->m_persistent, VALUE_FLAGS_ALL);
    // The pointer is read only when the room says it has creation code; otherwise the answer is
    // -1.
    s->SetMemberInt("creationCode", room->HasCreationCode() ? CodeNumber(room->m_creationCode) : -1, VALUE_FLAGS_ALL);
    s->SetMemberBool("physicsWorld", room->m_physicsEnabled, VALUE_FLAGS_ALL);
    s->SetMemberInt("physicsGravityX", room->m_gravityX, VALUE_FLAGS_ALL);
    s->SetMemberInt("physicsGravityY", room->m_gravityY, VALUE_FLAGS_ALL);
    s->SetMemberReal("physicsPixToMeters", room->m_pixelsToMetres, VALUE_FLAGS_ALL);
    s->SetMemberBool("enableViews", room->m_viewsEnabled, VALUE_FLAGS_ALL);
    s->SetMemberBool("clearViewportBackground", room->m_clearViewportBackground, VALUE_FLAGS_ALL);
    // All the views are listed, even when the room has views switched off, so the position in the
    // array is the view number.
    if (options.views) PutArray(s, "views", ROOM_VIEW_COUNT, [room](int32_t i, RValue* out) { FillView(room->m_views[i], out); });
    // With layers off, the elements and tiles options have no effect, since both are reached only
    // through FillLayer.
    if (options.layers) {
        std::vector<const CLayer*> layers;
        for (const CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) layers.push_back(layer);
        PutArray(s, "layers", int32_t(layers.size()), [&](int32_t i, RValue* out) { FillLayer(layers[size_t(i)], options, out); });
    }
    if (options.instances) {
        // The instances come from the room's records. InstanceRecord is dereferenced without a
        // test, so the count must cover only entries that are there.
        PutArray(s, "instances", room->m_instanceRecordCount, [room](int32_t i, RValue* out) { FillInstance(*room->InstanceRecord(i), out); });
    }
}

void F_RoomExists(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = RoomArg(args, true, true);
    // The reader neither checks the range nor complains here, so negative numbers are sorted out
    // before the table is asked.
    SetReal(result, index >= 0 && Room_Exists(index) ? 1 : 0);
}

void F_RoomGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t index = RoomArg(args, true, false);
    // An index without a room gives this fixed text, so the script always receives a string.
    Value_SetStringCopy(&result, index >= 0 && Room_Exists(index) ? Room_GetName(index) : "<undefined>");
}

void F_RoomGetInfo(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const int32_t index = RoomArg(args, false, false);
    // The options are read once here just for `live`, since the room has to be chosen before it
    // can be described. For an empty slot the result is left as it was.
    const CRoom* room = InfoRoom(index, ReadInfoOptions(argc, args).live);
    if (room != nullptr) Room_FillInfo(result, room, argc, args);
}

void F_RoomSetWidth(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = RoomOf(args)) room->m_width = Arg_GetInt32(args, 1);
}

void F_RoomSetHeight(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = RoomOf(args)) room->m_height = Arg_GetInt32(args, 1);
}

void F_RoomSetPersistent(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Besides changing the asset, this affects later live queries: InfoRoom looks for a kept
    // running room only while the asset is marked persistent.
    if (CRoom* room = RoomOf(args)) room->m_persistent = Arg_GetBool(args, 1);
}

void F_RoomSetViewEnabled(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CRoom* room = RoomOf(args)) room->m_viewsEnabled = Arg_GetBool(args, 1);
}

void F_RoomSetBackgroundColour(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetReal(result, 0); }

void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CView* view = ViewOf(RoomOf(args), args);
    // A missing room and a view number outside the range end here alike, without an error, and
    // arguments 2 to 6 are not read.
    if (view == nullptr) return;
    view->visible = Arg_GetBool(args, 2);
    view->xport = Arg_GetInt32(args, 3);
    view->yport = Arg_GetInt32(args, 4);
    view->wport = Arg_GetInt32(args, 5);
    view->hport = Arg_GetInt32(args, 6);
}

void F_RoomGetViewport(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CView* view = ViewOf(RoomOf(args), args);
    // The order is visible, x, y, width, height, the order in which room_set_viewport takes them.
    // Without a view all five are 0, so a script can index the array without testing its length.
    const double values[5] = {view != nullptr && view->visible ? 1.0 : 0.0, view != nullptr ? double(view->xport) : 0,
                              view != nullptr ? double(view->yport) : 0, view != nullptr ? double(view->wport) : 0,
                              view != nullptr ? double(view->hport) : 0};
    Array_NewResult(result);
    for (int32_t i = 0; i < 5; ++i) {
        RValue v;
        Value_InitReal(&v, values[i]);
        v.flags = 0;
        Array_StoreElement(&result, &v, nullptr, i);
    }
}

void F_RoomGetCamera(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CView* view = ViewOf(RoomOf(args), args);
    // The -1 stands both for a missing view and for a view that itself stores -1 as its camera.
    SetReal(result, view != nullptr ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (CView* view = ViewOf(RoomOf(args), args)) view->cameraId = Arg_GetInt32(args, 2);
}

void F_RoomAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_AssignRef(&result, REFTYPE_ROOM, Room_Add()); }

void F_RoomDuplicate(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A bad source index raises the reader's error; the index Room_Duplicate returns is wrapped as
    // a reference without a test.
    Value_AssignRef(&result, REFTYPE_ROOM, Room_Duplicate(RoomArg(args, false, false)));
}

void F_RoomAssign(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t destination = RoomArg(args, false, false);
    // A source that names no room fails the copy rather than the reader.
    const int32_t source = Arg_GetRef(args, 1, REFTYPE_ROOM, Room_Count(), nullptr, true, false);
    // The copy goes from argument 1 into argument 0. Only the destination is checked for range by
    // the reader, so a bad source is reported through this message.
    if (!Room_Assign(destination, source)) RaiseScriptError("Error assigning a room.");
}

void F_RoomInstanceAdd(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CRoom* room = RoomOf(args);
    // Position and object are read before the room is tested, so arguments of the wrong type are
    // noticed even when the room slot is empty.
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    const int32_t object = Arg_GetInt32(args, 3);
    // Answers the new record's id as an instance reference, or a reference to -1 when there is no
    // room.
    Value_AssignRef(&result, REFTYPE_INSTANCE, room != nullptr ? room->AddInstanceRecord(x, y, object) : -1);
}

void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Drops the whole list of records at once; instances already running are not touched by this
    // call on the asset.
    if (CRoom* room = RoomOf(args)) room->FreeInstanceRecords();
}
