/*
 * Puts the script's gpu_* functions on top of the shared RenderStateManager. A handler sets a
 * default result, checks its argument count, converts script values to 32-bit stored states and
 * passes them on; getters run the conversion backwards. Macros generate the simple handlers from a
 * state number and a message, while blending, fog and scissor have their own. Draw depth, sprite
 * culling and the scissor rectangle live outside the manager. gpu_get_state and gpu_set_state
 * carry states through a ds_map by name. GPU_InitFunctions registers the handlers by script name,
 * together with the matrix and light families.
 */
#include "function/Function_GPU.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "code/Code_Args.h"
#include "debug/Debug_Main.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Light.h"
#include "function/Function_Matrix.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "support/Support_Data_Structures.h"

namespace {

using Args = RValue*;

// The one bound for stage loops and stage checks here, so that stage indices run from 0 to kStages
// - 1.
constexpr int32_t kStages = SAMPLER_STAGE_COUNT;

// Stored states are signed 32-bit values, but scripts see them as unsigned. A mask with all bits
// set is stored as -1 and reads as 4294967295; a plain conversion to double would give -1.
double Unsigned(int32_t bits) { return double(uint32_t(bits)); }
double Float(int32_t bits) { return double(std::bit_cast<float>(bits)); }
// A float state is stored as its bit pattern, not as a rounded integer: 1.0f becomes 0x3F800000.
// Float above undoes this, and a state must use the pair in both directions or it reads back as an
// unrelated number.
int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

RenderStateManager& RSM() { return g_RenderStateManager; }

// The kind is tested before the array pointer is read, and a null pointer counts as no array. With
// exact unset, extra elements are accepted and ignored by the callers.
bool IsArrayOf(const RValue* v, int32_t minimum, bool exact)
{
    return Value_Kind(v) == VALUE_ARRAY && v->arr != nullptr && (exact ? v->arr->length == minimum : v->arr->length >= minimum);
}

// The n values of either n arguments or one array of them; false after
// the count or array message.
bool ReadValues(int32_t argc, Args args, int32_t n, bool exactArray, const char* countMessage, const char* arrayMessage, const RValue** values)
{
    // The callers ask for 2 or 4 values, so a count of n cannot be confused with the single-array
    // form. The pointer handed back borrows the arguments or the array's items; nothing is copied,
    // and it must not be kept after the handler returns.
    if (argc == n) {
        *values = args;
        return true;
    }
    if (argc != 1) {
        RaiseScriptErrorText(countMessage);
        return false;
    }
    // With n = 2 and exact unset, [5, 6, 9] passes and its first two items are used. With n = 4
    // and exact set, an array of 3 or 5 items is refused with the array message.
    if (!IsArrayOf(&args[0], n, exactArray)) {
        RaiseScriptErrorText(arrayMessage);
        return false;
    }
    *values = args[0].arr->items;
    return true;
}

// ---- one render state ------------------------------------------------------------

void SetState(RValue& result, int32_t argc, Args args, int32_t state, bool asBool, const char* message)
{
    // The result is set before the count check, so it is defined on the error path too. It stays
    // -1 when the state is set, so -1 does not signal failure.
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText(message);
    // With asBool a script value is reduced to 0 or 1 before it is stored. Otherwise its integer
    // value goes to the manager unchanged, with no range check here.
    RSM().SetRenderState(state, asBool ? (Arg_GetBool(args, 0) ? 1 : 0) : Arg_GetInt32(args, 0));
}

void GetState(RValue& result, int32_t argc, int32_t state, bool asFlag, const char* message)
{
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText(message);
    const int32_t value = RSM().GetRenderState(state);
    // As a flag, any stored value other than 0 reads as 1, so a switch stored as 2 still reads as
    // 1. Other states come back as unsigned numbers, which matters for masks with the top bit set.
    Result_SetReal(result, asFlag ? (value != 0 ? 1 : 0) : Unsigned(value));
}

// Gives a generated handler the signature that registration expects and leaves self and other
// unnamed because the bodies do not use them. Bodies may rely on the names result, argc and args.
#define QN_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t argc, Args args)
// The state number and flag are fixed at each use, so the handler itself holds no logic. The
// macros are undefined again at the end of the namespace.
#define QN_SET_STATE(name, state, asBool, message) \
    QN_BUILTIN(name) { SetState(result, argc, args, state, asBool, message); }
#define QN_GET_STATE(name, state, asFlag, message) \
    QN_BUILTIN(name) { (void)args, GetState(result, argc, state, asFlag, message); }

// A setter and its getter must name the same state number, and that number must also agree with
// kStateKeys below, or the single call and the state map would address different states. Where a
// switch is set with asBool false, the raw integer is stored and the getter's flag conversion
// makes it 0 or 1.
QN_SET_STATE(F_SetBlendEnable, 12, false, "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)")
QN_GET_STATE(F_GetBlendEnable, 12, true, "gpu_get_blendenable() - shouldn't take any arguments")
QN_SET_STATE(F_SetZTestEnable, 1, false, "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)")
QN_GET_STATE(F_GetZTestEnable, 1, true, "gpu_get_ztestenable() - shouldn't take any arguments")
QN_SET_STATE(F_SetZWriteEnable, 4, true, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)")
QN_GET_STATE(F_GetZWriteEnable, 4, true, "gpu_get_zwriteenable() - shouldn't take any arguments")
QN_SET_STATE(F_SetZFunc, 9, false, "gpu_set_zfunc() - should be passed a single parameter")
QN_GET_STATE(F_GetZFunc, 9, false, "gpu_get_zfunc() - shouldn't take any arguments")
QN_SET_STATE(F_SetCullMode, 8, false, "gpu_set_cullmode() - should be passed a single parameter")
QN_GET_STATE(F_GetCullMode, 8, false, "gpu_get_cullmode() - shouldn't take any arguments")
QN_SET_STATE(F_SetAlphaTestEnable, 5, true, "gpu_set_alphatestenable() - wrong number of parameters (takes a single true/false parameter)")
QN_GET_STATE(F_GetAlphaTestEnable, 5, true, "gpu_get_alphatestenable() - shouldn't take any arguments")
QN_SET_STATE(F_SetAlphaTestRef, 10, false, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)")
QN_GET_STATE(F_GetAlphaTestRef, 10, false, "gpu_get_alphatestref() - shouldn't take any arguments")
QN_SET_STATE(F_SetStencilEnable, 25, true, "gpu_set_stencil_enable() - should be passed a single parameter")
QN_GET_STATE(F_GetStencilEnable, 25, true, "gpu_get_stencil_enable() - shouldn't take any arguments")
QN_SET_STATE(F_SetStencilRef, 30, false, "gpu_set_stencil_ref() - should be given a single parameter")
QN_SET_STATE(F_SetStencilReadMask, 31, false, "gpu_set_stencil_read_mask() - should be given a single parameter")
QN_SET_STATE(F_SetStencilWriteMask, 32, false, "gpu_set_stencil_write_mask() - should be given a single parameter")
QN_GET_STATE(F_GetStencilFunc, 29, false, "gpu_get_stencil_func() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilRef, 30, false, "gpu_get_stencil_ref() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilReadMask, 31, false, "gpu_get_stencil_read_mask() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilWriteMask, 32, false, "gpu_get_stencil_write_mask() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilFail, 26, false, "gpu_get_stencil_fail() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilDepthFail, 27, false, "gpu_get_stencil_depth_fail() - shouldn't take any arguments")
QN_GET_STATE(F_GetStencilPass, 28, false, "gpu_get_stencil_pass() - shouldn't take any arguments")
QN_GET_STATE(F_GetBlendModeSrc, 6, false, "gpu_get_blendmode_src() - shouldn't take any arguments")
QN_GET_STATE(F_GetBlendModeDest, 7, false, "gpu_get_blendmode_dest() - shouldn't take any arguments")
QN_GET_STATE(F_GetBlendModeSrcAlpha, 34, false, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments")
QN_GET_STATE(F_GetBlendModeDestAlpha, 35, false, "gpu_get_blendmode_destalpha() - shouldn't take any arguments")

// A comparison or stencil operation of 1..8.
void SetRangedState(RValue& result, int32_t argc, Args args, int32_t state, const char* countMessage, const char* rangeMessage)
{
    // As in SetState, -1 stands on every path through this function.
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText(countMessage);
    const int32_t value = Arg_GetInt32(args, 0);
    // Both ends are included: 1 and 8 are stored, while 0 and 9 raise the range message and leave
    // the state as it was. The macro-made setters have no such check.
    if (value < 1 || value > 8) return RaiseScriptErrorText(rangeMessage);
    RSM().SetRenderState(state, value);
}

// Shared by the fail, depth-fail and pass setters, which take the same set of operations. The
// comparison function has its own message but the same numeric range.
constexpr const char* kStencilOpRange = "Invalid argument stencil_op - should be one of the stencilop_* constants";
QN_BUILTIN(F_SetStencilFunc)
{
    SetRangedState(result, argc, args, 29, "gpu_set_stencil_func() - should be given a single parameter",
                   "Invalid argument cmp_func - should be one of the cmpfunc_* constants");
}
QN_BUILTIN(F_SetStencilFail) { SetRangedState(result, argc, args, 26, "gpu_set_stencil_fail() - should be passed a single parameter", kStencilOpRange); }
QN_BUILTIN(F_SetStencilDepthFail)
{
    SetRangedState(result, argc, args, 27, "gpu_set_stencil_depth_fail() - should be passed a single parameter", kStencilOpRange);
}
QN_BUILTIN(F_SetStencilPass) { SetRangedState(result, argc, args, 28, "gpu_set_stencil_pass() - should be passed a single parameter", kStencilOpRange); }

// ---- blending ----------------------------------------------------------------------

// Script blend equations 1 add, 2 max, 3 reverse subtract, 4 min, 5
// subtract as render-state values, and back.
int32_t EquationToState(int32_t script)
{
    // Indexed directly by the script number, so slot 0 is only a filler that the range test below
    // keeps from being read. Script 3 gives state 1, and EquationToScript turns 1 back into 3.
    static const int32_t kStates[6] = {0, 0, 4, 1, 3, 2};
    // Numbers outside 1 to 5 fall back to state 0, which is add, without an error.
    return script >= 1 && script <= 5 ? kStates[script] : 0;
}

// The exact inverse of EquationToState for states 0 to 4. The two tables must be changed together:
// every script number from 1 to 5 has to survive the trip there and back. Other states read as 1,
// add.
int32_t EquationToScript(int32_t state)
{
    static const int32_t kScript[5] = {1, 3, 5, 4, 2};
    return state >= 0 && state <= 4 ? kScript[state] : 1;
}

// Writes the whole set of factors and the separate-alpha switch together, so no alpha factor is
// left over from an earlier call. Callers without separate alpha pass the colour factors twice and
// 0 as the switch. State 33 is also written by the equation setters, so the last call of either
// group decides it.
void SetBlendFactors(int32_t src, int32_t dest, int32_t srcAlpha, int32_t destAlpha, int32_t separate)
{
    RSM().SetRenderState(6, src);
    RSM().SetRenderState(7, dest);
    RSM().SetRenderState(34, srcAlpha);
    RSM().SetRenderState(35, destAlpha);
    RSM().SetRenderState(33, separate);
}

void GiveStates(RValue& result, const int32_t* states, int32_t count, double (*convert)(int32_t))
{
    // Room for four values, which is the upper limit for count; the callers pass 2 or 4. The array
    // keeps the order of the states list, so that order is what the script sees.
    double values[4];
    for (int32_t i = 0; i < count; ++i) values[i] = convert(RSM().GetRenderState(states[i]));
    Array_CreateFromReals(&result, values, count);
}

QN_BUILTIN(F_SetBlendMode)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText("gpu_set_blendmode() - should be passed a single parameter");
    // Source, destination and equation, the same for colour and alpha, by
    // mode (0 and any other value: normal).
    static const int32_t kModes[6][3] = {{5, 6, 0}, {5, 2, 0}, {5, 4, 0}, {1, 4, 0}, {2, 2, 3}, {5, 2, 2}};
    const int32_t mode = Arg_GetInt32(args, 0);
    // An unknown mode such as 9 or -1 picks row 0 and raises no error. Mode 3 picks {1, 4, 0}:
    // source 1, destination 4 and equation state 0.
    const int32_t* m = kModes[mode >= 0 && mode <= 5 ? mode : 0];
    SetBlendFactors(m[0], m[1], m[0], m[1], 0);
    // The third column already holds render-state values, so it must not pass through
    // EquationToState. Both equations are written each time, so that mode 0 also undoes the
    // equation of an earlier mode 4 or 5.
    RSM().SetRenderState(36, m[2]);
    RSM().SetRenderState(37, m[2]);
}

QN_BUILTIN(F_GetBlendMode)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_blendmode() - shouldn't take any arguments");
    const int32_t src = RSM().GetRenderState(6);
    const int32_t dest = RSM().GetRenderState(7);
    // The mode is worked out from the factors, since no mode number is stored. -1 remains when the
    // alpha factors differ from the colour ones or the pair is not one of the four below.
    int32_t mode = -1;
    // SetBlendFactors stores matching alpha factors for the simple modes, so this comparison works
    // without reading state 33.
    if (src == RSM().GetRenderState(34) && dest == RSM().GetRenderState(35)) {
        if (src == 5 && dest == 6) mode = 0;
        else if (src == 5 && dest == 2) mode = 1;
        else if (src == 5 && dest == 4) mode = 2;
        else if (src == 1 && dest == 4) mode = 3;
    }
    Result_SetReal(result, mode);
}

QN_BUILTIN(F_SetBlendModeExt)
{
    Result_SetReal(result, -1);
    const RValue* v = nullptr;
    if (!ReadValues(argc, args, 2, false, "gpu_set_blendmode_ext() - should be passed two parameters",
                    "gpu_set_blendmode_ext() - invalid array (must be 2 values)", &v))
        return;
    // ReadValues has made both call forms look alike, so index 0 is the source and 1 the
    // destination for two arguments as well as for an array.
    const int32_t src = Arg_GetInt32(v, 0);
    const int32_t dest = Arg_GetInt32(v, 1);
    // The same pair is stored for alpha, so a later gpu_get_blendmode can still recognise it: 5
    // and 6 read back as mode 0.
    SetBlendFactors(src, dest, src, dest, 0);
}

QN_BUILTIN(F_SetBlendModeExtSepAlpha)
{
    Result_SetReal(result, -1);
    const RValue* v = nullptr;
    if (!ReadValues(argc, args, 4, true, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", &v))
        return;
    // The order is colour source, colour destination, alpha source, alpha destination, and the
    // final 1 turns separate alpha on. F_GetBlendModeExtSepAlpha returns its values in the same
    // order, so its array can be passed straight back here.
    SetBlendFactors(Arg_GetInt32(v, 0), Arg_GetInt32(v, 1), Arg_GetInt32(v, 2), Arg_GetInt32(v, 3), 1);
}

QN_BUILTIN(F_GetBlendModeExt)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_blendmode_ext() - shouldn't take any arguments");
    // Only the colour pair is reported; differing alpha factors show up through the separate-alpha
    // getter.
    static const int32_t kStates[] = {6, 7};
    GiveStates(result, kStates, 2, &Unsigned);
}

QN_BUILTIN(F_GetBlendModeExtSepAlpha)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
    static const int32_t kStates[] = {6, 7, 34, 35};
    GiveStates(result, kStates, 4, &Unsigned);
}

QN_BUILTIN(F_SetBlendEquation)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText("gpu_set_blendequation() - should be passed a single parameter");
    const int32_t state = EquationToState(Arg_GetInt32(args, 0));
    // One equation goes to both colour (36) and alpha (37), and the separate switch is cleared.
    // The blend factors themselves are not touched.
    RSM().SetRenderState(36, state);
    RSM().SetRenderState(37, state);
    RSM().SetRenderState(33, 0);
}

