// Each handler presets its result, checks its own argument count (the
// registered count is never compared by the caller), resolves the target
// room and only then its layer and element arguments. What is not found is
// silent, a warning or a runtime error, fixed per built-in; a warning's text
// keeps its trailing newline.
#include "room/Room_Layers_Functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "background/Background_Main.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Views.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/Console.h"
#include "particle/Particle_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Builtins.h"
#include "room/Room_Main.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"
#include "uilayer/UILayer_Main.h"

bool g_LayerForceDrawDepth = false;
float g_LayerForcedDepth = 0;

namespace {

constexpr int32_t kRefShader = 0x1000008;
constexpr int32_t kRefFlexPanel = 0x8000007;
constexpr int32_t kRefParticleAsset = 0x100000B;
// The instance reference of no instance.
constexpr int32_t kNoInstance = -4;
// Arguments from here up name instances, below it objects.
constexpr int32_t kFirstInstanceId = 100000;
// "_layer_" and eight hexadecimal digits.
constexpr size_t kLayerNameSize = 16;

// ---- the common steps ----------------------------------------------------------

bool CountIs(int32_t argc, int32_t expected, const char* name, const char* what = "wrong number of arguments")
{
    if (argc == expected) return true;
    RaiseScriptError("%s() - %s", name, what);
    return false;
}

// A string names a layer (case-insensitive, first in list order); any other
// value is read as a layer reference or id, without a range check.
CLayer* LayerArgument(CRoom* room, const RValue* args, int32_t n)
{
    if (room == nullptr) return nullptr;
    if (Value_Kind(&args[n]) == VALUE_STRING) return Layer_FindByName(room, Value_GetStringText(&args[n]));
    return Layer_Find(room, int32_t(Arg_GetRefIndex(args, n, REFTYPE_LAYER, false)));
}

// The layer of argument 0 in the target room after the preset and the count
// check; null when the handler has nothing more to do.
CLayer* LayerOnly(RValue& result, double preset, const char* name, int32_t argc, int32_t expected, const RValue* args,
                  const char* what = "wrong number of arguments")
{
    Result_SetReal(result, preset);
    if (!CountIs(argc, expected, name, what)) return nullptr;
    return LayerArgument(Layer_GetTargetRoom(), args, 0);
}

void SetLayerRef(RValue& result, const CLayer* layer) { Value_AssignRef(&result, REFTYPE_LAYER, layer != nullptr ? layer->m_id : -1); }

void PushLayerRef(RValue& result, RefArray* array, const CLayer* layer)
{
    RValue ref;
    Value_InitUnset(&ref);
    SetLayerRef(ref, layer);
    Array_SetElement(&result, &ref, nullptr, array->length);
}

CInstance* InstanceOfElement(CLayerElement* element)
{
    return element->m_type == ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(element)->m_instance : nullptr;
}

// ---- layers -----------------------------------------------------------------------

void F_LayerGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_LAYER, -1);
    // The room comes before the count: with no room a wrong count is silent.
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    if (!CountIs(argc, 1, "layer_get_id", "takes a single argument")) return;
    // A number is looked for as its printed name, never as an id.
    CLayer* layer = Layer_FindByName(room, Arg_GetString(args, 0));
    if (layer != nullptr) SetLayerRef(result, layer);
}

void F_LayerGetIdAtDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 1, "layer_get_id_at_depth", "takes a single argument")) return;
    const int32_t depth = Arg_GetInt32(args, 0);
    RefArray* array = Array_NewResult(result);
    CRoom* room = Layer_GetTargetRoom();
    for (CLayer* layer = room != nullptr ? room->m_firstLayer : nullptr; layer != nullptr; layer = layer->m_next) {
        if (!layer->m_dynamic && layer->m_depth == depth) PushLayerRef(result, array, layer);
    }
    if (array->length == 0) PushLayerRef(result, array, nullptr);
}

void F_LayerGetDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, -1, "layer_get_depth", argc, 1, args);
    if (layer == nullptr) {
        if (argc == 1) RaiseScriptWarning("layer_get_depth() - layer not found in current room\n");
        return;
    }
    Result_SetReal(result, layer->m_depth);
}

void F_LayerCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_LAYER, -1);
    if (argc < 1) return RaiseScriptError("layer_create() - must have at least 1 argument");
    const int32_t depth = Arg_GetInt32(args, 0);
    const char* name = argc > 1 ? Arg_GetString(args, 1) : nullptr;
    CRoom* room = Layer_GetTargetRoom();
    // Placed as a room layer of its depth; the name may make it a UI layer
    // afterwards without moving it.
    CLayer* layer = Layer_Create(room, depth, name, LAYER_KIND_ROOM);
    if (name != nullptr && std::strstr(name, "gui_gui_layer") != nullptr) layer->m_kind = LAYER_KIND_UI_SCREEN;
    else if (name != nullptr && std::strstr(name, "gui_layer") != nullptr) layer->m_kind = LAYER_KIND_UI;
    if (name == nullptr) {
        char text[kLayerNameSize];
        std::snprintf(text, sizeof text, "%s_%x", "_layer", uint32_t(layer->m_id));
        layer->m_name = MemoryManager_StrDup(text);
    }
    SetLayerRef(result, layer);
    // Without a room nothing would ever hold the layer: it goes back to the
    // pool, its id spent.
    if (room == nullptr) Layer_ReleaseUnlinked(layer);
}

