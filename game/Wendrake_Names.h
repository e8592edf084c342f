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
    X(hover_height) X(snd_choice_fly) WENDRAKE_LIGHTING_VARIABLES(X) WENDRAKE_CAMERA_VARIABLES(X)                  \
    WENDRAKE_DIALOGUE_VARIABLES(X) WENDRAKE_RENDERER_VARIABLES(X) WENDRAKE_SCREEN_EFFECT_VARIABLES(X)                           \
    WENDRAKE_BOSS_AND_HAZARD_VARIABLES(X) \
    WENDRAKE_ROOM_OBJECT_VARIABLES(X) \
    WENDRAKE_TRANSITION_VARIABLES(X)

// The engine's built-in variables the code uses; the first group is the
// instance's own, the second the game's (read with Variable_BuiltIn_Get).
#define WENDRAKE_INSTANCE_BUILTINS(X)                                                                                              \
    X(x) X(y) X(depth) X(sprite_index) X(image_index) X(image_number) X(image_xscale) X(image_yscale) X(image_alpha)              \
    X(image_blend) X(alarm) X(object_index) X(id) X(bbox_left) X(bbox_top) X(bbox_right) X(bbox_bottom) X(image_angle)         \
    X(direction) X(speed) WENDRAKE_DIALOGUE_INSTANCE_BUILTINS(X)
// These share the type NameSlotRecord and the namespace var with the instance's own built-ins, so
// the compiler cannot tell the two groups apart: var::room and var::x look alike at the point of
// use, yet room belongs to the game and x to one instance. The list a name stands in is the record
// of which way it has to be read, so check it before copying an access from one variable to
// another. A new engine variable goes into one of these two groups, not into
// WENDRAKE_GAME_VARIABLES, whose names are counted and sorted as the game's own.
#define WENDRAKE_GLOBAL_BUILTINS(X)                                                                                                \
    X(room) X(room_width) X(room_height) X(current_time) X(application_surface) X(view_camera) X(view_enabled) X(view_visible) X(delta_time)              \
    X(event_type) X(event_number) X(room_speed) X(mouse_x) X(mouse_y)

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
    X(gpu_push_state) X(gpu_pop_state) X(gpu_set_blendmode) X(gpu_set_fog) X(draw_self) X(draw_get_color) X(draw_get_alpha)      \
    X(draw_set_color) X(collision_rectangle) X(irandom) X(lerp) X(randomise) WENDRAKE_LIGHTING_BUILTINS(X) WENDRAKE_CAMERA_BUILTINS(X) \
    WENDRAKE_DIALOGUE_BUILTINS(X) WENDRAKE_RENDERER_BUILTINS(X) WENDRAKE_SCREEN_EFFECT_BUILTINS(X)                              \
    WENDRAKE_BOSS_AND_HAZARD_BUILTINS(X) \
    WENDRAKE_ROOM_OBJECT_BUILTINS(X)

// The lighting's struct members, wall and light variables and globals.
#define WENDRAKE_LIGHTING_VARIABLES(X)                                                                                             \
    X(AddCircleWallToBuffer) X(AddRectWallToBuffer) X(AddShadowEdge) X(AddTilesToBuffer) X(AddTriangleWallToBuffer)               \
    X(AddWallToBuffer) X(AdjustAlpha) X(AmbientLight) X(Cleanup) X(ForceRebuildStatic) X(GetSpriteCorners) X(LightingSystem)      \
    X(Render) X(SetAlpha) X(SetHSV) X(SetModifier) X(SetRGB) X(SetReveal) X(UpdateDynamicWalls) X(UpdateStaticWalls) X(alpha)     \
    X(ambient) X(blur_amount) X(cache_corners) X(center_brightness) X(color) X(cookie_index) X(force_rebuild_static) X(is_static)  \
    X(last_angle) X(last_x) X(last_xs) X(last_y) X(last_ys) X(light_color) X(light_cookie_sprite) X(light_direction)              \
    X(light_falloff) X(light_fov) X(light_ignore_walls) X(light_intensity) X(light_radius) X(lighting) X(lights_culled)           \
    X(lights_processed) X(modifier) X(modifier_intensity) X(modifier_reveal) X(region_x1) X(region_x2) X(region_y1) X(region_y2)   \
    X(render_scale) X(surf_lighting) X(surf_scene_copy) X(surf_temp) X(triangle_corners) X(u_blur_amount) X(u_blur_direction)     \
    X(u_blur_texel) X(u_center_brightness) X(u_cookie_origin) X(u_cookie_trim) X(u_cookie_uvs) X(u_has_cookie) X(u_light_color)   \
    X(u_light_cookie) X(u_light_dir) X(u_light_falloff) X(u_light_fov) X(u_light_intensity) X(u_light_time) X(u_modifier_ambient) \
    X(u_modifier_intensity) X(u_modifier_reveal) X(u_modifier_surface) X(u_modifier_texel) X(u_modifier_type) X(u_pos) X(u_pos2)   \
    X(u_radius) X(u_z) X(u_z2) X(vb_dynamic) X(vb_static) X(vf) X(wall_radius) X(wall_segments) X(wall_shape)