QN_BUILTIN(F_SetBlendEquationSepAlpha)
{
    Result_SetReal(result, -1);
    if (argc != 2) return RaiseScriptErrorText("gpu_set_blendequation() - should be passed two parameters");
    RSM().SetRenderState(36, EquationToState(Arg_GetInt32(args, 0)));
    RSM().SetRenderState(37, EquationToState(Arg_GetInt32(args, 1)));
    // Separate treatment is switched on even when both equations are equal. The factors in states
    // 34 and 35 stay as the last factor call left them.
    RSM().SetRenderState(33, 1);
}

// Adapts EquationToScript, which returns an integer, to the function type that GiveStates takes as
// its converter.
double ScriptEquation(int32_t state) { return EquationToScript(state); }

QN_BUILTIN(F_GetBlendEquation)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_blendequation() - shouldn't take any arguments");
    // Reads the colour equation alone, converted back to the script's numbering: state 4 is
    // reported as 2, max.
    Result_SetReal(result, EquationToScript(RSM().GetRenderState(36)));
}

QN_BUILTIN(F_GetBlendEquationSepAlpha)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_blendequation_sepalpha() - shouldn't take any arguments");
    // Colour first, then alpha, matching the argument order of the separate setter.
    static const int32_t kStates[] = {36, 37};
    GiveStates(result, kStates, 2, &ScriptEquation);
}

