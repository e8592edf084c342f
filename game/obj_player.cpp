// obj_player: the player character's creation, step and the four methods
// its create event binds to it.
#include <cmath>

#include "function/Function_Graphics_Sprite.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Code.h"
#include "game/Wendrake_Scripts.h"
#include "game/Wendrake_Strings.h"

namespace wendrake {

namespace {

// Counted in steps that Player_Step runs to the end. A hit sets 45 and the next step lowers it to
// 44 before testing hazards, so the next hit can land 45 steps later at the earliest.
constexpr int32_t kHurtCooldown = 45;
constexpr double kFallSpeedMax = 12;
constexpr double kParked = -1000; // where pooled and spent spikes wait, outside every room
// Spawns go round the pool in turn, so the eleventh takes back the spike used by the first.
constexpr int32_t kSpikePoolSize = 10;
constexpr double kDiagonal = 0.7071; // a diagonal dash's components: as fast as a straight one

Value TileMap(CInstance* self, CInstance* other, const Value& layer) { return Call(self, other, fn::layer_tilemap_get_id, {layer}); }

bool Held(CInstance* self, CInstance* other, int32_t first, int32_t second)
{
    return Call(self, other, fn::keyboard_check, {first}).Truth() || Call(self, other, fn::keyboard_check, {second}).Truth();
}
bool Pressed(CInstance* self, CInstance* other, int32_t key) { return Call(self, other, fn::keyboard_check_pressed, {key}).Truth(); }
bool Button(CInstance* self, CInstance* other, int32_t button) { return Call(self, other, fn::mouse_check_button, {button}).Truth(); }
bool Exists(CInstance* self, CInstance* other, const Value& what) { return Call(self, other, fn::instance_exists, {what}).Truth(); }
bool Meeting(CInstance* self, CInstance* other, double x, double y, const Value& what)
{
    return Call(self, other, fn::place_meeting, {x, y, what}).Truth();
}

// self.scr_player_get_damage(amount), looked up on the instance when called.
void Hurt(CInstance* self, CInstance* other, const Value& amount)
{
    CallMethod(self, other, Get(self, var::scr_player_get_damage), {amount});
}

// The camera instance's own x and y. Its view follows cam_x and cam_y, so
// after a respawn the view glides to the checkpoint under the death
// effect's picture, which was taken where the player died.
void MoveCameraTo(CInstance* self, CInstance* other, const Value& x, const Value& y)
{
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (!Exists(self, other, camera)) return;
    SetOn(camera, var::x, x);
    SetOn(camera, var::y, y);
}

// Step items 12 to 18: every hazard through the damage method, in order.
void TakeHazards(CInstance* self, CInstance* other, StackFrameGuard& frame)
{
    // Read once, after the move. A killing hit can send the player to a checkpoint, and the later
    // tests here still use the place of contact.
    const double x = Real(self, var::x), y = Real(self, var::y);
    frame.Line(40);
    // The first hit to land starts the cooldown that refuses the rest, so the order of these tests
    // decides which amount is taken when hazards overlap.
    if (Meeting(self, other, x, y, Get(self, var::spikes_tilemap))) Hurt(self, other, 10);
    frame.Line(43);
    const Value spike = Call(self, other, fn::instance_place, {x, y, obj::cursed_spike});
    // A spike that has been placed but is not active yet passes harmlessly. The noone test has to
    // come first, since the flag is read from the spike.
    if (!IsNoone(spike) && GetOn(spike, var::is_active, self, other).Truth()) {
        Hurt(self, other, GetOn(spike, var::damage, self, other));
        // The ring is placed at the spike's own position, so it has to be created before the spike
        // is moved away.
        Call(self, other, fn::effect_create_depth,
             {GetOn(spike, var::depth, self, other), kEffectRing, GetOn(spike, var::x, self, other), GetOn(spike, var::y, self, other), 0, 128});
        // The spike is used up by the touch even when the damage method refuses the hit. It is
        // parked, not destroyed, so the pool's reference stays good for a later spawn.
        SetOn(spike, var::x, kParked);
        SetOn(spike, var::y, kParked);
        SetOn(spike, var::is_active, false);
    }
    frame.Line(52);
    const Value sword = Call(self, other, fn::instance_place, {x, y, obj::cursed_sword});
    if (!IsNoone(sword) && Same(GetOn(sword, var::state, self, other), str::FLY)) {
        // Dropping the dash protection first lets a flying sword hit through a dash, though the
        // hurt cooldown still stops it. The next step raises the flag again if dash_invul_timer is
        // still running.
        Set(self, var::is_dashing_invulnerable, false);
        Hurt(self, other, GetOn(sword, var::damage, self, other));
    }
}

void TakeEnemyContact(CInstance* self, CInstance* other)
{
    // The position is read afresh here, so a player just moved to a checkpoint is tested at the
    // new place.
    const Value enemy = Call(self, other, fn::instance_place, {Get(self, var::x), Get(self, var::y), obj::enemy_parent});
    if (IsNoone(enemy)) return;
    const Value object = GetOn(enemy, var::object_index, self, other);
    // Touching the boss, or any object descended from it, does no contact damage here. Both tests
    // are needed, since an object is not its own ancestor.
    const bool bossPart = Equal(object.Real(), obj::boss) || Call(self, other, fn::object_is_ancestor, {object, obj::boss}).Truth();
    if (bossPart) return;
    const Value state = GetOn(enemy, var::state, self, other);
    // An enemy that is dying or reeling from a hit does not hurt by touch.
    if (Same(state, str::death) || Same(state, str::hurt)) return;
    Hurt(self, other, GetOn(enemy, var::dmg, self, other));
}

// The whole bounding box has to be past an edge. The comparisons are strict, so in a room 720 wide
// a left side at 720 is still inside and 721 is out.
bool OutsideRoom(CInstance* self)
{
    return Less(Real(self, var::bbox_right), 0) || Greater(Real(self, var::bbox_left), GetBuiltin(self, var::room_width).Real()) ||
           Less(Real(self, var::bbox_bottom), 0) || Greater(Real(self, var::bbox_top), GetBuiltin(self, var::room_height).Real());
}

} // namespace

void Player_PreCreate(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_PreCreate_0", 1);
    // The parent's event runs first, so the value set below wins over one the parent may set.
    // Player_Create reads it to decide on the spike pool, so it must be there before creation.
    Call(self, other, fn::event_inherited);
    frame.Line(2);
    Set(self, var::is_cursed, true);
}

// Runs at creation for a cursed player, or at the first switch to cursed. Player_Step tests only
// for spike_pool to learn whether this was done, so the array, the index and the method must be
// set up together.
void Player_BuildSpikePool(CInstance* self, CInstance* other)
{
    Set(self, var::spike_pool_size, kSpikePoolSize);
    Set(self, var::spike_pool, Call(self, other, fn::array_create, {Get(self, var::spike_pool_size)}));
    Set(self, var::spike_pool_index, 0);
    for (int32_t i = 0; Less(i, Real(self, var::spike_pool_size)); ++i) {
        // The spikes are made far outside the room, so they touch nothing until a spawn brings
        // them in.
        const Value spike = Call(self, other, fn::instance_create_layer, {kParked, kParked, str::Instances, obj::cursed_spike});
        SetOn(spike, var::is_in_pool, true);
        Set(self, var::spike_pool, spike, i);
    }
    Set(self, var::scr_spawn_spike_from_pool, Method(Player_SpawnSpikeFromPool, self));
}

void Player_Create(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_Create_0", 1);
    Set(self, var::move_spd, 2.5);
    Set(self, var::jump_spd, 4);
    Set(self, var::wall_jump_spd, 3);
    Set(self, var::grv, 0.15);
    // Kept because Player_Step brings a player who leaves the room back to this point.
    Set(self, var::room_start_x, Get(self, var::x));
    Set(self, var::room_start_y, Get(self, var::y));
    Set(self, var::hsp, 0);
    Set(self, var::vsp, 0);
    Set(self, var::move_dir, 0);
    Set(self, var::facing, 1);

    frame.Line(12);
    Set(self, var::part_steps, Call(self, other, fn::part_system_create));
    Set(self, var::part_hit_dash, Call(self, other, fn::part_system_create));
    Set(self, var::part_trail_type, Call(self, other, fn::part_type_create));
    const Value trail = Get(self, var::part_trail_type);
    // Trail particles fade from 0.7 to nothing over a life of 30 to 50 steps.
    Call(self, other, fn::part_type_alpha2, {trail, 0.7, 0});
    Call(self, other, fn::part_type_life, {trail, 30, 50});
    Call(self, other, fn::part_type_color1, {trail, 128});
    // A greater depth is drawn earlier, so one more than the player's own puts the step particles
    // behind the player.
    Call(self, other, fn::part_system_depth, {Get(self, var::part_steps), Real(self, var::depth) + 1});

    frame.Line(20);
    Set(self, var::can_double_jump, false);
    Set(self, var::player_hp_max, 100);
    Set(self, var::player_hp, Get(self, var::player_hp_max));
    Set(self, var::player_hurt_cooldown, 0);
    // The plain combo has two sprites and the cursed one three, so a combo index valid for one
    // array can be past the end of the other.
    Set(self, var::spr_player_attack_combo, Array({spr::player_attack_1, spr::player_attack_2}));
    Set(self, var::spr_player_cursed_attack_combo, Array({spr::player_cursed_attack_1, spr::player_cursed_attack_2, spr::player_cursed_attack_3}));
    Set(self, var::attack_combo_index, 0);
    Set(self, var::has_hit_enemy, false);

    frame.Line(30);
    Set(self, var::can_dash, true);
    Set(self, var::dash_spd, 8);
    Set(self, var::dash_duration, 12);
    Set(self, var::dash_duration_cursed, 20);
    Set(self, var::dash_cooldown_max, 60);
    Set(self, var::dash_timer, 0);
    Set(self, var::dash_cooldown, 0);
    Set(self, var::dash_dir_x, 0);
    Set(self, var::dash_dir_y, 0);
    Set(self, var::dash_dmg, 1);
    Set(self, var::is_dashing_invulnerable, false);
    Set(self, var::dash_invul_timer, 0);
    Set(self, var::dash_invulnerability_post, 20);

    frame.Line(45);
    Set(self, var::scr_player_get_damage, Method(Player_GetDamage, self));
    Set(self, var::scr_player_heal, Method(Player_Heal, self));

    frame.Line(60);
    // This list includes the spike tiles, while all_collisions below leaves them out and adds
    // obj::solid_rect. The move uses all_collisions, so spike tiles do not stop the player: they
    // are entered, and TakeHazards finds the overlap.
    Set(self, var::collision_tilemap,
        Array({TileMap(self, other, str::Tiles_Collision_2), TileMap(self, other, str::Tiles_Collision), TileMap(self, other, str::Tiles_Spikes)}));
    Set(self, var::spikes_tilemap, Array({TileMap(self, other, str::Tiles_Spikes)}));
    Set(self, var::all_collisions, Array({TileMap(self, other, str::Tiles_Collision_2), TileMap(self, other, str::Tiles_Collision), obj::solid_rect}));

    frame.Line(70);
    Set(self, var::state, str::IDLE);
    Set(self, var::state_timer, 0);
    Set(self, var::coyote_time_max, 15);
    Set(self, var::coyote_timer, 0);
    Set(self, var::set_sprites, Method(Player_SetSprites, self));
    frame.Line(76);
    // The bound methods, speeds, timers and collision lists are set above, so they are in place
    // when the first state change runs.
    CallScript(PlayerChangeState, self, other, {str::IDLE});

    frame.Line(80);
    // An uncursed player gets no pool here; Player_Step builds it if the curse is switched on
    // later.
    if (Truth(self, var::is_cursed)) Player_BuildSpikePool(self, other);
    frame.Line(90);
    Set(self, var::movement_history, Array({}));
    Set(self, var::record_movement, false);
}

void Player_Step(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_Step_0", 1);
    // Returning this early freezes everything in the step: keys, cooldowns, gravity and hazards. A
    // player put back at a checkpoint therefore waits until the death effect is gone.
    if (Exists(self, other, obj::dialogue_manager) || Exists(self, other, obj::player_death_shatter)) return;
    if (GetGlobal(var::pause).Truth()) return;

    frame.Line(5);
    const bool left = Held(self, other, 37, 65), right = Held(self, other, 39, 68);
    const bool up = Held(self, other, 38, 87), down = Held(self, other, 40, 83);
    // Jump and dash count only in the step the key goes down, and cling for as long as it is held.
    // Attack mixes the two: its key counts once, its mouse button while held.
    Set(self, var::key_jump, Call(self, other, fn::keyboard_check_pressed, {32}));
    Set(self, var::key_attack, Pressed(self, other, 90) || Button(self, other, 1));
    Set(self, var::key_dash, Pressed(self, other, 67) || Pressed(self, other, 16));
    Set(self, var::key_cling, Call(self, other, fn::keyboard_check, {88}).Truth() || Button(self, other, 2));
    // Opposite keys held together cancel to 0, so the player neither turns nor gets a direction
    // from them.
    const int32_t moveDir = int32_t(right) - int32_t(left);
    Set(self, var::move_dir, moveDir);

    frame.Line(15);
    if (Greater(Real(self, var::player_hurt_cooldown), 0)) Add(self, var::player_hurt_cooldown, -1);
    // The flag is worked out anew in each step from the timer, so a timer of 20 raises it in the
    // next twenty steps and the one after clears it.
    if (Greater(Real(self, var::dash_invul_timer), 0)) {
        Add(self, var::dash_invul_timer, -1);
        Set(self, var::is_dashing_invulnerable, true);
    } else {
        Set(self, var::is_dashing_invulnerable, false);
    }

    frame.Line(22);
    if (Truth(self, var::key_dash)) {
        // Y grows downwards, so up gives -1. Right and up give 0.7071 and -0.7071, which at a dash
        // speed of 8 is about 5.66 on each axis. With no direction held the dash goes the way the
        // player faces.
        double dx = int32_t(right) - int32_t(left), dy = int32_t(down) - int32_t(up);
        if (dx == 0 && dy == 0) dx = Real(self, var::facing);
        else if (dx != 0 && dy != 0) {
            dx *= kDiagonal;
            dy *= kDiagonal;
        }
        Set(self, var::dash_dir_x, dx);
        Set(self, var::dash_dir_y, dy);
    }
    // Facing and gravity both use this one reading. A hit or the state step can change the state
    // later, so the room check at the end reads it again.
    const Value state = Get(self, var::state);
    // In the wall states and the dash the held direction does not turn the player, so the sprite
    // keeps the side it had.
    if (moveDir != 0 && !Same(state, str::WALL_SLIDE) && !Same(state, str::WALL_JUMP) && !Same(state, str::DASH)) {
        Set(self, var::facing, moveDir);
        Set(self, var::image_xscale, Get(self, var::facing));
    }
    if (Greater(Real(self, var::dash_cooldown), 0)) Add(self, var::dash_cooldown, -1);

    frame.Line(32);
    // Dashing and clinging are free of gravity. Elsewhere 0.15 a step takes a fall from rest to
    // the cap of 12 in 80 steps.
    if (!Same(state, str::DASH) && !Same(state, str::WALL_CLING)) {
        Add(self, var::vsp, Real(self, var::grv));
        if (Greater(Real(self, var::vsp), kFallSpeedMax)) Set(self, var::vsp, kFallSpeedMax);
    }
    // The speeds the move was made with are kept, so the wall and ceiling tests below judge that
    // move whatever a hit has changed in between.
    const double oldVsp = Real(self, var::vsp), oldHsp = Real(self, var::hsp);
    frame.Line(36);
    // The call moves the instance but leaves hsp and vsp as they were, which is why the tests
    // below have to stop the speed at a ceiling, wall or floor.
    Call(self, other, fn::move_and_collide, {Get(self, var::hsp), Get(self, var::vsp), Get(self, var::all_collisions)});

    TakeHazards(self, other, frame);

    frame.Line(58);
    const Value collisions = Get(self, var::all_collisions);
    // Read again after the hazards, since a killing hit may have moved the player to a checkpoint.
    const double x = Real(self, var::x), y = Real(self, var::y);
    if (Less(oldVsp, 0) && Meeting(self, other, x, y - 1, collisions)) Set(self, var::vsp, 0);
    // Probes one pixel in the direction of travel: a speed of -2.5 gives a sign of -1 and tests x
    // - 1.
    if (!Equal(oldHsp, 0) && Meeting(self, other, x + Call(self, other, fn::sign, {oldHsp}).Real(), y, collisions)) Set(self, var::hsp, 0);
    // Ground counts from 5 pixels above it, so small gaps below the feet do not make the player
    // airborne.
    const bool onGround = Meeting(self, other, x, y + 5, collisions);
    // The speed test protects a jump from the wide probe: a vsp of -4 becomes -3.85 after gravity,
    // the player is still within 5 pixels of the floor, and without the test the rise would be
    // zeroed.
    if (onGround && GreaterEqual(Real(self, var::vsp), 0)) {
        Set(self, var::vsp, 0);
        // Refilled in each grounded step and counted down off the ground, which leaves 15 steps
        // after walking off an edge.
        Set(self, var::coyote_timer, Get(self, var::coyote_time_max));
    } else if (Greater(Real(self, var::coyote_timer), 0)) {
        Add(self, var::coyote_timer, -1);
    }

    frame.Line(70);
    TakeEnemyContact(self, other);
    frame.Line(78);
    // Runs after the move, the speed corrections and the contacts, so the state code works with
    // settled values. onGround is also true while rising within 5 pixels of the floor.
    CallScript(PlayerStateStep, self, other, {onGround});

    frame.Line(80);
    if (Pressed(self, other, 80)) {
        Set(self, var::is_cursed, !Truth(self, var::is_cursed));
        // A player made uncursed has no pool, and every cursed jump calls
        // the pool's method: build it on the switch, as creation does.
        if (Truth(self, var::is_cursed) && !Call(self, other, fn::variable_instance_exists, {Get(self, var::id), str::spike_pool}).Truth())
            Player_BuildSpikePool(self, other);
    }

    frame.Line(84);
    if (Truth(self, var::record_movement)) {
        // current_time is in milliseconds, so the sample carries seconds.
        const Value seconds = GetBuiltin(self, var::current_time).Real() / 1000;
        const Value sample = Construct(Struct_MovementSample, self, other,
                                       {Get(self, var::x), Get(self, var::y), Get(self, var::sprite_index), Get(self, var::image_index),
                                        Get(self, var::image_xscale), seconds});
        Call(self, other, fn::array_push, {Get(self, var::movement_history), sample});
    }

    frame.Line(90);
    if (OutsideRoom(self)) {
        Set(self, var::x, Get(self, var::room_start_x));
        Set(self, var::y, Get(self, var::room_start_y));
        Set(self, var::hsp, 0);
        Set(self, var::vsp, 0);
        // The state is read afresh, and a player already idle is not put through the change again.
        // Leaving the room costs no health here.
        if (!Same(Get(self, var::state), str::IDLE)) CallScript(PlayerChangeState, self, other, {str::IDLE});
        MoveCameraTo(self, other, Get(self, var::room_start_x), Get(self, var::room_start_y));
    }
}

// ---- drawing -----------------------------------------------------------------------

namespace {

constexpr uint32_t kTint = 12632256; // light grey: the player is never drawn untinted
constexpr uint32_t kHurtTint = 255;
constexpr double kHurtAlpha = 0.75;
constexpr double kHurtShownAbove = 4; // the protection's last steps show no red

// A mirrored sprite turns by the opposite direction, so its front follows
// the dash in both facings.
double DashAngle(CInstance* self, CInstance* other)
{
    const double dx = Real(self, var::dash_dir_x), dy = Real(self, var::dash_dir_y);
    // Only a dash with a direction turns the sprite; in other states the last dash direction is
    // still stored and has to be ignored.
    if (!Same(Get(self, var::state), str::DASH) || (Equal(dx, 0) && Equal(dy, 0))) return 0;
    const double dir = Call(self, other, fn::point_direction, {0, 0, dx, dy}).Real();
    // A dash to the left has direction 180, and 180 less 180 leaves the mirrored sprite level. Up
    // and to the left, 135 becomes -45.
    return Equal(Real(self, var::image_xscale), -1) ? dir - 180 : dir;
}

} // namespace

void Player_Draw(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_Draw_0", 1);
    const double angle = DashAngle(self, other);
    frame.Line(10);
    const double cooldown = Real(self, var::player_hurt_cooldown);
    // After a hit the red shows while the cooldown runs from 45 down to 5, and a protected dash
    // hides it.
    const bool hurt = Greater(cooldown, 0) && !Truth(self, var::is_dashing_invulnerable) && Greater(cooldown, kHurtShownAbove);
    // Tint and alpha are chosen here and passed in, so setting image_blend or image_alpha on the
    // player has no effect on this draw.
    F_DrawSpriteExt_Direct(self, int32_t(Real(self, var::sprite_index)), float(Real(self, var::image_index)), float(Real(self, var::x)),
                           float(Real(self, var::y)), float(Real(self, var::image_xscale)), float(Real(self, var::image_yscale)), float(angle),
                           hurt ? kHurtTint : kTint, float(hurt ? kHurtAlpha : 1.0));
}

// The bar sits in the view's top-left corner; its offsets and size grow
// with the zoom, as the view does, so it keeps its place on the screen.
void Player_DrawEnd(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_Draw_73", 1);
    const Value camera = Call(self, other, fn::instance_find, {obj::camera, 0});
    if (!Exists(self, other, camera)) return;
    frame.Line(3);
    const Value view = GetOn(camera, var::cam_id, self, other);
    const double vx = Call(self, other, fn::camera_get_view_x, {view}).Real(), vy = Call(self, other, fn::camera_get_view_y, {view}).Real();
    const double zoom = GetOn(camera, var::poi_zoom_current, self, other).Real() * GetOn(camera, var::run_zoom_current, self, other).Real();
    // At zoom 0.8 the offsets are 20 and 36 and the bar is 96 by 12 in room units.
    const double x1 = vx + 25 * zoom, y1 = vy + 45 * zoom;
    // The bar takes its amount as a percentage, so health is scaled by its maximum: 30 of 120
    // gives 25.
    const double amount = Real(self, var::player_hp) / Real(self, var::player_hp_max) * 100;
    Call(self, other, fn::draw_healthbar, {x1, y1, x1 + 120 * zoom, y1 + 15 * zoom, amount, 128, 0, 32768, 0, true, true});
}

// ---- the methods: self is the player whoever calls them ----------------------------

RValue* Player_GetDamage(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@1873@qnl_Object_obj_player_Create_0", 1);
    ResultUndefined(result);
    // A refused hit leaves no trace: no sound, no shake and no new cooldown, so staying in a
    // hazard does not prolong the protection.
    if (Greater(Real(self, var::player_hurt_cooldown), 0) || Truth(self, var::is_dashing_invulnerable)) return &result;
    frame.Line(3);
    PlayOneOf(self, other, snd::hurt);
    Value health = Get(self, var::player_hp);
    Value_SubAssign(&health.v, &Arg(argc, argv, 0));
    Set(self, var::player_hp, health);
    Set(self, var::player_hurt_cooldown, kHurtCooldown);
    frame.Line(8);
    CallScript(CameraShake, self, other, {6});
    // A hit of 30 at 20 health gives -10, which is raised to 0 so the bar and the death test never
    // see less.
    if (Less(Real(self, var::player_hp), 0)) Set(self, var::player_hp, 0);

    frame.Line(11);
    // While the death effect exists the death is already being handled, so a further killing hit
    // does not start a second one.
    if (Greater(Real(self, var::player_hp), 0) || Exists(self, other, obj::player_death_shatter)) return &result;
    Call(self, other, fn::audio_play_sound, {snd::death, 1, false});
    const Value checkpointRoom = GetGlobal(var::checkpoint_room);
    // A checkpoint_room of -4 means there is none. Only a checkpoint in the current room allows a
    // respawn in place; otherwise the room is loaded again.
    if (!Equal(checkpointRoom.Real(), -4) && Equal(checkpointRoom.Real(), GetBuiltin(self, var::room).Real())) {
        frame.Line(15);
        // The effect is created before the player is moved, because its picture has to show the
        // place of death.
        Call(self, other, fn::instance_create_depth, {0, 0, -9999, obj::player_death_shatter});
        Set(self, var::x, GetGlobal(var::checkpoint_x));
        Set(self, var::y, GetGlobal(var::checkpoint_y));
        Set(self, var::player_hp, Get(self, var::player_hp_max));
        CallScript(PlayerRespawn, self, other);
        MoveCameraTo(self, other, GetGlobal(var::checkpoint_x), GetGlobal(var::checkpoint_y));
        return &result;
    }
    frame.Line(25);
    // The room starts over, so the checkpoint and its lists of surviving enemies and destructibles
    // are dropped before the transition. Left in place, they would describe a run that has ended.
    SetGlobal(var::checkpoint_room, -4);
    SetGlobal(var::checkpoint_x, 0);
    SetGlobal(var::checkpoint_y, 0);
    ForgetGlobalList(var::checkpoint_living_enemies, self, other);
    ForgetGlobalList(var::checkpoint_living_destructibles, self, other);
    // The target is the current room itself, so the transition serves as a restart.
    CallScript(RoomGotoTransition, self, other, {GetBuiltin(self, var::room), str::shatter, 120, Value()});
    return &result;
}

RValue* Player_Heal(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@2950@qnl_Object_obj_player_Create_0", 1);
    ResultUndefined(result);
    const Value id = Get(self, var::id);
    // Without a player_hp variable on the instance the heal does nothing; a missing maximum is
    // taken as 100.
    if (!Call(self, other, fn::variable_instance_exists, {id, str::player_hp}).Truth()) return &result;
    frame.Line(2);
    const Value limit = Call(self, other, fn::variable_instance_exists, {id, str::player_hp_max}).Truth() ? Get(self, var::player_hp_max) : Value(100);
    Value raised = Get(self, var::player_hp);
    Value_AddAssign(&raised.v, &Arg(argc, argv, 0));
    // Healing stops at the maximum: 90 and 25 make 115, and min brings it back to 100.
    Set(self, var::player_hp, Call(self, other, fn::min, {raised, limit}));
    return &result;
}

RValue* Player_SetSprites(CInstance* self, CInstance*, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@3188@qnl_Object_obj_player_Create_0", 1);
    ResultUndefined(result);
    // The caller passes both sprites, the plain one first and the cursed one second, and the curse
    // picks between them at the time of the call.
    const Value chosen = Truth(self, var::is_cursed) ? Value(Arg(argc, argv, 1)) : Value(Arg(argc, argv, 0));
    frame.Line(2);
    // The frame goes back to 0 only when the sprite really changes. Resetting it on each call
    // would hold an animation at its start if a state asks for the same sprite in every step.
    if (!Equal(Real(self, var::sprite_index), chosen.Real())) {
        Set(self, var::sprite_index, chosen);
        Set(self, var::image_index, 0);
    }
    return &result;
}

RValue* Player_SpawnSpikeFromPool(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_anon@3391@qnl_Object_obj_player_Create_0", 1);
    ResultUndefined(result);
    // The arguments are copied before the block below, where self stands for the spike and no
    // longer for the player.
    const Value px(Arg(argc, argv, 0)), py(Arg(argc, argv, 1));
    const Value index = Get(self, var::spike_pool_index);
    const Value spike = Element(Get(self, var::spike_pool), Value_ToInt32(&index.v));
    frame.Line(2);
    // A spike that no longer exists is skipped, but the index still moves on, so one lost spike
    // does not block the pool.
    if (Exists(self, other, spike)) {
        With(self, other, spike, [&] {
            Set(self, var::x, px);
            Set(self, var::y, py.Real() - 15);
            // The spike appears faint and harmless, 15 above the given point, and its alarm 0 is
            // set to 60 steps. TakeHazards ignores it until is_active is true.
            Set(self, var::is_active, false);
            Set(self, var::image_alpha, 0.4);
            Set(self, var::alarm, 60, 0);
        });
    }
    frame.Line(9);
    Value next = Get(self, var::spike_pool_index);
    Value_AddAssignReal(&next.v, 1);
    const Value size = Get(self, var::spike_pool_size);
    // The index wraps at the pool's size: after 9 comes 10, and 10 modulo 10 is 0. The slot is
    // reused even if its spike is still out in the room.
    Value_ModAssign(&next.v, &size.v);
    Set(self, var::spike_pool_index, next);
    return &result;
}

} // namespace wendrake
