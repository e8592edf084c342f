// obj_enemy: the melee walker. It patrols its platform, turning at walls
// and before ledges, swings at a player in front of it, is staggered by
// each hit and dies at the third hit of 1.
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Only sets the wish to move: hsp is dir times move_speed, and Enemy_Step carries it out later in
// its single move. The player check comes last, so whatever it changes in hsp, sprite or state
// overrides the walking values set above it.
void WalkerWalk(CInstance* self, CInstance* other, const Value& tiles)
{
    Set(self, var::hsp, Real(self, var::dir) * Real(self, var::move_speed));
    Set(self, var::sprite_index, Get(self, var::spr_walk));
    Enemy_WalkTurn(self, other, tiles);
    CallMethod(self, other, GetGlobal(var::scr_enemy_check_for_player));
}

// The walker stands still for the whole swing. Nothing here ends the attack; Enemy_AnimationEnd
// does that once the sprite has played through.
void WalkerAttack(CInstance* self, CInstance* other)
{
    Set(self, var::hsp, 0);
    Set(self, var::sprite_index, Get(self, var::current_attack_spr));
    // Every step of frames 4 to 6 strikes: the player's own hurt cooldown
    // decides whether a later one lands again.
    const Value hit = Enemy_BlowTarget(self, other);
    if (!IsNoone(hit)) Enemy_StrikePlayer(self, other, hit);
}

// Reads the state afresh instead of using the copy Enemy_Step took, because a handler may have
// changed it in the meantime. A staggered or dying body does not hurt by touch.
void WalkerContact(CInstance* self, CInstance* other)
{
    const Value state = Get(self, var::state);
    if (Same(state, str::death) || Same(state, str::hurt)) return;
    const Value player = Call(self, other, fn::instance_place, {Get(self, var::x), Get(self, var::y), obj::player});
    if (IsNoone(player)) return;
    Enemy_TouchPlayer(self, other, player);
}

// The area of the blow, yellow while the swing winds up and red on frames 2
// and 3, just before it lands; the drawing colour and alpha are kept.
void DrawAttackBox(CInstance* self, CInstance* other)
{
    double left = 0, right = 0;
    Enemy_AheadSpan(self, 44, left, right);
    const double y = Real(self, var::y), f = std::floor(Real(self, var::image_index));
    // Colours keep red in the lowest byte, so 255 is pure red and 65535 is red plus green, which
    // is yellow. The frame is floored first: 2.0 up to just under 4 counts as red.
    const int32_t colour = Equal(f, 2) || Equal(f, 3) ? 255 : 65535;
    // Drawing colour and alpha are shared by everything drawn afterwards, so both are saved here
    // and put back at the end.
    const Value oldColour = Call(self, other, fn::draw_get_color), oldAlpha = Call(self, other, fn::draw_get_alpha);
    Call(self, other, fn::draw_set_color, {colour});
    // The same rectangle is drawn twice: a faint fill first, then a stronger outline, chosen by
    // the last argument.
    Call(self, other, fn::draw_set_alpha, {0.25});
    Call(self, other, fn::draw_rectangle, {left, y - 20, right, y + 10, false});
    Call(self, other, fn::draw_set_alpha, {0.8});
    Call(self, other, fn::draw_rectangle, {left, y - 20, right, y + 10, true});
    Call(self, other, fn::draw_set_color, {oldColour});
    Call(self, other, fn::draw_set_alpha, {oldAlpha});
}

} // namespace