QN_BUILTIN(F_SetColourWriteEnable)
{
    Result_SetReal(result, -1);
    const RValue* v = nullptr;
    if (!ReadValues(argc, args, 4, true, "gpu_set_colourwriteenable() - should be passed four parameters",
                    "gpu_set_colourwriteenable() - invalid array (must be 4 values)", &v))
        return;
    int32_t mask = 0;
    // Each value takes one bit in argument order, the first one bit 0. The arguments true, false,
    // true, true give 1 + 4 + 8 = 13. All four channels are rewritten on each call, so one cannot
    // be changed without passing the others again.
    for (int32_t c = 0; c < 4; ++c) mask |= (Arg_GetBool(v, c) ? 1 : 0) << c;
    RSM().SetRenderState(24, mask);
}

QN_BUILTIN(F_GetColourWriteEnable)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    const int32_t mask = RSM().GetRenderState(24);
    // Unpacks the mask in the same bit order as the setter, so 13 becomes 1, 0, 1, 1. The array
    // has four items and can be passed back to the setter as it is.
    const double values[4] = {double(mask & 1), double((mask >> 1) & 1), double((mask >> 2) & 1), double((mask >> 3) & 1)};
    Array_CreateFromReals(&result, values, 4);
}

QN_BUILTIN(F_SetFog)
{
    Result_SetReal(result, -1);
    const RValue* v = nullptr;
    if (!ReadValues(argc, args, 4, true, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                    "gpu_set_fog() - invalid array (must be 4 values)", &v))
        return;
    // The switch is stored before the other values are looked at, so a call that disables fog
    // needs valid values only in the first place, though four must still be given.
    const int32_t enable = Arg_GetBool(v, 0) ? 1 : 0;
    RSM().SetRenderState(13, enable);
    // Turning fog off keeps its colour and range.
    if (enable == 0) return;
    // The top byte is forced to full, whatever the script passed there. A colour of 0x0000FF is
    // stored as 0xFF0000FF and reads back through gpu_get_fog as 4278190335.
    RSM().SetRenderState(15, int32_t(Arg_GetUInt32(v, 1) | 0xFF000000u));
    // Start and end are float states and go in as bit patterns; F_GetFog and the isFloat entries
    // in kStateKeys depend on that.
    RSM().SetRenderState(17, Bits(Arg_GetFloat(v, 2)));
    RSM().SetRenderState(18, Bits(Arg_GetFloat(v, 3)));
}

