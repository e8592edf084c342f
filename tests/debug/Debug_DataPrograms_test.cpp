// The debugger reads a game's state end to end: `quarnel` runs a bytecode
// game with the link on; a script's runtime error holds the game, and the
// test's client reads the break state (globals, instance list, surfaces, the
// memory figures, the error text), the instance, a struct, an array, a
// list, a map, a buffer, a surface's pixels and a flex-panel node, and asks
// for things that are not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "debug/DebugBreakState.h"
#include "debug/DebuggerClient.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"

namespace debug_data_programs {

using namespace debugger_client;

constexpr uint32_t kInstanceId = 100001;

const std::string kArgument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";

// The create event fills globals of each kind the debugger reads and the
// instance's own variable; the step calls the script at frame 5, which sets
// a local and then reads a global that was never set.
void WriteGame(const std::string& path)
{
    const Expr config = Global("config");
    const std::string create =
        Store("frames", Int(0)) + Store("config", Call("@@NewQNLObject@@", {})) + Do(SetMember(config, "speed", Int(3))) +
        Do(SetMember(config, "name", Str("hero"))) + Store("items", Array({Int(10), Int(20), Int(30)})) +
        Store("list", Call("ds_list_create", {})) + Do(Call("ds_list_add", {Global("list"), Int(5)})) +
        Do(Call("ds_list_add", {Global("list"), Str("five")})) + Store("map", Call("ds_map_create", {})) +
        Do(Call("ds_map_add", {Global("map"), Str("k"), Int(42)})) + Store("buf", Call("buffer_create", {Int(16), Int(0), Int(1)})) +
        Do(Call("buffer_write", {Global("buf"), Int(1), Int(77)})) + Store("surf", Call("surface_create", {Int(4), Int(2)})) +
        Do(Call("surface_set_target", {Global("surf")})) + Do(Call("draw_clear", {Int(255)})) + Do(Call("surface_reset_target", {})) +
        Store("layout", Call("@@NewQNLObject@@", {})) + Do(SetMember(Global("layout"), "name", Str("panel"))) +
        Store("node", Call("flexpanel_create_node", {Global("layout")})) + Int(7).code + "pop.v.v $hp$ {imm=-1 noindex}\nexit.i\n";
    const std::string step = "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n" + Global("frames").code +
                             "push.i 5\nset.i.v {cmp=eq}\nbf later\n" + Do(Call("qnl_Script_probe", {Int(11)})) + "later: " +
                             Global("frames").code + "push.i 300\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
    const std::string probe = kArgument + kArgument + "add.v.v\npop.v.v $doubled$ {imm=-7 noindex}\n" + Show(Global("never_set")) +
                              "push.i 0\nconv.i.v\nret.v\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {create, step, probe},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}, {"qnl_Script_probe", 2, 1, 1, 0}},
                       1);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("qnl_Script_probe").U32(2);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.name = "only";
    datafile::RoomInstance placed;
    placed.x = 5;
    placed.y = 6;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

std::vector<uint32_t> Split(uint64_t handle) { return {uint32_t(handle), uint32_t(handle >> 32)}; }

class DebugDataPrograms : public ::testing::Test {
protected:
    void SetUp() override { WriteGame(folder.Path() + "/game.qnl"); }
    // The reply's body after the header; asserts the header's command.
    static std::vector<uint8_t> Ask(DebuggerClient& client, uint32_t command, const std::vector<uint32_t>& payload = {},
                                    const std::vector<uint8_t>& tail = {})
    {
        client.SendPacket(command, payload, tail);
        std::vector<uint8_t> reply = client.Reply();
        EXPECT_GE(reply.size(), 12u);
        if (reply.size() >= 12) {
            EXPECT_EQ(WordAt(reply, 8), command);
        }
        return reply;
    }
    TempFolder folder;
};

TEST_F(DebugDataPrograms, TheDebuggerReadsTheStateOfAGameHeldAtARuntimeError)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const int port = game.Port();
    ASSERT_GT(port, 0) << game.Output();
    DebuggerClient client(port);
    ASSERT_TRUE(client.Connected() && client.LogIn()) << game.Output();
    client.SendToken("tok");
    // The error stops the game by itself: ask until command 11 says paused.
    std::vector<uint8_t> state;
    for (int i = 0; i < 200; ++i) {
        state = Ask(client, 11, {kEveryPart});
        ASSERT_GE(state.size(), 16u) << game.Output();
        if (WordAt(state, 12) == 1) break;
        // Running: the run state, with the instance list (bit 0).
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(WordAt(state, 12), 1u) << game.Output();

    ReplyReader reply(state, 16);
    // Heap bytes in use: the sanitized build's blocks are the C heap's own,
    // which keeps no totals.
    const uint32_t heapBytes = reply.Word();
#if !defined(QUARNEL_SANITIZE)
    EXPECT_GT(heapBytes, 0u);
#endif
    static_cast<void>(heapBytes);
    reply.Long();
    const BreakState s = ReadBreakState(reply);
    EXPECT_TRUE(reply.AtEnd());
    // The script's error has unwound it before the game stopped: no code runs.
    EXPECT_EQ(s.code, kNoCode);

    // The instance: no body, no path, no time line; its variable by name
    // (the description, which sets the name threshold, was not asked for).
    const std::vector<uint8_t> instanceReply = Ask(client, 7, {3, kInstanceId, kAbsent, 123456});
    ReplyReader instancesRead(instanceReply, 12);
    EXPECT_EQ(instancesRead.Word(), 3u);
    EXPECT_EQ(instancesRead.Word(), kInstanceId);
    ASSERT_EQ(instancesRead.Word(), 1u);
    const InstanceRecord instance = ReadInstance(instancesRead);
    EXPECT_EQ(instance.id, kInstanceId);
    EXPECT_EQ(instance.objectIndex, 0u);
    EXPECT_EQ(instance.x, 5.0f);
    EXPECT_EQ(instance.y, 6.0f);
    EXPECT_EQ(instance.body, std::vector<uint32_t>(18, 0));
    EXPECT_EQ(instance.pathIndex, kAbsent);
    EXPECT_EQ(instance.pathScale, 1.0f);
    EXPECT_EQ(instance.timelineIndex, kAbsent);
    EXPECT_EQ(instance.timelineSpeed, -1.0f);
    EXPECT_EQ(instance.timelinePosition, -1.0f);
    ASSERT_EQ(instance.variables.count("hp"), 1u);
    EXPECT_EQ(instance.variables.at("hp").number, 7.0);
    // Ids that name no instance.
    for (uint32_t id : {kAbsent, 123456u}) {
        EXPECT_EQ(instancesRead.Word(), id);
        EXPECT_EQ(instancesRead.Word(), 0u);
    }
    EXPECT_TRUE(instancesRead.AtEnd());

    EXPECT_EQ(s.instances, (std::vector<std::pair<uint32_t, uint32_t>>{{kInstanceId, 0}}));
    EXPECT_EQ(s.renderWords, 40u);
    EXPECT_GE(s.counts[0], 1u); // lists
    EXPECT_GE(s.counts[2], 1u); // maps
    EXPECT_NE(s.error.find("never_set"), std::string::npos) << s.error;
    for (const char* name : {"config", "items", "list", "map", "buf", "surf", "node"}) ASSERT_EQ(s.globals.count(name), 1u) << name;
    const Value& config = s.globals.at("config");
    EXPECT_EQ(config.kind, 6u);
    EXPECT_EQ(config.objectKind, 0);
    EXPECT_EQ(s.globals.at("items").kind, 2u);
    const auto list = uint32_t(s.globals.at("list").number), map = uint32_t(s.globals.at("map").number);
    const auto buffer = uint32_t(s.globals.at("buf").number), surface = uint32_t(s.globals.at("surf").number);
    EXPECT_NE(std::find_if(s.surfaces.begin(), s.surfaces.end(), [&](const auto& pair) { return pair.first == int32_t(surface); }),
              s.surfaces.end());

    // The struct by its handle, and a handle never given out.
    std::vector<uint32_t> structs = {2};
    for (uint64_t handle : {config.handle, uint64_t(0x1234)})
        for (uint32_t word : Split(handle)) structs.push_back(word);
    const std::vector<uint8_t> structReply = Ask(client, 8, structs);
    ReplyReader structsRead(structReply, 12);
    EXPECT_EQ(structsRead.Word(), 2u);
    EXPECT_EQ(structsRead.Long(), config.handle);
    ASSERT_EQ(structsRead.Word(), 1u);
    std::map<std::string, Value> members;
    const uint32_t memberCount = structsRead.Word();
    for (uint32_t i = 0; i < memberCount; ++i) {
        const std::string name = structsRead.Text();
        members[name] = ReadValue(structsRead);
    }
    EXPECT_EQ(members["speed"].number, 3.0);
    EXPECT_EQ(members["name"].text, "hero");
    EXPECT_EQ(structsRead.Long(), 0x1234u);
    EXPECT_EQ(structsRead.Word(), 0u);
    EXPECT_TRUE(structsRead.AtEnd());

    // The array by its handle; the struct's handle names no array.
    std::vector<uint32_t> arrays = {2};
    for (uint64_t handle : {s.globals.at("items").handle, config.handle}) {
        for (uint32_t word : Split(handle)) arrays.push_back(word);
        arrays.push_back(0);
    }
    const std::vector<uint8_t> arrayReply = Ask(client, 12, arrays);
    ReplyReader arraysRead(arrayReply, 12);
    EXPECT_EQ(arraysRead.Word(), 2u);
    arraysRead.Long();
    EXPECT_EQ(arraysRead.Word(), 3u);
    EXPECT_EQ(arraysRead.Word(), 0u);
    ASSERT_EQ(arraysRead.Word(), 3u);
    for (double element : {10.0, 20.0, 30.0}) EXPECT_EQ(ReadValue(arraysRead).number, element);
    EXPECT_EQ(arraysRead.Long(), config.handle);
    EXPECT_EQ(arraysRead.Word(), 0u);
    EXPECT_EQ(arraysRead.Word(), 0u);
    EXPECT_EQ(arraysRead.Word(), 0u);
    EXPECT_TRUE(arraysRead.AtEnd());

    // The list and the map, and a list index that names none.
    const std::vector<uint8_t> pages = Ask(client, 13, {3, 0, list, kAbsent, 1, map, 0, 0, 999, 0});
    ReplyReader pagesRead(pages, 12);
    EXPECT_EQ(pagesRead.Word(), 3u);
    EXPECT_EQ(pagesRead.Word(), 0u);
    EXPECT_EQ(pagesRead.Word(), list);
    EXPECT_EQ(pagesRead.Word(), 0u); // start -1 goes back as 0
    EXPECT_EQ(pagesRead.Word(), 2u);
    ASSERT_EQ(pagesRead.Word(), 2u);
    EXPECT_EQ(ReadValue(pagesRead).number, 5.0);
    EXPECT_EQ(ReadValue(pagesRead).text, "five");
    EXPECT_EQ(pagesRead.Word(), 1u);
    EXPECT_EQ(pagesRead.Word(), map);
    EXPECT_EQ(pagesRead.Word(), 0u);
    EXPECT_EQ(pagesRead.Word(), 1u);
    ASSERT_EQ(pagesRead.Word(), 1u);
    EXPECT_EQ(ReadValue(pagesRead).text, "k");
    EXPECT_EQ(ReadValue(pagesRead).number, 42.0);
    EXPECT_EQ(pagesRead.Word(), 0u);
    EXPECT_EQ(pagesRead.Word(), 999u);
    EXPECT_EQ(pagesRead.Word(), 0u);
    EXPECT_EQ(pagesRead.Word(), kAbsent);
    EXPECT_TRUE(pagesRead.AtEnd());

    // The buffer's first page.
    const std::vector<uint8_t> bufferReply = Ask(client, 16, {1, buffer, 0});
    ReplyReader bufferRead(bufferReply, 12);
    EXPECT_EQ(bufferRead.Word(), 1u);
    EXPECT_EQ(bufferRead.Word(), buffer);
    EXPECT_EQ(bufferRead.Word(), 16u); // size
    bufferRead.Word(), bufferRead.Word();
    EXPECT_EQ(bufferRead.Word(), 1u); // position after the write
    EXPECT_EQ(bufferRead.Word(), 0u);
    ASSERT_EQ(bufferRead.Word(), 16u);
    const std::vector<uint8_t> bytes = bufferRead.Block(16);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 77);

