// The audio built-ins end to end through the built `quarnel`: bytecode
// events play sounds made from buffers, print what the built-ins answer
// and the audio events that arrive in later frames. The layer runs on the
// silent device (no sound driver opens).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/BytecodeGame.h"
#include "runner/CompanionPortLock.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace programs_audio_scripts {

// Two separate sets of numbers: kFixed and kGrow are buffer kinds for buffer_create, kU8 and kS16
// are data formats. kGrow and kU8 share the value 1 without being interchangeable.
constexpr int kFixed = 0, kGrow = 1, kU8 = 1, kS16 = 4;

// Reads the map of the running asynchronous event, so it belongs in the audio events' code and not
// in Create or Step.
Expr Map(const char* key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }

// The game: Create runs `create`; the Step event counts frames, runs `step`
// in the third and ends the game in frame `last`; the audio events print
// "ended <asset> <was_stopped>", "queue <queue> <buffer> <shutdown>" and
// "status <status>".
void WriteAudioGame(const std::string& path, const std::string& create, const std::string& step, int last = 6)
{
    const Expr frames = Global("frames");
    const std::string count = frames.code + "push.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n";
    // Wraps code to run in one frame: bf jumps to the label in any other. The label must be unique
    // in the event, and what is appended after it runs in either case.
    auto at = [&](int frame, const std::string& label, const std::string& code) {
        return frames.code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + code + label + ": ";
    };
    // The count comes first, so the first Step is frame 1. With the default `last` of 6, events
    // caused by `step` in frame 3 have the frames up to 6 to arrive in.
    const std::string stepCode = count + at(3, "after_step", step) + at(last, "after_end", Do(Call("game_end", {}))) + "exit.i\n";
    const std::string ended = Print("ended", {Map("asset_id"), Map("was_stopped")}) + "exit.i\n";
    const std::string queued = Print("queue", {Map("queue_id"), Map("buffer_id"), Map("queue_shutdown")}) + "exit.i\n";
    const std::string status = Print("status", {Map("status")}) + "exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddEventObjectRoom(file, {{0, 0, create + Store("frames", Int(0)) + "exit.i\n"}, {3, 0, stepCode}, {7, 80, ended}, {7, 74, queued}, {7, 75, status}},
                       64, 64);
    file.WriteTo(path);
}

// A global `b` holding `bytes` bytes of silence, all of them used.
std::string MakeBuffer(const char* name, int bytes, int type = kFixed)
{
    // The fill is what makes the bytes count as used: the test of the buffer checks creates one
    // buffer without it and gets the "is empty" message.
    return Store(name, Call("buffer_create", {Int(bytes), Int(type), Int(1)})) +
           Do(Call("buffer_fill", {Global(name), Int(0), Int(kU8), Int(0), Int(bytes)}));
}

// A one-second mono 16-bit sound at 48 kHz in the global `s`.
std::string MakeSound()
{
    // 48000 samples of 2 bytes are 96000 bytes, the whole buffer. The global "b" stays taken, so a
    // test that needs a further buffer gives it another name.
    return MakeBuffer("b", 96000) + Store("s", Call("audio_create_buffer_sound", {Global("b"), Int(kS16), Int(48000), Int(0), Int(96000), Int(0)}));
}

class AudioScripts : public testing::Test {
protected:
    // The game file has to be in the fixture's folder before the call. Errors come as JSON in
    // errors.txt, apart from the console lines in the returned output, so tests can search for an
    // exact message field. `options` go last, after the game's own arguments.
    ProgramRun Run(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments = {"SDL_AUDIODRIVER=none", "timeout", "30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"),
                                              "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram("env", folder.Path(), arguments, folder.File("errors.txt"));
    }
    TempFolder folder;
};

