// Room layers while the room runs, end to end: `quarnel` runs a data file
// whose room has a background layer animated at half a frame a step over a
// four-frame sprite; the controller prints the running room's element index
// at room start and after each step, as room_get_info reads it.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace programs_layers {

// The image index of the first element of the running room's first layer.
Expr BackgroundIndex()
{
    const Expr info = Call("room_get_info", {Int(0), Bool(true), Bool(true), Bool(true), Bool(true), Bool(true), Bool(true)});
    const Expr layer = Call("array_get", {Call("variable_struct_get", {info, Str("layers")}), Int(0)});
    const Expr element = Call("array_get", {Call("variable_struct_get", {layer, Str("elements")}), Int(0)});
    return Call("variable_struct_get", {element, Str("image_index")});
}

std::string PrintIndex() { return Call("show_debug_message", {BackgroundIndex()}).code + "popz.v\n"; }

// A background of the four-frame sprite at that speed.
datafile::LayerRecord BackgroundLayer(float imageSpeed, int32_t speedType)
{
    datafile::LayerRecord background;
    background.name = "Background";
    background.type = 1;
    background.depth = -100; // before the controller's dynamic layer
    background.background.sprite = 0;
    background.background.imageSpeed = imageSpeed;
    background.background.speedType = speedType;
    return background;
}

void WriteGame(const std::string& path, const datafile::LayerRecord& layer, const datafile::SpriteRecord& sprite = {})
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddFourFrameSpriteFrom(file, sprite);
    const std::string roomStart = Store("n", Int(0)) + PrintIndex() + "exit.i\n";
    const std::string step = Store("n", Call("real", {Expr{Global("n").code + "push.i 1\nadd.i.v\n"}})) + PrintIndex() +
                             Global("n").code + "push.i 8\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
    WriteAssembledCode(file, {roomStart, step}, {{"qnl_Object_ctl_Other_4", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{7, 4, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.layerList = true;
    room.layers = {layer};
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// Runs the game and gives the indices printed once the room started.
std::vector<std::string> RunAndReadIndices(const TempFolder& folder, std::string* output)
{
    // Frames run under SDL's offscreen window; the time-out bounds a run
    // that never ends.
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    *output = run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> printed;
    bool started = false;
    for (const std::string& line : Lines(run.output)) {
        if (line == "About to startroom") started = true;
        else if (started && !line.empty() && (line[0] == '-' || std::isdigit(static_cast<unsigned char>(line[0])) != 0)) printed.push_back(line);
    }
    return printed;
}

TEST(LayersProgram, ABackgroundElementAnimatesEachStepAndWrapsOverItsFrames)
{
    const struct {
        const char* title;
        float imageSpeed;
        int32_t speedType;
        std::vector<std::string> lines;
    } cases[] = {
        {"half a frame per game frame", 0.5f, 1, {"0", "0.50", "1", "1.50", "2", "2.50", "3", "3.50", "0"}},
        {"backwards wraps to the end", -1.0f, 1, {"0", "3", "2", "1", "0", "3", "2", "1", "0"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), BackgroundLayer(c.imageSpeed, c.speedType));
        std::string output;
        EXPECT_EQ(RunAndReadIndices(folder, &output), c.lines) << c.title << "\n" << output;
    }
}

// The sprite embeds a looping sequence of four frames, played a frame a
// game frame, whose first track shows frame 2 over [0, 2) and frame 0 over
// [2, 3): its sprite element follows the head, showing -1 where no key is.
TEST(LayersProgram, ASpriteElementOfASequenceSpriteShowsTheKeyUnderItsHead)
{
    datafile::SpriteRecord sprite;
    sprite.version = 2;
    sprite.playbackSpeed = 1;
    sprite.playbackSpeedType = 1;
    datafile::SequenceRecord sequence;
    sequence.length = 4;
    sequence.tracks = {{"QNSpriteFramesTrack", false, {{0, 2, false, 2}, {2, 1, false, 0}}}};
    sprite.sequence = sequence;
    datafile::LayerRecord layer;
    layer.name = "Graphics";
    layer.type = 3;
    layer.depth = -100;
    layer.sprites = {datafile::LayerSprite{}};
    TempFolder folder;
    WriteGame(folder.File("game.win"), layer, sprite);
    std::string output;
    // Heads 0 (as copied), 1, 2, 3, 0 (wrapped), 1, 2, 3, 0.
    EXPECT_EQ(RunAndReadIndices(folder, &output), (std::vector<std::string>{"0", "2", "0", "-1", "2", "2", "0", "-1", "2"})) << output;
}

// Room 0's creation code makes a layer by name, an instance on it, and
// goes to room 1, whose creation code shows whether the layer and the
// instance came along and whether the instance is still on that layer.
TEST(LayersProgram, UiLayersAndTheirInstancesLiveOnIntoTheNextRoom)
{
    const struct {
        const char* what;
        const char* name;
        bool persistent;
        std::string shown;
    } cases[] = {
        {"a UI layer leaving a room that is not persistent", "gui_layer_hud", false, "carried 1 1 1"},
        {"a UI layer leaving a persistent room", "gui_layer_hud", true, "carried 1 1 1"},
        {"a GUI-pass UI layer leaving a room that is not persistent", "gui_gui_layer_hud", false, "carried 1 1 1"},
        {"a room layer ends with its room", "hud", false, "carried 0 0 0"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.roomOrder = {0, 1};
        AddMinimalGame(file, general);
        const std::string leave = Store("hud_layer", Call("layer_create", {Int(0), Str(c.name)})) +
                                  Store("hud_thing", Call("instance_create_layer", {Int(0), Int(0), Global("hud_layer"), Int(0)})) +
                                  Do(Call("room_goto", {Int(1)})) + "exit.i\n";
        const Expr onLayer{Call("variable_instance_get", {Global("hud_thing"), Str("layer")}).code + Global("hud_layer").code +
                           "set.v.v {cmp=eq}\nconv.b.v\n"};
        const std::string arrive = Show(Call("string_concat", {Str("carried "), Call("layer_exists", {Global("hud_layer")}), Str(" "),
                                                                Call("instance_exists", {Global("hud_thing")}), Str(" "), onLayer})) +
                                   Do(Call("game_end", {})) + "exit.i\n";
        WriteAssembledCode(file, {leave, arrive}, {{"qnl_Code_leave", 0, 1, 0, 0}, {"qnl_Code_arrive", 1, 1, 0, 0}}, 1);
        datafile::ObjectRecord thing;
        thing.name = "thing";
        datafile::Objects_AddChunk(file, {thing}, 17);
        datafile::RoomRecord first, second;
        first.name = "rm_first";
        first.persistent = c.persistent;
        first.creationCode = 0;
        second.name = "rm_second";
        second.creationCode = 1;
        datafile::Rooms_AddChunk(file, {first, second});
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
        EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, {"carried "}), std::vector<std::string>{c.shown}) << c.what << "\n" << run.output;
    }
}

} // namespace programs_layers
