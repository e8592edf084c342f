// The player's state machine through wendrake_probe: each row sets the
// player up after its first step, changes state or runs one state step,
// and reads what the entry, exit and rules left.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_states {

using namespace wendrake_probe_run;
using wendrakeprobe::ProbeCodeIndex;

// Tests the player's state rules from outside, by writing a plan of text commands, running the
// probe on it and comparing the lines it prints. Each Row supplies set and call commands for frame
// 1. The shared test body adds the print, the optional object count and the end, then checks both
// answers. One suite drives player_change_state directly, the other lets player_state_step choose
// the change. The melee test at the end builds its own plans, because it needs an enemy in the
// room and answers from three frames.
constexpr int32_t kPlayer = 49;

ProbeRoom RoomWithPlayer(bool cursed = true)
{
    ProbeRoom room;
    room.collision = FloorRow();
    // Only the last argument separates the two players: -1 for the cursed one, the index of
    // kUncursed's code for the other.
    room.instances = {Placed(kPlayer, 100001, 64, 288, cursed ? -1 : ProbeCodeIndex(wendrakeprobe::kUncursed))};
    return room;
}

struct Row {
    const char* name;
    bool cursed;
    // Every command needs its own frame number and closing newline, because the test appends its
    // print directly after this text.
    std::string plan; // frame 1's commands after the player's first step
    // The answer is compared as one string, so expected must list the same variables in the same
    // order.
    const char* read; // the variables printed afterwards
    const char* expected;
    // Set both this and count or neither: null skips the count command and its check, while a
    // count left null here would be compared as a string.
    const char* counted = nullptr; // objects counted afterwards
    const char* count = nullptr;
};

// gtest finds this by argument-dependent lookup and names the row in a failure instead of dumping
// its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class StateProbe : public ProbeGameRun, public testing::TestWithParam<Row> {};