QN_BUILTIN(F_GetFog)
{
    (void)argc, (void)args;
    // The array has the layout that gpu_set_fog accepts: enable, colour, start, end. The colour
    // goes through Unsigned because its full top byte makes the stored integer negative.
    const double values[4] = {RSM().GetRenderState(13) != 0 ? 1.0 : 0.0, Unsigned(RSM().GetRenderState(15)), Float(RSM().GetRenderState(17)),
                              Float(RSM().GetRenderState(18))};
    Array_CreateFromReals(&result, values, 4);
}

// ---- sampler states ----------------------------------------------------------------

enum SamplerValue { SAMPLER_INT, SAMPLER_FLOAT, SAMPLER_LINEAR, SAMPLER_REPEAT };

// The stored value of a script value: floats by their bits, filters 1 for
// linear, addressing 0 (wrap) for repeat.
int32_t SamplerArg(const RValue* v, int32_t n, SamplerValue kind)
{
    // The kind decides how the script value is encoded, and SamplerResult must decode it by the
    // same kind.
    switch (kind) {
    case SAMPLER_FLOAT: return Bits(Arg_GetFloat(v, n));
    case SAMPLER_LINEAR: return Arg_GetBool(v, n) ? 1 : 0;
    // The sense is reversed here: true is stored as 0 and false as 1. Code that writes the
    // addressing states by number, as the state map does, must use the stored sense.
    case SAMPLER_REPEAT: return Arg_GetBool(v, n) ? 0 : 1;
    default: return Arg_GetInt32(v, n);
    }
}

// Undoes SamplerArg for one stored value. A filter reads as 1 only when it holds exactly 1, and
// repeat only when it holds 0, so other values written by number through the state map read as 0.
double SamplerResult(int32_t stored, SamplerValue kind)
{
    switch (kind) {
    case SAMPLER_FLOAT: return Float(stored);
    case SAMPLER_LINEAR: return stored == 1 ? 1 : 0;
    case SAMPLER_REPEAT: return stored == 0 ? 1 : 0;
    default: return Unsigned(stored);
    }
}

// Filters set magnification and minification, repeat both addresses.
void StoreSampler(int32_t stage, int32_t state, SamplerValue kind, int32_t value)
{
    RSM().SetSamplerState(stage, state, value);
    // Relies on the paired states being neighbours: 0 and 1 for the filters, 2 and 3 for the
    // addresses. The getters read only the first of each pair, so a second state set apart through
    // the state map does not show in them.
    if (kind == SAMPLER_LINEAR || kind == SAMPLER_REPEAT) RSM().SetSamplerState(stage, state + 1, value);
}

// The fixed data of one generated sampler handler. QN_SAMPLER builds it as a temporary that lasts
// for the call, so the functions below must not keep a reference to it.
struct SamplerBuiltin {
    int32_t state;
    SamplerValue kind;
    // What a getter answers when its argument count is wrong or its stage is out of range. The
    // setters do not use it.
    double initial;
    const char* message;
};

void SetSamplerAll(RValue& result, int32_t argc, Args args, const SamplerBuiltin& b)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText(b.message);
    const int32_t value = SamplerArg(args, 0, b.kind);
    // State 8, the anisotropy level, is the only sampler state with a range check. 1 and 16 are
    // accepted; 0 or 17 prints a console line and changes no stage, and the script goes on without
    // an error.
    if (b.state == 8 && (value < 1 || value > 16)) {
        g_DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return;
    }
    // The value is converted and checked once before the loop, so either all stages take it or
    // none do.
    for (int32_t stage = 0; stage < kStages; ++stage) StoreSampler(stage, b.state, b.kind, value);
}

void SetSamplerOne(RValue& result, int32_t argc, Args args, const SamplerBuiltin& b)
{
    Result_SetReal(result, -1);
    if (argc != 2) return RaiseScriptErrorText(b.message);
    const int32_t stage = Arg_GetInt32(args, 0);
    const int32_t value = SamplerArg(args, 1, b.kind);
    // The value is checked before the stage, so a bad level is reported even when the stage would
    // have been ignored.
    if (b.state == 8 && (value < 1 || value > 16)) {
        g_DebugConsole.Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
        return;
    }
    // A stage outside the range is dropped silently; no script error is raised.
    if (stage >= 0 && stage < kStages) StoreSampler(stage, b.state, b.kind, value);
}

