// The "3D.." built-ins: matrices and the matrix stack, lights, and the GPU
// state family, called through the built-in table on the capture device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "common/BuiltinCall.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_GPU.h"
#include "function/Function_Matrix.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Light.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "run/Run_Main.h"
#include "support/Support_Data_Structures.h"

namespace {


// Flags and kind are set first so that Array_CreateFromReals is never handed indeterminate fields.
// Copies of the returned value refer to the same array, which the in-place test relies on.
RValue Array(const std::vector<double>& values)
{
    RValue v;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    Array_CreateFromReals(&v, values.data(), int32_t(values.size()));
    return v;
}

// Anything but an array gives an empty vector, so a built-in that returned undefined shows up as a
// size or value mismatch. Callers that index the result directly need it to be an array.
std::vector<double> ArrayReals(const RValue& v)
{
    std::vector<double> out;
    if (Value_Kind(&v) != VALUE_ARRAY) return out;
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(Value_ToReal(&v.arr->items[i]));
    return out;
}

// Sixteen elements, four to a row. The translation sits in the last row, at elements 12, 13 and
// 14.
std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Each test gets a fresh capture device and a table holding just the GPU family. Teardown undoes
// the setup in reverse order and also clears g_ErrorQuitting, so that no error state carries over
// into the next test.
class GPUBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        g_NoErrors = true;
        // The factory has to be in place before GR_D3D_Init, which brings the device up through
        // it.
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        Function_Clear();
        GPU_InitFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
        g_NoErrors = false;
        g_ErrorQuitting = false;
    }
    // Call is for built-ins expected to succeed and returns their result. Error returns the text
    // of the raised error instead, or an empty string when nothing was raised.
    RValue Call(const char* name, std::vector<RValue> args) { return Builtin_Call(name, std::move(args)); }
    std::string Error(const char* name, std::vector<RValue> args) { return Builtin_CallError(name, std::move(args)); }
};

TEST_F(GPUBuiltins, TheFamilyIsRegisteredInItsOrder)
{
    // The rows pin the first and last index of the larger groups: setters run from 19 to 63,
    // getters from 64 to 112, lights from 119 to 126. A built-in inserted or dropped in the middle
    // of a group shifts the later rows and fails here.
    const struct {
        const char* name;
        int32_t index;
    } rows[] = {{"matrix_get", 0},          {"matrix_transform_vertex", 10}, {"draw_texture_flush", 11}, {"draw_flush", 12},
                {"matrix_stack_push", 13},  {"matrix_stack_is_empty", 18},   {"gpu_set_sprite_cull", 19}, {"gpu_set_tex_mip_enable_ext", 63},
                {"gpu_get_sprite_cull", 64}, {"gpu_get_tex_mip_enable_ext", 112}, {"gpu_push_state", 113},  {"gpu_get_scissor", 118},
                {"draw_light_define_direction", 119}, {"draw_get_lighting", 126}};
    for (const auto& r : rows) EXPECT_EQ(Function_Find(r.name), r.index) << r.name;
}

// ---- matrices ------------------------------------------------------------------------------