TEST_P(StateProbe, LeavesTheVariablesTheRulesGive)
{
    const Row& row = GetParam();
    // The print comes after the row's commands in the same frame, so it reads what the last of
    // them left.
    std::string plan = row.plan + "1 print 49 " + row.read + "\n";
    if (row.counted != nullptr) plan += std::string("1 count ") + row.counted + "\n";
    const ProbeOutcome run = Play({RoomWithPlayer(row.cursed)}, plan + "1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "49"), row.expected);
    if (row.counted != nullptr) {
        EXPECT_EQ(run.At(1, "count"), row.count);
    }
}

// Setting "state" this way puts a state in place without calling player_change_state, so a row can
// start inside DASH with a dash_timer and vsp of its own choosing.
std::string Set(const std::string& variable, const std::string& value) { return "1 set 49 " + variable + " " + value + "\n"; }
std::string Change(const std::string& state) { return "1 call 49 player_change_state " + state + "\n"; }
std::string StateStep(int onGround) { return "1 call 49 player_state_step " + std::to_string(onGround) + "\n"; }

// The first row relies on the player already being in IDLE after its first step: state_timer stays
// 7. The pairs of rows isolate one condition each, as with leaving a dash: dash_dir_y -1 clears
// vsp from -8 to 0, while dash_dir_y 0 keeps vsp at 3. Row names become test names, so they must
// be unique within a suite and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ChangeState, StateProbe,
    testing::Values(
        Row{"ReenteringTheStateDoesNothing", true, Set("state_timer", "7") + Set("hsp", "3") + Change("IDLE"), "state state_timer hsp",
            "state=IDLE state_timer=7 hsp=3"},
        Row{"LeavingAVerticalDashStopsIt", true,
            Set("state", "DASH") + Set("dash_dir_y", "-1") + Set("vsp", "-8") + Set("dash_timer", "5") + Change("AIR_DOWN"),
            "state vsp dash_timer dash_invul_timer", "state=AIR_DOWN vsp=0 dash_timer=0 dash_invul_timer=20"},
        Row{"LeavingAFlatDashKeepsTheFall", true,
            Set("state", "DASH") + Set("dash_dir_y", "0") + Set("vsp", "3") + Set("dash_timer", "5") + Change("AIR_DOWN"),
            "state vsp dash_timer dash_invul_timer", "state=AIR_DOWN vsp=3 dash_timer=0 dash_invul_timer=20"},
        Row{"AnUpwardDashKeepsTheFacing", false, Set("dash_dir_x", "0") + Set("dash_dir_y", "-1") + Change("DASH"),
            "hsp vsp facing dash_timer dash_invul_timer is_dashing_invulnerable can_dash dash_cooldown",
            "hsp=0 vsp=-8 facing=1 dash_timer=12 dash_invul_timer=12 is_dashing_invulnerable=1 can_dash=0 dash_cooldown=60", "14", "14=0"},
        Row{"ACursedDashLeavesASword", true, Set("dash_dir_x", "-1") + Set("dash_dir_y", "0") + Change("DASH"),
            "hsp facing image_xscale dash_timer sprite_index", "hsp=-8 facing=-1 image_xscale=-1 dash_timer=20 sprite_index=ref sprite spr_68", "14", "14=1"},
        Row{"AWallJumpLeavesTheWall", true, Change("WALL_JUMP"), "hsp vsp facing image_xscale can_double_jump",
            "hsp=-3 vsp=-4 facing=-1 image_xscale=-1 can_double_jump=0"},
        Row{"AJumpRefillsTheDoubleJump", true, Set("coyote_timer", "9") + Change("JUMP"), "vsp coyote_timer can_double_jump sprite_index spike_pool_index",
            "vsp=-4 coyote_timer=0 can_double_jump=1 sprite_index=ref sprite spr_70 spike_pool_index=1"},
        Row{"TheThirdUncursedAttackShowsTheFirstSprite", false, Set("attack_combo_index", "2") + Change("ATTACK"), "sprite_index hsp has_hit_enemy",
            "sprite_index=ref sprite spr_57 hsp=0 has_hit_enemy=0"},
        Row{"TheThirdCursedAttackShowsItsOwnSprite", true, Set("attack_combo_index", "2") + Change("ATTACK"), "sprite_index", "sprite_index=ref sprite spr_64"}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// In the first row one call passes through two states: can_dash 0 and dash_cooldown 60 remain from
// entering the dash, dash_invul_timer 20 from leaving it, and vsp -4 comes from the jump. The
// falling row prints three times in frame 1, and its expected text matches only the last print.
INSTANTIATE_TEST_SUITE_P(
    StateStep, StateProbe,
    testing::Values(
        Row{"IdleRunsDashesAndJumpsInOneCall", false,
            Set("move_dir", "1") + Set("key_dash", "1") + Set("dash_dir_x", "1") + Set("key_jump", "1") + StateStep(1),
            "state can_dash dash_cooldown dash_timer dash_invul_timer vsp", "state=JUMP can_dash=0 dash_cooldown=60 dash_timer=0 dash_invul_timer=20 vsp=-4"},
        Row{"AFallAtRestLandsInTheThirdCall", false,
            Set("state", "AIR_DOWN") + Set("state_timer", "0") + Set("vsp", "0") + StateStep(0) + "1 print 49 state state_timer\n" + StateStep(0) +
                "1 print 49 state state_timer\n" + StateStep(0),
            "state", "state=LAND"},
        Row{"AJumpLeavesTheWallWithoutClinging", false, Set("state", "WALL_CLING") + Set("key_cling", "0") + Set("key_jump", "1") + StateStep(0),
            "state hsp vsp", "state=WALL_JUMP hsp=-3 vsp=-4"},
        Row{"ACursedAttackThatMissesCostsOneHealth", true,
            Set("state", "ATTACK") + Set("image_index", "3") + Set("attack_combo_index", "2") + StateStep(1),
            "state player_hp attack_combo_index", "state=IDLE player_hp=99 attack_combo_index=0"},
        Row{"TheUncursedComboWrapsAtTwo", false, Set("state", "ATTACK") + Set("image_index", "3") + Set("attack_combo_index", "1") + StateStep(1),
            "state player_hp attack_combo_index", "state=IDLE player_hp=100 attack_combo_index=0"},
        Row{"ADashEndingInTheAirFalls", false,
            Set("state", "DASH") + Set("dash_timer", "1") + Set("dash_dir_x", "-1") + Set("dash_dir_y", "0") + StateStep(0),
            "state hsp vsp dash_timer dash_invul_timer", "state=AIR_DOWN hsp=-2.50 vsp=0 dash_timer=0 dash_invul_timer=20"}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

// The melee box reaches 60 pixels in front and 25 up from the origin: an
// enemy in it takes one damage once per attack, on frame 2 or 3.
TEST(StateProbeMelee, AnAttackHurtsTheEnemyInItsBoxOnce)
{
    // The player stands at 64, 288. An enemy at 110, 270 is 46 to the right and 18 up, so facing 1
    // hits and facing -1 misses; one at 14 is 50 to the left, within reach of facing -1.
    const struct {
        int facing;
        int32_t enemyX;
        const char* hits;
    } cases[] = {{1, 110, "hits=1"}, {-1, 110, "hits=0"}, {-1, 14, "hits=1"}};
    for (const auto& c : cases) {
        ProbeGameRun probe;
        ProbeRoom room = RoomWithPlayer(false);
        room.instances.push_back(Placed(wendrakeprobe::standin::kEnemy, 100002, c.enemyX, 270));
        const std::string facing = std::to_string(c.facing);
        // Both steps belong to one attack, so a hit on each would print hits=2. The list queries
        // are spread over frames 1 to 3 because answers are looked up by frame and command word.
        const ProbeOutcome run = probe.Play({room}, Set("state", "ATTACK") + Set("facing", facing) + Set("image_index", "2") + StateStep(1) +
                                                        Set("image_index", "3") + StateStep(1) + "1 print 27 hits\n1 print 49 has_hit_enemy\n"
                                                        "1 builtin ds_exists 0 2\n2 builtin ds_list_create\n3 builtin ds_exists 0 2\n3 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(1, "27"), c.hits) << c.facing << " " << c.enemyX;
        // "hits=" is five characters long, so index 5 is the digit: "hits=1" expects
        // has_hit_enemy=1, "hits=0" expects 0.
        EXPECT_EQ(run.At(1, "49"), std::string("has_hit_enemy=") + (c.hits[5] == '1' ? "1" : "0")) << c.facing << " " << c.enemyX;
        // The hit tests' lists (the game's first, index 0) are gone on both
        // paths: the next list takes index 0 again, and lives.
        EXPECT_EQ(run.At(1, "builtin"), "ds_exists=0") << c.facing << " " << c.enemyX;
        EXPECT_EQ(run.At(2, "builtin"), "ds_list_create=ref ds_list 0") << c.facing << " " << c.enemyX;
        EXPECT_EQ(run.At(3, "builtin"), "ds_exists=1") << c.facing << " " << c.enemyX;
    }
}

} // namespace wendrake_states
