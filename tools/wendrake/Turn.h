// Wendrake's turn run in this process frame by frame, for the play-through
// test and the benchmarks: the program's own start-up, frames and shutdown
// with the game's module, the message loop in the caller's hands.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wendrakegen {

// Called before each frame, from 0; false stops the turn.
using TurnFrameFn = std::function<bool(int32_t frame)>;

// Runs "wendrake <commandLine>" until the game ends or atFrame answers
// false; with unpaced, frames follow each other without waiting for the
// game's speed and the engine clock moves one frame of that speed per frame
// (so two unpaced turns of one recording play alike). False when the game
// does not start.
bool Turn_Run(const std::string& commandLine, bool unpaced, const TurnFrameFn& atFrame);
// Sends the game to a room at the end of the coming frame.
void Turn_GotoRoom(int32_t room);
int32_t Turn_Room();
// The screen saved as a PNG under the game's save area (screen_save).
void Turn_SaveScreen(const std::string& name);

} // namespace wendrakegen
