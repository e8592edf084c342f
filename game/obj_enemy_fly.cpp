// obj_enemy_fly: hangs still until the player comes within 250, then for
// good faces the player, climbs to 35 above the player, keeps 150 away and
// fires a slow shot whenever its cooldown is over and it stands there.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Adds straight to x and y without a collision test, so tiles do not stop the flyer. Directions
// are in degrees with 90 pointing up: at speed 1.5 that lowers y by 1.5.
void FlyBy(CInstance* self, CInstance* other, double direction)
{
    const Value speed = Get(self, var::move_speed);
    Add(self, var::x, Call(self, other, fn::lengthdir_x, {speed, direction}).Real());
    Add(self, var::y, Call(self, other, fn::lengthdir_y, {speed, direction}).Real());
}

double DirectionTo(CInstance* self, CInstance* other, double px, double py)
{
    return Call(self, other, fn::point_direction, {Get(self, var::x), Get(self, var::y), px, py}).Real();
}

// Below the hover line it only climbs. On or above it, with the cooldown over, it attacks from the
// right distance or else corrects the distance. While the cooldown runs it only closes in when too
// far and does not back away.
void FlyFly(CInstance* self, CInstance* other)
{
    Set(self, var::sprite_index, spr::fly_flight);
    const Value player = Call(self, other, fn::instance_find, {obj::player, 0});
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    const double px = GetOn(player, var::x, self, other).Real(), py = GetOn(player, var::y, self, other).Real();
    const double x = Real(self, var::x), y = Real(self, var::y);
    // The straight-line distance, measured before this step's movement; the climb below compares
    // the horizontal gap instead.
    const double dist = Call(self, other, fn::point_distance, {x, y, px, py}).Real();
    // A latch: once set, it is not cleared here, so the flyer keeps up the chase even when the
    // player gets beyond sight_range again.
    if (!Truth(self, var::activated) && Less(dist, Real(self, var::sight_range))) Set(self, var::activated, true);
    if (!Truth(self, var::activated)) return;
    const double facing = Call(self, other, fn::sign, {px - x}).Real();
    // The sign is 0 when both share the same x, and a scale of 0 would make the sprite vanish, so
    // 1 stands in.
    Set(self, var::image_xscale, Equal(facing, 0) ? 1 : facing);
    // Y grows downwards, so the target lies above the player: with the player at 400 it is 365. A
    // flyer at 380 climbs 1.5 a step and is there after ten steps.
    const double targetY = py - Real(self, var::hover_height), range = Real(self, var::attack_range);
    if (Greater(y, targetY)) {
        Add(self, var::y, -Real(self, var::move_speed));
        // The sideways approach during the climb runs at half speed, 0.75 a step.
        if (Greater(std::fabs(x - px), range)) Add(self, var::x, Call(self, other, fn::sign, {px - x}).Real() * Real(self, var::move_speed) * 0.5);
    } else if (LessEqual(Real(self, var::attack_cooldown_timer), 0)) {
        // With a range of 150 this accepts distances from 142 to 158. The band is much wider than
        // one step of 1.5, so the flyer does not jump across it.
        if (LessEqual(std::fabs(dist - range), 8)) {
            Set(self, var::state, str::attack);
            Set(self, var::image_index, 0);
            // Must be cleared on entering the attack: it stays true from the previous one, and
            // FlyAttack would then fire nothing.
            Set(self, var::shot_fired, false);
        } else {
            double direction = DirectionTo(self, other, px, py);
            // Too close, so it turns round: a player at 30 degrees gives 210. Results past 360
            // need no wrapping, since the angle functions are periodic.
            if (Less(dist, range)) direction += 180;
            FlyBy(self, other, direction);
        }
    } else if (Greater(dist, range)) FlyBy(self, other, DirectionTo(self, other, px, py));
}

// The shot leaves when the frame first floors to 3. With the player gone
// there is nobody to aim at: the attack fires nothing, yet counts as fired.
void FlyAttack(CInstance* self, CInstance* other)
{
    Set(self, var::sprite_index, spr::fly_attack);
    // A frame can last several steps, so floor alone would match repeatedly; shot_fired limits the
    // attack to one shot.
    if (!Equal(std::floor(Real(self, var::image_index)), 3) || Truth(self, var::shot_fired)) return;
    const Value player = Call(self, other, fn::instance_find, {obj::player, 0});
    if (Call(self, other, fn::instance_exists, {player}).Truth()) {
        // FlyShot_Create has run by the time this returns, so the direction and speed set below
        // are not overwritten by it.
        const Value shot = Call(self, other, fn::instance_create_layer, {Get(self, var::x), Get(self, var::y), str::Instances, obj::enemy_fly_proj});
        // Aimed at where the player is now; the shot does not follow later movement.
        const double direction = DirectionTo(self, other, GetOn(player, var::x, self, other).Real(), GetOn(player, var::y, self, other).Real());
        SetOn(shot, var::direction, direction);
        SetOn(shot, var::speed, 2);
        SetOn(shot, var::image_angle, GetOn(shot, var::direction, self, other));
    }
    Set(self, var::shot_fired, true);
}

} // namespace

// Runs before the Create event, so hp already has its value there.
void EnemyFly_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::hp, 3);
}

void EnemyFly_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Set(self, var::move_speed, 1.5);
    Set(self, var::state, str::fly);
    Set(self, var::damage_cooldown, 0);
    Set(self, var::sight_range, 250);
    Set(self, var::attack_range, 150);
    // Starting at 0 lets the first attack come as soon as the flyer is in position.
    Set(self, var::attack_cooldown_timer, 0);
    Set(self, var::shot_fired, false);
    Set(self, var::activated, false);
    Set(self, var::hover_height, 35);
    Set(self, var::dmg, 10);
    Set(self, var::take_damage, Method(EnemyFly_TakeDamage, self));
}

// Unlike the walker there is no hurt state, and EnemyFly_Step has no branch for one.
RValue* EnemyFly_TakeDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@482@qnl_Object_obj_enemy_fly_Create_0", 1);
    ResultUndefined(result);
    Enemy_TakeDamageUnstaggered(self, other, str::death, Arg(argc, argv, 0));
    return &result;
}

void EnemyFly_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    if (Greater(Real(self, var::damage_cooldown), 0)) Add(self, var::damage_cooldown, -1);
    // Counted down before the state is handled: set to 120, it reaches 0 in the 120th unpaused
    // step, and that same step may already start an attack.
    if (Greater(Real(self, var::attack_cooldown_timer), 0)) Add(self, var::attack_cooldown_timer, -1);
    frame.Line(6);
    const Value state = Get(self, var::state);
    if (Same(state, str::fly)) FlyFly(self, other);
    else if (Same(state, str::attack)) FlyAttack(self, other);
    else if (Same(state, str::death)) Set(self, var::sprite_index, spr::fly_death);
}

void EnemyFly_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_Other_7", 1);
    if (Same(Get(self, var::state), str::attack)) {
        Set(self, var::state, str::fly);
        // The wait starts when the attack animation ends, not when the shot leaves.
        Set(self, var::attack_cooldown_timer, 120);
        Set(self, var::image_index, 0);
    }
    if (Same(Get(self, var::state), str::death)) {
        Call(self, other, fn::audio_play_sound, {snd::fly_death, 10, false});
        Call(self, other, fn::instance_destroy);
    }
}

} // namespace wendrake
