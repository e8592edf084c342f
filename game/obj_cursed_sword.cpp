// obj_cursed_sword: a light that hangs for 30 steps turning toward the
// player, a glow pulsing along it, then flies straight at where the player
// is at 8 a step, leaving red after-images, and vanishes 180 steps after it
// began. Only a flying sword hurts, through the player's own check.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// The direction to the first player, or nothing without one.
bool DirectionToPlayer(CInstance* self, CInstance* other, Value& direction)
{
    const Value player(obj::player);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return false;
    direction = Call(self, other, fn::point_direction,
                     {Get(self, var::x), Get(self, var::y), GetOn(player, var::x, self, other), GetOn(player, var::y, self, other)});
    return true;
}

// A fifth of the shortest turn toward the player each step, the glow in its
// slow band; on the last aiming step the launch along the exact direction
// of that step, not the eased angle.
void Aim(CInstance* self, CInstance* other)
{
    Value aim;
    if (DirectionToPlayer(self, other, aim))
        Add(self, var::image_angle, Call(self, other, fn::angle_difference, {aim, Get(self, var::image_angle)}).Real() * 0.2);
    Set(self, var::laser_progress, Call(self, other, fn::sin, {Real(self, var::shader_time) * 0.1}).Real() * 0.05 + 0.5);
    Add(self, var::timer, -1);
    if (Greater(Real(self, var::timer), 0)) return;
    Set(self, var::state, str::FLY);
    if (!DirectionToPlayer(self, other, aim)) return;
    Set(self, var::direction, aim);
    Set(self, var::speed, Get(self, var::spd));
    Set(self, var::image_angle, Get(self, var::direction));
}

void Fly(CInstance* self, CInstance* other)
{
    const double pulse = Call(self, other, fn::sin, {Real(self, var::shader_time) * 0.5}).Real() * 0.1 + 0.8;
    Set(self, var::laser_progress, Call(self, other, fn::lerp, {Get(self, var::laser_progress), pulse, 0.2}));
    const Value angle = Get(self, var::image_angle), type = Get(self, var::part_type);
    Call(self, other, fn::part_type_orientation, {type, angle, angle, 0, 0, false});
    Call(self, other, fn::part_particles_create, {Get(self, var::part_sys), Get(self, var::x), Get(self, var::y), type, 1});
}

} // namespace

void CursedSword_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_sword_PreCreate_0", 1);
    Call(self, other, fn::event_inherited);
    Set(self, var::light_color, Value::Int64(4292598747));
    Set(self, var::light_ignore_walls, true);
}

void CursedSword_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_sword_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Set(self, var::timer, 30);
    Set(self, var::spd, 8);
    Set(self, var::state, str::AIM);
    Set(self, var::lifetime, 180);
    Set(self, var::damage, 10);
    Value aim;
    if (DirectionToPlayer(self, other, aim)) Set(self, var::image_angle, aim);
    frame.Line(12);
    Set(self, var::laser_progress, -0.2);
    Set(self, var::u_progress, Call(self, other, fn::shader_get_uniform, {shd::glow, str::u_progress}));
    Set(self, var::u_time, Call(self, other, fn::shader_get_uniform, {shd::glow, str::u_time}));
    Set(self, var::shader_time, 0);
    frame.Line(17);
    Set(self, var::part_sys, Call(self, other, fn::part_system_create));
    Set(self, var::part_type, Call(self, other, fn::part_type_create));
    const Value type = Get(self, var::part_type);
    // The sword's own sprite, still, a random frame each; red fading out.
    Call(self, other, fn::part_type_sprite, {type, Get(self, var::sprite_index), 0, 0, 1});
    Call(self, other, fn::part_type_color1, {type, 255});
    Call(self, other, fn::part_type_alpha2, {type, 0.8, 0});
    Call(self, other, fn::part_type_life, {type, 10, 15});
}

// The pause stops this Step, not the engine's motion: a flying sword moves
// on while its lifetime stands.
void CursedSword_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_sword_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    Add(self, var::lifetime, -1);
    if (LessEqual(Real(self, var::lifetime), 0)) {
        Call(self, other, fn::instance_destroy);
        return;
    }
    frame.Line(8);
    Add(self, var::shader_time, 1);
    Add(self, var::laser_progress, 0.04);
    if (Greater(Real(self, var::laser_progress), 1.2)) Set(self, var::laser_progress, -0.2);
    const Value state = Get(self, var::state);
    if (Same(state, str::AIM)) Aim(self, other);
    else if (Same(state, str::FLY)) Fly(self, other);
}

// The sword, then the glow over it: a 50 by 33 quad across its axis from
// 15 behind its origin to 35 in front.
void CursedSword_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_sword_Draw_0", 1);
    Call(self, other, fn::draw_self);
    Call(self, other, fn::shader_set, {shd::glow});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_progress), Get(self, var::laser_progress)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_time), Get(self, var::shader_time)});
    constexpr double kLength = 50, kWidth = 33;
    const Value angle = Get(self, var::image_angle);
    const double across = angle.Real() + 90;
    const double baseX = Real(self, var::x) + Call(self, other, fn::lengthdir_x, {35 - kLength, angle}).Real();
    const double baseY = Real(self, var::y) + Call(self, other, fn::lengthdir_y, {35 - kLength, angle}).Real();
    const double quadX = baseX - Call(self, other, fn::lengthdir_x, {-kWidth / 2, across}).Real();
    const double quadY = baseY - Call(self, other, fn::lengthdir_y, {-kWidth / 2, across}).Real();
    Call(self, other, fn::draw_sprite_ext, {spr::pixel, 0, quadX, quadY, kLength, kWidth, angle, 16777215, 1});
    Call(self, other, fn::shader_reset);
}

// Particles still alive go with their system.
void CursedSword_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_cursed_sword_CleanUp_0", 1);
    Call(self, other, fn::part_type_destroy, {Get(self, var::part_type)});
    Call(self, other, fn::part_system_destroy, {Get(self, var::part_sys)});
}

} // namespace wendrake
