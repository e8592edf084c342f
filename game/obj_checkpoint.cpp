// obj_checkpoint: touched by the player, it becomes the one active
// checkpoint, heals the player and saves the enemies alive now.
#include "code/ObjectBase.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// Moves the active mark to the touched checkpoint and records in globals what is needed to come
// back to it: room, position and the living enemies. The collision handler does the work; it
// rebuilds the saved lists through ReplaceList and makes one struct per enemy with
// Struct_SavedEnemy. The three struct functions pair their arguments with field names by position,
// so callers must pass them in the listed order.
void ReplaceList(const NameSlotRecord& global, CInstance* self, CInstance* other)
{
    const Value old = GetGlobal(global);
    // A ds_list is not garbage collected, so the old one is destroyed before its handle is
    // overwritten. Before the first activation the global is undefined and there is nothing to
    // destroy.
    if (!old.IsUndefined()) Call(self, other, fn::ds_list_destroy, {old});
    SetGlobal(global, Call(self, other, fn::ds_list_create));
}

} // namespace

// start_x and start_y receive the enemy's position at the moment of saving. An enemy at (300, 120)
// with image_xscale -1 is stored with 300, 120 and -1.
RValue* Struct_SavedEnemy(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script____struct___0", 1);
    return BuildStruct(self, result, argc, argv, {&var::object, &var::start_x, &var::start_y, &var::xscale});
}

RValue* Struct_EnemyCreation(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script____struct___1", 1);
    return BuildStruct(self, result, argc, argv, {&var::image_xscale});
}

RValue* Struct_MovementSample(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script____struct___2", 1);
    return BuildStruct(self, result, argc, argv, {&var::x, &var::y, &var::sprite, &var::image, &var::xscale, &var::time});
}

void Checkpoint_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_checkpoint_Create_0", 1);
    Set(self, var::sprite_inactive, spr::checkpoint_inactive);
    Set(self, var::sprite_active, spr::checkpoint_active);
    Set(self, var::image_blend, 12632256);
    Set(self, var::is_active, false);
    Set(self, var::sprite_index, Get(self, var::sprite_inactive));
    // The light this checkpoint made, so that it makes at most one.
    Set(self, var::light, kNoone);
}

void Checkpoint_CollisionPlayer(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_checkpoint_Collision_obj_player", 1);
    // The collision event repeats while the two overlap. This stops the active checkpoint from
    // healing and saving again each step; it can fire again once another one has taken over.
    if (Truth(self, var::is_active)) return;
    frame.Line(2);
    // The loop also clears this checkpoint, so its own flag and sprite must be set after it.
    With(self, other, Value(obj::checkpoint), [&] {
        Set(self, var::is_active, false);
        Set(self, var::sprite_index, Get(self, var::sprite_inactive));
    });
    frame.Line(6);
    Call(self, other, fn::audio_play_sound, {snd::checkpoint, 10, false});
    Set(self, var::is_active, true);
    // Re-activating checkpoints in turn would stack a new light each time:
    // a checkpoint keeps the one it made while that one lives.
    if (!Call(self, other, fn::instance_exists, {Get(self, var::light)}).Truth())
        Set(self, var::light, Call(self, other, fn::instance_create_depth, {Get(self, var::x), Get(self, var::y), Get(self, var::depth), obj::light_checkpoint}));
    Set(self, var::sprite_index, Get(self, var::sprite_active));
    frame.Line(12);
    SetGlobal(var::checkpoint_room, GetBuiltin(self, var::room));
    SetGlobal(var::checkpoint_x, Get(self, var::x));
    SetGlobal(var::checkpoint_y, Get(self, var::y));
    // In this event other is the player.
    Set(other, var::player_hp, Get(other, var::player_hp_max));
    frame.Line(17);
    // The list is replaced before the loop, so it holds only enemies alive now and none from an
    // earlier save.
    ReplaceList(var::checkpoint_living_enemies, self, other);
    // Inside the loop self is the enemy, so the fields read below are the enemy's own.
    With(self, other, Value(obj::enemy_parent), [&] {
        const Value record = Construct(Struct_SavedEnemy, self, other,
                                       {Get(self, var::object_index), Get(self, var::x), Get(self, var::y), Get(self, var::image_xscale)});
        Call(self, other, fn::ds_list_add, {GetGlobal(var::checkpoint_living_enemies), record});
    });
    frame.Line(24);
    ReplaceList(var::checkpoint_living_destructibles, self, other);
}

} // namespace wendrake
