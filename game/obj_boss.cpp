// obj_boss: waits until the boss dialogue sets state 1, jumps out of the
// room, rises again in its second form with two arms, pushes the arms out
// past the room's edges and hands the fight over to two hands. From the end
// of its rise each 10 points of health lost spawn an enemy near it and make
// the hands faster; at 0 it leaves for room 10. It never moves again after
// the rise, and is not destroyed by its death.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// All three colour channels full: as a blend colour it leaves a sprite's own colours unchanged.
constexpr double kWhite = 16777215;

// The states run upward: 0 waits, 1 is JumpOut, 2 Rise, 3 ArmsOut, and 4 SpawnHands, which is the
// last.
bool InState(CInstance* self, int32_t state) { return Same(Get(self, var::state), Value(state)); }

// Sets the arms arm_offset to each side at the boss's height: with offset 150 and x 600 they stand
// at 450 and 750. Rise repeats this each step so they come up with the body; ArmsOut then moves
// them on from there.
void PlaceArms(CInstance* self)
{
    const double x = Real(self, var::x), offset = Real(self, var::arm_offset);
    Set(self, var::arm_left_x, x - offset);
    Set(self, var::arm_right_x, x + offset);
    Set(self, var::arm_y, Get(self, var::y));
}

// One step of state 1. Gravity is added before the move, so the first step goes up 7.6, not 8.
// With force -8 and gravity 0.4 the jump climbs 76 over 20 steps, then falls until it is below the
// room.
void JumpOut(CInstance* self)
{
    if (!Truth(self, var::jumped)) {
        Set(self, var::vsp, Get(self, var::jump_force));
        Set(self, var::jumped, true);
    }
    Add(self, var::vsp, Real(self, var::grv));
    Add(self, var::y, Real(self, var::vsp));
    // The change of form waits until the boss is more than 100 below the room's lower edge. Only x
    // is put back here: y stays, as Rise starts from this depth.
    if (!Greater(Real(self, var::y), GetBuiltin(self, var::room_height).Real() + 100)) return;
    Set(self, var::sprite_index, spr::boss_risen);
    Set(self, var::x, Get(self, var::start_x));
    Set(self, var::vsp, 0);
    Set(self, var::state, 2);
    // Boss_Draw shows the arms as soon as the state is 2, so they are placed now; otherwise they
    // would first appear at their positions from Create.
    PlaceArms(self);
}

void Rise(CInstance* self, CInstance* other)
{
    // Each step covers 5% of what is left, so the rise slows down and would not end on start_y by
    // itself. From 500 away it takes 108 steps to come within the 2 tested below.
    Set(self, var::y, Call(self, other, fn::lerp, {Get(self, var::y), Get(self, var::start_y), 0.05}));
    // The flag makes both sounds start once and not on every step of the rise. The last argument
    // is the loop flag: the second sound goes on until Boss_RoomEnd stops it.
    if (!Truth(self, var::sound_came)) {
        Call(self, other, fn::audio_play_sound, {snd::boss_rise, 10, false});
        Call(self, other, fn::audio_play_sound, {snd::boss_loop, 10, true});
        Set(self, var::sound_came, true);
    }
    PlaceArms(self);
    if (!Less(Call(self, other, fn::abs, {Real(self, var::y) - Real(self, var::start_y)}).Real(), 2)) return;
    // The snap removes the remainder of less than 2.
    Set(self, var::y, Get(self, var::start_y));
    Set(self, var::state, 3);
    // From here on Boss_TakeDamage counts hits; before this it returns at once.
    Set(self, var::is_vulnerable, true);
}

// One step of state 3: the arms part by 8 each while the body stays where it is.
void ArmsOut(CInstance* self, CInstance* other)
{
    Set(self, var::arm_angle, Call(self, other, fn::lerp, {Get(self, var::arm_angle), -90, 0.1}));
    Add(self, var::arm_left_x, -8);
    Add(self, var::arm_right_x, 8);
    // Both arms must be out, so a boss off centre waits for the arm with the longer way. At x 600
    // in a room 1200 wide they start at 450 and 750, and after 69 steps stand at -102 and 1302.
    if (Less(Real(self, var::arm_left_x), -100) && Greater(Real(self, var::arm_right_x), GetBuiltin(self, var::room_width).Real() + 100))
        Set(self, var::state, 4);
}

// The eight steps of a hand's pattern, first to last.
using PatternBuilder = Value (*)(CInstance*, CInstance*);

