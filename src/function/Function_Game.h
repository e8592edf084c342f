// The game built-ins: instance commands, activation, room and game flow,
// with the collision, motion and planning rows that later families fill.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// game_end for compiled code: the first argument, when given, is the exit code.
void F_GameEnd_Direct(int32_t argc, RValue** args);
// instance_destroy for compiled code: no argument destroys self with events.
void F_InstanceDestroy_Direct(CInstance* self, CInstance* other, int32_t argc, RValue** args);
void Game_InitFunctions();
