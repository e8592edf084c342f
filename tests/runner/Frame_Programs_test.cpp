// The frame end to end: `quarnel` runs a room of two views side by side,
// each showing the same room rectangle, so the block placed in it appears
// once in each port of the saved picture; an object whose draw events each
// print their name shows the order of the frame's passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;

std::string PrintCode(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message {imm=1}\npopz.v\nexit.i\n"; }

struct DrawEvent {
    int32_t number;
    const char* name;
};
const DrawEvent kDrawEvents[] = {{76, "pre draw"}, {72, "draw begin"}, {0, "draw"},     {73, "draw end"},
                                 {77, "post draw"}, {74, "gui begin"}, {64, "draw gui"}, {75, "gui end"}};

// Both views show the room's (0, 0)..(32, 48) at scale 1, one in each half
// of the window.
datafile::RoomView HalfView(int32_t portX)
{
    datafile::RoomView view;
    view.visible = true;
    view.x = view.y = 0;
    view.width = view.portWidth = kWidth / 2;
    view.height = view.portHeight = kHeight;
    view.portX = portX;
    view.portY = 0;
    return view;
}

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddBlockSprite(file, kRed);
    std::vector<std::string> code = {"push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n", kShotAtThreeEndAtFiveStep};
    std::vector<datafile::CodeEntry> names = {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}};
    datafile::ObjectRecord logger;
    logger.name = "obj_log";
    for (const DrawEvent& event : kDrawEvents) {
        const int32_t index = int32_t(code.size());
        code.push_back(PrintCode(event.name));
        names.push_back({"qnl_Object_obj_log_Draw_" + std::to_string(event.number), index, 0, 0, 0});
        logger.events.push_back({8, event.number, index});
    }
    WriteAssembledCode(file, code, names, 1);
    datafile::ObjectRecord block;
    block.name = "obj_block";
    block.sprite = 0;
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {block, controller, logger}, 17);
    datafile::RoomRecord room;
    room.width = kWidth / 2;
    room.height = kHeight;
    room.flags = 1; // views enabled
    room.views[0] = HalfView(0);
    room.views[1] = HalfView(kWidth / 2);
    room.instances = {PlacedInstance(0, 100001, 8, 8), PlacedInstance(1, 100002, 0, 0), PlacedInstance(2, 100003, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

uint32_t Expected(int x, int y)
{
    const bool inBlock = y >= 8 && y < 12 && ((x >= 8 && x < 12) || (x >= 40 && x < 44));
    return inBlock ? kRed : kBlack;
}

class FrameProgram : public testing::Test {
protected:
    ProgramRun Run()
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(FrameProgram, TwoViewsShowTheRoomSideBySideAndTheDrawEventsRunInTheFramesOrder)
{
    WriteGame(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Draw Begin, Draw and Draw End once per view; the rest once per frame.
    const std::string frame = "pre draw\ndraw begin\ndraw\ndraw end\ndraw begin\ndraw\ndraw end\npost draw\ngui begin\ndraw gui\ngui end\n";
    EXPECT_NE(run.output.find(frame + frame), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, &Expected), 0);
}

} // namespace
