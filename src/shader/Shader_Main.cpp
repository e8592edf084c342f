/*
 * Loads the game's shader records into a table and feeds uniform values to the shader in use.
 * Shader_Load reads each record from the file data and has Shader_Init build its native pair and
 * look up the engine's uniforms; a shader that cannot be built keeps an error text, which is
 * raised when it is applied. Two globals carry the state of use, the requested shader and the
 * applied one, with a dirty flag while they differ. Shader_Apply brings them together, and since
 * the uniform writers go to the applied shader, it must run before them.
 */
#include "shader/Shader_Main.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Light.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Native.h"

ShaderCompileContext g_ShaderCompileContext{nullptr, false};
Shader* g_pAppliedShader = nullptr;
Shader* g_pRequestedShader = nullptr;
bool g_ShaderDirty = false;
int32_t g_ShaderBaseTextureStage = 0;

namespace {

constexpr size_t kScratchBytes = 1024;
constexpr uint32_t kExtensionBit = 0x80000000u;

// The order must be that of ShaderEngineUniform: Shader_Init stores the location of name i in slot
// i, and the upload code reads the slots by enumerator.
const char* const kEngineUniformNames[SHADER_ENGINE_UNIFORMS] = {
    "qn_Matrices",     "qn_Lights_Direction", "qn_Lights_PosRange", "qn_Lights_Colour", "qn_AmbientColour",
    "qn_LightingEnabled", "qn_VS_FogEnabled", "qn_PS_FogEnabled",   "qn_FogStart",      "qn_RcpFogRange",
    "qn_FogColour",    "qn_AlphaTestEnabled", "qn_AlphaRefValue"};

Shader** s_table = nullptr;
int32_t s_count = 0;
// One buffer for all prefixed names: BuildPrefixed fills it and NameMatches reads it, so one
// search must finish before the next begins.
char s_scratch[kScratchBytes];

// Reads words of the game data inside the file; every reference is checked
// before it is followed.
class FileReader {
public:
    // A negative size counts as 0, so that reads fail instead of running against a huge bound.
    FileReader(const uint8_t* file, int64_t size) : m_file(file), m_size(size > 0 ? size_t(size) : 0) {}

    bool Word(size_t offset, uint32_t* out) const
    {
        // Subtracts instead of adding 4 to the offset, which could wrap. In a file of 10 bytes
        // offset 6 passes and offset 7 fails.
        if (offset > m_size || m_size - offset < 4) return false;
        std::memcpy(out, m_file + offset, 4);
        return true;
    }

    // A zero-terminated text inside the file, or null.
    const char* Text(uint32_t offset) const
    {
        // The pointer leads into the file data, which must therefore stay in memory as long as the
        // shaders do. Offset 0 stands for no text.
        if (offset == 0 || offset >= m_size || std::memchr(m_file + offset, 0, m_size - offset) == nullptr) return nullptr;
        return reinterpret_cast<const char*>(m_file + offset);
    }

