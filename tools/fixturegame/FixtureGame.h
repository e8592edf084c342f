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
    // From here on every function has a bytecode twin (FixtureBytecode.h)
    // that does the same through the interpreter, so one data file gives one
    // text in both modes. A trail line is "<event_type>,<event_number>
    // <object_index> <id> <event_object>".
    kTrailEvent = 11,        // prints the trail line
    kTrailCreate = 12,       // the trail line, then alarm[0] = 3 and prints "alarm <alarm[0]>"
    kTrailRoomChange = 13,   // the trail line, then room = 1
    kTrailFail = 14,         // the trail line, then the runtime error "stop"
    kTrailOwn = 15,          // "own " and the trail line
    kMoverCreate = 16,       // speed = 3, direction = 180, prints hspeed; hspeed = 4, prints speed and direction
    kMoverStep = 17,         // prints "at <x> <y>"
    kTargets = 18,           // variables by target, a with-block over object 1, room_speed, room and a script call
    kSubtractScript = 19,    // script: argument0 - argument1
    kFail = 20,              // the runtime error "stop"
    kCallFailingScript = 21, // calls the script at kFailScript
    kFailScript = 22,        // script: the runtime error "stop in script"
    kZeroRoomSpeed = 23,     // room_speed = 0 (refused by the built-in variable)
    kCodeCount = 24,
};

// The function names, which are also the names of the bytecode twins' code
// entries (so the error reports of both modes name the same script).
inline const char* CodeName(Code code)
{
    static constexpr const char* kNames[kCodeCount] = {
        "gml_Object_fixture_log_event",
        "gml_Object_fixture_log_code",
        "gml_Object_fixture_next_room",
        "gml_Object_fixture_end_game",
        "gml_Object_fixture_crash",
        "gml_Object_fixture_close_window",
        "gml_Object_fixture_count_steps",
        "gml_RoomCC_fixture_room_code",
        "gml_Object_fixture_first_room",
        "gml_Object_fixture_restart_once",
        "gml_Object_fixture_quit",
        "qnl_Object_fixture_trail_event",
        "qnl_Object_fixture_trail_create",
        "qnl_Object_fixture_trail_room_change",
        "qnl_Object_fixture_trail_fail",
        "qnl_Object_fixture_trail_own",
        "qnl_Object_fixture_mover_create",
        "qnl_Object_fixture_mover_step",
        "qnl_Object_fixture_targets",
        "qnl_Script_fixture_subtract",
        "qnl_Object_fixture_fail",
        "qnl_Object_fixture_call_failing_script",
        "qnl_Script_fixture_fail",
        "qnl_Object_fixture_zero_room_speed",
    };
    return kNames[code];
}

} // namespace fixturegame
