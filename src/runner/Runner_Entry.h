// The program entry: the one-time preparation of the process and the
// restart loop that runs the game once per turn.
//
// A turn: find "data.win" beside the executable, parse the command line,
// initialise, set the scheduler resolution, raise priorities, start the
// game, run the message loop (not under "-headless"), end the game and shut
// down. A run started with "-exit FILE" runs another turn with the command
// line `-game "FILE"`. Only one scheduler period is ever in force: a new one
// ends the old one first.
#pragma once

#include <cstdint>

#include "code/CompiledModule.h"

// The process entry. commandLine: the whole command line, the program path
// first; fill: the compiled module's fill function, or null in interpreted
// mode. Answers the exit code.
int Runner_Main(const char* commandLine, CompiledModuleFillFn fill);

// Moves every plain file of the folder whose name holds "@" to the path its
// "@" characters spell ("a@b@c.txt" becomes "a/b/c.txt"), making the
// folders. Hidden (dot) files, files the user cannot write and folders stay;
// a failed move leaves the file where it is.
void Runner_UnflattenFiles(const char* folder);

// The message pump the loop runs after every frame; answers the messages
// handled. Until the window provides one, the pump only takes a posted quit
// (Window_PostQuit, SIGINT, SIGTERM).
using MessagePumpFn = int (*)();
void Runner_SetMessagePump(MessagePumpFn pump);
int Runner_TakePostedQuit();

// The scheduler resolution in milliseconds: 0 or less only ends the period
// in force; others are clamped to the platform's range. The sleep margin
// drops to the period while it is in force.
void Runner_SetTimerResolution(int32_t milliseconds);
// The period in force; -1 for none (scheduler_resolution_get).
int32_t Runner_GetTimerResolution();