// The cameras' variables.
#define WENDRAKE_CAMERA_VARIABLES(X)                                                                                               \
    X(_last_move_dir) X(angle_intensity) X(base_x) X(base_y) X(cam_id) X(cam_lerp_x) X(cam_lerp_y) X(cam_offset_x) X(cam_offset_y) \
    X(cam_view_h) X(cam_view_w) X(cam_x) X(cam_y) X(camera_shake_directional) X(dead_zone_x) X(dead_zone_y) X(draw_debug)          \
    X(lah_x) X(lah_y) X(look_ahead_dist_x) X(look_ahead_dist_y_down) X(look_ahead_dist_y_up) X(look_ahead_lerp)                  \
    X(look_ahead_lerp_return) X(poi_active) X(poi_blend) X(poi_blend_lerp) X(poi_focus_x) X(poi_focus_y) X(poi_radius)            \
    X(poi_trigger_radius) X(poi_zoom_current) X(poi_zoom_lerp) X(poi_zoom_out_amount) X(poi_zoom_target) X(run_zoom_amount)       \
    X(run_zoom_current) X(run_zoom_lerp) X(shake_frequency) X(shake_offset_x) X(shake_offset_y) X(sway_speed) X(timer)             \
    X(total_zoom) X(y_intensity) X(crt_distortion) X(crt_mask) X(crt_scanlines) X(uni_distortion) X(uni_mask) X(uni_resolution)  \
    X(uni_scanline)

// The built-ins the lighting calls.
#define WENDRAKE_LIGHTING_BUILTINS(X)                                                                                              \
    X(vertex_format_begin) X(vertex_format_add_position_3d) X(vertex_format_end) X(vertex_create_buffer) X(vertex_begin)       \
    X(vertex_end) X(vertex_position_3d) X(vertex_delete_buffer) X(vertex_submit) X(vertex_get_number) X(shader_get_uniform)    \
    X(shader_get_sampler_index) X(shader_set) X(shader_reset) X(shader_set_uniform_f) X(texture_set_stage) X(make_colour_hsv)  \
    X(make_colour_rgb) X(merge_color) X(tilemap_get) X(tilemap_get_tile_width) X(tilemap_get_tile_height) X(tilemap_get_width) \
    X(tilemap_get_height) X(tile_get_index) X(layer_get_id) X(layer_exists) X(sprite_get_bbox_left) X(sprite_get_bbox_right)   \
    X(sprite_get_bbox_top) X(sprite_get_bbox_bottom) X(sprite_get_xoffset) X(sprite_get_yoffset) X(sprite_get_width)           \
    X(sprite_get_height) X(rectangle_in_rectangle) X(camera_get_view_x) X(camera_get_view_y) X(camera_get_view_width)          \
    X(camera_get_view_height) X(camera_get_view_angle) X(window_get_width) X(window_get_height) X(surface_get_texture)         \
    X(draw_clear) X(draw_surface_stretched) X(draw_rectangle) X(gpu_set_ztestenable) X(gpu_set_zwriteenable)                   \
    X(gpu_set_scissor) X(gpu_set_blendmode_ext) X(matrix_get) X(matrix_build) X(matrix_set) X(dcos) X(dsin) X(degtorad) X(cos) \
    X(sin) X(ceil) X(clamp) X(is_array) X(sprite_exists) X(sprite_get_speed) X(sprite_get_number) X(sprite_get_speed_type)     \
    X(game_get_speed) X(sprite_get_uvs) X(sprite_get_texture)

// The built-ins the cameras call.
#define WENDRAKE_CAMERA_BUILTINS(X)                                                                                                \
    X(display_set_gui_size) X(window_set_size) X(window_center) X(camera_set_view_pos) X(camera_set_view_angle)                \
    X(point_distance) X(draw_set_alpha) X(draw_circle_colour) X(draw_circle) X(draw_set_colour) X(draw_line)                   \
    X(application_surface_draw_enable) X(display_get_gui_width) X(display_get_gui_height) X(draw_sprite_ext)                   \
    X(draw_sprite_stretched)

