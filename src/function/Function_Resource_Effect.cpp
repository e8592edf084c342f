// The effect built-ins: effects made by name, their parameters read and
// tuned, and the layer-effect built-ins that attach one to a layer of the
// target room and switch it. Argument counts are checked first, then the
// effect argument, then the layer; a layer that is not found leaves the
// preset result.
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "function/Function_Resource_Builtins.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "shader/Effect_Definition.h"
#include "shader/Effect_Instance.h"
#include "shader/Effect_Manager.h"

namespace {

// The layer of argument 0 once the preset is set and the count holds; the
// count error names the built-in given (layer_clear_fx reports as
// layer_get_fx).
CLayer* EffectLayer(RValue& result, double preset, const char* name, int32_t argc, int32_t expected, const RValue* args)
{
    // The preset goes in before the checks, so a wrong count or a layer that is not found still
    // leaves a defined answer. Callers pass -1, except layer_fx_is_enabled, which passes 1.
    Result_SetReal(result, preset);
    if (argc != expected) {
        RaiseScriptError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // Argument 0 is read only after the count holds; with no arguments at all there would be
    // nothing at that position to read.
    return Layer_FromArgument(Layer_GetTargetRoom(), args, 0);
}

// The effect of argument 0 once the preset is set and the count holds;
// null, with the error raised, otherwise.
EffectInstance* EffectArg(RValue& result, const char* name, int32_t argc, int32_t expected, const RValue* args, const char* notEffect)
{
    Result_SetReal(result, -1);
    if (argc != expected) {
        RaiseScriptError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // This test has to stand before the cast below: static_cast checks nothing at run time, so a
    // value of another kind would be used as an effect.
    if (!EffectInstance_IsValue(args[0])) {
        RaiseScriptError("%s() - %s", name, notEffect);
        return nullptr;
    }
    return static_cast<EffectInstance*>(args[0].obj);
}

// The wording for built-ins whose effect is their one argument; the next one serves those that
// take more.
constexpr const char* kParameterShould = "parameter should be an FX object";
constexpr const char* kFirstShould = "first parameter should be an FX object";

} // namespace

// A name the manager makes no effect for is no script error: the result simply stays -1, and the
// script has to test for it.
void F_FxCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptError("fx_create() - wrong number of arguments");
    EffectInstance* effect = g_EffectsManager.CreateEffect(Arg_GetString(args, 0));
    if (effect == nullptr) return;
    Value_Free(&result);
    Value_InitObject(&result, effect);
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const EffectInstance* effect = EffectArg(result, "fx_get_name", argc, 1, args, kParameterShould);
    // An effect without a definition leaves -1, while a definition without a name answers the
    // empty string.
    if (effect == nullptr || effect->m_definition == nullptr) return;
    Value_Free(&result);
    Value_InitStringCopy(&result, effect->m_definition->name != nullptr ? effect->m_definition->name : "");
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (EffectInstance* effect = EffectArg(result, "fx_get_parameter_names", argc, 1, args, kParameterShould)) effect->GetParameterNames(&result);
}

void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    EffectInstance* effect = EffectArg(result, "fx_get_parameter", argc, 2, args, kFirstShould);
    if (effect == nullptr) return;
    const RValue* value = effect->GetParameter(Arg_GetString(args, 1));
    // An unknown parameter name raises nothing and keeps the -1 that EffectArg stored.
    if (value == nullptr) return;
    Value_Free(&result);
    // GetParameter gives a pointer to a const value held elsewhere, so the script receives a value
    // of its own.
    Value_CopyConstruct(&result, value);
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (EffectInstance* effect = EffectArg(result, "fx_get_parameters", argc, 1, args, kParameterShould)) effect->GetParameters(&result);
}

void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    EffectInstance* effect = EffectArg(result, "fx_get_single_layer", argc, 1, args, kParameterShould);
    if (effect == nullptr) return;
    // This replaces the -1 of EffectArg: an effect with no host answers 0, the same as a host that
    // affects more than its layer.
    Result_SetReal(result, effect->m_host != nullptr && Effect_HostAffectsSingleLayer(effect->m_host) ? 1 : 0);
}

// EffectArg is not used here because it wants an exact count, while this built-in takes three
// arguments or more. Three pass the value on as it is; a longer call has its values gathered into
// one array. With six arguments, for example, arguments 2 to 5 become an array of four.
void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (argc < 3) return RaiseScriptError("fx_set_parameter() - wrong number of arguments");
    if (!EffectInstance_IsValue(args[0])) return RaiseScriptError("fx_set_parameter() - first parameter should be an FX object");
    auto* effect = static_cast<EffectInstance*>(args[0].obj);
    const char* name = Arg_GetString(args, 1);
    if (argc == 3) {
        effect->SetParameter(name, args[2]);
        return;
    }
    RValue values;
    Value_InitUndefined(&values);
    RefArray* array = Array_MakeEmptyValue(&values, nullptr);
    // Until SetParameter has run, only this local value refers to the array. The guard keeps it
    // reachable should a collection start while the elements are pushed or the parameter is set.
    GCRootGuard root(array->holder);
    for (int32_t i = 2; i < argc; ++i) Array_PushValueRaw(array, &args[i]);
    effect->SetParameter(name, values);
    Value_Free(&values);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    EffectInstance* effect = EffectArg(result, "fx_set_parameters", argc, 2, args, kFirstShould);
    if (effect == nullptr) return;
    // The kind is tested first, because obj has a meaning only for an object value; a null object
    // is then refused with the same message.
    if (Value_Kind(&args[1]) != VALUE_OBJECT || args[1].obj == nullptr)
        return RaiseScriptError("fx_set_parameters() - second parameter should be a parameter struct");
    effect->SetParameters(args[1].obj);
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    EffectInstance* effect = EffectArg(result, "fx_set_single_layer", argc, 2, args, kFirstShould);
    if (effect == nullptr) return;
    // SetParameterFromValues takes the address of raw values with their kind and count, so the
    // argument is first narrowed to one byte holding 0 or 1.
    const uint8_t flag = Arg_GetBool(args, 1) ? 1 : 0;
    effect->SetParameterFromValues(kSingleLayerMember, EFFECT_PARAM_BOOL, 1, &flag);
}

// Attaching has two halves: the effect value goes onto the layer and the layer's id goes into the
// room's list of effect layers. layer_clear_fx undoes both, so a change to one half belongs in
// both built-ins. The result stays -1 on success too.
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
    // A layer that holds no effect keeps the -1, so "no layer" and "no effect" look the same to
    // the script. The copy may go straight over the preset, since a real owns nothing that needs
    // freeing.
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
    // Setting an undefined value is how the effect is taken off; the id leaves the room's list
    // only afterwards.
    Layer_SetFX(layer, none);
    Layer_GetTargetRoom()->RemoveFXLayer(layer->m_id);
}

void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CLayer* layer = EffectLayer(result, -1, "layer_enable_fx", argc, 2, args);
    // Only the second flag is written. room_get_info reports it as "effectToBeEnabled" and the
    // first as "effectEnabled", so the two can differ after this call.
    if (layer != nullptr) layer->m_effectFlags[1] = Arg_GetBool(args, 1);
}

void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // With the preset 1, a layer that is not found reads as enabled. The flag read is the one
    // layer_enable_fx writes, so a script sees its own change at once.
    const CLayer* layer = EffectLayer(result, 1, "layer_fx_is_enabled", argc, 1, args);
    if (layer != nullptr) Result_SetReal(result, layer->m_effectFlags[1] ? 1 : 0);
}
