// wendrake_probe: the wendrake program whose module is the game's table
// with probe entries after it, so the game's code keeps its indices. A probe
// object follows a plan file (named by WENDRAKE_PROBE_PLAN) frame by frame;
// where a test holds a neighbour of the object it probes still, a stand-in
// takes that object's place (a player the plan moves, a camera that only
// holds what others read).
//
// The plan: one command a line, "<frame> <command> <arguments>", the frame
// counted by the probe's End Step from 1; a target is an object index (its
// first instance), "<object>:<n>" (its n-th), "global", "global.<a>.<b>"
// (the struct a global holds, and its members' structs) or "fx:<layer>"
// (the struct of the script effect on that layer of the room).
//   print <target> <variable>...    "probe <frame> <target> <variable>=<value> ..."
//   set <target> <variable> <value> a number, or else a text
//   json <target> <variable> <text> the value json_parse makes of the rest of the line
//   call <target> <method> <argument>...  the target's method, else the game's
//                                   script of that name, with the target as self;
//                                   an argument "{a=1,b=x}" is a struct
//   create <object> <x> <y> [<variable> <value>]  on the "Instances" layer,
//                                   the variable set before its Create
//   count <object>...               "probe <frame> count <object>=<n> ..."
//   vertices <target> <member>...   "probe <frame> vertices <member>=<n> ...": the
//                                   vertex count of the buffers the members hold
//   builtin <name> <argument>...    "probe <frame> builtin <name>=<result>"; an argument
//                                   "=<target>/<variable>" passes what the variable holds
//   identity <target>/<variable>... "probe <frame> identity <t>/<v>=<struct>/<static>": the
//                                   numbers of each struct and of its static object
//   view                            "probe <frame> view x=.. y=.. w=.. h=.. angle=..": view 0's camera
//   pixel <target> <member> <x> <y> "probe <frame> pixel <member>=<abgr>": a texel of the
//                                   surface the member holds
//   playing <sound>...              "probe <frame> playing <the sounds playing now>"
//   array <target> <variable> <value>...  sets the variable to a new array of the values
//   shot <file>                     screen_save
//   surface <target> <variable> <file>  surface_save of the surface the variable holds
//   end                             game_end
//   draw <script> <argument>...     in the probe's Draw event of that frame: the
//                                   game's script of that name, the probe as self
//   shade <shader> <old|new> <input>...  in the probe's Draw: a tiny old/new pair's
//                                   new picture over the GUI's size, then the
//                                   base picture named through the shader (-1: none);
//                                   an input is "<uniform>=<v>[,<v>...]", "#<uniform>=<n>"
//                                   (an integer) or "@<sampler>=old|new|none|<sprite>"
//   uniforms <shader>[:<n>] <uniform|@sampler|!blend>...  with WENDRAKE_PROBE_DEVICE=capture:
//                                   "probe <frame> uniforms batches=<k> <uniform>=<v>[,<v>...]
//                                   @<sampler>=<texture>/<linear|point>/<repeat|clamp> !blend=<on|off>"
//                                   of the n-th batch the shader drew since the last End Step
//   devtex <name> <argument>...     "probe <frame> devtex <name>=<n>": the device texture of
//                                   the texture the built-in gives (as "uniforms" names them)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "code/CompiledModule.h"

namespace wendrakeprobe {

// The probe's entries, after the game's.
enum ProbeCode : int32_t {
    kProbeEndStep,       // qnl_Object_probe_EndStep_0: the plan follower
    kCameraCreate,       // a camera: cam_id view 0's, zooms 1, shake decay 0.88, at rest
    kSwordFlyCreate,     // a cursed sword that flies: the sword's Create, then state "FLY"
    kEnemyCreate,        // an enemy: its parent's Create, state "idle", dmg 10, hits 0, take_damage
    kEnemyTakeDamage,    // qnl_Script_probe_take_damage(n): hits += n
    kUncursed,           // pre-creation code: is_cursed = false
    kWallCreate,         // a shadow-casting wall: static, "rect", radius 8
    kPlayerCreate,       // a stand-in player the plan moves: move_dir 0, vsp 0, state "IDLE"
    kProbeDraw,          // qnl_Object_probe_Draw_0: the plan's draw lines
    kTalkerCreate,       // an interactable child: uses 0, my_script the method below
    kTalkerUse,          // qnl_Script_probe_use(): uses += 1
    kProbeCodeCount,
};

inline constexpr const char* kProbeCodeNames[kProbeCodeCount] = {
    "qnl_Object_probe_EndStep_0",
    "qnl_Object_stand_in_camera_Create_0",
    "qnl_Object_stand_in_sword_fly_Create_0",
    "qnl_Object_stand_in_enemy_Create_0",
    "qnl_Script_probe_take_damage",
    "qnl_RoomCC_probe_uncursed_PreCreate",
    "qnl_Object_stand_in_wall_Create_0",
    "qnl_Object_stand_in_player_Create_0",
    "qnl_Object_probe_Draw_0",
    "qnl_Object_stand_in_talker_Create_0",
    "qnl_Script_probe_use",
};

} // namespace wendrakeprobe

// Fills the record with the game's table and records and the probe's after
// them (the probe program's module; the benchmarks load games with it).
bool WendrakeProbe_FillModule(CompiledModuleInfo* info);

// A "shade" line's words (<shader> <old|new> <input>...), drawn now, with
// self as the caller: the pair (old red and yellow columns, new blue and
// cyan rows, a white 4 x 4 marker at the top left of both, 32 x 18) made
// on first use.
void WendrakeProbe_Shade(CInstance* self, const std::vector<std::string>& words);
// Frees the pair, for a caller that ends the game and starts another.
void WendrakeProbe_FreePair(CInstance* self);
