// The string literals of the game's scripts: each a constant made once
// before the program starts and copied wherever the literal stands; they are
// released at exit in the reverse order. Equal texts compare equal, so one
// constant serves every script that uses its text.
#pragma once

#include "game/Wendrake_Code.h"

#define WENDRAKE_STRINGS(X)                                                                                                        \
    X(IDLE, "IDLE") X(RUN, "RUN") X(JUMP, "JUMP") X(DOUBLE_JUMP, "DOUBLE_JUMP") X(AIR_UP, "AIR_UP") X(AIR_DOWN, "AIR_DOWN")         \
    X(LAND, "LAND") X(WALL_SLIDE, "WALL_SLIDE") X(WALL_CLING, "WALL_CLING") X(WALL_JUMP, "WALL_JUMP") X(ATTACK, "ATTACK")           \
    X(AIR_ATTACK, "AIR_ATTACK") X(DASH, "DASH") X(Instances, "Instances") X(Tiles_Collision_2, "Tiles_Collision_2")                \
    X(Tiles_Collision, "Tiles_Collision") X(Tiles_Spikes, "Tiles_Spikes") X(FLY, "FLY") X(death, "death") X(hurt, "hurt")          \
    X(shatter, "shatter") X(player_hp, "player_hp") X(player_hp_max, "player_hp_max") X(take_damage, "take_damage") X(spike_pool, "spike_pool")    \
    X(fly, "fly") X(hit, "hit") X(idle, "idle") X(walk, "walk") X(attack, "attack") X(scr_player_get_damage, "scr_player_get_damage")     \
    WENDRAKE_BOSS_AND_HAZARD_STRINGS(X)

#define WENDRAKE_BOSS_AND_HAZARD_STRINGS(X)                                                                                        \
    X(text, "text") X(AIM, "AIM") X(Instances_1, "Instances_1") X(u_time, "u_time") X(u_rect, "u_rect")                          \
    X(u_pix_size, "u_pix_size") X(u_player_pos, "u_player_pos") X(u_progress, "u_progress")

namespace wendrake::str {
#define WENDRAKE_DECLARE_STRING(name, text) extern const Value name;
WENDRAKE_STRINGS(WENDRAKE_DECLARE_STRING)
#undef WENDRAKE_DECLARE_STRING
} // namespace wendrake::str