    // The surface's pixels (cleared red), and a surface that does not exist.
    const std::vector<uint8_t> pixelReply = Ask(client, 18, {2, surface, 0, 4321, 0});
    ReplyReader pixels(pixelReply, 12);
    EXPECT_EQ(pixels.Word(), 2u);
    EXPECT_GE(pixels.S32(), 0); // its texture page
    EXPECT_EQ(pixels.S32(), int32_t(surface));
    EXPECT_EQ(pixels.Word(), 4u);
    EXPECT_EQ(pixels.Word(), 2u);
    ASSERT_EQ(pixels.Word(), 32u);
    const std::vector<uint8_t> rgba = pixels.Block(32);
    ASSERT_EQ(rgba.size(), 32u);
    for (size_t i = 0; i < rgba.size(); i += 4) EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + long(i), rgba.begin() + long(i) + 4), (std::vector<uint8_t>{255, 0, 0, 255})) << i;
    EXPECT_EQ(pixels.S32(), -1);
    EXPECT_TRUE(pixels.AtEnd());

    // The flex-panel node's struct form, and an index that names no node.
    const auto node = uint32_t(s.globals.at("node").number);
    const std::vector<uint8_t> nodeReply = Ask(client, 22, {2, node, 0, 4321, 0});
    ReplyReader nodes(nodeReply, 12);
    EXPECT_EQ(nodes.Word(), 2u);
    EXPECT_EQ(nodes.Long(), node);
    ASSERT_EQ(nodes.Word(), 1u);
    std::map<std::string, Value> form;
    const uint32_t formCount = nodes.Word();
    for (uint32_t i = 0; i < formCount; ++i) {
        const std::string name = nodes.Text();
        form[name] = ReadValue(nodes);
    }
    EXPECT_EQ(form["name"].text, "panel");
    EXPECT_EQ(nodes.Long(), 4321u);
    EXPECT_EQ(nodes.Word(), 0u);
    EXPECT_TRUE(nodes.AtEnd());

    // Once the description is built, the debugger knows the variable by its slot.
    Ask(client, 2);
    const std::vector<uint8_t> afterDescription = Ask(client, 7, {1, kInstanceId});
    ReplyReader described(afterDescription, 12);
    described.Word(), described.Word();
    ASSERT_EQ(described.Word(), 1u);
    const std::map<std::string, Value> slots = ReadInstance(described).variables;
    EXPECT_EQ(slots.count("hp"), 0u);
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_GE(std::stoi(slots.begin()->first.substr(1)), 100000);

    // The error text went with the first break state.
    const std::vector<uint8_t> again = Ask(client, 11, {0});
    ReplyReader againRead(again, 12);
    ASSERT_EQ(againRead.Word(), 1u);
    againRead.Word(), againRead.Long();
    EXPECT_EQ(ReadBreakState(againRead).error, "");
    EXPECT_TRUE(againRead.AtEnd());

    client.SendPacket(4);
    EXPECT_TRUE(game.WaitFor("ERROR!!! :: ")) << game.Output();
    client.Close();
    game.Finish();
}

} // namespace debug_data_programs