void Enemy_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_Create_0", 1);
    // The parent's event runs first; it creates the hit feedback fields that its step goes on to
    // read.
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Enemy_SetWalkerMotion(self);
    Set(self, var::image_xscale, 0.7);
    Set(self, var::image_yscale, 0.7);
    Set(self, var::hsp, 0);
    Set(self, var::vsp, 0);
    Set(self, var::dmg, 10);
    Set(self, var::dir, 1);
    Set(self, var::state, str::walk);
    Set(self, var::damage_cooldown, 0);
    Set(self, var::spr_walk, spr::enemy_walk);
    Set(self, var::spr_hit, spr::enemy_hit);
    Set(self, var::spr_dead, spr::enemy_death);
    Enemy_SetWalkerAttack(self);
    // Bound to this instance, so the method works on this enemy's fields even when another
    // instance calls it.
    Set(self, var::take_damage, Method(Enemy_TakeDamage, self));
}

// A refused hit leaves state and animation alone. After an accepted one hp is read again: at 1
// left the enemy goes to hurt, at 0 or less to death. Either state replaces a swing in progress,
// so a hit also interrupts an attack.
RValue* Enemy_TakeDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@1004@qnl_Object_obj_enemy_Create_0", 1);
    ResultUndefined(result);
    if (!Enemy_AcceptHit(self, other, str::death, Arg(argc, argv, 0))) return &result;
    frame.Line(6);
    Set(self, var::state, LessEqual(Real(self, var::hp), 0) ? str::death : str::hurt);
    // Rewinds the animation so that the new state plays from its first frame; its length decides
    // how long the state lasts.
    Set(self, var::image_index, 0);
    return &result;
}

// The order matters: gravity first, then the state's handler, which may override the speeds, then
// one move against the tiles, then the contact test at the new position.
void Enemy_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    const Value tiles = Enemy_CollisionTiles(self, other);
    frame.Line(5);
    // Looks one pixel below the feet. With nothing there vsp grows by gravity_force each step, so
    // the fall speeds up; on the ground it is set back to 0.
    if (!Call(self, other, fn::place_meeting, {Get(self, var::x), Real(self, var::y) + 1, tiles}).Truth())
        Add(self, var::vsp, Real(self, var::gravity_force));
    else Set(self, var::vsp, 0);
    if (Greater(Real(self, var::damage_cooldown), 0)) Add(self, var::damage_cooldown, -1);
    frame.Line(10);
    // Taken once, so exactly one branch runs per step; a state set by a handler gets its own
    // branch in the next step.
    const Value state = Get(self, var::state);
    if (Same(state, str::walk)) WalkerWalk(self, other, tiles);
    else if (Same(state, str::attack)) WalkerAttack(self, other);
    else if (Same(state, str::hurt)) {
        // Only hsp is cleared: a staggered enemy still falls, unlike a dying one.
        Set(self, var::hsp, 0);
        Set(self, var::sprite_index, Get(self, var::spr_hit));
    } else if (Same(state, str::death)) {
        // A dying enemy stays where it is, even in the air.
        Set(self, var::hsp, 0);
        // Gravity may already have been added above in this step, so vsp has to be cleared here,
        // before the move.
        Set(self, var::vsp, 0);
        Set(self, var::sprite_index, Get(self, var::spr_dead));
    }
    frame.Line(40);
    Call(self, other, fn::move_and_collide, {Get(self, var::hsp), Get(self, var::vsp), tiles});
    frame.Line(42);
    WalkerContact(self, other);
}

// The way out of the states that last one animation. The state is read again for each test, but
// walk, set by the first two, matches none of the later ones.
void Enemy_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_Other_7", 1);
    if (Same(Get(self, var::state), str::attack)) {
        Set(self, var::state, str::walk);
        Set(self, var::image_index, 0);
    }
    if (Same(Get(self, var::state), str::hurt)) {
        Set(self, var::state, str::walk);
        Set(self, var::image_index, 0);
    }
    // Destroyed only now, so the death animation is seen to its end.
    if (Same(Get(self, var::state), str::death)) Call(self, other, fn::instance_destroy);
}

void Enemy_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_Draw_0", 1);
    Call(self, other, fn::draw_self);
    // Drawn after the sprite and therefore on top of it.
    if (Same(Get(self, var::state), str::attack)) DrawAttackBox(self, other);
}

} // namespace wendrake