// The player's drawing, its death effect, the rooms' own code, portals,
// potions, triggers, the menu scene, the pause menu and the music.
#define WENDRAKE_ROOM_OBJECT_VARIABLES(X)                                                                                          \
    X(capture_frame) X(u_shat_progress) X(u_shat_res) X(u_shat_grid) X(u_shat_epicenter)          \
    X(u_shat_physics) X(u_shat_crack) X(u_shat_highlight) X(u_shat_angles) X(p_shatter_grid) X(p_shatter_epicenter)               \
    X(p_shatter_force) X(p_shatter_gravity) X(p_shatter_rot_speed) X(p_shatter_jump_angle_deg) X(p_shatter_gravity_angle_deg)     \
    X(p_shatter_crack_w) X(p_shatter_highlight) X(transition_type) X(transition_duration)                 \
    X(transition_params) X(p_vortex_mode) X(p_vortex_angle) X(___struct___3) X(___struct___4) X(___struct___5) X(___struct___6)   \
    X(___struct___87) X(u_resolution) X(u_appear) X(portal_appear) X(portal_speed) X(base_angle)         \
    X(swing_speed) X(swing_amount) X(grav) X(v_speed) X(uni_time) X(uni_res) X(samp_wipe) X(uni_rain_amount) X(uni_rain_speed)    \
    X(uni_drop_scale) X(uni_refraction) X(wipe_surface) X(no_pause_rooms) X(menu) X(menu_exit)              \
    X(current_menu) X(menu_index) X(current_music) X(music_map)

// Spelling decides identity here, since each token becomes its own record. draw_rectangle_colour
// stands beside the dialogue list's draw_rectangle_color, and gpu_set_tex_filter beside the
// renderers' gpu_set_texfilter_ext and the transitions' gpu_set_tex_filter_ext; tidying them to
// one form would leave code that uses the other without a declaration. The grouping is no boundary
// either: draw_primitive_begin is listed here while its partner draw_primitive_end comes from the
// renderers' list. Before removing a name, search for fn::<name> in all the code. A line comment
// cannot go between the rows, because the backslash joins them first and the comment would swallow
// the remaining names.
#define WENDRAKE_ROOM_OBJECT_BUILTINS(X)                                                                                           \
    X(draw_ellipse)              \
    X(draw_rectangle_colour) X(shader_set_uniform_f_array) X(draw_primitive_begin) \
    X(audio_set_master_gain) X(room_restart) X(instance_activate_all)  \
    X(string) X(round) X(variable_global_exists) X(gpu_set_tex_filter)

// The outlined text, the dialogue manager, the interactables and their
// conversations: the functions' globals, the managers' and interactables'
// variables, and the members of dialogue nodes and choices.
#define WENDRAKE_DIALOGUE_VARIABLES(X)                                                                                             \
    X(draw_text_stroke) X(draw_text_ext_stroke) X(draw_text_transformed_stroke) X(draw_text_ext_transformed_stroke)              \
    X(interaction_radius) X(show_prompt) X(my_dialogue_data) X(my_script) X(start_node) X(update_skeleton_dialogue)               \
    X(dialogue_nodes) X(current_node) X(text_full) X(text_current) X(char_index) X(char_speed) X(is_typing) X(speaker_sprite)    \
    X(choices) X(current_choice) X(text) X(next_node) X(action) X(is_end) X(skull_rubbed) X(inst) X(update_boss_dialogue)
// Kept apart from WENDRAKE_DIALOGUE_VARIABLES because image_speed is the engine's variable and not
// one the game defines. WENDRAKE_INSTANCE_BUILTINS pulls this list in as its last entry, so the
// name is declared as var::image_speed next to image_index and the others. In the dialogue
// variables it would be declared under the same C++ name and still compile, but it would then be
// counted with the game's own names, which take the first slots. The list has one entry so far; a
// further instance built-in needed by the dialogue code can be added here without touching the
// main list.
#define WENDRAKE_DIALOGUE_INSTANCE_BUILTINS(X) X(image_speed)
// Holds engine functions, called through fn::. The game's own text functions are not here: they
// live in globals, so their names are in WENDRAKE_DIALOGUE_VARIABLES and are reached through
// var::. For example, draw_text_ext is a built-in and gives fn::draw_text_ext, while
// draw_text_ext_stroke is the game's and gives var::draw_text_ext_stroke. The same split holds for
// scr_player_heal and similar names in the main variable list. To place a new function, ask who
// defines it, not how the calling code looks. Built-ins the dialogue shares with other code, such
// as keyboard_check_pressed, stay in the main list and are not repeated.
#define WENDRAKE_DIALOGUE_BUILTINS(X)                                                                                              \
    X(draw_text) X(draw_text_ext) X(draw_text_transformed) X(draw_text_ext_transformed) X(draw_set_font) X(draw_set_halign)       \
    X(draw_set_valign) X(draw_sprite) X(draw_rectangle_color) X(keyboard_clear) X(string_length) X(string_char_at) X(string_copy) \
    X(string_height_ext) X(variable_struct_exists) X(is_method) X(method) X(script_exists) X(script_execute)                      \
    X(distance_to_object) X(event_user)