void F_LayerDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, -1, "layer_destroy", argc, 1, args);
    if (layer == nullptr) {
        if (argc == 1) RaiseScriptWarning("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_GetTargetRoom()->DestroyLayer(layer->m_id);
}

// A UI layer shown again is laid out at once: a screen layer over the GUI
// area the window shows, the others over the view UI layers fill.
void LayOutShownUILayer(const CLayer* layer)
{
    CUILayer* ui = layer->m_name != nullptr ? UILayer_FindByName(layer->m_name) : nullptr;
    if (ui == nullptr) return;
    if (layer->m_kind == LAYER_KIND_UI_SCREEN) {
        int32_t gui[4];
        Render_GetGuiVisibleRange(gui);
        ui->Layout({float(gui[0]), float(gui[1]), float(gui[2]), float(gui[3])}, LAYER_KIND_UI_SCREEN);
        return;
    }
    ui->Layout(UILayer_GetViewRect(), LAYER_KIND_UI);
}

void F_LayerSetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_set_visible", argc, 2, args);
    if (layer == nullptr) {
        if (argc == 2) RaiseScriptWarning("layer_set_visible() - could not find specified layer in current room\n");
        return;
    }
    const bool visible = Arg_GetBool(args, 1);
    if (visible == layer->m_visible) return;
    layer->m_visible = visible;
    // Room layers only change the flag; the instances of a UI layer are
    // active exactly while it shows.
    if (layer->m_kind == LAYER_KIND_ROOM) return;
    if (visible) LayOutShownUILayer(layer);
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        CInstance* instance = InstanceOfElement(element);
        if (instance == nullptr) continue;
        if (visible) instance->Activate();
        else instance->Deactivate();
    }
}

void F_LayerGetVisible(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, 0, "layer_get_visible", argc, 1, args);
    if (layer == nullptr) {
        if (argc == 1) RaiseScriptWarning("layer_get_visible() - could not find specified layer in current room\n");
        return;
    }
    Result_SetReal(result, layer->m_visible ? 1 : 0);
}

void F_LayerExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (LayerOnly(result, 0, "layer_exists", argc, 1, args) != nullptr) Result_SetReal(result, 1);
}

// The position and scroll speed of a layer: a UI layer keeps its position
// in its UI-layer record (none: nothing is stored and 0 is read).
struct LayerField {
    const char* setter;
    const char* getter;
    float CLayer::*field;
    float CUILayer::*uiField; // null: the layer's own field on every kind
};
const LayerField kLayerFields[] = {
    {"layer_x", "layer_get_x", &CLayer::m_xOffset, &CUILayer::m_offsetX},
    {"layer_y", "layer_get_y", &CLayer::m_yOffset, &CUILayer::m_offsetY},
    {"layer_hspeed", "layer_get_hspeed", &CLayer::m_hSpeed, nullptr},
    {"layer_vspeed", "layer_get_vspeed", &CLayer::m_vSpeed, nullptr},
};

float* LayerFieldOf(CLayer* layer, const LayerField& row)
{
    if (row.uiField == nullptr || layer->m_kind == LAYER_KIND_ROOM) return &(layer->*row.field);
    CUILayer* ui = UILayer_FindForLayer(layer);
    return ui != nullptr ? &(ui->*row.uiField) : nullptr;
}

template <int Row> void F_LayerSetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const LayerField& row = kLayerFields[Row];
    CLayer* layer = LayerOnly(result, -1, row.setter, argc, 2, args);
    if (layer == nullptr) return;
    if (float* field = LayerFieldOf(layer, row)) *field = Arg_GetFloat(args, 1);
}

template <int Row> void F_LayerGetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const LayerField& row = kLayerFields[Row];
    CLayer* layer = LayerOnly(result, 0, row.getter, argc, 1, args);
    if (layer == nullptr) return;
    if (const float* field = LayerFieldOf(layer, row)) Result_SetReal(result, *field);
}

void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 1, "layer_get_flexpanel_node")) return;
    // UI layers by their own names, whatever room is targeted.
    const CUILayer* ui = UILayer_FindByName(Arg_GetString(args, 0));
    if (ui != nullptr) Value_AssignRef(&result, kRefFlexPanel, ui->RootIndex());
}

struct ScriptSlot {
    const char* setter;
    void (*store)(CLayer*, const RValue&);
    bool (*has)(const CLayer*);
};
const ScriptSlot kScriptSlots[] = {
    {"layer_script_begin", Layer_SetScriptBegin, Layer_HasScriptBegin},
    {"layer_script_end", Layer_SetScriptEnd, Layer_HasScriptEnd},
};

template <int Slot> void F_LayerScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const ScriptSlot& slot = kScriptSlots[Slot];
    CLayer* layer = LayerOnly(result, -1, slot.setter, argc, 2, args);
    if (layer == nullptr) return;
    if (!Method_IsScriptValue(args[1])) return RaiseScriptError("%s :: invalid script reference", slot.setter);
    slot.store(layer, args[1]);
    if (slot.has(layer)) Layer_EnsureScriptInstance();
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_shader", argc, 2, args);
    if (layer != nullptr) layer->m_shaderId = Arg_GetInt32(args, 1);
}

template <int Slot> void F_LayerGetScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    static const char* const kNames[] = {"layer_get_script_begin", "layer_get_script_end"};
    Value_AssignRef(&result, REFTYPE_SCRIPT, -1);
    if (!CountIs(argc, 1, kNames[Slot])) return;
    const CLayer* layer = LayerArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    Value_Free(&result);
    Value_CopyConstruct(&result, Slot == 0 ? &layer->m_beginScript : &layer->m_endScript);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, kRefShader, -1);
    if (!CountIs(argc, 1, "layer_get_shader")) return;
    const CLayer* layer = LayerArgument(Layer_GetTargetRoom(), args, 0);
    if (layer != nullptr) Value_AssignRef(&result, kRefShader, layer->m_shaderId);
}

// The target-room trio checks no count; a call without the argument is
// left alone rather than read past the arguments.
void F_LayerSetTargetRoom(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1) g_LayerTargetRoom = Arg_GetInt32(args, 0);
}

void F_LayerGetTargetRoom(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_LayerTargetRoom); }

void F_LayerResetTargetRoom(RValue&, CInstance*, CInstance*, int32_t, RValue*) { g_LayerTargetRoom = -1; }

void F_LayerGetAll(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 0, "layer_get_all", "doesn't take any arguments")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    RefArray* array = Array_NewResult(result);
    for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
        if (!layer->m_dynamic) PushLayerRef(result, array, layer);
    }
}

