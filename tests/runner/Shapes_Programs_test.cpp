// Shapes end to end: `quarnel` runs a data file whose object draws filled
// rectangles, two points (one on a pixel corner), a line, a script-built primitive, a half-alpha
// rectangle, a path and a sprite in its Draw event and saves the screen and
// a part of it in Draw GUI End; the step after ends the game. The picture is compared pixel for pixel with
// one worked out from the shapes' coverage. Errors of the shape built-ins
// come out of a headless run as the uncaught report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Paths.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace shapes_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// One vertex of the primitive, opaque.
std::string Vertex(double x, double y, int colour) { return Do(Call("draw_vertex_colour", {Real(x), Real(y), Int(colour), Real(1)})); }

// The game has no primitive offset, so shapes cover exactly what they span
// and points the pixel they lie in.
// The room keeps the last frame's pixels: the event clears them first.
const std::string kDrawCode =
    Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) + Do(Call("draw_rectangle", {Real(2), Real(2), Real(10), Real(10), Bool(false)})) +
    Do(Call("draw_point_colour", {Real(20.5), Real(5.5), Int(0x00FF00)})) + Do(Call("draw_point_colour", {Real(24), Real(5), Int(0x00FF00)})) +
    Do(Call("draw_set_colour", {Int(0xFF0000)})) +
    Do(Call("draw_line", {Real(30.5), Real(2.5), Real(40.5), Real(2.5)})) + Do(Call("draw_primitive_begin", {Int(4)})) +
    Vertex(44, 2, 0x00FFFF) + Vertex(60, 2, 0x00FFFF) + Vertex(60, 10, 0x00FFFF) + Vertex(60, 10, 0x00FFFF) + Vertex(44, 10, 0x00FFFF) +
    Vertex(44, 2, 0x00FFFF) + Do(Call("draw_primitive_end", {})) + Do(Call("draw_set_colour", {Int(0xFFFFFF)})) +
    Do(Call("draw_set_alpha", {Real(0.5)})) + Do(Call("draw_rectangle", {Real(2), Real(20), Real(18), Real(30), Bool(false)})) +
    Do(Call("draw_set_alpha", {Real(1)})) + Do(Call("draw_set_colour", {Int(0x00FF00)})) +
    Do(Call("draw_path", {Int(0), Real(30.5), Real(40.5), Bool(false)})) + Do(Call("draw_sprite", {Int(0), Int(0), Int(30), Int(20)})) +
    "exit.i\n";

// The part from (-10, -10) is the 40 x 40 square at the origin.
const std::string kGuiEndCode = Do(Call("screen_save", {Str("shot.png")})) +
                                Do(Call("screen_save_part", {Str("part.png"), Int(-10), Int(-10), Int(50), Int(50)})) + "exit.i\n";

// Counts steps in $n$; the third ends the game, after two drawn frames.
const std::string kStepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                              "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf done\n"
                              "call.i game_end {imm=0}\npopz.v\n"
                              "done: exit.i\n";

// Path 0 runs 24 pixels to the right of its start; sprite 0 is a 4 x 4 red
// block. One object with Create, Draw, Draw GUI End and Step in a 64 x 48
// room.
void WriteGame(const std::string& path, const std::string& createCode, const std::string& drawCode = kDrawCode,
               const datafile::OptionChunk& options = {})
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, options);
    AddBlockSprite(file, kRed);
    datafile::PathRecord straight;
    straight.points = {{0, 0}, {24, 0}};
    datafile::Paths_AddChunk(file, {straight});
    AddEventObjectRoom(file, {{0, 0, createCode}, {8, 0, drawCode}, {8, 75, kGuiEndCode}, {3, 0, kStepCode}}, kWidth, kHeight);
    file.WriteTo(path);
}

const std::string kCountFromZero = Store("n", Int(0));

bool In(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

// The picture, or 0 where a line's end pixels may go either way.
uint32_t Expected(int x, int y)
{
    if (In(x, y, 2, 2, 10, 10)) return kRed;
    // A point on a pixel's corner lights the pixel right of and below it.
    if ((x == 20 || x == 24) && y == 5) return kGreen;
    if (y == 2 && (x == 30 || x == 39 || x == 40)) return 0;
    if (y == 2 && x > 30 && x < 39) return kBlue;
    if (In(x, y, 44, 2, 60, 10)) return kYellow;
    // White at alpha byte 127 over black.
    if (In(x, y, 2, 20, 18, 30)) return 0xFF7F7F7Fu;
    // The path's six vertices are a quarter of its length apart from
    // (30.5, 40.5), the last at 50.5: the strip stops a step short of the
    // path's end. Its end pixels may go either way.
    if (y == 40 && (x == 30 || x == 50)) return 0;
    if (y == 40 && x > 30 && x < 50) return kGreen;
    // The sprite, point-sampled at its place.
    if (In(x, y, 30, 20, 34, 24)) return kRed;
    return kBlack;
}

class ShapesProgram : public testing::Test {
protected:
    ProgramRun Run(const std::vector<std::string>& options)
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments);
    }
    TempFolder folder;
};

