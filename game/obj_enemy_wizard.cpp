// obj_enemy_wizard: a caster that stands where it was placed, facing the
// way it was placed, and releases a bolt every 121 steps after its last
// cast ended, whether or not anybody is there.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Runs a stationary caster whose state is one of three strings: idle, attack or death. Idle counts
// attack_cooldown_timer down and opens the cast, the cast releases one bolt, and the end of the
// cast animation returns to idle and refills the timer from shoot_delay. With 120 in the timer,
// 120 idle steps bring it to 0 and the next one switches to attack. Gravity runs ahead of the
// state in each step, so a dying wizard still falls.
void WizardIdle(CInstance* self)
{
    Set(self, var::sprite_index, spr::wizard_idle);
    if (Greater(Real(self, var::attack_cooldown_timer), 0)) {
        Add(self, var::attack_cooldown_timer, -1);
        return;
    }
    Set(self, var::state, str::attack);
    Set(self, var::image_index, 0);
    Set(self, var::shot_fired, false);
}

// The bolt leaves on frame 9: a cast sprite of fewer frames never fires.
void WizardCast(CInstance* self, CInstance* other)
{
    Set(self, var::sprite_index, spr::wizard_cast);
    // The frame number can be fractional, so frame 9 may last several steps, from 9.0 to just
    // under 10; shot_fired keeps that to one bolt.
    if (!Equal(std::floor(Real(self, var::image_index)), 9) || Truth(self, var::shot_fired)) return;
    const double dir = Real(self, var::dir);
    // A wizard at 200, 100 with dir -1 releases the bolt at 190, 90.
    const Value bolt = Call(self, other, fn::instance_create_layer,
                            {Real(self, var::x) + dir * 10, Real(self, var::y) - 10, str::Instances, obj::enemy_wizard_proj});
    // The bolt's Create event has already run by now and sets no dir; its Step needs this one to
    // fly.
    SetOn(bolt, var::dir, dir);
    Set(self, var::shot_fired, true);
}

} // namespace

void EnemyWizard_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Set(self, var::hp, 2);
    Set(self, var::damage_cooldown, 0);
    Set(self, var::state, str::idle);
    Set(self, var::shot_fired, false);
    Set(self, var::vsp, 0);
    Set(self, var::dmg, 10);
    // Must be read before image_xscale is overwritten below. A placed scale of -1.5 gives dir -1
    // and ends as -0.7: the side is kept, the size is not.
    Set(self, var::dir, Call(self, other, fn::sign, {Get(self, var::image_xscale)}));
    if (Equal(Real(self, var::dir), 0)) Set(self, var::dir, 1);
    Set(self, var::shoot_delay, 120);
    Set(self, var::attack_cooldown_timer, Get(self, var::shoot_delay));
    Set(self, var::take_damage, Method(EnemyWizard_TakeDamage, self));
    Set(self, var::image_xscale, 0.7 * Real(self, var::dir));
    Set(self, var::image_yscale, 0.7);
}

RValue* EnemyWizard_TakeDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@540@qnl_Object_obj_enemy_wizard_Create_0", 1);
    ResultUndefined(result);
    // Passes the same string that Step and AnimationEnd compare with, so the death sprite and the
    // removal follow from it.
    Enemy_TakeDamageUnstaggered(self, other, str::death, Arg(argc, argv, 0));
    return &result;
}

void EnemyWizard_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    const Value tiles = Enemy_CollisionTiles(self, other);
    frame.Line(5);
    if (Call(self, other, fn::place_meeting, {Get(self, var::x), Real(self, var::y) + 1, tiles}).Truth()) Set(self, var::vsp, 0);
    else Add(self, var::vsp, 0.5);
    // A landing does not clear vsp here; the ground probe of the next step does.
    Call(self, other, fn::move_and_collide, {0, Get(self, var::vsp), tiles});
    if (Greater(Real(self, var::damage_cooldown), 0)) Add(self, var::damage_cooldown, -1);
    frame.Line(12);
    // Read once, so when WizardIdle switches to attack, the cast sprite first shows on the next
    // step.
    const Value state = Get(self, var::state);
    if (Same(state, str::idle)) WizardIdle(self);
    else if (Same(state, str::attack)) WizardCast(self, other);
    else if (Same(state, str::death)) Set(self, var::sprite_index, spr::wizard_death);
}

void EnemyWizard_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_Other_7", 1);
    if (Same(Get(self, var::state), str::attack)) {
        Set(self, var::state, str::idle);
        // The wait starts when the cast ends, not when the bolt leaves.
        Set(self, var::attack_cooldown_timer, Get(self, var::shoot_delay));
        Set(self, var::image_index, 0);
    }
    if (Same(Get(self, var::state), str::death)) Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