    const uint8_t* At(uint32_t offset) const { return offset != 0 && offset < m_size ? m_file + offset : nullptr; }
    size_t After(uint32_t offset) const { return offset < m_size ? m_size - offset : 0; }

private:
    const uint8_t* m_file;
    size_t m_size;
};

void FreeShader(Shader* shader)
{
    // The shader owns its error text and attribute list; the name and the blobs are not its own
    // and must not be freed here.
    MEM_FREE(shader->errorText);
    MEM_FREE(shader->attributes);
    MEM_FREE(shader);
}

// False when the record runs off the file.
bool ReadRecord(const FileReader& file, uint32_t at, int32_t index, Shader* shader)
{
    // A record starts with 11 words, 44 bytes: name, kind with the extension bit, six text
    // offsets, two blob offsets and the attribute count. The attributes follow at byte 44.
    uint32_t words[11];
    for (uint32_t w = 0; w < 11; ++w) {
        if (!file.Word(at + 4 * w, &words[w])) return false;
    }
    std::memset(shader, 0, sizeof(Shader));
    shader->index = index;
    shader->name = file.Text(words[0]);
    // Must not stay null, since Shader_FindByName compares it without a test.
    if (shader->name == nullptr) shader->name = "";
    shader->kind = int32_t(words[1] & ~kExtensionBit);
    std::copy_n(words + 2, 6, shader->texts);
    shader->vertexBlob = file.At(words[8]);
    shader->pixelBlob = file.At(words[9]);
    // The record gives no blob length, so the rest of the file is the limit for whoever reads the
    // blob.
    shader->vertexAvailable = file.After(words[8]);
    shader->pixelAvailable = file.After(words[9]);
    shader->nativeIndex = -1;
    const uint32_t count = words[10];
    // Tested before allocating, so a damaged count cannot ask for a huge block: with 100 bytes
    // left, at most 25 attributes pass.
    if (count > file.After(at) / 4) return false;
    shader->attributeCount = int32_t(count);
    shader->attributes = count > 0 ? static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * count)) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (!file.Word(at + 44 + 4 * i, &shader->attributes[i])) return false;
    }
    uint32_t version = 0;
    if ((words[1] & kExtensionBit) == 0) return true;
    if (!file.Word(at + 44 + 4 * count, &version)) return false;
    if (int32_t(version) <= 0) return true;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t length = 0;
        // Four pairs of offset and length follow the version word, 8 bytes each. With 2 attributes
        // the version is at byte 52 of the record and the first pair at bytes 56 and 60.
        if (!file.Word(at + 48 + 4 * count + 8 * i, &shader->extraBlobs[i]) || !file.Word(at + 52 + 4 * count + 8 * i, &length)) return false;
        shader->extraLengths[i] = int32_t(length);
    }
    return true;
}

NativeShader* AppliedPair()
{
    return g_pAppliedShader != nullptr ? NativeShader_Get(g_pAppliedShader->nativeIndex) : nullptr;
}

// The applied pair when the uniform is one of its own.
NativeShader* PairForUniform(int32_t uniform)
{
    // Uniform numbers are places in the applied shader's list. Just the range is checked, so a
    // number looked up in another shader may name a different uniform here.
    if (uniform < 0) return nullptr;
    NativeShader* pair = AppliedPair();
    return pair != nullptr && uniform < pair->uniformCount ? pair : nullptr;
}

// "prefix" + name in the scratch buffer; false when it does not fit, and
// such a name is then simply not found by its prefixed form.
bool BuildPrefixed(const char* prefix, const char* name)
{
    const size_t p = std::strlen(prefix);
    const size_t n = std::strlen(name);
    // The 1 is the ending zero: with the prefix "_" a name of 1022 characters fills the 1024 bytes
    // exactly.
    if (p + n + 1 > kScratchBytes) return false;
    std::memcpy(s_scratch, prefix, p);
    std::memcpy(s_scratch + p, name, n + 1);
    return true;
}

bool NameMatches(const char* candidate, const char* name, bool prefixed)
{
    return candidate != nullptr && (std::strcmp(candidate, name) == 0 || (prefixed && std::strcmp(candidate, s_scratch) == 0));
}

// Restores the event context the fatal shader error borrows.
class EventTypeGuard {
public:
    EventTypeGuard() : m_saved(g_EventType) {}
    ~EventTypeGuard() { g_EventType = m_saved; }
    EventTypeGuard(const EventTypeGuard&) = delete;
    EventTypeGuard& operator=(const EventTypeGuard&) = delete;

private:
    int32_t m_saved;
};

void SetUniformByName(const Shader* shader, ShaderEngineUniform which, const float* values, int32_t count)
{
    // A uniform the shader lacks has location -1, and the write then does nothing, so the upload
    // need not ask which uniforms exist.
    Shader_SetUniformFArray(shader->engineUniforms[which], count, values);
}

