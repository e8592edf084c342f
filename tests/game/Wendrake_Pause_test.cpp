// The pause menu, the music controller and the opening and cave room
// changes, run by wendrake_probe with keys from -playback files.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_pause {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kUp = 38, kDown = 40, kLeft = 37, kRight = 39, kEscape = 27, kEnter = 13, kX = 88;

// Key presses one frame apart, each frame of the list a press of its keys.
std::vector<PlaybackFrame> Presses(const std::vector<std::vector<int32_t>>& keys)
{
    std::vector<PlaybackFrame> frames;
    for (const std::vector<int32_t>& press : keys) frames.insert(frames.end(), {{press}, {}});
    return frames;
}

ProbeRoom PauseRoom(std::vector<datafile::RoomInstance> more = {})
{
    ProbeRoom room;
    room.instances = {Placed(standin::kPause, 100001, 0, 0)};
    room.instances.insert(room.instances.end(), more.begin(), more.end());
    return room;
}

// Thirteen rooms, room 0 holding the instances; the rest are empty.
std::vector<ProbeRoom> Rooms(std::vector<datafile::RoomInstance> first, std::vector<datafile::RoomInstance> every = {})
{
    std::vector<ProbeRoom> rooms(13);
    for (ProbeRoom& room : rooms) room.instances = every;
    rooms[0].instances.insert(rooms[0].instances.end(), first.begin(), first.end());
    return rooms;
}

