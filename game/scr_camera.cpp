// scr_camera: the game camera's shake. The camera object turns the shake
// energy into view offsets; this only adds to it.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"

namespace wendrake {

namespace {

// The first camera, and the intensity scaled up so that it still has the
// value passed after `duration` steps of decay (no scaling for a duration
// of 0 or less); false without a camera.
bool FindShakeCamera(CInstance* self, CInstance* other, double intensity, double duration, Value* camera, double* scaled)
{
    *camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (!Call(self, other, fn::instance_exists, {*camera}).Truth()) return false;
    *scaled = intensity;
    if (Greater(duration, 0)) *scaled *= 1 / Call(self, other, fn::power, {GetOn(*camera, var::shake_decay, self, other), duration}).Real();
    return true;
}

} // namespace

RValue* ScrCamera_Global(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_scr_camera", 1);
    ResultUndefined(result);
    SetGlobal(var::camera_shake, Method(CameraShake, nullptr));
    SetGlobal(var::camera_shake_directional, Method(CameraShakeDirectional, nullptr));
    return &result;
}

RValue* CameraShake(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_camera_shake", 1);
    ResultUndefined(result);
    const double duration = argc > 1 ? Value(Arg(argc, argv, 1)).Real() : -1;
    frame.Line(2);
    Value camera;
    double intensity = 0;
    if (!FindShakeCamera(self, other, Value(Arg(argc, argv, 0)).Real(), duration, &camera, &intensity)) return &result;
    frame.Line(7);
    const double shaking = GetOn(camera, var::shake_intensity, self, other).Real() + intensity;
    SetOn(camera, var::shake_intensity, shaking);
    // A camera at rest starts its oscillation afresh; a running one keeps its phase.
    if (Less(shaking - intensity, 0.5)) SetOn(camera, var::shake_timer, 0);
    return &result;
}

// A kick along the direction by the whole intensity, with 0.6 of it added
// as shake energy.
RValue* CameraShakeDirectional(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_camera_shake_directional", 1);
    ResultUndefined(result);
    const double duration = argc > 2 ? Value(Arg(argc, argv, 2)).Real() : -1;
    frame.Line(2);
    Value camera;
    double intensity = 0;
    if (!FindShakeCamera(self, other, Value(Arg(argc, argv, 0)).Real(), duration, &camera, &intensity)) return &result;
    const Value direction(Arg(argc, argv, 1));
    frame.Line(7);
    SetOn(camera, var::shake_offset_x, GetOn(camera, var::shake_offset_x, self, other).Real() + Call(self, other, fn::lengthdir_x, {intensity, direction}).Real());
    SetOn(camera, var::shake_offset_y, GetOn(camera, var::shake_offset_y, self, other).Real() + Call(self, other, fn::lengthdir_y, {intensity, direction}).Real());
    const double shaking = GetOn(camera, var::shake_intensity, self, other).Real() + intensity * 0.6;
    SetOn(camera, var::shake_intensity, shaking);
    if (Less(shaking - intensity * 0.6, 0.5)) SetOn(camera, var::shake_timer, 0);
    return &result;
}

} // namespace wendrake