void F_LayerGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, -1, "layer_get_name", argc, 1, args, "takes a layer name or ID");
    if (layer == nullptr) {
        if (argc == 1 && Layer_GetTargetRoom() != nullptr) RaiseScriptWarning("layer_get_name() - can't find specified layer\n");
        return;
    }
    Value_SetStringCopy(&result, layer->m_name != nullptr ? layer->m_name : "");
}

void F_LayerDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_depth", argc, 2, args, "wrong number of parameters");
    CRoom* room = Layer_GetTargetRoom();
    if (layer == nullptr) {
        if (argc == 2 && room != nullptr) RaiseScriptWarning("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = Arg_GetInt32(args, 1);
    if (layer->m_kind != LAYER_KIND_ROOM) return RaiseScriptError("Can't set depth on a UI layer");
    if (depth == layer->m_depth) return;
    Layer_SetDepth(room, layer, depth, false);
    // The instances follow at once; their layers are checked after the pass.
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        CInstance* instance = InstanceOfElement(element);
        if (instance == nullptr) continue;
        instance->i_depth = float(depth);
        Room_QueueDepthChange(instance);
    }
}

// No count is checked; without an argument nothing is read.
void F_LayerGetType(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    const CLayer* layer = argc >= 1 ? LayerArgument(Layer_GetTargetRoom(), args, 0) : nullptr;
    if (layer != nullptr) Result_SetReal(result, layer->m_kind);
}

// ---- elements and instances ----------------------------------------------------

void F_LayerDestroyInstances(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_destroy_instances", argc, 1, args, "takes one argument");
    CRoom* room = Layer_GetTargetRoom();
    if (layer == nullptr) {
        if (argc == 1 && room != nullptr) RaiseScriptWarning("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // The walk resumes after the removed element's predecessor, which the
    // removal leaves linked; the emptied layer stays even when dynamic.
    CLayerElement* element = layer->m_firstElement;
    while (element != nullptr) {
        if (element->m_type != ELEMENT_INSTANCE) {
            element = element->m_next;
            continue;
        }
        CLayerElement* previous = element->m_prev;
        Layer_RemoveElement(room, element->m_id, false, true, true);
        element = previous != nullptr ? previous->m_next : layer->m_firstElement;
    }
}

void F_LayerAddInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_add_instance", argc, 2, args);
    if (layer == nullptr) return RaiseScriptError("layer_add_instance() - could not find specified layer in current room");
    CRoom* room = Layer_GetTargetRoom();
    const int32_t id = Arg_GetInt32(args, 1);
    // A room that is not running holds its instances as ids only.
    if (room != g_RunRoom) return Layer_AddInstanceIdToLayer(room, layer, id);
    CInstance* instance = CInstance::FindById(id);
    if (instance == nullptr) return RaiseScriptError("layer_add_instance() - could not find specified instance");
    room->RemoveInstanceFromLayer(instance);
    Layer_AddInstanceToLayer(room, layer, instance, 0);
}

bool InstanceIsOf(const CInstance* instance, int32_t objectIndex)
{
    if (instance->i_objectindex == objectIndex) return true;
    CObject* object = Object_Get(instance->i_objectindex);
    return object != nullptr && Object_IsDescendantOf(object, objectIndex);
}

void F_LayerHasInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetBool(result, false);
    if (!CountIs(argc, 2, "layer_has_instance")) return;
    CLayer* layer = LayerArgument(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return RaiseScriptWarning("layer_has_instance() - could not find specified layer in current room\n");
    const int32_t value = Arg_GetInt32(args, 1);
    if (value >= kFirstInstanceId) {
        const CInstance* instance = CInstance::FindById(value);
        if (instance == nullptr) return RaiseScriptWarning("layer_has_instance() - could not find specified instance\n");
        Result_SetBool(result, (instance->m_Instflags & INSTANCE_ON_LAYER) != 0 && instance->m_layerId == layer->m_id);
        return;
    }
    // Destroyed and deactivated instances count as well.
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        const CInstance* instance = InstanceOfElement(element);
        if (instance != nullptr && InstanceIsOf(instance, value)) return Result_SetBool(result, true);
    }
}

void F_LayerGetAllElements(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_get_all_elements", argc, 1, args, "takes one argument");
    if (layer == nullptr) {
        if (argc == 1 && Layer_GetTargetRoom() != nullptr) RaiseScriptWarning("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    RefArray* array = Array_NewResult(result);
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        const CInstance* instance = InstanceOfElement(element);
        if (instance != nullptr && (instance->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED)) != 0) continue;
        if (element->m_type == ELEMENT_TILEMAP) Tilemap_EnsureUnpacked(static_cast<CLayerTilemapElement*>(element));
        RValue id;
        Value_InitReal(&id, element->m_id);
        id.flags = 0;
        Array_SetElement(&result, &id, nullptr, array->length);
    }
}

// The element of argument 0 in the target room, with the two warnings of
// the element queries; null when the handler has nothing more to do.
CLayerElement* QueriedElement(RValue& result, const char* name, int32_t argc, const RValue* args, const char* what)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, name, what)) return nullptr;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) {
        RaiseScriptWarning("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    if (element == nullptr) RaiseScriptWarning("%s() - can't find specified element\n", name);
    return element;
}

void F_LayerGetElementLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayerElement* element = QueriedElement(result, "layer_get_element_layer", argc, args, "takes a single parameter");
    if (element == nullptr) return;
    if (element->m_layer == nullptr) return RaiseScriptWarning("layer_get_element_layer() - element is not on a valid layer\n");
    Result_SetReal(result, element->m_layer->m_id);
}

void F_LayerGetElementType(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The whole kind word: an element waiting for its destruction adds 65536.
    const CLayerElement* element = QueriedElement(result, "layer_get_element_type", argc, args, "takes a single parameter");
    if (element != nullptr) Result_SetReal(result, element->m_type);
}