class PauseProbe : public ProbeGameRun, public testing::Test {
protected:
    ProbeOutcome Run(const std::vector<ProbeRoom>& rooms, const std::string& plan, const std::vector<PlaybackFrame>& input = {})
    {
        ProbeOutcome run = Play(rooms, plan, input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
    // Prints the pause state after each press (the frame after it).
    ProbeOutcome Keys(const std::vector<std::vector<int32_t>>& keys, const std::string& plan = "")
    {
        std::string prints;
        for (size_t i = 0; i < keys.size(); ++i) prints += std::to_string(2 * i + 2) + " print 73 current_menu menu_index\n" + std::to_string(2 * i + 2) +
                                                           " print global pause master_volume\n";
        return Run({PauseRoom()}, plan + prints + std::to_string(2 * keys.size() + 2) + " end\n", Presses(keys));
    }
};

// Escape pauses on entry 0; Up wraps to the last entry of the current list;
// Enter with Escape pauses and continues in one step.
TEST_F(PauseProbe, EscapePausesAndTheKeysMoveThroughTheLists)
{
    const ProbeOutcome run = Keys({{kEscape}, {kUp}, {kEnter}, {kUp}, {kDown}, {kDown}, {kDown}, {kEnter}, {kEscape}, {kEscape, kEnter}});
    EXPECT_EQ(run.At(2, "global"), "pause=1 master_volume=1");
    EXPECT_EQ(run.At(2, "73"), "current_menu=0 menu_index=0");
    EXPECT_EQ(run.At(4, "73"), "current_menu=0 menu_index=3");
    EXPECT_EQ(run.At(6, "73"), "current_menu=1 menu_index=1"); // "Выход" opens the confirmation on "Нет"
    EXPECT_EQ(run.At(8, "73"), "current_menu=1 menu_index=0");
    EXPECT_EQ(run.At(10, "73"), "current_menu=1 menu_index=1");
    EXPECT_EQ(run.At(12, "73"), "current_menu=1 menu_index=0"); // Down on the last entry wraps
    EXPECT_EQ(run.At(16, "73"), "current_menu=0 menu_index=3"); // "Нет" goes back to "Выход"
    EXPECT_EQ(run.At(16, "global"), "pause=1 master_volume=1");
    EXPECT_EQ(run.At(18, "global"), "pause=0 master_volume=1");
    EXPECT_EQ(run.At(20, "global"), "pause=0 master_volume=1");
    EXPECT_EQ(run.At(20, "73"), "current_menu=0 menu_index=0");
}

// In the confirmation Up wraps from "Да" to "Нет"; "Да" ends the game.
TEST_F(PauseProbe, YesEndsTheGame)
{
    const ProbeOutcome run = Keys({{kEscape}, {kUp}, {kEnter}, {kUp}, {kUp}, {kUp}, {kEnter}, {}});
    EXPECT_EQ(run.At(8, "73"), "current_menu=1 menu_index=0");
    EXPECT_EQ(run.At(10, "73"), "current_menu=1 menu_index=1"); // Up on entry 0 wraps to the confirmation's last
    EXPECT_EQ(run.At(12, "73"), "current_menu=1 menu_index=0");
    EXPECT_EQ(run.At(16, "73"), "<none>");
}

// Left and Right act on entry 1 only; ten Left presses from 1.0 leave a
// tiny positive volume that shows as 0 %.
TEST_F(PauseProbe, LeftAndRightChangeTheVolumeOnTheSoundEntryOnly)
{
    std::vector<std::vector<int32_t>> keys = {{kEscape}, {kLeft}, {kDown}};
    for (int i = 0; i < 10; ++i) keys.push_back({kLeft});
    keys.push_back({kRight});
    const ProbeOutcome run = Keys(keys, "25 builtin sign =global/master_volume\n");
    EXPECT_EQ(run.At(4, "global"), "pause=1 master_volume=1");
    EXPECT_EQ(run.At(8, "global"), "pause=1 master_volume=0.90");
    EXPECT_EQ(run.At(26, "global"), "pause=1 master_volume=0.00");
    EXPECT_EQ(run.At(25, "builtin"), "sign=1");
    EXPECT_EQ(run.At(28, "global"), "pause=1 master_volume=0.10");
}

// "Рестарт" unpauses and restarts the room; the new pause object keeps the
// player's volume (35 % stays 35 %), which a Create that reset it to 1 lost.
TEST_F(PauseProbe, RestartUnpausesRestartsTheRoomAndKeepsTheVolume)
{
    const ProbeOutcome run = Run({PauseRoom({Placed(standin::kPortal, 100002, 0, 0)})},
                                 "1 set global master_volume 0.35\n8 print 70 portal_appear\n8 print global pause master_volume\n8 end\n",
                                 Presses({{kEscape}, {kDown}, {kDown}, {kEnter}}));
    EXPECT_EQ(run.At(8, "70"), "portal_appear=0.01");
    EXPECT_EQ(run.At(8, "global"), "pause=0 master_volume=0.35");
}

// Escape does nothing in rooms 12, 7, 10 and 9, and pauses elsewhere.
TEST_F(PauseProbe, SomeRoomsTakeNoPause)
{
    for (int32_t room : {12, 7, 10, 9, 3}) {
        const std::string go = "1 builtin room_goto " + std::to_string(room) + "\n";
        const ProbeOutcome run = Run(Rooms({}, {Placed(standin::kPause, 100001, 0, 0)}), go + "4 print global pause\n4 end\n",
                                     {{}, {}, {{kEscape}}});
        EXPECT_EQ(run.At(4, "global"), room == 3 ? "pause=1" : "pause=0") << room;
    }
}

// Rooms that share a sound keep it; rooms 7 and 11 stop it.
TEST_F(PauseProbe, TheMusicFollowsTheRooms)
{
    struct Case {
        int32_t from, to;
        const char* playing; // of the room's sound and the next one's
        const char* music;
    };
    const Case cases[] = {{12, 0, "1", "current_music=1"}, {2, 6, "17", "current_music=17"}, {3, 5, "18", "current_music=18"},
                          {1, 8, "5", "current_music=5"},  {2, 11, "", "current_music=-4"}, {2, 7, "", "current_music=-4"},
                          {4, 9, "45", "current_music=45"}};
    for (const Case& c : cases) {
        const std::string plan = "1 builtin room_goto " + std::to_string(c.from) + "\n5 builtin room_goto " + std::to_string(c.to) + "\n7 print 74 current_music\n7 playing 1 5 17 18 19 45 46\n7 end\n";
        const ProbeOutcome run = Run(Rooms({Placed(standin::kMusicController, 100001, 0, 0)}), plan);
        EXPECT_EQ(run.At(7, "playing"), c.playing) << c.from << " to " << c.to;
        EXPECT_EQ(run.At(7, "74"), c.music) << c.from << " to " << c.to;
    }
}

// The opening waits 60 steps, then starts the ink transition into room 12.
TEST_F(PauseProbe, TheOpeningChangesRoomAfterSixtySteps)
{
    objects.heldTransition = true;
    const ProbeOutcome run = Run(Rooms({Placed(standin::kInitTr, 100001, 0, 0)}), "59 count 60\n60 print 60 target_room type\n60 builtin string_format =60/fade_speed 1 6\n60 end\n");
    EXPECT_EQ(run.At(59, "count"), "60=0");
    EXPECT_EQ(run.At(60, "60"), "target_room=12 type=ink");
    EXPECT_EQ(run.At(60, "builtin"), "string_format=0.003333"); // 300 steps long
}

// X near the cave plays sound 6 and starts "pattern_wave" into room 1;
// while paused the interactable runs nothing.
TEST_F(PauseProbe, TheCaveLeadsIntoRoomOneButNotWhilePaused)
{
    const std::vector<datafile::RoomInstance> cave = {Placed(49, 100001, 64, 288), Placed(standin::kEnterCave, 100002, 70, 290)};
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = cave;
    const ProbeOutcome run = Run({room, ProbeRoom{}}, "2 print 60 target_room type fade_speed\n2 playing 6\n2 end\n", {{}, {{kX}}});
    EXPECT_EQ(run.At(2, "60"), "target_room=1 type=pattern_wave fade_speed=0.01");
    EXPECT_EQ(run.At(2, "playing"), "6");

    const ProbeOutcome paused = Run({room, ProbeRoom{}}, "1 set global pause 1\n2 count 60\n2 playing 6\n2 end\n", {{}, {{kX}}});
    EXPECT_EQ(paused.At(2, "count"), "60=0");
    EXPECT_EQ(paused.At(2, "playing"), "");
}

} // namespace wendrake_pause
