// The data file's sounds and audio groups seen from outside: `quarnel` runs
// games whose events print what the group and sound built-ins answer, with
// group files beside the game, and the test reads the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/Audio.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "zbal/WavWriter.h"

namespace programs_audiogroups {

using datafile::AudioGroupRecord;
using datafile::AudioImage;
using datafile::SoundRecord;

// A fifth of a second of a 16-bit mono tone at 48000 Hz, as a WAV image.
std::vector<uint8_t> ToneImage()
{
    const WavFormat mono{1, 48000, 16, false};
    std::vector<uint8_t> image;
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(mono, 48000 / 5 * 2);
    image.assign(header.begin(), header.end());
    for (int i = 0; i < 48000 / 5; ++i) {
        const int16_t sample = i % 48 < 24 ? 8000 : -8000;
        image.push_back(uint8_t(sample & 0xFF));
        image.push_back(uint8_t(sample >> 8));
    }
    return image;
}

// The audio chunks of a game, and what its one instance runs: Create, each
// Step (after the frame count in the global "frames" went up), and the
// asynchronous event 72. The game ends at frame `lastFrame`, or in the
// first frame the global "done" is 1.
struct AudioGame {
    std::vector<std::optional<AudioGroupRecord>> groups = {AudioGroupRecord{}};
    std::vector<std::optional<SoundRecord>> sounds;
    std::vector<AudioImage> images;
    uint64_t optionFlags = 0;
    std::string create;
    std::string step;
    std::string loaded;
    int lastFrame = 10;
};

// Runs the calls in order, so what they print comes first, then prints
// their answers after the label.
std::string Answers(const std::string& label, const std::vector<Expr>& calls)
{
    std::string code;
    std::vector<Expr> answers;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string name = "answer" + std::to_string(i);
        code += Store(name, calls[i]);
        answers.push_back(Global(name));
    }
    return code + Print(label, answers);
}

// The body runs when the two values are equal; `label` is unique in its
// event.
std::string WhenEqual(const Expr& a, const Expr& b, const std::string& body, const std::string& label)
{
    return a.code + b.code + "set.v.v {cmp=eq}\nbf " + label + "\n" + body + label + ":\n";
}

void WriteGame(const TempFolder& folder, const AudioGame& game)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::WriteGeneralChunk(file, general);
    datafile::OptionChunk options;
    options.flags = game.optionFlags;
    datafile::WriteOptionChunk(file, options);
    datafile::AudioGroups_AddChunk(file, game.groups);
    datafile::Sounds_AddChunk(file, game.sounds);
    datafile::AudioData_AddChunk(file, game.images);
    const std::string count = Global("frames").code + "push.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n";
    const std::string end = WhenEqual(Global("frames"), Int(game.lastFrame), Store("done", Int(1)), "last") +
                            WhenEqual(Global("done"), Int(1), Do(Call("game_end", {})), "end") + "exit.i\n";
    AddEventObjectRoom(file,
                       {{0, 0, Store("frames", Int(0)) + Store("done", Int(0)) + game.create + "exit.i\n"},
                        {3, 0, count + game.step + end},
                        {7, 72, game.loaded + "exit.i\n"}},
                       64, 64);
    file.WriteTo(folder.File("game.win"));
}

ProgramRun RunGame(const TempFolder& folder, const AudioGame& game)
{
    WriteGame(folder, game);
    return RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
}

void WriteGroupFile(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
}

// An event 72 prints "ev <type> <group_id>".
const std::string kPrintLoaded =
    Print("ev", {Call("ds_map_find_value", {AsyncLoad(), Str("type")}), Call("ds_map_find_value", {AsyncLoad(), Str("group_id")})});

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(AudioGroupsProgram, EmptySlotsKeepTheIdsOfLaterOnesAndGroupZeroIsAlwaysLoaded)
{
    TempFolder folder;
    AudioGame game;
    game.groups = {AudioGroupRecord{}, std::nullopt, AudioGroupRecord{"audiogroup_music", "music.dat"}};
    game.sounds = {SoundRecord{.name = "snd_wav"}, std::nullopt, SoundRecord{.name = "snd_music", .group = 2}};
    game.images = {ToneImage()};
    game.create = Answers("groups", {Call("audio_group_name", {Int(1)}), Call("audio_group_name", {Int(2)}), Call("audio_group_name", {Int(7)})}) +
                  Answers("sounds", {Call("audio_get_name", {Int(1)}), Call("audio_get_name", {Int(2)}), Call("audio_sound_get_audio_group", {Int(2)}),
                                   Call("audio_group_get_assets", {Int(2)}), Call("asset_get_index", {Str("snd_music")})}) +
                  Answers("default", {Call("audio_group_load", {Int(0)}), Call("audio_group_is_loaded", {Int(0)}),
                                    Call("audio_group_load_progress", {Int(0)}), Call("audio_group_load", {Int(9)})}) +
                  Answers("unused", {Call("audio_group_load", {Int(1)})});
    game.loaded = kPrintLoaded;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"groups unused audiogroup_music <undefined>", "sounds unused snd_music 2 [ 2 ] ref sound 2",
                                          "default 0 1 100 0", "Failed to load unused.dat", "unused 0", "ev audiogroup_load 0"}));
    EXPECT_FALSE(Contains(run.output, "audio_group_load() ->")) << "group 0 answers false silently";
}

