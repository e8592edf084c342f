// The game-flow built-ins. Least form: game_end.
#pragma once

// Ends the game: runs the game-end code list once, then asks for the end
// of the game (next-room code -100).
void Command_GameEnd();
void Game_InitFunctions();
