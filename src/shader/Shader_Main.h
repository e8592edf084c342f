// Shaders: the game's shader table read from the SHDR chunk, the requested
// and applied shaders, and the uniform writes into the applied shader.
//
// Invariants: a shader switch takes two steps, a request (which only sets
// the dirty flag when it differs from what is applied) and the apply step,
// which flushes the batch before the switch; uniform writes always land in
// the applied shader. A record whose pair was not created keeps an error
// text, raised as the fatal shader error whenever it is applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "code/Code_Value.h"

inline constexpr int32_t REFTYPE_SHADER = 0x1000008;

// What the shader compiler tells the error reporter before it reports a
// compilation error (event type -1).
struct ShaderCompileContext {
    const char* shaderName;
    bool pixelStage; // set while the pixel (fragment) stage compiles
};

extern ShaderCompileContext g_ShaderCompileContext;

// The engine uniforms a game shader may declare, in look-up order.
enum ShaderEngineUniform : int32_t {
    SHADER_MATRICES,
    SHADER_LIGHTS_DIRECTION,
    SHADER_LIGHTS_POSRANGE,
    SHADER_LIGHTS_COLOUR,
    SHADER_AMBIENT_COLOUR,
    SHADER_LIGHTING_ENABLED,
    SHADER_VS_FOG_ENABLED,
    SHADER_PS_FOG_ENABLED,
    SHADER_FOG_START,
    SHADER_RCP_FOG_RANGE,
    SHADER_FOG_COLOUR,
    SHADER_ALPHA_TEST_ENABLED,
    SHADER_ALPHA_REF_VALUE,
    SHADER_ENGINE_UNIFORMS,
};

struct Shader {
    int32_t index;
    const char* name; // inside the game data
    int32_t kind;
    uint32_t texts[6];
    // The blobs inside the game data with the bytes that follow each in
    // the file (their extent), null when absent.
    const uint8_t* vertexBlob;
    const uint8_t* pixelBlob;
    size_t vertexAvailable;
    size_t pixelAvailable;
    uint32_t extraBlobs[4];
    int32_t extraLengths[4];
    char* errorText;
    uint8_t errorStage; // 0 vertex, 1 fragment
    int32_t attributeCount;
    uint32_t* attributes;
    int32_t nativeIndex;
    int32_t baseTextureSlot;
    int32_t engineUniforms[SHADER_ENGINE_UNIFORMS];
};

// Null while the built-in shaders are in use.
extern Shader* g_pAppliedShader;
extern Shader* g_pRequestedShader;
extern bool g_ShaderDirty;
// The stage the batch texture binds to: the applied shader's base-texture
// sampler slot, 0 with the built-in shaders.
extern int32_t g_ShaderBaseTextureStage;

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* file, int64_t fileSize);
void Shader_FreeAll();
int32_t Shader_Count();
Shader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);
void Shader_CollectIds(std::vector<int32_t>& ids);
void Shader_SetPending(Shader* shader);
void Shader_Apply();
void Shader_RaiseCompileError(Shader* shader);

bool Shader_CreateNative(Shader* shader);
bool Shader_Init(Shader* shader);
int32_t Shader_GetUniformLocation(Shader* shader, const char* name);
int32_t Shader_GetSamplerIndex(Shader* shader, const char* name);
bool Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4]);
bool Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4]);
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values);
bool Shader_SetUniformMatrix(int32_t uniform, int32_t matrices, const float* values);

// The requests of shader_set and shader_reset, shared with the game's
// compiled scripts.
void F_ShaderSet_Direct(int32_t index);
void F_ShaderReset_Direct();
void F_ShaderSetUniformF_Direct(int32_t argc, RValue** args);
void F_ShaderSetUniformI_Direct(int32_t argc, RValue** args);

void Shader_InitFunctions();
