// The order of the game step's passes end to end: `quarnel` runs games whose
// events ask for a room change in one pass and print what the passes after
// it did in that frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Code.h"
#include "datafile/Objects.h"
#include "datafile/Paths.h"
#include "datafile/RoomLayers.h"
#include "datafile/Rooms.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/NetGames.h"
#include "runner/ScriptPrint.h"

namespace frame_order_programs {

constexpr int kSize = 32;
constexpr int kTcp = programs_network::kTcp;
constexpr int kEventBeginStep = 1;

// Object "obj" with the events, one instance of it in room 0 (on the room's
// instance layer, id 100000), and a global initialisation script: the
// rooms' layers come from the caller.
struct OrderGame {
    std::vector<ObjectEventCode> events;
    std::string globalInit;
    std::vector<datafile::LayerRecord> extraLayers;
    std::vector<datafile::SequenceAsset> sequences;
    std::vector<std::pair<std::string, std::string>> scripts; // name, code
    std::vector<datafile::PathRecord> paths;
    bool physics = false; // the room has a physics world
};

std::string ObjectEventName(int32_t type, int32_t number)
{
    static const char* const kKinds[] = {"Create", "Destroy", "Alarm", "Step", "Collision", "Keyboard", "Mouse", "Other", "Draw"};
    return std::string("qnl_Object_obj_") + kKinds[type] + "_" + std::to_string(number);
}

void WriteOrderGame(const std::string& path, const OrderGame& game)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kSize, kSize);
    std::vector<std::string> codes;
    std::vector<datafile::CodeEntry> entries;
    datafile::ObjectRecord object;
    object.name = "obj";
    for (const ObjectEventCode& e : game.events) {
        const int32_t block = int32_t(codes.size());
        codes.push_back(e.code + "exit.i\n");
        entries.push_back({ObjectEventName(e.type, e.number), block, 0, 0, 0});
        object.events.push_back({e.type, e.number, block});
    }
    const int32_t init = int32_t(codes.size());
    codes.push_back(game.globalInit + "exit.i\n");
    entries.push_back({"qnl_GlobalScript_init", init, 0, 0, 0});
    if (!game.scripts.empty()) {
        // Script i runs code i: the codes before the scripts get names no
        // one calls.
        std::vector<std::string> names;
        for (size_t i = 0; i < codes.size(); ++i) names.push_back("code_" + std::to_string(i));
        for (const auto& [name, code] : game.scripts) {
            entries.push_back({"qnl_Script_" + name, int32_t(codes.size()), 0, 0, 0});
            codes.push_back(code + "exit.i\n");
            names.push_back(name);
        }
        datafile::WriteScriptChunk(file, names);
    }
    if (!game.sequences.empty()) {
        std::vector<std::optional<datafile::SequenceAsset>> sequences(game.sequences.begin(), game.sequences.end());
        datafile::Sequences_AddChunk(file, sequences);
    }
    if (!game.paths.empty()) {
        std::vector<std::optional<datafile::PathRecord>> paths(game.paths.begin(), game.paths.end());
        datafile::Paths_AddChunk(file, paths);
    }
    WriteAssembledCode(file, codes, entries, 1);
    file.Add("GLOB").U32(1).I32(init);
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.width = room.height = kSize;
    room.physics.enabled = game.physics;
    room.layerList = true;
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 39, 2, 0);
    instances.instances = {100000};
    room.layers = {instances};
    room.layers.insert(room.layers.end(), game.extraLayers.begin(), game.extraLayers.end());
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100000;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

Expr G(const char* name) { return Global(name); }
std::string Increment(const char* name) { return Store(name, {G(name).code + "push.i 1\nadd.i.v\n"}); }
// The code runs when the global equals the value.
std::string When(const char* name, int value, const std::string& code)
{
    static int label = 0;
    const std::string skip = "skip" + std::to_string(++label);
    return G(name).code + "push.i " + std::to_string(value) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}
std::string Restart() { return Do(Call("room_restart", {})); }
std::string End() { return Do(Call("game_end", {})); }

// Every begin step counts the frame in the global f; the step and end step
// print it, and the begin step of frame 6 ends the game.
std::vector<ObjectEventCode> CountedFrames(const std::string& beginStep)
{
    return {{3, kEventBeginStep, Increment("f") + beginStep + When("f", 6, End())},
            {3, 0, Print("step", {G("f")})},
            {3, 2, Print("end step", {G("f")})}};
}

