// The data file's sounds and audio groups seen from outside: `quarnel` runs
// games whose events print what the group and sound built-ins answer, with
// group files beside the game, and the test reads the console.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/Audio.h"
#include "datafile/DataFile.h"
#include "oggfile/OggFile.h"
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
    // The header needs the data length before the samples exist: 48000 / 5 is 9600 samples, and at
    // 2 bytes each that is 19200. The loop below must append exactly that many bytes, so the two
    // change together.
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(mono, 48000 / 5 * 2);
    image.assign(header.begin(), header.end());
    for (int i = 0; i < 48000 / 5; ++i) {
        // A square wave with a period of 48 samples, which is 1000 Hz at this rate. The capture
        // test's threshold rests on the peak of 8000.
        const int16_t sample = i % 48 < 24 ? 8000 : -8000;
        // WAV samples are little-endian, so the low byte goes first: 8000 is 0x1F40 and becomes 40
        // 1F, -8000 is 0xE0C0 and becomes C0 E0.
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
    // Index 0 is the default group, so a test with groups of its own puts a blank record first and
    // its own start at id 1. An empty optional still takes up an id.
    std::vector<std::optional<AudioGroupRecord>> groups = {AudioGroupRecord{}};
    std::vector<std::optional<SoundRecord>> sounds;
    std::vector<AudioImage> images;
    // Left at 0, audio errors raise and end the running event. Tests that want warnings instead
    // call audio_throw_on_error with false first.
    uint64_t optionFlags = 0;
    std::string create;
    std::string step;
    std::string loaded;
    // Tests that wait for a load raise this to 600 and set "done" themselves, so the frame limit
    // is just the way out when the awaited event does not come.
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
    // Both values are pushed, set.v.v compares them, and bf jumps past the body to the label when
    // they differ. The label closes the text, so whatever is appended runs in either case, and
    // calls can be nested as long as their labels differ.
    return a.code + b.code + "set.v.v {cmp=eq}\nbf " + label + "\n" + body + label + ":\n";
}

void WriteGame(const TempFolder& folder, const AudioGame& game)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::OptionChunk options;
    options.flags = game.optionFlags;
    AddMinimalGame(file, general, options);
    datafile::AudioGroups_AddChunk(file, game.groups);
    datafile::Sounds_AddChunk(file, game.sounds);
    datafile::AudioData_AddChunk(file, game.images);
    const std::string count = Global("frames").code + "push.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n";
    // The frame limit does not end the game itself but sets "done", which the second check reads
    // straight after, so both ways out share one game_end. A "done" set by the asynchronous event
    // takes effect in the next Step that runs.
    const std::string end = WhenEqual(Global("frames"), Int(game.lastFrame), Store("done", Int(1)), "last") +
                            WhenEqual(Global("done"), Int(1), Do(Call("game_end", {})), "end") + "exit.i\n";
    AddEventObjectRoom(file,
                       {{0, 0, Store("frames", Int(0)) + Store("done", Int(0)) + game.create + "exit.i\n"},
                        {3, 0, count + game.step + end},
                        {7, 72, game.loaded + "exit.i\n"}},
                       64, 64);
    file.WriteTo(folder.File("game.win"));
}

