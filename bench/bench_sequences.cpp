// Sequences: the crossed-keyframe search over a 1,000-keyframe store (goal:
// 10 million calls a second on one core, allocating nothing), evaluation
// of an unchanged 100-point curve channel (goal: 20 million a second, no
// bake), the step's sequence pass over 1,000 elements of a three-track
// sequence (goal: at most 1 ms a step) and over 1,000 playing instances of
// a graphic track with linear position, rotation, scale and colour
// sub-tracks and message keys (goal: at most 2 ms a step, allocating
// nothing once warm), and a member read the interpreter makes of an
// instance's "headPosition" property beside one of a plain struct member
// (goal: within 3 times).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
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

// Sequence 0 of the table: 600 frames, looping, at 30 frames a second of
// a 60-step game.
CSequence* PlacedSequence()
{
    Timing_SetFPS(&g_GameTiming, 60);
    g_SequenceManager.ResetSequences(1);
    auto* sequence = new CSequence;
    g_SequenceManager.PlaceSequence(0, sequence);
    sequence->m_length = 600;
    sequence->m_loopMode = SEQUENCE_PLAY_LOOP;
    return sequence;
}

// A room of 1,000 elements playing sequence 0, placed apart and turned;
// with `spread` each starts at another head.
CRoom* RoomOfElements(bool spread)
{
    auto* room = new CRoom;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    for (int32_t i = 0; i < 1000; ++i) {
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_seqId = 0;
        element->m_x = float(i % 40);
        element->m_angle = float(i % 4) * 10;
        if (spread) element->m_headPosition = float(i % 600);
        Layer_AddElement(room, layer, element, true);
    }
    return room;
}

void BM_SequencePass(benchmark::State& state)
{
    CSequence* sequence = PlacedSequence();
    for (int32_t type : {TRACK_GRAPHIC, TRACK_GRAPHIC, TRACK_TEXT}) {
        CSequenceBaseTrack* track = SequenceTrack_Create(type);
        FillStore(track->GetKeyframeStore(), 10);
        Sequence_AttachTrack(sequence, track, true);
    }
    CRoom* room = RoomOfElements(false);
    for (auto _ : state) UpdateRoomSequences(room);
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    room->RemoveAllLayers();
    delete room;
    g_SequenceManager.Clear();
}
BENCHMARK(BM_SequencePass)->Unit(benchmark::kMicrosecond);

// A parameter sub-track of the kind with one keyframe over the sequence
// whose channels run linearly from `from` to `to` through a curve of its
// own.
void AddParameter(CSequenceBaseTrack* parent, int32_t type, int32_t parameter, int32_t channels, float from, float to, float length)
{
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    track->m_subType = parameter;
    static_cast<CSequenceParameterTrack*>(track)->m_interpolation = 1;
    KeyframeChannelMap* map = KeyframeChannelMap_Create();
    for (int32_t c = 0; c < channels; ++c) {
        CCurveKeyBase* key = type == TRACK_COLOUR ? static_cast<CCurveKeyBase*>(new CColorTrackKey) : new CRealTrackKey;
        key->m_channel = c;
        auto* curve = new CAnimCurve;
        auto* channel = new CAnimCurveChannel;
        CCurvePoint* points[2] = {new CCurvePoint, new CCurvePoint};
        points[0]->m_value = from;
        points[1]->m_posx = 1;
        points[1]->m_value = to;
        channel->SetPoints(points, 2);
        curve->m_channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*)));
        curve->m_channels[0] = channel;
        curve->m_channelCount = 1;
        key->m_curveEmbedded = true;
        key->m_embeddedCurve = curve;
        map->Insert(c, key);
    }
    track->GetKeyframeStore()->AddKeyframe(0, length, false, false, map);
    SequenceTrack_AttachSubTrack(parent, track, true);
}

void BM_SequencePassParameterTracks(benchmark::State& state)
{
    CSequence* sequence = PlacedSequence();
    CSequenceBaseTrack* graphic = SequenceTrack_Create(TRACK_GRAPHIC);
    FillStore(graphic->GetKeyframeStore(), 10);
    Sequence_AttachTrack(sequence, graphic, true);
    AddParameter(graphic, TRACK_REAL, PARAM_POSITION, 2, 0, 100, 600);
    AddParameter(graphic, TRACK_REAL, PARAM_ROTATION, 1, 0, 360, 600);
    AddParameter(graphic, TRACK_REAL, PARAM_SCALE, 2, 1, 2, 600);
    AddParameter(graphic, TRACK_COLOUR, PARAM_BLEND_MULTIPLY, 4, 0, 1, 600);
    // A message key every 30 frames: about one element in sixty passes one
    // in a step.
    for (int32_t frame = 0; frame < 600; frame += 30) {
        auto* key = new CMessageEventKey;
        key->m_channel = 0;
        KeyframeChannelMap* map = KeyframeChannelMap_Create();
        map->Insert(0, key);
        sequence->m_messageEventKeyframes->AddKeyframe(float(frame), 0, false, false, map);
    }
    CRoom* room = RoomOfElements(true);
    for (int32_t warm = 0; warm < 4; ++warm) UpdateRoomSequences(room);
    const uint64_t blocksBefore = MemoryManager_GetCounters().headerBlocks;
    const uint64_t poolBefore = MemoryManager_PoolFreeBytes();
    for (auto _ : state) UpdateRoomSequences(room);
    state.counters["heap_blocks"] = double(int64_t(MemoryManager_GetCounters().headerBlocks - blocksBefore));
    state.counters["pool_bytes"] = double(int64_t(poolBefore - MemoryManager_PoolFreeBytes()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
    room->RemoveAllLayers();
    delete room;
    g_SequenceManager.Clear();
}
BENCHMARK(BM_SequencePassParameterTracks)->Unit(benchmark::kMicrosecond);

// The member read of the interpreter's push of "name" from an object, on a
// sequence instance's "headPosition" (a native property) and on a plain
// struct's member of the same name: compare the two per-item times.
void ReadMember(benchmark::State& state, ZBObjectBase* object)
{
    const int32_t slot = Variable_FindOrAddSlot("headPosition");
    double sum = 0;
    for (auto _ : state) {
        RValue value;
        Value_InitUndefined(&value);
        Variable_GetOnObject(object, slot, ARRAY_INDEX_NONE, &value, false, false);
        sum += value.real;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ReadHeadPositionProperty(benchmark::State& state)
{
    auto* instance = new CSequenceInstance;
    instance->m_headPosition = 12.5f;
    ReadMember(state, instance);
    delete instance;
}
BENCHMARK(BM_ReadHeadPositionProperty);

void BM_ReadPlainStructMember(benchmark::State& state)
{
    auto* object = new ZBObjectBase(1, OBJECT_KIND_STRUCT);
    object->SetMemberReal("headPosition", 12.5, 0);
    ReadMember(state, object);
    delete object;
}
BENCHMARK(BM_ReadPlainStructMember);

} // namespace
