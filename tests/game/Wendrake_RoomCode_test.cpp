// The rooms' own instance code, portals, potions and room triggers, run by
// wendrake_probe on rooms written here.
#include <gtest/gtest.h>


#include "game/Wendrake_Module.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_room_code {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

// The plans below write object numbers as digits in their text, so 49 and 36 here must stay equal
// to the 49 and 36 in those strings.
constexpr int32_t kPlayer = 49, kLight = 36;

int32_t Code(const std::string& name) { return Wendrake_FindCode(name.c_str()); }
// RoomCode("rm_act2_1", 4) gives "qnl_RoomCC_rm_act2_1_4_PreCreate", the name under which Code
// looks the function up.
std::string RoomCode(const std::string& room, int n) { return "qnl_RoomCC_" + room + "_" + std::to_string(n) + "_PreCreate"; }

class RoomCodeProbe : public ProbeGameRun, public testing::Test {
protected:
    // Plays the instances in a single room, room 0, over a floor. A bad exit code is recorded
    // without stopping, so the caller still gets the run and its own expectations report too. A
    // test that needs further rooms calls Play itself.
    ProbeOutcome Run(std::vector<datafile::RoomInstance> instances, const std::string& plan, const std::vector<PlaybackFrame>& input = {})
    {
        ProbeRoom room;
        room.collision = FloorRow();
        room.instances = std::move(instances);
        ProbeOutcome run = Play({room}, plan, input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
};

// Each code overrides its own instance's defaults before Create.
TEST_F(RoomCodeProbe, PreCreationCodesOverrideTheDefaultsOfTheirInstance)
{
    // The names in variables are printed in the order given, so expected has to list its
    // name=value pairs in that same order.
    struct Case {
        int32_t object;
        std::string code;
        std::string variables, expected;
    };
    // Rows with an empty code show what the object has by itself, the measure for the coded rows:
    // a plain trigger has target_room -4 and angle 180, and code 0 of rm_act3_1 turns these into
    // room 4 and angle 0.
    const Case cases[] = {
        {kPlayer, RoomCode("rm_act1_1", 0), "is_cursed", "is_cursed=0"},
        {standin::kSmokeText, RoomCode("rm_act1_1", 3), "text", "text=Ляпота"},
        {standin::kSmokeText, RoomCode("rm_act2_1", 4), "text", "text=[X] + [Space] Отскок от стены"},
        {standin::kSmokeText, "", "text", "text=[Space] Прыжок"},
        {kLight, RoomCode("rm_act2_1", 1), "light_color light_radius light_direction light_fov light_intensity light_falloff",
         "light_color=4294967295 light_radius=500 light_direction=-45 light_fov=360 light_intensity=10 light_falloff=1"},
        {kLight, RoomCode("rm_act2_2", 1), "light_radius light_direction light_fov light_intensity", "light_radius=1100 light_direction=-35 light_fov=35 light_intensity=1"},
        {standin::kRoomTrigger, "", "target_room transition_type transition_duration transition_params",
         "target_room=-4 transition_type=ink transition_duration=120 transition_params={ p_vortex_mode : 1, p_vortex_angle : 180 }"},
        {standin::kRoomTrigger, RoomCode("rm_act2_1", 8), "target_room transition_type transition_duration transition_params",
         "target_room=ref room 2 transition_type=pattern_wave transition_duration=120 transition_params={  }"},
        {standin::kRoomTrigger, RoomCode("rm_act3_1", 0), "target_room transition_type transition_duration transition_params",
         "target_room=ref room 4 transition_type=fire_vortex transition_duration=120 transition_params={ p_vortex_mode : 1, p_vortex_angle : 0 }"},
        {standin::kRoomTrigger, RoomCode("rm_act3_3", 0), "target_room transition_params", "target_room=ref room 6 transition_params={ p_vortex_mode : 1, p_vortex_angle : 180 }"},
        {standin::kRoomTrigger, RoomCode("rm_act3_4", 0), "target_room transition_params", "target_room=ref room 8 transition_params={ p_vortex_mode : 1, p_vortex_angle : 270 }"},
    };
    for (const Case& c : cases) {
        // A row without code passes -1. A name that is not found is negative too, so the assertion
        // tells the two apart; without it a misspelt name would run as an instance with plain
        // defaults.
        const int32_t code = c.code.empty() ? -1 : Code(c.code);
        ASSERT_TRUE(c.code.empty() || code >= 0) << c.code;
        const ProbeOutcome run = Run({Placed(c.object, 100001, 200, 100, code)}, "1 print " + std::to_string(c.object) + " " + c.variables + "\n1 end\n");
        EXPECT_EQ(run.At(1, std::to_string(c.object)), c.expected) << c.code;
    }
}

// The colour word is a 64-bit integer; two triggers of one literal hold
// two structs over one static object, and the empty struct another.
TEST_F(RoomCodeProbe, LiteralsBuildDistinctStructsOverOneStaticObject)
{
    // The first two triggers share one room code; the third has none and keeps the object's own
    // struct. 72:0 to 72:2 pick them in placement order.
    const ProbeOutcome run = Run({Placed(kLight, 100001, 200, 100, Code(RoomCode("rm_act2_1", 1))),
                                  Placed(standin::kRoomTrigger, 100002, 300, 100, Code(RoomCode("rm_act3_2", 0))),
                                  Placed(standin::kRoomTrigger, 100003, 400, 100, Code(RoomCode("rm_act3_2", 0))),
                                  Placed(standin::kRoomTrigger, 100004, 500, 100)},
                                 "1 builtin typeof =36/light_color\n1 identity 72:0/transition_params 72:1/transition_params 72:2/transition_params\n"
                                 "1 end\n");
    // 4294967295 is above 2147483647, the largest signed 32-bit value.
    EXPECT_EQ(run.At(1, "builtin"), "typeof=int64");
    // Each pair is struct/static object, numbered as first met: 0/1, then a new struct 2 over the
    // known static 1, then 3/4 with both new.
    EXPECT_EQ(run.At(1, "identity"), "72:0/transition_params=0/1 72:1/transition_params=2/1 72:2/transition_params=3/4");
}

// A potion heals only a hurt player: then it restores the maximum, plays
// sound 4 and goes; at full health it stays.
TEST_F(RoomCodeProbe, APotionHealsOnlyAHurtPlayer)
{
    // Both stand at one point, so they touch from the start. Step 2 reads the potion at full
    // health before it sets 99, one point below the maximum, and the effect is read in step 3.
    const ProbeOutcome run = Run({Placed(kPlayer, 100001, 64, 288), Placed(standin::kPotion, 100002, 64, 288)},
                                 "2 count 71\n2 playing 4\n2 print 71 light_color light_radius light_ignore_walls swing_amount\n"
                                 "2 set 49 player_hp 99\n3 count 71\n3 print 49 player_hp\n3 playing 4\n3 end\n");
    EXPECT_EQ(run.At(2, "count"), "71=1");
    EXPECT_EQ(run.At(2, "playing"), "");
    // 4292598747 is 0xFFDBDBDB.
    EXPECT_EQ(run.At(2, "71"), "light_color=4292598747 light_radius=20 light_ignore_walls=1 swing_amount=15");
    EXPECT_EQ(run.At(3, "count"), "71=0");
    EXPECT_EQ(run.At(3, "49"), "player_hp=100");
    // The sound plays on although the potion is already gone.
    EXPECT_EQ(run.At(3, "playing"), "4");
}

// The potion rocks by the sine of its phase, 0.05 a step, 15 degrees wide.
TEST_F(RoomCodeProbe, APotionRocksFifteenDegreesEachWay)
{
    const ProbeOutcome run = Run({Placed(standin::kPotion, 100001, 200, 100)}, "10 print 71 time image_angle\n10 end\n");
    // Ten steps of 0.05 make 0.50, taken in radians; as degrees the angle would be only 0.13.
    EXPECT_EQ(run.At(10, "71"), "time=0.50 image_angle=7.19"); // 15 sin 0.5
}

// A trigger sounds every step of contact but in room 1 and hands the
// transition its four values.
TEST_F(RoomCodeProbe, ATriggerStartsItsTransitionAndSoundsButInTheCave)
{
    ProbeRoom room;
    room.collision = FloorRow();
    // Shared position again, so contact, transition and sound all fall in step 1.
    room.instances = {Placed(kPlayer, 100001, 64, 288), Placed(standin::kRoomTrigger, 100002, 64, 288, Code(RoomCode("rm_act3_4", 0)))};
    const std::string plan = "1 print 60 target_room type fade_speed p_vortex_angle p_vortex_mode\n1 playing 20\n1 end\n";
    // Room 8, the target, exists: a transition towards no room is not started.
    std::vector<ProbeRoom> rooms(9);
    rooms[0] = room;
    rooms[8].name = "rm_target";
    const ProbeOutcome act3 = Play(rooms, plan);
    ASSERT_EQ(act3.exitCode, 0) << act3.output;
    // The two p_vortex values arrive as variables of object 60 itself, unpacked from the trigger's
    // struct. The target prints by name because room 8 exists here; with room 0 alone, as in the
    // first test, it prints as a number.
    EXPECT_EQ(act3.At(1, "60"), "target_room=ref room rm_target type=fire_vortex fade_speed=0.01 p_vortex_angle=270 p_vortex_mode=1");
    EXPECT_EQ(act3.At(1, "playing"), "20");

    // The same room moves to index 1 behind a blank starting room, so its index is what differs
    // from the first run. The room change is asked for in step 1, hence the readings in step 2.
    rooms[0] = ProbeRoom{};
    rooms[1] = room;
    const ProbeOutcome cave = Play(rooms, "1 builtin room_goto 1\n2 print 60 type\n2 playing 20\n2 end\n");
    ASSERT_EQ(cave.exitCode, 0) << cave.output;
    // Shows that contact did start the transition, so the silence checked next is not just a
    // missed trigger.
    EXPECT_EQ(cave.At(2, "60"), "type=fire_vortex");
    EXPECT_EQ(cave.At(2, "playing"), "");
}

// The portal appears by 0.007 a step and holds at exactly 1 from step 143.
TEST_F(RoomCodeProbe, APortalAppearsInOneHundredFortyThreeSteps)
{
    const ProbeOutcome run = Run({Placed(standin::kPortal, 100001, 100, 0)}, "142 print 70 portal_appear\n143 print 70 portal_appear\n"
                                                                            "143 builtin frac =70/portal_appear\n150 print 70 portal_appear\n150 end\n");
    // 142 steps of 0.007 make 0.994; the next would give 1.001 and is held at 1.
    EXPECT_EQ(run.At(142, "70"), "portal_appear=0.99");
    EXPECT_EQ(run.At(143, "70"), "portal_appear=1");
    // An exact 1 prints without decimals and has no fraction, while a sum left at 1.001 would have
    // one.
    EXPECT_EQ(run.At(143, "builtin"), "frac=0");
    // Seven steps later an unheld sum would read 1.05.
    EXPECT_EQ(run.At(150, "70"), "portal_appear=1");
}

} // namespace wendrake_room_code
