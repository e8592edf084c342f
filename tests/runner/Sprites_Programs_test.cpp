// Sprites end to end: `quarnel` runs a data file whose sprite (one 4 x 4
// frame on an embedded red page) is shown by the default draw of instances
// that have no Draw event: one plain, one mirrored, one turned by 90
// degrees and one outside the room. A controller saves the screen at frame
// 3 and ends the game; the picture is compared with one worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"

namespace sprites_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

datafile::RoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y, float xscale, float angle)
{
    datafile::RoomInstance placed = PlacedInstance(object, id, x, y, xscale);
    placed.angle = angle;
    return placed;
}

void WriteGame(const std::string& path, int32_t spriteKind)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddBlockSprite(file, kRed, spriteKind);
    const std::string createCode = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n";
    WriteAssembledCode(file, {createCode, kShotAtThreeEndAtFiveStep}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord block;
    block.name = "obj_block";
    block.sprite = 0;
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {block, controller}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.instances = {Placed(0, 100001, 8, 8, 1, 0), Placed(0, 100002, 20, 8, -1, 0), Placed(0, 100003, 32, 12, 1, 90),
                      Placed(0, 100004, 500, 500, 1, 0), Placed(1, 100005, 0, 0, 1, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// Plain: (8, 8)..(12, 12); mirrored about x = 20: (16, 8)..(20, 12); turned
// counter-clockwise about (32, 12): (32, 8)..(36, 12).
uint32_t Expected(int x, int y)
{
    if (y < 8 || y >= 12) return kBlack;
    const bool red = (x >= 8 && x < 12) || (x >= 16 && x < 20) || (x >= 32 && x < 36);
    return red ? kRed : kBlack;
}

class SpriteProgram : public testing::Test {
protected:
    ProgramRun Run(const std::vector<std::string>& extra = {})
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> args = {"-game", folder.File("game.win"), "-jsonErrors"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), args);
    }
    TempFolder folder;
};

TEST_F(SpriteProgram, InstancesWithoutADrawEventShowTheirSpritePixelForPixel)
{
    WriteGame(folder.File("game.win"), 0);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0\n"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, &Expected), 0);
}

TEST_F(SpriteProgram, ASkeletonSpriteThatCannotLoadIsReportedBetweenFramingLines)
{
    WriteGame(folder.File("game.win"), 2);
    const ProgramRun run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string bang(77, '!');
    const std::string framed = bang + "\n" + bang + "\nSpine Error Detected: spr_block - JSON: unexpected end of data\n" + bang + "\n" + bang + "\n";
    EXPECT_NE(run.output.find(framed), std::string::npos) << run.output;
}

} // namespace sprites_programs
