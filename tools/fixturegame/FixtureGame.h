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
    kFirstRoom = 10,    // next-room code 0
    kRestartOnce = 11,  // next-room code -200 the first time, then -100
    kQuit = 12,        // next-room code -400
    // From here on every function has a bytecode twin (FixtureBytecode.h)
    // that does the same through the interpreter, so one data file gives one
    // text in both modes. A trail line is "<event_type>,<event_number>
    // <object_index> <id> <event_object>".
    kTrailEvent = 13,        // prints the trail line
    kTrailCreate = 14,       // the trail line, then alarm[0] = 3 and prints "alarm <alarm[0]>"
    kTrailRoomChange = 15,   // the trail line, then room = 1
    kTrailFail = 16,         // the trail line, then the runtime error "stop"
    kTrailOwn = 17,          // "own " and the trail line
    kMoverCreate = 18,       // speed = 3, direction = 180, prints hspeed; hspeed = 4, prints speed and direction
    kMoverStep = 19,         // prints "at <x> <y>"
    kTargets = 20,           // variables by target, a with-block over object 1, room_speed, room and a script call
    kSubtractScript = 21,    // script: argument0 - argument1
    kFail = 22,              // the runtime error "stop"
    kCallFailingScript = 23, // calls the script at kFailScript
    kFailScript = 24,        // script: the runtime error "stop in script"
    kZeroRoomSpeed = 25,     // room_speed = 0 (refused by the built-in variable)
    kDsBuild = 26,           // builds every data structure with the ds_* built-ins and prints what they answer
    kDsKeepStep = 27,        // asks for a collection, prints the array kDsBuild left only in a list; the fifth ends the game
    // The sprite direct forms as the game's compiled scripts call them.
    kDirectDraws = 28,     // draw_self, draw_sprite(sprite_index, -1, x + 8, y), draw_sprite_ext(sprite_index, 0, x + 16, y, 2, 1, 0, c_white, 1)
    kShotStep = 29,        // saves the screen as "shot.png" at its third call and ends the game at its fifth
    kDirectFromGlobal = 30, // global script: draw_sprite(0, -1, 0, 0), refused outside an instance
    // The text, target and texture direct forms, at the first Draw: prints
    // the alignments and font they set, the target they set and the kind of
    // its sprite's texture, then asks for the texture of sprite 99 (an error).
    kDirectState = 31,
    // Sounds at the audio layer's source level, as a play path will start
    // them: a Step that plays a 1 kHz WAV tone (0.5 of full scale, 0.5 s)
    // on voice source 1 at its first call and a 440 Hz Ogg Vorbis tone (the
    // same level and length) on voice source 2 at its 61st, with a gain of
    // 0.5 in the main bus's first slot; the 150th ends the game.
    kAudioTones = 32,
    // The object direct forms as the game's compiled scripts call them, as a
    // global script over objects 0 <- 1 <- 2 (each the parent of the next):
    // prints "objects <exists(-1)> <exists(2)> <is_ancestor(2, 0)>
    // <is_ancestor(2, 2)> <is_ancestor(0, 1)>" as 0 or 1 and ends the game.
    kObjectAncestry = 33,
    // The max and min direct forms as compiled scripts call them, as a global
    // script: max(3, 7, 5), min(3, 7, 5), max(), max(1, 2, "abc"),
    // min("abc", 2) and min(4, 8, undefined), each printed as "extreme
    // <result>" or, when it raises, "extreme error <message>".
    kDirectExtremes = 34,
    kCodeCount = 35,
};

// The function names, which are also the names of the bytecode twins' code
// entries (so the error reports of both modes name the same script).
inline constexpr const char* kCodeNames[kCodeCount] = {
    "qnl_GlobalScript_fib",
    "qnl_Script_fib",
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
    "gml_Object_fixture_ds_build",
    "gml_Object_fixture_ds_keep_step",
    "gml_Object_fixture_direct_draws",
    "gml_Object_fixture_shot_step",
    "gml_GlobalScript_fixture_direct_from_global",
    "gml_Object_fixture_direct_state",
    "gml_Object_fixture_audio_tones",
    "gml_GlobalScript_fixture_object_ancestry",
    "gml_GlobalScript_fixture_direct_extremes",
};
constexpr const char* CodeName(Code code) { return kCodeNames[code]; }

} // namespace fixturegame
