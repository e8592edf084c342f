// The layer built-ins. Only the tile-map lookup that collision queries need
// is here so far; the rest of the family completes this table in its order.
#include "function/Function_Layer.h"

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "code/Code_Value.h"
#include "platform/Console.h"
#include "room/Room_Layers.h"

namespace {

constexpr int32_t kNoTilemap = -1;

const CLayerElement* FirstTilemap(const CLayer* layer)
{
    for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next) {
        if (e->m_type == ELEMENT_TILEMAP) return e;
    }
    return nullptr;
}

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const CLayer* layer = Layer_FindByName(Layer_GetTargetRoom(), Arg_GetString(args, 0));
    const CLayerElement* map = layer != nullptr ? FirstTilemap(layer) : nullptr;
    if (map == nullptr) g_OutputConsole.Output("layer_tilemap_get_id() - specified tilemap not found\n");
    Value_AssignRef(&result, REFTYPE_TILEMAP, map != nullptr ? map->m_id : kNoTilemap);
}

} // namespace

void Layer_InitFunctions()
{
    static const BuiltinRow kRows[] = {
        {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    };
    Function_AddRows(kRows);
}
