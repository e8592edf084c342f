// game_restart end to end: games that restart themselves, run by `quarnel`
// on data files written here, must run on through the collections after
// every restart and end by game_end with exit code 0.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "datafile/Audio.h"
#include "datafile/Code.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/NetGames.h"
#include "runner/RestartGame.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptMembers.h"
#include "zbal/WavWriter.h"

namespace programs_restart {

// The collector's verifier runs around every cycle: a freed object that
// marking would reach ends the run at once, in the plain build as in the
// sanitized one. extra: arguments after the options, which the game reads
// as parameters.
ProgramRun RunGame(const TempFolder& folder, const std::vector<std::string>& extra = {})
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    std::vector<std::string> arguments = {"QUARNEL_GC_VERIFY=1", "timeout", "120", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram("env", folder.Path(), arguments);
}

// The smallest game that restarts: nothing but the frame count, a restart
// at frame 30 and the end at frame 200.
TEST(RestartProgram, TheSmallestGameRestartsAndRunsToItsEnd)
{
    TempFolder folder;
    WriteSmallestGame(folder.File("game.win"), CountFromFirstStart() + "exit.i\n", CountRestartEndStep(FrameIs(30), 200));
    const ProgramRun run = RunGame(folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace programs_restart

namespace programs_restart {

// The objects and the script of the table's games (RestartGame.h).
constexpr int kPawn = 1, kMob = 2;
const Expr kTick = Int(100000);

// What a game of the table holds beside the frame count: code run at the
// first start only, code run at every start, and the assets it needs.
struct RestartFeature {
    const char* name;
    std::string firstStart;
    std::string everyStart;
    std::function<void(datafile::DataFile&)> assets;
};

// When a game restarts, and the frame it ends at by game_end.
struct RestartSchedule {
    const char* name;
    int restartFrame; // 0: every `period` frames instead
    int period;
    int end;
    int starts; // starts the game prints: the first one and one per restart
};

const RestartSchedule kSchedules[] = {
    {"at frame 1", 1, 0, 60, 2},
    {"at frame 2", 2, 0, 60, 2},
    {"at frame 30", 30, 0, 90, 2},
    {"every 10 frames", 0, 10, 300, 30},
};

std::string RestartTest(const RestartSchedule& schedule)
{
    if (schedule.restartFrame > 0) return FrameIs(schedule.restartFrame);
    return Global("n").code + "push.i " + std::to_string(schedule.period) + "\nmod.i.v\npush.i 0\nset.i.v {cmp=eq}\n";
}

// Frames come at 240 a second: the same frames and collections as at the
// room's speed, in a quarter of the time.
std::string FeatureCreate(const RestartFeature& feature)
{
    return CountFromFirstStart(Store("ticks", Int(0)) + feature.firstStart) + Do(Call("game_set_speed", {Int(240), Int(0)})) +
           Show(Str("game started")) + feature.everyStart + "exit.i\n";
}

void WriteFeatureGame(const std::string& path, const RestartFeature& feature, const RestartSchedule& schedule)
{
    const std::string step = CountRestartEndStep(RestartTest(schedule), schedule.end);
    // The smallest game holds nothing but its one object.
    if (feature.firstStart.empty() && feature.everyStart.empty() && !feature.assets)
        WriteSmallestGame(path, FeatureCreate(feature), step);
    else
        WriteRestartGame(path, FeatureCreate(feature), step, feature.assets);
}

// Sound 0: a tenth of a second of a quiet square wave, which plays looped.
void AddLoopSound(datafile::DataFile& file)
{
    constexpr int kFrames = 4800;
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(WavFormat{1, 48000, 16, false}, kFrames * 2);
    std::vector<uint8_t> image(header.begin(), header.end());
    for (int i = 0; i < kFrames; ++i) {
        const uint16_t sample = (i / 24) % 2 == 0 ? 0x0400 : 0xFC00;
        image.push_back(uint8_t(sample & 0xFF));
        image.push_back(uint8_t(sample >> 8));
    }
    datafile::SoundRecord sound;
    sound.name = "snd_loop";
    sound.duration = 0.1f;
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    datafile::Sounds_AddChunk(file, {sound});
    datafile::AudioData_AddChunk(file, {image});
}

// Sequence 0: ten frames, a frame a game frame, looped.
void AddLoopSequence(datafile::DataFile& file)
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_loop";
    sequence.playbackMode = 1;
    sequence.length = 10;
    sequence.playbackSpeed = 1;
    sequence.playbackSpeedType = 1;
    datafile::Sequences_AddChunk(file, {sequence});
}

Expr NewStruct() { return Call("@@NewQNLObject@@", {}); }
Expr Create(int object) { return Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(object)}); }

std::string StructCrowd()
{
    std::string code;
    for (int i = 0; i < 200; ++i) code += Do(Call("array_push", {Global("crowd"), Array({NewStruct(), Str("text")})}));
    return code;
}

const std::vector<RestartFeature>& Features()
{
    const Expr bound = Call("method", {Global("s"), kTick});
    // A port the kernel chose, which the test gives as the last argument.
    const Expr port = programs_network::PortArgument();
    static const std::vector<RestartFeature> features = {
        {"the smallest game", "", "", nullptr},
        {"globals holding arrays, structs and methods", "",
         Store("s", NewStruct()) + Store("a", Array({Int(1), Array({Str("two")}), Global("s")})) + Do(SetMember(Global("s"), "list", Global("a"))) +
             Do(SetMember(Global("s"), "call", bound)) + Store("m", Call("method", {Call("@@This@@", {}), kTick})) +
             Do(Call("method_call", {Global("m")})),
         nullptr},
        {"ds maps and lists", "",
         Store("map", Call("ds_map_create", {})) + Do(Call("ds_map_add", {Global("map"), Str("s"), NewStruct()})) +
             Store("list", Call("ds_list_create", {})) + Do(Call("ds_list_add", {Global("list"), Array({NewStruct()}), Str("text")})),
         nullptr},
        {"persistent and non-persistent instances", "",
         Store("p", Create(kPawn)) + Do(Create(kPawn)) + Store("q", Create(kMob)) + Do(Create(kMob)) + Store("s", NewStruct()) +
             Do(SetMember(Global("s"), "pawn", Global("p"))) + Do(SetMember(Global("s"), "mob", Global("q"))),
         nullptr},
        {"time sources and call_later", "",
         Store("s", NewStruct()) + Store("m", bound) +
             Store("source", Call("time_source_create", {Int(1), Int(1), Int(1), Global("m"), Array({Global("s")}), Int(-1)})) +
             Do(Call("time_source_start", {Global("source")})) + Do(Call("call_later", {Int(1), Int(1), Global("m"), Bool(true)})),
         nullptr},
        {"a surface and a sound playing", "",
         Store("surface", Call("surface_create", {Int(16), Int(16)})) + Store("voice", Call("audio_play_sound", {Int(0), Int(1), Bool(true)})),
         AddLoopSound},
        {"a physics world, bodies on a persistent and a non-persistent instance", "",
         Do(Call("physics_world_create", {Real(0.1)})) + Store("f", Call("physics_fixture_create", {})) +
             Do(Call("physics_fixture_set_circle_shape", {Global("f"), Int(4)})) + Do(Call("physics_fixture_set_density", {Global("f"), Int(1)})) +
             Do(Call("physics_fixture_bind", {Global("f"), Create(kMob)})) + Do(Call("physics_fixture_bind", {Global("f"), Create(kPawn)})) +
             Do(Call("physics_fixture_delete", {Global("f")})),
         nullptr},
        {"a sequence and a particle system running", "",
         Store("seq", Call("layer_sequence_create", {Call("layer_create", {Int(0)}), Int(0), Int(0), Int(0)})) +
             Store("t", Call("part_type_create", {})) + Store("ps", Call("part_system_create", {})) +
             Store("em", Call("part_emitter_create", {Global("ps")})) +
             Do(Call("part_emitter_region", {Global("ps"), Global("em"), Int(0), Int(16), Int(0), Int(16), Int(0), Int(0)})) +
             Do(Call("part_emitter_stream", {Global("ps"), Global("em"), Global("t"), Int(2)})),
         AddLoopSequence},
        {"a collection spread over frames", "",
         // With no time for a slice, marking this many structs takes frames,
         // so restarts come in the middle of a cycle.
         Do(Call("gc_target_frame_time", {Int(0)})) + Store("crowd", Array({})) + StructCrowd(), nullptr},
        {"a TCP socket open",
         // The server outlives the restarts (sockets stay open until the
         // program ends); each start connects another client to it.
         Store("server", Call("network_create_server", {Int(programs_network::kTcp), port, Int(64)})),
         Store("client", Call("network_create_socket", {Int(programs_network::kTcp)})) +
             Store("connected", Call("network_connect", {Global("client"), Str("127.0.0.1"), port})),
         nullptr},
    };
    return features;
}

// Every game restarts on each schedule and still runs to its game_end,
// exit code 0, having started once more per restart.
TEST(RestartProgram, EveryKindOfGameRunsOnThroughItsRestartsToItsEnd)
{
    for (const RestartFeature& feature : Features()) {
        for (const RestartSchedule& schedule : kSchedules) {
            SCOPED_TRACE(std::string(feature.name) + ", restarting " + schedule.name);
            TempFolder folder;
            WriteFeatureGame(folder.File("game.win"), feature, schedule);
            const ProgramRun run = RunGame(folder, {std::to_string(programs_network::FreePort(programs_network::kTcp))});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(LinesStartingWith(run.output, {"game started"}).size(), size_t(schedule.starts)) << run.output;
            // The sockets connected: each row's subsystems really ran.
            EXPECT_EQ(run.output.find("failed"), std::string::npos) << run.output;
        }
    }
}

} // namespace programs_restart