// The cave and level renderers' variables.
#define WENDRAKE_RENDERER_VARIABLES(X)                                                                                             \
    X(tile_size) X(map_width) X(map_height) X(collision_surf) X(shd_tile) X(u_tile_time) X(u_tile_cam_pos) X(u_tile_cam_size)     \
    X(u_tile_map_size) X(u_tile_tile_size) X(u_tile_mask_tex) X(shd_fog) X(u_fog_time) X(u_fog_cam_pos) X(u_fog_cam_size)         \
    X(u_fog_map_size) X(u_fog_tile_size) X(u_fog_mask_tex) X(u_fog_player_pos) X(u_fog_reveal_tex) X(u_fog_reveal_div)            \
    X(u_fog_reveal_size) X(reveal_div) X(reveal_w) X(reveal_h) X(reveal_surf) X(reveal_radius) X(reveal_forget_time)              \
    X(reveal_decay_interval) X(reveal_decay_timer) X(reveal_decay_alpha) X(shd_cave) X(u_time) X(u_cam_pos) X(u_map_size)         \
    X(u_tile_size) X(u_reveal_div) X(u_reveal_size) X(u_mask_tex) X(u_reveal_tex) X(shd_earth) X(u_grass_tex)                     \
    X(grass_surf_width) X(grass_surf_height) X(grass_surf)

// The built-ins the renderers call.
#define WENDRAKE_RENDERER_BUILTINS(X)                                                                                              \
    X(draw_primitive_begin_texture) X(draw_vertex_texture) X(draw_primitive_end) X(gpu_set_texfilter_ext)                      \
    X(gpu_set_blendequation) X(gpu_set_blendmode_ext_sepalpha) X(draw_point_colour)

// The transition, the curse banner, the smoke text and the comics.
#define WENDRAKE_SCREEN_EFFECT_VARIABLES(X)                                                                                        \
    X(progress) X(surf_screenshot) X(capture_gui) X(surf_live) X(live_w) X(live_h) X(gui_objects) X(u_resolution_handle)          \
    X(u_time_handle) X(u_appear_handle) X(shader_time) X(shader_appear) X(delay_timer) X(my_sprite) X(my_sprite_index)            \
    X(font_title) X(font_desc) X(font_hint) X(color_title) X(color_desc) X(color_hint) X(dissolve_progress)               \
    X(target_progress) X(wobble_time) X(u_dissolve_progress) X(v_format) X(v_buffer) X(comic_sprites) X(current_frame)  \
    X(total_frames) X(current_alpha) X(is_fading) X(hold_duration) X(hold_timer) X(comic_finished) X(start_delay)

