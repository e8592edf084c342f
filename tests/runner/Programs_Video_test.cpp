// Videos end to end: `quarnel` runs a game that opens a video the test
// wrote into the game's folder, pulls its frames every step and prints the
// video events it receives; the end event ends the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/GameFixture.h"
#include "runner/HeardAudio.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptExpr.h"
#include "runner/ThrowingGame.h"
#include "videofile/VideoFile.h"

namespace programs_video {

const Expr kAsyncLoad{"push.v $async_load$ {imm=-6 noindex}\n"};
const Expr kEventType = Call("ds_map_find_value", {kAsyncLoad, Str("type")});

// Asynchronous event 70: print the event's type; "video_end" ends the game.
const std::string kVideoEvent = Show(kEventType) + kEventType.code + Str("video_end").code +
                                "set.v.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";

constexpr int kWidth = 32, kHeight = 16;
const Expr kBuffer = Global("vb");

std::string Vertex(int x, int y, int u, int v)
{
    return Do(Call("vertex_position", {kBuffer, Int(x), Int(y)})) + Do(Call("vertex_colour", {kBuffer, Int(0xFFFFFF), Int(1)})) +
           Do(Call("vertex_texcoord", {kBuffer, Int(u), Int(v)}));
}

// Create: open the clip and build two white triangles over the room, with
// the frame's texture coordinates.
std::string CreateCode(bool loop)
{
    std::string code = Do(Call("video_open", {Str("clip.mkv")}));
    if (loop) code += Do(Call("video_enable_loop", {Int(1)}));
    code += Do(Call("vertex_format_begin", {})) + Do(Call("vertex_format_add_position", {})) +
            Do(Call("vertex_format_add_colour", {})) + Do(Call("vertex_format_add_texcoord", {})) +
            Store("fmt", Call("vertex_format_end", {})) + Store("vb", Call("vertex_create_buffer", {})) + Store("n", Int(0)) +
            Do(Call("vertex_begin", {kBuffer, Global("fmt")}));
    code += Vertex(0, 0, 0, 0) + Vertex(kWidth, 0, 1, 0) + Vertex(0, kHeight, 0, 1);
    code += Vertex(kWidth, 0, 1, 0) + Vertex(kWidth, kHeight, 1, 1) + Vertex(0, kHeight, 0, 1);
    return code + Do(Call("vertex_end", {kBuffer})) + "exit.i\n";
}

// Draw: the current frame through the texture of the surface video_draw gives.
const std::string kDraw =
    Do(Call("vertex_submit", {kBuffer, Int(4), Call("surface_get_texture", {Call("array_get", {Call("video_draw", {}), Int(1)})})})) + "exit.i\n";

// The clip lasts 0.3 s, 18 frames at the room's 60 a second. The step saves
// "shot.png" at the third frame and ends the game at frame 120, when the
// clip has played six times: a looping video never ends it, and a video that
// ends it has ended long before.
constexpr int kEndFrame = 120;
const std::string kStep = ShotThenEndStep(3, kEndFrame);

void WriteVideoGame(const std::string& path, bool loop, const std::string& videoEvent = kVideoEvent, const std::string& step = kStep)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    WriteAssembledCode(file, {CreateCode(loop), kDraw, step, videoEvent},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0},
                        {"qnl_Object_obj_Draw_0", 1, 0, 0, 0},
                        {"qnl_Object_obj_Step_0", 2, 0, 0, 0},
                        {"qnl_Object_obj_Other_70", 3, 0, 0, 0}},
                       1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {8, 0, 1}, {3, 0, 2}, {7, 70, 3}};
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, kWidth, kHeight);
    file.WriteTo(path);
}

class VideoProgram : public testing::Test {
protected:
    // Frames run in the offscreen window. The video's clock moves by the
    // frame, so the end frame holds whatever the machine's load; the
    // time-out only bounds a game that hangs.
    ProgramRun Run(bool loop, double audioSeconds)
    {
        VideoClip clip;
        // Red throughout, so the frame on screen at the shot is known.
        clip.colours = {0xFF0000, 0xFF0000, 0xFF0000};
        clip.audioSeconds = audioSeconds;
        EXPECT_TRUE(VideoFile_Write(folder.File("clip.mkv"), clip));
        WriteVideoGame(folder.File("game.win"), loop);
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(VideoProgram, AVideoPlaysToItsEndWithAStartAndAnEndEvent)
{
    for (const double audioSeconds : {0.0, 0.3}) {
        const ProgramRun run = Run(false, audioSeconds);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"video_start", "video_end", "###game_end###0"})) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_EQ(Image_CountWrong(image, [](int, int) { return 0xFF0000FFu; }), 0) << "the frame is opaque red";
    }
}

TEST_F(VideoProgram, ALoopingVideoNeverEnds)
{
    const ProgramRun run = Run(true, 0);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"video_start", "###game_end###0"})) << run.output;
    EXPECT_EQ(run.output.find("video_end\n"), std::string::npos) << run.output;
}

TEST(VideoBuiltins, AFileInNeitherAreaIsPassedOnAsNamed)
{
    const ProgramRun run = RunThrowingGame({Do(Call("video_open", {Str("nothing.mkv")})) +
                                                ThrowValues({Call("video_get_status", {}), Call("video_get_volume", {}), Call("video_is_looping", {})}),
                                            {}, {}, {}, {}});
    EXPECT_NE(run.output.find("Unable to find file in bundle or save area, passing to video open as-is (nothing.mkv)\n"
                              "Failed to create media source resolver for file. Error: FFFFFFFE.\n"
                              "Failed to get file video source. Error: FFFFFFFE.\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0,1,0"));
}

} // namespace programs_video