// The optional gain, offset, pitch and mask are read only by their exact
// count; a gain not above 0 (NaN too) plays at 0, an offset of -0.5 at 0
// (read in whole seconds: the mixer may have moved the voice on a little
// by the time the script reads it).
TEST_F(AudioScripts, OptionalPlayArgumentsAreReadByTheirExactCountAndClamped)
{
    const Expr s = Global("s");
    // Nine arguments are required here, so one optional value makes a call of 10 and five make one
    // of 14.
    auto at = [&](std::vector<Expr> optional) {
        std::vector<Expr> args = {s, Int(0), Int(0), Int(0), Int(100), Int(300), Int(1), Bool(false), Int(1)};
        args.insert(args.end(), optional.begin(), optional.end());
        return Call("audio_play_sound_at", args);
    };
    // Ten is a known count, so v1's gain of 0.25 is read; fourteen is not, so v2 keeps gain and
    // pitch 1. v5 passes nine arguments to audio_play_sound and its gain of 0.5 is ignored as
    // well, while v4's six are read and its negative gain, offset and pitch come out as 0.
    const std::string create =
        MakeSound() + Store("v1", at({Real(0.25)})) + Store("v2", at({Real(0.25), Real(0.5), Real(2), Int(1), Int(9)})) +
        Store("v3", Call("audio_play_sound", {s, Int(1), Bool(false), Real(NAN)})) +
        Store("v4", Call("audio_play_sound", {s, Int(1), Bool(false), Real(-2), Real(-0.5), Real(-3)})) +
        Store("v5", Call("audio_play_sound", {s, Int(1), Bool(false), Real(0.5), Real(0.5), Real(1), Int(1), Int(1), Int(1)})) +
        Print("at10", {Call("audio_sound_get_gain", {Global("v1")})}) +
        Print("at14", {Call("audio_sound_get_gain", {Global("v2")}), Call("audio_sound_get_pitch", {Global("v2")})}) +
        Print("nan", {Call("audio_sound_get_gain", {Global("v3")})}) +
        Print("low", {Call("audio_sound_get_gain", {Global("v4")}), Call("floor", {Call("audio_sound_get_track_position", {Global("v4")})}),
                      Call("audio_sound_get_pitch", {Global("v4")})}) +
        Print("eight", {Call("audio_sound_get_gain", {Global("v5")}), Call("audio_sound_get_pitch", {Global("v5")})});
    WriteAudioGame(folder.File("game.win"), create, "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"at10 0.25", "at14 1 1", "nan 0", "low 0 0 0", "eight 1 1"})) << run.output;
}

TEST_F(AudioScripts, TooFewPlayArgumentsEndTheGameWithTheirMessage)
{
    // Three arguments are one short. The error is raised, not just warned about, so the game ends
    // with exit code 1 and the message lands in errors.txt.
    const std::string create = MakeSound() + Do(Call("audio_play_sound_on", {Int(0), Global("s"), Bool(false)}));
    WriteAudioGame(folder.File("game.win"), create, "");
    const ProgramRun run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find("\"message\":\"audio_play_sound_on requires at least 4 arguments\""), std::string::npos) << errors;
}

// Stopping every voice ends each with "was_stopped" 1; a queue freed with a
// block it never played reports that block at once, and lets its buffer go.
TEST_F(AudioScripts, StoppedVoicesAndAFreedQueueReportTheirEndsInTheNextFrames)
{
    const Expr s = Global("s");
    // Both voices loop, so neither ends by itself and their "ended" lines come from
    // audio_stop_all. The queue is freed in the same event that fills it, so its block is handed
    // back unplayed; the event names buffer 1, as "b" took id 0.
    const std::string create = MakeSound() + Do(Call("audio_play_sound", {s, Int(1), Bool(true)})) +
                               Do(Call("audio_play_sound", {s, Int(1), Bool(true)})) + MakeBuffer("qb", 4800) +
                               Store("q", Call("audio_create_play_queue", {Int(kS16), Int(48000), Int(0)})) +
                               Do(Call("audio_queue_sound", {Global("q"), Global("qb"), Int(0), Int(4800)})) +
                               Print("queued", {Global("q"), Call("audio_free_play_queue", {Global("q")})});
    // The queue's event has arrived by frame 3 and the queue has released the buffer, so deleting
    // it works and buffer_exists answers 0.
    const std::string step = Do(Call("audio_stop_all", {})) + Do(Call("buffer_delete", {Global("qb")})) + Print("deleted", {Call("buffer_exists", {Global("qb")})});
    WriteAudioGame(folder.File("game.win"), create, step, 40);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"queued 200000 1", "queue 200000 1 1", "status available", "deleted 0", "ended 100000 1", "ended 100000 1"}))
        << run.output;
    // The ordered check allows further lines, so a voice that ended with was_stopped 0 is ruled
    // out separately.
    EXPECT_EQ(run.output.find("ended 100000 0"), std::string::npos) << "no voice ran out: " << run.output;
}

