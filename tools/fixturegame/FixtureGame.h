// The compiled module of the fixture game: a fixed table of small event
// functions that data files written by tools/datafile pick by code index.
// Built into `wendrake_fixture`, the wendrake program with this module in
// place of the game's, so tests can run data files end to end.
#pragma once

#include <cstdint>

namespace fixturegame {

// Code indices of the module's functions.
enum Code : int32_t {
    kLogEvent = 0,     // prints "event <type>,<number> <object> <id> room <room>"
    kLogCode = 1,      // prints "code <id> room <room>" (creation codes)
    kNextRoom = 2,     // next-room code: the running room's index + 1
    kEndGame = 3,      // next-room code -100
    kCrash = 4,        // a fatal signal
    kCloseWindow = 5,  // posts the window's close message
    kCountSteps = 6,   // counts its instance's calls: every third goes to the next room, the sixth ends the game
    kRoomCode = 7,     // prints "room code <room>" (room creation code)
    kFirstRoom = 8,    // next-room code 0
    kRestartOnce = 9,  // next-room code -200 the first time, then -100
    kQuit = 10,        // next-room code -400
    kDsBuild = 11,     // builds every data structure with the ds_* built-ins and prints what they answer
    kDsKeepStep = 12,  // asks for a collection, prints the array kDsBuild left only in a list; the fifth ends the game
    kCodeCount = 13,
};

} // namespace fixturegame
