// The games that the restart tests write, and the codes that count their
// frames across restarts.
#pragma once

#include <functional>
#include <string>

#include "datafile/Code.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

// True on frame `frame` only (the global n counts frames).
inline std::string FrameIs(int frame) { return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\n"; }

// The start of a Create code that sets n to 0 and runs `firstStart` at the
// first start only, so the frame count runs on across restarts.
inline std::string CountFromFirstStart(const std::string& firstStart = "")
{
    return "push.s \"n\"\nconv.s.v\ncall.i variable_global_exists {imm=1}\nconv.v.b\nbt counting\n" + Store("n", Int(0)) + firstStart +
           "counting: ";
}

// A Step code that counts frames in n and ends the game by game_end at frame
// `end`; on the other frames `restartTest` (code that leaves true on the
// stack on a frame that restarts; empty: never) decides a restart.
inline std::string CountRestartEndStep(const std::string& restartTest, int end)
{
    const std::string ending = Global("n").code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + FrameIs(end) + "bf going\n" +
                               Do(Call("game_end", {})) + "exit.i\ngoing: ";
    if (restartTest.empty()) return ending + "exit.i\n";
    return ending + restartTest + "bf done\n" + Do(Call("game_restart", {})) + "done: exit.i\n";
}

// The smallest game: one object, whose Create and Step run the codes, and
// one room holding one instance of it.
inline void WriteSmallestGame(const std::string& path, const std::string& create, const std::string& step)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddEventObjectRoom(file, {{0, 0, create}, {3, 0, step}}, 32, 32);
    file.WriteTo(path);
}

// One room holding one instance of "obj" (object 0), whose Create and Step
// run the codes given; "pawn" (object 1) is persistent, so a restart lets it
// go too, and "mob" (object 2) is not; neither has events. Script 0,
// scr_tick, counts its calls in the global ticks.
inline void WriteRestartGame(const std::string& path, const std::string& create, const std::string& step,
                             const std::function<void(datafile::DataFile&)>& assets = nullptr)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = general.windowHeight = 32;
    general.roomOrder = {0};
    // The room's instance has id 100001: instances made by script come after it.
    general.lastObjectId = 100001;
    AddMinimalGame(file, general);
    const std::string tick = Global("ticks").code + "push.i 1\nadd.i.v\npop.v.v $ticks$ {imm=-5 noindex}\nexit.i\n";
    WriteAssembledCode(file, {tick, create, step},
                       {{"qnl_Script_scr_tick", 0, 1, 0, 0}, {"qnl_Object_obj_Create_0", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::WriteScriptChunk(file, {"scr_tick"});
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 1}, {3, 0, 2}};
    datafile::ObjectRecord pawn;
    pawn.name = "pawn";
    pawn.persistent = true;
    datafile::ObjectRecord mob;
    mob.name = "mob";
    datafile::Objects_AddChunk(file, {object, pawn, mob}, 17);
    AddOneInstanceRoom(file, 32, 32);
    if (assets) assets(file);
    file.WriteTo(path);
}
