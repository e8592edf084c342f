// obj_trigger_column: a beam the player walks through. A full crossing,
// in on one side of its middle and out on the other, releases a shadow at
// the entry point and starts the player's recording; the next full
// crossing removes the shadow and stops the recording.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

constexpr double kBeamWidth = 64, kBeamOverhang = 500, kPixelSize = 2;

bool ShadowExists(CInstance* self, CInstance* other) { return Call(self, other, fn::instance_exists, {obj::shadow_enemy}).Truth(); }

void StopRecording(const Value& player)
{
    SetOn(player, var::record_movement, false);
    SetOn(player, var::movement_history, Array({}));
}

double SideOf(CInstance* self, CInstance* other, const Value& player, double mid)
{
    return Call(self, other, fn::sign, {GetOn(player, var::x, self, other).Real() - mid}).Real();
}

void Enter(CInstance* self, CInstance* other, const Value& player, double mid)
{
    Set(self, var::player_inside, true);
    Set(self, var::entry_side, SideOf(self, other, player, mid));
    if (ShadowExists(self, other)) return;
    const std::pair<const NameSlotRecord*, const NameSlotRecord*> pose[] = {{&var::entry_x, &var::x},
                                                                            {&var::entry_y, &var::y},
                                                                            {&var::entry_sprite, &var::sprite_index},
                                                                            {&var::entry_image, &var::image_index},
                                                                            {&var::entry_xscale, &var::image_xscale}};
    for (const auto& [entry, of] : pose) Set(self, *entry, GetOn(player, *of, self, other));
    SetOn(player, var::movement_history, Array({}));
}

// The shadow at the entry point, and a first sample of the entry pose
// stamped two seconds back, so that the shadow shows it at once.
void ReleaseShadow(CInstance* self, CInstance* other, const Value& player)
{
    Call(self, other, fn::instance_create_layer, {Get(self, var::entry_x), Get(self, var::entry_y), str::Instances_1, obj::shadow_enemy});
    const double seconds = GetBuiltin(self, var::current_time).Real() / 1000 - 2;
    const Value sample = Construct(TriggerColumn_EntrySample, self, other,
                                   {Get(self, var::entry_x), Get(self, var::entry_y), Get(self, var::entry_sprite),
                                    Get(self, var::entry_image), Get(self, var::entry_xscale), seconds});
    Call(self, other, fn::array_push, {GetOn(player, var::movement_history, self, other), sample});
    SetOn(player, var::record_movement, true);
}

void Leave(CInstance* self, CInstance* other, const Value& player, double mid)
{
    const double entry = Real(self, var::entry_side), exit = SideOf(self, other, player, mid);
    const bool crossed = !Equal(entry, exit) && !Equal(entry, 0) && !Equal(exit, 0);
    if (!crossed) {
        if (!ShadowExists(self, other)) StopRecording(player);
        return;
    }
    if (!ShadowExists(self, other)) {
        ReleaseShadow(self, other, player);
        return;
    }
    Call(self, other, fn::instance_destroy, {obj::shadow_enemy});
    StopRecording(player);
}

} // namespace

RValue* TriggerColumn_EntrySample(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script____struct___88@qnl_Object_obj_trigger_column_Step_0", 1);
    return BuildStruct(self, result, argc, argv, {&var::x, &var::y, &var::sprite, &var::image, &var::xscale, &var::time});
}

void TriggerColumn_Create(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_trigger_column_Create_0", 1);
    Set(self, var::player_inside, false);
    Set(self, var::entry_side, 0);
}

// The column does not stop for a pause: a player who cannot move does not
// cross it. A player gone while inside leaves the column reset and the
// recording as it was.
void TriggerColumn_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_trigger_column_Step_0", 1);
    const double mid = (Real(self, var::bbox_left) + Real(self, var::bbox_right)) / 2;
    const Value player(obj::player);
    frame.Line(3);
    if (Call(self, other, fn::place_meeting, {Get(self, var::x), Get(self, var::y), player}).Truth()) {
        if (!Truth(self, var::player_inside)) Enter(self, other, player, mid);
        return;
    }
    if (!Truth(self, var::player_inside)) return;
    frame.Line(14);
    Set(self, var::player_inside, false);
    if (Call(self, other, fn::instance_exists, {player}).Truth()) Leave(self, other, player, mid);
}

// The beam: sprite 56, one pixel, stretched from the column down to 500
// past the room's bottom, through the beam shader.
void TriggerColumn_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_trigger_column_Draw_0", 1);
    const double height = GetBuiltin(self, var::room_height).Real() + kBeamOverhang;
    const Value time = Call(self, other, fn::shader_get_uniform, {shd::beam, str::u_time});
    const Value rect = Call(self, other, fn::shader_get_uniform, {shd::beam, str::u_rect});
    const Value pixel = Call(self, other, fn::shader_get_uniform, {shd::beam, str::u_pix_size});
    const Value playerPos = Call(self, other, fn::shader_get_uniform, {shd::beam, str::u_player_pos});
    Call(self, other, fn::shader_set, {shd::beam});
    Call(self, other, fn::shader_set_uniform_f, {time, GetBuiltin(self, var::current_time).Real() / 1000});
    Call(self, other, fn::shader_set_uniform_f, {rect, Get(self, var::x), Get(self, var::y), kBeamWidth, height});
    Call(self, other, fn::shader_set_uniform_f, {pixel, kPixelSize});
    const Value player(obj::player);
    if (Call(self, other, fn::instance_exists, {player}).Truth())
        Call(self, other, fn::shader_set_uniform_f,
             {playerPos, GetOn(player, var::x, self, other), GetOn(player, var::y, self, other).Real() - 16});
    else Call(self, other, fn::shader_set_uniform_f, {playerPos, -10000, -10000});
    Call(self, other, fn::draw_sprite_ext, {spr::pixel, 0, Get(self, var::x), Get(self, var::y), kBeamWidth, height, 0, 16777215, 1});
    Call(self, other, fn::shader_reset);
}

} // namespace wendrake
