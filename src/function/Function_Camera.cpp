/*
 * Implements the script built-ins for cameras and views and registers them by name. Most camera
 * handlers check the argument count, look the camera up by id in g_CameraManager and then work on
 * its fields directly, with -1 preset as the result for failures. Changes to position, size or
 * angle only mark the camera dirty, and the matrix handlers rebuild a dirty camera before they
 * read or replace a matrix. Similar handlers share one template that picks its row from a table,
 * so row order and template numbers must stay in step. The view functions forward to the accessors
 * of the built-in view variables.
 */
#include "function/Function_Camera.h"

#include <cstdio>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "graphics/Graphics_Support.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "variable/Variable_BuiltIn_Accessors.h"

namespace {

constexpr int32_t kMatrixElements = 16;
constexpr int32_t kCreateViewMinArgs = 4;
// The first four arguments, x, y, width and height, are required; arguments 4 to 9 fill the six
// optional slots, and anything after the tenth is ignored.
constexpr int32_t kCreateViewMaxArgs = 10;

// The preset -1, the exact count and the camera; null (after the message
// when the count is wrong) when the handler has nothing to do.
CCamera* CameraArgument(RValue& result, const char* name, int32_t argc, int32_t expected, RValue* args)
{
    // Set before the count is tested, so a wrong count and an unknown id both hand the script -1.
    // Setters that write no other result return this -1 on success too.
    Result_SetReal(result, -1.0);
    if (argc != expected) {
        RaiseScriptError("%s() - wrong number of arguments", name);
        return nullptr;
    }
    // An id without a camera gives null here with no message, so each caller must test the pointer
    // before using it.
    return g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
}

// ---- cameras ---------------------------------------------------------------------

void F_CameraCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    Result_SetReal(result, -1.0);
    if (argc != 0) return RaiseScriptError("camera_create() - doesn't take any arguments");
    // The script holds only the numeric id; later calls find the camera again through the manager.
    Result_SetReal(result, g_CameraManager.CreateCamera()->m_id);
}

// The argument count is tested and the optional values are read before the camera is created, so a
// call with too few arguments creates none. Called with 0, 0, 640, 360 it gives a view centred on
// 320, 180 with angle 0, target -1, both speeds -1 and both borders 0.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1.0);
    if (argc < kCreateViewMinArgs) return RaiseScriptError("camera_create_view() - must have at least 4 arguments");
    // Defaults of the optional arguments: angle, object, speeds, borders.
    float optional[6] = {0, -1, -1, -1, 0, 0};
    // Argument i goes to slot i - 4, so the angle, argument 4, lands in slot 0 and argument 9 in
    // slot 5. The upper bound keeps an eleventh argument from being written past the array.
    for (int32_t i = kCreateViewMinArgs; i < argc && i < kCreateViewMaxArgs; ++i) optional[i - kCreateViewMinArgs] = Arg_GetFloat(args, i);
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = Arg_GetFloat(args, 0);
    camera->m_viewY = Arg_GetFloat(args, 1);
    camera->m_viewWidth = Arg_GetFloat(args, 2);
    camera->m_viewHeight = Arg_GetFloat(args, 3);
    camera->m_angle = optional[0];
    // Read as an integer and not from the float slot: a float holds every whole number exactly
    // only up to 16777216, so a larger id could be rounded to another one.
    camera->m_target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
    camera->m_speedX = optional[2];
    camera->m_speedY = optional[3];
    camera->m_borderX = optional[4];
    camera->m_borderY = optional[5];
    // Build2D is given the centre of the view while the fields hold its corner, so half the size
    // is added; x 100 with width 640 gives 420.
    camera->Build2D(camera->m_viewX + camera->m_viewWidth * 0.5f, camera->m_viewY + camera->m_viewHeight * 0.5f);
    Result_SetReal(result, camera->m_id);
}

void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_destroy", argc, 1, args);
    if (camera == nullptr) return;
    // Has to come before DestroyCamera, so that the manager is not left with a destroyed camera as
    // the active one.
    if (g_CameraManager.GetActive() == camera) g_CameraManager.ForgetActive();
    g_CameraManager.DestroyCamera(camera->m_id);
}

void F_CameraApply(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_apply", argc, 1, args);
    if (camera == nullptr) return;
    camera->ApplyMatrices();
    // Applying the matrices and recording the camera as active belong together: camera_get_active
    // reports this camera from here on.
    g_CameraManager.SetActive(camera->m_id);
}

