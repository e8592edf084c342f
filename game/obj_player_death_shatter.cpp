// obj_player_death_shatter: on its first draw it photographs the screen
// (the application surface and the listed GUI objects) and from then on
// breaks that picture apart through the shatter shader until the respawn.
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "graphics/Graphics_DrawState.h"

namespace wendrake {

namespace {

// Freezes the screen into one surface and draws it through a shader whose progress value climbs
// from 0. Create sets the effect's parameters, looks up the uniform handles and raises
// capture_frame; the first Draw sees that flag, takes the picture and shows it in the same event.
// Step advances progress while the game is not paused and, once it reaches 1, frees the picture,
// calls the respawn script and destroys the instance. The events share their state through
// instance variables, so Create must run before the others. CleanUp frees a picture that Step has
// not already freed.
constexpr int32_t kDrawGuiEvent = 64;
constexpr double kWhite = 16777215;

bool SurfaceExists(CInstance* self, CInstance* other, const Value& surface) { return Call(self, other, fn::surface_exists, {surface}).Truth(); }

// The picture the effect breaks: the application surface at GUI size with
// the GUI of every listed instance over it, then made opaque by writing
// alpha 1 alone.
void Capture(CInstance* self, CInstance* other, const Value& gw, const Value& gh)
{
    // Cleared before anything can fail, so the capture is tried once. If no surface can be made,
    // Draw shows nothing while Step still counts on to the respawn.
    Set(self, var::capture_frame, false);
    Set(self, var::surf_screenshot, Call(self, other, fn::surface_create, {gw, gh}));
    const Value surface = Get(self, var::surf_screenshot);
    if (!SurfaceExists(self, other, surface)) return;
    Call(self, other, fn::surface_set_target, {surface});
    Call(self, other, fn::draw_clear_alpha, {0, 0});
    // With blending off the application surface's pixels replace the cleared ones as they are,
    // whatever their alpha. Blending comes back on for the GUI, whose transparent parts must let
    // the scene through.
    Call(self, other, fn::gpu_set_blendenable, {false});
    const Value application = GetBuiltin(self, var::application_surface);
    if (SurfaceExists(self, other, application)) Call(self, other, fn::draw_surface_stretched, {application, 0, 0, gw, gh});
    Call(self, other, fn::gpu_set_blendenable, {true});
    if (Call(self, other, fn::variable_global_exists, {Value(StaticText{"gui_objects"})}).Truth()) {
        // The list's length is read again on every pass: a GUI event may change it.
        for (int32_t i = 0;; ++i) {
            const Value list = GetGlobal(var::gui_objects);
            // A gui_objects that is not an array counts as length 0, which ends the loop at once.
            const double length = Call(self, other, fn::is_array, {list}).Truth() ? Call(self, other, fn::array_length, {list}).Real() : 0;
            if (!Less(i, length)) break;
            const Value element = Element(list, i);
            if (!Call(self, other, fn::instance_exists, {element}).Truth()) continue;
            With(self, other, element, [&] { Call(self, other, fn::event_perform, {8, kDrawGuiEvent}); });
        }
    }
    Call(self, other, fn::gpu_set_colorwriteenable, {false, false, false, true});
    // Factors one and zero: the new alpha is 1 x 1 + old x 0 = 1, so half-transparent pixels
    // become opaque too. The draw alpha is set to 1 before the rectangle, which takes its alpha
    // from it, because a GUI event may have left another value.
    Call(self, other, fn::gpu_set_blendmode_ext, {2, 1});
    Draw_SetAlpha(1);
    Call(self, other, fn::draw_rectangle_colour, {0, 0, gw, gh, kWhite, kWhite, kWhite, kWhite, false});
    // Blend mode and write mask go back to normal here, or later drawing would change alpha alone.
    Call(self, other, fn::gpu_set_blendmode, {0});
    Call(self, other, fn::gpu_set_colorwriteenable, {true, true, true, true});
    Call(self, other, fn::surface_reset_target);
}

// Uniforms go to the shader that is current, so DrawPicture calls this between shader_set and the
// draw.
void SetUniforms(CInstance* self, CInstance* other, const Value& gw, const Value& gh)
{
    const NameSlotRecord& set = fn::shader_set_uniform_f;
    const Value grid = Get(self, var::p_shatter_grid), epicentre = Get(self, var::p_shatter_epicenter);
    Call(self, other, set, {Get(self, var::u_shat_progress), Get(self, var::progress)});
    Call(self, other, set, {Get(self, var::u_shat_res), gw, gh});
    Call(self, other, set, {Get(self, var::u_shat_grid), Element(grid, 0), Element(grid, 1)});
    Call(self, other, set, {Get(self, var::u_shat_epicenter), Element(epicentre, 0), Element(epicentre, 1)});
    Call(self, other, set,
         {Get(self, var::u_shat_physics), Get(self, var::p_shatter_force), Get(self, var::p_shatter_gravity), Get(self, var::p_shatter_rot_speed)});
    // The angles are kept in degrees and sent in radians: 90 becomes about 1.571 and 270 about
    // 4.712.
    Call(self, other, set,
         {Get(self, var::u_shat_angles), Call(self, other, fn::degtorad, {Get(self, var::p_shatter_jump_angle_deg)}),
          Call(self, other, fn::degtorad, {Get(self, var::p_shatter_gravity_angle_deg)})});
    Call(self, other, set, {Get(self, var::u_shat_crack), Get(self, var::p_shatter_crack_w)});
    Call(self, other, fn::shader_set_uniform_f_array, {Get(self, var::u_shat_highlight), Get(self, var::p_shatter_highlight)});
}

// Over the camera's view when there is a camera, else at (0, 0) at GUI size;
// the depth settings are put back as they were.
void DrawPicture(CInstance* self, CInstance* other, const Value& gw, const Value& gh)
{
    const Value zTest = Call(self, other, fn::gpu_get_ztestenable), zWrite = Call(self, other, fn::gpu_get_zwriteenable);
    Call(self, other, fn::gpu_set_ztestenable, {false});
    Call(self, other, fn::gpu_set_zwriteenable, {false});
    double x = 0, y = 0, width = gw.Real(), height = gh.Real();
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (Call(self, other, fn::instance_exists, {camera}).Truth()) {
        const Value view = GetOn(camera, var::cam_id, self, other);
        x = Call(self, other, fn::camera_get_view_x, {view}).Real();
        y = Call(self, other, fn::camera_get_view_y, {view}).Real();
        // The two zooms multiply: with 1.5 and 0.8 a GUI 640 wide is drawn 640 x 1.2 = 768 wide,
        // starting at the view's corner.
        const double zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
        width = gw.Real() * zoom;
        height = gh.Real() * zoom;
    }
    Call(self, other, fn::shader_set, {shd::shatter});
    SetUniforms(self, other, gw, gh);
    Call(self, other, fn::draw_surface_stretched, {Get(self, var::surf_screenshot), x, y, width, height});
    Call(self, other, fn::shader_reset);
    Call(self, other, fn::gpu_set_ztestenable, {zTest});
    Call(self, other, fn::gpu_set_zwriteenable, {zWrite});
}

// Step and CleanUp both come here; the existence test makes a call without a live surface do
// nothing, as with the -1 that Create stores.
void FreePicture(CInstance* self, CInstance* other)
{
    const Value surface = Get(self, var::surf_screenshot);
    if (SurfaceExists(self, other, surface)) Call(self, other, fn::surface_free, {surface});
}

} // namespace

void DeathShatter_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_death_shatter_Create_0", 1);
    Set(self, var::progress, 0);
    Set(self, var::fade_speed, 0.01);
    Set(self, var::surf_screenshot, -1);
    Set(self, var::capture_frame, true);
    frame.Line(6);
    const std::pair<const NameSlotRecord*, const char*> handles[] = {
        {&var::u_shat_progress, "u_progress"}, {&var::u_shat_res, "u_resolution"},       {&var::u_shat_grid, "u_grid"},
        {&var::u_shat_epicenter, "u_epicenter"}, {&var::u_shat_physics, "u_physics"},    {&var::u_shat_crack, "u_crack_width"},
        {&var::u_shat_highlight, "u_highlight"}, {&var::u_shat_angles, "u_angles"}};
    for (const auto& [member, name] : handles) Set(self, *member, Call(self, other, fn::shader_get_uniform, {shd::shatter, Value(StaticText{name})}));
    frame.Line(15);
    Set(self, var::p_shatter_grid, Array({3, 5}));
    // The middle of the picture, kept when there is no player to aim at.
    Set(self, var::p_shatter_epicenter, Array({0.5, 0.5}));
    Set(self, var::p_shatter_force, 1.4);
    Set(self, var::p_shatter_gravity, 5.5);
    Set(self, var::p_shatter_rot_speed, 1);
    Set(self, var::p_shatter_jump_angle_deg, 90);
    Set(self, var::p_shatter_gravity_angle_deg, 270);
    Set(self, var::p_shatter_crack_w, 0.003);
    Set(self, var::p_shatter_highlight, Array({0.2, 0, 0}));
    frame.Line(25);
    const Value player(obj::player);
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    const Value camera = GetBuiltin(self, var::view_camera, 0);
    const double vx = Call(self, other, fn::camera_get_view_x, {camera}).Real(), vy = Call(self, other, fn::camera_get_view_y, {camera}).Real();
    const double vw = Call(self, other, fn::camera_get_view_width, {camera}).Real(), vh = Call(self, other, fn::camera_get_view_height, {camera}).Real();
    // The player's place in the view as a fraction of the view's size, x into element 0 and y into
    // element 1: x 420 in a view that starts at 100 and is 640 wide gives 320 / 640 = 0.5. Nothing
    // clamps it, so a player outside the view gives a value below 0 or above 1.
    Set(self, var::p_shatter_epicenter, (GetOn(player, var::x, self, other).Real() - vx) / vw, 0);
    Set(self, var::p_shatter_epicenter, (GetOn(player, var::y, self, other).Real() - vy) / vh, 1);
}

void DeathShatter_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_death_shatter_Step_0", 1);
    if (GetGlobal(var::pause).Truth()) return;
    frame.Line(3);
    // At 0.01 a step the effect lasts about 100 unpaused steps.
    Add(self, var::progress, Real(self, var::fade_speed));
    if (Less(Real(self, var::progress), 1)) return;
    FreePicture(self, other);
    CallScript(PlayerRespawn, self, other);
    Call(self, other, fn::instance_destroy);
}

void DeathShatter_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_death_shatter_Draw_0", 1);
    const Value gw = Call(self, other, fn::display_get_gui_width), gh = Call(self, other, fn::display_get_gui_height);
    frame.Line(4);
    if (Truth(self, var::capture_frame)) Capture(self, other, gw, gh);
    frame.Line(30);
    // Surfaces are volatile and can be lost while the effect runs. With capture_frame already
    // cleared the picture is not taken again, and the draw is skipped.
    if (SurfaceExists(self, other, Get(self, var::surf_screenshot))) DrawPicture(self, other, gw, gh);
}

void DeathShatter_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_death_shatter_CleanUp_0", 1);
    FreePicture(self, other);
}

} // namespace wendrake