void F_LayerElementMove(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_element_move", "takes two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return RaiseScriptWarning("layer_element_move() - room is invalid\n");
    CLayerElement* element = Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr);
    if (element == nullptr) return RaiseScriptWarning("layer_element_move() - can't find specified element\n");
    CLayer* target = LayerArgument(room, args, 1);
    if (target == nullptr) return RaiseScriptWarning("layer_element_move() - can't find target layer\n");
    Layer_MoveElement(room, element, target);
}

void F_LayerForceDrawDepth(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!CountIs(argc, 2, "layer_force_draw_depth", "takes two parameters")) return;
    g_LayerForceDrawDepth = Arg_GetBool(args, 0);
    g_LayerForcedDepth = Room_ClampCoordinate(float(Arg_GetInt32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_LayerForceDrawDepth ? 1 : 0); }

void F_LayerGetForcedDepth(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_LayerForcedDepth); }

// Activation walks from the end and deactivation from the front, each
// stopping at the first instance already in the state it would give: the
// runs of a room layer keep the deactivated instances at the end.
template <bool Activate> void F_InstanceActivationLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, 0, Activate ? "instance_activate_layer" : "instance_deactivate_layer", argc, 1, args);
    if (layer == nullptr) return;
    for (CLayerElement* element = Activate ? layer->m_lastElement : layer->m_firstElement; element != nullptr;
         element = Activate ? element->m_prev : element->m_next) {
        CInstance* instance = InstanceOfElement(element);
        if (instance == nullptr) continue;
        const bool deactivated = (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0;
        if (deactivated != Activate) break;
        if (Activate) instance->Activate();
        else instance->Deactivate();
    }
}

float ClampedDepth(double depth) { return g_LayerForceDrawDepth ? g_LayerForcedDepth : Room_ClampCoordinate(float(depth)); }

void F_DrawTilemap(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 3, "draw_tilemap")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr) : nullptr;
    if (element == nullptr || element->m_type != ELEMENT_TILEMAP) return RaiseScriptWarning("draw_tilemap() - couldn't find specified tilemap\n");
    auto* map = static_cast<CLayerTilemapElement*>(element);
    if (map->m_cells == nullptr && map->m_packedCells == nullptr) return RaiseScriptError("draw_tilemap() - tilemap element corrupted");
    const float x = Arg_GetFloat(args, 1);
    const float y = Arg_GetFloat(args, 2);
    // At the drawing depth, not the calling instance's.
    Render_DrawTilemap(nullptr, map, x, y, ClampedDepth(g_DrawDepth));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 5, "draw_tile")) return;
    const CBackground* tileset = Background_Get(Arg_GetInt32(args, 0));
    if (tileset == nullptr) return RaiseScriptWarning("draw_tile() - couldn't find specified tilemap\n");
    const uint32_t word = uint32_t(Arg_GetInt32(args, 1));
    if (int64_t(word & TILE_INDEX_MASK) >= int64_t(tileset->m_tileCount)) return RaiseScriptWarning("draw_tile() - tile index outside tile set count\n");
    const int32_t frame = Arg_GetInt32(args, 2);
    const float x = Arg_GetFloat(args, 3);
    const float y = Arg_GetFloat(args, 4);
    // The calling instance's depth; outside an instance the drawing depth.
    const bool instance = self != nullptr && reinterpret_cast<const ZBObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE;
    Render_DrawTile(tileset, word, frame, x, y, ClampedDepth(instance ? double(self->i_depth) : g_DrawDepth));
}

void F_LayerInstanceGetInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_INSTANCE, kNoInstance);
    if (!CountIs(argc, 1, "layer_instance_get_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    const CLayerElement* element = room != nullptr ? Layer_FindElement(room, Arg_GetInt32(args, 0), nullptr) : nullptr;
    if (element != nullptr && element->m_type == ELEMENT_INSTANCE)
        Value_AssignRef(&result, REFTYPE_INSTANCE, static_cast<const CLayerInstanceElement*>(element)->m_instId);
}

void F_SequenceInstanceExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetBool(result, false);
    if (!CountIs(argc, 1, "sequence_instance_exists")) return;
    // The sequence asset an element plays, not its running instance's id.
    const int32_t sequence = Arg_GetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    for (int32_t id : room->m_sequenceElementIds) {
        const CLayerElement* element = Layer_FindElement(room, id, nullptr);
        // Element ids are never reused, so a listed id names a sequence
        // element, waiting for its destruction or not.
        if (element == nullptr || (element->m_type & ~uint32_t(ELEMENT_PENDING_DESTRUCTION)) != ELEMENT_SEQUENCE) continue;
        if (static_cast<const CLayerSequenceElement*>(element)->m_seqId == sequence) return Result_SetBool(result, true);
    }
}

// ---- background elements ------------------------------------------------------

// Whether the layer's first element with the id has exactly that kind word.
bool HoldsElementOfKind(const CLayer* layer, int32_t id, uint32_t kind)
{
    for (const CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        if (element->m_id == id) return element->m_type == kind;
    }
    return false;
}

void F_LayerBackgroundGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, -1, "layer_background_get_id", argc, 1, args);
    if (layer == nullptr) return;
    // The first element named as the layer ends the search by name; without
    // a background there, the last background of the layer.
    if (layer->m_name != nullptr) {
        for (const CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
            if (element->m_name == nullptr || strcasecmp(element->m_name, layer->m_name) != 0) continue;
            if (element->m_type == ELEMENT_BACKGROUND) return Result_SetReal(result, element->m_id);
            break;
        }
    }
    for (const CLayerElement* element = layer->m_lastElement; element != nullptr; element = element->m_prev) {
        if (element->m_type == ELEMENT_BACKGROUND) return Result_SetReal(result, element->m_id);
    }
}

void F_LayerBackgroundExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, 0, "layer_background_exists", argc, 2, args);
    if (layer == nullptr) return;
    Result_SetReal(result, HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_BACKGROUND) ? 1 : 0);
}