// Copies the view rectangle, speeds, borders, angle and both matrices; the destination keeps its
// own id, target and three scripts. Unlike the handlers built on CameraArgument it raises an error
// for an unknown id and says which of the two cameras is missing. All checks run before the first
// field is written, and the result stays -1 on success as well.
void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1.0);
    if (argc != 2) return RaiseScriptError("camera_copy_transforms() - wrong number of arguments");
    CCamera* to = g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
    if (to == nullptr) return RaiseScriptError("camera_copy_transforms() - camera to copy to doesn't exist");
    CCamera* from = g_CameraManager.GetCamera(Arg_GetInt32(args, 1));
    if (from == nullptr) return RaiseScriptError("camera_copy_transforms() - camera to copy from doesn't exist");
    if (to == from) return RaiseScriptError("camera_copy_transforms() - source and destination cameras are the same");
    to->m_viewX = from->m_viewX;
    to->m_viewY = from->m_viewY;
    to->m_viewWidth = from->m_viewWidth;
    to->m_viewHeight = from->m_viewHeight;
    to->m_speedX = from->m_speedX;
    to->m_speedY = from->m_speedY;
    to->m_borderX = from->m_borderX;
    to->m_borderY = from->m_borderY;
    to->m_angle = from->m_angle;
    to->SetViewMatrix(from->m_view);
    to->SetProjMatrix(from->m_proj);
}

void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    const CCamera* active = g_CameraManager.GetActive();
    // No active camera is a normal state and is reported as -1 without an error.
    Result_SetReal(result, active != nullptr ? active->m_id : -1);
}

void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The default id is looked up again on each call, so a default whose camera no longer exists
    // is reported as -1 and not as a stale id.
    Result_SetReal(result, g_CameraManager.GetCamera(g_DefaultCameraId) != nullptr ? g_DefaultCameraId : -1);
}

void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 0);
    // An id without a camera is ignored without a message, and the old default stays in force.
    if (g_CameraManager.GetCamera(id) != nullptr) g_DefaultCameraId = id;
}

// ---- matrices ----------------------------------------------------------------------

// The 16 numbers of an array argument; false after the message.
bool ReadMatrixArgument(const RValue* args, const char* name, GRMatrix* out)
{
    // The matrix is argument 1, after the camera id. The pointer is tested along with the kind,
    // because the length is read through it next.
    if (Value_Kind(&args[1]) != VALUE_ARRAY || args[1].arr == nullptr) {
        RaiseScriptError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    const RefArray* array = args[1].arr;
    // The loop below reads exactly 16 items without testing further, so a shorter array must not
    // get past this point; a longer one is refused, not cut.
    if (array->length != kMatrixElements) {
        RaiseScriptError("%s() - must be 16 entries in array", name);
        return false;
    }
    // Item k goes to m[k], the same order SetArrayOfMatrix uses, so a matrix a script has read can
    // be passed straight back.
    for (int32_t k = 0; k < kMatrixElements; ++k) out->m[k] = Arg_GetFloat(array->items, k);
    return true;
}

// Widens the entries to doubles in a local buffer and builds a new script array from them in place
// of the preset -1. The script gets a copy, so editing that array does not move the camera until
// it is passed to a setter.
void SetArrayOfMatrix(RValue& result, const GRMatrix& m)
{
    double values[kMatrixElements];
    for (int32_t k = 0; k < kMatrixElements; ++k) values[k] = m.m[k];
    Array_CreateFromReals(&result, values, kMatrixElements);
}

template <void (CCamera::*Set)(const GRMatrix&)> void F_CameraSetMatrix(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Comparing the template argument with one setter recovers the built-in's name, which the
    // error messages need; there are just two instances, so one test is enough.
    const char* name = Set == &CCamera::SetViewMatrix ? "camera_set_view_mat" : "camera_set_proj_mat";
    CCamera* camera = CameraArgument(result, name, argc, 2, args);
    if (camera == nullptr) return;
    // Pending field changes are built into the matrices first, so that replacing one of them
    // leaves the other up to date.
    if (camera->IsDirty()) camera->Rebuild();
    GRMatrix m;
    // The setter runs only after all 16 entries have been read, so a refused array leaves the
    // matrix as it was.
    if (ReadMatrixArgument(args, name, &m)) (camera->*Set)(m);
}

void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_get_view_mat", argc, 1, args);
    if (camera == nullptr) return;
    // Setters such as camera_set_view_pos only mark the camera dirty; without this rebuild a
    // script would read the matrix from before its last change.
    if (camera->IsDirty()) camera->Rebuild();
    SetArrayOfMatrix(result, camera->m_view);
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_get_proj_mat", argc, 1, args);
    if (camera == nullptr) return;
    if (camera->IsDirty()) camera->Rebuild();
    // Scripts see the camera's own projection; the flip each render target
    // needs is added only where the matrices are handed to drawing.
    SetArrayOfMatrix(result, camera->m_proj);
}

