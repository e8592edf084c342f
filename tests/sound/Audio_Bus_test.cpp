/*
 * Checks that bus structs, the collector and the audio layer stay in step. The tests act on a
 * struct and then ask the layer, by bus or processor id, what it really holds. A bus lives while
 * something reachable holds it. Once it is collected its layer bus goes too, at once or, when the
 * collector's thread freed the struct, later on the main thread. Each test begins with the layer
 * running on an offline device, and ends with the fixture quitting it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "common/ConsoleCapture.h"
#include "sound/AudioStructFixture.h"
#include "zbal/AudioEffect_Dynamics.h"
#include "zbal/AudioEffect_Time.h"
#include "zbal/AudioEmitter.h"
#include "zbal/ZBAL_Engine.h"

namespace audio_bus_test {

using audiostructs::AudioStructTest;

// The processor the layer has in a bus slot, -1 for none.
int32_t LayerSlot(const AudioBusStruct* bus, int32_t slot)
{
    // -2 is neither an id nor the -1 of an empty slot, so a call that writes nothing cannot pass
    // for one.
    int32_t processor = -2;
    EXPECT_EQ(ZBAL_BusGetEffect(bus->GetBusId(), slot, &processor), ZBAL_OK);
    return processor;
}

// Only the result code matters: the layer refuses the query for an id it has no bus for. The count
// is dropped.
bool LayerHasBus(int32_t busId)
{
    int32_t count = 0;
    return ZBAL_BusGetNumEmitters(busId, &count) == ZBAL_OK;
}

TEST_F(AudioStructTest, TheMainBusIsMadeAtStartKeptForTheRunAndLetGoAtTheEnd)
{
    AudioBusStruct* main = Audio_GetMainBus();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetBusId(), 0);
    EXPECT_EQ(main->m_kind, OBJECT_KIND_AUDIO_BUS);
    EXPECT_STREQ(main->m_class, "AudioBus");
    EXPECT_STREQ(main->m_prototype->m_class, "AudioBusPrototype");
    EXPECT_EQ(Audio_FindBusStruct(0), main);
    // The watch is what gets asked after each collection, because main may point to freed memory
    // by then.
    CWeakRef* watch = Watch(main);
    GC_Collect();
    EXPECT_TRUE(IsAlive(watch)) << "in the root container";
    // Quitting only lets go of the struct; the collection after it is what frees it. TearDown
    // quits a second time, so a repeated quit has to be harmless.
    Audio_Quit();
    EXPECT_EQ(Audio_GetMainBus(), nullptr);
    GC_Collect();
    EXPECT_FALSE(IsAlive(watch));
}

TEST_F(AudioStructTest, ACreatedBusIsMappedFromItsLayerIdAndStartsAtTheRowDefaults)
{
    // Held under a name, since a bus that nothing reachable holds goes with the next collection.
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    ASSERT_NE(bus, nullptr);
    EXPECT_GT(bus->GetBusId(), 0);
    EXPECT_TRUE(LayerHasBus(bus->GetBusId()));
    EXPECT_EQ(Audio_FindBusStruct(bus->GetBusId()), bus);
    EXPECT_EQ(Audio_FindBusStruct(bus->GetBusId() + 1), nullptr);
    // Row 0 is the bypass, off at 0, and row 1 is the gain, neutral at 1.
    EXPECT_EQ(std::vector<double>(bus->GetParameterValues().begin(), bus->GetParameterValues().end()), (std::vector<double>{0.0, 1.0}));
    for (int32_t slot = 0; slot < AudioBusStruct::kSlotCount; ++slot) EXPECT_EQ(bus->GetEffect(slot), nullptr);
    // 8 and -1 are the nearest misses on either side of the slots, and give null like an empty
    // slot.
    EXPECT_EQ(bus->GetEffect(8), nullptr);
    EXPECT_EQ(bus->GetEffect(-1), nullptr);
}

// The sequences' path: the value is kept clamped (and floored for bypass),
// the layer's bus takes the gain in single precision.
TEST_F(AudioStructTest, ABusParameterIsKeptByItsRowAndReadBackFromTheLayer)
{
    struct Case {
        int32_t index;
        double written;
        double kept;
        double layer;
    };
    // A negative gain and a NaN both end at the lower bound of 0. The gain 0.1 stays 0.1 in the
    // struct, but the layer gives back 0.1f widened, about 0.1000000015. 1e300 does not fit a
    // float, and its read-back is the largest finite double instead of an infinity. A bypass of
    // 0.7 is floored to 0, so only a full 1 turns it on.
    const Case cases[] = {
        {1, -3, 0, 0},
        {1, std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {1, 0.1, 0.1, double(0.1f)},
        {1, 1e300, 1e300, 1.7976931348623157e308},
        {0, 0.7, 0, 0},
        {0, 1.0, 1, 1},
    };
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    for (const Case& c : cases) {
        bus->SetParameter(c.index, c.written);
        EXPECT_EQ(bus->GetParameterValues()[size_t(c.index)], c.kept) << c.written;
        EXPECT_EQ(Audio_BusGetParameter(bus, c.index), c.layer) << c.written;
    }
    bus->SetParameter(2, 5.0);
    bus->SetParameter(-1, 5.0);
    EXPECT_EQ(bus->GetParameterValues().size(), 2u) << "indices past the rows change nothing";
}

TEST_F(AudioStructTest, EachPlacementOfAnEffectGetsItsOwnProcessorAndLeavingFreesIt)
{
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    AudioEffectStruct* gain = Keep("gain", AudioEffectStruct_Create(AUDIO_EFFECT_GAIN, nullptr));
    bus->SetEffect(2, gain);
    bus->SetEffect(5, gain);
    Audio_GetMainBus()->SetEffect(0, gain);
    // Ids are listed in order of placement, so entries 0, 1 and 2 belong to slot 2, slot 5 and the
    // main bus.
    ASSERT_EQ(gain->GetProcessorIds().size(), 3u);
    EXPECT_EQ(LayerSlot(bus, 2), gain->GetProcessorIds()[0]);
    EXPECT_EQ(LayerSlot(bus, 5), gain->GetProcessorIds()[1]);
    EXPECT_EQ(LayerSlot(Audio_GetMainBus(), 0), gain->GetProcessorIds()[2]);
    EXPECT_EQ(bus->GetEffect(2), gain);
    gain->SetParameter(1, 3.0);
    for (int32_t id : gain->GetProcessorIds()) EXPECT_EQ(dynamic_cast<GainEffect*>(Processor(id).get())->Target(), 3.0) << "one write reaches all";

    // Read before the slot is cleared, because afterwards the slot answers -1 and the id could not
    // be looked up.
    const int32_t inSlot2 = LayerSlot(bus, 2);
    bus->SetEffect(2, nullptr);
    EXPECT_EQ(LayerSlot(bus, 2), -1);
    EXPECT_EQ(bus->GetEffect(2), nullptr);
    EXPECT_EQ(Processor(inSlot2), nullptr) << "freed with the slot";
    EXPECT_EQ(gain->GetProcessorIds().size(), 2u);

    const int32_t inSlot5 = LayerSlot(bus, 5);
    bus->SetEffect(5, gain);
    EXPECT_EQ(Processor(inSlot5), nullptr) << "a placement over itself replaces its processor";
    // The replaced id leaves the list and the new one joins at its end. The list is now the main
    // bus's processor followed by slot 5's, still two entries.
    EXPECT_EQ(LayerSlot(bus, 5), gain->GetProcessorIds().back());

    bus->SetEffect(8, gain);
    bus->SetEffect(-1, gain);
    EXPECT_EQ(gain->GetProcessorIds().size(), 2u) << "slots outside 0 to 7 make nothing";
    Audio_GetMainBus()->SetEffect(0, nullptr);
}

// Each instance is a plain function whose address fits the isKind column. A null processor gives
// false.
template <typename T> bool IsA(const AudioEffect* processor) { return dynamic_cast<const T*>(processor) != nullptr; }

TEST_F(AudioStructTest, EveryKindPlacedInASlotGetsAProcessorOfThatKind)
{
    struct Case {
        int32_t kind;
        bool (*isKind)(const AudioEffect*);
    };
    const Case cases[] = {
        {AUDIO_EFFECT_BITCRUSHER, IsA<BitcrusherEffect>}, {AUDIO_EFFECT_DELAY, IsA<DelayEffect>},   {AUDIO_EFFECT_GAIN, IsA<GainEffect>},
        {AUDIO_EFFECT_HPF2, IsA<HPF2Effect>},             {AUDIO_EFFECT_LPF2, IsA<LPF2Effect>},     {AUDIO_EFFECT_REVERB1, IsA<Reverb1Effect>},
        {AUDIO_EFFECT_TREMOLO, IsA<TremoloEffect>},       {AUDIO_EFFECT_PEAKEQ, IsA<PeakEQEffect>}, {AUDIO_EFFECT_HISHELF, IsA<HiShelfEffect>},
        {AUDIO_EFFECT_LOSHELF, IsA<LoShelfEffect>},       {AUDIO_EFFECT_EQ, IsA<EQEffect>},         {AUDIO_EFFECT_COMPRESSOR, IsA<CompressorEffect>},
    };
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    for (const Case& c : cases) {
        // Each round places its effect over the one before in the same slot, and the bus is the
        // only holder of the new struct.
        bus->SetEffect(0, AudioEffectStruct_Create(c.kind, nullptr));
        const std::shared_ptr<AudioEffect> processor = Processor(LayerSlot(bus, 0));
        ASSERT_NE(processor, nullptr) << c.kind;
        EXPECT_TRUE(c.isKind(processor.get())) << c.kind;
    }
}

TEST_F(AudioStructTest, ABusKeepsItsEffectsAlive)
{
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    // Not held by name on purpose: the slot is its only holder, so surviving the first collection
    // proves that the bus marks its effects.
    AudioEffectStruct* delay = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, nullptr);
    bus->SetEffect(3, delay);
    CWeakRef* watch = Watch(delay);
    GC_Collect();
    EXPECT_TRUE(IsAlive(watch));
    bus->SetEffect(3, nullptr);
    GC_Collect();
    EXPECT_FALSE(IsAlive(watch));
}

TEST_F(AudioStructTest, ACollectedBusDestroysItsLayerBusAndItsEmittersGoToTheMainBus)
{
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    // Copied while the struct is alive; after the collection only the id may be used, not the
    // pointer.
    const int32_t busId = bus->GetBusId();
    const int32_t emitter = Audio_EmitterCreate();
    Audio_EmitterSetBus(emitter, bus);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), bus);
    EXPECT_EQ(Audio_BusGetEmitterIds(bus), std::vector<int32_t>{emitter});
    Drop("bus");
    // No collector thread is started here, so the layer bus is gone right after the collection,
    // without waiting for a tick.
    GC_Collect();
    EXPECT_FALSE(LayerHasBus(busId));
    EXPECT_EQ(Audio_FindBusStruct(busId), nullptr);
    EXPECT_EQ(Audio_EmitterGetBus(emitter), Audio_GetMainBus());
}

// The collector's thread neither calls the layer nor touches the map; the
// next tick, or the next look-up of a bus by id, destroys the bus.
TEST_F(AudioStructTest, ABusFreedOnTheCollectorsThreadIsDestroyedByTheMainThread)
{
    for (const bool byTick : {true, false}) {
        GC_StartThread();
        // Nothing holds this bus, and the emitter routed to it does not count as a holder, so the
        // collection below frees it.
        AudioBusStruct* bus = Audio_BusCreate();
        const int32_t busId = bus->GetBusId();
        const int32_t emitter = Audio_EmitterCreate();
        Audio_EmitterSetBus(emitter, bus);
        CWeakRef* watch = Watch(bus);
        GC_RunCollection(-1);
        // The collection runs on the other thread; the checks below mean something only once it
        // has finished.
        GC_WaitForThread();
        ASSERT_FALSE(IsAlive(watch));
        // This asks the layer directly by id. Audio_FindBusStruct or Audio_EmitterGetBus in its
        // place would destroy the bus while looking it up.
        EXPECT_TRUE(LayerHasBus(busId)) << "not destroyed on the collector's thread";
        if (byTick) {
            Audio_Tick();
            EXPECT_FALSE(LayerHasBus(busId));
            EXPECT_EQ(Audio_FindBusStruct(busId), nullptr);
        } else {
            // The look-up has to come before the layer check, since in this round it is what
            // destroys the bus.
            EXPECT_EQ(Audio_EmitterGetBus(emitter), Audio_GetMainBus()) << "never the freed struct";
            EXPECT_FALSE(LayerHasBus(busId));
        }
        Audio_EmitterFree(emitter);
        GC_StopThread();
    }
}

// Shutdown and late collection must stay quiet, and a bus of a layer that
// has quit is none of the next layer's.
TEST_F(AudioStructTest, ABusLeftFromALayerThatQuitTouchesNothingAndSaysNothing)
{
    struct Case {
        bool threaded;
        bool collectedAfterRestart;
    };
    // The four cases cross two choices: whether a collector thread runs, and whether the old bus
    // is collected while no layer exists or when a new one is already running.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        if (c.threaded) GC_StartThread();
        Keep("old", Audio_BusCreate());
        Audio_Quit();
        // Capturing starts after the quit, so what counts is the output of the restart, the
        // collection and the tick.
        ConsoleCapture capture;
        if (c.collectedAfterRestart) Audio_Init();
        Drop("old");
        if (c.threaded) GC_RunCollection(-1);
        GC_Collect();
        if (!c.collectedAfterRestart) Audio_Init();
        AudioBusStruct* current = Keep("current", Audio_BusCreate());
        // The tick handles what the collector's thread left behind, so a leftover of the old layer
        // would show here, as output or as the loss of the current bus.
        Audio_Tick();
        EXPECT_EQ(capture.Output(), "") << c.threaded << c.collectedAfterRestart;
        EXPECT_TRUE(LayerHasBus(current->GetBusId()));
        // Also reached in the rounds that started no thread, where it must do nothing.
        GC_StopThread();
    }
}

// Freed emitters stay attached to the main bus, but are no longer routed.
TEST_F(AudioStructTest, TheEmittersOfABusAreTheActiveOnesInIdOrder)
{
    const int32_t first = Audio_EmitterCreate();
    const int32_t second = Audio_EmitterCreate();
    const int32_t third = Audio_EmitterCreate();
    EXPECT_EQ(Audio_EmitterGetBus(first), Audio_GetMainBus()) << "a new emitter plays through the main bus";
    // Freeing the middle one leaves a gap between the ids, so the list must skip it and keep the
    // order of the others.
    Audio_EmitterFree(second);
    EXPECT_EQ(Audio_BusGetEmitterIds(Audio_GetMainBus()), (std::vector<int32_t>{first, third}));
    AudioBusStruct* bus = Keep("bus", Audio_BusCreate());
    EXPECT_EQ(Audio_BusGetEmitterIds(bus), std::vector<int32_t>{});
    Audio_EmitterSetBus(third, bus);
    // Clearing a bus sends its emitters back to the main bus; they are not left without one.
    Audio_BusClearEmitters(bus);
    EXPECT_EQ(Audio_EmitterGetBus(third), Audio_GetMainBus());
    Audio_EmitterFree(first);
    Audio_EmitterFree(third);
}

} // namespace audio_bus_test