// timeout stops a game that hangs after 60 seconds and then exits with 124, so a test's check for
// exit code 0 fails instead of the test blocking.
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
    // Id 1 is the empty slot, 2 the real group and 7 lies past the table. They answer "unused",
    // the group's name and undefined, so an empty slot can be told from an id that does not exist.
    game.create = Answers("groups", {Call("audio_group_name", {Int(1)}), Call("audio_group_name", {Int(2)}), Call("audio_group_name", {Int(7)})}) +
                  Answers("sounds", {Call("audio_get_name", {Int(1)}), Call("audio_get_name", {Int(2)}), Call("audio_sound_get_audio_group", {Int(2)}),
                                   Call("audio_group_get_assets", {Int(2)}), Call("asset_get_index", {Str("snd_music")})}) +
                  Answers("default", {Call("audio_group_load", {Int(0)}), Call("audio_group_is_loaded", {Int(0)}),
                                    Call("audio_group_load_progress", {Int(0)}), Call("audio_group_load", {Int(9)})}) +
                  Answers("unused", {Call("audio_group_load", {Int(1)})});
    game.loaded = kPrintLoaded;
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Group 0 counts as loaded from the start: loading it answers 0, yet it is loaded with
    // progress 100, and a load event for it arrives all the same. Loading the empty slot 1 fails
    // on the file unused.dat.
    EXPECT_TRUE(LinesInOrder(run.output, {"groups unused audiogroup_music <undefined>", "sounds unused snd_music 2 [ 2 ] ref sound snd_music",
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
    // The report was asserted above, so its position is real; a missing "before" would give npos,
    // the greatest value, and fail here too.
    EXPECT_LT(run.output.find("before"), run.output.find(report)) << "not at load";
    EXPECT_TRUE(LinesInOrder(run.output, {"before", "played -1"}));
}

// Reads the map of the running asynchronous event, so it belongs in `loaded` code and not in
// Create or Step.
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
    // The global "stage" carries the test across events: 0 while the first load runs, 1 once the
    // unload is asked for, 2 once the second load is accepted. The five calls run in one event,
    // with the load still unfinished, hence "load 1 0 0 0 0".
    game.create = Store("stage", Int(0)) + Do(Call("audio_throw_on_error", {Bool(false)})) +
                  Answers("load", {Call("audio_group_load", {Int(1)}), Call("audio_group_load", {Int(1)}), Call("audio_group_unload", {Int(1)}),
                                   Call("audio_group_is_loaded", {Int(1)}), Call("audio_group_load_progress", {Int(1)})});
    // The sound loops, so it is still playing when the unload is asked for. "unload 1 1 0" then
    // means playing, unload accepted, and no longer loaded, even before the "Unloaded" line
    // appears.
    const std::string playAndUnload = Answers("again", {Call("audio_group_load", {Int(1)})}) +
                                      Store("voice", Call("audio_play_sound", {Int(1), Int(1), Bool(true)})) +
                                      Answers("unload", {Call("audio_is_playing", {Global("voice")}), Call("audio_group_unload", {Int(1)}),
                                                         Call("audio_group_is_loaded", {Int(1)})}) +
                                      Store("stage", Int(1));
    // Event 72 also arrives for group 0, so the stage matters just for group 1. Its first event
    // finds stage 0 and moves to 1; the one after the reload finds 2 and sets "done".
    game.loaded = kPrintLoaded + WhenEqual(LoadedGroup(), Int(1),
                                           WhenEqual(Global("stage"), Int(2), Store("done", Int(1)), "reloaded") +
                                               WhenEqual(Global("stage"), Int(0), playAndUnload, "first"),
                                           "group1");
    // A load is refused while the unload still runs, so the call is repeated in the Steps of stage
    // 1 until it answers true. Storing the answer lets one call both start the load and be tested;
    // stage 2 stops the repeats.
    game.step = WhenEqual(Global("stage"), Int(1),
                          Store("again", Call("audio_group_load", {Int(1)})) +
                              WhenEqual(Global("again"), Bool(true), Print("reload", {}) + Store("stage", Int(2)), "taken"),
                          "unloading");
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Audio group 1 -> Loading...", "audio_group_load() -> Group 'audiogroup1' is currently loading",
                                          "Warning! - audio_group_unload(0) : Error: Failed to unload audio group", "load 1 0 0 0 0",
                                          "Audio group 1 -> Loaded", "ev audiogroup_load 1", "audio_group_load() -> Group 'audiogroup1' is already loaded",
                                          "again 0", "Audio group 1 -> Unloading...", "unload 1 1 0",
                                          "Audio group 1 -> Unloaded", "Audio group 1 -> Loading...", "reload", "Audio group 1 -> Loaded",
                                          "ev audiogroup_load 1"}));
}

// A group file of one tone with a word of it rewritten.
std::vector<uint8_t> PatchedGroupFile(size_t at, uint32_t word)
{
    std::vector<uint8_t> bytes = datafile::AudioGroupFile_Build({ToneImage()});
    // Writes four bytes in the host's byte order; `at` plus 4 must stay within the file. The
    // callers use offset 8 for the chunk's tag, 12 for its length and 16 for its count of entries.
    std::memcpy(bytes.data() + at, &word, 4);
    return bytes;
}

