// Sequences: the crossed-keyframe search over a 1,000-keyframe store (goal:
// 10 million calls a second on one core, allocating nothing), evaluation
// of an unchanged 100-point curve channel (goal: 20 million a second, no
// bake), and the step's sequence pass over 1,000 elements of a three-track
// sequence (goal: at most 1 ms a step).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/MemoryManager.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Globals.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"

namespace {

// Keyframes at 0, 2, 4, ... of length 1, one graphic key each.
void FillStore(IKeyframeStore* store, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        KeyframeChannelMap* channels = KeyframeChannelMap_Create();
        channels->Insert(0, new CGraphicTrackKey);
        store->AddKeyframe(float(2 * i), 1, false, false, channels);
    }
}

void BM_FindCrossedKeyframes(benchmark::State& state)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    FillStore(&store, 1000);
    const float length = 2000;
    // Header blocks and pool bytes taken while timed: both stay 0 when the
    // search allocates nothing.
    const uint64_t blocksBefore = MemoryManager_GetCounters().headerBlocks;
    const uint64_t poolBefore = MemoryManager_PoolFreeBytes();
    float from = 0;
    int32_t found = 0;
    for (auto _ : state) {
        int32_t first[2], last[2];
        const float to = from + 1.5f;
        found += store.FindCrossedKeyframes(SEQUENCE_PLAY_LOOP, 1 / 1.5f, length, from, to >= length ? to - length : to, 1, first, last,
                                            false, to >= length)
                     ? 1
                     : 0;
        from = to >= length ? to - length : to;
        benchmark::DoNotOptimize(first);
    }
    benchmark::DoNotOptimize(found);
    state.counters["heap_blocks"] = double(int64_t(MemoryManager_GetCounters().headerBlocks - blocksBefore));
    state.counters["pool_bytes"] = double(int64_t(poolBefore - MemoryManager_PoolFreeBytes()));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_FindCrossedKeyframes);

void BM_EvaluateUnchangedChannel(benchmark::State& state)
{
    auto* channel = new CAnimCurveChannel;
    std::vector<CCurvePoint*> points;
    for (int32_t i = 0; i < 100; ++i) {
        auto* point = new CCurvePoint;
        point->m_posx = float(i) / 99;
        point->m_value = float(i % 7);
        points.push_back(point);
    }
    channel->SetPoints(points.data(), int32_t(points.size()));
    channel->Evaluate(0);
    const int32_t bakes = channel->m_changeStamp;
    float x = 0;
    float sum = 0;
    for (auto _ : state) {
        sum += channel->Evaluate(x);
        x += 0.0137f;
        if (x > 1) x -= 1;
    }
    benchmark::DoNotOptimize(sum);
    if (channel->m_changeStamp != bakes) state.SkipWithError("the channel baked again");
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvaluateUnchangedChannel);

void BM_SequencePass(benchmark::State& state)
{
    Timing_SetFPS(&g_GameTiming, 60);
    g_SequenceManager.ResetSequences(1);
    auto* sequence = new CSequence;
    g_SequenceManager.PlaceSequence(0, sequence);
    sequence->m_length = 600;
    sequence->m_loopMode = SEQUENCE_PLAY_LOOP;
    for (int32_t type : {TRACK_GRAPHIC, TRACK_GRAPHIC, TRACK_TEXT}) {
        CSequenceBaseTrack* track = SequenceTrack_Create(type);
        FillStore(track->GetKeyframeStore(), 10);
        Sequence_AttachTrack(sequence, track, true);
    }
    auto* room = new CRoom;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    for (int32_t i = 0; i < 1000; ++i) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_seqId = 0;
        element->m_x = float(i % 40);
        element->m_angle = float(i % 4) * 10;
        Layer_AddElement(room, layer, element, true);
    }
    for (auto _ : state) UpdateRoomSequences(room);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    room->RemoveAllLayers();
    delete room;
    g_SequenceManager.Clear();
}
BENCHMARK(BM_SequencePass)->Unit(benchmark::kMicrosecond);

} // namespace
