// The game-flow built-ins.
#pragma once

void Game_InitFunctions();