// A sequence of 60 frames on an asset layer whose moment at frame 2 calls
// the script "seq_moment" and whose step method is "seq_step".
datafile::SequenceAsset MomentSequence()
{
    datafile::SequenceAsset sequence;
    sequence.name = "seq_moment_at_2";
    sequence.playbackSpeed = 1;
    sequence.playbackSpeedType = 1; // frames per game frame
    sequence.length = 60;
    sequence.moments = {{2, 0, false, false, {{0, {datafile::Word(1), datafile::Text("seq_moment")}, std::nullopt}}}};
    sequence.eventFunctions = {{3, "seq_step"}};
    return sequence;
}

datafile::LayerRecord SequenceLayer()
{
    datafile::LayerRecord assets = datafile::LayerOf("Assets", 42, 3, 20);
    datafile::LayerSprite element;
    element.name = "moment_element";
    element.sprite = 0;
    element.imageSpeed = 1;
    assets.sequences = {element};
    return assets;
}

struct OrderCase {
    const char* name;
    std::function<OrderGame()> game;
    // Lines that must appear in this order, and lines that must not appear.
    std::vector<std::string> inOrder;
    std::vector<std::string> absent;
};

const OrderCase kOrderCases[] = {
    // The begin step of frame 1 makes a server, connects a socket to it
    // and restarts the room: the step ends there, before its sockets pass.
    // Had that pass run, accepting the connection would have taken the
    // next socket id, and the socket that the room's Create makes after the
    // restart would have the one after.
    {"SocketsPassWaitsAfterARoomChangeInBeginStep",
     [] {
         const std::string connect = Store("server", Call("network_create_server_raw", {Int(kTcp), G("port"), Int(4)})) +
                                     Store("client", Call("network_create_socket", {Int(kTcp)})) +
                                     Do(Call("network_connect_raw", {G("client"), Str("127.0.0.1"), G("port")})) +
                                     Print("ids", {G("server"), G("client")}) + Restart();
         OrderGame game;
         game.globalInit = Store("f", Int(0)) + Store("port", Call("real", {Call("environment_get_variable", {Str("ORDER_PORT")})}));
         game.events = CountedFrames(When("f", 1, connect));
         game.events.push_back({0, 0, Print("created", {Call("network_create_socket", {Int(kTcp)})})});
         return game;
     },
     {"created 0", "ids 1 2", "created 3"},
     {"created 4", "step 1", "end step 1"}},
    // A moment's script restarts the room from the sequences' update; the
    // sequences' step events of that frame still run (the instances' step
    // events wait, as every event of theirs does while a room change is
    // pending), the end step does not.
    {"SequenceStepEventsRunAfterARoomChangeFromAMoment",
     [] {
         OrderGame game;
         game.globalInit = Store("f", Int(0));
         game.events = CountedFrames("");
         game.extraLayers = {SequenceLayer()};
         game.sequences = {MomentSequence()};
         game.scripts = {{"seq_moment", Print("moment", {G("f")}) + Restart()}, {"seq_step", Print("sequence step", {G("f")})}};
         return game;
     },
     {"sequence step 1", "step 1", "end step 1", "sequence step 2", "step 2", "moment 3", "sequence step 3", "sequence step 4", "step 4"},
     {"step 3", "end step 3"}},
    // In a room with a physics world the instances follow their paths in
    // the motion pass only when one was on a path as the step began: a path
    // started by the step event of frame 2 moves it from frame 3 on.
    {"APathStartedInTheStepMovesFromTheNextPhysicsStep",
     [] {
         OrderGame game;
         game.globalInit = Store("f", Int(0));
         const Expr x{"push.v $x$ {imm=-1 noindex}\n"};
         game.events = {{3, kEventBeginStep, Increment("f") + When("f", 5, End())},
                        {3, 0, When("f", 2, Do(Call("path_start", {Int(0), Int(2), Int(0), Bool(true)})))},
                        {3, 2, Print("x", {G("f"), x})}};
         datafile::PathRecord straight;
         straight.points = {{10, 20, 100}, {30, 20, 100}};
         game.paths = {straight};
         game.physics = true;
         return game;
     },
     {"x 1 0", "x 2 10", "x 3 12", "x 4 14"},
     {"x 2 12"}},
};

void PrintTo(const OrderCase& row, std::ostream* out) { *out << row.name; }

class FrameOrderProgram : public testing::TestWithParam<OrderCase> {};

TEST_P(FrameOrderProgram, LaterPassesOfTheFrameRunAsTheStepsOrderSays)
{
    const OrderCase& row = GetParam();
    TempFolder folder;
    WriteOrderGame(folder.File("game.win"), row.game());
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    setenv("ORDER_PORT", std::to_string(programs_network::FreePort(programs_network::kTcp)).c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    unsetenv("ORDER_PORT");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, row.inOrder)) << run.output;
    const std::vector<std::string> lines = Lines(run.output);
    for (const std::string& line : row.absent) EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 0) << line << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameOrderProgram, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

} // namespace frame_order_programs