TEST_F(GPUBuiltins, MatrixBuildRotatesScalesAndTranslates)
{
    // Arguments are position, rotation in degrees and scale, three each. A turn of 90 about z puts
    // -1 at element 1 and 1 at element 4; about x it puts -1 at element 6 and 1 at element 9. The
    // middle case has no rotation, so the x scale of 2 stays at element 0 and the position 5, 6, 7
    // lands in elements 12 to 14.
    const struct {
        std::vector<double> args;
        std::vector<std::pair<int, double>> elements;
    } cases[] = {
        {{0, 0, 0, 0, 0, 90, 1, 1, 1}, {{0, 0}, {1, -1}, {4, 1}, {5, 0}, {10, 1}, {15, 1}}},
        {{5, 6, 7, 0, 0, 0, 2, 1, 1}, {{0, 2}, {5, 1}, {12, 5}, {13, 6}, {14, 7}}},
        {{0, 0, 0, 90, 0, 0, 1, 1, 1}, {{5, 0}, {6, -1}, {9, 1}, {10, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(RealValue(a));
        const std::vector<double> m = ArrayReals(Call("matrix_build", args));
        ASSERT_EQ(m.size(), 16u);
        // Compared with a tolerance because the cosine of 90 degrees does not come out as an exact
        // zero in floating point.
        for (const auto& [i, want] : c.elements) EXPECT_NEAR(m[size_t(i)], want, 1e-6) << "element " << i;
    }
}

TEST_F(GPUBuiltins, MatrixBuildersWriteAGivenResultArrayInPlace)
{
    // Filled with nines, so an element the builder left untouched would show. The argument list
    // copies the value but not the array behind it, which is why the result can be read through
    // out.
    RValue out = Array(std::vector<double>(16, 9));
    Call("matrix_build_projection_ortho", {RealValue(0), RealValue(10), RealValue(1), RealValue(2), out});
    EXPECT_EQ(ArrayReals(out), Identity()) << "a zero width gives the identity";
    Value_Free(&out);
}

TEST_F(GPUBuiltins, MatrixMisuseRaisesItsMessage)
{
    // Three elements instead of sixteen: a real array that still fails the size check, as opposed
    // to the plain numbers in other rows, which fail the type check.
    RValue shortArray = Array({1, 2, 3});
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"matrix_build", {RealValue(1)}, "matrix_build::Illegal argument count expected 9 or 10 got 1"},
        {"matrix_build_projection_perspective", {RealValue(0), RealValue(1), RealValue(1), RealValue(2)}, "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_get", {RealValue(3)}, "Illegal matrix type"},
        {"matrix_set", {RealValue(0), RealValue(4)}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {RealValue(2), shortArray}, "Illegal matrix"},
        {"matrix_multiply", {RealValue(1)}, "Illegal argument count expected 2 or 3 got 1"},
        {"matrix_transform_vertex", {shortArray, RealValue(1), RealValue(2), RealValue(3)}, "matrix_transform_vertex() - matrix must have 16 elements"},
        {"matrix_stack_set", {RealValue(1)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_push", {shortArray}, "matrix_stack_push() - matrix not valid"},
    };
    for (const auto& c : cases) {
        const std::string error = Error(c.name, c.args);
        // Only a part of the text is compared, since the raised error may carry more around the
        // message.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
    // The last row was a push of the short array, so an entry added before the size check would
    // make the stack non-empty here.
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).real, 1) << "a refused push changes nothing";
    Value_Free(&shortArray);
}

TEST_F(GPUBuiltins, TheInverseOfASingularMatrixIsUndefined)
{
    // Clearing elements 4 and 5 leaves the whole second row zero, so the determinant is 0 and no
    // inverse exists. The second matrix scales x by 4, which inverts to 0.25.
    std::vector<double> zeroRow = Identity();
    zeroRow[4] = zeroRow[5] = 0;
    EXPECT_EQ(Call("matrix_inverse", {Array(zeroRow)}).kind, VALUE_UNDEFINED);
    std::vector<double> scaled = Identity();
    scaled[0] = 4;
    EXPECT_NEAR(ArrayReals(Call("matrix_inverse", {Array(scaled)}))[0], 0.25, 1e-7);
}

TEST_F(GPUBuiltins, TransformingAVertexAppliesTheTranslationRow)
{
    // With three coordinates the translation applies: 1 + 10 = 11, 2 + 20 = 22, and 3 stays. A
    // fourth argument of 0 cancels the translation, and the result then has four elements instead
    // of three.
    std::vector<double> m = Identity();
    m[12] = 10;
    m[13] = 20;
    EXPECT_EQ(ArrayReals(Call("matrix_transform_vertex", {Array(m), RealValue(1), RealValue(2), RealValue(3)})), (std::vector<double>{11, 22, 3}));
    EXPECT_EQ(ArrayReals(Call("matrix_transform_vertex", {Array(m), RealValue(1), RealValue(2), RealValue(3), RealValue(0)})), (std::vector<double>{1, 2, 3, 0}));
}

TEST_F(GPUBuiltins, TheStackHoldsFiftyPushesAndPoppingTheBaseResetsIt)
{
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Error("matrix_stack_push", {}), "") << i;
    EXPECT_NE(Error("matrix_stack_push", {}).find("matrix_stack_push() - stack is full"), std::string::npos);
    // Exactly as many pops as accepted pushes. Had the refused 51st push added an entry, one would
    // be left and the stack would not be empty.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_pop", {});
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).real, 1) << "the refused push added no entry";
    Call("matrix_stack_clear", {});
    std::vector<double> scaled = Identity();
    scaled[0] = 3;
    // Replaces the top without adding an entry. As the stack was just cleared, this overwrites the
    // base, and the pop that follows puts the identity back there rather than running below the
    // bottom.
    Call("matrix_stack_set", {Array(scaled)});
    Call("matrix_stack_pop", {});
    EXPECT_EQ(ArrayReals(Call("matrix_stack_top", {})), Identity());
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).real, 1);
    // A push with a matrix adds an entry, so the top now scales x by 3 and the stack is no longer
    // empty, unlike after matrix_stack_set.
    Call("matrix_stack_push", {Array(scaled)});
    EXPECT_EQ(ArrayReals(Call("matrix_stack_top", {}))[0], 3);
    EXPECT_EQ(Call("matrix_stack_is_empty", {}).real, 0);
}

