// The names the game's compiled code reads and calls, each with the slot the
// load resolves: one record per name, referred to as var::<name> and
// fn::<name>. The lists are the module's variable and built-in records
// (Wendrake_Module.cpp); a name added here is bound at the next load.
#pragma once

#include "code/CompiledModule.h"

// The game's own variables, instance and global alike (the module sorts
// them ignoring case: they take the first slots).
#define WENDRAKE_GAME_VARIABLES(X)                                                                                                  \
    X(_effect_blend) X(g_Blend) X(surf_blend) X(surf_width) X(surf_height) X(clonedcam) X(tempcam) X(CloneCurrCam) X(cleanup)      \
    X(room_end) X(layer_begin) X(layer_end) X(qnAffectsSingleLayerOnly)                                                            \
    X(all_collisions) X(attack_combo_index) X(can_dash) X(can_double_jump) X(checkpoint_living_destructibles)                      \
    X(checkpoint_living_enemies) X(checkpoint_room) X(checkpoint_x) X(checkpoint_y) X(circle_angle) X(circle_angle_spd)            \
    X(circle_center_x) X(circle_center_y) X(circle_radius) X(circle_start_angle) X(collision_tilemap) X(coyote_time_max)            \
    X(coyote_timer) X(damage) X(dash_cooldown) X(dash_cooldown_max) X(dash_dir_x) X(dash_dir_y) X(dash_dmg) X(dash_duration)       \
    X(dash_duration_cursed) X(dash_invul_timer) X(dash_invulnerability_post) X(dash_spd) X(dash_timer) X(dmg) X(facing)             \
    X(fade_speed) X(grv) X(has_hit_enemy) X(hsp) X(image) X(is_active) X(is_cursed) X(is_dashing_invulnerable) X(is_in_pool)       \
    X(jump_spd) X(key_attack) X(key_cling) X(key_dash) X(key_jump) X(light) X(master_volume) X(move_dir) X(move_distance) X(move_speed)     \
    X(move_spd) X(move_type) X(movement_history) X(object) X(part_hit_dash) X(part_steps) X(part_trail_type) X(pause)              \
    X(player_change_state) X(player_hp) X(player_hp_max) X(player_hurt_cooldown) X(player_obj) X(player_state_step)                \
    X(record_movement) X(room_goto_transition) X(room_start_x) X(room_start_y) X(scr_player_get_damage) X(scr_player_heal) X(scr_player_respawn) X(camera_shake)           \
    X(scr_spawn_spike_from_pool) X(set_sprites) X(shake_decay) X(shake_intensity) X(shake_timer) X(spike_pool)                    \
    X(spike_pool_index) X(spike_pool_size) X(spikes_tilemap) X(spr_player_attack_combo) X(spr_player_cursed_attack_combo)         \
    X(sprite) X(sprite_active) X(sprite_inactive) X(start_x) X(start_y) X(state) X(state_timer) X(take_damage) X(target_room)     \
    X(time) X(type) X(vsp) X(wall_jump_spd) X(xscale)                                                                                \
    X(hit_flash) X(juice_xscale) X(juice_yscale) X(juice_power) X(flash_power) X(trigger_hit_juice) X(hp) X(gravity_force)        \
    X(dir) X(damage_cooldown) X(spr_walk) X(spr_hit) X(spr_dead) X(spr_attack_1) X(spr_attack_2) X(current_attack_spr)            \
    X(attack_distance) X(attack_hit_done) X(max_fall_speed) X(wall_layer) X(player_check_timer) X(shot_fired) X(shoot_delay)        \
    X(attack_cooldown_timer) X(lifetime) X(scr_enemy_check_for_player) X(sight_range) X(attack_range) X(activated)        \
    X(hover_height) X(snd_choice_fly) X(light_color) X(light_radius) X(light_ignore_walls)

// The engine's built-in variables the code uses; the first group is the
// instance's own, the second the game's (read with Variable_BuiltIn_Get).
#define WENDRAKE_INSTANCE_BUILTINS(X)                                                                                              \
    X(x) X(y) X(depth) X(sprite_index) X(image_index) X(image_number) X(image_xscale) X(image_yscale) X(image_alpha)              \
    X(image_blend) X(alarm) X(object_index) X(id) X(bbox_left) X(bbox_top) X(bbox_right) X(bbox_bottom) \
    X(image_angle) X(direction) X(speed)
#define WENDRAKE_GLOBAL_BUILTINS(X) X(room) X(room_width) X(room_height) X(current_time) X(event_type) X(event_number)

// The built-in functions the code calls, by the index the load binds.
#define WENDRAKE_BUILTIN_FUNCTIONS(X)                                                                                              \
    X(event_inherited) X(part_system_create) X(part_type_create) X(part_type_alpha2) X(part_type_life) X(part_type_color1)        \
    X(part_system_depth) X(layer_tilemap_get_id) X(array_create) X(instance_create_layer) X(instance_create_depth)                \
    X(instance_exists) X(instance_find) X(instance_place) X(instance_destroy) X(place_meeting) X(move_and_collide)                 \
    X(keyboard_check) X(keyboard_check_pressed) X(mouse_check_button) X(sign) X(array_push) X(array_length)                      \
    X(object_is_ancestor) X(effect_create_depth) X(choose) X(random_range) X(min) X(max) X(floor) X(abs) X(power)                 \
    X(point_direction) X(lengthdir_x) X(lengthdir_y) X(variable_instance_exists) X(audio_play_sound) X(ds_list_create)            \
    X(ds_list_add) X(ds_list_size) X(ds_list_find_value) X(ds_list_destroy) X(collision_rectangle_list) X(part_particles_burst)   \
    X(part_particles_create) X(part_type_sprite) X(part_type_subimage) X(part_type_scale) X(part_type_orientation) X(room_goto)              \
    X(variable_struct_get_names) X(variable_struct_get) X(variable_instance_set)                                                 \
    X(camera_create) X(camera_create_view) X(camera_destroy) X(camera_apply) X(camera_copy_transforms) X(camera_get_active)        \
    X(camera_set_view_size) X(surface_create) X(surface_exists) X(surface_free) X(surface_resize) X(surface_get_target)           \
    X(surface_get_width) X(surface_get_height) X(surface_set_target) X(surface_reset_target) X(draw_clear_alpha) X(draw_surface)   \
    X(gpu_push_state) X(gpu_pop_state) X(gpu_set_blendmode)                                                                        \
    X(gpu_set_fog) X(draw_sprite_ext) X(draw_self) X(draw_rectangle) X(draw_get_color) X(draw_get_alpha) X(draw_set_color)        \
    X(draw_set_alpha) X(collision_rectangle) X(irandom) X(lerp) X(point_distance) X(randomise)

namespace wendrake {

#define WENDRAKE_DECLARE_RECORD(name) extern NameSlotRecord name;
namespace var {
WENDRAKE_GAME_VARIABLES(WENDRAKE_DECLARE_RECORD)
WENDRAKE_INSTANCE_BUILTINS(WENDRAKE_DECLARE_RECORD)
WENDRAKE_GLOBAL_BUILTINS(WENDRAKE_DECLARE_RECORD)
} // namespace var
namespace fn {
WENDRAKE_BUILTIN_FUNCTIONS(WENDRAKE_DECLARE_RECORD)
extern NameSlotRecord new_object; // "@@NewQNLObject@@": the struct a literal builds
} // namespace fn
#undef WENDRAKE_DECLARE_RECORD

} // namespace wendrake
