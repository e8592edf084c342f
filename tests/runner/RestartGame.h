// The game that the restart tests write: one room holding one instance of
// "obj" (object 0), whose Create and Step run the codes given; "pawn"
// (object 1) is persistent, so a restart lets it go too, and "mob"
// (object 2) is not; neither has events. Script 0, scr_tick, counts its
// calls in the global ticks.
#pragma once

#include <functional>
#include <string>

#include "datafile/Code.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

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
