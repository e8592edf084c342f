// obj_lighting_system: makes the game's one LightingSystem in
// global.lighting, keeps its static shadow edges around the view, renders
// the light map each frame and releases what its struct holds.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// A method of the struct, called with the struct as self and the calling
// instance as other.
void CallOn(CInstance* self, const Value& lighting, const NameSlotRecord& method, std::initializer_list<Value> args = {})
{
    const Value callee = GetOn(lighting, method, self, self);
    CInstance* target = Value_Kind(&lighting.v) == VALUE_OBJECT ? AsInstance(lighting.v.obj) : self;
    CallMethod(target, self, callee, args);
}

} // namespace

void LightingSystem_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_lighting_system_Create_0", 1);
    const Value lighting = Construct(LightingSystem, self, other, {0.1, 0});
    SetGlobal(var::lighting, lighting);
    // Each instance releases the struct it made, whichever global.lighting
    // holds at its clean-up: a replaced struct's buffers never leak, and
    // none is released twice.
    Set(self, var::lighting, lighting);
    frame.Line(3);
    const Value ambient = GetOn(lighting, var::ambient, self, other);
    CallOn(self, ambient, var::SetAlpha, {0.55});
    CallOn(self, ambient, var::SetHSV, {200, 180, 15});
    CallOn(self, ambient, var::SetModifier, {Value(StaticText{"desaturate"}), 1});
    CallOn(self, ambient, var::SetReveal, {1});
}

void LightingSystem_Step(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_lighting_system_Step_0", 1);
    CallOn(self, GetGlobal(var::lighting), var::UpdateStaticWalls, {obj::wall, Value(StaticText{"Tiles_Collision"})});
}

void LightingSystem_Draw(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_lighting_system_Draw_0", 1);
    CallOn(self, GetGlobal(var::lighting), var::Render, {obj::light_par});
}

void LightingSystem_CleanUp(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_lighting_system_CleanUp_0", 1);
    CallOn(self, Get(self, var::lighting), var::Cleanup);
}

} // namespace wendrake