namespace programs_video {

// A 440 Hz tone of half full scale plays through the video's play queue:
// unplaced, each side hears it at 1/sqrt(2) of its RMS, 0.25.
TEST_F(VideoProgram, AVideosSoundIsHeardThroughTheMix)
{
    VideoClip clip;
    clip.colours = std::vector<uint32_t>(10, 0xFF0000);
    clip.audioSeconds = 1.0;
    clip.toneHertz = 440;
    clip.toneAmplitude = 0.5;
    ASSERT_TRUE(VideoFile_Write(folder.File("clip.mkv"), clip));
    // The video's end is printed; the game goes on to frame 150, 2.5 s.
    WriteVideoGame(folder.File("game.win"), false, Show(kEventType) + "exit.i\n", ShotThenEndStep(-1, 150));
    setenv("SDL_AUDIODRIVER", "none", 1);
    setenv("QUARNEL_AUDIO_CAPTURE", folder.File("heard.wav").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    unsetenv("QUARNEL_AUDIO_CAPTURE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"video_start", "video_end", "###game_end###0"})) << run.output;
    const std::vector<double> left = HeardChannel(folder.Read("heard.wav"), 0);
    size_t first = left.size(), last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) < 0.01) continue;
        first = std::min(first, i);
        last = i;
    }
    ASSERT_LT(first, last) << "the tone is heard";
    const double seconds = double(last - first) / 48000.0;
    EXPECT_GT(seconds, 0.85) << "about a second of the tone";
    EXPECT_LT(seconds, 1.2);
    // The level of most tenths inside its span (44 whole cycles each): a
    // block that reaches the device late, on a loaded machine, dips one or
    // two of them, a wrong gain moves them all.
    std::vector<double> tenths;
    for (size_t from = first; from + 4800 <= last; from += 4800) {
        double sum = 0;
        for (size_t i = from; i < from + 4800; ++i) sum += left[i] * left[i];
        tenths.push_back(std::sqrt(sum / 4800.0));
    }
    std::nth_element(tenths.begin(), tenths.begin() + ptrdiff_t(tenths.size() / 2), tenths.end());
    EXPECT_NEAR(tenths[tenths.size() / 2], 0.25, 0.005) << "the median tenth";
    double tail = 0;
    for (size_t i = last + 1; i < left.size(); ++i) tail = std::max(tail, std::fabs(left[i]));
    EXPECT_LT(tail, 0.01) << "then silence";
    EXPECT_GT(left.size() - last, size_t(48000)) << "and the game goes on past the tone";
}

} // namespace programs_video

namespace programs_video {

// The body runs at frame n of the step's count.
std::string AtFrame(int frame, const std::string& body)
{
    const std::string skip = "notat" + std::to_string(frame);
    return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
}

const Expr kStatus = Call("video_get_status", {});
const Expr kPosition = Call("video_get_position", {});

// A two-second clip at 10 frames a second, red for its first second and
// blue for its second, without sound, steered by a game: it answers its
// duration, plays at once, refuses a second open, reports 1.0 as its
// volume; its start event comes with the next asynchronous pass; paused,
// its position stands still; resumed and sought past the
// first second it shows blue; at its end the player is closed, and
// video_draw reports the failure.
TEST_F(VideoProgram, APausedVideoStandsStillAndASeekShowsTheFrameSought)
{
    VideoClip clip;
    clip.colours = std::vector<uint32_t>(10, 0xFF0000);
    clip.colours.resize(20, 0x0000FF);
    ASSERT_TRUE(VideoFile_Write(folder.File("clip.mkv"), clip));
    const std::string step =
        Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) +
        AtFrame(1, Print("opened", {kStatus, Call("video_get_duration", {}), Call("video_get_volume", {}), Call("video_get_format", {}),
                                    Call("video_is_looping", {})}) +
                       Do(Call("video_open", {Str("clip.mkv")}))) +
        AtFrame(3, Do(Call("video_pause", {})) + Print("paused", {kStatus})) + AtFrame(5, Store("held", kPosition)) +
        AtFrame(30, Print("held", {Call("abs", {{kPosition.code + Global("held").code + "sub.v.v\n"}})}) + Do(Call("video_resume", {})) +
                        Print("resumed", {kStatus}) + Do(Call("video_seek_to", {Int(1500)}))) +
        AtFrame(32, Do(Call("screen_save", {Str("shot.png")}))) + AtFrame(600, Do(Call("game_end", {}))) + "exit.i\n";
    const std::string ended = Show(kEventType) + kEventType.code + Str("video_end").code + "set.v.v {cmp=eq}\nbf done\n" +
                              Print("ended", {kStatus, Call("array_get", {Call("video_draw", {}), Int(0)})}) + Do(Call("game_end", {})) +
                              "done: exit.i\n";
    WriteVideoGame(folder.File("game.win"), false, ended, step);
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"opened 2 2000 1 0 0", "Please close video player before attempting to play a new one", "video_start",
                                          "paused 3", "held 0", "resumed 2", "video_end", "ended 0 -1", "###game_end###0"}))
        << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int, int) { return 0xFFFF0000u; }), 0) << "the frame of 1.5 s is blue";
}

} // namespace programs_video