// The transition catalogue's uniform handles and parameters.
#define WENDRAKE_TRANSITION_VARIABLES(X) \
    X(u_wave_progress) X(u_wave_resolution) X(u_wave_pixel_size) X(u_wave_mode_wave) X(u_wave_angle_wave) X(u_wave_time)       \
    X(u_wave_aberration) X(u_wave_water_dist) X(u_wave_lens_strength) X(u_wave_tex_new) X(u_wave_splash_type)                  \
    X(u_wave_glow_col)                   \
    X(u_sp_progress) X(u_sp_time) X(u_sp_resolution) X(u_sp_base_color)   \
    X(u_sp_edge_color) X(u_sp_wave_width) X(u_sp_turns) X(u_sp_side_distort) X(u_sp_angle_factor) X(u_sp_use_tex_noise)        \
    X(u_sp_noise_tex) X(u_vor_time) X(u_vor_progress) X(u_vor_resolution) X(u_vor_mode) X(u_vor_angle) X(u_vor_trail_length)   \
    X(u_vor_fire_scale) X(u_vor_fire_speed) X(u_vor_haze_strength) X(u_vor_char_width) X(u_vor_color_core)                     \
    X(u_vor_color_mid) X(u_vor_color_edge) X(u_mat_progress) X(u_mat_resolution) X(u_mat_time) X(u_mat_grid_scale)             \
    X(u_mat_trail_length) X(u_mat_matrix_color) X(u_mat_glow_color) X(u_bg_fade_color) X(u_mat_direction)                      \
    X(u_mat_font_atlas) X(u_gli_time) X(u_gli_progress) X(u_gli_resolution) X(u_gli_direction) X(u_ink_progress)               \
    X(u_ink_time) X(u_ink_resolution) X(u_ink_mode) X(u_ink_angle) X(u_ink_scale) X(u_ink_color) X(u_pix_progress)             \
    X(u_pix_resolution) X(u_pix_direction) X(u_pix_max_pixel_size) X(u_pix_max_blur_amount) X(u_pix_flash_intensity)           \
    X(u_pix_flash_color) X(u_pix_rgb_split) X(u_pat_progress) X(u_pat_direction) X(u_pat_angle) X(u_pat_unfold_mode)           \
    X(u_pat_pattern_scale) X(u_pat_use_sprite) X(u_pat_mode) X(u_pat_pattern_texture) X(u_pat_tex_new) X(u_fad_progress)       \
    X(u_fad_mod_type) X(p_wave_wave_mode) X(p_wave_wave_angle) X(p_wave_splash_type) X(p_wave_pixel_size) X(p_wave_lens_str)   \
    X(p_wave_enable_aberration) X(p_wave_water_distort) X(p_wave_glow_color)          \
                                    \
    X(p_spiral_base_color) X(p_spiral_edge_color)   \
    X(p_spiral_wave_width) X(p_spiral_turns) X(p_spiral_side_distort) X(p_spiral_angle_factor) X(p_spiral_use_tex_noise)       \
    X(p_spiral_noise_sprite) X(p_vortex_trail_length) X(p_vortex_fire_scale)                \
    X(p_vortex_fire_speed) X(p_vortex_haze_strength) X(p_vortex_char_width) X(p_vortex_core_rgb) X(p_vortex_mid_rgb)           \
    X(p_vortex_edge_rgb) X(p_matrix_grid_scale) X(p_matrix_trail_length) X(p_matrix_color_rgb) X(p_matrix_glow_rgb)            \
    X(p_matrix_bg_rgb) X(p_matrix_dir_index) X(p_matrix_font_texture) X(p_glitch_dir) X(p_ink_mode) X(p_ink_angle)             \
    X(p_ink_scale) X(p_ink_color) X(p_max_size) X(p_max_blur) X(p_flash_int) X(p_flash_rgb) X(p_rgb_split) X(blur_dir)         \
    X(p_pattern_use_custom) X(p_pattern_sprite) X(p_pattern_mode) X(p_pattern_dir) X(p_pattern_angle)                          \
    X(p_pattern_unfold_mode) X(p_pattern_scale_x) X(p_pattern_scale_y) X(p_fade_mod) X(u_las_progress) X(u_las_resolution)     \
    X(u_las_time) X(u_las_angle) X(u_las_laser_color) X(u_las_shape_mode) X(u_las_glow_intensity) X(u_las_glow_pos)            \
    X(u_las_direction) X(u_mblur_progress) X(u_mblur_res) X(u_mblur_max) X(u_mblur_zoom) X(u_mblur_center) X(u_cry_progress)   \
    X(u_cry_res) X(u_cry_mode) X(u_cry_angle) X(u_cry_strip_width) X(u_cry_type) X(u_cry_scale) X(u_cry_refract)               \
    X(u_cry_glow) X(u_cry_color) X(u_tex_new_room) X(u_page_progress) X(u_page_resolution) X(u_page_corner)                    \
    X(u_page_pattern) X(u_page_pat_scale) X(u_page_shd_back_w) X(u_page_shd_back_a) X(u_page_shd_frnt_w)                       \
    X(u_page_shd_frnt_a) X(u_page_col1) X(u_page_col2) X(u_page_new_room) X(u_bokeh_progress) X(u_bokeh_resolution)            \
    X(u_bokeh_max_radius) X(u_bokeh_threshold) X(u_bokeh_boost) X(u_bokeh_distortion) X(u_bokeh_bias)                          \
    X(u_bokeh_flash_brightness) X(u_bokeh_flash_color) X(u_bokeh_lens_phase_1) X(u_bokeh_new_room) X(u_dither_progress)        \
    X(u_dither_resolution) X(u_dither_width) X(u_dither_glow_power) X(u_dither_scale) X(u_dither_pattern) X(u_dither_mode)     \
    X(u_dither_angle) X(u_dither_glow_color) X(u_dither_new_room) X(u_bh_progress) X(u_bh_resolution) X(u_bh_center)           \
    X(u_bh_force) X(u_bh_swirl) X(u_bh_time) X(u_bh_color) X(u_purple_progress) X(u_purple_resolution) X(u_purple_time)        \
    X(u_purple_shake_strength) X(u_purple_orbit_speed) X(u_purple_distort) X(u_purple_wave_width) X(u_purple_ball_size)        \
    X(u_purple_color_a) X(u_purple_color_b) X(u_purple_color_merge) X(u_purple_orbit_count) X(u_purple_orbit_size)             \
    X(u_purple_orbit_radius) X(u_purple_spiral_mode) X(u_purple_spiral_turns) X(u_purple_trail_width) X(u_purple_fog)          \
    X(u_purple_noise_tex) X(u_purple_noise_ball) X(u_purple_noise_fog) X(u_purple_new_room) X(u_torn_progress)                 \
    X(u_torn_resolution) X(u_torn_time) X(u_torn_new_room) X(p_laser_angle) X(p_laser_rgb) X(p_laser_shape) X(p_laser_glow)    \
    X(p_laser_pos) X(p_laser_dir) X(p_blur_max_strength) X(p_blur_zoom_power) X(p_blur_center_x) X(p_blur_center_y)            \
    X(p_crystal_mode) X(p_crystal_angle) X(p_crystal_type) X(p_crystal_color) X(p_crystal_strip_width) X(p_crystal_scale)      \
    X(p_crystal_refract) X(p_crystal_glow) X(p_page_start_corner) X(p_page_back_pattern) X(p_page_pattern_scale)               \
    X(p_page_back_color_1) X(p_page_back_color_2) X(p_page_shadow_back_w) X(p_page_shadow_back_a) X(p_page_shadow_front_w)     \
    X(p_page_shadow_front_a) X(p_peel_start_corner) X(p_peel_pattern_scale) X(p_peel_back_pattern) X(p_peel_back_color_1)      \
    X(p_peel_back_color_2) X(p_peel_shadow_back_w) X(p_peel_shadow_back_a) X(p_peel_shadow_front_w) X(p_peel_shadow_front_a)   \
    X(p_bokeh_max_radius) X(p_bokeh_threshold) X(p_bokeh_boost) X(p_bokeh_distortion) X(p_bokeh_bias) X(p_bokeh_flash_color)   \
    X(p_bokeh_flash_brightness) X(p_bokeh_lens_phase_1) X(p_dither_width) X(p_dither_glow_color) X(p_dither_glow_power)        \
    X(p_dither_scale) X(p_dither_mode) X(p_dither_angle) X(p_dither_pattern) X(p_bh_center_x) X(p_bh_center_y) X(p_bh_swirl)   \
    X(p_bh_force) X(p_bh_color) X(p_purple_ball_size) X(p_purple_a) X(p_purple_b) X(p_purple_merge) X(p_purple_orbit_count)    \
    X(p_purple_orbit_size) X(p_purple_orbit_radius) X(p_purple_orbit_speed) X(p_purple_shake_strength)                         \
    X(p_purple_spiral_mode) X(p_purple_spiral_turns) X(p_purple_trail_width) X(p_purple_distort) X(p_purple_wave_width)        \
    X(p_purple_fog) X(p_purple_ball_freq) X(p_purple_ball_boost) X(p_purple_ball_contrast) X(p_purple_fog_freq)                \
    X(p_purple_fog_boost) X(p_purple_fog_contrast) X(p_purple_texture) X(u_plasma_progress) X(u_plasma_resolution)             \
    X(u_plasma_time) X(u_plasma_mode) X(u_plasma_angle) X(u_plasma_color) X(u_plasma_new_room) X(u_zatvor_progress)            \
    X(u_zatvor_resolution) X(u_zatvor_time) X(u_zatvor_count) X(u_zatvor_spin) X(u_zatvor_color) X(u_zatvor_metal_color)       \
    X(u_zatvor_new_room) X(u_neon_gate_progress) X(u_neon_gate_resolution) X(u_neon_gate_time) X(u_neon_gate_blades)           \
    X(u_neon_gate_metal_clr) X(u_neon_gate_grooves) X(u_neon_gate_delay) X(u_neon_gate_timings) X(u_neon_gate_steps)           \
    X(u_neon_gate_neon) X(u_neon_gate_smoke) X(u_neon_gate_neon_mode) X(u_neon_gate_neon_clr) X(u_neon_gate_new_room)          \
    X(u_snow_progress) X(u_snow_resolution) X(u_snow_time) X(u_snow_wind_angle) X(u_snow_density) X(u_snow_flake_scale)        \
    X(u_snow_whiteout_power) X(u_snow_color) X(u_snow_crossfade_w) X(u_snow_new_room) X(u_tunnel_progress) X(u_tunnel_time)    \
    X(u_tunnel_res) X(u_tunnel_col_wall) X(u_tunnel_col_edges) X(u_tunnel_col_glow) X(u_tunnel_col_bg) X(u_tunnel_params)      \
    X(u_tunnel_phases) X(u_tunnel_styles) X(u_tex_live) X(u_roots_progress) X(u_roots_res) X(u_roots_time) X(u_roots_mode)     \
    X(u_roots_angle) X(u_roots_scale) X(u_roots_distort) X(u_roots_color) X(u_roots_glow) X(u_roots_new_room)                  \
    X(u_crt_progress) X(u_crt_res) X(u_crt_scanlines) X(u_crt_aberration) X(u_crt_bend) X(u_crt_new_room)                      \
    X(u_shredder_progress) X(u_shredder_res) X(u_shredder_wind) X(u_shredder_mode) X(u_shredder_angle) X(u_shredder_strips)    \
    X(u_shredder_new_room) X(u_gears_progress) X(u_gears_res) X(u_gears_mode) X(u_gears_teeth) X(u_gears_metal_col)            \
    X(u_gears_metal_dark) X(u_gears_echo_width) X(u_gears_body_style) X(u_gears_use_custom) X(u_gears_heat_int)                \
    X(u_gears_heat_rad) X(u_gears_metal_tex) X(u_gears_texture_scale) X(u_gears_new_room)        \
    X(u_color_edge) X(u_color_inner) X(u_movement_type) X(u_movement_angle) X(u_texture_new) X(u_noise_texture)                \
    X(p_plasma_mode) X(p_plasma_angle) X(p_plasma_color) X(p_zatvor_count) X(p_zatvor_spin) X(p_zatvor_color)                  \
    X(p_zatvor_metal_color) X(p_neon_gate_blades) X(p_neon_gate_metal_color) X(p_neon_gate_neon_mode)                          \
    X(p_neon_gate_neon_rgb) X(p_neon_gate_grooves) X(p_neon_gate_max_delay) X(p_neon_gate_close_end)                           \
    X(p_neon_gate_open_start) X(p_neon_gate_close_steps) X(p_neon_gate_open_steps) X(p_neon_gate_neon_power)                   \
    X(p_neon_gate_smoke_power) X(p_snow_wind_angle) X(p_snow_density) X(p_snow_flake_scale) X(p_snow_whiteout_power)           \
    X(p_snow_color) X(p_snow_crossfade_width) X(p_hole_color_wall) X(p_hole_color_edges) X(p_hole_color_glow)                  \
    X(p_hole_color_bg) X(p_hole_max_radius) X(p_hole_distort) X(p_hole_phases) X(p_hole_tunnel_style) X(p_hole_part_shape)     \
    X(p_roots_mode) X(p_roots_angle) X(p_roots_color) X(p_roots_glow_color) X(p_roots_scale) X(p_roots_distortion)             \
    X(p_crt_scanlines) X(p_crt_aberration) X(p_crt_bend) X(p_shredder_wind) X(p_shredder_mode) X(p_shredder_angle)             \
    X(p_shredder_strips) X(p_gears_mode) X(p_gears_teeth) X(p_gears_body_style) X(p_gears_echo_width) X(p_gears_use_custom)    \
    X(p_gears_sprite) X(p_gears_sprite_scale) X(p_gears_heat_int) X(p_gears_heat_rad) X(p_gears_metal_col)                     \
    X(p_gears_metal_dark) X(noise_tex_id) X(portal_color_edge) X(portal_color_inner) X(portal_move_type)                       \
    X(portal_move_angle)