void SetIntUniform(const Shader* shader, ShaderEngineUniform which, int32_t value)
{
    Shader_SetUniformIArray(shader->engineUniforms[which], 1, &value);
}

void ColourBytesToFloats(uint32_t colour, float scale, float out[4])
{
    // Lowest byte first: with a scale of 1/255 the colour 0x00FF8040 gives about 0.251, 0.502, 1
    // and 0.
    for (int32_t i = 0; i < 4; ++i) out[i] = float((colour >> (8 * i)) & 0xFF) * scale;
}

float StateAsFloat(int32_t state)
{
    // The state holds the bits of a float in an integer, so they are copied, not converted:
    // 0x3F800000 reads as 1.0.
    const int32_t bits = g_RenderStateManager.GetRenderState(state);
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

void UploadEngineUniforms(const Shader* shader)
{
    float matrices[5 * 16];
    for (int32_t i = 0; i < 5; ++i) GR_Matrix_Get(i, matrices + 16 * i);
    Shader_SetUniformMatrix(shader->engineUniforms[SHADER_MATRICES], 5, matrices);

    float direction[LIGHT_COUNT][4];
    float posRange[LIGHT_COUNT][4];
    float colour[LIGHT_COUNT][4];
    int32_t ambient = 0;
    Light_GetShaderArrays(direction, posRange, colour, &ambient);
    float ambientColour[4];
    ColourBytesToFloats(uint32_t(ambient), 1.0f / 255.0f, ambientColour);
    SetUniformByName(shader, SHADER_AMBIENT_COLOUR, ambientColour, 4);
    // 32 floats are 8 lights of 4 values, so LIGHT_COUNT must not drop below 8.
    SetUniformByName(shader, SHADER_LIGHTS_DIRECTION, &direction[0][0], 32);
    SetUniformByName(shader, SHADER_LIGHTS_COLOUR, &colour[0][0], 32);
    SetUniformByName(shader, SHADER_LIGHTS_POSRANGE, &posRange[0][0], 32);
    SetIntUniform(shader, SHADER_LIGHTING_ENABLED, g_ScriptLightingEnabled ? 1 : 0);

    const int32_t fogOn = g_RenderStateManager.GetRenderState(13) != 0 ? 1 : 0;
    SetIntUniform(shader, SHADER_VS_FOG_ENABLED, fogOn);
    SetIntUniform(shader, SHADER_PS_FOG_ENABLED, fogOn);
    const float start = StateAsFloat(17);
    const float end = StateAsFloat(18);
    // A start of 100 and an end of 300 give 0.005. An empty or reversed range gives 1, which
    // avoids dividing by zero.
    const float rcpRange = end - start > 0 ? 1.0f / (end - start) : 1.0f;
    SetUniformByName(shader, SHADER_FOG_START, &start, 1);
    SetUniformByName(shader, SHADER_RCP_FOG_RANGE, &rcpRange, 1);
    float fogColour[4];
    ColourBytesToFloats(uint32_t(g_RenderStateManager.GetRenderState(15)), 0.003921569f, fogColour);
    SetUniformByName(shader, SHADER_FOG_COLOUR, fogColour, 4);

    SetIntUniform(shader, SHADER_ALPHA_TEST_ENABLED, g_RenderStateManager.GetRenderState(5));
    const float alphaRef = float(g_RenderStateManager.GetRenderState(10)) / 255.0f;
    SetUniformByName(shader, SHADER_ALPHA_REF_VALUE, &alphaRef, 1);
}

} // namespace

