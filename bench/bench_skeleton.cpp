// Skeleton instances posed and drawn: 500 instances of a 24-bone, 16-slot
// skeleton (12 regions, 4 meshes of 32 vertices) each advanced one frame
// and drawn into the capture device, which keeps the batches instead of
// drawing them. One iteration is one game frame (goal: under 5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "datafile/Sprites.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

constexpr int kInstances = 500;
constexpr int kBones = 24;
constexpr int kRegions = 12;
constexpr int kMeshes = 4;
constexpr int kMeshSide = 4; // 4 x 8 grid: 32 vertices

// Region "r" is the only one, and the path of every attachment names it, so all 16 slots sample
// the same 32 x 32 corner of the page.
const char kAtlas[] = "page.png\nsize: 64, 64\nr\n  xy: 0, 0\n  size: 32, 32\n";

// A chain of bones, a slot on every other bone, and one animation turning
// every bone.
std::string SkeletonJson()
{
    std::string bones = "{\"name\": \"b0\"}";
    // Each bone names the one before it as its parent, so a bone's place depends on the whole
    // chain above it: b23 has 23 ancestors to follow.
    for (int i = 1; i < kBones; ++i)
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) + "\", \"x\": 4, \"rotation\": 5}";
    std::string slots, attachments, rotations;
    for (int i = 0; i < kRegions + kMeshes; ++i) {
        // Slot i lands on bone i, as 16 slots never reach the wrap at 24; b16 to b23 carry no
        // slot. The attachment name "a" must match the key written for the slot in the skin below.
        const std::string slot = "s" + std::to_string(i), bone = "b" + std::to_string(i % kBones);
        slots += std::string(i ? ", " : "") + "{\"name\": \"" + slot + "\", \"bone\": \"" + bone + "\", \"attachment\": \"a\"}";
        std::string attachment;
        // Slots 0 to 11 get regions, 12 to 15 meshes.
        if (i < kRegions) {
            attachment = "{\"path\": \"r\", \"width\": 12, \"height\": 12}";
        } else {
            std::string uvs, vertices, triangles;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < kMeshSide; ++x) {
                    // Dividing by 3.0 and 7.0, one less than the grid's sides, makes the uvs run
                    // from 0 to 1 inclusive. Uvs and vertices are appended in the same order, so
                    // vertex y * 4 + x owns the pair at that index in both lists.
                    uvs += std::string(uvs.empty() ? "" : ", ") + std::to_string(x / 3.0) + ", " + std::to_string(y / 7.0);
                    vertices += std::string(vertices.empty() ? "" : ", ") + std::to_string(x * 3) + ", " + std::to_string(y * 2);
                }
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < kMeshSide - 1; ++x) {
                    // Two triangles a cell sharing the edge b-c: the first cell gives 0, 1, 4 and
                    // 1, 5, 4. The 7 x 3 cells make 42 triangles a mesh.
                    const int a = y * kMeshSide + x, b = a + 1, c = a + kMeshSide, d = c + 1;
                    triangles += std::string(triangles.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " +
                                 std::to_string(c) + ", " + std::to_string(b) + ", " + std::to_string(d) + ", " + std::to_string(c);
                }
            attachment = "{\"type\": \"mesh\", \"path\": \"r\", \"uvs\": [" + uvs + "], \"triangles\": [" + triangles + "], \"vertices\": [" +
                         vertices + "]}";
        }
        attachments += std::string(i ? ", " : "") + "\"" + slot + "\": {\"a\": " + attachment + "}";
    }
    // The last key returns to the first key's angle, so the two ends of the animation meet without
    // a jump.
    for (int i = 0; i < kBones; ++i)
        rotations += std::string(i ? ", " : "") + "\"b" + std::to_string(i) +
                     "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 1, \"angle\": 30}, {\"time\": 2, \"angle\": 0}]}";
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": [{\"name\": \"default\", \"attachments\": {" + attachments +
           "}}], \"animations\": {\"wave\": {\"bones\": {" + rotations + "}}}}";
}