// Each number picks a row of kPatternSteps, and the order here is the route. The argument -100
// goes to the rows marked yArgument, whose constructor takes y from it. The last step, 0 by 400,
// is where SpawnHands puts the hand, so the route closes on itself.
Value LeftPattern(CInstance* self, CInstance* other)
{
    return Call(self, other, fn::new_array,
                {Construct(Boss_PatternStep<8>, self, other), Construct(Boss_PatternStep<9>, self, other, {-100}),
                 Construct(Boss_PatternStep<10>, self, other, {-100}), Construct(Boss_PatternStep<11>, self, other),
                 Construct(Boss_PatternStep<12>, self, other), Construct(Boss_PatternStep<13>, self, other, {-100}),
                 Construct(Boss_PatternStep<14>, self, other, {-100}), Construct(Boss_PatternStep<15>, self, other)});
}

// The route in the other direction, ending at its spawn point 1350 by 300. None of its rows takes
// an argument.
Value RightPattern(CInstance* self, CInstance* other)
{
    return Call(self, other, fn::new_array,
                {Construct(Boss_PatternStep<16>, self, other), Construct(Boss_PatternStep<17>, self, other),
                 Construct(Boss_PatternStep<18>, self, other), Construct(Boss_PatternStep<19>, self, other),
                 Construct(Boss_PatternStep<20>, self, other), Construct(Boss_PatternStep<21>, self, other),
                 Construct(Boss_PatternStep<22>, self, other), Construct(Boss_PatternStep<23>, self, other)});
}

void SpawnHand(CInstance* self, CInstance* other, double x, double y, PatternBuilder pattern)
{
    const Value hand = Call(self, other, fn::instance_create_layer, {x, y, str::Instances, obj::boss_hand});
    // Set after the creation, because the hand's Create event, which runs inside
    // instance_create_layer, stores an empty pattern and would overwrite an earlier one. The
    // builder runs once per hand, so each gets an array of its own.
    SetOn(hand, var::pattern, pattern(self, other));
}

void SpawnHands(CInstance* self, CInstance* other)
{
    // State 4 is never left, so this runs on every step from then on; the flag keeps it to one
    // pair of hands.
    if (Truth(self, var::hands_spawned)) return;
    SpawnHand(self, other, 0, 400, LeftPattern);
    SpawnHand(self, other, 1350, 300, RightPattern);
    Set(self, var::hands_spawned, true);
}

// One enemy 50 to 150 from the boss in a random direction, with hp 1
// before its Create.
void SpawnEnemy(CInstance* self, CInstance* other)
{
    const Value distance = Call(self, other, fn::random_range, {50, 150});
    const Value direction = Call(self, other, fn::random, {360});
    // The polar offset is split into x and y. Direction 90 points up, so a distance of 100 there
    // gives x unchanged and y less 100.
    const double x = Real(self, var::x) + Call(self, other, fn::lengthdir_x, {distance, direction}).Real();
    const double y = Real(self, var::y) + Call(self, other, fn::lengthdir_y, {distance, direction}).Real();
    if (!Call(self, other, fn::object_exists, {obj::enemy_fly}).Truth()) return;
    Call(self, other, fn::instance_create_layer, {x, y, str::text, obj::enemy_fly, Construct(Boss_SpawnStruct, self, other)});
}

// The 10-point steps of health lost: the divisor is 10 whatever the full
// health is.
double StepsLost(CInstance* self, double health)
{
    // The floor counts a step only when all its points are gone: with a maximum of 200, health 191
    // gives 0, 190 gives 1 and 175 gives 2. Health below 0 goes on counting, so -20 gives 22.
    return std::floor((Real(self, var::max_boss_hp) - health) / 10);
}

void HealthBar(CInstance* self, CInstance* other)
{
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    // Without a gameplay camera there is no view to place the bar in, so none is drawn.
    if (IsNoone(camera)) return;
    const Value view = GetOn(camera, var::cam_id, self, other);
    const double vx = Call(self, other, fn::camera_get_view_x, {view}).Real(), vy = Call(self, other, fn::camera_get_view_y, {view}).Real();
    const double vw = Call(self, other, fn::camera_get_view_width, {view}).Real();
    const double vh = Call(self, other, fn::camera_get_view_height, {view}).Real();
    // The camera scales its view by the same zoom: the bar keeps its size on screen.
    const double zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
    const double width = 400 * zoom, height = 20 * zoom, margin = 10 * zoom;
    // Centred along the lower edge of the view. At zoom 1, a view of 1280 by 720 at the origin
    // gives a bar from 440, 690 to 840, 710.
    const double left = vx + vw / 2 - width / 2, top = vy + vh - margin - height;
    // draw_healthbar takes a percentage: 150 of 200 is 75.
    const double amount = Real(self, var::boss_hp) / Real(self, var::max_boss_hp) * 100;
    Call(self, other, fn::draw_healthbar, {left, top, left + width, top + height, amount, 128, 0, 255, 0, true, true});
}