void F_LayerBackgroundCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_background_create", argc, 2, args);
    if (layer == nullptr) return RaiseScriptError("layer_background_create() - could not find specified layer in current room");
    auto* element = static_cast<CLayerBackgroundElement*>(Layer_NewElement(ELEMENT_BACKGROUND));
    auto* settings = new CLayerBackgroundSettings();
    settings->sprite_index = Arg_GetInt32(args, 1);
    settings->blendColour = 0xFFFFFFFF;
    settings->image_speed = 1.0f;
    element->m_settings = settings;
    CRoom* room = Layer_GetTargetRoom();
    Result_SetReal(result, Layer_AddElement(room, layer, element, room == g_RunRoom));
}

// The element of argument 0, whatever its kind. In the running room it
// waits for the end of the pass, so that the lists the step walks stay as
// they are.
void DestroyElementArgument(const RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (room != g_RunRoom) return Layer_RemoveElement(room, id, true, false, true);
    if (CLayerElement* element = Layer_FindElement(room, id, nullptr)) Layer_QueueElementDestruction(element);
}

void F_LayerBackgroundDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_background_destroy")) return;
    DestroyElementArgument(args);
}

// The settings of the background element of argument 0; null for no room,
// no element, another kind (a queued element too) or no settings.
CLayerBackgroundSettings* BackgroundArgument(const RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, id, nullptr) : nullptr;
    if (element == nullptr || element->m_type != ELEMENT_BACKGROUND) return nullptr;
    return static_cast<CLayerBackgroundElement*>(element)->m_settings;
}

enum class BackgroundValue { Flag, Number, Colour, Index, Sprite };

using Settings = CLayerBackgroundSettings;
struct BackgroundField {
    const char* setter;
    const char* getter;
    BackgroundValue kind;
    bool Settings::*flag;
    float Settings::*number;
    double getterDefault;
};
enum : int {
    kBgVisible,
    kBgHTiled,
    kBgVTiled,
    kBgXScale,
    kBgYScale,
    kBgStretch,
    kBgBlend,
    kBgAlpha,
    kBgIndex,
    kBgSpeed,
    kBgSprite,
};
const BackgroundField kBackgroundFields[] = {
    {"layer_background_visible", "layer_background_get_visible", BackgroundValue::Flag, &Settings::visible, nullptr, 1},
    {"layer_background_htiled", "layer_background_get_htiled", BackgroundValue::Flag, &Settings::htiled, nullptr, 0},
    {"layer_background_vtiled", "layer_background_get_vtiled", BackgroundValue::Flag, &Settings::vtiled, nullptr, 0},
    {"layer_background_xscale", "layer_background_get_xscale", BackgroundValue::Number, nullptr, &Settings::xscale, 1},
    {"layer_background_yscale", "layer_background_get_yscale", BackgroundValue::Number, nullptr, &Settings::yscale, 1},
    {"layer_background_stretch", "layer_background_get_stretch", BackgroundValue::Flag, &Settings::stretch, nullptr, 0},
    {"layer_background_blend", "layer_background_get_blend", BackgroundValue::Colour, nullptr, nullptr, 0},
    {"layer_background_alpha", "layer_background_get_alpha", BackgroundValue::Number, nullptr, &Settings::blendAlpha, 0},
    {"layer_background_index", "layer_background_get_index", BackgroundValue::Index, nullptr, &Settings::image_index, -1},
    {"layer_background_speed", "layer_background_get_speed", BackgroundValue::Number, nullptr, &Settings::image_speed, 0},
    {"layer_background_sprite", "layer_background_get_sprite", BackgroundValue::Sprite, nullptr, nullptr, -1},
};

// The value argument is read only once the element is found, so a missing
// element never raises its type error.
template <int Row> void F_LayerBackgroundSet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const BackgroundField& row = kBackgroundFields[Row];
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, row.setter)) return;
    Settings* settings = BackgroundArgument(args);
    if (settings == nullptr) return;
    switch (row.kind) {
    case BackgroundValue::Flag: settings->*row.flag = Arg_GetBool(args, 1); break;
    case BackgroundValue::Number: settings->*row.number = Arg_GetFloat(args, 1); break;
    case BackgroundValue::Colour: settings->blendColour = uint32_t(Arg_GetInt64(args, 1)); break;
    case BackgroundValue::Index:
        settings->image_index = Math_FModPositive(Arg_GetFloat(args, 1), float(Sprite_GetLoopFrameCount(settings->sprite_index)));
        break;
    case BackgroundValue::Sprite: settings->sprite_index = Arg_GetRef(args, 1, REFTYPE_SPRITE, 0, nullptr, true, false); break;
    }
}

template <int Row> void F_LayerBackgroundGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const BackgroundField& row = kBackgroundFields[Row];
    const bool sprite = row.kind == BackgroundValue::Sprite;
    if (sprite) Value_AssignRef(&result, REFTYPE_SPRITE, -1);
    else Result_SetReal(result, -1);
    if (!CountIs(argc, 1, row.getter)) return;
    if (!sprite) Result_SetReal(result, row.getterDefault);
    const Settings* settings = BackgroundArgument(args);
    if (settings == nullptr) return;
    switch (row.kind) {
    case BackgroundValue::Flag: return Result_SetReal(result, settings->*row.flag ? 1 : 0);
    case BackgroundValue::Number:
    case BackgroundValue::Index: return Result_SetReal(result, settings->*row.number);
    case BackgroundValue::Colour: return Result_SetReal(result, settings->blendColour);
    case BackgroundValue::Sprite: return Value_AssignRef(&result, REFTYPE_SPRITE, settings->sprite_index);
    }
}

// ---- sprite elements ---------------------------------------------------------------

// The element of argument 0 in the target room when it is of the kind;
// null for no room, no element or another kind (an element waiting for its
// destruction too).
template <typename Element> Element* ElementArgumentOf(const RValue* args, uint32_t kind)
{
    return static_cast<Element*>(Layer_ElementArgument(args, 0, kind));
}

CLayerSpriteElement* SpriteElementArgument(const RValue* args) { return ElementArgumentOf<CLayerSpriteElement>(args, ELEMENT_SPRITE); }

