// The layer-effect built-ins: an effect instance attached to a layer of the
// target room, and the layer's effect-to-be-enabled switch. Argument counts
// are checked first, then the effect argument, then the layer; a layer that
// is not found leaves the preset result.
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_Resource_Builtins.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "shader/Effect_Instance.h"

namespace {

// The layer of argument 0 once the preset is set and the count holds; the
// count error names the built-in given (layer_clear_fx reports as
// layer_get_fx).
CLayer* EffectLayer(RValue& result, double preset, const char* name, int32_t argc, int32_t expected, const RValue* args)
{
    Result_SetReal(result, preset);
    if (argc != expected) {
        RaiseScriptError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    return Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
}

} // namespace

void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (argc != 2) return RaiseScriptError("layer_set_fx() - wrong number of arguments");
    if (!EffectInstance_IsValue(args[1])) return RaiseScriptError("layer_set_fx() - second parameter should be an FX object");
    CRoom* room = Layer_GetTargetRoom();
    CLayer* layer = Layer_FromArgument(room, args, 0);
    if (layer == nullptr) return;
    Layer_SetFX(layer, args[1]);
    room->AddFXLayer(layer->m_id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = EffectLayer(result, -1, "layer_get_fx", argc, 1, args);
    if (layer != nullptr && EffectInstance_IsValue(layer->m_effect)) Value_CopyConstruct(&result, &layer->m_effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = EffectLayer(result, -1, "layer_get_fx", argc, 1, args);
    if (layer == nullptr) return;
    RValue none;
    none.payload = 0;
    none.flags = 0;
    none.kind = VALUE_UNDEFINED;
    Layer_SetFX(layer, none);
    Layer_GetTargetRoom()->RemoveFXLayer(layer->m_id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = EffectLayer(result, -1, "layer_enable_fx", argc, 2, args);
    if (layer != nullptr) layer->m_effectFlags[1] = Arg_GetBool(args, 1);
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const CLayer* layer = EffectLayer(result, 1, "layer_fx_is_enabled", argc, 1, args);
    if (layer != nullptr) Result_SetReal(result, layer->m_effectFlags[1] ? 1 : 0);
}