TEST_F(GPUBuiltins, MatrixSetAndGetGoThroughTheStore)
{
    // Type 2 is the world matrix. Reading it through GR_Matrix_Get as well shows that the built-in
    // wrote to the graphics layer's store and not to a copy of its own.
    std::vector<double> world = Identity();
    world[12] = 7;
    Call("matrix_set", {RealValue(2), Array(world)});
    EXPECT_EQ(ArrayReals(Call("matrix_get", {RealValue(2)})), world);
    float stored[16];
    GR_Matrix_Get(MATRIX_WORLD, stored);
    EXPECT_EQ(stored[12], 7.0f);
}

// ---- lights ---------------------------------------------------------------------------------

TEST_F(GPUBuiltins, ADirectionalLightIsNormalisedAndReadsBack)
{
    // The direction (0, 0, 2) has length 2 and is stored as (0, 0, 1). The light is never enabled,
    // so its first read-back element is 0.
    Call("draw_light_define_direction", {RealValue(1), RealValue(0), RealValue(0), RealValue(2), RealValue(0xFFFFFF)});
    EXPECT_FLOAT_EQ(g_DeviceLights.vector[1][2], 1.0f);
    EXPECT_EQ(g_DeviceLights.type[1], 0);
    // The order is enabled, type, x, y, z, range, colour. Type is 0 for a directional light and 1
    // for a point light, and a directional light reports a range of 1. The colour comes back with
    // its alpha byte set to 0xFF, so 0xFFFFFF reads as 4294967295.
    EXPECT_EQ(ArrayReals(Call("draw_light_get", {RealValue(1)})), (std::vector<double>{0, 0, 0, 0, 1, 1, 4294967295.0}));
    Call("draw_light_define_point", {RealValue(2), RealValue(5), RealValue(6), RealValue(7), RealValue(100), RealValue(0x0000FF)});
    Call("draw_light_enable", {RealValue(2), RealValue(1)});
    EXPECT_EQ(ArrayReals(Call("draw_light_get", {RealValue(2)})), (std::vector<double>{1, 1, 5, 6, 7, 100, double(0xFF0000FFu)}));
    // Light 2 was a point light with range 100. Redefining it as directional leaves that device
    // value alone, so code that reads the range has to look at the type too.
    Call("draw_light_define_direction", {RealValue(2), RealValue(1), RealValue(0), RealValue(0), RealValue(0)});
    EXPECT_FLOAT_EQ(g_DeviceLights.range[2], 100.0f) << "the device keeps the range of the point light";
    // The ambient colour keeps the alpha it was given, 0x80 here, while the light colours above
    // have theirs replaced by 0xFF.
    Call("draw_light_define_ambient", {RealValue(double(0x80112233u))});
    EXPECT_EQ(Call("draw_light_get_ambient", {}).real, double(0x80112233u));
}

TEST_F(GPUBuiltins, LightIndicesOutsideZeroToSevenAreRefused)
{
    // A copy of the whole light state; comparing it afterwards shows that the refused calls wrote
    // to no light at all. The indices 8 and -1 are the first ones past either end.
    const DeviceLights before = g_DeviceLights;
    for (double index : {8.0, -1.0}) {
        EXPECT_NE(Error("draw_light_enable", {RealValue(index), RealValue(1)}).find("Light index out of range - must be between 0 and 7 (inclusive)"),
                  std::string::npos);
        EXPECT_NE(Error("draw_light_define_point", {RealValue(index), RealValue(1), RealValue(2), RealValue(3), RealValue(4), RealValue(5)}).find("Light index out of range"),
                  std::string::npos);
    }
    EXPECT_EQ(std::memcmp(&before, &g_DeviceLights, sizeof(DeviceLights)), 0);
    // The getter has a message of its own, so it is checked apart from the setters.
    EXPECT_NE(Error("draw_light_get", {RealValue(8)}).find("draw_light_get() - light index out of range"), std::string::npos);
}

