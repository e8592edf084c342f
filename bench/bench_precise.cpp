// Per-pixel instance tests: two overlapping 32 x 32 sprites, turned and
// scaled. Their masks never meet (one solid on its left half, the other on
// its right half, placed so that the halves pass each other), so every test
// walks the whole overlap: the worst case of a precise pair.
#include <benchmark/benchmark.h>

#include <cstring>

#include "collision/Collision_Main.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kSize = 32;
constexpr int32_t kStride = kSize / 8;

void GiveHalfMask(CSprite& sprite, bool leftHalf)
{
    sprite.m_numb = 1;
    sprite.m_width = sprite.m_height = kSize;
    sprite.m_xorigin = sprite.m_yorigin = kSize / 2;
    sprite.m_bbox = {0, 0, kSize - 1, kSize - 1};
    sprite.m_collisionKind = SPRITE_COLLISION_PRECISE;
    sprite.m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*)));
    sprite.m_masks[0] = static_cast<uint8_t*>(MEM_ALLOC(kStride * kSize));
    for (int32_t row = 0; row < kSize; ++row) {
        uint8_t* bytes = sprite.m_masks[0] + row * kStride;
        std::memset(bytes, 0, kStride);
        std::memset(bytes + (leftHalf ? 0 : kStride / 2), 0xFF, kStride / 2);
    }
    sprite.m_maskCount = 1;
    sprite.m_masksBuilt = true;
}

void RunPrecise(benchmark::State& state, bool compat)
{
    g_CollisionCompatMode = compat;
    CSprite a, b;
    GiveHalfMask(a, true);
    GiveHalfMask(b, false);
    // Scaled by 1.5 and turned by 30 degrees, both about (100, 100): the
    // left half of one never meets the right half of the other.
    const float box[4] = {70, 70, 130, 130};
    int64_t hits = 0;
    for (auto _ : state) {
        const bool hit = compat ? a.PreciseCollisionCompat(0, box, 100, 100, 1.5f, 1.5f, 30, &b, 0, box, 100, 100, 1.5f, 1.5f, 30)
                                : a.PreciseCollision(0, box, 100, 100, 1.5f, 1.5f, 30, &b, 0, box, 100, 100, 1.5f, 1.5f, 30);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["hits"] = double(hits);
    g_CollisionCompatMode = false;
}

void BM_PreciseCollision_TurnedScaled(benchmark::State& state) { RunPrecise(state, false); }
void BM_PreciseCollisionCompat_TurnedScaled(benchmark::State& state) { RunPrecise(state, true); }

BENCHMARK(BM_PreciseCollision_TurnedScaled);
BENCHMARK(BM_PreciseCollisionCompat_TurnedScaled);

} // namespace
