// scr_checkpoint: the last checkpoint and the enemies it saved, and the
// respawn that restores them.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Rebuilds the enemies from the checkpoint's list, one new instance per record. The list is only
// read here, so the same checkpoint can serve one respawn after another.
void RestoreEnemies(CInstance* self, CInstance* other, const Value& list)
{
    // This has to come before the loop: run afterwards, it would destroy the restored enemies
    // along with the old ones.
    With(self, other, Value(obj::enemy_parent), [&] { Call(self, other, fn::instance_destroy); });
    const int32_t n = int32_t(Call(self, other, fn::ds_list_size, {list}).Real());
    for (int32_t i = 0; i < n; ++i) {
        const Value record = Call(self, other, fn::ds_list_find_value, {list, i});
        // The saved xscale travels in a struct handed to instance_create_layer, which applies such
        // members before the new instance's Create runs.
        const Value creation = Construct(Struct_EnemyCreation, self, other, {GetOn(record, var::xscale, self, other)});
        Call(self, other, fn::instance_create_layer,
             {GetOn(record, var::start_x, self, other), GetOn(record, var::start_y, self, other), str::Instances,
              GetOn(record, var::object, self, other), creation});
    }
}

} // namespace

RValue* ScrCheckpoint_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_checkpoint", 1);
    ResultUndefined(result);
    SetGlobal(var::checkpoint_room, -4);
    // -4 is GameMaker's noone and no room has a negative index, so it marks that no checkpoint is
    // held.
    SetGlobal(var::checkpoint_x, 0);
    SetGlobal(var::checkpoint_y, 0);
    SetGlobal(var::checkpoint_living_enemies, Value());
    SetGlobal(var::checkpoint_living_destructibles, Value());
    frame.Line(7);
    SetGlobal(var::scr_player_respawn, Method(PlayerRespawn, nullptr));
    return &result;
}

RValue* PlayerRespawn(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_scr_player_respawn", 1);
    ResultUndefined(result);
    const double checkpointRoom = GetGlobal(var::checkpoint_room).Real();
    // Only a checkpoint in the current room is respawned at; with none, or one from another room,
    // control falls through to the restart below.
    if (!Equal(checkpointRoom, -4) && Equal(checkpointRoom, GetBuiltin(self, var::room).Real())) {
        frame.Line(3);
        const Value player(obj::player);
        if (Call(self, other, fn::instance_exists, {player}).Truth()) {
            SetOn(player, var::x, GetGlobal(var::checkpoint_x));
            SetOn(player, var::y, GetGlobal(var::checkpoint_y));
            SetOn(player, var::player_hp, GetOn(player, var::player_hp_max, self, other));
        }
        frame.Line(9);
        const Value enemies = GetGlobal(var::checkpoint_living_enemies);
        // An undefined list means no enemies were saved, and those in the room are then left as
        // they are.
        if (!enemies.IsUndefined()) RestoreEnemies(self, other, enemies);
        return &result;
    }
    frame.Line(20);
    ForgetGlobalList(var::checkpoint_living_enemies, self, other);
    ForgetGlobalList(var::checkpoint_living_destructibles, self, other);
    SetGlobal(var::checkpoint_room, -4);
    // The target is the room already running, so the transition restarts it; the checkpoint is
    // cleared first.
    CallScript(RoomGotoTransition, self, other, {GetBuiltin(self, var::room), str::shatter, 120, Value()});
    return &result;
}

} // namespace wendrake