std::string Hex(uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", word);
    return text;
}

// Groups 1 to 6 each fail one way, group 7 loads: only its event follows.
TEST(AudioGroupsProgram, AFileThatIsNoGroupFileOrThatTheLayerRefusesIsReportedAndItsLoadIsFalse)
{
    TempFolder folder;
    const std::vector<uint8_t> good = datafile::AudioGroupFile_Build({ToneImage()});
    const uint32_t chunkLength = datafile::ReadU32(good, 12);
    WriteGroupFile(folder, "tag.dat", PatchedGroupFile(8, 0x58445541)); // "AUDX"
    // Ten bytes end in the middle of the tag at offset 8, so the report shows zeros for both the
    // id and the size.
    WriteGroupFile(folder, "short.dat", std::vector<uint8_t>(good.begin(), good.begin() + 10));
    WriteGroupFile(folder, "empty.dat", PatchedGroupFile(12, 0));
    // The count becomes 16777216 entries while the chunk keeps its true length, so the report
    // shows the right tag and size although the file is refused.
    WriteGroupFile(folder, "count.dat", PatchedGroupFile(16, 0x01000000));
    // The file itself is well formed; its group 5 fails because no sound record below belongs to
    // it.
    WriteGroupFile(folder, "nosounds.dat", good);
    WriteGroupFile(folder, "good.dat", good);
    AudioGame game;
    game.groups = {AudioGroupRecord{}};
    // The position in this list gives the group's id: "tag" is 1, "nosounds" 5, "missing" 6 and
    // "good" 7. No file is written for "missing".
    for (const char* name : {"tag", "short", "empty", "count", "nosounds", "missing", "good"})
        game.groups.push_back(AudioGroupRecord{name, std::string(name) + ".dat"});
    for (const int32_t group : {1, 2, 3, 4, 7}) game.sounds.push_back(SoundRecord{.name = "snd_" + std::to_string(group), .group = group});
    game.lastFrame = 600;
    std::vector<Expr> loads;
    for (int group = 1; group <= 7; ++group) loads.push_back(Call("audio_group_load", {Int(group)}));
    game.create = Do(Call("audio_throw_on_error", {Bool(false)})) + Answers("loads", loads);
    game.loaded = kPrintLoaded + WhenEqual(LoadedGroup(), Int(7), Store("done", Int(1)), "good");
    const ProgramRun run = RunGame(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Format error loading tag.dat, id=58445541, size=" + Hex(chunkLength),
                                          "Format error loading short.dat, id=00000000, size=00000000",
                                          "Format error loading empty.dat, id=4f445541, size=00000000",
                                          "Format error loading count.dat, id=4f445541, size=" + Hex(chunkLength),
                                          "Warning! - audio_group_load(0) : Error: Failed to load audio group", "Failed to load missing.dat",
                                          "loads 0 0 0 0 0 0 1", "ev audiogroup_load 0", "ev audiogroup_load 7"}));
    // The ordered check lets other lines pass in between, so the full list of event lines is
    // compared to show that groups 1 to 6 raise no event.
    EXPECT_EQ(LinesStartingWith(run.output, {"ev "}), (std::vector<std::string>{"ev audiogroup_load 0", "ev audiogroup_load 7"}));
}

