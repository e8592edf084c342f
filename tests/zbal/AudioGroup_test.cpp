/*
 * Follows audio groups through load, play, unload and shutdown. A load starts work on a loader
 * thread, and only ZBAL_Tick turns the finished work into the loaded state; an unload fades the
 * group's voices, which mixing carries to silence, and a later tick completes it. Loaded ids and
 * released images come back through queues that the helpers here drain, so each look at a queue
 * also empties it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioGroup.h"
#include "zbal/AudioNoise.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/DecoderImages.h"
#include "zbal/ZbalFixture.h"

namespace audiogroup_test {

using zbaltest::LogLines;

// Level and text must match a whole line, newline included. Lines pile up until cleared, so a test
// clears them first when an earlier step could have logged the same text.
bool Logged(int32_t level, const std::string& text)
{
    for (const auto& line : LogLines())
        if (line.first == level && line.second == text) return true;
    return false;
}

int32_t StateOf(int32_t group)
{
    int32_t state = -1;
    ZBAL_GroupGetLoadState(group, &state);
    return state;
}

double ProgressOf(int32_t group)
{
    double progress = -1;
    ZBAL_GroupGetLoadProgress(group, &progress);
    return progress;
}

// Every id the loaded-ids queue gives until it is empty.
std::vector<int32_t> LoadedIds()
{
    // Reading takes the ids off the queue, so a bare call serves to discard what earlier steps
    // queued.
    std::vector<int32_t> ids;
    int32_t id = -1;
    while (ZBAL_GroupGetNextLoaded(&id) == ZBAL_OK) ids.push_back(id);
    return ids;
}

// False for a voice that has ended as well as for one playing normally, so a true result also
// shows that the voice is still alive.
bool Fades(int32_t voice)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->active && noise->instanceId == uint32_t(voice)) return noise->stopping;
    return false;
}

// The images are the test's own memory, lent to the layer by a load. A pointer coming out here
// means the layer has finished with that image.
std::vector<const uint8_t*> ReleasedData()
{
    std::vector<const uint8_t*> images;
    const uint8_t* image = nullptr;
    while (ZBAL_GroupGetNextReleasedData(&image) == ZBAL_OK) images.push_back(image);
    return images;
}

// Group 0 (the data file's), group 1 with one WAV sound whose image sits in
// a group file of the test's, and group 2 without sounds.
class Groups : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        int32_t id = -1;
        // The order matters: the tests name the groups by the literal ids 0, 1 and 2, and the ids
        // returned here are not checked.
        ZBAL_GroupCreate("audiogroup_default", "", &id);
        ZBAL_GroupCreate("audiogroup1", "audiogroup1.dat", &id);
        ZBAL_GroupCreate("audiogroup_empty", "audiogroup_empty.dat", &id);
        const AudioAssetDesc desc = {"snd_group", nullptr, 0, 1.0f, 1, 0, 1.0f};
        ASSERT_EQ(ZBAL_AudioCreate(&desc, &sound), ZBAL_OK);
        std::vector<uint8_t> samples(48000 * 2);
        // Only the high byte of each little-endian sample is set: 0x2000 is 8192, a steady quarter
        // of full scale, well over the 0.1 the tests listen for.
        for (size_t i = 0; i < samples.size(); i += 2) samples[i + 1] = 0x20;
        const std::vector<uint8_t> wav = zbaltest::WavImage(zbaltest::Pcm(1, 48000, 16), samples);
        // The image is 16 zero bytes, then the WAV's length in four bytes at offset 16, then the
        // WAV itself from offset 20.
        file.assign(16, 0);
        const uint32_t length = uint32_t(wav.size());
        file.insert(file.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
        file.insert(file.end(), wav.begin(), wav.end());
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        device = AudioContext::GetCurrent()->GetDevice();
    }
    void TearDown() override
    {
        ZBAL_Quit();
        // Quitting can release an image too. Draining it here, while `file` still exists, keeps a
        // stale pointer from showing up in the next test.
        ReleasedData();
        ZbalTest::TearDown();
    }
    ZBAL_Result Load()
    {
        // The sound is pointed at its length field, offset 16, before the loader starts and needs
        // it. An unload clears that pointer, so every load sets it again.
        EXPECT_EQ(ZBAL_GroupSetAssetData(1, 0, file.data() + 16), ZBAL_OK);
        return ZBAL_GroupLoad(1, file.data());
    }
    // Ticks until the loader is done and the tick has seen it (bounded: a
    // loader that never finishes fails the test rather than hanging it).
    void TickUntilLoaded()
    {
        for (int i = 0; i < 10000 && StateOf(1) == AudioGroup::kLoading; ++i) {
            ZBAL_Tick();
            // The state is read again after the tick, so no sleep follows the tick that finishes
            // the load.
            if (StateOf(1) == AudioGroup::kLoading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(StateOf(1), AudioGroup::kLoaded);
    }
    int32_t Play()
    {
        AudioPlayParams play;
        play.sound = sound;
        // Converted back to signed, this is -1, which the tests read as "nothing started".
        uint32_t id = uint32_t(-1);
        ZBAL_AudioPlay(&play, &id);
        return int32_t(id);
    }
    float Loudest()
    {
        float loudest = 0;
        // Mixing also moves the voices on by 1600 frames, so calling this for its side effect is
        // how a test lets a fade run out.
        for (const float sample : zbaltest::MixLeft(device, 1600)) loudest = std::max(loudest, sample);
        return loudest;
    }
    int32_t sound = -1;
    std::vector<uint8_t> file;
    ALCdevice_struct* device = nullptr;
};

TEST_F(Groups, TheDefaultGroupIsLoadedAtStartAndItsIdIsTheFirstLoaded)
{
    EXPECT_EQ(StateOf(0), AudioGroup::kLoaded);
    EXPECT_EQ(ProgressOf(0), 100.0);
    EXPECT_TRUE(Logged(5, "Audio group 0 -> Loaded\n"));
    EXPECT_EQ(LoadedIds(), std::vector<int32_t>{0});
    EXPECT_EQ(ZBAL_GroupUnload(0), ZBAL_INVALID_OPERATION) << "group 0 never unloads";
}

TEST_F(Groups, ALoadPreparesTheSoundsOnTheLoaderAndALaterTickMakesTheGroupLoaded)
{
    LoadedIds();
    LogLines().clear();
    ASSERT_EQ(Load(), ZBAL_OK);
    EXPECT_TRUE(Logged(5, "Audio group 1 -> Loading...\n"));
    // This holds even if the loader has already finished, since no tick has run yet; the checks up
    // to the first tick do not race with the thread.
    EXPECT_EQ(StateOf(1), AudioGroup::kLoading);
    EXPECT_EQ(ProgressOf(1), 0.0) << "nothing counts the loader's progress";
    EXPECT_EQ(Play(), -1) << "a loading group's sound does not start";
    EXPECT_TRUE(LoadedIds().empty()) << "only the tick finds the loader done";

    TickUntilLoaded();
    EXPECT_TRUE(Logged(5, "Audio group 1 -> Loaded\n"));
    EXPECT_EQ(ProgressOf(1), 100.0);
    EXPECT_EQ(LoadedIds(), std::vector<int32_t>{1}) << "queued once";
    EXPECT_GT(Play(), kInstanceIdBase);
    EXPECT_GT(Loudest(), 0.1f) << "the loader made the sound's buffer";
}

TEST_F(Groups, LoadsAndUnloadsTheStateDoesNotAllowAreRefused)
{
    LoadedIds();
    struct Case {
        const char* what;
        ZBAL_Result (*call)();
        const char* message;
    };
    // The calls are plain function pointers, so the lambdas capture nothing and cannot reach the
    // fixture's image; they pass null instead.
    const Case beforeLoading[] = {
        {"a group without sounds", [] { return ZBAL_GroupLoad(2, nullptr); }, "Failed to load audio group\n"},
        {"a group that does not exist", [] { return ZBAL_GroupLoad(9, nullptr); }, "Failed to load audio group\n"},
        {"an unload of a group not loaded", [] { return ZBAL_GroupUnload(1); }, "Failed to unload audio group\n"},
        {"an unload of a group that does not exist", [] { return ZBAL_GroupUnload(9); }, "Failed to unload audio group\n"},
    };
    for (const Case& c : beforeLoading) {
        EXPECT_EQ(c.call(), ZBAL_INVALID_OPERATION) << c.what;
        EXPECT_STREQ(ZBAL_GetLastMessage(), c.message) << c.what;
    }
    EXPECT_EQ(StateOf(2), AudioGroup::kUnloaded);

    ASSERT_EQ(Load(), ZBAL_OK);
    EXPECT_EQ(ZBAL_GroupUnload(1), ZBAL_INVALID_OPERATION) << "still loading";
    EXPECT_EQ(ZBAL_GroupLoad(1, file.data()), ZBAL_INVALID_OPERATION) << "loading twice";
    TickUntilLoaded();
    EXPECT_EQ(ZBAL_GroupLoad(1, file.data()), ZBAL_INVALID_OPERATION) << "already loaded";
    // One id for the one load that was accepted: the refused calls queued nothing.
    EXPECT_EQ(LoadedIds(), std::vector<int32_t>{1});
}

TEST_F(Groups, AnUnloadFadesTheGroupsSoundsAndEndsOnceTheyAreSilentThenTheGroupLoadsAgain)
{
    ASSERT_EQ(Load(), ZBAL_OK);
    TickUntilLoaded();
    LoadedIds();
    const int32_t voice = Play();
    ASSERT_GT(Loudest(), 0.1f);

    LogLines().clear();
    ASSERT_EQ(ZBAL_GroupUnload(1), ZBAL_OK);
    EXPECT_TRUE(Logged(5, "Audio group 1 -> Unloading...\n"));
    EXPECT_EQ(StateOf(1), AudioGroup::kUnloading) << "not loaded from the unload on";
    EXPECT_TRUE(Fades(voice)) << "faded, not cut";
    // Nothing has been mixed since the unload, so the fade has not moved and this tick cannot
    // finish it.
    ZBAL_Tick();
    EXPECT_EQ(StateOf(1), AudioGroup::kUnloading) << "its sound still fades";
    EXPECT_TRUE(ReleasedData().empty());

    // Mixes the fade to its end; the next tick then finds the voice silent and completes the
    // unload.
    Loudest();
    ZBAL_Tick();
    EXPECT_EQ(StateOf(1), AudioGroup::kUnloaded);
    EXPECT_TRUE(Logged(5, "Audio group 1 -> Unloaded\n"));
    EXPECT_EQ(ReleasedData(), std::vector<const uint8_t*>{file.data()});
    const AudioAsset* asset = Audio_GetAsset(sound);
    EXPECT_EQ(asset->alBuffer, -1) << "the sample buffer went";
    EXPECT_EQ(asset->dataImage, nullptr) << "nothing points into the released image";
    EXPECT_TRUE(LoadedIds().empty()) << "an unload queues nothing";
    EXPECT_EQ(Play(), -1);

    ASSERT_EQ(Load(), ZBAL_OK);
    TickUntilLoaded();
    EXPECT_EQ(LoadedIds(), std::vector<int32_t>{1});
    EXPECT_GT(Play(), kInstanceIdBase);
}

TEST_F(Groups, TheEndWaitsForALoaderAndHandsBackTheImage)
{
    for (const bool finished : {false, true}) {
        // SetUp has already started the layer, so each pass ends it and registers groups and sound
        // anew, again getting ids 0 and 1.
        ZBAL_Quit();
        ReleasedData();
        int32_t id = -1;
        ZBAL_GroupCreate("audiogroup_default", "", &id);
        ZBAL_GroupCreate("audiogroup1", "audiogroup1.dat", &id);
        const AudioAssetDesc desc = {"snd_group", nullptr, 0, 1.0f, 1, 0, 1.0f};
        ZBAL_AudioCreate(&desc, &sound);
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        ASSERT_EQ(Load(), ZBAL_OK);
        if (finished) TickUntilLoaded();
        // With `finished` false the loader may still be reading `file` here, so the image may only
        // come back once that thread is done.
        ZBAL_Quit();
        EXPECT_EQ(ReleasedData(), std::vector<const uint8_t*>{file.data()}) << (finished ? "loaded" : "still loading");
    }
}

} // namespace audiogroup_test