bool Shader_Load(uint8_t* chunk, uint32_t length, uint8_t* file, int64_t fileSize)
{
    Shader_FreeAll();
    const FileReader in(file, fileSize);
    // Offsets count from the start of the file, not of the chunk, so chunk must point into file.
    const size_t base = size_t(chunk - file);
    uint32_t count = 0;
    // The length test comes first, as length - 4 would wrap for a shorter chunk. A chunk of 20
    // bytes holds the count and at most 4 offsets.
    if (length < 4 || !in.Word(base, &count) || count > (length - 4) / 4) {
        g_OutputConsole.Output("Invalid shader chunk\n");
        return false;
    }
    s_table = count > 0 ? static_cast<Shader**>(MEM_ALLOC(sizeof(Shader*) * count)) : nullptr;
    s_count = int32_t(count);
    // The slots are cleared before the first record is read, so that after an early return the
    // unfilled ones read as empty in Shader_FreeAll and the look-ups.
    for (uint32_t i = 0; i < count; ++i) s_table[i] = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        in.Word(base + 4 + 4 * i, &offset);
        // An offset of 0 leaves a gap, so later shaders keep their index.
        if (offset == 0) continue;
        Shader* shader = static_cast<Shader*>(MEM_ALLOC(sizeof(Shader)));
        if (!ReadRecord(in, offset, int32_t(i), shader)) {
            FreeShader(shader);
            g_OutputConsole.Output("Invalid shader chunk\n");
            return false;
        }
        s_table[i] = shader;
        // A shader that cannot be built stays in the table and does not fail the load. The general
        // text covers a record with neither blob, for which Shader_CreateNative sets none.
        if (!Shader_Init(shader) && shader->errorText == nullptr) {
            g_DebugConsole.Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", shader->name);
            shader->errorText = MemoryManager_StrDup("Invalid shader");
        }
    }
    return true;
}

void Shader_FreeAll()
{
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_table[i] != nullptr) FreeShader(s_table[i]);
    }
    MEM_FREE(s_table);
    s_table = nullptr;
    s_count = 0;
    g_pAppliedShader = g_pRequestedShader = nullptr;
    g_ShaderDirty = false;
    g_ShaderBaseTextureStage = 0;
}

int32_t Shader_Count() { return s_count; }

Shader* Shader_Get(int32_t index) { return index >= 0 && index < s_count ? s_table[index] : nullptr; }

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

int32_t Shader_FindByName(const char* name)
{
    // With duplicate names the lowest index wins; a null name finds nothing.
    for (int32_t i = 0; name != nullptr && i < s_count; ++i) {
        if (s_table[i] != nullptr && std::strcmp(s_table[i]->name, name) == 0) return i;
    }
    return -1;
}

const char* Shader_GetName(int32_t index)
{
    const Shader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name : "<undefined>";
}

void Shader_CollectIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_table[i] != nullptr) ids.push_back(i);
    }
}

void Shader_SetPending(Shader* shader)
{
    if (shader == g_pRequestedShader) return;
    g_pRequestedShader = shader;
    // Going back to the applied shader clears the flag: with A applied, asking for B and then A
    // leaves nothing to do.
    g_ShaderDirty = g_pRequestedShader != g_pAppliedShader;
}

void Shader_Apply()
{
    // Queued vertices belong to the shader applied so far, so they go out before the switch.
    VertexBuilder_Flush();
    g_pAppliedShader = g_pRequestedShader;
    g_ShaderDirty = false;
    // The pointers and the flag are settled before the error is raised, so an error does not leave
    // the request pending.
    Shader_RaiseCompileError(g_pAppliedShader);
    if (g_pAppliedShader == nullptr) {
        g_ShaderBaseTextureStage = 0;
        return;
    }
    g_ShaderBaseTextureStage = g_pAppliedShader->baseTextureSlot;
    // Must follow the change of g_pAppliedShader, since the writers take their target from it.
    UploadEngineUniforms(g_pAppliedShader);
}

void Shader_RaiseCompileError(Shader* shader)
{
    if (shader == nullptr || shader->errorText == nullptr) return;
    EventTypeGuard guard;
    g_EventType = -1;
    g_ShaderCompileContext = {shader->name, shader->errorStage == 1};
    RaiseScriptErrorText(shader->errorText);
}

