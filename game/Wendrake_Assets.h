// The game data's asset indices the scripts name: the data file is built
// around them, so each is fixed here once.
#pragma once

#include <cstdint>

namespace wendrake {

namespace obj {
inline constexpr int32_t boss = 3; // never hurts by mere contact, nor do its descendants
inline constexpr int32_t camera = 4;
inline constexpr int32_t checkpoint = 7;
inline constexpr int32_t cursed_spike = 13;
inline constexpr int32_t cursed_sword = 14;
inline constexpr int32_t dialogue_manager = 22;
inline constexpr int32_t enemy_parent = 26; // every enemy descends from it
inline constexpr int32_t wall = 30; // its instances cast shadows
inline constexpr int32_t light_checkpoint = 35;
inline constexpr int32_t light_par = 36; // every light descends from it
inline constexpr int32_t player_death_shatter = 46;
inline constexpr int32_t player = 49;
inline constexpr int32_t point_of_interest = 50;
inline constexpr int32_t solid_rect = 57;
inline constexpr int32_t transition = 60;
inline constexpr int32_t enemy_fly_proj = 24;
inline constexpr int32_t enemy_fly = 25; // also what the boss spawns as it weakens
inline constexpr int32_t enemy_wizard_proj = 28;
// The enemies' own indices are the game's choice: they only have to
// descend from enemy_parent.
inline constexpr int32_t enemy = 29;
inline constexpr int32_t enemy_unbreak = 31;
inline constexpr int32_t enemy_wizard = 32;
inline constexpr int32_t boss_hand = 2;
inline constexpr int32_t shadow_enemy = 54;
inline constexpr int32_t trigger_column = 55; // the game's choice, as the enemies'
// Indices the scripts name that the objects above leave open.
inline constexpr int32_t boss_barrier = 16; // destroyed by the boss fight
inline constexpr int32_t player_menu = 48;
} // namespace obj

namespace spr {
inline constexpr int32_t pixel = 56; // one pixel, drawn scaled over views for shaders
inline constexpr int32_t checkpoint_active = 18;
inline constexpr int32_t checkpoint_inactive = 19;
inline constexpr int32_t player_attack_1 = 57;
inline constexpr int32_t player_attack_2 = 58;
inline constexpr int32_t player_wall_cling = 59;
inline constexpr int32_t player_fall = 61;
inline constexpr int32_t player_cursed_fall = 62;
inline constexpr int32_t player_cursed_attack_2 = 63;
inline constexpr int32_t player_cursed_attack_3 = 64;
inline constexpr int32_t player_cursed_attack_1 = 65;
inline constexpr int32_t player_cursed_wall_cling = 66;
inline constexpr int32_t player_cursed_dash = 68;
inline constexpr int32_t player_cursed_idle = 69;
inline constexpr int32_t player_cursed_jump = 70;
inline constexpr int32_t player_cursed_land = 71;
inline constexpr int32_t player_cursed_run = 72;
inline constexpr int32_t player_dash = 73;
inline constexpr int32_t player_idle = 74;
inline constexpr int32_t player_jump = 75;
inline constexpr int32_t player_run = 76;
inline constexpr int32_t wizard_cast = 39; // the bolt leaves on frame 9
inline constexpr int32_t wizard_death = 40;
inline constexpr int32_t wizard_idle = 41;
inline constexpr int32_t wizard_bolt_impact = 42;
inline constexpr int32_t fly_attack = 43; // the shot leaves on frame 3
inline constexpr int32_t fly_death = 44;
inline constexpr int32_t fly_flight = 45;
inline constexpr int32_t fly_shot_impact = 46;
inline constexpr int32_t enemy_attack_1 = 82; // the blow lands on frames 4 to 6
inline constexpr int32_t enemy_attack_2 = 83;
inline constexpr int32_t enemy_death = 84;
inline constexpr int32_t enemy_hit = 85;
inline constexpr int32_t enemy_walk = 87;
inline constexpr int32_t banner = 22;
inline constexpr int32_t smoke_line_uvs = 89; // the lined smoke text's quads map its frame
inline constexpr int32_t comic_marry[] = {25, 26, 27, 28, 29};
inline constexpr int32_t comic_together[] = {31, 32, 33, 34, 35};
inline constexpr int32_t boss_risen = 12; // the boss from its rise on
inline constexpr int32_t boss_arm = 14;
inline constexpr int32_t menu_figure_stand = 52;
inline constexpr int32_t menu_figure_walk = 53;
inline constexpr int32_t matrix_font = 49; // the "matrix" transition's glyphs
inline constexpr int32_t gears_metal = 55;
inline constexpr int32_t noise = 78; // tiles seamlessly: sampled with repeat
} // namespace spr

namespace snd {
inline constexpr int32_t checkpoint = 7;
inline constexpr int32_t death = 16;
inline constexpr int32_t fly_shot[] = {21, 22, 23, 24, 25};
inline constexpr int32_t fly_death = 26;
inline constexpr int32_t dash[] = {8, 9};
inline constexpr int32_t cursed_dash[] = {10, 11, 12, 13, 14, 15};
inline constexpr int32_t jump[] = {27, 28, 29, 30, 31}; // also the footsteps
inline constexpr int32_t hit[] = {33, 34, 35, 36, 37};
inline constexpr int32_t land[] = {38, 39, 40, 41, 42, 43};
inline constexpr int32_t attack[] = {55, 56, 57, 58, 59, 60}; // also the air attack's hits
inline constexpr int32_t hurt[] = {61, 62, 63, 64, 65, 66};
inline constexpr int32_t wall_cling[] = {72, 73, 74};
inline constexpr int32_t banner = 0;
inline constexpr int32_t boss_rise = 2;
inline constexpr int32_t boss_loop = 3; // looped from the rise to the room's end
inline constexpr int32_t potion = 4;
inline constexpr int32_t cave_entrance = 6;
inline constexpr int32_t room_trigger = 20;
inline constexpr int32_t menu_start = 44;
} // namespace snd

namespace psys {
inline constexpr int32_t footstep_dust = 1;
inline constexpr int32_t dash_hit = 2;
} // namespace psys

namespace shd {
inline constexpr int32_t modifier = 9;
inline constexpr int32_t background = 10;
inline constexpr int32_t blur = 15;
inline constexpr int32_t background_act2 = 16;
inline constexpr int32_t cave_fog = 17;
inline constexpr int32_t cave_tiles = 18;
inline constexpr int32_t crt = 23;
inline constexpr int32_t earth = 27;
inline constexpr int32_t light = 38;
inline constexpr int32_t shadow = 50;
inline constexpr int32_t curse_banner = 25;
inline constexpr int32_t smoke_text = 55;
inline constexpr int32_t beam = 12; // the trigger column's
inline constexpr int32_t glow = 57; // the cursed sword's
inline constexpr int32_t rain = 11;
inline constexpr int32_t portal = 25; // the banner's program serves the portal too
inline constexpr int32_t shatter = 53;
// The room transitions' programs.
inline constexpr int32_t tr_wave = 59, tr_shatter = 53, tr_spiral = 56, tr_fire_vortex = 29, tr_matrix = 39, tr_glitch = 32;
inline constexpr int32_t tr_ink = 36, tr_pixel_blur = 47, tr_pattern_wave = 46, tr_classic_fade = 21, tr_laser = 37;
inline constexpr int32_t tr_zoom_blur = 40, tr_shards = 24, tr_page = 44, tr_cinema_bokeh = 20, tr_dither_wave = 26;
inline constexpr int32_t tr_black_hole = 13, tr_hollow_purple = 35, tr_fire_tornado = 28, tr_plasma_lightning = 48;
inline constexpr int32_t tr_neon_zatvor = 42, tr_neon_gate = 41, tr_blizzard = 14, tr_hole = 34, tr_organic_roots = 43;
inline constexpr int32_t tr_crt_collapse = 22, tr_shredder_snap = 54, tr_gears_mesh = 31, tr_portal = 49;
} // namespace shd

namespace fnt {
inline constexpr int32_t text = 0; // dialogue, banner description and hint
inline constexpr int32_t title = 1; // prompt, banner title, smoke text
inline constexpr int32_t pause = 2;
inline constexpr int32_t menu = 3;
} // namespace fnt

namespace rm {
inline constexpr int32_t after_banner = 3;
inline constexpr int32_t after_boss = 10; // entered when the boss dies
inline constexpr int32_t act1 = 0;     // where the menu's start leads
inline constexpr int32_t cave = 1;     // its triggers start their transitions silently
inline constexpr int32_t curse = 7;
inline constexpr int32_t ending_1 = 9;
inline constexpr int32_t ending_2 = 10;
inline constexpr int32_t menu = 12;
} // namespace rm

// Built-in effect kinds of effect_create_depth.
inline constexpr int32_t kEffectRing = 1;
inline constexpr int32_t kEffectSmoke = 4;

} // namespace wendrake