TEST_F(ShapesProgram, TheShapesOfTheDrawEventAreSavedPixelForPixel)
{
    WriteGame(folder.File("game.win"), kCountFromZero + "exit.i\n");
    const ProgramRun run = Run({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Function_Add being called twice"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t expected = Expected(x, y);
            if (expected != 0 && image.At(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << image.At(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    // The part reads the same pixels, opaque.
    Image part;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/part.png"), &part)) << run.output;
    ASSERT_EQ(part.width, 40);
    ASSERT_EQ(part.height, 40);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            if (Expected(x, y) != 0) {
                EXPECT_EQ(part.At(x, y), image.At(x, y)) << x << ", " << y;
            }
            EXPECT_EQ(part.At(x, y) >> 24, 0xFFu) << x << ", " << y;
        }
    }
}

// With the options' primitive-offset flag a filled rectangle reaches one
// pixel further right and down; without it, it covers what it spans.
TEST_F(ShapesProgram, ThePrimitiveOffsetFlagGrowsRectanglesByOnePixel)
{
    const std::string draw = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) +
                             Do(Call("draw_rectangle", {Real(10), Real(10), Real(20), Real(20), Bool(false)})) + "exit.i\n";
    const struct {
        uint64_t flags;
        int end;
    } cases[] = {{0, 20}, {1ull << 35, 21}};
    for (const auto& c : cases) {
        datafile::OptionChunk options;
        options.flags = c.flags;
        WriteGame(folder.File("game.win"), kCountFromZero + "exit.i\n", draw, options);
        const ProgramRun run = Run({});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        const int end = c.end;
        EXPECT_EQ(Image_CountWrong(image, [end](int x, int y) { return In(x, y, 10, 10, end, end) ? kRed : kBlack; }), 0) << c.flags;
    }
}

// Each create code raises one error of a shape built-in, uncaught.
TEST_F(ShapesProgram, ShapeErrorsAreReportedWordForWord)
{
    const struct {
        Expr call;
        const char* message;
    } cases[] = {
        {Call("draw_primitive_begin_texture", {Int(4), Int(5000)}), "Illegal texture supplied."},
        {Call("draw_clear_ext", {Int(0)}), "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {Call("draw_clear_ext", {Undefined(), Real(1)}), "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {Call("draw_clear_depth", {}), "draw_clear_depth() - should be passed a single parameter"},
        {Call("draw_clear_stencil", {Int(1), Int(2)}), "draw_clear_stencil() - should be passed a single parameter"},
        {Call("draw_path", {Int(3), Real(0), Real(0), Bool(true)}), "Trying to drawn non-existing path."},
    };
    for (const auto& c : cases) {
        WriteGame(folder.File("game.win"), kCountFromZero + Do(c.call) + "exit.i\n");
        const ProgramRun run = Run({"-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// The draw state read back through the uncaught report of a thrown array.
TEST_F(ShapesProgram, DrawStateReadsBackAsTheRulesSay)
{
    const std::vector<Expr> values = {
        Call("draw_get_alpha", {}),
        Call("draw_get_circle_precision", {}),
        Call("merge_colour", {Int(0), Int(0xFFFFFF), Real(0.5)}),
        Call("make_colour_rgb", {Int(256), Int(0), Int(0)}),
        Call("colour_get_hue", {Int(0xFF0000)}),
        Call("draw_get_colour", {}),
    };
    const std::string setUp = Do(Call("draw_set_alpha", {Real(0.5)})) + Do(Call("draw_set_circle_precision", {Int(63)})) +
                              Do(Call("draw_set_colour", {Int(0x123456)}));
    WriteGame(folder.File("game.win"), setUp + ThrowValues(values));
    const ProgramRun run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[ 0.50,60,8421504,256,170,1193046 ]"), std::string::npos) << run.output;
}

// A part that is not a number counts as 0, like any part below the range:
// a NaN saturation gives the grey of the value, not a colour of the hue.
TEST_F(ShapesProgram, HsvColoursReadANaNPartAsZero)
{
    const Expr nan = Real(std::nan(""));
    const struct {
        Expr hue, saturation, value;
        const char* colour;
    } cases[] = {
        {Real(255), Real(255), Real(255), "255"}, // hue 255 is 360 degrees: red
        {nan, Real(255), Real(255), "255"},
        {Real(85), nan, Real(255), "16777215"},
        {Real(85), Real(255), nan, "0"},
        {Real(-40), Real(255), Real(255), "255"},
    };
    for (const auto& c : cases) {
        WriteGame(folder.File("game.win"), ThrowValues({Call("make_colour_hsv", {c.hue, c.saturation, c.value})}));
        const ProgramRun run = Run({"-headless"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("[ ") + c.colour + " ]"), std::string::npos) << c.colour << "\n" << run.output;
    }
}

// The draw colour is white once the built-ins are registered, unless the
// options' "@@DrawColour" names another, which game preparation applies.
TEST_F(ShapesProgram, TheOptionsDrawColourIsTheColourAtTheStart)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> constants;
        const char* reading;
    } cases[] = {{{}, "[ 16777215 ]"}, {{{"@@DrawColour", "4278190335"}}, "[ 255 ]"}};
    for (const auto& c : cases) {
        datafile::OptionChunk options;
        options.constants = c.constants;
        WriteGame(folder.File("game.win"), ThrowValues({Call("draw_get_colour", {})}), kDrawCode, options);
        const ProgramRun run = Run({"-headless"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.reading), std::string::npos) << run.output;
    }
}

// A restart puts back the default colour at full alpha; the globals
// outlive it, so the second start sees that it is the second. The restart
// is taken at the end of the first step, so frames must run.
TEST_F(ShapesProgram, ARestartPutsTheDrawColourAndAlphaBack)
{
    const std::string create = "push.s \"restarted\"\nconv.s.v\ncall.i variable_global_exists {imm=1}\nconv.v.b\nbt second\n" +
                               Store("restarted", Int(1)) + kCountFromZero + Do(Call("draw_set_alpha", {Real(0.5)})) +
                               Do(Call("draw_set_colour", {Int(0x00FF00)})) + Do(Call("game_restart", {})) + "exit.i\n" +
                               "second: " + ThrowValues({Call("draw_get_alpha", {}), Call("draw_get_colour", {})});
    WriteGame(folder.File("game.win"), create);
    const ProgramRun run = Run({});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[ 1,16777215 ]"), std::string::npos) << run.output;
}

// Without frames there is no device to draw on: shapes, primitives and
// clears made in Create go nowhere, and the game still ends cleanly.
TEST_F(ShapesProgram, DrawingWithoutADeviceDoesNothing)
{
    const std::string create = kCountFromZero + Do(Call("draw_rectangle", {Real(0), Real(0), Real(8), Real(8), Bool(true)})) +
                               Do(Call("draw_circle", {Real(4), Real(4), Real(3), Bool(false)})) + Do(Call("draw_primitive_begin", {Int(3)})) +
                               Vertex(0, 0, 0) + Vertex(4, 4, 0) + Do(Call("draw_primitive_end", {})) + Do(Call("draw_clear", {Int(0)})) +
                               Do(Call("game_end", {})) + "exit.i\n";
    WriteGame(folder.File("game.win"), create);
    const ProgramRun run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// Every drawing built-in name, as scripts call them.
const char* const kGraphicsNames[] = {
    "display_get_width", "display_get_height", "display_get_frequency", "display_get_orientation", "display_reset", "display_mouse_get_x",
    "display_mouse_get_y", "display_mouse_set", "draw_enable_drawevent", "display_set_windows_alternate_sync", "display_set_ui_visibility",
    "display_set_timing_method", "display_get_timing_method", "display_set_sleep_margin", "display_get_sleep_margin", "window_set_visible",
    "window_get_visible", "window_set_fullscreen", "window_get_fullscreen", "window_set_showicons", "window_get_showicons",
    "window_set_stayontop", "window_get_stayontop", "window_set_sizeable", "window_get_sizeable", "window_set_showborder",
    "window_get_showborder", "window_set_caption", "window_get_caption", "window_set_cursor", "window_get_cursor", "window_set_color",
    "window_set_colour", "window_get_color", "window_get_colour", "window_enable_borderless_fullscreen", "window_get_borderless_fullscreen",
    "window_set_min_width", "window_set_max_width", "window_set_min_height", "window_set_max_height", "window_set_position",
    "window_set_size", "window_set_rectangle", "window_center", "window_default", "window_get_x", "window_get_y", "window_get_width",
    "window_get_height", "window_get_visible_rects", "window_minimise", "window_minimize", "window_restore", "window_mouse_get_x",
    "window_mouse_get_y", "window_mouse_set", "window_mouse_set_locked", "window_mouse_get_locked", "window_mouse_get_delta_x",
    "window_mouse_get_delta_y", "window_view_mouse_get_x", "window_view_mouse_get_y", "window_view_mouse_set", "window_views_mouse_get_x",
    "window_views_mouse_get_y", "window_views_mouse_set", "screen_save", "screen_save_part", "draw_getpixel", "draw_getpixel_ext",
    "draw_set_color", "draw_set_colour", "draw_set_alpha", "draw_get_color", "draw_get_colour", "draw_get_alpha", "make_color_rgb",
    "make_colour_rgb", "make_color_hsv", "make_colour_hsv", "color_get_red", "colour_get_red", "color_get_green", "colour_get_green",
    "color_get_blue", "colour_get_blue", "color_get_hue", "colour_get_hue", "color_get_saturation", "colour_get_saturation",
    "color_get_value", "colour_get_value", "merge_color", "merge_colour", "draw_clear", "draw_clear_alpha", "draw_clear_depth",
    "draw_clear_stencil", "draw_clear_ext", "draw_point", "draw_line", "draw_line_width", "draw_rectangle", "draw_roundrect",
    "draw_roundrect_ext", "draw_triangle", "draw_circle", "draw_ellipse", "draw_arrow", "draw_button", "draw_healthbar", "draw_path",
    "draw_point_color", "draw_point_colour", "draw_line_color", "draw_line_colour", "draw_line_width_color", "draw_line_width_colour",
    "draw_rectangle_color", "draw_rectangle_colour", "draw_roundrect_color", "draw_roundrect_colour", "draw_roundrect_color_ext",
    "draw_roundrect_colour_ext", "draw_triangle_color", "draw_triangle_colour", "draw_circle_color", "draw_circle_colour",
    "draw_ellipse_color", "draw_ellipse_colour", "draw_get_circle_precision", "draw_set_circle_precision", "draw_primitive_begin",
    "draw_primitive_begin_texture", "draw_primitive_end", "draw_vertex", "draw_vertex_color", "draw_vertex_colour", "draw_vertex_texture",
    "draw_vertex_texture_color", "draw_vertex_texture_colour", "sprite_get_uvs", "font_get_uvs", "font_get_info", "font_cache_glyph",
    "sprite_get_texture", "sprite_get_info", "sprite_get_convex_hull", "font_get_texture", "font_enable_sdf", "font_get_sdf_enabled",
    "font_sdf_spread", "font_get_sdf_spread", "font_enable_effects", "texture_get_width", "texture_get_height", "texture_preload",
    "texture_set_priority", "texture_global_scale", "texture_get_uvs", "texturegroup_add", "texturegroup_delete", "draw_get_font",
    "draw_set_font", "draw_get_halign", "draw_set_halign", "draw_get_valign", "draw_set_valign", "string_width", "string_height",
    "string_width_ext", "string_height_ext", "draw_text", "draw_text_ext", "draw_text_transformed", "draw_text_ext_transformed",
    "draw_text_color", "draw_text_colour", "draw_text_transformed_color", "draw_text_transformed_colour", "draw_text_ext_color",
    "draw_text_ext_colour", "draw_text_ext_transformed_color", "draw_text_ext_transformed_colour", "draw_self", "draw_sprite",
    "draw_sprite_ext", "draw_sprite_pos", "draw_sprite_stretched", "draw_sprite_stretched_ext", "draw_sprite_part", "draw_sprite_part_ext",
    "draw_sprite_general", "draw_sprite_tiled", "draw_sprite_tiled_ext", "shader_enable_corner_id", "surface_create", "surface_create_ext",
    "surface_format_is_supported", "surface_get_format", "surface_resize", "surface_free", "surface_exists", "surface_get_width",
    "surface_get_height", "surface_get_texture", "surface_get_texture_depth", "surface_get_target", "surface_get_target_depth",
    "surface_set_target", "surface_get_target_ext", "surface_set_target_ext", "surface_reset_target", "surface_depth_disable",
    "surface_get_depth_disable", "surface_has_depth", "draw_surface", "draw_surface_ext", "draw_surface_stretched",
    "draw_surface_stretched_ext", "draw_surface_part", "draw_surface_part_ext", "draw_surface_general", "draw_surface_tiled",
    "draw_surface_tiled_ext", "surface_save", "surface_save_part", "surface_getpixel", "surface_getpixel_ext", "surface_copy",
    "surface_copy_part", "skeleton_animation_set", "skeleton_animation_get", "skeleton_animation_mix", "skeleton_animation_set_ext",
    "skeleton_animation_get_ext", "skeleton_animation_get_duration", "skeleton_animation_get_frames", "skeleton_animation_clear",
    "skeleton_skin_set", "skeleton_skin_get", "skeleton_skin_create", "skeleton_attachment_set", "skeleton_attachment_get",
    "skeleton_attachment_create", "skeleton_attachment_create_colour", "skeleton_attachment_create_color", "skeleton_attachment_replace",
    "skeleton_attachment_replace_colour", "skeleton_attachment_replace_color", "skeleton_attachment_destroy", "skeleton_attachment_exists",
    "skeleton_collision_draw_set", "skeleton_bone_data_get", "skeleton_bone_data_set", "skeleton_bone_state_get", "skeleton_bone_state_set",
    "draw_skeleton", "draw_skeleton_time", "draw_skeleton_instance", "draw_skeleton_collision", "draw_enable_skeleton_blendmodes",
    "draw_get_enable_skeleton_blendmodes", "draw_enable_skeleton_blend_override", "draw_get_enable_skeleton_blend_override",
    "skeleton_animation_list", "skeleton_skin_list", "skeleton_bone_list", "skeleton_slot_list", "skeleton_slot_data",
    "skeleton_slot_data_instance", "skeleton_slot_colour_set", "skeleton_slot_color_set", "skeleton_slot_colour_get",
    "skeleton_slot_color_get", "skeleton_slot_alpha_get", "skeleton_animation_get_frame", "skeleton_animation_set_frame",
    "skeleton_animation_is_looping", "skeleton_animation_is_finished", "skeleton_animation_get_position", "skeleton_animation_set_position",
    "skeleton_animation_get_event_frames", "skeleton_get_minmax", "skeleton_get_num_bounds", "skeleton_get_bounds", "skeleton_find_slot",
    "draw_enable_swf_aa", "draw_set_swf_aa_level", "draw_get_swf_aa_level", "draw_enable_svg_aa", "draw_set_svg_aa_level",
    "draw_get_svg_aa_level", "vector_sprite_cache_limit", "vector_sprite_cache_prune_fraction", "vector_sprite_cache_prune_age",
    "vector_sprite_cache_get_limit", "vector_sprite_cache_get_prune_fraction", "vector_sprite_cache_get_prune_age",
    "vector_sprite_cache_get_used", "vector_sprite_cache_get_max_used", "vector_sprite_cache_get_oldest_entry_age", "ref_create",
    "dbg_view", "dbg_section", "dbg_slider", "dbg_drop_down", "dbg_watch", "dbg_same_line", "dbg_button", "dbg_text_input", "dbg_checkbox",
    "dbg_colour", "dbg_color", "dbg_text", "dbg_text_separator", "dbg_sprite", "dbg_view_delete", "dbg_view_exists", "dbg_section_delete",
    "dbg_section_exists", "dbg_slider_int", "dbg_add_font_glyphs", "dbg_sprite_button", "dbg_set_view", "dbg_set_section",
    "dbg_control_delete", "dbg_control_exists", "dbg_get_gamepad_input", "is_mouse_over_debug_overlay", "is_keyboard_used_debug_overlay",
};

// A data file that binds every drawing name at load (behind a branch, so
// none runs) starts and ends cleanly: each resolves, none was added twice.
TEST_F(ShapesProgram, EveryDrawingNameResolvesAtLoad)
{
    static_assert(std::size(kGraphicsNames) == 332);
    std::string create = "b bound\n";
    for (const char* name : kGraphicsNames) create += std::string("call.i ") + name + " {imm=0}\npopz.v\n";
    create += "bound: " + kCountFromZero + Do(Call("game_end", {})) + "exit.i\n";
    WriteGame(folder.File("game.win"), create);
    const ProgramRun run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Unable to find function"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Function_Add being called twice"), std::string::npos) << run.output;
}

} // namespace shapes_programs
