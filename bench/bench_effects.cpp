// Layer effects on the offscreen driver (llvmpipe), side by side in one
// process: a 1280 x 720 target holding a layer of 500 sprites drawn through
// a single-layer pass-through filter, against the same layer drawn plainly
// plus one full-target surface draw (what the filter adds at the least).
// One iteration is one frame, finished. "surfaces_after_first" counts the
// temporary surfaces made after the first frame (the pool should make
// none). Then the definitions: 1,000 FEDS texts of 8 parameters parsed and
// registered, against json-c's own tokenizer on the same texts.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BenchObjects.h"
#include "code/GC.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "run/Run_Main.h"
#include "shader/Effect_Definition.h"
#include "shader/Effect_Instance.h"
#include "shader/Effect_Manager.h"
#include "shader/Shader_Main.h"
#include "shaderblob/ShaderBlob.h"

namespace {

constexpr int kTargetWidth = 1280;
constexpr int kTargetHeight = 720;
constexpr int kSprites = 500;

const std::string kVertexText = "#version 330 core\n"
                                "layout(location = 0) in vec3 in_Position;\n"
                                "layout(location = 1) in vec4 in_Colour;\n"
                                "layout(location = 2) in vec2 in_TextureCoord;\n"
                                "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                "out vec2 v_uv;\nout vec4 v_colour;\n"
                                "void main() { v_uv = in_TextureCoord; v_colour = in_Colour;\n"
                                "  gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";
const std::string kPassThroughText = "#version 330 core\nin vec2 v_uv;\nin vec4 v_colour;\nout vec4 o_Colour;\n"
                                     "uniform sampler2D qn_BaseTexture;\n"
                                     "layout(std140) uniform PixelConstants { float qn_pPreMultiplyAlpha; };\n"
                                     "void main() { o_Colour = texture(qn_BaseTexture, v_uv) * v_colour; }\n";

// The window, the device, the target, the sprite page and (for the filter)
// the pass-through shader; ok is false without a context.
class EffectScene {
public:
    explicit EffectScene(benchmark::State& state)
    {
        std::string error;
        if (!shaderblob::Blob_FromGLSL(kVertexText, kPassThroughText, &m_blobs, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        ok = m_device.Open(state, 0xC080C0FFu);
        if (!ok) return;
        target = Surface_Create(kTargetWidth, kTargetHeight, -1, SURFACE_RGBA8);
        copy = Surface_Create(kTargetWidth, kTargetHeight, -1, SURFACE_RGBA8);
        shader.name = "bench_pass_shader";
        shader.kind = 1;
        shader.vertexBlob = m_blobs.vertex.data();
        shader.pixelBlob = m_blobs.pixel.data();
        shader.vertexAvailable = m_blobs.vertex.size();
        shader.pixelAvailable = m_blobs.pixel.size();
        shader.nativeIndex = -1;
        Shader_Init(&shader);
    }
    ~EffectScene()
    {
        g_EffectsManager.Shutdown();
        g_pAppliedShader = g_pRequestedShader = nullptr;
        g_ShaderDirty = false;
    }
    EffectScene(const EffectScene&) = delete;
    EffectScene& operator=(const EffectScene&) = delete;

    void DrawLayer(int frame) const
    {
        for (int i = 0; i < kSprites; ++i) {
            const float x = float((i * 37 + frame) % kTargetWidth);
            const float y = float((i * 53) % kTargetHeight);
            GR_TexturePage_DrawExt(m_device.page, 8, 8, x, y, 2, 2, 0, 0xFFFFFF, 1);
        }
    }

    bool ok = false;
    int32_t target = -1;
    int32_t copy = -1;
    Shader shader{};

private:
    BenchDevice m_device;
    shaderblob::Pair m_blobs;
};

void BeginTarget(const EffectScene& scene)
{
    GR_D3D_BeginFrame();
    Surface_SetTarget(0, scene.target, -1);
    GR_SetView2D(0, 0, kTargetWidth, kTargetHeight, 0);
    GR_D3D_Clear(0, 1, 0, 1);
}

void EndTarget()
{
    Surface_ResetTarget();
    GR_D3D_EndFrame(true);
    g_pGraphicsDevice->Finish();
}

void BM_LayerDrawnPlainlyPlusOneSurfaceDraw(benchmark::State& state)
{
    EffectScene scene(state);
    if (!scene.ok) return;
    int frame = 0;
    for (auto _ : state) {
        BeginTarget(scene);
        scene.DrawLayer(frame++);
        Surface_DrawExt(scene.copy, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        EndTarget();
    }
}
BENCHMARK(BM_LayerDrawnPlainlyPlusOneSurfaceDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LayerThroughSingleLayerFilter(benchmark::State& state)
{
    EffectScene scene(state);
    if (!scene.ok) return;
    auto* host = new FilterHost(&scene.shader, nullptr);
    GC_PushRoot(host);
    host->SetMemberInt(kSingleLayerMember, 1, VALUE_FLAGS_ALL);
    CurrentEventGuard event;
    g_EventType = 8;
    g_EventNumber = 0;
    int frame = 0;
    size_t afterFirst = 0;
    int32_t firstSlots = 0;
    for (auto _ : state) {
        BeginTarget(scene);
        host->LayerBegin();
        scene.DrawLayer(frame);
        host->LayerEnd();
        EndTarget();
        g_EffectsManager.UpkeepTempSurfaces();
        if (frame++ == 0) firstSlots = Surface_SlotCount();
        afterFirst = size_t(Surface_SlotCount() - firstSlots);
    }
    state.counters["surfaces_after_first"] = double(afterFirst);
    GC_PopRoot();
}
BENCHMARK(BM_LayerThroughSingleLayerFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 1,000 definition texts of 8 parameters each, of every parameter type.
std::vector<std::string> DefinitionTexts()
{
    static const char* const kParameters[8] = {
        R"({"name": "p0", "type": "float", "elements": 4, "defaults": [1, 0.5, 0.25, 1]})",
        R"({"name": "p1", "type": "float", "elements": 1, "default": 2, "convertValueToTimeModulated": 4})",
        R"({"name": "p2", "type": "int", "elements": 2, "defaults": [3, 4]})",
        R"({"name": "p3", "type": "bool", "elements": 1, "default": true})",
        R"({"name": "p4", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "repeat|filter"})",
        R"({"name": "p5", "type": "float", "elements": 2, "arraysize": 4, "defaults": [1, 2, 3, 4, 5, 6, 7, 8]})",
        R"({"name": "p6", "type": "float", "elements": 3, "defaults": [0, 0, 1], "displayname": "Axis", "min": 0, "max": 1})",
        R"({"name": "p7", "type": "int", "elements": 1, "default": 9})",
    };
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) {
        std::string text = R"({"type": "filter", "name": "fx_)" + std::to_string(i) + R"(", "displayname": "Effect", "parameters": [)";
        for (int p = 0; p < 8; ++p) text += std::string(p == 0 ? "" : ", ") + kParameters[p];
        texts.push_back(text + "]}");
    }
    return texts;
}

void BM_DefinitionsParsedAndRegistered(benchmark::State& state)
{
    const std::vector<std::string> texts = DefinitionTexts();
    std::vector<std::string> names;
    for (size_t i = 0; i < texts.size(); ++i) names.push_back("fx_" + std::to_string(i));
    for (auto _ : state) {
        EffectsManager manager;
        for (size_t i = 0; i < texts.size(); ++i) {
            auto* definition = static_cast<EffectDefinition*>(MemoryManager_Alloc(sizeof(EffectDefinition), __FILE__, __LINE__, true));
            std::memset(definition, 0, sizeof(EffectDefinition));
            EffectDefinition_Parse(definition, texts[i].c_str());
            manager.AddDefinition(names[i].c_str(), definition);
        }
        manager.FreeDefinitions();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_DefinitionsParsedAndRegistered)->Unit(benchmark::kMillisecond);

void BM_DefinitionsJsonTokenerOnly(benchmark::State& state)
{
    const std::vector<std::string> texts = DefinitionTexts();
    for (auto _ : state) {
        for (const std::string& text : texts) json_object_put(json_tokener_parse(text.c_str()));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_DefinitionsJsonTokenerOnly)->Unit(benchmark::kMillisecond);

} // namespace
