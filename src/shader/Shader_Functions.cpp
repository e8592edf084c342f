// The shader built-ins: requests, uniform look-ups and writes, and the
// texture-stage built-ins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Main.h"

namespace {

// The shader an argument names; -1 when the reader refused it.
int32_t ShaderArg(const RValue* args, int32_t n, bool noCheck)
{
    return Arg_GetRef(args, n, REFTYPE_SHADER, Shader_Count(), nullptr, noCheck, false);
}

// Every setter writes into the shader scripts see as current.
void FlushAndApply()
{
    // Vertices queued so far must be drawn with the old uniform values, hence the flush.
    // Shader_Apply then makes the requested shader the applied one, which is where the uniform
    // writers look; without it a value would land in the previous shader.
    VertexBuilder_Flush();
    if (g_ShaderDirty) Shader_Apply();
}

// The argument is read with noCheck set; F_ShaderSet_Direct itself takes -1 as a reset and raises
// for an index outside the table.
void F_ShaderSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { F_ShaderSet_Direct(ShaderArg(args, 0, true)); }

void F_ShaderGetName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Shader* shader = Shader_Get(ShaderArg(args, 0, false));
    // With no such shader the result is left as it came in.
    if (shader != nullptr) Value_SetStringCopy(&result, shader->name);
}

void F_ShaderReset(RValue&, CInstance*, CInstance*, int32_t, RValue*) { F_ShaderReset_Direct(); }

void F_ShaderCurrent(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Reports the requested shader, which may differ from the applied one while a request is
    // pending.
    if (g_pRequestedShader == nullptr) return Result_SetReal(result, -1);
    Value_AssignRef(&result, REFTYPE_SHADER, g_pRequestedShader->index);
}

void F_ShaderGetUniform(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Shader* shader = Shader_Get(ShaderArg(args, 0, false));
    const char* name = Arg_GetString(args, 1);
    // A name that is not found gives -1, and the setters ignore a negative uniform, so a script
    // may pass the result on without testing it.
    Result_SetReal(result, shader != nullptr ? Shader_GetUniformLocation(shader, name) : -1);
}

void F_ShaderGetSamplerIndex(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Shader* shader = Shader_Get(ShaderArg(args, 0, false));
    const char* name = Arg_GetString(args, 1);
    // Gives the texture slot of the sampler, not its place in the sampler list.
    Result_SetReal(result, shader != nullptr ? Shader_GetSamplerIndex(shader, name) : -1);
}

void SetUniformValues(int32_t argc, RValue* args, bool asInteger)
{
    FlushAndApply();
    const int32_t uniform = Arg_GetInt32(args, 0);
    // At most four values are read; more are ignored.
    const int32_t count = std::clamp(argc - 1, 0, 4);
    // Values stay doubles for both kinds; Shader_SetUniformI cuts the fraction, so 2.9 is written
    // as 2.
    double values[4] = {};
    for (int32_t i = 0; i < count; ++i) values[i] = Arg_GetReal(args, i + 1);
    if (asInteger)
        Shader_SetUniformI(uniform, count, values);
    else
        Shader_SetUniformF(uniform, count, values);
}

void F_ShaderSetUniformI(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) { SetUniformValues(argc, args, true); }

void F_ShaderSetUniformF(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) { SetUniformValues(argc, args, false); }

// The array of argument 1, checked before the flush; its length after.
RefArray* ArrayArg(RValue* args)
{
    if (args[1].kind != VALUE_ARRAY) {
        RaiseScriptErrorText("Illegal argument type");
        return nullptr;
    }
    return Arg_GetArray(args, 1, false);
}

void F_ShaderSetUniformIArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = ArrayArg(args);
    if (array == nullptr) return;
    FlushAndApply();
    if (array->length <= 0) return RaiseScriptErrorText("Illegal array count");
    // Owned by the frame: an element that is no number raises part way.
    std::vector<int32_t> values(size_t(array->length));
    // The items are read like an argument list, so each element goes through the same conversion
    // as a script argument.
    for (int32_t i = 0; i < array->length; ++i) values[size_t(i)] = Arg_GetInt32(array->items, i);
    Shader_SetUniformIArray(Arg_GetInt32(args, 0), array->length, values.data());
}

// count floats and four zeros after them.
float* PaddedFloats(int32_t count)
{
    // Callers pass on the bare count, so the four spare zeros are not counted as values, and they
    // free the block with MEM_FREE. A count of 5 allocates 9 floats, or 36 bytes.
    float* values = static_cast<float*>(MEM_ALLOC(sizeof(float) * size_t(count + 4)));
    std::fill_n(values, count + 4, 0.0f);
    return values;
}

void F_ShaderSetUniformFArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = ArrayArg(args);
    if (array == nullptr) return;
    FlushAndApply();
    if (array->length <= 0) return RaiseScriptErrorText("Illegal array count");
    float* values = PaddedFloats(array->length);
    for (int32_t i = 0; i < array->length; ++i) values[i] = Arg_GetFloat(array->items, i);
    Shader_SetUniformFArray(Arg_GetInt32(args, 0), array->length, values);
    MEM_FREE(values);
}

