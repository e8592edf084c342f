// obj_portal: a 400 x 400 portal the shader draws, fading in over its
// first 143 steps.
#include "function/Function_Graphics_Sprite.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {
// Draws a portal through a shader that is fed a clock and a fade-in value. Create looks up the
// uniform handles and zeroes both values, Step advances them, and Draw hands them over and draws
// one stretched quad. The clock follows real time while the fade counts steps, so a slower frame
// rate lengthens the fade but does not slow the clock.
constexpr double kPortalSize = 400;
constexpr uint32_t kWhite = 16777215;
} // namespace

void Portal_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_portal_Create_0", 1);
    Set(self, var::u_resolution, Call(self, other, fn::shader_get_uniform, {shd::portal, Value(StaticText{"u_resolution"})}));
    Set(self, var::u_time, Call(self, other, fn::shader_get_uniform, {shd::portal, Value(StaticText{"u_time"})}));
    Set(self, var::u_appear, Call(self, other, fn::shader_get_uniform, {shd::portal, Value(StaticText{"u_appear"})}));
    frame.Line(5);
    Set(self, var::shader_time, 0);
    Set(self, var::portal_appear, 0);
    Set(self, var::portal_speed, 0.007);
}

// 0.007 does not divide 1: the last step clamps to exactly 1.
void Portal_Step(CInstance* self, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_portal_Step_0", 1);
    // delta_time is in microseconds, so dividing by a million gives seconds: a frame of 16667
    // microseconds adds about 0.0167. This comes before the early return, so the clock runs on
    // after the fade is done.
    Add(self, var::shader_time, GetBuiltin(self, var::delta_time).Real() / 1000000);
    frame.Line(3);
    if (!Less(Real(self, var::portal_appear), 1)) return;
    Add(self, var::portal_appear, Real(self, var::portal_speed));
    // After 142 steps the value is 0.994; the 143rd makes it 1.001, which is set back to 1, and
    // later steps stop at the test above.
    if (Greater(Real(self, var::portal_appear), 1)) Set(self, var::portal_appear, 1);
}

// The portal's own sprite is not drawn: the one-pixel quad, stretched,
// carries the shader over the portal's square.
void Portal_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_portal_Draw_0", 1);
    Call(self, other, fn::gpu_set_tex_filter, {false});
    Call(self, other, fn::shader_set, {shd::portal});
    frame.Line(5);
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_resolution), kPortalSize, kPortalSize});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_time), Get(self, var::shader_time)});
    Call(self, other, fn::shader_set_uniform_f, {Get(self, var::u_appear), Get(self, var::portal_appear)});
    frame.Line(9);
    F_DrawSpriteExt_Direct(self, spr::pixel, 0, float(Real(self, var::x)), float(Real(self, var::y)), float(kPortalSize), float(kPortalSize), 0,
                           kWhite, 1);
    Call(self, other, fn::shader_reset);
    Call(self, other, fn::gpu_set_tex_filter, {true});
}

} // namespace wendrake