// layer_sprite_get_id and layer_particle_get_id: the first element of the
// name ends the search, whatever its kind; its id when it is of `kind`.
void ElementIdByName(RValue& result, const char* builtin, uint32_t kind, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, -1, builtin, argc, 2, args);
    if (layer == nullptr) return;
    const char* name = Arg_GetString(args, 1);
    for (const CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        if (element->m_name == nullptr || name == nullptr || strcasecmp(element->m_name, name) != 0) continue;
        if (element->m_type == kind) Result_SetReal(result, element->m_id);
        return;
    }
}

void F_LayerSpriteGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ElementIdByName(result, "layer_sprite_get_id", ELEMENT_SPRITE, argc, args);
}

void F_LayerSpriteExists(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = LayerOnly(result, 0, "layer_sprite_exists", argc, 2, args);
    if (layer == nullptr) return;
    Result_SetReal(result, HoldsElementOfKind(layer, Arg_GetInt32(args, 1), ELEMENT_SPRITE) ? 1 : 0);
}

void F_LayerSpriteCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = LayerOnly(result, -1, "layer_sprite_create", argc, 4, args);
    if (layer == nullptr) {
        if (argc == 4) RaiseScriptError("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerSpriteElement* element = Layer_NewSpriteElement();
    element->m_spriteIndex = Arg_GetInt32(args, 3);
    element->m_x = Arg_GetFloat(args, 1);
    element->m_y = Arg_GetFloat(args, 2);
    CRoom* room = Layer_GetTargetRoom();
    Result_SetReal(result, Layer_AddElement(room, layer, element, room == g_RunRoom));
}

void F_LayerSpriteDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_sprite_destroy")) return;
    DestroyElementArgument(args);
}

// A sprite whose frames a sequence times: the image index is wrapped over
// the sequence's length and the sequence head follows it into the key of
// that frame (no key past the track's last is read).
void SetSequencedImageIndex(CLayerSpriteElement* element, float index)
{
    const CSprite* sprite = Sprite_Get(element->m_spriteIndex);
    const CSequence* sequence = sprite != nullptr ? sprite->m_sequence : nullptr;
    const float length = sequence != nullptr ? sequence->m_length : 0;
    const CKeyFrameStore<CSpriteFramesTrackKey>* frames = Sequence_SpriteFrames(sequence);
    if (frames == nullptr || frames->m_keyframeCount == 0 || length <= 0) {
        element->m_imageIndex = index;
        return;
    }
    if (!(index >= 0 && index < length)) index = std::fmod(std::fmod(index, length) + length, length);
    const CKeyframe* frame = frames->At(std::min(int32_t(index), frames->m_keyframeCount - 1));
    element->m_sequenceHead = frame->m_frame + (index - float(int32_t(index))) * frame->m_length;
    element->m_imageIndex = index;
}

struct SpriteNumberField {
    const char* setter;
    const char* getter;
    float CLayerSpriteElement::*field;
    double setterDefault;
    double getterDefault; // once the count is right; NaN: none
};
enum : int { kSprIndex, kSprSpeed, kSprXScale, kSprYScale, kSprAngle, kSprAlpha, kSprX, kSprY };
const SpriteNumberField kSpriteNumbers[] = {
    {"layer_sprite_index", "layer_sprite_get_index", &CLayerSpriteElement::m_imageIndex, 0, std::nan("")},
    {"layer_sprite_speed", "layer_sprite_get_speed", &CLayerSpriteElement::m_imageSpeed, -1, 0},
    {"layer_sprite_xscale", "layer_sprite_get_xscale", &CLayerSpriteElement::m_xscale, -1, 1},
    {"layer_sprite_yscale", "layer_sprite_get_yscale", &CLayerSpriteElement::m_yscale, -1, 1},
    {"layer_sprite_angle", "layer_sprite_get_angle", &CLayerSpriteElement::m_angle, -1, 0},
    {"layer_sprite_alpha", "layer_sprite_get_alpha", &CLayerSpriteElement::m_alpha, -1, 0},
    {"layer_sprite_x", "layer_sprite_get_x", &CLayerSpriteElement::m_x, 0, 0},
    {"layer_sprite_y", "layer_sprite_get_y", &CLayerSpriteElement::m_y, 0, 0},
};

// The position setters check no count: with fewer than two arguments they
// do nothing, and a third is ignored.
template <int Row> void F_LayerSpriteSetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const SpriteNumberField& row = kSpriteNumbers[Row];
    Result_SetReal(result, row.setterDefault);
    const bool position = Row == kSprX || Row == kSprY;
    if (position ? argc < 2 : !CountIs(argc, 2, row.setter)) return;
    CLayerSpriteElement* element = SpriteElementArgument(args);
    if (element == nullptr) return;
    const float value = Arg_GetFloat(args, 1);
    if (Row == kSprIndex) return SetSequencedImageIndex(element, value);
    if (position && Layer_UIOwner(element) != nullptr) {
        const float by = value - element->*row.field;
        return Layer_MoveUIOwner(element, Row == kSprX ? by : 0, Row == kSprY ? by : 0);
    }
    element->*row.field = value;
}

template <int Row> void F_LayerSpriteGetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const SpriteNumberField& row = kSpriteNumbers[Row];
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, row.getter)) return;
    if (!std::isnan(row.getterDefault)) Result_SetReal(result, row.getterDefault);
    const CLayerSpriteElement* element = SpriteElementArgument(args);
    if (element != nullptr) Result_SetReal(result, element->*row.field);
}

void F_LayerSpriteChange(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_sprite_change")) return;
    if (CLayerSpriteElement* element = SpriteElementArgument(args)) element->m_spriteIndex = Arg_GetInt32(args, 1);
}

void F_LayerSpriteBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_sprite_blend")) return;
    if (CLayerSpriteElement* element = SpriteElementArgument(args)) element->m_blend = uint32_t(Arg_GetInt64(args, 1));
}

void F_LayerSpriteGetSprite(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_sprite_get_sprite")) return;
    if (const CLayerSpriteElement* element = SpriteElementArgument(args)) Result_SetReal(result, element->m_spriteIndex);
}

