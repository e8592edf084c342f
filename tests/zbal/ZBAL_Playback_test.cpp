/*
 * Plays sounds through the public playback calls and checks what comes out of the mix, the log and
 * the event queues. A sound is created, given sample data and played; Mix then pulls frames from
 * the device by hand, and ZBAL_Tick turns what happened in the mix into end events, ramp steps and
 * state changes. That order matters, since an end or a played block is reported only after a mix
 * followed by a tick. Assets, emitters, voices and the log are shared within a test, so many steps
 * depend on the ones before.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioGroup.h"
#include "zbal/Mixer.h"
#include "zbal/SyncGroup.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/ZBAL_Queue.h"
#include "zbal/DecoderImages.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::ClockNs;
using zbaltest::LogLines;

// Looks through all captured lines for an exact match of level and text, line break included, so
// other lines around it do not matter.
bool Logged(int32_t level, const std::string& text)
{
    for (const auto& line : LogLines())
        if (line.first == level && line.second == text) return true;
    return false;
}

class Playback : public zbaltest::ZbalTest {
protected:
    // The base setup comes first, then the layer, because the device pointer exists only once the
    // context does. The last mix time is put back to 0 so that no earlier test's value carries
    // over.
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        device = AudioContext::GetCurrent()->GetDevice();
        g_LastMixTime = 0;
    }
    // A data-file sound of 16-bit mono samples at 48000 Hz, its data as a
    // group's WAV image.
    int32_t WavSound(const char* name, size_t frames, int16_t level = 8192, int32_t group = 0)
    {
        std::vector<uint8_t> samples(frames * 2);
        // The constant level makes the output easy to predict: 8192 of 32768 is 0.25, and 4096 is
        // 0.125.
        for (size_t i = 0; i < frames; ++i) std::memcpy(&samples[i * 2], &level, 2);
        const std::vector<uint8_t> wav = zbaltest::WavImage(zbaltest::Pcm(1, 48000, 16), samples);
        // The asset keeps a raw pointer into this image, so the bytes must outlive the sound. A
        // deque grows at the end without moving its elements, and the images stay until the
        // fixture goes.
        std::vector<uint8_t>& image = images.emplace_back(4 + wav.size());
        // The image starts with the WAV's length in four bytes, and the WAV itself follows at
        // offset 4.
        const uint32_t length = uint32_t(wav.size());
        std::memcpy(image.data(), &length, 4);
        std::memcpy(image.data() + 4, wav.data(), wav.size());
        const AudioAssetDesc desc = {name, nullptr, 0, 1.0f, group, 0, float(double(frames) / 48000.0)};
        int32_t index = -1;
        EXPECT_EQ(ZBAL_AudioCreate(&desc, &index), ZBAL_OK);
        AudioAsset* asset = Audio_GetAsset(index);
        // The image has to be attached before Prepare, which is given nothing but the asset.
        asset->dataImage = image.data();
        Prepare(asset);
        return index;
    }
    int32_t Play(int32_t sound, double priority = 1.0, int32_t mode = 0, int32_t emitter = -1)
    {
        AudioPlayParams play;
        play.sound = sound;
        play.priority = priority;
        play.mode = mode;
        play.emitter = emitter;
        uint32_t id = 0;
        // A refused start still returns ZBAL_OK. The refusal shows only in the id, which becomes
        // -1 once converted to a signed number.
        EXPECT_EQ(ZBAL_AudioPlay(&play, &id), ZBAL_OK);
        return int32_t(id);
    }
    // Runs the mixer by hand and gives the left channel. The default of 1600 frames is a thirtieth
    // of a second at 48000 Hz.
    std::vector<float> Mix(int32_t frames = 1600) { return zbaltest::MixLeft(device, frames); }
    ALCdevice_struct* device = nullptr;
    std::deque<std::vector<uint8_t>> images;
};

TEST_F(Playback, KindsGiveTheirFlagsAndHiddenSoundsAreNeitherCountedNorListed)
{
    struct Case {
        int32_t kind;
        bool streamed, compressed, decodeOnLoad, hidden;
    };
    // Kind 250 is not a special one and gets the same flags as kind 0.
    const Case cases[] = {{0, false, false, false, false},   {1, true, true, false, false},    {100, true, true, false, false},
                          {101, false, false, false, false}, {102, false, true, false, false}, {103, false, false, true, false},
                          {104, false, false, false, true},  {250, false, false, false, false}};
    for (const Case& c : cases) {
        const std::string name = "snd_" + std::to_string(c.kind);
        const AudioAssetDesc desc = {name.c_str(), nullptr, c.kind, 1.0f, 0, 0, 1.0f};
        int32_t index = -1;
        ASSERT_EQ(ZBAL_AudioCreate(&desc, &index), ZBAL_OK);
        const AudioAsset* asset = Audio_GetAsset(index);
        EXPECT_EQ(asset->streamed, c.streamed) << c.kind;
        EXPECT_EQ(asset->compressed, c.compressed) << c.kind;
        EXPECT_EQ(asset->decodeOnLoad, c.decodeOnLoad) << c.kind;
        EXPECT_EQ(asset->hidden, c.hidden) << c.kind;
    }
    int32_t count = 0;
    ZBAL_AudioGetNumAssets(&count);
    EXPECT_EQ(count, 7) << "kind 104 is not counted";
    std::vector<int32_t> ids(size_t(count), -1);
    ZBAL_AudioGetAssetIds(ids.data());
    // Eight sounds were made and kind 104 took index 6. Hiding it leaves a gap in the list; the
    // sound after it keeps index 7.
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 7}));
    uint32_t found = 0;
    EXPECT_EQ(ZBAL_AudioFind("snd_103", &found), ZBAL_OK);
    EXPECT_EQ(found, 5u);
    EXPECT_EQ(ZBAL_AudioFind("buffer sound: 100000", &found), ZBAL_INVALID_VALUE);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Name did not map to an existing audio asset\n");
}

TEST_F(Playback, ASlotFreedWithItsNameKeptCannotBeFilledAgain)
{
    const AudioAssetDesc desc = {"snd_a", nullptr, 0, 1.0f, 0, 0, 1.0f};
    int32_t index = -1;
    ASSERT_EQ(ZBAL_AudioCreate(&desc, &index), ZBAL_OK);
    // Drops only the asset and leaves its name behind, so the next create finds the name's index
    // already known and must refuse it.
    Audio_DataAssets()[size_t(index)].reset();
    EXPECT_EQ(ZBAL_AudioCreate(&desc, &index), ZBAL_FAILED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio index already contains asset data\n");
}

TEST_F(Playback, LoopPointsAreClippedWithTheirWarningsAndNeedADuration)
{
    const int32_t sound = WavSound("snd_loop", 48000);
    struct Case {
        bool end;
        double asked;
        double stored;
        const char* warning;
    };
    // The cases build on each other. The end is first set to 0.5, which is why a start of 0.75 is
    // cut to 0.5; the start then falls to 0, and the end is cut to the sound's duration of one
    // second.
    const Case cases[] = {
        {true, 0.5, 0.5, nullptr},
        {false, 0.75, 0.5, "Warning: Loop start (0.750000) was clipped to 0.500000 as it cannot be greater than the loop end (0.500000)\n"},
        {false, -1.0, 0.0, "Warning: Loop start was clipped to 0.000000 as it cannot be negative (-1.000000)\n"},
        {true, 2.0, 1.0, "Warning: Loop end (2.000000) was clipped to 1.000000 as it cannot be greater than the duration\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a warning from the case before cannot satisfy the check or
        // spoil the test for silence.
        LogLines().clear();
        EXPECT_EQ(c.end ? ZBAL_LoopSetEnd(sound, c.asked) : ZBAL_LoopSetStart(sound, c.asked), ZBAL_OK);
        double stored = -1;
        c.end ? ZBAL_LoopGetEnd(sound, &stored) : ZBAL_LoopGetStart(sound, &stored);
        EXPECT_DOUBLE_EQ(stored, c.stored) << c.asked;
        if (c.warning != nullptr) EXPECT_TRUE(Logged(3, c.warning)) << c.warning;
        else EXPECT_TRUE(LogLines().empty());
    }
    const AudioAssetDesc unknown = {"snd_unknown", nullptr, 0, 1.0f, 0, 0, 0.0f};
    int32_t index = -1;
    ASSERT_EQ(ZBAL_AudioCreate(&unknown, &index), ZBAL_OK);
    EXPECT_EQ(ZBAL_LoopSetEnd(index, 0.5), ZBAL_FAILED);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio asset did not have a valid duration\n");
    // The refused call must leave the loop end as it was.
    EXPECT_EQ(Audio_GetAsset(index)->loopEnd, 0.0);
}

TEST_F(Playback, ASoundPlaysUnplacedAtHalfPowerOnEachSideAndEndsOnItsTick)
{
    // 800 frames fill half of the 1600-frame mix, so one block shows both the tone and the silence
    // after it.
    const int32_t sound = WavSound("snd_tone", 800);
    const int32_t instance = Play(sound);
    EXPECT_GE(instance, 400001);
    uint8_t playing = 0;
    ZBAL_AudioIsPlaying(instance, &playing);
    EXPECT_EQ(playing, 1) << "pending counts as playing";
    const std::vector<float> left = Mix();
    // 0.25 divided by the square root of 2 is about 0.177: a mono sound with no position is shared
    // between both sides at equal power.
    EXPECT_NEAR(left[10], 0.25f / std::sqrt(2.0f), 1e-5f);
    EXPECT_EQ(left[900], 0.0f);
    // The sound ran out during the mix, but its end event is collected after a tick.
    ZBAL_Tick();
    SoundEndRecord record{};
    ASSERT_EQ(ZBAL_AudioGetNextEndEvent(&record), ZBAL_OK);
    EXPECT_EQ(record.instanceId, instance);
    EXPECT_EQ(record.assetId, sound);
    EXPECT_FALSE(record.wasStopped);
    ZBAL_AudioIsPlaying(instance, &playing);
    EXPECT_EQ(playing, 0);
    // The only event was taken above, so the queue now reports that nothing is pending.
    EXPECT_EQ(ZBAL_AudioGetNextEndEvent(&record), ZBAL_NOTHING_PENDING);
}

// With every voice busy a request wins a voice only above the lowest
// priority; a fading voice is the first taken.
TEST_F(Playback, AFullTableStealsTheLowestPriorityAndAFadingVoiceFirst)
{
    const int32_t sound = WavSound("snd_long", 48000);
    std::vector<int32_t> instances;
    // Fills all 128 voices at one priority. The later requests can then succeed only by taking a
    // voice from a sound.
    for (int i = 0; i < 128; ++i) instances.push_back(Play(sound, 5.0));
    // An equal priority is not enough to take a voice; the next request, at 6.0, is above 5.0 and
    // wins one.
    EXPECT_EQ(Play(sound, 5.0), -1) << "no lower priority";
    const int32_t stolen = Play(sound, 6.0);
    EXPECT_GT(stolen, 0);
    uint8_t playing = 1;
    ZBAL_AudioIsPlaying(instances[0], &playing);
    EXPECT_EQ(playing, 0) << "the first of the lowest";
    // The voices are mixed once before the stop, so the stopped sound is already being heard and
    // has something to fade.
    Mix();
    ZBAL_AudioStop(instances[5]);
    ZBAL_AudioIsPlaying(instances[5], &playing);
    EXPECT_EQ(playing, 0) << "a fading sound is not playing";
    EXPECT_GT(Play(sound, -100.0), 0) << "the fading voice takes any priority";
}

TEST_F(Playback, GainPitchAndPositionCallsClampWhatTheyAreGiven)
{
    const int32_t sound = WavSound("snd_gain", 48000);
    const int32_t instance = Play(sound);
    Mix();
    EXPECT_EQ(ZBAL_AudioSetGain(instance, -0.5f, 0), ZBAL_OK);
    float gain = -1;
    ZBAL_AudioGetGain(instance, &gain);
    EXPECT_EQ(gain, 0.0f);
    ZBAL_AudioSetGain(instance, 1.0f, 500);
    // 250000000 ns is 250 ms, half of the 500 ms ramp from 0 to 1, so the gain should be 0.5. The
    // tick applies it.
    ClockNs() += 250000000;
    ZBAL_Tick();
    ZBAL_AudioGetGain(instance, &gain);
    EXPECT_NEAR(gain, 0.5f, 1e-3f) << "half way through the ramp";

    LogLines().clear();
    EXPECT_EQ(ZBAL_AudioSetPitch(instance, 0.0f), ZBAL_OK);
    float pitch = 0;
    ZBAL_AudioGetPitch(instance, &pitch);
    // Two limits are at work. The instance keeps the smallest positive normal float, while the
    // warning names the source's own floor of 1/256, printed as 0.003906.
    EXPECT_EQ(pitch, FLT_MIN);
    EXPECT_TRUE(Logged(3, "Warning: Source pitch was clipped to 0.003906\n"));

    int32_t queue = -1;
    ZBAL_QueueCreate(2, 48000, 0, 1, &queue);
    EXPECT_EQ(ZBAL_AudioSetPlaybackPosition(queue, 0.1f), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio queues do not support seek operations\n");
    // The sound lasts one second, so valid positions run from 0 up to but not including 1.0.
    EXPECT_EQ(ZBAL_AudioSetPlaybackPosition(sound, 1.0f), ZBAL_INVALID_VALUE) << "exactly the duration";
    // The id is the asset's and not an instance's; the position is stored there and read back from
    // it.
    EXPECT_EQ(ZBAL_AudioSetPlaybackPosition(sound, 0.25f), ZBAL_OK);
    float position = 0;
    ZBAL_AudioGetPlaybackPosition(sound, &position);
    EXPECT_EQ(position, 0.25f);
}

TEST_F(Playback, AStartThatCannotBeMadeSaysWhy)
{
    int32_t group = -1;
    // The default group is created first to take index 0, so audiogroup1 becomes group 1, the
    // number in the error text.
    ZBAL_GroupCreate("audiogroup_default", "", &group);
    ZBAL_GroupCreate("audiogroup1", "audiogroup1.dat", &group);
    const int32_t unloaded = WavSound("snd_far", 4800, 8192, group);
    const int32_t sound = WavSound("snd_near", 4800);
    int32_t emitter = -1;
    ZBAL_EmitterCreate(&emitter);
    // Creating and freeing leaves slot 0 present but inactive. That is a different error from
    // index 7, which was never made.
    ZBAL_EmitterFree(emitter);
    struct Case {
        int32_t sound, mode, emitter;
        const char* error;
    };
    const Case cases[] = {{unloaded, 0, -1, "Error: Audio group for snd_far (1) is not loaded\n"},
                          {sound, 2, emitter, "Error: Emitter 0 is inactive\n"},
                          {sound, 2, 7, "Error: No emitter found for index 7\n"}};
    for (const Case& c : cases) {
        LogLines().clear();
        // Play also expects ZBAL_OK, so these failures are visible only as an id of -1 and a
        // level-2 log line.
        EXPECT_EQ(Play(c.sound, 1.0, c.mode, c.emitter), -1);
        EXPECT_TRUE(Logged(2, c.error)) << c.error;
    }
    int32_t position = -1;
    const int32_t sync = [] {
        int32_t index = -1;
        ZBAL_SyncGroupCreate(0, &index);
        return index;
    }();
    // Adding to a sync group reports the same unloaded group through its result code and last
    // message.
    EXPECT_EQ(ZBAL_SyncGroupAddSound(sync, unloaded, &position), ZBAL_INVALID_OPERATION);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Audio group for asset has not been loaded\n");
}

TEST_F(Playback, EmittersComeBackWithTheirDefaultsAndTheListenerIsOne)
{
    int32_t first = -1, again = -1;
    ZBAL_EmitterCreate(&first);
    ZBAL_EmitterSetPitch(first, -1.0);
    float pitch = 1;
    ZBAL_EmitterGetPitch(first, &pitch);
    EXPECT_EQ(pitch, 0.0f);
    ZBAL_EmitterFree(first);
    ZBAL_EmitterCreate(&again);
    // The freed slot is used again, which makes the checks below meaningful: the pitch of 0 set
    // earlier must have gone back to 1.
    EXPECT_EQ(again, first);
    const AudioEmitter* emitter = Audio_GetEmitter(again);
    EXPECT_EQ(emitter->referenceDistance, 100.0f);
    EXPECT_EQ(emitter->maxDistance, 100000.0f);
    EXPECT_EQ(emitter->pitch, 1.0f);
    int32_t bus = -1;
    ZBAL_EmitterGetBus(again, &bus);
    EXPECT_EQ(bus, 0);
    float gain = 0;
    EXPECT_EQ(ZBAL_ListenerGetGain(1, &gain), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index did not map to an existing audio listener\n");
    double db = 0;
    // Twenty times the base-10 logarithm of 0.5 is about -6.0206.
    ZBAL_LinToDb(0.5, &db);
    EXPECT_NEAR(db, -6.0206, 1e-4);
    // Zero is accepted and gives minus infinity, while a negative input gives NaN. Callers must be
    // ready for both.
    EXPECT_EQ(ZBAL_LinToDb(0.0, &db), ZBAL_OK);
    EXPECT_TRUE(std::isinf(db) && db < 0);
    ZBAL_LinToDb(-1.0, &db);
    EXPECT_TRUE(std::isnan(db));
    EXPECT_EQ(ZBAL_EngineSetFalloffModel(9), ZBAL_INVALID_VALUE);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Value does not map to an audio falloff model\n");
}

TEST_F(Playback, BufferSoundsQueuesAndStreamsAreMadeAndFreed)
{
    std::vector<uint8_t> samples(22050, 0x80);
    int32_t first = -1, second = -1;
    ASSERT_EQ(ZBAL_BufferSoundCreate(samples.data(), 4, 1, 22050, 0, 22050, 0, &first), ZBAL_OK);
    float seconds = 0;
    ZBAL_AudioGetDuration(first, &seconds);
    // One byte per frame: 22050 bytes at 22050 Hz make one second.
    EXPECT_FLOAT_EQ(seconds, 1.0f);
    int32_t buffer = -1;
    ASSERT_EQ(ZBAL_BufferSoundFree(first, &buffer), ZBAL_OK);
    // Freeing hands back the buffer number given at creation, so the caller can tell which buffer
    // the sound came from.
    EXPECT_EQ(buffer, 4);
    ASSERT_EQ(ZBAL_BufferSoundCreate(samples.data(), 5, 2, 22050, 0, 22051, 0, &second), ZBAL_OK);
    EXPECT_EQ(second, first) << "the freed id comes back";
    ZBAL_AudioGetDuration(second, &seconds);
    EXPECT_FLOAT_EQ(seconds, float(11025) / 22050.0f) << "a trailing part frame is left out";

    LogLines().clear();
    int32_t queue = -1;
    ASSERT_EQ(ZBAL_QueueCreate(2, 48000, 0, 1, &queue), ZBAL_OK);
    EXPECT_TRUE(Logged(5, "create queue 200000\n"));
    // A queue can be played only once it holds a block, so this start fails before anything is
    // queued.
    EXPECT_EQ(Play(queue), -1);
    EXPECT_TRUE(Logged(2, "Error: Audio queue has no queued buffers\n"));
    // 480 mono 16-bit samples are 960 bytes, or 10 ms at the queue's 48000 Hz.
    std::vector<int16_t> block(480, 16384);
    uint32_t voice = 0;
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(ZBAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), uint32_t(10 + i), 0, int64_t(block.size() * 2), &voice), ZBAL_OK);
    EXPECT_GT(Play(queue), 0);
    LogLines().clear();
    EXPECT_EQ(Play(queue), -1);
    EXPECT_TRUE(Logged(2, "Error: Can only play one instance of each audio queue\n"));
    // Exactly one block's worth of frames, so block 10 is used up and block 11 has not begun. The
    // tick then yields a single event.
    Mix(480);
    ZBAL_Tick();
    int32_t events = 0;
    ZBAL_QueueGetNumEvents(&events);
    ASSERT_EQ(events, 1);
    ASSERT_EQ(ZBAL_QueueFree(queue), ZBAL_OK);
    ZBAL_QueueGetNumEvents(&events);
    // The played block's event was not read yet and must survive the free, which adds a second one
    // for block 11.
    ASSERT_EQ(events, 2);
    // The call that fills the list is given no length, so the caller sizes it from the event
    // count.
    std::vector<AudioQueueEvent> list(2);
    ZBAL_QueueGetEvents(list.data());
    EXPECT_EQ(list[0].bufferId, 10);
    EXPECT_EQ(list[0].shutdown, 0);
    EXPECT_EQ(list[1].bufferId, 11);
    EXPECT_EQ(list[1].shutdown, 1) << "freeing reports the unplayed block";
    EXPECT_EQ(ZBAL_StreamFree(300004), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index did not map to an existing audio stream\n");
}

// The engine buffer a buffer sound came from may be resized or freed while
// the sound plays: the sound plays its own copy (the sanitized suite sees
// any read of the old memory).
TEST_F(Playback, ABufferSoundPlaysOnAfterItsSourceMemoryIsGone)
{
    // Held through a pointer so that the reset below really frees the memory before the first mix.
    auto samples = std::make_unique<std::vector<int16_t>>(4800, int16_t(8192));
    int32_t sound = -1;
    ASSERT_EQ(ZBAL_BufferSoundCreate(reinterpret_cast<const uint8_t*>(samples->data()), 1, 2, 48000, 0, 9600, 0, &sound), ZBAL_OK);
    const int32_t instance = Play(sound);
    samples.reset();
    const std::vector<float> left = Mix();
    EXPECT_NEAR(left[100], 0.25f / std::sqrt(2.0f), 1e-5f);
    EXPECT_GE(instance, 400001);
}

// Tracks start in the same mix block; a paused group stops at once.
TEST_F(Playback, ASyncGroupStartsItsTracksTogetherAndRefusesNewOnesWhilePlaying)
{
    const int32_t a = WavSound("snd_a", 48000, 4096);
    const int32_t b = WavSound("snd_b", 48000, 4096);
    int32_t group = -1, position = -1;
    ZBAL_SyncGroupCreate(0, &group);
    ZBAL_SyncGroupAddSound(group, a, &position);
    ZBAL_SyncGroupAddSound(group, b, &position);
    EXPECT_EQ(position, 1);
    ASSERT_EQ(ZBAL_SyncGroupPlay(group), ZBAL_OK);
    const std::vector<float> left = Mix();
    // Each track gives 0.125 over the square root of 2, about 0.088. The sum of about 0.177 in
    // frame 0 is reached only if neither track starts late.
    EXPECT_NEAR(left[0], 2 * (0.125f / std::sqrt(2.0f)), 1e-5f) << "both from the first frame";
    LogLines().clear();
    ZBAL_SyncGroupAddSound(group, a, &position);
    EXPECT_TRUE(Logged(2, "Error: Cannot add assets to a sync group that isn't stopped\n"));
    // The pause comes first on purpose: a paused group has nothing to fade, so the stop takes
    // effect without a further mix or tick.
    ZBAL_SyncGroupPause(group);
    ZBAL_SyncGroupStop(group);
    uint8_t playing = 1;
    ZBAL_SyncGroupIsPlaying(group, &playing);
    EXPECT_EQ(playing, 0) << "stopped at once, not fading";
}

TEST_F(Playback, LoopCallsOnAFadingOrFreeInstanceDoNothingAndAQueueNeverLoops)
{
    const int32_t sound = WavSound("snd_fade", 48000);
    const int32_t instance = Play(sound);
    Mix();
    // Looked up before the stop and then used directly, so the loop setters are tried on an
    // instance that is already fading.
    AudioNoise* noise = Audio_FindNoise(uint32_t(instance));
    ZBAL_AudioStop(instance);
    LogLines().clear();
    // Both values lie outside the one-second sound and would bring a clipping warning if they were
    // looked at, so an empty log shows the calls return first.
    SetLoopStart(noise, -1.0);
    SetLoopEnd(noise, 5.0);
    SetLoopState(noise, true);
    EXPECT_TRUE(LogLines().empty()) << "a fading instance takes no loop call";
    EXPECT_FALSE(noise->loop);
    EXPECT_EQ(noise->loopStart, 0.0);

    int32_t queue = -1;
    ZBAL_QueueCreate(2, 48000, 0, 1, &queue);
    std::vector<int16_t> block(480, 100);
    uint32_t voice = 0;
    ZBAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), 1, 0, int64_t(block.size() * 2), &voice);
    AudioPlayParams play;
    play.sound = queue;
    // A loop is asked for explicitly; the queue's instance must still come out without one.
    play.loop = true;
    uint32_t id = 0;
    ZBAL_AudioPlay(&play, &id);
    EXPECT_FALSE(Audio_FindNoise(id)->loop);
}

// Until a falloff model is chosen a placed sound has no distance model, so
// it is heard whole however far it is.
TEST_F(Playback, APlacedSoundIsUnattenuatedUntilAFalloffModelIsChosen)
{
    const int32_t sound = WavSound("snd_far_away", 48000);
    AudioPlayParams play;
    play.sound = sound;
    play.mode = 1;
    // A thousand times the reference distance, so any distance model in force would cut the gain
    // heavily.
    play.x = 1000.0f;
    play.falloffReference = 1.0f;
    play.falloffMaximum = 100000.0f;
    uint32_t id = 0;
    ZBAL_AudioPlay(&play, &id);
    const ALsource* source = AL_FindSource(AudioContext::GetCurrent(), Audio_FindNoise(id)->Source());
    EXPECT_EQ(source->distanceModel, 0u);
    // Model 2 maps to the clamped inverse distance model. The second play reuses the variable, so
    // the check looks at the new instance's source.
    ZBAL_EngineSetFalloffModel(2);
    ZBAL_AudioPlay(&play, &id);
    EXPECT_EQ(AL_FindSource(AudioContext::GetCurrent(), Audio_FindNoise(id)->Source())->distanceModel, AL_INVERSE_DISTANCE_CLAMPED);
}

TEST_F(Playback, APlayedBlockWhoseBufferSoundWentIsStillReported)
{
    int32_t queue = -1;
    ZBAL_QueueCreate(2, 48000, 0, 1, &queue);
    std::vector<int16_t> block(480, 100);
    uint32_t voice = 0;
    ZBAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), 7, 0, int64_t(block.size() * 2), &voice);
    EXPECT_GT(Play(queue), 0);
    int32_t buffer = 0;
    // Queueing the block made a buffer sound behind it, the first in this test, so its id is the
    // base. Freeing it takes away the record that ties the block to buffer 7.
    ASSERT_EQ(ZBAL_BufferSoundFree(kBufferSoundIdBase, &buffer), ZBAL_OK);
    Mix(480);
    ZBAL_Tick();
    std::vector<AudioQueueEvent> events(1);
    int32_t count = 0;
    ZBAL_QueueGetNumEvents(&count);
    ASSERT_EQ(count, 1);
    ZBAL_QueueGetEvents(events.data());
    EXPECT_EQ(events[0].queueId, queue);
    // The queue is still known, but number 7 can no longer be found. The event comes through with
    // -1 so that the played block is not lost.
    EXPECT_EQ(events[0].bufferId, -1);
}

TEST_F(Playback, ASyncGroupTakesNewTracksWhileItFadesOut)
{
    const int32_t a = WavSound("snd_stem", 48000, 4096);
    int32_t group = -1, position = -1;
    ZBAL_SyncGroupCreate(0, &group);
    ZBAL_SyncGroupAddSound(group, a, &position);
    ZBAL_SyncGroupPlay(group);
    // The track has to be sounding first; the stop then starts a fade and leaves the group in its
    // stopping state.
    Mix();
    ZBAL_SyncGroupStop(group);
    EXPECT_EQ(SyncGroup_Get(group)->State(), SyncGroup::kStopping);
    LogLines().clear();
    ZBAL_SyncGroupAddSound(group, a, &position);
    EXPECT_EQ(position, 1);
    EXPECT_TRUE(LogLines().empty());
    // The mix carries the fade to its end, and the tick lets the group notice it and become
    // stopped.
    Mix();
    ZBAL_Tick();
    EXPECT_EQ(SyncGroup_Get(group)->State(), SyncGroup::kStopped) << "the fade ended";
}

TEST_F(Playback, ANewVoiceCountStopsEverySoundAndStartsTheVoicesAgain)
{
    const int32_t sound = WavSound("snd_count", 48000);
    const int32_t before = Play(sound);
    LogLines().clear();
    ASSERT_EQ(ZBAL_EngineSetNumVoices(16), ZBAL_OK);
    EXPECT_TRUE(Logged(4, "Setting audio channel count to 16\n"));
    SoundEndRecord record{};
    ASSERT_EQ(ZBAL_AudioGetNextEndEvent(&record), ZBAL_OK);
    EXPECT_EQ(record.instanceId, before);
    // Unlike a sound that ran out, one cut off by the voice change is marked as stopped.
    EXPECT_TRUE(record.wasStopped);
    const int32_t after = Play(sound);
    // Voices are numbered from 0 again, but instance ids are not, so an old id cannot be mistaken
    // for a new sound.
    EXPECT_GT(after, before) << "instance ids go on";
    EXPECT_EQ(Audio_FindNoise(uint32_t(after))->voiceIndex, 0) << "voices start again at 0";
    EXPECT_EQ(ZBAL_VoiceSourceCount(), 16);
}

// A pause silences a sound, by its instance or by its asset, and
// the calls on everything hold and release every voice.
TEST_F(Playback, PausedSoundsAreSilentAndPlayAgainOnResume)
{
    const int32_t sound = WavSound("snd_held", 48000);
    const int32_t instance = Play(sound);
    EXPECT_NE(Mix()[10], 0.0f);
    uint8_t paused = 0;
    // Puts three ways of pausing into one table. The calls on everything take no id, so lambdas
    // that ignore theirs give them the same signature.
    const struct {
        ZBAL_Result (*pause)(int32_t);
        ZBAL_Result (*resume)(int32_t);
        int32_t id;
    } ways[] = {{&ZBAL_AudioPause, &ZBAL_AudioResume, instance},
                {&ZBAL_AudioPause, &ZBAL_AudioResume, sound},
                {[](int32_t) { return ZBAL_AudioPauseAll(); }, [](int32_t) { return ZBAL_AudioResumeAll(); }, -1}};
    // With the mix above, the loop asks for at most seven blocks of 1600 frames, 11200 in all. The
    // 48000-frame sound cannot end meanwhile, so silence can only come from the pause.
    for (const auto& way : ways) {
        ASSERT_EQ(way.pause(way.id), ZBAL_OK) << way.id;
        ASSERT_EQ(ZBAL_AudioIsPaused(instance, &paused), ZBAL_OK);
        EXPECT_EQ(paused, 1) << way.id;
        EXPECT_EQ(Mix()[10], 0.0f) << way.id;
        ASSERT_EQ(way.resume(way.id), ZBAL_OK) << way.id;
        // The state is read through the instance after the pause and through the asset after the
        // resume, so both kinds of id are covered.
        ASSERT_EQ(ZBAL_AudioIsPaused(sound, &paused), ZBAL_OK);
        EXPECT_EQ(paused, 0) << way.id;
        EXPECT_NE(Mix()[10], 0.0f) << way.id;
    }
    EXPECT_EQ(ZBAL_AudioIsPaused(instance + 1, &paused), ZBAL_INVALID_INSTANCE);
}

// An emitter keeps what it is given until it is freed; after that every
// call on its index says there is none.
TEST_F(Playback, AnEmittersPlaceAndGainRoundTripUntilItIsFreed)
{
    int32_t id = -1;
    ASSERT_EQ(ZBAL_EmitterCreate(&id), ZBAL_OK);
    ZBAL_EmitterSetPosition(id, 10.0, -20.0, 0.5);
    ZBAL_EmitterSetVelocity(id, 1.0, 2.0, 3.0);
    // A fade time of 0 applies the gain at once, so it can be read back without a tick.
    ZBAL_EmitterSetGain(id, -2.0, 0);
    float position[3] = {}, velocity[3] = {}, gain = 1;
    ZBAL_EmitterGetPosition(id, position);
    ZBAL_EmitterGetVelocity(id, velocity);
    ZBAL_EmitterGetGain(id, &gain);
    // These numbers are exact in a float, so passing them in as doubles loses nothing and plain
    // equality is enough.
    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{10.0f, -20.0f, 0.5f}));
    EXPECT_EQ(std::vector<float>(velocity, velocity + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(gain, 0.0f) << "a gain below 0 is 0";
    uint8_t exists = 0;
    ZBAL_EmitterExists(id, &exists);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(ZBAL_EmitterFree(id), ZBAL_OK);
    ZBAL_EmitterExists(id, &exists);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(ZBAL_EmitterSetPosition(id, 0, 0, 0), ZBAL_INVALID_INDEX);
    EXPECT_STREQ(ZBAL_GetLastMessage(), "Index did not map to an existing audio emitter\n");
    EXPECT_EQ(ZBAL_EmitterGetGain(id, &gain), ZBAL_INVALID_INDEX);
    double linear = 0;
    // Ten to the power of -6.0206/20 is about 0.5, the reverse of the conversion to decibels.
    ZBAL_DbToLin(-6.0206, &linear);
    EXPECT_NEAR(linear, 0.5, 1e-5);
}

} // namespace