void GetSampler(RValue& result, int32_t argc, Args args, const SamplerBuiltin& b, int32_t expectedArgs)
{
    Result_SetReal(result, b.initial);
    if (argc != expectedArgs) return RaiseScriptErrorText(b.message);
    // The form without arguments answers for stage 0, which stands for all stages only as long as
    // they were set together. The short-circuit also keeps args from being read when none were
    // passed.
    const int32_t stage = expectedArgs == 0 ? 0 : Arg_GetInt32(args, 0);
    // With a stage out of range the earlier result stands: -1 for the mip filter and anisotropy, 0
    // for the others.
    if (stage >= 0 && stage < kStages) Result_SetReal(result, SamplerResult(RSM().GetSamplerState(stage, b.state), b.kind));
}

// Makes four handlers from one state and kind, so that setters and getters cannot disagree on the
// encoding. The last argument of GetSampler is the expected count: 0 for the plain getter, 1 for
// the one that takes a stage.
#define QN_SAMPLER(setAll, setOne, getAll, getOne, state, kind, initial, setMsg, setExtMsg, getMsg, getExtMsg)              \
    QN_BUILTIN(setAll) { SetSamplerAll(result, argc, args, {state, kind, initial, setMsg}); }                                \
    QN_BUILTIN(setOne) { SetSamplerOne(result, argc, args, {state, kind, initial, setExtMsg}); }                             \
    QN_BUILTIN(getAll) { GetSampler(result, argc, args, {state, kind, initial, getMsg}, 0); }                                \
    QN_BUILTIN(getOne) { GetSampler(result, argc, args, {state, kind, initial, getExtMsg}, 1); }

// Filter and repeat name only the first state of their pair, 0 and 2; StoreSampler reaches the
// second one through their kind.
QN_SAMPLER(F_SetTexFilter, F_SetTexFilterExt, F_GetTexFilter, F_GetTexFilterExt, 0, SAMPLER_LINEAR, 0,
           "gpu_set_texfilter() - should be passed a single parameter", "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
           "gpu_get_texfilter() - shouldn't take any arguments", "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index")
QN_SAMPLER(F_SetTexRepeat, F_SetTexRepeatExt, F_GetTexRepeat, F_GetTexRepeatExt, 2, SAMPLER_REPEAT, 0,
           "gpu_set_texrepeat() - should be passed a single parameter", "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
           "gpu_get_texrepeat() - shouldn't take any arguments", "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index")
QN_SAMPLER(F_SetTexMipFilter, F_SetTexMipFilterExt, F_GetTexMipFilter, F_GetTexMipFilterExt, 4, SAMPLER_INT, -1,
           "gpu_set_texmipfilter() - should be passed a single parameter",
           "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", "gpu_get_texmipfilter() - shouldn't take any arguments",
           "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index")
QN_SAMPLER(F_SetTexMipBias, F_SetTexMipBiasExt, F_GetTexMipBias, F_GetTexMipBiasExt, 7, SAMPLER_FLOAT, 0,
           "gpu_set_texmipbias() - should be passed a single parameter", "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
           "gpu_get_texmipbias() - shouldn't take any parameters", "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index")
QN_SAMPLER(F_SetTexMinMip, F_SetTexMinMipExt, F_GetTexMinMip, F_GetTexMinMipExt, 5, SAMPLER_FLOAT, 0,
           "gpu_set_texminmip() - should be passed a single parameter",
           "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)", "gpu_get_texminmip() - shouldn't take any parameters",
           "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index")
QN_SAMPLER(F_SetTexMaxMip, F_SetTexMaxMipExt, F_GetTexMaxMip, F_GetTexMaxMipExt, 6, SAMPLER_FLOAT, 0,
           "gpu_set_texmaxmip() - should be passed a single parameter",
           "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)", "gpu_get_texmaxmip() - shouldn't take any parameters",
           "gpu_get_texmaxmip_ext() - should take stage index")
QN_SAMPLER(F_SetTexMaxAniso, F_SetTexMaxAnisoExt, F_GetTexMaxAniso, F_GetTexMaxAnisoExt, 8, SAMPLER_INT, -1,
           "gpu_set_texmaxaniso() - should be passed a single parameter",
           "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", "gpu_get_texmaxaniso() - shouldn't take any parameters",
           "gpu_get_texmaxaniso_ext() - should take stage index")
QN_SAMPLER(F_SetTexMipEnable, F_SetTexMipEnableExt, F_GetTexMipEnable, F_GetTexMipEnableExt, 9, SAMPLER_INT, 0,
           "gpu_set_texmipenable() - should be passed a single parameter",
           "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
           "gpu_get_texmipenable() - shouldn't take any parameters", "gpu_get_texmipenable_ext() - should take stage index")

// ---- depth, culling, scissor and the state map -------------------------------------------

QN_BUILTIN(F_SetDepth)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText("gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)");
    // Depth is a global of its own and not a render state, so it has no entry in the map that
    // gpu_get_state builds.
    g_DrawDepth = Arg_GetReal(args, 0);
}

QN_BUILTIN(F_GetDepth)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_depth() - shouldn't take any arguments");
    Result_SetReal(result, g_DrawDepth);
}

QN_BUILTIN(F_SetSpriteCull)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText("gpu_set_sprite_cull() - should be given a single parameter");
    // The global holds the opposite of the script's setting. The negation here and the swapped 0
    // and 1 in the getter have to stay together.
    g_SpriteCullDisabled = !Arg_GetBool(args, 0);
}

QN_BUILTIN(F_GetSpriteCull)
{
    (void)args;
    Result_SetReal(result, 0);
    if (argc != 0) return RaiseScriptErrorText("gpu_get_sprite_cull() - shouldn't take any arguments");
    Result_SetReal(result, g_SpriteCullDisabled ? 0 : 1);
}