bool Shader_CreateNative(Shader* shader)
{
    shader->nativeIndex = -1;
    const bool hasVertex = shader->vertexBlob != nullptr;
    const bool hasPixel = shader->pixelBlob != nullptr;
    auto keepText = [shader](const uint8_t* at, size_t available, uint8_t stage) {
        // The text ends at the first zero byte, or at the end of the file when there is none.
        const void* end = std::memchr(at, 0, available);
        const size_t n = end != nullptr ? size_t(static_cast<const uint8_t*>(end) - at) : available;
        shader->errorText = static_cast<char*>(MEM_ALLOC(n + 1));
        std::memcpy(shader->errorText, at, n);
        shader->errorText[n] = 0;
        shader->errorStage = stage;
    };
    // Two blobs are read as a shader pair; a blob on its own is kept as the error text instead. At
    // most one of the keepText calls below can therefore run, and no text is overwritten.
    if (hasVertex && hasPixel) {
        // A blob whose tables do not fit is refused as the device would
        // refuse it.
        ShaderBlob* vertex = NativeShader_ReadBlob(shader->vertexBlob, shader->vertexAvailable);
        ShaderBlob* pixel = vertex != nullptr ? NativeShader_ReadBlob(shader->pixelBlob, shader->pixelAvailable) : nullptr;
        // A result of -1 blames the vertex stage, another negative one the pixel stage. The pixel
        // blob is not read once the vertex blob has failed.
        const int32_t result = vertex == nullptr ? -1 : pixel == nullptr ? -2 : NativeShader_Create(vertex, pixel);
        NativeShader_FreeBlob(vertex);
        NativeShader_FreeBlob(pixel);
        if (result >= 0) {
            shader->nativeIndex = result;
            return true;
        }
        shader->errorText = MemoryManager_StrDup(result == -1 ? "Vertex shader not compatible with this device" : "Pixel shader not compatible with this device");
        shader->errorStage = result == -1 ? 0 : 1;
        return false;
    }
    if (hasVertex) keepText(shader->vertexBlob, shader->vertexAvailable, 0);
    if (hasPixel) keepText(shader->pixelBlob, shader->pixelAvailable, 1);
    return false;
}

bool Shader_Init(Shader* shader)
{
    if (!Shader_CreateNative(shader)) return false;
    // Needs the native pair, as the look-ups search its lists. The slot is -1 when the shader has
    // no such sampler.
    shader->baseTextureSlot = Shader_GetSamplerIndex(shader, "qn_BaseTexture");
    for (int32_t i = 0; i < SHADER_ENGINE_UNIFORMS; ++i) shader->engineUniforms[i] = Shader_GetUniformLocation(shader, kEngineUniformNames[i]);
    return true;
}

int32_t Shader_GetUniformLocation(Shader* shader, const char* name)
{
    const NativeShader* pair = shader != nullptr && name != nullptr ? NativeShader_Get(shader->nativeIndex) : nullptr;
    if (pair == nullptr || pair->uniformCount == 0) return -1;
    const bool prefixed = BuildPrefixed("_", name);
    for (int32_t i = 0; i < pair->uniformCount; ++i) {
        // Returns the place in the list. Both "time" and "_time" in the shader answer to the name
        // "time", whichever comes first.
        if (NameMatches(pair->uniforms[i].name, name, prefixed)) return i;
    }
    return -1;
}

int32_t Shader_GetSamplerIndex(Shader* shader, const char* name)
{
    const NativeShader* pair = shader != nullptr && name != nullptr ? NativeShader_Get(shader->nativeIndex) : nullptr;
    if (pair == nullptr || pair->samplerCount == 0) return -1;
    const bool prefixed = BuildPrefixed("sampler__", name);
    for (int32_t i = 0; i < pair->samplerCount; ++i) {
        // Returns the slot stored with the sampler; "noise" also finds "sampler__noise".
        if (NameMatches(pair->samplers[i].name, name, prefixed)) return pair->samplers[i].slot;
    }
    return -1;
}