void F_LayerSpriteGetBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_sprite_get_blend")) return;
    Result_SetReal(result, 0);
    if (const CLayerSpriteElement* element = SpriteElementArgument(args)) Result_SetReal(result, double(element->m_blend));
}

// ---- particle-system elements ----------------------------------------------------------

CLayerParticleElement* ParticleElementArgument(const RValue* args) { return ElementArgumentOf<CLayerParticleElement>(args, ELEMENT_PARTICLE); }

struct ParticleNumberField {
    const char* setter;
    const char* getter;
    float CLayerParticleElement::*field;
    double getterDefault;
};
enum : int { kPartXScale, kPartYScale, kPartAngle, kPartAlpha, kPartX, kPartY };
const ParticleNumberField kParticleNumbers[] = {
    {"layer_particle_xscale", "layer_particle_get_xscale", &CLayerParticleElement::m_xscale, 1},
    {"layer_particle_yscale", "layer_particle_get_yscale", &CLayerParticleElement::m_yscale, 1},
    {"layer_particle_angle", "layer_particle_get_angle", &CLayerParticleElement::m_angle, 0},
    {"layer_particle_alpha", "layer_particle_get_alpha", &CLayerParticleElement::m_alpha, 0},
    {"layer_particle_x", "layer_particle_get_x", &CLayerParticleElement::m_x, 0},
    {"layer_particle_y", "layer_particle_get_y", &CLayerParticleElement::m_y, 0},
};

// The value is read only once the element is found, so a missing element
// raises no type error.
template <int Row> void F_LayerParticleSetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const ParticleNumberField& row = kParticleNumbers[Row];
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, row.setter)) return;
    if (CLayerParticleElement* element = ParticleElementArgument(args)) element->*row.field = Arg_GetFloat(args, 1);
}

template <int Row> void F_LayerParticleGetNumber(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const ParticleNumberField& row = kParticleNumbers[Row];
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, row.getter)) return;
    Result_SetReal(result, row.getterDefault);
    if (const CLayerParticleElement* element = ParticleElementArgument(args)) Result_SetReal(result, element->*row.field);
}

void F_LayerParticleBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_particle_blend")) return;
    if (CLayerParticleElement* element = ParticleElementArgument(args)) element->m_blend = uint32_t(Arg_GetInt64(args, 1));
}

void F_LayerParticleGetBlend(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_particle_get_blend")) return;
    Result_SetReal(result, 0);
    if (const CLayerParticleElement* element = ParticleElementArgument(args)) Result_SetReal(result, double(element->m_blend));
}

void F_LayerParticleGetId(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ElementIdByName(result, "layer_particle_get_id", ELEMENT_PARTICLE, argc, args);
}

void F_LayerParticleGetInstance(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, REFTYPE_PARTICLE_SYSTEM_INSTANCE, -1);
    if (!CountIs(argc, 1, "layer_particle_get_instance")) return;
    if (const CLayerParticleElement* element = ParticleElementArgument(args))
        Value_AssignRef(&result, REFTYPE_PARTICLE_SYSTEM_INSTANCE, element->m_systemId);
}

void F_LayerParticleGetSystem(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Value_AssignRef(&result, kRefParticleAsset, -1);
    if (!CountIs(argc, 1, "layer_particle_get_system")) return;
    const CLayerParticleElement* element = ParticleElementArgument(args);
    if (element == nullptr || element->m_systemId == -1) return;
    if (const CParticleSystem* system = ParticleSystem_Find(element->m_systemId)) Value_AssignRef(&result, kRefParticleAsset, system->assetIndex);
}

// ---- registration -----------------------------------------------------------------

const BuiltinRow kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerSetField<0>, 2},
    {"layer_y", F_LayerSetField<1>, 2},
    {"layer_get_x", F_LayerGetField<0>, 1},
    {"layer_get_y", F_LayerGetField<1>, 1},
    {"layer_hspeed", F_LayerSetField<2>, 2},
    {"layer_vspeed", F_LayerSetField<3>, 2},
    {"layer_get_hspeed", F_LayerGetField<2>, 1},
    {"layer_get_vspeed", F_LayerGetField<3>, 1},
    {"layer_get_flexpanel_node", F_LayerGetFlexpanelNode, 1},
    {"layer_script_begin", F_LayerScript<0>, 2},
    {"layer_script_end", F_LayerScript<1>, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScript<0>, 1},
    {"layer_get_script_end", F_LayerGetScript<1>, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_get_type", F_LayerGetType, 1},
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_visible", F_LayerBackgroundSet<kBgVisible>, 2},
    {"layer_background_htiled", F_LayerBackgroundSet<kBgHTiled>, 2},
    {"layer_background_vtiled", F_LayerBackgroundSet<kBgVTiled>, 2},
    {"layer_background_xscale", F_LayerBackgroundSet<kBgXScale>, 2},
    {"layer_background_yscale", F_LayerBackgroundSet<kBgYScale>, 2},
    {"layer_background_stretch", F_LayerBackgroundSet<kBgStretch>, 2},
    {"layer_background_blend", F_LayerBackgroundSet<kBgBlend>, 2},
    {"layer_background_alpha", F_LayerBackgroundSet<kBgAlpha>, 2},
    {"layer_background_index", F_LayerBackgroundSet<kBgIndex>, 2},
    {"layer_background_speed", F_LayerBackgroundSet<kBgSpeed>, 2},
    {"layer_background_sprite", F_LayerBackgroundSet<kBgSprite>, 2},
    // One handler for both names; its messages name layer_background_sprite.
    {"layer_background_change", F_LayerBackgroundSet<kBgSprite>, 2},
    {"layer_background_get_visible", F_LayerBackgroundGet<kBgVisible>, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGet<kBgSprite>, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGet<kBgHTiled>, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGet<kBgVTiled>, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGet<kBgXScale>, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGet<kBgYScale>, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGet<kBgStretch>, 1},
    {"layer_background_get_blend", F_LayerBackgroundGet<kBgBlend>, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGet<kBgAlpha>, 1},
    {"layer_background_get_index", F_LayerBackgroundGet<kBgIndex>, 1},
    {"layer_background_get_speed", F_LayerBackgroundGet<kBgSpeed>, 1},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteSetNumber<kSprIndex>, 2},
    {"layer_sprite_speed", F_LayerSpriteSetNumber<kSprSpeed>, 2},
    {"layer_sprite_xscale", F_LayerSpriteSetNumber<kSprXScale>, 2},
    {"layer_sprite_yscale", F_LayerSpriteSetNumber<kSprYScale>, 2},
    {"layer_sprite_angle", F_LayerSpriteSetNumber<kSprAngle>, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteSetNumber<kSprAlpha>, 2},
    {"layer_sprite_x", F_LayerSpriteSetNumber<kSprX>, 2},
    {"layer_sprite_y", F_LayerSpriteSetNumber<kSprY>, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetNumber<kSprIndex>, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetNumber<kSprSpeed>, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetNumber<kSprXScale>, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetNumber<kSprYScale>, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetNumber<kSprAngle>, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetNumber<kSprAlpha>, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetNumber<kSprX>, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetNumber<kSprY>, 1},
    {"instance_activate_layer", F_InstanceActivationLayer<true>, 1},
    {"instance_deactivate_layer", F_InstanceActivationLayer<false>, 1},
};