// ---- GPU states -------------------------------------------------------------------------------

TEST_F(GPUBuiltins, BlendModesReadBackFromTheirFactors)
{
    // The getter works back from the stored factors, not from a remembered mode. Mode 4 sets
    // factors that match no mode it knows and reads as -1, while mode 5 reads as 1.
    const struct {
        double mode;
        double readBack;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {5, 1}};
    for (const auto& c : cases) {
        Call("gpu_set_blendmode", {RealValue(c.mode)});
        EXPECT_EQ(Call("gpu_get_blendmode", {}).real, c.readBack) << c.mode;
    }
    Call("gpu_set_blendequation", {RealValue(3)});
    // The equation is translated on the way in and back on the way out: script value 3 is stored
    // as 1 and still reads as 3.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(36), 1);
    EXPECT_EQ(Call("gpu_get_blendequation", {}).real, 3);
}

TEST_F(GPUBuiltins, StatesStartAtTheirDefaultsAndFogOffKeepsItsSettings)
{
    // All 32 bits are set, and the mask is returned as an unsigned number, not as -1.
    EXPECT_EQ(Call("gpu_get_stencil_read_mask", {}).real, 4294967295.0);
    Call("gpu_set_fog", {RealValue(1), RealValue(0x123456), RealValue(10), RealValue(20)});
    // Switching fog off passes zeros for the rest, and these must not be stored: the earlier
    // colour, now with alpha 0xFF, and the distances 10 and 20 are still there.
    Call("gpu_set_fog", {RealValue(0), RealValue(0), RealValue(0), RealValue(0)});
    EXPECT_EQ(ArrayReals(Call("gpu_get_fog", {})), (std::vector<double>{0, double(0xFF123456u), 10, 20}));
    // Set through one spelling and read through the other, so both have to reach the same state.
    Call("gpu_set_colourwriteenable", {Array({1, 0, 1, 0})});
    EXPECT_EQ(ArrayReals(Call("gpu_get_colorwriteenable", {})), (std::vector<double>{1, 0, 1, 0}));
}

TEST_F(GPUBuiltins, TheStateMapRoundTripsWithoutDirtyingAnything)
{
    // Settles pending changes first, so that a difference in the dirty summary can only come from
    // gpu_set_state. Writing back the values just read must mark nothing as changed.
    g_RenderStateManager.Flush();
    const uint64_t dirtyBefore = g_RenderStateManager.DirtySummary();
    const int32_t map = int32_t(Call("gpu_get_state", {}).real);
    ASSERT_NE(DsMap_Get(map), nullptr);
    EXPECT_EQ(DsMap_Get(map)->Size(), 106);
    Call("gpu_set_state", {RealValue(map)});
    EXPECT_EQ(g_RenderStateManager.DirtySummary(), dirtyBefore);
    // Stage 9 does not exist and the second name is unknown. The error check below expects both to
    // be skipped silently.
    DsMap_Get(map)->AddKeyValue("maxaniso9", 3, nullptr);
    DsMap_Get(map)->AddKeyValue("nosuchstate", 3, nullptr);
    RValue key;
    key.flags = 0;
    Value_InitStringCopy(&key, "magfilter3");
    // The old entry is removed before the new one is added, so the map holds one magfilter3 with
    // the changed value.
    DsMap_Get(map)->Delete(&key);
    Value_Free(&key);
    // The state is 0 or 1, so one minus the current value is a real change whatever the default
    // is. Stage 2 is the reference: it has to keep its value while stage 3 changes.
    const int32_t magnification = g_RenderStateManager.GetSamplerState(2, 0);
    DsMap_Get(map)->AddKeyValue("magfilter3", 1 - magnification, nullptr);
    EXPECT_EQ(Error("gpu_set_state", {RealValue(map)}), "");
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(3, 0), 1 - magnification) << "a known sampler key of a stage is set";
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(2, 0), magnification);
    EXPECT_NE(Error("gpu_set_state", {RealValue(map + 100)}).find("gpu_set_state() - ds_map index is invalid"), std::string::npos);
    DestroyDsMap(map, true);
}