// ---- scripts -------------------------------------------------------------------------

struct ScriptSlot {
    const char* setter;
    const char* getter;
    // Pointer to the CCamera member that holds the script, which lets one handler body serve all
    // three kinds.
    RValue CCamera::*field;
};
// The order is fixed by the template numbers in kCameraBuiltins: 0 is update, 1 begin, 2 end.
// Moving a row would tie a built-in to another script with no compile error.
const ScriptSlot kScriptSlots[] = {
    {"camera_set_update_script", "camera_get_update_script", &CCamera::m_updateScript},
    {"camera_set_begin_script", "camera_get_begin_script", &CCamera::m_beginScript},
    {"camera_set_end_script", "camera_get_end_script", &CCamera::m_endScript},
};

template <int Slot> void F_CameraSetScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const ScriptSlot& slot = kScriptSlots[Slot];
    CCamera* camera = CameraArgument(result, slot.setter, argc, 2, args);
    if (camera == nullptr) return;
    // Checked before SetScript, so an invalid value leaves the previous script in place.
    if (!Method_IsScriptValue(args[1])) return RaiseScriptError("%s :: invalid script reference", slot.setter);
    camera->SetScript(&(camera->*slot.field), args[1]);
}

template <int Slot> void F_CameraGetScript(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const ScriptSlot& slot = kScriptSlots[Slot];
    CCamera* camera = CameraArgument(result, slot.getter, argc, 1, args);
    if (camera == nullptr) return;
    // The preset value is released first, since the next call constructs into the slot instead of
    // assigning over it.
    Value_Free(&result);
    Value_CopyConstruct(&result, &(camera->*slot.field));
}

// ---- view rectangle and following ----------------------------------------------------

struct PairSetter {
    const char* name;
    float CCamera::*first;
    float CCamera::*second;
    // True where the matrices depend on the pair. Speed and border only matter for following, so
    // changing them calls for no rebuild.
    bool dirties;
};
// Rows are chosen by number in kCameraBuiltins, from 0 for position to 3 for border, so new rows
// belong at the end.
const PairSetter kPairSetters[] = {
    {"camera_set_view_pos", &CCamera::m_viewX, &CCamera::m_viewY, true},
    {"camera_set_view_size", &CCamera::m_viewWidth, &CCamera::m_viewHeight, true},
    {"camera_set_view_speed", &CCamera::m_speedX, &CCamera::m_speedY, false},
    {"camera_set_view_border", &CCamera::m_borderX, &CCamera::m_borderY, false},
};

template <int Row> void F_CameraSetPair(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const PairSetter& row = kPairSetters[Row];
    CCamera* camera = CameraArgument(result, row.name, argc, 3, args);
    if (camera == nullptr) return;
    camera->*row.first = Arg_GetFloat(args, 1);
    camera->*row.second = Arg_GetFloat(args, 2);
    // Marking is enough, because the matrix handlers rebuild on demand; setting position and then
    // size costs one rebuild at the next read, not two.
    if (row.dirties) camera->m_dirty = true;
}

void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_set_view_angle", argc, 2, args);
    if (camera == nullptr) return;
    camera->m_angle = Arg_GetFloat(args, 1);
    camera->m_dirty = true;
}

void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_set_view_target", argc, 2, args);
    // Stored as given, without a test that the target exists and without a dirty mark, since a new
    // target by itself changes no matrix.
    if (camera != nullptr) camera->m_target = Arg_GetInt32(args, 1);
}

struct FieldGetter {
    const char* name;
    float CCamera::*field;
};
// Rows are numbered from left to right and then down, so height is 3, the first speed 4 and the
// angle 8; the template numbers in kCameraBuiltins rely on this.
const FieldGetter kFieldGetters[] = {
    {"camera_get_view_x", &CCamera::m_viewX},         {"camera_get_view_y", &CCamera::m_viewY},
    {"camera_get_view_width", &CCamera::m_viewWidth}, {"camera_get_view_height", &CCamera::m_viewHeight},
    {"camera_get_view_speed_x", &CCamera::m_speedX},  {"camera_get_view_speed_y", &CCamera::m_speedY},
    {"camera_get_view_border_x", &CCamera::m_borderX}, {"camera_get_view_border_y", &CCamera::m_borderY},
    {"camera_get_view_angle", &CCamera::m_angle},
};