// The built-ins they call.
#define WENDRAKE_SCREEN_EFFECT_BUILTINS(X)                                                                                         \
    X(room_exists) X(gpu_get_ztestenable) X(gpu_get_zwriteenable) X(gpu_set_blendenable) X(gpu_set_colorwriteenable)          \
    X(event_perform) X(string_width) X(string_height) X(show_debug_message) X(log2) X(draw_text_color)                           \
    X(buffer_create) X(buffer_get_surface) X(buffer_seek) X(buffer_read) X(buffer_delete) X(vertex_format_add_color)            \
    X(vertex_format_add_texcoord) X(vertex_format_add_custom) X(vertex_format_delete) X(vertex_colour) X(vertex_texcoord)        \
    X(vertex_float2) X(vertex_freeze) X(random) X(game_end) WENDRAKE_TRANSITION_BUILTINS(X)
// The boss and its hands, the trigger column and its shadow, the cursed
// sword.
#define WENDRAKE_BOSS_AND_HAZARD_VARIABLES(X)                                                                                      \
    X(jump_force) X(max_boss_hp) X(boss_hp) X(arm_left_x) X(arm_right_x) X(arm_y) X(arm_angle) X(arm_offset) X(sound_came)      \
    X(jumped) X(hands_spawned) X(is_vulnerable) X(hp_thresholds_passed) X(pattern) X(current_step) X(wait_timer) X(spd) X(wait) \
    X(player_inside) X(entry_side) X(entry_x) X(entry_y) X(entry_sprite) X(entry_image) X(entry_xscale) X(is_moving)            \
    X(spawn_safe_timer) X(laser_progress) X(u_progress) X(part_sys) X(part_type)