// The left hand sweeps along y 400 and returns above the room, the right
// along y 300 and returns below it; each pauses after its slow sweeps.
struct PatternStep {
    const char* name;
    // The point to reach, the speed in units per step before the hand adds its bonus, and the
    // number of steps it stands still after arriving.
    double x, y, spd, wait;
    bool yArgument; // y reaches the constructor as its argument
};
// Rows are found by position, so their order must follow the struct numbers: the first eight are
// the left hand's, the other eight the right hand's.
constexpr PatternStep kPatternSteps[] = {
    {"qnl_Script____struct___8@qnl_Object_obj_boss_Step_0", 950, 400, 5, 60, false},
    {"qnl_Script____struct___9@qnl_Object_obj_boss_Step_0", 950, -100, 8, 0, true},
    {"qnl_Script____struct___10@qnl_Object_obj_boss_Step_0", 1350, -100, 8, 0, true},
    {"qnl_Script____struct___11@qnl_Object_obj_boss_Step_0", 1350, 400, 8, 0, false},
    {"qnl_Script____struct___12@qnl_Object_obj_boss_Step_0", 415, 400, 5, 60, false},
    {"qnl_Script____struct___13@qnl_Object_obj_boss_Step_0", 415, -100, 8, 0, true},
    {"qnl_Script____struct___14@qnl_Object_obj_boss_Step_0", 0, -100, 8, 0, true},
    {"qnl_Script____struct___15@qnl_Object_obj_boss_Step_0", 0, 400, 8, 0, false},
    {"qnl_Script____struct___16@qnl_Object_obj_boss_Step_0", 415, 300, 5, 60, false},
    {"qnl_Script____struct___17@qnl_Object_obj_boss_Step_0", 415, 900, 8, 0, false},
    {"qnl_Script____struct___18@qnl_Object_obj_boss_Step_0", 0, 900, 8, 0, false},
    {"qnl_Script____struct___19@qnl_Object_obj_boss_Step_0", 0, 300, 8, 0, false},
    {"qnl_Script____struct___20@qnl_Object_obj_boss_Step_0", 950, 300, 5, 60, false},
    {"qnl_Script____struct___21@qnl_Object_obj_boss_Step_0", 950, 900, 8, 0, false},
    {"qnl_Script____struct___22@qnl_Object_obj_boss_Step_0", 1350, 900, 8, 0, false},
    {"qnl_Script____struct___23@qnl_Object_obj_boss_Step_0", 1350, 300, 8, 0, false},
};
// Subtracted from a struct's number to get its row: struct 17 reads row 9, the point 415 by 900.
constexpr int32_t kFirstPatternStruct = 8;

} // namespace

// One constructor body for all the pattern structs; N decides the row while compiling, and a
// number outside the table fails to compile.
template <int32_t N> RValue* Boss_PatternStep(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    constexpr PatternStep step = kPatternSteps[N - kFirstPatternStruct];
    StackFrameGuard frame(step.name, 1);
    ResultUndefined(result);
    ZBObjectBase* object = AsObject(self);
    Constructor_Enter(object, object->m_prototype);
    Set(self, var::x, step.x);
    // For a yArgument row the table's y is not used: changing that y means changing the argument
    // in LeftPattern.
    Set(self, var::y, step.yArgument ? Value(Arg(argc, argv, 0)) : Value(step.y));
    Set(self, var::spd, step.spd);
    Set(self, var::wait, step.wait);
    return &result;
}
// These lines emit the constructors here, where the template's body is, so code that sees only its
// declaration can link to them. A new step needs a line here as well as a row.
template RValue* Boss_PatternStep<8>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<9>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<10>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<11>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<12>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<13>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<14>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<15>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<16>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<17>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<18>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<19>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<20>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<21>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<22>(CInstance*, CInstance*, RValue&, int32_t, RValue**);
template RValue* Boss_PatternStep<23>(CInstance*, CInstance*, RValue&, int32_t, RValue**);

RValue* Boss_SpawnStruct(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___7@anon@1116@qnl_Object_obj_boss_Create_0", 1);
    ResultUndefined(result);
    ZBObjectBase* object = AsObject(self);
    Constructor_Enter(object, object->m_prototype);
    Set(self, var::hp, 1);
    return &result;
}

