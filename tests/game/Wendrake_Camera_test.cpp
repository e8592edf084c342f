// The gameplay camera (look-ahead, points of interest, zoom, dead zone,
// room bounds), its shake, and the menu and ending cameras, through
// wendrake_probe with a stand-in player the plan moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/WendrakeProbeRun.h"

namespace wendrake_camera {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kCamera = 4, kPlayer = 49, kPoint = 50;

class CameraProbe : public ProbeGameRun, public testing::Test {
protected:
    CameraProbe()
    {
        objects.realCamera = true;
        objects.standInPlayer = true;
    }
    // A room of 2000 x 1000 with the player first, so the camera starts on it.
    static ProbeRoom Room(std::vector<datafile::RoomInstance> more = {})
    {
        ProbeRoom room;
        room.width = 2000;
        room.height = 1000;
        room.instances = {Placed(kPlayer, 100001, 500, 500), Placed(kCamera, 100002, 0, 0)};
        room.instances.insert(room.instances.end(), more.begin(), more.end());
        return room;
    }
};

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string out = text;
    if (out.ends_with(".00")) out.resize(out.size() - 3);
    return out;
}

// A player standing at (500, 500): the camera point follows the framed
// point through the dead zone, step by step as the recurrence says.
TEST_F(CameraProbe, TheCameraPointFollowsTheFramingThroughTheDeadZone)
{
    std::string plan;
    for (int f = 1; f <= 6; ++f) plan += std::to_string(f) + " print 4 cam_x cam_y lah_x total_zoom\n";
    const ProbeOutcome run = Play({Room()}, plan + "6 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    double camX = 500, camY = 500, lahX = 0, runZoom = 1;
    for (int f = 1; f <= 6; ++f) {
        lahX += (70 - lahX) * 0.1;
        const double dx = 500 + lahX - camX, dy = 500 - 70 - camY;
        camX += (std::abs(dx) > 30 ? dx - (dx > 0 ? 30 : -30) : 0) * 0.05;
        camY += (std::abs(dy) > 20 ? dy - (dy > 0 ? 20 : -20) : 0) * 0.1;
        runZoom += (1 - runZoom) * 0.02;
        EXPECT_EQ(run.At(f, "4"), "cam_x=" + Number(camX) + " cam_y=" + Number(camY) + " lah_x=" + Number(lahX) + " total_zoom=" + Number(runZoom))
            << "frame " << f;
    }
}

// The vertical look-ahead's target by state, seen after one step from 0.
TEST_F(CameraProbe, TheVerticalLookAheadFollowsTheState)
{
    struct Case {
        const char* state;
        double vsp;
        const char* lahY; // 0.1 (or 0.15) of the target
    };
    const Case cases[] = {{"AIR_UP", -8, "-1"}, {"AIR_UP", -4, "-0.50"}, {"AIR_DOWN", 8, "35"}, {"AIR_DOWN", -3, "0"}, {"JUMP", 8, "0"}};
    for (const Case& c : cases) {
        const ProbeOutcome run = Play({Room()}, std::string("1 set 49 state ") + c.state + "\n1 set 49 vsp " + std::to_string(c.vsp) +
                                                     "\n1 set 4 lah_y 0\n2 print 4 lah_y\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "4"), std::string("lah_y=") + c.lahY) << c.state << " " << c.vsp;
    }
}

// A point of interest acts only within the camera's trigger radius + 1,
// whatever its own radius.
TEST_F(CameraProbe, PointsOfInterestActWithinTheTriggerRadius)
{
    struct Case {
        int32_t dx;
        const char* active;
    };
    for (const Case& c : {Case{250, "0"}, Case{150, "1"}}) {
        ProbeRoom room = Room({Placed(kPoint, 100003, 500 + c.dx, 500)});
        const ProbeOutcome run = Play({room}, "1 set 50 poi_radius 300\n2 print 4 poi_active\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "4"), std::string("poi_active=") + c.active) << c.dx;
    }
}

// On a point of interest while running, both zooms at their targets give
// the largest view, 1404 x 789.75; without a player nothing moves.
TEST_F(CameraProbe, TheLargestViewAndNoPlayer)
{
    ProbeRoom room = Room({Placed(kPoint, 100003, 500, 500)});
    const ProbeOutcome run = Play({room}, "1 set 49 move_dir 1\n1 set 4 poi_zoom_current 1.3\n1 set 4 run_zoom_current 1.5\n"
                                          "2 print 4 total_zoom poi_zoom_target cam_view_w cam_view_h\n2 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "4"), "total_zoom=1.95 poi_zoom_target=1.30 cam_view_w=720 cam_view_h=405"); // 1404 x 789.75

    ProbeRoom empty = Room();
    empty.instances.erase(empty.instances.begin());
    const ProbeOutcome still = Play({empty}, "1 set 4 total_zoom 1.25\n3 print 4 cam_x cam_y total_zoom\n3 end\n");
    ASSERT_EQ(still.exitCode, 0) << still.output;
    EXPECT_EQ(still.At(3, "4"), "cam_x=0 cam_y=0 total_zoom=1.25");
}

// The shake: a small one sets no offset; a directional kick adds to the x
// offset and 0.6 of itself to the energy; a second call keeps the timer.
TEST_F(CameraProbe, ShakeEnergyAndOffsets)
{
    const ProbeOutcome run = Play({Room()}, "1 call 4 camera_shake 0.4\n2 print 4 shake_offset_x shake_intensity\n"
                                            "2 call 4 camera_shake_directional 10 0\n3 print 4 shake_timer\n"
                                            "4 call 4 camera_shake 6\n4 print 4 shake_timer\n5 print 4 shake_timer\n5 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "4"), "shake_offset_x=0 shake_intensity=0");
    EXPECT_EQ(run.At(3, "4"), "shake_timer=1");
    EXPECT_EQ(run.At(4, "4"), "shake_timer=2");
    EXPECT_EQ(run.At(5, "4"), "shake_timer=3");

    const ProbeOutcome kick = Play({Room()}, "1 call 4 camera_shake_directional 10 0\n1 print 4 shake_offset_x shake_intensity\n1 end\n");
    ASSERT_EQ(kick.exitCode, 0) << kick.output;
    EXPECT_EQ(kick.At(1, "4").substr(0, 17), "shake_offset_x=10");
}

// The ending camera holds 720 x 405 at the corner for its first two
// seconds, whatever the room's view was; the menu camera bobs about 4
// pixels below where the view started.
TEST_F(CameraProbe, TheEndingAndMenuCamerasDriveViewZero)
{
    ProbeRoom room;
    room.width = 2000;
    room.height = 1000;
    room.instances = {Placed(standin::kEndingCamera, 100002, 0, 0)};
    const ProbeOutcome ending = Play({room}, "3 view\n3 end\n");
    ASSERT_EQ(ending.exitCode, 0) << ending.output;
    EXPECT_EQ(ending.At(3, "view"), "x=0 y=0 w=720 h=405 angle=0");

    room.instances = {Placed(standin::kMenuCamera, 100002, 0, 0)};
    const ProbeOutcome menu = Play({room}, "3 view\n3 print 42 base_y y_intensity\n3 end\n");
    ASSERT_EQ(menu.exitCode, 0) << menu.output;
    const std::string view = menu.At(3, "view");
    EXPECT_EQ(menu.At(3, "42"), "base_y=0 y_intensity=4");
    EXPECT_NEAR(std::stod(view.substr(view.find("y=") + 2)), 4, 0.1) << view;
    EXPECT_NE(view.find(" w=2000 h=1000 "), std::string::npos) << view;
}

} // namespace wendrake_camera