void BM_SkeletonPoseDraw(benchmark::State& state)
{
    // The factory must be set before GR_D3D_Init makes the device; the cast to CCaptureDevice
    // below relies on it.
    GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    if (!GR_D3D_Init(nullptr, 640, 480, 0)) return state.SkipWithError("no capture device");
    auto* device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
    const std::vector<uint8_t> white(64 * 64 * 4, 0xFF);
    TexturePageEntry entry = {};
    entry.sourceWidth = entry.sourceHeight = entry.targetWidth = entry.targetHeight = entry.boundingWidth = entry.boundingHeight = 64;
    entry.page = int16_t(TexturePage_CreateFromPixels(64, 64, white.data(), int32_t(white.size()), SURFACE_RGBA8, 0));
    const TexturePageEntry* entries[1] = {&entry};
    CSprite sprite;
    sprite.m_frameEntries = entries;
    sprite.m_frameEntryCount = 1;
    sprite.m_playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    sprite.m_playbackSpeed = 30;
    const std::string json = SkeletonJson();
    // The chunk is laid out as scrambled JSON, scrambled atlas, then 12 bytes for the one page.
    // The loader gets the two text lengths separately, the atlas's without its terminating null.
    std::vector<uint8_t> texts = datafile::Skeleton_Scramble(json);
    const std::vector<uint8_t> atlas = datafile::Skeleton_Scramble(kAtlas);
    texts.insert(texts.end(), atlas.begin(), atlas.end());
    const uint32_t page[3] = {64, 64, 0};
    texts.insert(texts.end(), reinterpret_cast<const uint8_t*>(page), reinterpret_cast<const uint8_t*>(page) + 12);
    {
        // This scope ends the skeleton and its instances while the sprite, the page and the device
        // still exist. The records are declared after the skeleton they point to, so they go
        // first.
        CSkeletonSprite skeleton;
        if (!skeleton.LoadFromChunk(texts.data(), uint32_t(json.size()), sizeof kAtlas - 1, 1, &sprite)) {
            state.SkipWithError(skeleton.LastError());
        } else {
            std::vector<std::unique_ptr<CSkeletonInstance>> records;
            for (int i = 0; i < kInstances; ++i) records.push_back(std::make_unique<CSkeletonInstance>(&skeleton));
            float frame = 0;
            for (auto _ : state) {
                GR_D3D_BeginFrame();
                frame += 1;
                for (int i = 0; i < kInstances; ++i) {
                    CSkeletonInstance& r = *records[size_t(i)];
                    // The offset i % 7 spreads the instances over seven neighbouring frames, so
                    // they don't all share one pose.
                    r.Update(frame + float(i % 7), 1, 1, 0, nullptr, &sprite);
                    // A grid of 25 columns and 20 rows, 24 apart: instance 499 lands at 576, 456,
                    // inside the 640 x 480 target.
                    skeleton.DrawSkeleton(*r.Skeleton(), float(i % 25) * 24, float(i / 25) * 24, 0xFFFFFF, 1, 0);
                }
                // Flushed while the clock runs, so the last, partly filled batch counts towards
                // the frame.
                VertexBuilder_Flush();
                // Ending the device frame and dropping the recorded events stay untimed; without
                // the clearing, the events would pile up from one iteration to the next.
                state.PauseTiming();
                GR_D3D_EndDeviceFrame();
                device->ClearEvents();
                state.ResumeTiming();
            }
            state.counters["instances"] = kInstances;
        }
    }
    // The frame array lives on this function's stack, so the sprite lets go of it before its
    // destructor runs.
    sprite.m_frameEntries = nullptr;
    sprite.m_frameEntryCount = 0;
    GR_D3D_Shutdown();
    GraphicsDevice_SetFactory(nullptr);
}
BENCHMARK(BM_SkeletonPoseDraw)->Unit(benchmark::kMillisecond);

} // namespace
