// obj_enemy_fly_proj: the flying enemy's shot. The engine's motion carries
// it straight through walls (on during a pause too); it bursts on the
// player, whom it hurts once, or when its 400 steps of flight run out.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

void ShotBurst(CInstance* self)
{
    Set(self, var::state, str::hit);
    Set(self, var::sprite_index, spr::fly_shot_impact);
    Set(self, var::image_index, 0);
    Set(self, var::speed, 0);
}

} // namespace

void FlyShot_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_proj_Create_0", 1);
    Set(self, var::state, str::fly);
    Set(self, var::dmg, 10);
    Call(self, other, fn::randomise);
    const auto& sounds = snd::fly_shot;
    Set(self, var::snd_choice_fly, Call(self, other, fn::choose, {sounds[0], sounds[1], sounds[2], sounds[3], sounds[4]}));
    Call(self, other, fn::audio_play_sound, {Get(self, var::snd_choice_fly), 10, false});
    Set(self, var::lifetime, 400);
}

void FlyShot_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_proj_Step_0", 1);
    if (Enemy_Paused()) return;
    if (!Same(Get(self, var::state), str::fly)) return;
    frame.Line(4);
    Add(self, var::lifetime, -1);
    if (LessEqual(Real(self, var::lifetime), 0)) ShotBurst(self);
    const Value target = Call(self, other, fn::instance_place, {Get(self, var::x), Get(self, var::y), obj::player});
    if (IsNoone(target) || !Same(Get(self, var::state), str::fly)) return;
    frame.Line(10);
    Enemy_TouchPlayer(self, other, target);
    ShotBurst(self);
}

void FlyShot_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_fly_proj_Other_7", 1);
    if (Same(Get(self, var::state), str::hit)) Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
