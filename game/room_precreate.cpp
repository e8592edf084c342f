// The rooms' instance pre-creation codes: each overrides, for one placed
// instance, what its object's pre-create event has just set, before its
// Create runs. Struct literals 3 to 6 are the vortex parameters of act 3's
// triggers.
#include "code/Code_Main.h"
#include "code/ObjectBase.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace rec {
NameSlotRecord struct3 = {"qnl_Script____struct___3_40_qnl_RoomCC_rm_act3_1_0_PreCreate", -1};
NameSlotRecord struct4 = {"qnl_Script____struct___4_40_qnl_RoomCC_rm_act3_2_0_PreCreate", -1};
NameSlotRecord struct5 = {"qnl_Script____struct___5_40_qnl_RoomCC_rm_act3_3_0_PreCreate", -1};
NameSlotRecord struct6 = {"qnl_Script____struct___6_40_qnl_RoomCC_rm_act3_4_0_PreCreate", -1};
} // namespace rec

namespace {

// The colour word of the rooms' lights, white and opaque, as a 64-bit integer.
constexpr int64_t kWhiteLight = 4294967295;

Value RoomRef(int32_t room)
{
    Value ref;
    Value_InitAssetRef(&ref.v, (3 << 24) | room);
    return ref;
}

void SetText(CInstance* self, const char* frameName, const char* text)
{
    StackFrameGuard frame(frameName, 1);
    Set(self, var::text, Value(StaticText{text}));
}

void Uncurse(CInstance* self, const char* frameName)
{
    StackFrameGuard frame(frameName, 1);
    Set(self, var::is_cursed, false);
}

struct Light {
    double radius, direction, fov, intensity, falloff;
    bool setsFov;
};
void SetLight(CInstance* self, const char* frameName, const Light& light)
{
    StackFrameGuard frame(frameName, 1);
    Set(self, var::light_color, Int64(kWhiteLight));
    Set(self, var::light_radius, light.radius);
    Set(self, var::light_direction, light.direction);
    if (light.setsFov) Set(self, var::light_fov, light.fov);
    Set(self, var::light_intensity, light.intensity);
    Set(self, var::light_falloff, light.falloff);
}

// `new` of struct literal N: its constructor held in the literal's global
// (stored again on every run), then @@NewQNLObject@@ over it.
Value NewLiteral(CInstance* self, CInstance* other, CompiledScriptFunction constructor, const NameSlotRecord& global)
{
    SetGlobal(global, Method(constructor, nullptr));
    return NewObject(self, other, {GetGlobal(global)});
}

// The vortex a trigger of act 3 aims: effect "fire_vortex" with its
// parameter struct; the first room's code also states the duration.
void AimVortex(CInstance* self, CInstance* other, const char* frameName, int32_t room, CompiledScriptFunction literal, const NameSlotRecord& global,
               bool statesDuration)
{
    StackFrameGuard frame(frameName, 1);
    Set(self, var::target_room, RoomRef(room));
    Set(self, var::transition_type, Value(StaticText{"fire_vortex"}));
    if (statesDuration) Set(self, var::transition_duration, 120);
    Set(self, var::transition_params, NewLiteral(self, other, literal, global));
}

// A struct literal's constructor: the static object of its function found
// once by its name record, then the members as reals.
RValue* BuildVortex(CInstance* self, RValue& result, ZBObjectBase* staticObject, double angle)
{
    ResultUndefined(result);
    Constructor_Enter(AsObject(self), staticObject);
    Set(self, var::p_vortex_mode, 1);
    Set(self, var::p_vortex_angle, angle);
    return &result;
}

} // namespace