bool Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4])
{
    NativeShader* pair = PairForUniform(uniform);
    if (pair == nullptr) return false;
    float data[4] = {};
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) data[i] = float(values[i]);
    NativeShader_SetConstant(pair, g_pAppliedShader->kind, uniform, data, count * 4);
    return true;
}

bool Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4])
{
    NativeShader* pair = PairForUniform(uniform);
    if (pair == nullptr) return false;
    int32_t data[4] = {};
    count = std::clamp(count, 0, 4);
    // The fraction is cut toward zero, so -1.5 becomes -1.
    for (int32_t i = 0; i < count; ++i) data[i] = int32_t(values[i]);
    NativeShader_SetConstant(pair, g_pAppliedShader->kind, uniform, data, count * 4);
    return true;
}

namespace {

bool SetArray(int32_t uniform, int32_t count, const void* values, const char* tooLarge)
{
    NativeShader* pair = PairForUniform(uniform);
    if (pair == nullptr) return false;
    const ShaderUniform& u = pair->uniforms[uniform];
    // A uniform of 1 row, 4 columns and 8 elements takes 32 values, so 33 raise the error while
    // fewer are written as they are. An element count of 0 counts as 1.
    if (int64_t(u.rows) * u.columns * std::max(1, u.elements) < count) {
        RaiseScriptErrorText(tooLarge);
        return false;
    }
    NativeShader_SetConstant(pair, g_pAppliedShader->kind, uniform, values, count * 4);
    return true;
}

} // namespace

bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values)
{
    return SetArray(uniform, count, values, "shader_set_uniform_f_array: Array too large for shader");
}

bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values)
{
    return SetArray(uniform, count, values, "shader_set_uniform_i_array: Array too large for shader");
}

bool Shader_SetUniformMatrix(int32_t uniform, int32_t matrices, const float* values)
{
    NativeShader* pair = PairForUniform(uniform);
    if (pair == nullptr || matrices <= 0) return false;
    NativeShader_SetConstant(pair, g_pAppliedShader->kind, uniform, values, matrices * 64);
    return true;
}

void F_ShaderSet_Direct(int32_t index)
{
    if (index == -1) {
        if (g_pRequestedShader != nullptr) {
            g_pRequestedShader = nullptr;
            g_ShaderDirty = g_pAppliedShader != nullptr;
        }
    } else if (index < 0 || index >= s_count) {
        RaiseScriptErrorText("Illegal shader handle");
        return;
    } else if (s_table[index] != nullptr) {
        // An empty slot raises nothing and leaves the current request standing.
        Shader_SetPending(s_table[index]);
    }
    // Also carries out a request that Shader_SetPending left waiting earlier.
    if (g_ShaderDirty) Shader_Apply();
}

void F_ShaderReset_Direct()
{
    VertexBuilder_Flush();
    F_ShaderSet_Direct(-1);
}

namespace {

void SetUniformDirect(int32_t argc, RValue** args, bool asInteger)
{
    if (argc < 1) return;
    VertexBuilder_Flush();
    if (g_ShaderDirty) Shader_Apply();
    const int32_t uniform = Value_ToInt32(args[0]);
    // Up to four values: anything beyond them is never read.
    const int32_t count = std::min(argc - 1, 4);
    double values[4] = {};
    // The integer path converts to int32 first; a double holds that exactly, so nothing is lost on
    // the way to Shader_SetUniformI.
    for (int32_t i = 0; i < count; ++i) values[i] = asInteger ? double(Value_ToInt32(args[i + 1])) : Value_ToReal(args[i + 1]);
    if (asInteger)
        Shader_SetUniformI(uniform, count, values);
    else
        Shader_SetUniformF(uniform, count, values);
}

} // namespace

void F_ShaderSetUniformF_Direct(int32_t argc, RValue** args) { SetUniformDirect(argc, args, false); }

void F_ShaderSetUniformI_Direct(int32_t argc, RValue** args) { SetUniformDirect(argc, args, true); }