void F_ShaderSetUniformFBuffer(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The arguments are read and checked before the flush, so a refused call leaves the queued
    // vertices and the shader state untouched.
    const int32_t uniform = Arg_GetInt32(args, 0);
    const int32_t index = Arg_GetInt32(args, 1);
    const int32_t offset = Arg_GetInt32(args, 2);
    const int32_t count = Arg_GetInt32(args, 3);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return RaiseScriptError("Illegal Buffer Index %d", index);
    if (offset < 0) return RaiseScriptError("Illegal Buffer Offset %d", offset);
    // Summed in 64 bits so that a huge count cannot wrap past the test. For a buffer of 24 bytes
    // and offset 8, a count of 4 ends at 24 and passes; 5 would end at 28 and raises.
    if (count <= 0 || int64_t(offset) + 4 * int64_t(count) > int64_t(buffer->m_Size)) {
        return RaiseScriptError("Illegal Buffer Count %d. Trying to read outside of the buffer.", count);
    }
    FlushAndApply();
    float* values = PaddedFloats(count);
    // Uses memcpy because the offset need not be a multiple of 4, and a direct float read could be
    // misaligned.
    for (int32_t i = 0; i < count; ++i) std::memcpy(&values[i], buffer->m_pAlignedData + offset + 4 * i, 4);
    Shader_SetUniformFArray(uniform, count, values);
    MEM_FREE(values);
}

void F_ShaderSetUniformMatrix(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    FlushAndApply();
    float world[16];
    // The uniform takes matrix 2 of the current matrices; the script passes no values, just the
    // uniform.
    GR_Matrix_Get(2, world);
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, world);
}

void F_ShaderSetUniformMatrixArray(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    RefArray* array = ArrayArg(args);
    if (array == nullptr) return;
    FlushAndApply();
    // Fewer than 16 values make no matrix and raise. Beyond that, whole matrices count: 35 values
    // give 2 matrices from the first 32, and the last 3 are ignored.
    if (array->length < 16) return RaiseScriptErrorText("Illegal array count");
    const int32_t matrices = array->length / 16;
    std::vector<float> values(16 * size_t(matrices));
    for (int32_t i = 0; i < 16 * matrices; ++i) values[size_t(i)] = Arg_GetFloat(array->items, i);
    Shader_SetUniformMatrix(Arg_GetInt32(args, 0), matrices, values.data());
}

void F_ShaderIsCompiled(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const Shader* shader = Shader_Get(ShaderArg(args, 0, false));
    // errorText is set while loading when a shader cannot be built, so this reads a stored outcome
    // and compiles nothing.
    Result_SetReal(result, shader != nullptr && shader->errorText == nullptr ? 1 : 0);
}

void F_ShadersAreSupported(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, 1); }

void F_TextureSetStage(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A reference is refused before the stage is read or anything is flushed, so the call then
    // changes nothing.
    if (args[1].kind == VALUE_REF) return RaiseScriptErrorText("texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
    const int32_t stage = Arg_GetInt32(args, 0);
    const int64_t value = Arg_GetPointerOrNumber(args, 1);
    // Queued vertices still need the texture that is on the stage now, so they go out before it
    // changes.
    VertexBuilder_Flush();
    GRTexture* texture = nullptr;
    // A value that names no texture changes nothing; -1 clears the stage.
    if (GR_Texture_FromValue(value, &texture)) GR_Texture_SetStage(stage, texture);
}

// The texel size of the page a texture value names, 1 when it names none.
double TexelSize(const RValue* args, bool width)
{
    const int32_t page = TexturePage_PageOfValue(Arg_GetPointerOrNumber(args, 0));
    const TexturePage* record = page >= 0 ? TexturePage_Get(page, true, false, false, false) : nullptr;
    if (record == nullptr) return 1;
    return width ? record->texelWidth : record->texelHeight;
}

void F_TextureGetTexelWidth(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, TexelSize(args, true)); }

void F_TextureGetTexelHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, TexelSize(args, false)); }

} // namespace

void Shader_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"shader_set", F_ShaderSet, 1},
        {"shader_get_name", F_ShaderGetName, 1},
        {"shader_reset", F_ShaderReset, 1},
        {"shader_current", F_ShaderCurrent, 0},
        {"shader_get_uniform", F_ShaderGetUniform, 2},
        {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
        {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
        {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
        {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
        {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
        {"shader_set_uniform_f_buffer", F_ShaderSetUniformFBuffer, 4},
        {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
        {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
        {"shader_is_compiled", F_ShaderIsCompiled, 1},
        {"shaders_are_supported", F_ShadersAreSupported, 0},
        {"texture_set_stage", F_TextureSetStage, 2},
        {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
        {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
    };
    // An argc of -1 goes with the two handlers that look at their argc and take a varying number
    // of values; the others index args directly and rely on the count given here.
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
