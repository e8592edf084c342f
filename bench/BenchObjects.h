// What several benchmarks set up alike: the object table loaded from an
// OBJT chunk, and the offscreen driver's device with a sprite page.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "collision/Collision_Main.h"
#include "datafile/Objects.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/TexturesM.h"
#include "linux/window/PlatformWindow.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/RunState.h"
#include "room/Room_Main.h"
#include "runner/Runner_Form.h"
#include "sprite/Sprite_Main.h"

// The per-event lists are built; the returned bytes must outlive the table.
inline std::vector<uint8_t> Bench_LoadObjects(const std::vector<std::optional<datafile::ObjectRecord>>& records)
{
    datafile::DataFile file;
    datafile::Objects_AddChunk(file, records, 9);
    std::vector<uint8_t> bytes = file.Build();
    Object_Free();
    Object_Init();
    g_FormatVersion = 9;
    Object_Load(bytes.data() + 16, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size()));
    ObjectLists_Build();
    return bytes;
}

// Takes the instances out of the room and the collision trees and deletes
// them, then the room, sprite and object tables a benchmark set up.
inline void Bench_ReleaseRoom(CRoom& room, const std::vector<CInstance*>& instances)
{
    for (CInstance* instance : instances) {
        room.m_Active.Remove(instance);
        instance->RemoveFromCollision();
        delete instance;
    }
    Collision_ResetTrees();
    g_RunRoom = nullptr;
    g_SpriteTable = {nullptr, 0};
    ObjectLists_Free();
    Object_Free();
}

// A window on the offscreen driver (640 x 480 unless sized) with its
// device, presenting without pacing, and a 16 x 16 RGBA page of one colour
// (0xAABBGGRR). Open it after compiling shader blobs: the compiler leaves no
// context current.
class BenchDevice {
public:
    BenchDevice() = default;
    // False, the benchmark skipped, when there is no context.
    bool Open(benchmark::State& state, uint32_t pageColour, int32_t width = 640, int32_t height = 480)
    {
        m_window = PlatformWindow_Create(0, 0, width, height, false, false, false);
        if (m_window == nullptr || !GR_D3D_Init(m_window, width, height, 0)) {
            state.SkipWithError("no OpenGL context");
            return false;
        }
        ok = true;
        g_TimingMethod = 0;
        std::vector<uint32_t> pixels(16 * 16, pageColour);
        page = TexturePage_CreateFromPixels(16, 16, pixels.data(), int32_t(pixels.size() * sizeof(uint32_t)), SURFACE_RGBA8, 0);
        return true;
    }
    ~BenchDevice()
    {
        if (ok) GR_D3D_Shutdown();
        PlatformWindow_Destroy(m_window);
        g_TimingMethod = 1;
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    bool ok = false;
    int32_t page = -1;

private:
    PlatformWindow* m_window = nullptr;
};