// Fewer than four numbers, or a struct without all of x, y, w and h,
// change nothing.
QN_BUILTIN(F_SetScissor)
{
    (void)result;
    int32_t r[4];
    // Four or more arguments are read as x, y, width and height, and extra ones are ignored. One
    // struct is the other accepted form.
    if (argc >= 4) {
        for (int32_t i = 0; i < 4; ++i) r[i] = Arg_GetInt32(args, i);
    } else if (argc == 1 && Value_Kind(&args[0]) == VALUE_OBJECT && args[0].obj != nullptr) {
        static const char* const kMembers[4] = {"x", "y", "w", "h"};
        for (int32_t i = 0; i < 4; ++i) {
            const RValue* member = args[0].obj->FindMember(kMembers[i]);
            // The values are gathered in a local array first, so leaving halfway through a struct
            // has not changed the scissor yet.
            if (member == nullptr) return;
            // The conversion drops the fraction towards zero, so 10.9 becomes 10.
            r[i] = int32_t(Value_ToReal(member));
        }
    } else {
        return;
    }
    // Flushing has to come before the change, so that vertices already queued are drawn under the
    // old rectangle and not the new one.
    VertexBuilder_Flush();
    GR_D3D_SetScissor(r[0], r[1], r[2], r[3]);
}

QN_BUILTIN(F_GetScissor)
{
    (void)argc, (void)args;
    int32_t r[4];
    GR_D3D_GetScissor(r);
    // The result's old value is released before a new struct takes its place. The members carry
    // the names that gpu_set_scissor looks up, so the struct can be passed back to it.
    Value_Free(&result);
    Value_NewStruct(&result);
    static const char* const kMembers[4] = {"x", "y", "w", "h"};
    for (int32_t i = 0; i < 4; ++i) result.obj->SetMemberReal(kMembers[i], r[i], 0);
}

QN_BUILTIN(F_PushState)
{
    (void)result, (void)argc, (void)args;
    // Pushes and pops go straight to the manager. Values kept in globals in this file's handlers,
    // such as draw depth, are not passed along.
    RSM().PushState();
}

QN_BUILTIN(F_PopState)
{
    (void)result, (void)argc, (void)args;
    RSM().PopState(false);
}

// Ties a map key to a state number and tells whether its 32 bits are a float. A wrong isFloat
// would turn the bit pattern into a huge integer, or an integer into a tiny fraction.
struct StateKey {
    const char* key;
    int32_t state;
    bool isFloat;
};

// Used for both reading and restoring, so a new row takes effect in gpu_get_state and
// gpu_set_state at once. These keys are matched whole.
const StateKey kStateKeys[] = {
    {"blendenable", 12, false},     {"ztestenable", 1, false},       {"zfunc", 9, false},          {"zwriteenable", 4, false},
    {"fogenable", 13, false},       {"fogcolor", 15, false},         {"fogstart", 17, true},       {"fogend", 18, true},
    {"cullmode", 8, false},         {"srcblend", 6, false},          {"destblend", 7, false},      {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false},  {"sepalphaenable", 33, false},   {"colorwriteenable", 24, false}, {"alphatestenable", 5, false},
    {"alphatestref", 10, false},    {"alphatestfunc", 11, false},    {"stencilenable", 25, false}, {"stencilfunc", 29, false},
    {"stencilref", 30, false},      {"stencilreadmask", 31, false},  {"stencilwritemask", 32, false}, {"stencilfail", 26, false},
    {"stencilzfail", 27, false},    {"stencilpass", 28, false},
};

// Base names only; the stage number is appended when a map is built. No name here may be the
// beginning of another, because SetStateFromKey takes the first one that matches as a prefix.
const StateKey kSamplerKeys[] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false}, {"addressu", 2, false}, {"addressv", 3, false},
    {"mipmip", 5, true},     {"maxmip", 6, true},     {"mipbias", 7, true},    {"maxaniso", 8, false}, {"mipenable", 9, false},
};

// Gives the map plain numbers: a float state as its value, any other as unsigned.
double StoredValue(int32_t bits, bool isFloat) { return isFloat ? Float(bits) : Unsigned(bits); }

// The way through int64_t is needed because StoredValue yields numbers up to 4294967295, beyond
// int32_t. A colour read as 4278190335 fits in 64 bits, and narrowing then keeps the low 32 bits,
// 0xFF0000FF, as they were stored.
int32_t ValueToStore(const RValue* v, bool isFloat) { return isFloat ? Bits(float(Value_ToReal(v))) : int32_t(int64_t(Value_ToReal(v))); }

QN_BUILTIN(F_GetState)
{
    (void)argc, (void)args;
    // Held until the function returns, so the new map is created, looked up and filled under one
    // lock.
    DsLock lock;
    const int32_t index = CreateDsMap(0);
    CDS_Map* map = DsMap_Get(index);
    for (const StateKey& k : kStateKeys) map->AddKeyValue(k.key, StoredValue(RSM().GetRenderState(k.state), k.isFloat), nullptr);
    for (const StateKey& k : kSamplerKeys) {
        for (int32_t stage = 0; stage < kStages; ++stage) {
            char key[32];
            // Builds keys such as magfilter0 and addressu3. The longest base name has 9
            // characters, so the 32-byte buffer leaves ample room for the number and the
            // terminator.
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            map->AddKeyValue(key, StoredValue(RSM().GetSamplerState(stage, k.state), k.isFloat), nullptr);
        }
    }
    // The script receives the map's index and has to destroy the map itself; nothing here keeps or
    // frees it.
    Result_SetReal(result, index);
}

void SetStateFromKey(const char* key, const RValue* value)
{
    for (const StateKey& k : kStateKeys) {
        // An exact match ends the search. Whole names are tried before the sampler prefixes.
        if (std::strcmp(key, k.key) == 0) return RSM().SetRenderState(k.state, ValueToStore(value, k.isFloat));
    }
    for (const StateKey& k : kSamplerKeys) {
        const size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) != 0) continue;
        // The manager ignores a stage outside 0..7.
        const int32_t stage = std::atoi(key + length);
        // The stored form is written as it stands, without StoreSampler, so magfilter and
        // minfilter, or the two addresses, are restored one by one and may differ.
        if (stage >= 0 && stage < kStages) RSM().SetSamplerState(stage, k.state, ValueToStore(value, k.isFloat));
        // Once a base name has matched, no other can, so the search stops even when the stage was
        // out of range. A key that matches nothing falls out of the loop and is ignored.
        return;
    }
}

