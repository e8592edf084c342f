// The compiled module of the fixture game: a fixed table of small event
// functions that data files written by tools/datafile pick by code index.
// Built into `wendrake_fixture`, the wendrake program with this module in
// place of the game's, so tests can run data files end to end.
#pragma once

#include <cstdint>

namespace fixturegame {

// Code indices of the module's functions.
enum Code : int32_t {
    // The fib of bench/programs at the code indices of bench's fib.win, so
    // that the one data file runs as bytecode in quarnel and compiled here.
    kThrowFib = 0,     // global script: throws qnl_Script_fib(30)
    kFib = 1,          // qnl_Script_fib(n): n < 2 ? n : fib(n - 1) + fib(n - 2)
    kLogEvent = 2,     // prints "event <type>,<number> <object> <id> room <room>"
    kLogCode = 3,      // prints "code <id> room <room>" (creation codes)
    kNextRoom = 4,     // next-room code: the running room's index + 1
    kEndGame = 5,      // next-room code -100
    kCrash = 6,        // a fatal signal
    kCloseWindow = 7,  // posts the window's close message
    kCountSteps = 8,   // counts its instance's calls: every third goes to the next room, the sixth ends the game
    kRoomCode = 9,     // prints "room code <room>" (room creation code)
    kFirstRoom = 10,   // next-room code 0
    kRestartOnce = 11, // next-room code -200 the first time, then -100
    kQuit = 12,        // next-room code -400
    kCodeCount = 13,
};

} // namespace fixturegame
