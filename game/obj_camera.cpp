// obj_camera: the gameplay camera. It takes view 0 with a camera of its
// own and, each step, frames the player: an eased look-ahead by the
// player's facing and state, fixed framing offsets, a pull towards a near
// point of interest with a zoom-out, a run zoom, a dead zone with per-axis
// smoothing, the shake, and the room's bounds. All smoothing is per step.
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "variable/Variable_BuiltIn.h"

namespace wendrake {

namespace {

// Keeps one camera on the player, carrying its working values in instance variables from step to
// step. Create stores the tuning and starting state, binds a new camera to view 0 and starts on
// the player if there is one. Step then runs in a fixed order: look-ahead, target point, point of
// interest, run zoom, smoothed position, shake, and last the zoomed and clamped view. Later stages
// read what earlier ones stored, such as lah_x or poi_zoom_current, so the order matters. CleanUp
// destroys the camera that Create made.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
// The upper bound is applied last, so if hi is below lo the result is hi. Callers must keep the
// bounds in order.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }
double Sign(double v) { return Greater(v, 0) ? 1 : Less(v, 0) ? -1 : 0; }

bool IsState(const Value& state, const char* name) { return Same(state, Value(StaticText{name})); }

// The eased look-ahead (steps 2 to 6).
void LookAhead(CInstance* self, double moveDir, double vsp, const Value& state)
{
    // A standing player has direction 0, so the last real direction is kept and the view stays
    // ahead of where the player was going.
    if (!Equal(moveDir, 0)) Set(self, var::_last_move_dir, moveDir);
    const double targetX = Real(self, var::_last_move_dir) * Real(self, var::look_ahead_dist_x);
    double targetY = 0;
    // The vertical look-ahead grows with speed and is full at 8 per step. With the Create values,
    // rising at vsp -4 gives -10 * 0.5 = -5, and falling at vsp 4 gives 350 * 0.5 = 175. A wall
    // jump counts as falling, so it gives 0 while still rising.
    if (IsState(state, "AIR_UP")) targetY = -Real(self, var::look_ahead_dist_y_up) * Clamp(-vsp / 8, 0, 1);
    else if (IsState(state, "AIR_DOWN") || IsState(state, "WALL_JUMP")) targetY = Real(self, var::look_ahead_dist_y_down) * Clamp(vsp / 8, 0, 1);
    bool moving = false;
    for (const char* name : {"AIR_UP", "AIR_DOWN", "WALL_SLIDE", "WALL_JUMP", "DASH"}) moving = moving || IsState(state, name);
    // The listed states ease at the normal rate; in others the offset returns to 0 at its own
    // rate, 0.15 against 0.1 from Create.
    const double factorY = moving ? Real(self, var::look_ahead_lerp) : Real(self, var::look_ahead_lerp_return);
    Set(self, var::lah_x, Lerp(Real(self, var::lah_x), targetX, Real(self, var::look_ahead_lerp)));
    Set(self, var::lah_y, Lerp(Real(self, var::lah_y), targetY, factorY));
}

struct Point {
    double x, y;
};

// The point of interest nearest the player within its radius, pulling the
// framing point towards the middle between them (steps 8 to 10).
Point PointsOfInterest(CInstance*& self, CInstance*& other, Point player, Point target)
{
    Set(self, var::poi_active, false);
    const double trigger = Real(self, var::poi_trigger_radius);
    double best = trigger + 1;
    Value chosen;
    // With points self at each point of interest in turn, so the camera is kept here for the calls
    // made inside the loop.
    CInstance* camera = self;
    auto radiusOf = [&](const Value& poi) {
        return Call(camera, other, fn::variable_instance_exists, {poi, Value(StaticText{"poi_radius"})}).Truth()
                   ? GetOn(poi, var::poi_radius, camera, other).Real()
                   : trigger;
    };
    With(self, other, Value(obj::point_of_interest), [&] {
        const Value poi = Get(self, var::id);
        const double r = radiusOf(poi);
        const double d = Call(self, other, fn::point_distance, {player.x, player.y, Real(self, var::x), Real(self, var::y)}).Real();
        // Both tests are strict: a point exactly at its radius is out of range, and of two equally
        // near points the first one visited stays chosen.
        if (Less(d, r) && Less(d, best)) {
            chosen = poi;
            best = d;
        }
    });
    Point framing = target;
    if (!chosen.IsUndefined()) {
        Set(self, var::poi_active, true);
        Set(self, var::poi_focus_x, GetOn(chosen, var::x, self, other));
        Set(self, var::poi_focus_y, GetOn(chosen, var::y, self, other));
        // The division cannot meet a zero radius, since a point is chosen only when its distance
        // is below its radius. At distance 50 of 200, near is 0.75 and s is 0.5625; squaring keeps
        // the pull weak at the rim.
        const double near = 1 - best / radiusOf(chosen);
        const double s = near * near;
        // The pull eases towards at most 0.5, and faster the nearer the player is. For s = 0.5625
        // the goal is 0.28125 and the rate 0.05 * 0.5625 + 0.03 = 0.058125, so the first step from
        // 0 gives about 0.016.
        const double blend = Lerp(Real(self, var::poi_blend), s * 0.5, Real(self, var::poi_blend_lerp) * s + 0.03);
        Set(self, var::poi_blend, blend);
        // A zoom above 1 widens the view: for s = 0.5625 the target is 1 + 0.3 * 0.5625 = 1.16875.
        Set(self, var::poi_zoom_target, 1 + Real(self, var::poi_zoom_out_amount) * s);
        framing = {Lerp(target.x, (player.x + Real(self, var::poi_focus_x)) * 0.5, blend),
                   Lerp(target.y, (player.y + Real(self, var::poi_focus_y)) * 0.5, blend)};
    } else {
        // With no point in range the framing is the plain target. The blend still decays by 5% a
        // step, so a point found again soon resumes from what is left.
        Set(self, var::poi_blend, Lerp(Real(self, var::poi_blend), 0, 0.05));
        Set(self, var::poi_zoom_target, 1);
    }
    Set(self, var::poi_zoom_current, Lerp(Real(self, var::poi_zoom_current), Real(self, var::poi_zoom_target), Real(self, var::poi_zoom_lerp)));
    return framing;
}

// What is left outside the dead zone, along one axis.
double PastDeadZone(double d, double zone) { return Greater(std::abs(d), zone) ? d - Sign(d) * zone : 0; }

// Shaking while the energy is above 0.5: offsets from three phases, then
// decay; at rest the offsets ease out and the timer restarts.
void ShakeUpdate(CInstance* self, CInstance* other)
{
    const double intensity = Real(self, var::shake_intensity);
    // Snapping to 0 here ends the decay, which by multiplication alone would go on shrinking
    // without settling.
    if (!Greater(intensity, 0.5)) {
        Set(self, var::shake_intensity, 0);
        Set(self, var::shake_offset_x, Lerp(Real(self, var::shake_offset_x), 0, 0.3));
        Set(self, var::shake_offset_y, Lerp(Real(self, var::shake_offset_y), 0, 0.3));
        Set(self, var::shake_timer, 0);
        return;
    }
    Add(self, var::shake_timer, 1);
    const double phase = Real(self, var::shake_timer) * Real(self, var::shake_frequency);
    // Three different multipliers keep the waves out of step with each other, so the motion does
    // not look like a simple circle. The angles are in degrees, as dsin and dcos expect.
    const double a1 = phase * 57.3, a2 = phase * 97.3, a3 = phase * 143.7;
    auto dsin = [&](double a) { return Call(self, other, fn::dsin, {a}).Real(); };
    auto dcos = [&](double a) { return Call(self, other, fn::dcos, {a}).Real(); };
    // Each axis adds a second wave at 0.4 strength, so an offset can reach at most 1.4 times the
    // intensity: 14 for an intensity of 10.
    Set(self, var::shake_offset_x, dsin(a1) * intensity + dsin(a3 + 90) * intensity * 0.4);
    Set(self, var::shake_offset_y, dcos(a2) * intensity + dcos(a1 + 45) * intensity * 0.4);
    // The decay comes after the offsets, so the first step shakes at full strength. At 0.88 a
    // step, an intensity of 10 drops below 0.5 after 24 steps.
    Set(self, var::shake_intensity, intensity * Real(self, var::shake_decay));
}

} // namespace

void Camera_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_camera_Create_0", 1);
    Call(self, other, fn::display_set_gui_size, {720, 405});
    Call(self, other, fn::window_set_size, {1920, 1080});
    Call(self, other, fn::window_center);
    frame.Line(5);
    const std::pair<const NameSlotRecord*, Value> initial[] = {
        {&var::cam_lerp_x, 0.05},
        {&var::cam_lerp_y, 0.1},
        {&var::dead_zone_x, 30},
        {&var::dead_zone_y, 20},
        {&var::look_ahead_dist_x, 70},
        {&var::look_ahead_dist_y_up, 10},
        {&var::look_ahead_dist_y_down, 350},
        {&var::look_ahead_lerp, 0.1},
        {&var::look_ahead_lerp_return, 0.15},
        {&var::cam_view_w, 720},
        {&var::cam_view_h, 405},
        {&var::poi_trigger_radius, 200},
        {&var::poi_zoom_out_amount, 0.3},
        {&var::poi_zoom_lerp, 0.04},
        {&var::poi_blend_lerp, 0.05},
        {&var::shake_decay, 0.88},
        {&var::shake_frequency, 0.7},
        {&var::cam_x, 0},
        {&var::cam_y, 0},
        {&var::cam_offset_y, -70},
        {&var::cam_offset_x, 150},
        {&var::lah_x, 0},
        {&var::lah_y, 0},
        {&var::_last_move_dir, 1},
        {&var::run_zoom_amount, 0.5},
        {&var::run_zoom_lerp, 0.01},
        {&var::run_zoom_current, 1},
        {&var::poi_active, false},
        {&var::poi_focus_x, 0},
        {&var::poi_focus_y, 0},
        {&var::poi_blend, 0},
        {&var::poi_zoom_current, 1},
        {&var::poi_zoom_target, 1},
        {&var::total_zoom, 1},
        {&var::shake_intensity, 0},
        {&var::shake_timer, 0},
        {&var::shake_offset_x, 0},
        {&var::shake_offset_y, 0},
    };
    for (const auto& [variable, value] : initial) Set(self, *variable, value);
    frame.Line(45);
    // If the room already has views enabled, both flags are left as they are.
    if (!GetBuiltin(self, var::view_enabled).Truth()) {
        Value on(true);
        Variable_BuiltIn_Set(self, var::view_enabled.id, ARRAY_INDEX_NONE, &on.v);
        Variable_BuiltIn_Set(self, var::view_visible.id, 0, &on.v);
    }
    Value camera = Call(self, other, fn::camera_create);
    Set(self, var::cam_id, camera);
    Variable_BuiltIn_Set(self, var::view_camera.id, 0, &camera.v);
    frame.Line(52);
    const Value player = Call(self, other, fn::instance_find, {obj::player, 0});
    // Starting on the player avoids a slow pan in from (0, 0).
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    Set(self, var::cam_x, GetOn(player, var::x, self, other));
    Set(self, var::cam_y, GetOn(player, var::y, self, other));
}

