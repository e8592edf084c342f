// scr_camera: the game camera's shake. The camera object turns the shake
// energy into view offsets; this only adds to it.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

RValue* ScrCamera_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_camera", 1);
    ResultUndefined(result);
    SetGlobal(var::camera_shake, Method(CameraShake, nullptr));
    return &result;
}

RValue* CameraShake(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_camera_shake", 1);
    ResultUndefined(result);
    const double duration = argc > 1 ? Value(Arg(argc, argv, 1)).Real() : -1;
    frame.Line(2);
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (!Call(self, other, fn::instance_exists, {camera}).Truth()) return &result;
    double intensity = Value(Arg(argc, argv, 0)).Real();
    frame.Line(5);
    if (Greater(duration, 0))
        intensity *= 1 / Call(self, other, fn::power, {GetOn(camera, var::shake_decay, self, other), duration}).Real();
    frame.Line(7);
    const double shaking = GetOn(camera, var::shake_intensity, self, other).Real() + intensity;
    SetOn(camera, var::shake_intensity, shaking);
    // A camera at rest starts its oscillation afresh; a running one keeps its phase.
    if (Less(shaking - intensity, 0.5)) SetOn(camera, var::shake_timer, 0);
    return &result;
}

} // namespace wendrake
