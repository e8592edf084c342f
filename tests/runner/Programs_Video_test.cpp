// Videos end to end: `quarnel` runs a game that opens a video the test
// wrote into the game's folder, pulls its frames every step and prints the
// video events it receives; the end event ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ThrowingGame.h"
#include "videofile/VideoFile.h"

namespace {

std::string Statement(const Expr& e) { return e.code + "popz.v\n"; }
std::string Print(const Expr& e) { return Statement(Call("show_debug_message", {e})); }

const Expr kAsyncLoad{"push.v $async_load$ {imm=-6 noindex}\n"};
const Expr kEventType = Call("ds_map_find_value", {kAsyncLoad, Str("type")});

// Asynchronous event 70: print the event's type; "video_end" ends the game.
const std::string kVideoEvent = Print(kEventType) + kEventType.code + Str("video_end").code +
                                "set.v.v {cmp=eq}\nbf done\n" + Statement(Call("game_end", {})) + "done: exit.i\n";

void WriteVideoGame(const std::string& path, bool loop)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    std::string create = Statement(Call("video_open", {Str("clip.mkv")}));
    if (loop) create += Statement(Call("video_enable_loop", {Int(1)}));
    const std::string step = Statement(Call("video_draw", {})) + "exit.i\n";
    WriteAssembledCode(file, {create + "exit.i\n", step, kVideoEvent},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}, {"qnl_Object_obj_Other_70", 2, 0, 0, 0}},
                       1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {3, 0, 1}, {7, 70, 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.width = 32;
    room.height = 16;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

class VideoProgram : public testing::Test {
protected:
    // Frames run in the offscreen window; the time-out bounds a game that
    // never receives its end event.
    ProgramRun Run(bool loop, double audioSeconds, const char* seconds)
    {
        VideoFileSpec spec;
        spec.colours = {0xFF0000, 0x00FF00, 0x0000FF};
        spec.audioSeconds = audioSeconds;
        EXPECT_TRUE(VideoFile_Write(folder.File("clip.mkv"), spec));
        WriteVideoGame(folder.File("game.win"), loop);
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram("timeout", folder.Path(), {seconds, QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(VideoProgram, AVideoPlaysToItsEndWithAStartAndAnEndEvent)
{
    for (const double audioSeconds : {0.0, 0.3}) {
        const ProgramRun run = Run(false, audioSeconds, "10");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"video_start", "video_end", "###game_end###0"})) << run.output;
    }
}

TEST_F(VideoProgram, ALoopingVideoNeverEnds)
{
    // The clip lasts 0.3 s: two seconds see it start again several times.
    const ProgramRun run = Run(true, 0, "2");
    EXPECT_EQ(run.exitCode, 124) << "still playing when the time-out stopped it\n" << run.output;
    EXPECT_NE(run.output.find("video_start\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("video_end\n"), std::string::npos) << run.output;
}

TEST(VideoBuiltins, AFileInNeitherAreaIsPassedOnAsNamed)
{
    const ProgramRun run = RunThrowingGame({Statement(Call("video_open", {Str("nothing.mkv")})) +
                                                ThrowValues({Call("video_get_status", {}), Call("video_get_volume", {}), Call("video_is_looping", {})}),
                                            {}, {}, {}, {}});
    EXPECT_NE(run.output.find("Unable to find file in bundle or save area, passing to video open as-is (nothing.mkv)\n"
                              "Failed to create media source resolver for file. Error: FFFFFFFE.\n"
                              "Failed to get file video source. Error: FFFFFFFE.\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0,1,0"));
}

} // namespace
