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

#include "datafile/Audio.h"
#include "fixturegame/FixtureGame.h"
#include "oggfile/OggFile.h"
#include "runner/GameFixture.h"
#include "runner/HeardAudio.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"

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
    const std::vector<double> left = HeardChannel(folder.Read("heard.wav"), 0);
    ASSERT_GT(left.size(), 96000u) << "two seconds and more";
    // The tones' spans: where the level first rises above a hundredth.
    std::vector<size_t> starts;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) < 0.01) continue;
        if (starts.empty() || i > starts.back() + 30000) starts.push_back(i);
    }
    ASSERT_EQ(starts.size(), 2u) << "two tones with silence between";
    EXPECT_LT(HeardRms(left, 0, starts[0]), 1e-4) << "silence before";
    EXPECT_NEAR(HeardRms(left, starts[0] + 2400, 19200), 0.125, 0.00125) << "the WAV tone";
    EXPECT_NEAR(Frequency(left, starts[0] + 2400, 19200), 1000.0, 10.0);
    EXPECT_LT(HeardRms(left, starts[0] + 26000, starts[1] - starts[0] - 26000), 1e-4) << "silence between";
    EXPECT_NEAR(HeardRms(left, starts[1] + 2400, 19200), 0.125, 0.0025) << "the Ogg tone";
    EXPECT_NEAR(Frequency(left, starts[1] + 2400, 19200), 440.0, 8.8);
}

} // namespace programs_audio

namespace programs_audio_game {

using datafile::AudioGroupRecord;
using datafile::SoundRecord;

Expr Async(const char* key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }

// The body runs when the two values are equal; `label` is unique in its event.
std::string WhenEqual(const Expr& a, const Expr& b, const std::string& body, const std::string& label)
{
    return a.code + b.code + "set.v.v {cmp=eq}\nbf " + label + "\n" + body + label + ":\n";
}

// Once group 1 is loaded and sound 0 has ended, sound 2 plays on the
// emitter, once.
std::string PlayWhenReady(const std::string& suffix)
{
    const std::string play = Store("started", Int(1)) + Do(Call("audio_play_sound_on", {Global("em"), Int(2), Bool(false), Int(1)}));
    return WhenEqual(Global("loaded"), Int(1), WhenEqual(Global("ended0"), Int(1), WhenEqual(Global("started"), Int(0), play, "s" + suffix), "e" + suffix),
                     "g" + suffix);
}

// Sound 0 (a 1 kHz tone of amplitude 0.5 lasting half a second) plays at
// once; sound 2, the same tone in group 1's file, plays through a bus of
// gain 0.5 once its group has loaded and sound 0 has ended; the second end
// ends the game. Every audio event prints its map. With audio off there is
// no bus to set.
void WriteTonesGame(const TempFolder& folder)
{
    const std::vector<uint8_t> tone = OggFile_WavTone(1000.0, 0.5, 24000);
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    datafile::AudioGroups_AddChunk(file, {AudioGroupRecord{}, AudioGroupRecord{"audiogroup1", "audiogroup1.dat"}});
    datafile::Sounds_AddChunk(file, {SoundRecord{.name = "snd_tone", .duration = 0.5f}, std::nullopt,
                                     SoundRecord{.name = "snd_tone_grouped", .group = 1, .duration = 0.5f}});
    datafile::AudioData_AddChunk(file, {tone});
    const std::vector<uint8_t> group = datafile::AudioGroupFile_Build({tone});
    folder.Write("audiogroup1.dat", std::string(group.begin(), group.end()));
    const Expr bus = Global("bus");
    const std::string create = Store("frames", Int(0)) + Store("loaded", Int(0)) + Store("ended0", Int(0)) + Store("started", Int(0)) +
                               Store("ends", Int(0)) + Do(Call("audio_group_load", {Int(1)})) + Store("bus", Call("audio_bus_create", {})) +
                               WhenEqual(Call("is_struct", {bus}), Bool(true), bus.code + Real(0.5).code + "pop.v.v $gain$ {imm=-9 noindex}\n", "nobus") +
                               Store("em", Call("audio_emitter_create", {})) +
                               Do(Call("audio_emitter_bus", {Global("em"), bus})) + Do(Call("audio_play_sound", {Int(0), Int(1), Bool(false)})) +
                               "exit.i\n";
    const std::string count = Global("frames").code + "push.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n";
    const std::string step = count + WhenEqual(Global("frames"), Int(300), Do(Call("game_end", {})), "timeout") + "exit.i\n";
    const std::string grouped = Print("async 72", {Async("type"), Async("group_id")}) +
                                WhenEqual(Async("group_id"), Int(1), Store("loaded", Int(1)), "one") + PlayWhenReady("72") + "exit.i\n";
    const std::string ended = Print("async 80", {Async("asset_id"), Async("was_stopped")}) +
                              Global("ends").code + "push.i 1\nadd.i.v\npop.v.v $ends$ {imm=-5 noindex}\n" +
                              WhenEqual(Async("asset_id"), Int(0), Store("ended0", Int(1)), "zero") + PlayWhenReady("80") +
                              WhenEqual(Global("ends"), Int(2), Do(Call("game_end", {})), "both") + "exit.i\n";
    const std::string status = Print("async 75", {Async("event_type"), Async("status")}) + "exit.i\n";
    AddEventObjectRoom(file, {{0, 0, create}, {3, 0, step}, {7, 72, grouped}, {7, 80, ended}, {7, 75, status}}, 64, 64);
    file.WriteTo(folder.File("game.win"));
}

ProgramRun RunTones(const TempFolder& folder, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {"SDL_AUDIODRIVER=none", "QUARNEL_AUDIO_CAPTURE=" + folder.File("heard.wav"), "timeout", "60",
                                          QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram("env", folder.Path(), arguments);
}

// Where the level first rises above a hundredth after `from`.
size_t ToneStart(const std::vector<double>& samples, size_t from)
{
    while (from < samples.size() && std::fabs(samples[from]) < 0.01) ++from;
    return from;
}

// Unplaced, half full scale is heard at 0.5 / sqrt(2) x 1 / sqrt(2) = 0.25
// on each side; through the bus of gain 0.5 at 0.125.
TEST(AudioGame, SoundsLoadFromTheDataAndGroupFilesPlayThroughABusAndReportTheirEnds)
{
    TempFolder folder;
    WriteTonesGame(folder);
    const ProgramRun run = RunTones(folder, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"async 72 audiogroup_load 0", "async 72 audiogroup_load 1"})) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"async 80 0 0", "async 80 2 0"})) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"async 75 audio_system_status available"})) << run.output;
    const std::string wav = folder.Read("heard.wav");
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const std::vector<double> heard = HeardChannel(wav, channel);
        const size_t first = ToneStart(heard, 0);
        ASSERT_LT(first + 24000, heard.size());
        EXPECT_NEAR(HeardRms(heard, first + 2400, 19200), 0.25, 0.0025) << "sound 0";
        const size_t second = ToneStart(heard, first + 24000);
        ASSERT_LT(second + 21600, heard.size()) << "sound 2 is heard";
        EXPECT_NEAR(HeardRms(heard, second + 2400, 19200), 0.125, 0.00125) << "sound 2 through the bus";
    }
}

TEST(AudioGame, WithoutAudioTheOnlyAudioEventSaysUnavailable)
{
    TempFolder folder;
    WriteTonesGame(folder);
    const ProgramRun run = RunTones(folder, {"-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"async 75 audio_system_status unavailable"})) << run.output;
    EXPECT_EQ(run.output.find("async 72"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("async 80"), std::string::npos) << run.output;
}

} // namespace programs_audio_game
