// scr_enemy: the walkers' attack trigger, and what the enemies' events
// share (Wendrake_Enemy.h).
#include <cmath>

#include "code/Code_Operators.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

// The horizontal span in front of the enemy, ordered left to right for a length of 0 or more. With
// x 100 and length 40 it is 100 to 140 when dir is 1, and 60 to 100 for any other dir, 0 included.
void Enemy_AheadSpan(CInstance* self, double length, double& left, double& right)
{
    const double x = Real(self, var::x);
    const bool rightFacing = Equal(Real(self, var::dir), 1);
    left = rightFacing ? x : x - length;
    right = rightFacing ? x + length : x;
}

Value Enemy_CollisionTiles(CInstance* self, CInstance* other) { return Call(self, other, fn::layer_tilemap_get_id, {str::Tiles_Collision}); }

// Inside With the roles swap: self is the struck target, whose own damage method runs, and other
// is the enemy, which supplies dmg.
void Enemy_StrikePlayer(CInstance* self, CInstance* other, const Value& target)
{
    With(self, other, target, [&] { CallMethod(self, other, Get(self, var::scr_player_get_damage), {Get(other, var::dmg)}); });
}

void Enemy_TouchPlayer(CInstance* self, CInstance* other, const Value& target)
{
    With(self, other, target, [&] {
        // Reading a variable an instance never set is an error in GameMaker, so a target without
        // the method is passed over.
        if (Call(self, other, fn::variable_instance_exists, {Get(self, var::id), str::scr_player_get_damage}).Truth())
            CallMethod(self, other, Get(self, var::scr_player_get_damage), {Get(other, var::dmg)});
    });
}

Value Enemy_BlowTarget(CInstance* self, CInstance* other)
{
    // image_index can be fractional, so it is floored first: 6.9 still counts as frame 6, while 7
    // is past the blow and gives noone.
    const double f = std::floor(Real(self, var::image_index));
    if (!Equal(f, 4) && !Equal(f, 5) && !Equal(f, 6)) return Value(kNoone);
    const double x = Real(self, var::x), y = Real(self, var::y);
    return Call(self, other, fn::collision_rectangle, {x, y - 20, x + Real(self, var::dir) * 44, y + 10, obj::player, false, true});
}

void Enemy_WalkTurn(CInstance* self, CInstance* other, const Value& tiles)
{
    const double dir = Real(self, var::dir), x = Real(self, var::x), y = Real(self, var::y);
    // A dir of 0 keeps the last facing, since a zero scale would flatten the sprite. The scale is
    // set before the turn below, so a reversal shows on the next call.
    if (!Equal(dir, 0)) Set(self, var::image_xscale, dir);
    const bool wall = Call(self, other, fn::place_meeting, {x + dir * 8, y, tiles}).Truth();
    // Probes one pixel down and 16 ahead, twice as far as the wall probe, so the walker turns
    // before its origin reaches a ledge.
    const bool ground = Call(self, other, fn::place_meeting, {x + dir * 16, y + 1, tiles}).Truth();
    if (wall || !ground) Set(self, var::dir, -dir);
}

// Takes the damage unless the enemy is in its death state or still cooling down; a refused hit
// changes nothing. Death is left to the caller, who must check hp after a true result.
bool Enemy_AcceptHit(CInstance* self, CInstance* other, const Value& deathState, const RValue& amount)
{
    if (Same(Get(self, var::state), deathState) || Greater(Real(self, var::damage_cooldown), 0)) return false;
    Value hp = Get(self, var::hp);
    Value_SubAssign(&hp.v, &amount);
    Set(self, var::hp, hp);
    Set(self, var::damage_cooldown, 20);
    CallMethod(self, other, Get(self, var::trigger_hit_juice));
    return true;
}

void Enemy_TakeDamageUnstaggered(CInstance* self, CInstance* other, const Value& deathState, const RValue& amount)
{
    // The order matters: hp is tested only after an accepted hit. From hp 3, an amount of 2 leaves
    // the state alone, while 3 brings hp to 0 and starts the death state from its first frame.
    if (!Enemy_AcceptHit(self, other, deathState, amount) || !LessEqual(Real(self, var::hp), 0)) return;
    Set(self, var::state, deathState);
    Set(self, var::image_index, 0);
}

void Enemy_SetWalkerMotion(CInstance* self)
{
    Set(self, var::hp, 3);
    Set(self, var::move_speed, 1);
    Set(self, var::gravity_force, 0.5);
}

void Enemy_SetWalkerAttack(CInstance* self)
{
    Set(self, var::spr_attack_1, spr::enemy_attack_1);
    Set(self, var::spr_attack_2, spr::enemy_attack_2);
    // Read back from the field set above, so it must follow it; EnemyCheckForPlayer later picks
    // between the two sprites.
    Set(self, var::current_attack_spr, Get(self, var::spr_attack_1));
    // Slightly shorter than the 44 that Enemy_BlowTarget reaches.
    Set(self, var::attack_distance, 40);
}

RValue* ScrEnemy_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_enemy", 1);
    ResultUndefined(result);
    SetGlobal(var::scr_enemy_check_for_player, Method(EnemyCheckForPlayer, nullptr));
    return &result;
}

RValue* EnemyCheckForPlayer(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_scr_enemy_check_for_player", 1);
    ResultUndefined(result);
    double left = 0, right = 0;
    Enemy_AheadSpan(self, Real(self, var::attack_distance), left, right);
    frame.Line(4);
    const double y = Real(self, var::y);
    // The trigger reaches 30 above the origin, the blow only 20: a player
    // between the two draws swings that cannot land.
    const Value hit = Call(self, other, fn::collision_rectangle, {left, y - 30, right, y + 10, obj::player, false, true});
    // With no player in the box the state, sprite and frame stay untouched.
    if (IsNoone(hit)) return &result;
    frame.Line(7);
    const bool first = Equal(Call(self, other, fn::choose, {1, 2}).Real(), 1);
    Set(self, var::current_attack_spr, Get(self, first ? var::spr_attack_1 : var::spr_attack_2));
    // A swing starts at frame 0, so frames 4 to 6, the ones that can land a blow, are still to
    // come.
    Set(self, var::image_index, 0);
    Set(self, var::attack_hit_done, false);
    // This one object keeps its state as an integer and the others as a string, so code comparing
    // states must use the matching kind.
    if (Equal(Real(self, var::object_index), obj::enemy_unbreak)) Set(self, var::state, Value::Int64(kUnbreakAttack));
    else Set(self, var::state, str::attack);
    return &result;
}

} // namespace wendrake