void Boss_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_Create_0", 1);
    // The parent's Create goes first, so the values below win where both set the same variable.
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Set(self, var::vsp, 0);
    Set(self, var::grv, 0.4);
    Set(self, var::jump_force, -8);
    Set(self, var::dmg, 0);
    Set(self, var::max_boss_hp, 200);
    // Copied from the maximum, which therefore has to be set first.
    Set(self, var::boss_hp, Get(self, var::max_boss_hp));
    // The place in the room is kept before any movement: JumpOut returns to start_x and Rise ends
    // at start_y.
    Set(self, var::start_x, Get(self, var::x));
    Set(self, var::start_y, Get(self, var::y));
    Set(self, var::arm_left_x, Get(self, var::x));
    Set(self, var::arm_right_x, Get(self, var::x));
    Set(self, var::arm_y, Get(self, var::y));
    Set(self, var::arm_angle, -90);
    Set(self, var::arm_offset, 150);
    Set(self, var::sound_came, false);
    Set(self, var::state, 0);
    Set(self, var::jumped, false);
    Set(self, var::hands_spawned, false);
    Set(self, var::is_vulnerable, false);
    // The running total of 10-point steps lost; each hand adds it to its speed.
    Set(self, var::hp_thresholds_passed, 0);
    Set(self, var::take_damage, Method(Boss_TakeDamage, self));
    Set(self, var::juice_power, 0.12);
    Set(self, var::flash_power, 0.4);
}

// Argument 0 is the damage. The order matters: health falls first, then the steps lost are counted
// from the unclamped value, and only then is death tested.
RValue* Boss_TakeDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@1116@qnl_Object_obj_boss_Create_0", 1);
    ResultUndefined(result);
    if (!Truth(self, var::is_vulnerable)) return &result;
    frame.Line(4);
    const double before = Real(self, var::boss_hp);
    Value health = Get(self, var::boss_hp);
    // Works on a local copy; the member changes with the Set that follows.
    Value_SubAssign(&health.v, &Arg(argc, argv, 0));
    Set(self, var::boss_hp, health);
    CallMethod(self, other, Get(self, var::trigger_hit_juice));
    frame.Line(8);
    // The steps crossed by this hit alone: from 195 a hit of 20 leaves 175, which is 2 minus 0, so
    // two enemies come. From 195 a hit of 3 crosses none.
    const double passed = StepsLost(self, Real(self, var::boss_hp)) - StepsLost(self, before);
    if (Greater(passed, 0)) {
        Add(self, var::hp_thresholds_passed, passed);
        for (int64_t i = 0; i < int64_t(passed); ++i) SpawnEnemy(self, other);
    }
    frame.Line(20);
    if (!LessEqual(Real(self, var::boss_hp), 0)) return &result;
    // Cut to 0 only after the count, so a blow past 0 yields its extra steps: from 10 a hit of 30
    // reaches -20 and counts 22 minus 19, three enemies.
    Set(self, var::boss_hp, 0);
    Call(self, other, fn::audio_play_sound, {snd::death, 10, false});
    CallScript(RoomGotoTransition, self, other, {rm::after_boss, str::shatter, 120, Value()});
    return &result;
}

void Boss_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_Step_0", 1);
    // A pause also holds back the parent's step, which comes after this test.
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    frame.Line(4);
    // One branch runs per step, so a state set inside a branch is first acted on in the next step.
    // State 0 matches none and just waits.
    if (InState(self, 1)) JumpOut(self);
    else if (InState(self, 2)) Rise(self, other);
    else if (InState(self, 3)) ArmsOut(self, other);
    else if (InState(self, 4)) SpawnHands(self, other);
}

void Boss_RoomEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_Other_5", 1);
    // A looping sound would otherwise play on into the next room. The test covers leaving before
    // the rise has started it.
    if (Call(self, other, fn::audio_is_playing, {snd::boss_loop}).Truth()) Call(self, other, fn::audio_stop_sound, {snd::boss_loop});
}

// The arms while they are the boss's own: mirrored and turned the other way.
void Boss_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_Draw_0", 1);
    Call(self, other, fn::event_inherited);
    // In state 4 the arms are past the room's edges and the hands take their place.
    if (!InState(self, 2) && !InState(self, 3)) return;
    frame.Line(3);
    const Value angle = Get(self, var::arm_angle), y = Get(self, var::arm_y);
    Call(self, other, fn::draw_sprite_ext, {spr::boss_arm, 0, Get(self, var::arm_left_x), y, 1, 1, angle, kWhite, 1});
    // The x scale of -1 mirrors the sprite, and the negated angle keeps the pair symmetrical: -90
    // on the left becomes 90 here.
    Call(self, other, fn::draw_sprite_ext, {spr::boss_arm, 0, Get(self, var::arm_right_x), y, -1, 1, -angle.Real(), kWhite, 1});
}

// Draw End comes after the instances' normal Draw events, so the bar lies over them. It shows from
// the start of the rise, before hits count.
void Boss_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_boss_Draw_73", 1);
    if (InState(self, 2) || InState(self, 3) || InState(self, 4)) HealthBar(self, other);
}

} // namespace wendrake