void Camera_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_camera_Step_0", 1);
    const Value player = Call(self, other, fn::instance_find, {obj::player, 0});
    // Without a player nothing below runs, so the view stays where it was last put and any shake
    // is paused.
    if (!Call(self, other, fn::instance_exists, {player}).Truth()) return;
    frame.Line(4);
    const Point p = {GetOn(player, var::x, self, other).Real(), GetOn(player, var::y, self, other).Real()};
    const double moveDir = GetOn(player, var::move_dir, self, other).Real(), vsp = GetOn(player, var::vsp, self, other).Real();
    const Value state = GetOn(player, var::state, self, other);
    LookAhead(self, moveDir, vsp, state);

    frame.Line(30);
    // On a wall slide the view shifts away from the last direction, by 35 when lah_x is 70, and
    // drops the fixed offsets. Otherwise cam_offset_x counts only while moving: running right with
    // the look-ahead full frames 70 + 150 = 220 ahead, standing only 70.
    const Point target = IsState(state, "WALL_SLIDE")
                             ? Point{p.x - Real(self, var::lah_x) / 2, p.y}
                             : Point{p.x + Real(self, var::lah_x) + Real(self, var::cam_offset_x) * moveDir, p.y + Real(self, var::lah_y) + Real(self, var::cam_offset_y)};
    const Point framing = PointsOfInterest(self, other, p, target);

    frame.Line(60);
    const bool running = !Equal(moveDir, 0);
    const double runTarget = running ? 1 + Real(self, var::run_zoom_amount) : 1;
    // Zooming back in after a run is twice as fast as zooming out: 0.02 a step against 0.01.
    const double runFactor = Real(self, var::run_zoom_lerp) * (running ? 1 : 2);
    Set(self, var::run_zoom_current, Lerp(Real(self, var::run_zoom_current), runTarget, runFactor));
    const double camX = Real(self, var::cam_x), camY = Real(self, var::cam_y);
    // Only the part beyond the dead zone is followed. With the framing point 50 to the right and a
    // zone of 30, 20 is left, and at 0.05 the camera moves 1 this step.
    Set(self, var::cam_x, Lerp(camX, camX + PastDeadZone(framing.x - camX, Real(self, var::dead_zone_x)), Real(self, var::cam_lerp_x)));
    Set(self, var::cam_y, Lerp(camY, camY + PastDeadZone(framing.y - camY, Real(self, var::dead_zone_y)), Real(self, var::cam_lerp_y)));

    frame.Line(70);
    ShakeUpdate(self, other);
    const double zoom = Real(self, var::poi_zoom_current) * Real(self, var::run_zoom_current);
    Set(self, var::total_zoom, zoom);
    // The two zooms multiply, so both can widen the view together. At 1.5 the view is 1080 by
    // 607.5.
    const double w = Real(self, var::cam_view_w) * zoom, h = Real(self, var::cam_view_h) * zoom;
    const double roomW = GetBuiltin(self, var::room_width).Real(), roomH = GetBuiltin(self, var::room_height).Real();
    // The shake is added before the clamp, so it cannot show anything past the room's edge. The
    // max covers a view wider than the room: 600 - 720 would give an upper bound of -120, and with
    // 0 the view stays at the left edge.
    const double x = Clamp(Real(self, var::cam_x) + Real(self, var::shake_offset_x) - w * 0.5, 0, std::max(0.0, roomW - w));
    const double y = Clamp(Real(self, var::cam_y) + Real(self, var::shake_offset_y) - h * 0.5, 0, std::max(0.0, roomH - h));
    const Value camera = Get(self, var::cam_id);
    Call(self, other, fn::camera_set_view_pos, {camera, x, y});
    Call(self, other, fn::camera_set_view_size, {camera, w, h});
}

void Camera_CleanUp(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_camera_CleanUp_0", 1);
    // A camera from camera_create is not freed with its instance, so it has to be destroyed by
    // hand.
    Call(self, other, fn::camera_destroy, {Get(self, var::cam_id)});
}

} // namespace wendrake