TEST_F(GPUBuiltins, AnisotropyOutsideOneToSixteenIsLoggedAndIgnored)
{
    ConsoleCapture console;
    // The values 0 and 17 lie just outside the range. Both calls are dropped with a logged line
    // and no script error, and every stage still reads 16.
    Call("gpu_set_tex_max_aniso", {RealValue(0)});
    Call("gpu_set_tex_max_aniso_ext", {RealValue(2), RealValue(17)});
    EXPECT_NE(console.Debug().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"), std::string::npos);
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(g_RenderStateManager.GetSamplerState(stage, 8), 16) << stage;
    // The form without a stage sets all eight. Stage 8 in the next call is one past the end, so
    // its 0 must not reach any of them.
    Call("gpu_set_texfilter", {RealValue(1)});
    Call("gpu_set_texfilter_ext", {RealValue(8), RealValue(0)});
    for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(g_RenderStateManager.GetSamplerState(stage, 0), 1) << stage;
    // Now stage 3 differs from the others: the form with a stage reads its 0, and the plain getter
    // still reads 1.
    Call("gpu_set_texfilter_ext", {RealValue(3), RealValue(0)});
    EXPECT_EQ(Call("gpu_get_texfilter_ext", {RealValue(3)}).real, 0);
    EXPECT_EQ(Call("gpu_get_texfilter", {}).real, 1);
    // A fraction has to survive the round trip, which a conversion to a whole number would lose.
    Call("gpu_set_tex_mip_bias_ext", {RealValue(1), RealValue(0.5)});
    EXPECT_EQ(Call("gpu_get_tex_mip_bias_ext", {RealValue(1)}).real, 0.5);
    EXPECT_EQ(Call("gpu_get_tex_mip_filter_ext", {RealValue(9)}).real, -1) << "a stage outside 0..7 keeps the preset";
}

TEST_F(GPUBuiltins, WrongCountsRaiseTheirOwnTexts)
{
    // Some messages name another built-in than the one called, so each row spells out its text
    // instead of building it from the name. Two kinds of row pass an accepted count:
    // gpu_set_blendmode_ext takes a single argument as an array, which a number is not, and the
    // stencil rows fail because 0 is not one of the constants.
    const struct {
        const char* name;
        int args;
        const char* message;
    } cases[] = {
        {"gpu_set_ztestenable", 0, "gpu_set_ztestenable() - wrong number of parameters (takes a single true/false parameter)"},
        {"gpu_get_ztestenable", 1, "gpu_get_ztestenable() - shouldn't take any arguments"},
        {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", 1, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendequation_sepalpha", 1, "gpu_set_blendequation() - should be passed two parameters"},
        {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_set_fog", 2, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_stencil_func", 1, "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
        {"gpu_set_stencil_pass", 1, "Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_get_tex_max_aniso", 1, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_set_texrepeat_ext", 1, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_depth", 0, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"},
        {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map"},
    };
    for (const auto& c : cases) {
        // Each argument is the number 0, so the rows differ only in how many there are.
        std::vector<RValue> args(size_t(c.args), RealValue(0));
        const std::string error = Error(c.name, args);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST_F(GPUBuiltins, TheScissorNeedsFourNumbersOrAFullStruct)
{
    // A known rectangle to start from, so that the call with only two numbers can be seen to
    // change nothing.
    GR_D3D_SetScissor(1, 2, 3, 4);
    Call("gpu_set_scissor", {RealValue(5), RealValue(6)});
    int32_t r[4];
    GR_D3D_GetScissor(r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    Call("gpu_set_scissor", {RealValue(5), RealValue(6), RealValue(7), RealValue(8)});
    const RValue got = Call("gpu_get_scissor", {});
    ASSERT_EQ(got.kind, VALUE_OBJECT);
    EXPECT_EQ(Value_ToReal(got.obj->FindMember("x")), 5);
    EXPECT_EQ(Value_ToReal(got.obj->FindMember("h")), 8);
    // The struct that the getter returns is accepted as the single argument, so a script can save
    // the scissor and hand it back later.
    Call("gpu_set_scissor", {got});
    GR_D3D_GetScissor(r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t>{5, 6, 7, 8}));
}

} // namespace