TEST(AudioGroupsProgram, AStreamedSoundWhoseFileIsMissingIsReportedOnlyWhenPlayed)
{
    TempFolder folder;
    AudioGame game;
    game.sounds = {SoundRecord{.name = "snd_stream", .kind = 100, .fileName = "missing.ogg"}};
    game.create = Print("before", {}) + Do(Call("audio_throw_on_error", {Bool(false)})) +
                  Answers("played", {Call("audio_play_sound", {Int(0), Int(1), Bool(false)})});
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string report = "Error: Failed to find streamed sound with path '" + folder.File("missing.ogg") + "'";
    ASSERT_TRUE(Contains(run.output, report)) << run.output;
    EXPECT_LT(run.output.find("before"), run.output.find(report)) << "not at load";
    EXPECT_TRUE(LinesInOrder(run.output, {"before", "played -1"}));
}

Expr LoadedGroup() { return Call("ds_map_find_value", {AsyncLoad(), Str("group_id")}); }

// Group 1 loads (a second load and an unload are refused while it does),
// its event plays its sound and unloads it, each step then tries to load it
// again until it is unloaded, and its second event ends the game.
TEST(AudioGroupsProgram, AGroupLoadsUnloadsWhileItsSoundPlaysAndLoadsAgain)
{
    TempFolder folder;
    WriteGroupFile(folder, "audiogroup1.dat", datafile::AudioGroupFile_Build({ToneImage()}));
    AudioGame game;
    game.groups = {AudioGroupRecord{}, AudioGroupRecord{"audiogroup1", "audiogroup1.dat"}};
    game.sounds = {SoundRecord{.name = "snd_wav"}, SoundRecord{.name = "snd_group", .group = 1}};
    game.images = {ToneImage()};
    game.lastFrame = 600;
    game.create = Store("stage", Int(0)) + Do(Call("audio_throw_on_error", {Bool(false)})) +
                  Answers("load", {Call("audio_group_load", {Int(1)}), Call("audio_group_load", {Int(1)}), Call("audio_group_unload", {Int(1)}),
                                   Call("audio_group_is_loaded", {Int(1)}), Call("audio_group_load_progress", {Int(1)})});
    const std::string playAndUnload = Store("voice", Call("audio_play_sound", {Int(1), Int(1), Bool(true)})) +
                                      Answers("unload", {Call("audio_is_playing", {Global("voice")}), Call("audio_group_unload", {Int(1)}),
                                                         Call("audio_group_is_loaded", {Int(1)})}) +
                                      Store("stage", Int(1));
    game.loaded = kPrintLoaded + WhenEqual(LoadedGroup(), Int(1),
                                           WhenEqual(Global("stage"), Int(2), Store("done", Int(1)), "reloaded") +
                                               WhenEqual(Global("stage"), Int(0), playAndUnload, "first"),
                                           "group1");
    game.step = WhenEqual(Global("stage"), Int(1),
                          Store("again", Call("audio_group_load", {Int(1)})) +
                              WhenEqual(Global("again"), Bool(true), Print("reload", {}) + Store("stage", Int(2)), "taken"),
                          "unloading");
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Audio group 1 -> Loading...", "audio_group_load() -> Group 'audiogroup1' is currently loading",
                                          "Warning! - audio_group_unload(0) : Error: Failed to unload audio group", "load 1 0 0 0 0",
                                          "Audio group 1 -> Loaded", "ev audiogroup_load 1", "Audio group 1 -> Unloading...", "unload 1 1 0",
                                          "Audio group 1 -> Unloaded", "Audio group 1 -> Loading...", "reload", "Audio group 1 -> Loaded",
                                          "ev audiogroup_load 1"}));
}

} // namespace programs_audiogroups
