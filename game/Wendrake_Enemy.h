// What the enemies' events share: the pause test, the room's solid tiles,
// the blow that lands through the player's own damage method, and the walk
// with its turns at walls and ledges.
#pragma once

#include "game/Wendrake_Code.h"

namespace wendrake {

// global.pause stops an enemy's own Step logic, and only that.
inline bool Enemy_Paused() { return GetGlobal(var::pause).Truth(); }
// obj_enemy_unbreak's states, 64-bit integers.
inline constexpr int64_t kUnbreakWalk = 1, kUnbreakAttack = 2, kUnbreakDead = 4;

// The tile map of the room's "Tiles_Collision" layer.
Value Enemy_CollisionTiles(CInstance* self, CInstance* other);
// with (target) scr_player_get_damage(other.dmg): the player's method, with
// the caller's dmg.
void Enemy_StrikePlayer(CInstance* self, CInstance* other, const Value& target);
// The same for a touch, which hurts only a player that has the method.
void Enemy_TouchPlayer(CInstance* self, CInstance* other, const Value& target);
// The player in the blow's box, on frames 4 to 6 of a swing; noone else.
Value Enemy_BlowTarget(CInstance* self, CInstance* other);
// The walk's facing and turn: x scale = dir, and dir reversed when a solid
// tile is 8 ahead or none is below 16 ahead. The speed of this step keeps
// the old direction.
void Enemy_WalkTurn(CInstance* self, CInstance* other, const Value& tiles);
// The span [left, right] that runs `length` ahead of x the way dir faces.
void Enemy_AheadSpan(CInstance* self, double length, double& left, double& right);
// What both walkers' Creates set alike: health 3, speed 1, gravity 0.5;
// and their two swings (sprites 82 and 83, the first next) with reach 40.
void Enemy_SetWalkerMotion(CInstance* self);
void Enemy_SetWalkerAttack(CInstance* self);
// The common start of a hit: false when dying or still immune; else the hit
// taken (hp, a cooldown of 20, the hit feedback).
bool Enemy_AcceptHit(CInstance* self, CInstance* other, const Value& deathState, const RValue& amount);
// The whole hit of an enemy that no hit staggers: a hit that does not kill
// leaves its state (a walk, a swing, a cast) going on; one that kills
// starts the death animation from its first frame.
void Enemy_TakeDamageUnstaggered(CInstance* self, CInstance* other, const Value& deathState, const RValue& amount);

} // namespace wendrake
