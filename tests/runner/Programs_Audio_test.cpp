// The audio layer seen from outside: `quarnel` starts it at game
// preparation, keeps time on the silent device when no sound device opens,
// and the test hears every mixed period through QUARNEL_AUDIO_CAPTURE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixturegame/FixtureGame.h"
#include "runner/ByteText.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace programs_audio {

// The layer's warnings reach the game's output as script warnings.
const char* const kFallback = "Warning! - <unknown>(0) : Warning: Could not initialize audio output device. Falling back to dummy device.";
const char* const kNoAudio = "Warning! - <unknown>(0) : Note: No audio will be heard.";

struct AudioRun {
    ProgramRun run;
    bool captured;
    std::string wav;
};

// A game whose one object ends it at its 30th step, run under a sound
// driver that cannot open.
AudioRun RunGame(const std::vector<std::string>& options)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddOneObjectRoom(file, {Store("n", Int(0)) + "exit.i\n", "exit.i\n", ShotThenEndStep(-1, 30)}, 64, 64);
    file.WriteTo(folder.File("game.win"));
    setenv("SDL_AUDIODRIVER", "none", 1);
    setenv("QUARNEL_AUDIO_CAPTURE", folder.File("heard.wav").c_str(), 1);
    std::vector<std::string> arguments = {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    AudioRun result{RunProgram("timeout", folder.Path(), arguments), std::filesystem::exists(folder.File("heard.wav")), folder.Read("heard.wav")};
    unsetenv("QUARNEL_AUDIO_CAPTURE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return result;
}

TEST(AudioProgram, WithoutASoundDeviceTheGameKeepsTimeOnTheSilentDevice)
{
    const AudioRun audio = RunGame({});
    ASSERT_EQ(audio.run.exitCode, 0) << audio.run.output;
    EXPECT_TRUE(LinesInOrder(audio.run.output, {"Audio_Init()", kFallback, kNoAudio, "Game_Prepare()"}));
    ASSERT_TRUE(audio.captured);
    const std::string& wav = audio.wav;
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(U16At(wav, 20), 1) << "PCM";
    EXPECT_EQ(U16At(wav, 22), 2) << "channels";
    EXPECT_EQ(U32At(wav, 24), 48000u);
    EXPECT_EQ(U16At(wav, 34), 16) << "bits";
    const uint32_t dataBytes = U32At(wav, 40);
    EXPECT_EQ(U32At(wav, 4), 36 + dataBytes);
    EXPECT_EQ(wav.size(), 44 + size_t(dataBytes)) << "sizes kept with the data";
    constexpr uint32_t kPeriodBytes = 1600 * 2 * 2;
    EXPECT_GE(dataBytes, kPeriodBytes) << "thirty steps last longer than a period";
    EXPECT_EQ(dataBytes % kPeriodBytes, 0u) << "whole periods";
    EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos) << "silence: nothing plays";
}

TEST(AudioProgram, NoAudioStartsNothingAndHeadlessStartsAndStopsTheLayer)
{
    const AudioRun quiet = RunGame({"-noaudio"});
    EXPECT_EQ(quiet.run.exitCode, 0) << quiet.run.output;
    EXPECT_TRUE(LinesInOrder(quiet.run.output, {"Audio_Init()", "Game_Prepare()"}));
    EXPECT_EQ(quiet.run.output.find(kFallback), std::string::npos) << quiet.run.output;
    EXPECT_EQ(quiet.run.output.find(kNoAudio), std::string::npos);
    EXPECT_FALSE(quiet.captured);

    const AudioRun headless = RunGame({"-headless"});
    EXPECT_EQ(headless.run.exitCode, 0) << headless.run.output;
    EXPECT_TRUE(LinesInOrder(headless.run.output, {"Audio_Init()", kFallback, kNoAudio}));
}

// The left channel of a 16-bit stereo WAV as levels of full scale.
std::vector<double> LeftChannel(const std::string& wav)
{
    std::vector<double> left;
    const size_t frames = U32At(wav, 40) / 4;
    for (size_t i = 0; i < frames && 44 + i * 4 + 2 <= wav.size(); ++i) {
        int16_t sample = 0;
        std::memcpy(&sample, wav.data() + 44 + i * 4, 2);
        left.push_back(sample / 32768.0);
    }
    return left;
}

double Rms(const std::vector<double>& samples, size_t from, size_t count)
{
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / double(count));
}

// Rising zero crossings a second over the span.
double Frequency(const std::vector<double>& samples, size_t from, size_t count)
{
    int32_t crossings = 0;
    for (size_t i = from + 1; i < from + count; ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings * 48000.0 / double(count);
}

// The compiled module plays a WAV tone and, a second later, an Ogg Vorbis
// tone on two voices, with a gain of 0.5 on the main bus: each unplaced
// tone of half full scale is heard at 0.5 x 0.5 / sqrt(2) x 1 / sqrt(2),
// an RMS of 0.125 on each side.
TEST(AudioProgram, AWavAndAnOggToneAreMixedThroughTheMainBusGain)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    GameAssets game;
    datafile::ObjectRecord controller;
    controller.name = "obj_tones";
    controller.events = {{3, 0, fixturegame::kAudioTones}};
    game.objects = {controller};
    datafile::RoomRecord room;
    room.width = room.height = 64;
    room.instances = {PlacedInstance(0, 100001, 0)};
    game.rooms = {room};
    AddGameAssets(file, game, 17);
    file.WriteTo(folder.File("game.win"));
    setenv("SDL_AUDIODRIVER", "none", 1);
    setenv("QUARNEL_AUDIO_CAPTURE", folder.File("heard.wav").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", WENDRAKE_FIXTURE_EXECUTABLE, "-game", folder.File("game.win")});
    unsetenv("QUARNEL_AUDIO_CAPTURE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<double> left = LeftChannel(folder.Read("heard.wav"));
    ASSERT_GT(left.size(), 96000u) << "two seconds and more";
    // The tones' spans: where the level first rises above a hundredth.
    std::vector<size_t> starts;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) < 0.01) continue;
        if (starts.empty() || i > starts.back() + 30000) starts.push_back(i);
    }
    ASSERT_EQ(starts.size(), 2u) << "two tones with silence between";
    EXPECT_LT(Rms(left, 0, starts[0]), 1e-4) << "silence before";
    EXPECT_NEAR(Rms(left, starts[0] + 2400, 19200), 0.125, 0.00125) << "the WAV tone";
    EXPECT_NEAR(Frequency(left, starts[0] + 2400, 19200), 1000.0, 10.0);
    EXPECT_LT(Rms(left, starts[0] + 26000, starts[1] - starts[0] - 26000), 1e-4) << "silence between";
    EXPECT_NEAR(Rms(left, starts[1] + 2400, 19200), 0.125, 0.0025) << "the Ogg tone";
    EXPECT_NEAR(Frequency(left, starts[1] + 2400, 19200), 440.0, 8.8);
}

} // namespace programs_audio
