// obj_enemy_wizard_proj: the wizard's bolt. It flies straight ahead 2 a
// step for 400 steps and bursts there, in a solid tile, or on the player,
// whom it hurts once.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Moves a bolt level through the room until its lifetime, a solid tile or the player ends the
// flight, then plays the impact and removes it. The change of state from fly to hit is what makes
// the hit single, since Step does nothing outside fly. Restarting image_index lets the impact play
// in full before AnimationEnd destroys the bolt.
void BoltBurst(CInstance* self)
{
    Set(self, var::state, str::hit);
    Set(self, var::sprite_index, spr::wizard_bolt_impact);
    Set(self, var::image_index, 0);
}

} // namespace

void WizardBolt_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_proj_Create_0", 1);
    Set(self, var::state, str::fly);
    Set(self, var::dmg, 10);
    Set(self, var::hsp, 0);
    Set(self, var::lifetime, 400);
}

void WizardBolt_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_proj_Step_0", 1);
    if (Enemy_Paused()) return;
    if (!Same(Get(self, var::state), str::fly)) return;
    frame.Line(4);
    const double dir = Real(self, var::dir);
    Set(self, var::hsp, 2 * dir);
    Add(self, var::x, Real(self, var::hsp));
    // Set before the collision tests below, because the collision mask follows image_xscale.
    Set(self, var::image_xscale, dir);
    frame.Line(8);
    Add(self, var::lifetime, -1);
    // Does not return, so a bolt on its last step can still strike a player it touches.
    if (LessEqual(Real(self, var::lifetime), 0)) BoltBurst(self);
    frame.Line(14);
    const double x = Real(self, var::x), y = Real(self, var::y);
    // Tiles come before the player: a bolt touching both bursts on the tile and hurts nobody.
    if (Call(self, other, fn::place_meeting, {x, y, Enemy_CollisionTiles(self, other)}).Truth()) {
        BoltBurst(self);
        return;
    }
    const Value player = Call(self, other, fn::instance_place, {x, y, obj::player});
    if (IsNoone(player)) return;
    Enemy_StrikePlayer(self, other, player);
    BoltBurst(self);
}

void WizardBolt_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_wizard_proj_Other_7", 1);
    if (Same(Get(self, var::state), str::hit)) Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
