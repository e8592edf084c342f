// The transition programs of the catalogue, in its dispatch order, with the
// inputs it gives them by default, as words of the probe's "shade" line: the
// tests and the benchmarks drive the programs straight with them, and the
// upload tests expect them in what the transition draws with.
#pragma once

#include <sstream>
#include <string>

namespace wendrakeprobe {

struct TransitionProgram {
    const char* type;
    int shader;
    // Every input the catalogue uploads but the progress, at its default
    // (angles converted as the catalogue converts them); "@" a sampler,
    // "#" an integer.
    const char* inputs;
    // The sampler of the new room's capture; null where the program has none.
    const char* newRoom;
    // "page_peel": the program gets 1 - progress and the two pictures swapped.
    bool reversed = false;
    // "zoom_blur": past the middle the transition draws the new room's
    // capture through the program too, all but opaque at the end.
    bool liveBaseAtEnd = false;
    // "pixel_blur", "classic_fade": from the middle on the program draws the
    // new room's capture in place of the old one.
    bool halves = false;
};

inline const TransitionProgram kTransitionPrograms[] = {
    {"wave", 59,
     "u_resolution=640,360 u_pixel_size=30 u_mode=1 u_angle=0.785398 u_time=1.5 u_enable_aberration=1 u_water_distort=5 u_lens_strength=0.05 "
     "u_splash_type=1 u_glow_color=0.1,0.45,0.9",
     "u_texture_new"},
    {"shatter", 53,
     "u_resolution=640,360 u_grid=7,7 u_epicenter=0.5,0.5 u_physics=1.4,5.5,1 u_angles=1.5708,4.71239 u_crack_width=0.003 u_highlight=0.5,0,0",
     nullptr},
    {"spiral", 56,
     "u_time=1.5 u_resolution=640,360 u_base_color=0,0.6,0.8,1 u_edge_color=1,1,1,1 u_wave_width=0.5 u_turns=3 u_side_distort=0.03 "
     "u_angle_factor=2 u_use_texture_noise=0",
     nullptr},
    {"fire_vortex", 29,
     "u_time=1.5 u_resolution=640,360 u_vortex_mode=0 u_angle=0.785398 u_trail_length=0.3 u_fire_scale=5 u_fire_speed=0.1 u_haze_strength=0.8 "
     "u_char_width=0.01 u_color_core=0.4,0,0 u_color_mid=0.2,0.03,0 u_color_edge=0,0,0",
     nullptr},
    {"matrix", 39,
     "u_resolution=640,360 u_time=1.5 u_grid_scale=30 u_trail_length=1 u_matrix_color=0.1,0.5,0 u_glow_color=1,1,1 u_bg_fade_color=0,0,0 "
     "u_direction=2 @u_font_atlas=49",
     nullptr},
    {"glitch", 32, "u_time=1.5 u_resolution=640,360 u_direction=1", nullptr},
    {"ink", 36, "u_time=1.5 u_resolution=640,360 u_mode=3 u_angle=45 u_ink_scale=6.5 u_ink_color=0.1,0.08,0.2,0.9", nullptr},
    {"pixel_blur", 47,
     "u_resolution=640,360 u_direction=0 u_max_pixel_size=10 u_max_blur_amount=0.05 u_flash_intensity=0.1 u_flash_color=1,1,1 u_rgb_split=0.1",
     nullptr, false, false, true},
    {"pattern_wave", 46, "u_direction=0 u_angle=3.14159 u_unfold_mode=2 u_pattern_scale=3,2 u_use_sprite=1 @u_pattern_texture=78", "u_texture_new"},
    {"classic_fade", 21, "u_mod_type=5", nullptr, false, false, true},
    {"laser", 37,
     "u_resolution=640,360 u_time=1.5 u_angle=55 u_laser_color=1.5,0.5,1.1 u_shape_mode=0 u_glow_intensity=2 u_glow_pos=0 u_direction=0",
     nullptr},
    {"zoom_blur", 40, "u_resolution=640,360 u_max_blur=0.1 u_zoom_power=0.2 u_blur_center=0.5,0.5", nullptr, false, true},
    {"shards", 24,
     "u_resolution=640,360 u_mode=0 u_angle=45 u_strip_width=0.1 u_crystal_type=0 u_crystal_scale=71 u_refract_power=0.5 "
     "u_border_glow=0.1 u_crystal_color=0,0,0",
     "u_tex_new_room"},
    {"page_flip", 44,
     "u_resolution=640,360 u_corner=0 u_pattern=7 u_pattern_scale=5 u_shadow_back_w=0.7 u_shadow_back_a=1 u_shadow_front_w=0.2 "
     "u_shadow_front_a=0.35 u_back_color_1=0,0,0 u_back_color_2=0,0,0",
     "u_texture_new"},
    {"page_peel", 44,
     "u_resolution=640,360 u_corner=2 u_pattern=7 u_pattern_scale=2 u_shadow_back_w=0.7 u_shadow_back_a=1 u_shadow_front_w=0.2 "
     "u_shadow_front_a=0.35 u_back_color_1=0,0,0 u_back_color_2=0,0,0",
     "u_texture_new", true},
    {"cinema_bokeh", 20,
     "u_resolution=640,360 u_max_radius=55 u_threshold=0.5 u_boost=0.5 u_distortion=7.7 u_bias=0.2 u_flash_brightness=0.1 "
     "u_flash_color=1,1,1 u_lens_phase_1=0",
     "u_texture_new"},
    {"dither_wave", 26,
     "u_resolution=640,360 u_wave_width=0.2 u_glow_power=1 u_dither_scale=1 u_dither_pattern=2 u_wave_mode=1 u_wave_angle=0.785398 "
     "u_glow_color=5,0.2,0",
     "u_texture_new"},
    {"black_hole", 13, "u_resolution=640,360 u_center=320,180 u_force=1 u_swirl=10 u_time=1.5 u_color_plasma=1,1,1,1", "u_texture_new"},
    {"hollow_purple", 35,
     "u_resolution=640,360 u_time=1.5 u_shake_strength=0.25 u_orbit_speed=5 u_distort=0.15 u_wave_width=0.2 u_ball_size=0.3 "
     "u_color_a=0.9,0.1,0.3 u_color_b=0.2,0.4,0.9 u_color_merge=0.7,0.4,0.9 u_orbit_count=5 u_orbit_size=0.05 u_orbit_radius=0.25 "
     "u_spiral_mode=0 u_spiral_turns=1.5 u_trail_width=1 u_fog_density=1 u_noise_ball_params=2.1,0.5,1.5 u_noise_fog_params=1.4,1,1.1 "
     "@u_noise_tex=78",
     "u_new_room"},
    {"fire_tornado", 28, "iResolution=640,360 iTime=1.5", "u_texture_new"},
    {"plasma_lightning", 48, "iResolution=640,360 iTime=1.5 u_mode=2 u_angle=0.785398 u_color=1.15,0.55,1.0", "u_new_room"},
    {"neon_zatvor", 42, "iResolution=640,360 iTime=1.5 u_count=5 u_spin=0.575959 u_color=0.1,0.45,0.3 u_metal_color=0.3,0,0.1", "u_new_room"},
    {"neon_gate", 41,
     "iResolution=640,360 iTime=1.5 u_blades_num=7 u_metal_color=0.1,0.3,0.1 u_plate_grooves=5 u_max_delay=0.35 "
     "u_phase_timings=0.42,0.58 u_mech_steps=4,3 u_neon_power=1 u_smoke_power=1 u_neon_mode=0 u_neon_color=1,1,1",
     "u_new_room"},
    {"blizzard", 14,
     "u_resolution=640,360 u_time=1.5 u_wind_angle=0.785398 u_density=1.4 u_flake_scale=1 u_whiteout_power=0.15 u_snow_color=1,1.5,2 "
     "u_crossfade_width=0.7",
     "u_new_room"},
    {"hole", 34,
     "u_time=1.5 u_resolution=640,360 u_color_wall1=0,0,0.1 u_color_edges=0.1,0,0 u_color_glow=0.3,0,0 u_color_bg=1,1,1 "
     "u_params=1.5,4.5 u_phases=0.2,0.8 u_styles=5,0",
     "u_tex_live"},
    {"organic_roots", 43,
     "u_resolution=640,360 u_time=1.5 u_mode=0 u_angle=-270 u_scale=10 u_distort=1.5 u_color=0.03,0.2,0.03 u_glow=0.3,0,0", "u_new_room"},
    {"crt_collapse", 22, "u_resolution=640,360 u_scanline_intensity=0.25 u_aberration=0.1 u_bend=0.22", "u_texture_new"},
    {"shredder_snap", 54, "u_resolution=640,360 u_wind_strength=0.35 u_mode=0 u_angle=0 u_num_strips=35", "u_texture_new"},
    {"gears_mesh", 31,
     "u_resolution=640,360 u_mode=0 u_teeth_count=20 u_metal_color=0.4,0.1,0.1 u_metal_dark=0,0,0 u_echo_width=0.5 u_body_style=2 "
     "u_use_custom_texture=1 u_heat_intensity=0.5 u_heat_radius=1 u_texture_scale=2 @u_texture_metal=55",
     "u_texture_new"},
    {"portal", 49,
     "u_time=1.5 u_resolution=640,360 u_color_edge=0,0,0,2 u_color_inner=0.3,0.05,0,0.5 #u_movement_type=1 u_movement_angle=0.785398 "
     "@u_noise_texture=78",
     "u_texture_new"},
};

inline std::string TransitionProgressText(double progress)
{
    std::ostringstream text;
    text << progress;
    return text.str();
}

// The words of a "shade" line at the given progress, the new room's sampler
// bound to `newRoom` ("new", "old" or "none"); `inputs` replaces the
// defaults.
inline std::string TransitionShade(const TransitionProgram& p, double progress, const std::string& newRoom, const std::string& inputs)
{
    const double uploaded = p.reversed ? 1 - progress : progress;
    const bool newBase = p.reversed || (p.liveBaseAtEnd && progress > 0.5) || (p.halves && progress >= 0.5);
    std::string line = std::to_string(p.shader) + (newBase ? " new " : " old ") + "u_progress=" + TransitionProgressText(uploaded) + " " + inputs;
    if (p.newRoom != nullptr) line += std::string(" @") + p.newRoom + "=" + newRoom;
    return line;
}

} // namespace wendrakeprobe