template <int Row> void F_CameraGetField(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    const FieldGetter& row = kFieldGetters[Row];
    CCamera* camera = CameraArgument(result, row.name, argc, 1, args);
    // No rebuild is needed here: setters write the fields at once, and only the matrices can lag
    // behind.
    if (camera != nullptr) Result_SetReal(result, camera->*row.field);
}

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CCamera* camera = CameraArgument(result, "camera_get_view_target", argc, 1, args);
    if (camera == nullptr) return;
    // A negative target, such as the default -1, names no instance and goes back as a plain
    // number; any other is wrapped as an instance reference, so 100003 becomes a reference with
    // that index.
    if (camera->m_target < 0) return Result_SetReal(result, camera->m_target);
    Value_AssignRef(&result, REFTYPE_INSTANCE, camera->m_target);
}

// ---- views: the function forms of the view variables ----------------------------------

using ViewGetter = bool (*)(CInstance*, int32_t, RValue*);
using ViewSetter = bool (*)(CInstance*, int32_t, RValue*);

// Adapts a view variable's getter to the handler signature: argument 0 becomes the array index,
// and the getter writes straight into the result. Its bool is not used.
template <ViewGetter Get> void F_ViewGet(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    Get(self, Arg_GetInt32(args, 0), &result);
}

// Without a running room there is no view, hence no surface to refer to.
void F_ViewGetSurfaceId(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (g_RunRoom == nullptr) Value_AssignReal(&result, -1);
    else GV_ViewSurfaceId(self, Arg_GetInt32(args, 0), &result);
}

// Passes the address of argument 1 as the new value, so the function form and the view variable
// share one setter. The result is left untouched.
template <ViewSetter Set> void F_ViewSet(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { Set(self, Arg_GetInt32(args, 0), &args[1]); }

// Template numbers here select rows of kScriptSlots, kPairSetters and kFieldGetters. The built-in
// name must match the name in the selected row, as the latter is the one that error messages
// print.
const struct {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
} kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_copy_transforms", F_CameraCopyTransforms, 2},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetMatrix<&CCamera::SetViewMatrix>, 2},
    {"camera_set_proj_mat", F_CameraSetMatrix<&CCamera::SetProjMatrix>, 2},
    {"camera_set_update_script", F_CameraSetScript<0>, 2},
    {"camera_set_begin_script", F_CameraSetScript<1>, 2},
    {"camera_set_end_script", F_CameraSetScript<2>, 2},
    {"camera_set_view_pos", F_CameraSetPair<0>, 3},
    {"camera_set_view_size", F_CameraSetPair<1>, 3},
    {"camera_set_view_speed", F_CameraSetPair<2>, 3},
    {"camera_set_view_border", F_CameraSetPair<3>, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetScript<0>, 1},
    {"camera_get_begin_script", F_CameraGetScript<1>, 1},
    {"camera_get_end_script", F_CameraGetScript<2>, 1},
    {"camera_get_view_x", F_CameraGetField<0>, 1},
    {"camera_get_view_y", F_CameraGetField<1>, 1},
    {"camera_get_view_width", F_CameraGetField<2>, 1},
    {"camera_get_view_height", F_CameraGetField<3>, 1},
    {"camera_get_view_speed_x", F_CameraGetField<4>, 1},
    {"camera_get_view_speed_y", F_CameraGetField<5>, 1},
    {"camera_get_view_border_x", F_CameraGetField<6>, 1},
    {"camera_get_view_border_y", F_CameraGetField<7>, 1},
    {"camera_get_view_angle", F_CameraGetField<8>, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGet<GV_ViewCamera>, 1},
    {"view_get_visible", F_ViewGet<GV_ViewVisible>, 1},
    {"view_get_xport", F_ViewGet<GV_ViewXport>, 1},
    {"view_get_yport", F_ViewGet<GV_ViewYport>, 1},
    {"view_get_wport", F_ViewGet<GV_ViewWport>, 1},
    {"view_get_hport", F_ViewGet<GV_ViewHport>, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_camera", F_ViewSet<SV_ViewCamera>, 2},
    {"view_set_visible", F_ViewSet<SV_ViewVisible>, 2},
    {"view_set_xport", F_ViewSet<SV_ViewXport>, 2},
    {"view_set_yport", F_ViewSet<SV_ViewYport>, 2},
    {"view_set_wport", F_ViewSet<SV_ViewWport>, 2},
    {"view_set_hport", F_ViewSet<SV_ViewHport>, 2},
    {"view_set_surface_id", F_ViewSet<SV_ViewSurfaceId>, 2},
};

} // namespace

// The table is the only source of what gets registered, so a new built-in needs a handler and a
// row but no change here.
void Camera_InitFunctions()
{
    for (const auto& row : kCameraBuiltins) Function_Add(row.name, row.handler, row.argc, true);
}