QN_BUILTIN(F_SetState)
{
    Result_SetReal(result, -1);
    if (argc != 1) return RaiseScriptErrorText("gpu_set_state() - wrong number of arguments - should take ds_map");
    // Covers the lookup as well as the walk, so the map pointer is used under the same lock that
    // it was fetched under.
    DsLock lock;
    CDS_Map* map = DsMap_Get(Arg_GetInt32(args, 0));
    if (map == nullptr) return RaiseScriptErrorText("gpu_set_state() - ds_map index is invalid");
    map->ForEach([](const CDS_MapEntry* entry) {
        // Entries with other key kinds are skipped, since only text can name a state. States
        // missing from the map keep their present values, so a partial map changes just what it
        // lists.
        if (Value_Kind(&entry->key) == VALUE_STRING) SetStateFromKey(Value_GetStringText(&entry->key), &entry->value);
    });
}

// ---- flushes ---------------------------------------------------------------------

QN_BUILTIN(F_DrawFlush)
{
    (void)argc, (void)args;
    // Sends the queued vertices on without changing a state.
    VertexBuilder_Flush();
    Result_SetReal(result, 0);
}

QN_BUILTIN(F_DrawTextureFlush)
{
    (void)argc, (void)args;
    // Queued vertices may still refer to textures, so they have to be drawn before the device
    // textures are released on the next line.
    VertexBuilder_Flush();
    GR_Texture_ReleaseAllDevice(false);
    Debug_AddEvent(4, "Flushed all textures");
    Result_SetReal(result, 0);
}

#undef QN_SAMPLER
#undef QN_GET_STATE
#undef QN_SET_STATE
#undef QN_BUILTIN

} // namespace