void RoomCC_Act1_1_0(CInstance* self, CInstance*) { Uncurse(self, "qnl_RoomCC_rm_act1_1_0_PreCreate"); }
void RoomCC_Act1_1_1(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act1_1_1_PreCreate", "[Space x2] Прыжок x2"); }
void RoomCC_Act1_1_2(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act1_1_2_PreCreate", "Тут пропасть"); }
void RoomCC_Act1_1_3(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act1_1_3_PreCreate", "Ляпота"); }
void RoomCC_Act1_1_4(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act1_1_4_PreCreate", "[ Z ] Атака"); }
void RoomCC_Act2_1_0(CInstance* self, CInstance*) { Uncurse(self, "qnl_RoomCC_rm_act2_1_0_PreCreate"); }
void RoomCC_Act2_1_1(CInstance* self, CInstance*) { SetLight(self, "qnl_RoomCC_rm_act2_1_1_PreCreate", {500, -45, 0, 10, 1, false}); }
void RoomCC_Act2_1_2(CInstance* self, CInstance*) { SetLight(self, "qnl_RoomCC_rm_act2_1_2_PreCreate", {800, -35, 35, 10, 1, true}); }
void RoomCC_Act2_1_3(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_3_PreCreate", "[X] Зацеп за стену"); }
void RoomCC_Act2_1_4(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_4_PreCreate", "[X] + [Space] Отскок от стены"); }
void RoomCC_Act2_1_5(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_5_PreCreate", "Шипы"); }
void RoomCC_Act2_1_6(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_6_PreCreate", "Чекпоинт"); }
void RoomCC_Act2_1_7(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_7_PreCreate", "Рывок = неуязвимость"); }

// The trigger into room 2 runs "pattern_wave" with the transition's own
// defaults: an empty struct in place of the trigger's vortex parameters.
void RoomCC_Act2_1_8(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_RoomCC_rm_act2_1_8_PreCreate", 1);
    Set(self, var::target_room, RoomRef(2));
    Set(self, var::transition_type, Value(StaticText{"pattern_wave"}));
    Set(self, var::transition_params, NewObject(self, other));
}

void RoomCC_Act2_1_9(CInstance* self, CInstance*) { SetText(self, "qnl_RoomCC_rm_act2_1_9_PreCreate", "Живительный глоток"); }
void RoomCC_Act2_2_0(CInstance* self, CInstance*) { Uncurse(self, "qnl_RoomCC_rm_act2_2_0_PreCreate"); }
void RoomCC_Act2_2_1(CInstance* self, CInstance*) { SetLight(self, "qnl_RoomCC_rm_act2_2_1_PreCreate", {1100, -35, 35, 1, 1, true}); }
void RoomCC_Act3_1_0(CInstance* self, CInstance* other)
{
    AimVortex(self, other, "qnl_RoomCC_rm_act3_1_0_PreCreate", 4, Struct_Vortex3, var::___struct___3, true);
}
void RoomCC_Act3_2_0(CInstance* self, CInstance* other)
{
    AimVortex(self, other, "qnl_RoomCC_rm_act3_2_0_PreCreate", 5, Struct_Vortex4, var::___struct___4, false);
}

// This room's code sets the parameters before the effect's name.
void RoomCC_Act3_3_0(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_RoomCC_rm_act3_3_0_PreCreate", 1);
    Set(self, var::target_room, RoomRef(6));
    Set(self, var::transition_params, NewLiteral(self, other, Struct_Vortex5, var::___struct___5));
    Set(self, var::transition_type, Value(StaticText{"fire_vortex"}));
}

void RoomCC_Act3_4_0(CInstance* self, CInstance* other)
{
    AimVortex(self, other, "qnl_RoomCC_rm_act3_4_0_PreCreate", 8, Struct_Vortex6, var::___struct___6, false);
}

RValue* Struct_Vortex3(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___3@qnl_RoomCC_rm_act3_1_0_PreCreate", 1);
    static LiteralStatic s_static(rec::struct3);
    return BuildVortex(self, result, s_static.Get(), 0);
}

RValue* Struct_Vortex4(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___4@qnl_RoomCC_rm_act3_2_0_PreCreate", 1);
    static LiteralStatic s_static(rec::struct4);
    return BuildVortex(self, result, s_static.Get(), 0);
}

RValue* Struct_Vortex5(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___5@qnl_RoomCC_rm_act3_3_0_PreCreate", 1);
    static LiteralStatic s_static(rec::struct5);
    return BuildVortex(self, result, s_static.Get(), 180);
}

RValue* Struct_Vortex6(CInstance* self, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script____struct___6@qnl_RoomCC_rm_act3_4_0_PreCreate", 1);
    static LiteralStatic s_static(rec::struct6);
    return BuildVortex(self, result, s_static.Get(), 270);
}

} // namespace wendrake