// The buffer-sound checks in their order, each a warning while
// throw-on-error is off; spans are summed without wrapping round.
TEST_F(AudioScripts, BufferSoundAndQueueChecksReportInTheirOrder)
{
    struct Case {
        std::vector<Expr> args; // buffer, format, rate, offset, length, channels
        const char* message;
    };
    const Expr b = Global("b"), g = Global("g"), e = Global("e");
    // The row with length 0 and 5 channels breaks two rules and gets the channels message, so that
    // check comes before the one for length. Values sit right past the limits: rates 7999 and
    // 48001, and 65 bytes from a buffer of 64. 2147483647 plus 1 would wrap to a negative number
    // in 32 bits and seem to fit.
    const Case cases[] = {
        {{Int(77), Int(kS16), Int(48000), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: invalid buffer id: 77"},
        {{g, Int(kS16), Int(48000), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)"},
        {{e, Int(kS16), Int(48000), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: buffer with index 2 is empty"},
        {{b, Int(2), Int(48000), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)"},
        {{b, Int(kS16), Int(7999), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)"},
        {{b, Int(kS16), Int(48001), Int(0), Int(16), Int(0)}, "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)"},
        {{b, Int(kS16), Int(8000), Int(-2), Int(16), Int(0)}, "audio_create_buffer_sound: offset cannot be a negative value"},
        {{b, Int(kS16), Int(8000), Int(0), Int(65), Int(0)}, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length 65"},
        {{b, Int(kS16), Int(8000), Int(2147483647), Int(1), Int(0)},
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length 1"},
        {{b, Int(kS16), Int(8000), Int(0), Int(0), Int(5)}, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {{b, Int(kS16), Int(8000), Int(0), Int(0), Int(1)}, "audio_create_buffer_sound: length must be greater than zero"},
    };
    // The order of creation fixes the ids: "b" is 0, "g" 1 and "e" 2, the index that one message
    // names. "e" is not filled, so it has no used bytes.
    std::string create = Do(Call("audio_throw_on_error", {Bool(false)})) + MakeBuffer("b", 64) + MakeBuffer("g", 64, kGrow) +
                         Store("e", Call("buffer_create", {Int(16), Int(kFixed), Int(1)}));
    std::vector<std::string> expected;
    // A case adds one call to the game and two lines to the expectation, so warnings and answers
    // must alternate in the order of the table.
    for (const Case& c : cases) {
        create += Store("r", Call("audio_create_buffer_sound", c.args)) + Print("made", {Global("r")});
        expected.push_back(std::string("Warning! - audio_create_buffer_sound(0) : Error: ") + c.message);
        expected.push_back("made ref sound -1");
    }
    // The accepted side of the limits: 8000 and 48000 Hz, and all 64 bytes. The ids are 100000 and
    // 100001, so the refused calls before them used none up.
    create += Print("edges", {Call("audio_create_buffer_sound", {b, Int(kS16), Int(8000), Int(0), Int(64), Int(0)}),
                              Call("audio_create_buffer_sound", {b, Int(kU8), Int(48000), Int(0), Int(64), Int(2)})});
    expected.push_back("edges ref sound 100000 ref sound 100001");
    // Queueing checks its span separately, again with an end that exceeds 32 bits, and answers a
    // plain -1 instead of a sound reference.
    create += Store("q", Call("audio_create_play_queue", {Int(kS16), Int(8000), Int(0)})) +
              Store("r", Call("audio_queue_sound", {Global("q"), b, Int(2147483647), Int(1)})) + Print("queued", {Global("r")});
    expected.push_back("Warning! - audio_queue_sound(0) : Error: audio_queue_sound: not enough data in buffer to queue sound with offset 2147483647 and length 1");
    expected.push_back("queued -1");
    WriteAudioGame(folder.File("game.win"), create, "");
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

TEST_F(AudioScripts, RecordingIsRefusedInALiveWallpaper)
{
    WriteAudioGame(folder.File("game.win"), Do(Call("audio_start_recording", {Int(0)})), "");
    // Held until the test ends, so the whole wallpaper run takes place under the lock.
    const CompanionPortLock lock;
    const ProgramRun run = Run({"-wallpaper"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string errors = folder.Read("errors.txt");
    // The message ends in a newline, which JSON writes as a backslash and an n, hence the doubled
    // backslash here.
    EXPECT_NE(errors.find("\"message\":\"Error :: audio_start_recording invalid in a Live Wallpaper\\n\""), std::string::npos) << errors;
}

// With audio off the built-ins answer their defaults silently and the only
// audio event says the system is unavailable.
TEST_F(AudioScripts, WithoutAudioBuiltinsAnswerTheirDefaultsAndTheStatusIsUnavailable)
{
    // The answers are, in order, a reference of -1 for the sound, -1 for the voice, 0 for not
    // playing, undefined for the name and 0 for existence, yet audio_system_is_initialised still
    // says 1.
    const std::string create = MakeSound() + Print("off", {Global("s"), Call("audio_play_sound", {Global("s"), Int(1), Bool(false)}),
                                                           Call("audio_is_playing", {Int(400000)}), Call("audio_get_name", {Int(0)}),
                                                           Call("audio_exists", {Undefined()}), Call("audio_system_is_initialised", {})});
    WriteAudioGame(folder.File("game.win"), create, "");
    const ProgramRun run = Run({"-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"off ref sound -1 -1 0 <undefined> 0 1", "status unavailable"})) << run.output;
    EXPECT_EQ(run.output.find("Warning!"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ended"), std::string::npos) << run.output;
}

} // namespace programs_audio_scripts

namespace programs_audio_recording {

using programs_audio_scripts::Map;

// Under the dummy driver the one capture device records silence: each
// event 73 carries an even, non-zero count of bytes in a buffer of zeros;
// the fifth stops the recording and ends the game.
TEST(AudioRecording, TheCaptureDeviceDeliversSilenceInEvents)
{
    TempFolder folder;
    // Both are code, not values: each use reads the event's map again, so they work just inside
    // event 73.
    const Expr b = Map("buffer_id"), len = Map("data_len");
    const std::string create = Print("recorders", {Call("audio_get_recorder_count", {})}) +
                               Print("name", {Call("ds_map_find_value", {Call("audio_get_recorder_info", {Int(0)}), Str("name")})}) +
                               Store("n", Int(0)) + Store("channel", Call("audio_start_recording", {Int(0)})) + "exit.i\n";
    // The recorded bytes are compared by hash: a zero-filled buffer of the same length must give
    // the same MD5. It is deleted again in the same event, and the global "n" counts the events so
    // that the fifth stops the recording.
    const std::string recorded =
        Store("z", Call("buffer_create", {len, Int(0), Int(1)})) + Do(Call("buffer_fill", {Global("z"), Int(0), Int(1), Int(0), len})) +
        Print("rec", {Map("channel_index"), len, Call("buffer_md5", {b, Int(0), len}), Call("buffer_md5", {Global("z"), Int(0), len})}) +
        Do(Call("buffer_delete", {Global("z")})) + "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" +
        "push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf more\n" + Print("stopped", {Call("audio_stop_recording", {Global("channel")})}) +
        Do(Call("game_end", {})) + "more: exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddEventObjectRoom(file, {{0, 0, create}, {7, 73, recorded}}, 64, 64);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram("env", folder.Path(), {"SDL_AUDIODRIVER=dummy", "timeout", "30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"recorders 1", "name System audio capture device"})) << run.output;
    std::vector<std::string> records;
    // The space after "rec" keeps the "recorders 1" line out.
    for (const std::string& line : Lines(run.output))
        if (line.rfind("rec ", 0) == 0) records.push_back(line);
    // Exactly five also shows that no further recording event was handled after the stop.
    ASSERT_EQ(records.size(), 5u) << run.output;
    for (const std::string& line : records) {
        char md5[2][64] = {};
        int channel = -1, bytes = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "rec %d %d %63s %63s", &channel, &bytes, md5[0], md5[1]), 4) << line;
        EXPECT_EQ(channel, 0);
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(bytes % 2, 0) << "whole 16-bit samples";
        EXPECT_STREQ(md5[0], md5[1]) << "silence: " << line;
    }
    EXPECT_TRUE(LinesInOrder(run.output, {"stopped 0"})) << run.output;
}

} // namespace programs_audio_recording