// The image of a group file's last entry says one byte more than the file
// holds: its sound gets no image and plays nothing, while the first
// entry's sound is heard.
TEST(AudioGroupsProgram, AnImageThatRunsPastTheEndOfItsGroupFileIsNone)
{
    // The damaged file is the same in both rounds. Entry 0 shows that the group loads and the
    // capture hears a tone, without which the silence expected for entry 1 would prove nothing.
    for (const int32_t entry : {0, 1}) {
        TempFolder folder;
        std::vector<uint8_t> bytes = datafile::AudioGroupFile_Build({ToneImage(), ToneImage()});
        // The entries' offsets follow the count at 16, so 20 holds the first and 24 the second. An
        // entry starts with its image's byte length, and as the second image ends the file, a
        // length greater by one reaches past it.
        const uint32_t last = datafile::ReadU32(bytes, 24);
        const uint32_t overrun = datafile::ReadU32(bytes, last) + 1;
        std::memcpy(bytes.data() + last, &overrun, 4);
        WriteGroupFile(folder, "audiogroup1.dat", bytes);
        AudioGame game;
        game.groups = {AudioGroupRecord{}, AudioGroupRecord{"audiogroup1", "audiogroup1.dat"}};
        game.sounds = {SoundRecord{.name = "snd_first", .group = 1, .indexInGroup = 0}, SoundRecord{.name = "snd_last", .group = 1, .indexInGroup = 1}};
        game.lastFrame = 600;
        game.create = Store("played", Int(-1)) + Do(Call("audio_group_load", {Int(1)}));
        game.loaded = WhenEqual(LoadedGroup(), Int(1), Store("played", Global("frames")) + Do(Call("audio_play_sound", {Int(entry), Int(1), Bool(false)})),
                                "group1");
        // The load event notes its frame in "played" and the game ends 40 frames later: a sound
        // started at frame 3 is captured until frame 43.
        game.step = WhenEqual(Global("frames"), Expr{Global("played").code + "push.i 40\nadd.i.v\n"}, Store("done", Int(1)), "heard");
        const std::string heard = folder.File("heard.wav");
        WriteGame(folder, game);
        const ProgramRun run = RunProgram("env", folder.Path(),
                                          {"SDL_AUDIODRIVER=none", "QUARNEL_AUDIO_CAPTURE=" + heard, "timeout", "60", QUARNEL_EXECUTABLE, "-game",
                                           folder.File("game.win")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string wav = folder.Read("heard.wav");
        // The samples start after a 44-byte header. A capture without samples would give a peak of
        // 0 and pass the silent case, so it is ruled out first.
        ASSERT_GT(wav.size(), 44u);
        int32_t peak = 0;
        for (size_t at = 44; at + 2 <= wav.size(); at += 2) {
            int16_t sample = 0;
            std::memcpy(&sample, wav.data() + at, 2);
            peak = std::max(peak, std::abs(int32_t(sample)));
        }
        // The tone peaks at 8000, so 1000 leaves room for losses in mixing, while the silent case
        // has to be exactly 0.
        if (entry == 0)
            EXPECT_GT(peak, 1000) << "the whole image plays";
        else
            EXPECT_EQ(peak, 0) << "the image past the end is none";
    }
}

// Each table says it holds a thousand entries in a chunk of four bytes.
TEST(AudioGroupsProgram, AnAudioTableThatDoesNotFitItsChunkFailsTheLoad)
{
    struct Case {
        const char* tag;
        const char* message;
    };
    const Case cases[] = {{"SOND", "SOND: 1000 sounds do not fit the chunk of 4 bytes"},
                          {"AGRP", "AGRP: 1000 audio groups do not fit the chunk of 4 bytes"},
                          {"AUDO", "AUDO: 1000 audio images do not fit the chunk of 4 bytes"}};
    for (const Case& c : cases) {
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        // The chunk's body is the count alone, 4 bytes, with no room for even one entry behind it.
        file.Add(c.tag).U32(1000);
        AddOneObjectRoom(file, {"exit.i\n", "exit.i\n", ShotThenEndStep(-1, 3)}, 64, 64);
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
        // Exit code 1 tells the runner's own failure from a hang, which timeout would report as
        // 124.
        EXPECT_EQ(run.exitCode, 1) << c.tag << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
    }
}

// A sound or group record outside the file is an empty slot, and a data-file
// image that matches no sound is only a warning while the file loads (the
// options keep audio errors raising).
TEST(AudioGroupsProgram, RecordsOutsideTheFileAreEmptySlotsAndLoadReportsOnlyWarn)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    // Offset 8 in the chunk holds the second entry, after the count and the first. The new value
    // points almost 2 GB in, far beyond the file's end.
    datafile::AudioGroups_AddChunk(file, {AudioGroupRecord{}, std::nullopt}).PatchU32(8, 0x7FFFFFF0);
    datafile::Sounds_AddChunk(file, {SoundRecord{.name = "snd_a"}, std::nullopt}).PatchU32(8, 0x7FFFFFF0);
    // Two images for one sound: the second has nothing to go with and sets off the message checked
    // below, while the exit code stays 0.
    datafile::AudioData_AddChunk(file, {ToneImage(), ToneImage()});
    AddEventObjectRoom(file,
                       {{0, 0, Answers("names", {Call("audio_get_name", {Int(0)}), Call("audio_get_name", {Int(1)}), Call("audio_group_name", {Int(1)})}) +
                                   Do(Call("game_end", {})) + "exit.i\n"}},
                       64, 64);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error: An audio asset from the given audio group with the given index could not be found")) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"names snd_a unused unused"}));
}

// A stream's file is looked for in the save area first, then in the
// bundle: the two files of one name differ in length.
TEST(AudioGroupsProgram, AStreamIsMadeFromTheSaveAreasFileBeforeTheBundlesAndFreedOnce)
{
    TempFolder folder;
    // XDG_DATA_HOME points at "data" in the run below, which makes data/TestGame the save area;
    // the folder with game.win is the bundle.
    std::filesystem::create_directories(folder.File("data/TestGame"));
    // The lengths tell the copies apart: 44100 frames answer 1 second, so the bundle's copy would
    // answer 0.5, and only.ogg, which exists in the bundle alone, answers 0.25.
    OggFile_Write(folder.File("data/TestGame/music.ogg"), OggClip{.frames = 44100});
    OggFile_Write(folder.File("music.ogg"), OggClip{.frames = 22050});
    OggFile_Write(folder.File("only.ogg"), OggClip{.frames = 11025});
    AudioGame game;
    game.create = Do(Call("audio_throw_on_error", {Bool(false)})) + Store("music", Call("audio_create_stream", {Str("music.ogg")})) +
                  Store("only", Call("audio_create_stream", {Str("only.ogg")})) +
                  Answers("streams", {Global("music"), Call("audio_sound_length", {Global("music")}), Global("only"),
                                      Call("audio_sound_length", {Global("only")})}) +
                  Answers("missing", {Call("audio_create_stream", {Str("nothere.ogg")})}) +
                  Answers("freed", {Call("audio_destroy_stream", {Global("music")}), Call("audio_destroy_stream", {Global("music")})});
    WriteGame(folder, game);
    const ProgramRun run = RunProgram("env", folder.Path(),
                                      {"XDG_DATA_HOME=" + folder.File("data"), "timeout", "60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Streams are numbered from 300000 in the order they are made. The first destroy answers 1 and
    // frees the id, so the second gives a warning and -1.
    EXPECT_TRUE(LinesInOrder(run.output, {"streams ref sound 300000 1 ref sound 300001 0.25",
                                          "Warning! - audio_create_stream(0) : Error: audio_create_stream: could not find file 'nothere.ogg'",
                                          "missing ref sound -1",
                                          "Warning! - audio_destroy_stream(0) : Error: Index did not map to an existing audio stream", "freed 1 -1"}));
}

// Bit 33 of the option flags is stored inverted: clear, audio errors raise.
TEST(AudioGroupsProgram, TheOptionsSayWhetherAudioErrorsRaise)
{
    constexpr uint64_t kOldAudioErrors = uint64_t(1) << 33;
    for (const bool old : {false, true}) {
        TempFolder folder;
        AudioGame game;
        game.groups = {AudioGroupRecord{}, AudioGroupRecord{"audiogroup1", "audiogroup1.dat"}};
        game.optionFlags = old ? kOldAudioErrors : 0;
        // Group 1 was not loaded, so unloading it is an error, and as the event does not call
        // audio_throw_on_error, the option alone decides what follows.
        game.create = Do(Call("audio_group_unload", {Int(1)})) + Print("after", {});
        const ProgramRun run = RunGame(folder, game);
        // With the bit set the error is a warning and "after" is printed; with it clear the event
        // stops at the unload. The bare message must appear both ways.
        EXPECT_EQ(Contains(run.output, "Warning! - audio_group_unload(0) : Error: Failed to unload audio group"), old) << run.output;
        EXPECT_EQ(Contains(run.output, "\nafter\n"), old) << "a raised error ends the event";
        EXPECT_TRUE(Contains(run.output, "Failed to unload audio group")) << run.output;
    }
}

} // namespace programs_audiogroups