// After the tile-map rows: the two draws and the tile-set queries.
const BuiltinRow kTileDrawBuiltins[] = {
    {"draw_tilemap", F_DrawTilemap, 3},
    {"draw_tile", F_DrawTile, 5},
    {"tileset_get_texture", F_TilesetGetTexture, 1},
    {"tileset_get_uvs", F_TilesetGetUVs, 1},
    {"tileset_get_name", F_TilesetGetName, 1},
    {"tileset_get_info", F_TilesetGetInfo, 1},
};

const BuiltinRow kInstanceElementBuiltins[] = {
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
};

const BuiltinRow kSequenceInstanceBuiltins[] = {
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};

const BuiltinRow kParticleElementBuiltins[] = {
    {"layer_particle_xscale", F_LayerParticleSetNumber<kPartXScale>, 2},
    {"layer_particle_yscale", F_LayerParticleSetNumber<kPartYScale>, 2},
    {"layer_particle_angle", F_LayerParticleSetNumber<kPartAngle>, 2},
    {"layer_particle_blend", F_LayerParticleBlend, 2},
    {"layer_particle_alpha", F_LayerParticleSetNumber<kPartAlpha>, 2},
    {"layer_particle_x", F_LayerParticleSetNumber<kPartX>, 2},
    {"layer_particle_y", F_LayerParticleSetNumber<kPartY>, 2},
    {"layer_particle_get_id", F_LayerParticleGetId, 2},
    {"layer_particle_get_instance", F_LayerParticleGetInstance, 1},
    {"layer_particle_get_system", F_LayerParticleGetSystem, 1},
    {"layer_particle_get_xscale", F_LayerParticleGetNumber<kPartXScale>, 1},
    {"layer_particle_get_yscale", F_LayerParticleGetNumber<kPartYScale>, 1},
    {"layer_particle_get_angle", F_LayerParticleGetNumber<kPartAngle>, 1},
    {"layer_particle_get_blend", F_LayerParticleGetBlend, 1},
    {"layer_particle_get_alpha", F_LayerParticleGetNumber<kPartAlpha>, 1},
    {"layer_particle_get_x", F_LayerParticleGetNumber<kPartX>, 1},
    {"layer_particle_get_y", F_LayerParticleGetNumber<kPartY>, 1},
};

} // namespace

CLayer* Layer_FromArgument(CRoom* room, const RValue* args, int32_t n) { return LayerArgument(room, args, n); }

bool Layer_CheckArgCount(int32_t argc, int32_t expected, const char* name, const char* what) { return CountIs(argc, expected, name, what); }

bool Layer_HoldsElementOfKind(const CLayer* layer, int32_t id, uint32_t kind) { return HoldsElementOfKind(layer, id, kind); }

CLayerElement* Layer_ElementArgument(const RValue* args, int32_t n, uint32_t kind)
{
    const int32_t id = Arg_GetInt32(args, n);
    CRoom* room = Layer_GetTargetRoom();
    CLayerElement* element = room != nullptr ? Layer_FindElement(room, id, nullptr) : nullptr;
    return element != nullptr && element->m_type == kind ? element : nullptr;
}

void Layer_DestroyElementArgument(const RValue* args) { DestroyElementArgument(args); }

void Layer_ElementIdByName(RValue& result, const char* builtin, uint32_t kind, int32_t argc, RValue* args)
{
    ElementIdByName(result, builtin, kind, argc, args);
}

UILayerItem* Layer_UIOwner(const CLayerElement* element)
{
    const CLayer* layer = element->m_layer;
    if (layer == nullptr || layer->m_kind == LAYER_KIND_ROOM) return nullptr;
    return static_cast<UILayerItem*>(element->m_owner);
}

void Layer_MoveUIOwner(const CLayerElement* element, float dx, float dy)
{
    UILayerItem* owner = Layer_UIOwner(element);
    UILayer_Relayout(UILayer_FindForLayer(element->m_layer));
    owner->x += dx;
    owner->y += dy;
}

// The families in their fixed order: general, background, sprite and
// activation rows, tile maps, tile words and tiles, instance elements,
// sequences, particle systems, texts.
void Layer_InitFunctions()
{
    Function_AddRows(kLayerBuiltins);
    Layer_AddTilemapFunctions();
    Function_AddRows(kTileDrawBuiltins);
    Layer_AddTileWordFunctions();
    Layer_AddTileFunctions();
    Function_AddRows(kInstanceElementBuiltins);
    Layer_AddSequenceFunctions();
    Function_AddRows(kSequenceInstanceBuiltins);
    Function_AddRows(kParticleElementBuiltins);
    Layer_AddTextFunctions();
}
