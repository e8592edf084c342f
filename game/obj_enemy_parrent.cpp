// obj_enemy_parrent: the parent of every enemy and of the boss. It gives
// hit feedback only: a squash and stretch that relaxes by 15 % a step and
// a white flash that fades by 0.1 a step.
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// The sprite as the instance stands, its scales stretched by the feedback.
void DrawStretched(CInstance* self, CInstance* other, const Value& alpha)
{
    const double xscale = Real(self, var::image_xscale) * Real(self, var::juice_xscale);
    const double yscale = Real(self, var::image_yscale) * Real(self, var::juice_yscale);
    Call(self, other, fn::draw_sprite_ext,
         {Get(self, var::sprite_index), Get(self, var::image_index), Get(self, var::x), Get(self, var::y), xscale, yscale,
          Get(self, var::image_angle), Get(self, var::image_blend), alpha});
}

} // namespace

void EnemyParent_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_parrent_Create_0", 1);
    Set(self, var::hit_flash, 0);
    Set(self, var::juice_xscale, 1);
    Set(self, var::juice_yscale, 1);
    Set(self, var::juice_power, 1);
    Set(self, var::flash_power, 1);
    Set(self, var::trigger_hit_juice, Method(EnemyParent_TriggerHitJuice, self));
}

RValue* EnemyParent_TriggerHitJuice(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_anon@396@qnl_Object_obj_enemy_parrent_Create_0", 1);
    ResultUndefined(result);
    Set(self, var::hit_flash, Real(self, var::flash_power) * 1);
    const double power = Real(self, var::juice_power);
    Set(self, var::juice_xscale, 1 + power * 0.4);
    Set(self, var::juice_yscale, 1 - power * 0.4);
    return &result;
}

void EnemyParent_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_parrent_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(3);
    if (Greater(Real(self, var::hit_flash), 0)) Add(self, var::hit_flash, -0.1);
    frame.Line(5);
    Set(self, var::juice_xscale, Call(self, other, fn::lerp, {Get(self, var::juice_xscale), 1, 0.15}));
    Set(self, var::juice_yscale, Call(self, other, fn::lerp, {Get(self, var::juice_yscale), 1, 0.15}));
}

void EnemyParent_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_parrent_Draw_0", 1);
    DrawStretched(self, other, Get(self, var::image_alpha));
    frame.Line(5);
    const double flash = Real(self, var::hit_flash);
    if (!Greater(flash, 0)) return;
    // White fog from depth 0 on washes the copy white and keeps its alpha.
    Call(self, other, fn::gpu_set_fog, {true, 16777215, 0, 0});
    DrawStretched(self, other, flash * Real(self, var::image_alpha));
    Call(self, other, fn::gpu_set_fog, {false, 16777215, 0, 0});
}

} // namespace wendrake
