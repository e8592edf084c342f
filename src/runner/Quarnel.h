// The command line: the banner, the tokens and every option's effect.
//
// Invariants: a token holds at most kMaxTokenLength bytes and the argument
// list at most kMaxArguments tokens; what lies beyond either bound is
// dropped with a line on the release console, never written past a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kTokenBufferSize = 4096;
inline constexpr int32_t kMaxTokenLength = kTokenBufferSize - 1;
inline constexpr int32_t kMaxArguments = 100;

// Prints the banner, clears the per-run settings and the argument list, and
// parses the UTF-8 command line (null for none). Options are whole tokens,
// compared case-sensitively; an option's argument is the next token (empty
// at the end of the line, which Run_GetOptionWithoutValue then names). Other
// tokens, the program path first, are only kept in the argument list.
void Run_ParseCommandLine(const char* commandLine);
// The first option of the last parsed command line that needs a value and
// had none (it came last); null when every one had its value. The start
// refuses such a line: "-exit" alone would relaunch with an empty path.
const char* Run_GetOptionWithoutValue();


// The argument list the script parameter built-ins read.
int32_t Param_GetCount();
// Token n; null when n is outside the list.
const char* Param_GetString(int32_t n);

// ---- the start-up and shutdown of one turn ------------------------------------

// The runtime's initialisation before the window: clock, shared runner
// block, run state, time sources, the collector's switches, the frame
// stages (unless a test installed its own) and the message pump. False
// after an uncaught script exception.
bool Run_Init();
// The start-up sequence: load the game, the pre-pass, graphics, the chunk
// loop, game preparation and the start of play. False, with exit code 1,
// when the data does not load, the game cannot be prepared or graphics
// cannot start; the turn then goes on to shutdown without running.
bool Run_StartGame();
// "Create Window" and "Init Graphics": the main window at the general
// chunk's size and the device on it. False when graphics cannot start or
// the size is past what the device makes (the load failure is reported).
bool Run_OpenWindowAndGraphics();
// "Do The Work" without the window: the chunk loop over the loaded data
// (with the binding of names and the bytecode check), the global variables'
// flags and the game's preparation. False when the data does not load or
// the game cannot be prepared (the error is reported).
bool Run_LoadAndPrepareGame();
// Starts play the first time (Run_StartPlay), resets the frame counters and
// prints the main-loop banner.
void Run_Start();
// The start of play: the per-event lists, the carried instances released,
// then the first room of the play order entered with the game-start events
// (and a room change asked for there applied at once). A next-room code of
// -100 or -400 ends the game before the first room instead. True unless the
// extensions failed.
bool Run_StartPlay(bool restarting);
// Ends the running room with the game-end events and deletes every running
// room (after the message loop when the game ended itself, and on restart).
// Called again while it runs (from an end event's uncaught exception), it
// does nothing.
void Run_GameEnd();
// Releases what the turn loaded, so that a relaunch starts afresh; the
// collector's thread is stopped and joined after the last collection.
void Run_Shutdown();

// "Init Graphics": starts the graphics device for the main window; until the
// graphics layer provides it, start-up runs without one. Tests replace it.
using GraphicsInitFn = bool (*)();
void Run_SetGraphicsInit(GraphicsInitFn init);