// Several entries complete pairs whose first half is in the main list of
// WENDRAKE_BUILTIN_FUNCTIONS: part_type_destroy and part_system_destroy go with part_type_create
// and part_system_create, audio_stop_sound with audio_play_sound, and array_delete with
// array_push. The engine keeps particle systems and types alive until they are destroyed,
// independently of the instance that made them, so code that creates them needs the destroy calls
// as well. The list is expanded from within WENDRAKE_BUILTIN_FUNCTIONS, so a name added here is
// declared in fn with no other edit in this header.
#define WENDRAKE_BOSS_AND_HAZARD_BUILTINS(X)                                                                                       \
    X(draw_healthbar) X(audio_is_playing) X(audio_stop_sound) X(object_exists) X(array_delete) X(angle_difference)    \
    X(part_type_destroy) X(part_system_destroy)

// The built-ins the transition catalogue calls.
#define WENDRAKE_TRANSITION_BUILTINS(X)                                                                                            \
    X(shader_set_uniform_i) X(gpu_set_texrepeat_ext) X(gpu_set_tex_filter_ext)                 \
    X(draw_surface_stretched_ext)

namespace wendrake {

// Turns one list entry into one declaration: X(hp) becomes "extern NameSlotRecord hp;". The
// semicolon is part of the macro, which is why the lists carry no separators. The extern matters
// because this header can be included by many sources: without it each of them would define its
// own set of records and the link would fail on duplicate symbols. With it they all refer to the
// same records, so a slot filled in by the load is seen wherever the name is used. The macro is
// undefined after its last use so that it does not leak into including files.
#define WENDRAKE_DECLARE_RECORD(name) extern NameSlotRecord name;
namespace var {
// The family lists that WENDRAKE_GAME_VARIABLES names are defined below it, which works because a
// macro body is expanded where it is used, and by this line they all exist. A family list defined
// later than this would stay as plain text and fail to compile. Case counts in these names:
// cleanup from the main list and Cleanup from the lighting list are two records, although an
// ordering that ignores case treats them as equal, so neither can stand in for the other. A
// misspelled var::<name> is normally a compile error here and not a failed lookup at run time.
WENDRAKE_GAME_VARIABLES(WENDRAKE_DECLARE_RECORD)
WENDRAKE_INSTANCE_BUILTINS(WENDRAKE_DECLARE_RECORD)
WENDRAKE_GLOBAL_BUILTINS(WENDRAKE_DECLARE_RECORD)
} // namespace var
namespace fn {
// The separate namespace lets the records carry the engine's exact names. Several, such as abs,
// floor, sin, cos and round, are also C library functions, and a variable of that name at global
// scope would clash with them. Inside fn the plain name means the record, so write std::abs or
// fn::abs and avoid a using directive for this namespace. The transition built-ins arrive
// indirectly, through WENDRAKE_SCREEN_EFFECT_BUILTINS, unlike the transition variables, which the
// main variable list names itself; adding them to the main function list too would list them
// twice. A repeated extern declaration compiles, so this line would not reveal the duplicate.
WENDRAKE_BUILTIN_FUNCTIONS(WENDRAKE_DECLARE_RECORD)
extern NameSlotRecord new_object; // "@@NewQNLObject@@": the struct a literal builds
// Like new_object, this is written out by hand because the engine's name contains @ signs and so
// cannot be a C++ identifier, whereas the lists use one token as the record's name. Both are
// therefore absent from WENDRAKE_BUILTIN_FUNCTIONS, and code that expands that list to define or
// collect records has to add these two itself, pairing each with its quoted engine name. The C++
// name alone does not yield it: looking up "new_array" would ask for a different function. Another
// built-in with such a name needs the same treatment, a declaration here and its own entry beside
// the expanded list.
extern NameSlotRecord new_array;  // "@@NewQNLArray@@": the array a literal builds
} // namespace fn
#undef WENDRAKE_DECLARE_RECORD

} // namespace wendrake
