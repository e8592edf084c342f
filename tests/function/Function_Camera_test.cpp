/*
 * Calls the camera and view built-ins by name and checks what they return, which errors they raise
 * and what they leave in the camera manager and the running room. The fixture rebuilds the
 * function table and resets the manager around every test, so table positions and cameras start
 * from the same state. A probe function registered behind the camera built-ins records, in two
 * file-level variables, the event object and self it was run with. The last test binds that probe
 * as a camera script to see on whom it runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "common/BuiltinCall.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_Camera.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "object/Object_Main.h"
#include "object/ObjectWorld.h"

namespace {


// Tests put -2 here before running a script, so a value that is still -2 afterwards proves the
// probe was not called.
int32_t s_probeEventObject = -2;
const CInstance* s_probeSelf = nullptr;

// The globals are copied while the script is running, because the test can look only after the
// call has returned.
void F_Probe(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    s_probeEventObject = g_EventObject;
    s_probeSelf = self;
}

class CameraBuiltins : public ObjectWorld {
protected:
    // Order matters: the table is emptied before the camera built-ins go in, so they start at
    // index 0, and the probe is added last so that it does not shift them.
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_NoErrors = true;
        Function_Clear();
        Camera_InitFunctions();
        Function_Add("test_camera_probe", F_Probe, 0, true);
        g_CameraManager.Reset();
        Render_InitDefaultCamera();
    }
    // The flags are process-wide. Clearing g_ErrorQuitting keeps an error raised on purpose in one
    // test from carrying over into the next.
    void TearDown() override
    {
        g_CameraManager.Free();
        Function_Clear();
        g_NoErrors = false;
        g_ErrorQuitting = false;
        ObjectWorld::TearDown();
    }
    RValue Call(const char* name, std::vector<RValue> args) { return Builtin_Call(name, std::move(args)); }
    // Returns the text of the raised error, or an empty string when the call raised none. A given
    // result receives what the built-in had set by then.
    std::string Error(const char* name, std::vector<RValue> args, RValue* result = nullptr)
    {
        return Builtin_CallError(name, std::move(args), result);
    }
    int32_t NewView(double x, double y, double w, double h)
    {
        return int32_t(Call("camera_create_view", {RealValue(x), RealValue(y), RealValue(w), RealValue(h)}).real);
    }
};

// Spot-checks the first eleven indices and both ends: the last view function at 47 and the probe
// at 48 together show that exactly 48 entries were registered.
TEST_F(CameraBuiltins, AllFortyEightAreRegisteredInOrder)
{
    const char* expected[] = {"camera_create", "camera_create_view", "camera_destroy", "camera_apply", "camera_copy_transforms",
                              "camera_get_active", "camera_get_default", "camera_set_default", "camera_set_view_mat",
                              "camera_set_proj_mat", "camera_set_update_script"};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Function_Find(expected[i]), int32_t(i)) << expected[i];
    EXPECT_EQ(Function_Find("view_set_surface_id"), 47);
    EXPECT_EQ(Function_Find("test_camera_probe"), 48);
}

// The view matrix moves the world by the negated eye position: 0 + 320 / 2 = 160 gives -160 in
// element 12, and 0 + 240 / 2 = 120 gives -120 in element 13.
TEST_F(CameraBuiltins, ACreatedViewLooksAtItsCentreWithTheDefaults)
{
    const int32_t id = NewView(0, 0, 320, 240);
    const CCamera* camera = g_CameraManager.GetCamera(id);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->m_angle, 0);
    EXPECT_EQ(camera->m_target, -1);
    EXPECT_EQ(camera->m_speedX, -1);
    EXPECT_EQ(camera->m_speedY, -1);
    EXPECT_EQ(camera->m_borderX, 0);
    EXPECT_FLOAT_EQ(camera->m_view.m[12], -160) << "the eye over (160, 120)";
    EXPECT_FLOAT_EQ(camera->m_view.m[13], -120);
}

// In the copy rows the first argument is the destination and the second the source, so (99, a) and
// (a, 99) must be told apart by their messages.
TEST_F(CameraBuiltins, MisuseRaisesItsMessageAndKeepsThePresetResult)
{
    const int32_t a = NewView(0, 0, 64, 64);
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string message;
    } cases[] = {
        {"camera_create", {RealValue(1)}, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", {RealValue(0), RealValue(0), RealValue(1)}, "camera_create_view() - must have at least 4 arguments"},
        {"camera_set_view_pos", {RealValue(a), RealValue(1)}, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_copy_transforms", {RealValue(99), RealValue(a)}, "camera_copy_transforms() - camera to copy to doesn't exist"},
        {"camera_copy_transforms", {RealValue(a), RealValue(99)}, "camera_copy_transforms() - camera to copy from doesn't exist"},
        {"camera_copy_transforms", {RealValue(a), RealValue(a)}, "camera_copy_transforms() - source and destination cameras are the same"},
        {"camera_set_view_mat", {RealValue(a), RealValue(3)}, "camera_set_view_mat() - array invalid (has it been created properly?)"},
    };
    for (const auto& c : cases) {
        RValue result;
        // The row before raised an error, so the flag is cleared before the next call.
        g_ErrorQuitting = false;
        const std::string error = Error(c.name, c.args, &result);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(result.real, -1.0) << c.name;
    }
    RValue text;
    text.flags = 0;
    // The test owns this string and gives it back at the end, after the call that receives it.
    Value_InitStringCopy(&text, "text");
    g_ErrorQuitting = false;
    const std::string error = Error("camera_set_begin_script", {RealValue(a), text});
    EXPECT_NE(error.find("camera_set_begin_script :: invalid script reference"), std::string::npos) << error;
    Value_Free(&text);
}

// A missing target comes back as a plain real -1, not as a reference holding -1.
TEST_F(CameraBuiltins, GettersOfAMissingCameraGiveMinusOneAndSettersDoNothing)
{
    EXPECT_EQ(Error("camera_set_view_pos", {RealValue(77), RealValue(1), RealValue(2)}), "");
    EXPECT_EQ(Call("camera_get_view_x", {RealValue(77)}).real, -1.0);
    const RValue target = Call("camera_get_view_target", {RealValue(77)});
    EXPECT_EQ(target.kind, VALUE_REAL);
    EXPECT_EQ(target.real, -1.0);
}

TEST_F(CameraBuiltins, AnObjectTargetComesBackAsAnInstanceReference)
{
    const int32_t id = NewView(0, 0, 64, 64);
    Call("camera_set_view_target", {RealValue(id), RealValue(3)});
    const RValue target = Call("camera_get_view_target", {RealValue(id)});
    EXPECT_EQ(target.kind, VALUE_REF);
    EXPECT_EQ(Value_RefType(&target), REFTYPE_INSTANCE);
    EXPECT_EQ(Value_RefIndex(&target), 3);
}

// A position change only marks the camera; the matrix getter then has to deliver the rebuilt view.
// Vertically that is 20 + 100 / 2 = 70, hence -70.
TEST_F(CameraBuiltins, SettingThePositionRebuildsTheViewButSpeedsDoNotDirty)
{
    const int32_t id = NewView(0, 0, 100, 100);
    Call("camera_set_view_speed", {RealValue(id), RealValue(3), RealValue(4)});
    EXPECT_FALSE(g_CameraManager.GetCamera(id)->IsDirty());
    Call("camera_set_view_pos", {RealValue(id), RealValue(50), RealValue(20)});
    EXPECT_TRUE(g_CameraManager.GetCamera(id)->IsDirty());
    RValue matrix = Call("camera_get_view_mat", {RealValue(id)});
    ASSERT_EQ(matrix.kind, VALUE_ARRAY);
    ASSERT_EQ(matrix.arr->length, 16);
    EXPECT_FLOAT_EQ(float(matrix.arr->items[12].real), -100) << "centred on 50 + 100 / 2";
    EXPECT_FLOAT_EQ(float(matrix.arr->items[13].real), -70);
    Value_Free(&matrix);
}

TEST_F(CameraBuiltins, DestroyingTheActiveCameraLeavesNone)
{
    const int32_t id = NewView(0, 0, 10, 10);
    Call("camera_apply", {RealValue(id)});
    EXPECT_EQ(Call("camera_get_active", {}).real, id);
    Call("camera_destroy", {RealValue(id)});
    EXPECT_EQ(Call("camera_get_active", {}).real, -1.0);
}

// An index outside 0 to 7 is not clamped to the nearest view: 9 reads view 0, not view 7, and -3
// writes view 0.
TEST_F(CameraBuiltins, ViewIndicesOutsideTheEightReadViewZero)
{
    room.m_views[0].xport = 17;
    EXPECT_EQ(Call("view_get_xport", {RealValue(9)}).real, 17);
    Call("view_set_wport", {RealValue(-3), RealValue(99.5)});
    EXPECT_EQ(room.m_views[0].wport, 100) << "rounded";
    // Without a running room the getters fall back to fixed values, -1 for the port and 0 for the
    // camera. The pointer is put back before the fixture tears down.
    g_RunRoom = nullptr;
    EXPECT_EQ(Call("view_get_xport", {RealValue(0)}).real, -1.0);
    EXPECT_EQ(Call("view_get_camera", {RealValue(0)}).real, 0.0);
    g_RunRoom = &room;
}

TEST_F(CameraBuiltins, AMethodScriptRunsOnTheScriptInstanceWithTheCameraAsEventObject)
{
    const int32_t id = NewView(0, 0, 10, 10);
    RValue method;
    method.flags = 0;
    Method_MakeFromId(&method, Function_Find("test_camera_probe"), nullptr, nullptr);
    Call("camera_set_begin_script", {RealValue(id), method});
    CCamera* camera = g_CameraManager.GetCamera(id);
    EXPECT_NE(camera->m_proxy, nullptr) << "an object value gets the camera its proxy";
    s_probeEventObject = -2;
    // The return value tells that a script is set, not that it ran; the probe's untouched -2 shows
    // the difference.
    EXPECT_TRUE(camera->RunBeginScript()) << "due even without a script instance";
    EXPECT_EQ(s_probeEventObject, -2) << "nothing runs without one";
    // RoomStart gives the manager the script instance that the method needs as its self; RoomEnd
    // closes the pair before the fixture frees the manager.
    g_CameraManager.RoomStart();
    camera->RunBeginScript();
    EXPECT_EQ(s_probeEventObject, id);
    EXPECT_EQ(s_probeSelf, g_CameraManager.ScriptInstance());
    EXPECT_FALSE(camera->RunEndScript()) << "-1 is no script";
    g_CameraManager.RoomEnd();
}

} // namespace
