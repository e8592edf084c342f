// obj_enemy_unbreak: a walker that no hit staggers. It looks for the player
// one step in five, reaches the player at most once a swing, and moves
// itself pixel by pixel against the solid tiles, falling at most 12 a step.
#include "code/Code_Operators.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Enemy.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Runs a walking enemy as a small state machine kept in state: walk, attack and dead. Each step
// settles vsp from the ground below, counts the timers down, lets the current state choose hsp and
// the sprite, and then moves by both speeds; a dead walker returns before any of that. The end of
// an animation leads from attack back to walk, and from dead to destruction. The state is stored
// as an Int64 and compared as one.
bool UnbreakStateIs(CInstance* self, int64_t state) { return Same(Get(self, var::state), Value::Int64(state)); }

// Takes the name of the variable that holds the sprite, not the sprite itself, and writes
// sprite_index only on a change, so a state can call it every step.
void UnbreakShowSprite(CInstance* self, const NameSlotRecord& sprite)
{
    const Value wanted = Get(self, sprite);
    if (!Same(Get(self, var::sprite_index), wanted)) Set(self, var::sprite_index, wanted);
}

bool UnbreakSolid(CInstance* self, CInstance* other, double x, double y)
{
    return Call(self, other, fn::place_meeting, {x, y, Get(self, var::wall_layer)}).Truth();
}

// Moves along one axis by the speed, or up to the wall flush, a pixel at a
// time, and then stops.
void UnbreakMove(CInstance* self, CInstance* other, const NameSlotRecord& axis, const NameSlotRecord& speed, double dx, double dy)
{
    const double v = Real(self, speed);
    if (Equal(v, 0)) return;
    const double x = Real(self, var::x), y = Real(self, var::y);
    if (!UnbreakSolid(self, other, x + dx * v, y + dy * v)) {
        Add(self, axis, v);
        return;
    }
    // sign gives 1 or -1, so a blocked speed of -3 creeps back by 1 at a time. The loop reads x
    // and y afresh because Add has just moved one of them.
    const double step = Call(self, other, fn::sign, {v}).Real();
    while (!UnbreakSolid(self, other, Real(self, var::x) + dx * step, Real(self, var::y) + dy * step)) Add(self, axis, step);
    Set(self, speed, 0);
}

void UnbreakWalk(CInstance* self, CInstance* other, bool look)
{
    // Rebuilt from dir on every walking step, because an attack or a wall leaves hsp at 0.
    Set(self, var::hsp, Real(self, var::dir) * Real(self, var::move_speed));
    UnbreakShowSprite(self, var::spr_walk);
    Enemy_WalkTurn(self, other, Get(self, var::wall_layer));
    // If the check changes state, the new state's branch first runs on the next step.
    if (look) CallMethod(self, other, GetGlobal(var::scr_enemy_check_for_player));
}

void UnbreakAttack(CInstance* self, CInstance* other)
{
    Set(self, var::hsp, 0);
    UnbreakShowSprite(self, var::current_attack_spr);
    // A miss leaves the flag false, so later steps of the same swing try again; a hit ends the
    // tries.
    if (Truth(self, var::attack_hit_done)) return;
    const Value hit = Enemy_BlowTarget(self, other);
    if (IsNoone(hit)) return;
    Enemy_StrikePlayer(self, other, hit);
    Set(self, var::attack_hit_done, true);
}

} // namespace

void EnemyUnbreak_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_unbreak_Create_0", 1);
    Call(self, other, fn::event_inherited);
    frame.Line(3);
    Enemy_SetWalkerMotion(self);
    // Set after Enemy_SetWalkerMotion, so 12 stands whatever that call sets.
    Set(self, var::max_fall_speed, 12);
    Set(self, var::image_xscale, 0.7);
    Set(self, var::image_yscale, 0.7);
    Set(self, var::hsp, 0);
    Set(self, var::vsp, 0);
    Set(self, var::dmg, 10);
    Set(self, var::dir, 1);
    Set(self, var::state, Value::Int64(kUnbreakWalk));
    Set(self, var::wall_layer, Enemy_CollisionTiles(self, other));
    // irandom(5) gives 0 to 5, which spreads the looks of walkers made together: 0 or 1 looks on
    // the first step, 5 on the fifth.
    Set(self, var::player_check_timer, Call(self, other, fn::irandom, {5}));
    Set(self, var::damage_cooldown, 0);
    Set(self, var::attack_hit_done, false);
    Set(self, var::spr_walk, spr::enemy_walk);
    Set(self, var::spr_dead, spr::enemy_death);
    Enemy_SetWalkerAttack(self);
    Set(self, var::take_damage, Method(EnemyUnbreak_TakeDamage, self));
}

RValue* EnemyUnbreak_TakeDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@1150@qnl_Object_obj_enemy_unbreak_Create_0", 1);
    ResultUndefined(result);
    Enemy_TakeDamageUnstaggered(self, other, Value::Int64(kUnbreakDead), Arg(argc, argv, 0));
    return &result;
}

void EnemyUnbreak_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_unbreak_Step_0", 1);
    if (Enemy_Paused()) return;
    frame.Line(2);
    Call(self, other, fn::event_inherited);
    frame.Line(4);
    // Returns before gravity and movement, so a walker that dies in the air stays there while its
    // death animation plays.
    if (UnbreakStateIs(self, kUnbreakDead)) {
        Set(self, var::hsp, 0);
        Set(self, var::vsp, 0);
        UnbreakShowSprite(self, var::spr_dead);
        return;
    }
    frame.Line(11);
    // Probes one pixel below. With a gravity_force of 0.5, a vsp of 11.8 would become 12.3 and is
    // cut to 12.
    if (!UnbreakSolid(self, other, Real(self, var::x), Real(self, var::y) + 1)) {
        Add(self, var::vsp, Real(self, var::gravity_force));
        if (Greater(Real(self, var::vsp), Real(self, var::max_fall_speed))) Set(self, var::vsp, Get(self, var::max_fall_speed));
    } else Set(self, var::vsp, 0);
    if (Greater(Real(self, var::damage_cooldown), 0)) Add(self, var::damage_cooldown, -1);
    frame.Line(18);
    // Counts during an attack too, where a look that falls due is dropped and comes round again
    // five steps later.
    Add(self, var::player_check_timer, -1);
    const bool look = LessEqual(Real(self, var::player_check_timer), 0);
    if (look) Set(self, var::player_check_timer, 5);
    frame.Line(22);
    if (UnbreakStateIs(self, kUnbreakWalk)) UnbreakWalk(self, other, look);
    else if (UnbreakStateIs(self, kUnbreakAttack)) UnbreakAttack(self, other);
    frame.Line(50);
    // The fall is tested from the x this first move has reached.
    UnbreakMove(self, other, var::x, var::hsp, 1, 0);
    UnbreakMove(self, other, var::y, var::vsp, 0, 1);
}

void EnemyUnbreak_AnimationEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_enemy_unbreak_Other_7", 1);
    if (UnbreakStateIs(self, kUnbreakAttack)) {
        Set(self, var::state, Value::Int64(kUnbreakWalk));
        Set(self, var::image_index, 0);
    }
    // An attack has just become a walk above, so one event never does both.
    if (UnbreakStateIs(self, kUnbreakDead)) Call(self, other, fn::instance_destroy);
}

} // namespace wendrake