// Run this once before scripts call the functions; the handlers above have internal linkage and
// are reached by scripts through this table.
void GPU_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        // The argument count given at registration. -1 is used here for handlers that accept
        // several forms, such as gpu_set_fog with four values or one array, and that check the
        // count themselves.
        int32_t argc;
    } kBuiltins[] = {
        {"matrix_get", F_MatrixGet, -1},
        {"matrix_set", F_MatrixSet, 2},
        {"matrix_build_identity", F_MatrixBuildIdentity, 0},
        {"matrix_build", F_MatrixBuild, -1},
        {"matrix_build_lookat", F_MatrixBuildLookAt, -1},
        {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, -1},
        {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, -1},
        {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, -1},
        {"matrix_multiply", F_MatrixMultiply, -1},
        {"matrix_inverse", F_MatrixInverse, -1},
        {"matrix_transform_vertex", F_MatrixTransformVertex, 4},
        {"draw_texture_flush", F_DrawTextureFlush, 0},
        {"draw_flush", F_DrawFlush, 0},
        {"matrix_stack_push", F_MatrixStackPush, 0},
        {"matrix_stack_pop", F_MatrixStackPop, 0},
        {"matrix_stack_set", F_MatrixStackSet, 1},
        {"matrix_stack_clear", F_MatrixStackClear, 0},
        {"matrix_stack_top", F_MatrixStackTop, 0},
        {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
        {"gpu_set_sprite_cull", F_SetSpriteCull, 1},
        {"gpu_set_stencil_enable", F_SetStencilEnable, 1},
        {"gpu_set_stencil_func", F_SetStencilFunc, 1},
        {"gpu_set_stencil_fail", F_SetStencilFail, 1},
        {"gpu_set_stencil_depth_fail", F_SetStencilDepthFail, 1},
        {"gpu_set_stencil_pass", F_SetStencilPass, 1},
        {"gpu_set_stencil_ref", F_SetStencilRef, 1},
        {"gpu_set_stencil_read_mask", F_SetStencilReadMask, 1},
        {"gpu_set_stencil_write_mask", F_SetStencilWriteMask, 1},
        {"gpu_set_blendenable", F_SetBlendEnable, 1},
        {"gpu_set_depth", F_SetDepth, 1},
        {"gpu_set_ztestenable", F_SetZTestEnable, 1},
        {"gpu_set_zwriteenable", F_SetZWriteEnable, 1},
        {"gpu_set_zfunc", F_SetZFunc, 1},
        {"gpu_set_fog", F_SetFog, -1},
        {"gpu_set_cullmode", F_SetCullMode, 1},
        {"gpu_set_blendmode", F_SetBlendMode, 1},
        {"gpu_set_blendmode_ext", F_SetBlendModeExt, -1},
        {"gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1},
        {"gpu_set_blendequation", F_SetBlendEquation, 1},
        {"gpu_set_blendequation_sepalpha", F_SetBlendEquationSepAlpha, 1},
        {"gpu_set_colourwriteenable", F_SetColourWriteEnable, -1},
        {"gpu_set_colorwriteenable", F_SetColourWriteEnable, -1},
        {"gpu_set_alphatestenable", F_SetAlphaTestEnable, 1},
        {"gpu_set_alphatestref", F_SetAlphaTestRef, 1},
        {"gpu_set_tex_filter", F_SetTexFilter, 1},
        {"gpu_set_texfilter", F_SetTexFilter, 1},
        {"gpu_set_tex_filter_ext", F_SetTexFilterExt, 2},
        {"gpu_set_texfilter_ext", F_SetTexFilterExt, 2},
        {"gpu_set_tex_repeat", F_SetTexRepeat, 1},
        {"gpu_set_texrepeat", F_SetTexRepeat, 1},
        {"gpu_set_tex_repeat_ext", F_SetTexRepeatExt, 2},
        {"gpu_set_texrepeat_ext", F_SetTexRepeatExt, 2},
        {"gpu_set_tex_mip_filter", F_SetTexMipFilter, 1},
        {"gpu_set_tex_mip_filter_ext", F_SetTexMipFilterExt, 2},
        {"gpu_set_tex_mip_bias", F_SetTexMipBias, 1},
        {"gpu_set_tex_mip_bias_ext", F_SetTexMipBiasExt, 2},
        {"gpu_set_tex_min_mip", F_SetTexMinMip, 1},
        {"gpu_set_tex_min_mip_ext", F_SetTexMinMipExt, 2},
        {"gpu_set_tex_max_mip", F_SetTexMaxMip, 1},
        {"gpu_set_tex_max_mip_ext", F_SetTexMaxMipExt, 2},
        {"gpu_set_tex_max_aniso", F_SetTexMaxAniso, 1},
        {"gpu_set_tex_max_aniso_ext", F_SetTexMaxAnisoExt, 2},
        {"gpu_set_tex_mip_enable", F_SetTexMipEnable, 1},
        {"gpu_set_tex_mip_enable_ext", F_SetTexMipEnableExt, 2},
        {"gpu_get_sprite_cull", F_GetSpriteCull, 0},
        {"gpu_get_stencil_enable", F_GetStencilEnable, 0},
        {"gpu_get_stencil_func", F_GetStencilFunc, 0},
        {"gpu_get_stencil_ref", F_GetStencilRef, 0},
        {"gpu_get_stencil_read_mask", F_GetStencilReadMask, 0},
        {"gpu_get_stencil_write_mask", F_GetStencilWriteMask, 0},
        {"gpu_get_stencil_fail", F_GetStencilFail, 0},
        {"gpu_get_stencil_depth_fail", F_GetStencilDepthFail, 0},
        {"gpu_get_stencil_pass", F_GetStencilPass, 0},
        {"gpu_get_blendenable", F_GetBlendEnable, 0},
        {"gpu_get_depth", F_GetDepth, 0},
        {"gpu_get_ztestenable", F_GetZTestEnable, 0},
        {"gpu_get_zwriteenable", F_GetZWriteEnable, 0},
        {"gpu_get_zfunc", F_GetZFunc, 0},
        {"gpu_get_fog", F_GetFog, 0},
        {"gpu_get_cullmode", F_GetCullMode, 0},
        {"gpu_get_blendmode", F_GetBlendMode, 0},
        {"gpu_get_blendmode_ext", F_GetBlendModeExt, 0},
        {"gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0},
        {"gpu_get_blendmode_src", F_GetBlendModeSrc, 0},
        {"gpu_get_blendmode_dest", F_GetBlendModeDest, 0},
        {"gpu_get_blendmode_srcalpha", F_GetBlendModeSrcAlpha, 0},
        {"gpu_get_blendmode_destalpha", F_GetBlendModeDestAlpha, 0},
        {"gpu_get_blendequation", F_GetBlendEquation, 0},
        {"gpu_get_blendequation_sepalpha", F_GetBlendEquationSepAlpha, 0},
        {"gpu_get_colourwriteenable", F_GetColourWriteEnable, 0},
        {"gpu_get_colorwriteenable", F_GetColourWriteEnable, 0},
        {"gpu_get_alphatestenable", F_GetAlphaTestEnable, 0},
        {"gpu_get_alphatestref", F_GetAlphaTestRef, 0},
        {"gpu_get_tex_filter", F_GetTexFilter, 0},
        {"gpu_get_texfilter", F_GetTexFilter, 0},
        {"gpu_get_tex_filter_ext", F_GetTexFilterExt, 1},
        {"gpu_get_texfilter_ext", F_GetTexFilterExt, 1},
        {"gpu_get_tex_repeat", F_GetTexRepeat, 0},
        {"gpu_get_texrepeat", F_GetTexRepeat, 0},
        {"gpu_get_tex_repeat_ext", F_GetTexRepeatExt, 1},
        {"gpu_get_texrepeat_ext", F_GetTexRepeatExt, 1},
        {"gpu_get_tex_mip_filter", F_GetTexMipFilter, 0},
        {"gpu_get_tex_mip_filter_ext", F_GetTexMipFilterExt, 1},
        {"gpu_get_tex_mip_bias", F_GetTexMipBias, 0},
        {"gpu_get_tex_mip_bias_ext", F_GetTexMipBiasExt, 1},
        {"gpu_get_tex_min_mip", F_GetTexMinMip, 0},
        {"gpu_get_tex_min_mip_ext", F_GetTexMinMipExt, 1},
        {"gpu_get_tex_max_mip", F_GetTexMaxMip, 0},
        {"gpu_get_tex_max_mip_ext", F_GetTexMaxMipExt, 1},
        {"gpu_get_tex_max_aniso", F_GetTexMaxAniso, 1},
        {"gpu_get_tex_max_aniso_ext", F_GetTexMaxAnisoExt, 2},
        {"gpu_get_tex_mip_enable", F_GetTexMipEnable, 0},
        {"gpu_get_tex_mip_enable_ext", F_GetTexMipEnableExt, 1},
        {"gpu_push_state", F_PushState, 0},
        {"gpu_pop_state", F_PopState, 0},
        {"gpu_get_state", F_GetState, 0},
        {"gpu_set_state", F_SetState, 1},
        {"gpu_set_scissor", F_SetScissor, -1},
        {"gpu_get_scissor", F_GetScissor, 0},
        {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
        {"draw_light_define_point", F_DrawLightDefinePoint, 6},
        {"draw_light_enable", F_DrawLightEnable, 2},
        {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
        {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
        {"draw_light_get", F_DrawLightGet, 1},
        {"draw_set_lighting", F_DrawSetLighting, 1},
        {"draw_get_lighting", F_DrawGetLighting, 0},
    };
    // Pins the number of rows, aliases included, so that one added or lost by accident stops the
    // build. Change the number together with the table.
    static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == 127);
    // Spelling variants such as colour and color, or tex_filter and texfilter, are separate rows
    // with the same handler, so they share their behaviour and their messages.
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
    // Starts the matrix stack from its reset condition, since the matrix_stack functions have just
    // been registered.
    MatrixStack_Reset();
    // The draw colour is opaque black until the GPU family is in place.
    g_DrawColour = 0xFFFFFFFFu;
}
