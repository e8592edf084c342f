// The sprite table: one row per sprite the scripts index, with the size,
// origin and frame count they rely on and the look its frames are drawn in.
// A new sprite is a row; indices without a row get a small marker.
#include <algorithm>
#include <cmath>

#include "game/Wendrake_Assets.h"
#include "wendrake/Generator.h"
#include "wendrake/Pictures.h"

namespace wendrakegen {

namespace {

enum class Look { Marker, Figure, Attack, Walker, Caster, Flyer, Orb, Platform, Flag, Pixel, Noise, Panel, Bubble, Portrait, Line, Comic, Glyphs, Metal, Throne, Armour };

struct SpriteRow {
    int32_t index;
    const char* name;
    int32_t width, height, originX, originY, frames;
    Look look;
    Ink ink;
    float speed = 1; // frames a game frame; 0 for frames a script picks
    int32_t speedType = 1; // 0: speed is frames a second
};

using namespace wendrake::spr;
constexpr int32_t kSpriteCount = 90;

// The player is 20 x 32 with its origin at its feet; its sheets leave room
// for the swing in front of it.
constexpr SpriteRow kSprites[] = {
    // The cave entrance, also the boss's speaking spot and, stretched, the
    // room triggers' mask: its origin at its top keeps the figure under the
    // prompt drawn above it (placed its height above the floor).
    {0, "spr_cave_entrance", 32, 48, 16, 0, 1, Look::Caster, kDeep},
    {1, "spr_cursed_spike", 12, 24, 6, 24, 1, Look::Orb, kRust},
    {2, "spr_platform", 64, 16, 0, 0, 1, Look::Platform, kStone},
    {3, "spr_cursed_sword", 32, 8, 16, 4, 1, Look::Platform, kRust},
    {4, "spr_potion", 12, 16, 6, 16, 1, Look::Orb, kEmber},
    {5, "spr_portrait_heroine_boss", 48, 48, 0, 0, 1, Look::Portrait, kViolet},
    {6, "spr_portrait_heroine", 48, 48, 0, 0, 1, Look::Portrait, kSky},
    {7, "spr_portrait_poster", 48, 48, 0, 0, 1, Look::Portrait, kGold},
    {8, "spr_portrait_hero_boss", 48, 48, 0, 0, 1, Look::Portrait, kRust},
    {9, "spr_portrait_hero", 48, 48, 0, 0, 1, Look::Portrait, kEmber},
    {10, "spr_portrait_skeleton", 48, 48, 0, 0, 1, Look::Portrait, kMist},
    {11, "spr_portrait_violinist", 48, 48, 0, 0, 1, Look::Portrait, kLeaf},
    {12, "spr_boss_second_form", 64, 64, 32, 64, 4, Look::Walker, kViolet},
    {14, "spr_boss_arm", 32, 16, 0, 8, 1, Look::Platform, kViolet},
    // The trigger column's mask: it draws only its beam, but its crossings
    // are found by its box, 64 wide from its top-left corner.
    {13, "spr_trigger_column", 64, 64, 0, 0, 1, Look::Panel, kViolet},
    // The prompt's bubble is drawn from the prompter's x - 28, y - 44: from
    // its top-left corner it holds the "[ X ]" that ends at y - 10, and the
    // talkers' origins at their tops keep their figures under it.
    {17, "spr_prompt_bubble", 56, 36, 0, 0, 1, Look::Bubble, kNight},
    {checkpoint_active, "spr_checkpoint_active", 16, 32, 8, 32, 4, Look::Flag, kGold},
    {checkpoint_inactive, "spr_checkpoint_inactive", 16, 32, 8, 32, 1, Look::Flag, kSlate},
    {20, "spr_throne", 48, 64, 24, 0, 2, Look::Throne, kSlate, 0},
    {22, "spr_banner", 320, 180, 160, 90, 4, Look::Armour, kRust, 4, 0},
    {25, "spr_comic_marry_1", 360, 200, 0, 0, 1, Look::Comic, kSky},
    {26, "spr_comic_marry_2", 360, 200, 0, 0, 1, Look::Comic, kSky},
    {27, "spr_comic_marry_3", 360, 200, 0, 0, 1, Look::Comic, kSky},
    {28, "spr_comic_marry_4", 360, 200, 0, 0, 1, Look::Comic, kSky},
    {29, "spr_comic_marry_5", 360, 200, 0, 0, 1, Look::Comic, kSky},
    {31, "spr_comic_together_1", 360, 200, 0, 0, 1, Look::Comic, kGold},
    {32, "spr_comic_together_2", 360, 200, 0, 0, 1, Look::Comic, kGold},
    {33, "spr_comic_together_3", 360, 200, 0, 0, 1, Look::Comic, kGold},
    {34, "spr_comic_together_4", 360, 200, 0, 0, 1, Look::Comic, kGold},
    {35, "spr_comic_together_5", 360, 200, 0, 0, 1, Look::Comic, kGold},
    {wizard_cast, "spr_wizard_cast", 24, 32, 12, 32, 10, Look::Caster, kViolet},
    {wizard_death, "spr_wizard_death", 24, 32, 12, 32, 6, Look::Caster, kViolet},
    {wizard_idle, "spr_wizard_idle", 24, 32, 12, 32, 4, Look::Caster, kViolet},
    {wizard_bolt_impact, "spr_wizard_bolt_impact", 16, 16, 8, 8, 4, Look::Orb, kViolet},
    {fly_attack, "spr_fly_attack", 24, 20, 12, 10, 4, Look::Flyer, kEmber},
    {fly_death, "spr_fly_death", 24, 20, 12, 10, 4, Look::Flyer, kEmber},
    {fly_flight, "spr_fly_flight", 24, 20, 12, 10, 4, Look::Flyer, kEmber},
    {fly_shot_impact, "spr_fly_shot_impact", 16, 16, 8, 8, 4, Look::Orb, kEmber},
    {49, "spr_matrix_font", 128, 128, 0, 0, 1, Look::Glyphs, kWhite},
    {50, "spr_menu_volume", 24, 24, 12, 12, 1, Look::Marker, kGold},
    {menu_figure_stand, "spr_menu_figure_stand", 20, 32, 10, 32, 4, Look::Figure, kSky},
    {menu_figure_walk, "spr_menu_figure_walk", 20, 32, 10, 32, 6, Look::Figure, kSky},
    {55, "spr_gears_metal", 64, 64, 0, 0, 1, Look::Metal, kSlate},
    {pixel, "spr_pixel", 1, 1, 0, 0, 1, Look::Pixel, kWhite},
    {player_attack_1, "spr_player_attack_1", 48, 32, 16, 32, 6, Look::Attack, kSky},
    {player_attack_2, "spr_player_attack_2", 48, 32, 16, 32, 6, Look::Attack, kSky},
    {player_wall_cling, "spr_player_wall_cling", 20, 32, 10, 32, 2, Look::Figure, kSky},
    {60, "spr_player_unused", 20, 32, 10, 32, 1, Look::Figure, kSky},
    {player_fall, "spr_player_fall", 20, 32, 10, 32, 2, Look::Figure, kSky},
    {player_cursed_fall, "spr_player_cursed_fall", 20, 32, 10, 32, 2, Look::Figure, kRust},
    {player_cursed_attack_2, "spr_player_cursed_attack_2", 48, 32, 16, 32, 6, Look::Attack, kRust},
    {player_cursed_attack_3, "spr_player_cursed_attack_3", 48, 32, 16, 32, 6, Look::Attack, kRust},
    {player_cursed_attack_1, "spr_player_cursed_attack_1", 48, 32, 16, 32, 6, Look::Attack, kRust},
    {player_cursed_wall_cling, "spr_player_cursed_wall_cling", 20, 32, 10, 32, 2, Look::Figure, kRust},
    {67, "spr_player_cursed_unused", 20, 32, 10, 32, 1, Look::Figure, kRust},
    {player_cursed_dash, "spr_player_cursed_dash", 32, 32, 16, 32, 3, Look::Figure, kRust},
    {player_cursed_idle, "spr_player_cursed_idle", 20, 32, 10, 32, 4, Look::Figure, kRust},
    {player_cursed_jump, "spr_player_cursed_jump", 20, 32, 10, 32, 2, Look::Figure, kRust},
    {player_cursed_land, "spr_player_cursed_land", 20, 32, 10, 32, 3, Look::Figure, kRust},
    {player_cursed_run, "spr_player_cursed_run", 20, 32, 10, 32, 8, Look::Figure, kRust},
    {player_dash, "spr_player_dash", 32, 32, 16, 32, 3, Look::Figure, kSky},
    {player_idle, "spr_player_idle", 20, 32, 10, 32, 4, Look::Figure, kSky},
    {player_jump, "spr_player_jump", 20, 32, 10, 32, 2, Look::Figure, kSky},
    {player_run, "spr_player_run", 20, 32, 10, 32, 8, Look::Figure, kSky},
    {noise, "spr_noise", 64, 64, 0, 0, 1, Look::Noise, kMist},
    {enemy_attack_1, "spr_enemy_attack_1", 40, 32, 16, 32, 7, Look::Walker, kMoss},
    {enemy_attack_2, "spr_enemy_attack_2", 40, 32, 16, 32, 7, Look::Walker, kMoss},
    {enemy_death, "spr_enemy_death", 32, 32, 16, 32, 7, Look::Walker, kMoss},
    {enemy_hit, "spr_enemy_hit", 32, 32, 16, 32, 7, Look::Walker, kMoss},
    {86, "spr_enemy_unused", 32, 32, 16, 32, 7, Look::Walker, kMoss},
    {enemy_walk, "spr_enemy_walk", 32, 32, 16, 32, 7, Look::Walker, kMoss},
    {89, "spr_smoke_line", 64, 8, 0, 0, 1, Look::Line, kMist},
    // The third act's talkers: the tree with its poster, the heroine, the
    // ship's wheel and the violinist.
    {77, "spr_tree", 32, 48, 16, 0, 1, Look::Caster, kLeaf},
    {79, "spr_heroine", 20, 32, 10, 0, 4, Look::Figure, kViolet},
    {80, "spr_ship_wheel", 24, 24, 12, 0, 1, Look::Marker, kGold},
    {81, "spr_violinist", 20, 32, 10, 0, 4, Look::Figure, kLeaf},
};

// A swing of the legs and arms over the frames: -1 to 1.
double Phase(int32_t frame, int32_t frames) { return frames <= 1 ? 0.0 : std::sin(6.283185307 * frame / frames); }

// A standing figure: legs, body, head, its feet on the bottom row, centred
// on the origin column.
void DrawFigure(Canvas& c, const SpriteRow& row, int32_t frame)
{
    const int32_t cx = row.originX, feet = c.Height() - 1;
    const int32_t stride = int32_t(std::lround(3 * Phase(frame, row.frames)));
    c.Rect(cx - 5 + stride, feet - 8, 4, 8, kNight);
    c.Rect(cx + 1 - stride, feet - 8, 4, 8, kNight);
    c.Rect(cx - 6, feet - 20, 12, 13, row.ink);
    c.Rect(cx - 6, feet - 12, 12, 2, kRust);
    c.Ellipse(cx, feet - 25, 5, 5, kSkin);
    c.Rect(cx + 1, feet - 27, 2, 2, kOutline);
}

// The giant skeleton on its throne; in frame 1 its skull lies fallen at the
// throne's foot.
void DrawThrone(Canvas& c, const SpriteRow& row, int32_t frame)
{
    const int32_t w = c.Width(), h = c.Height();
    c.Rect(4, 8, 8, h - 8, row.ink); // the back's left post
    c.Rect(w - 12, 8, 8, h - 8, row.ink);
    c.Rect(4, 4, w - 8, 8, kGold); // its crest
    c.Rect(4, h - 22, w - 8, 8, row.ink); // the seat
    c.Rect(16, 22, 16, 20, kMist); // ribs
    for (int32_t rib = 0; rib < 4; ++rib) c.Rect(18, 25 + rib * 4, 12, 1, kOutline);
    c.Rect(17, h - 14, 4, 14, kMist); // shins
    c.Rect(27, h - 14, 4, 14, kMist);
    c.Rect(12, 26, 4, 14, kMist); // arms on the rests
    c.Rect(w - 16, 26, 4, 14, kMist);
    const int32_t skullX = frame == 0 ? w / 2 : 10, skullY = frame == 0 ? 16 : h - 5;
    c.Ellipse(skullX, skullY, 6, 5, kWhite);
    c.Rect(skullX - 3, skullY - 1, 2, 2, kOutline); // the eyes
    c.Rect(skullX + 1, skullY - 1, 2, 2, kOutline);
}

// A talker's bust for the dialogue box: shoulders in the row's ink, then
// what tells the talkers apart.
void DrawPortrait(Canvas& c, const SpriteRow& row)
{
    const int32_t w = c.Width(), h = c.Height(), cx = w / 2;
    c.Rect(0, 0, w, h, kNight);
    c.Rect(8, h - 12, w - 16, 12, row.ink);
    const bool skull = row.index == 10, poster = row.index == 7;
    if (poster) c.Rect(6, 4, w - 12, h - 8, kMist); // a sheet pinned up, the face drawn on it
    c.Ellipse(cx, 22, 11, 13, skull ? kWhite : poster ? kStone : kSkin);
    const Ink eyes = skull ? kOutline : row.index == 5 ? kViolet : kNight;
    c.Rect(cx - 6, 20, skull ? 4 : 2, skull ? 4 : 2, eyes);
    c.Rect(cx + (skull ? 2 : 4), 20, skull ? 4 : 2, skull ? 4 : 2, eyes);
    switch (row.index) {
    case 5: // the heroine as the boss: long dark hair and a crown
        c.Rect(cx - 13, 12, 4, 26, kDeep);
        c.Rect(cx + 9, 12, 4, 26, kDeep);
        c.Rect(cx - 8, 4, 16, 4, kGold);
        break;
    case 6: // the heroine's long fair hair
        c.Rect(cx - 13, 10, 4, 28, kGold);
        c.Rect(cx + 9, 10, 4, 28, kGold);
        c.Rect(cx - 11, 8, 22, 5, kGold);
        break;
    case 8: // the hero in his helmet, its nose guard
        c.Rect(cx - 12, 6, 24, 8, kRust);
        c.Rect(cx - 1, 14, 2, 10, kRust);
        break;
    case 9: c.Rect(cx - 11, 8, 22, 6, kRust); break; // the hero's short hair
    case 10: c.Rect(cx - 4, 30, 8, 3, kOutline); break; // the skeleton's teeth
    case 11: // the violinist's violin and bow
        c.Rect(cx + 8, 30, 14, 6, kRust);
        c.Rect(cx - 14, 24, 30, 1, kMist);
        break;
    default: break;
    }
}

// The cursed armour "Враг" over a dark field, its eye slit glowing brighter
// and dimmer over the frames.
void DrawArmour(Canvas& c, const SpriteRow& row, int32_t frame)
{
    const int32_t w = c.Width(), h = c.Height(), cx = w / 2;
    c.Bands({kNight, kDeep, kNight});
    c.Ellipse(cx, h / 2, 70, 70, kDeep); // the halo
    c.Ellipse(cx, 44, 22, 24, kSlate); // the helmet
    c.Rect(cx - 14, 40, 28, 5, frame % 2 == 0 ? kEmber : kGold); // its eye slit
    c.Rect(cx - 36, 70, 72, 70, row.ink); // the breastplate
    c.Rect(cx - 54, 70, 20, 26, kSlate); // the pauldrons
    c.Rect(cx + 34, 70, 20, 26, kSlate);
    c.Rect(cx - 2, 76, 4, 58, kNight); // the plate's ridge
    c.Rect(cx - 24, 100 + frame, 48, 3, kEmber); // the curse's crack, creeping
    c.Rect(cx - 30, 140, 60, 14, kSlate); // the belt
}

void Draw(Canvas& c, const SpriteRow& row, int32_t frame)
{
    const int32_t w = c.Width(), h = c.Height();
    const double phase = Phase(frame, row.frames);
    switch (row.look) {
    case Look::Figure: DrawFigure(c, row, frame); break;
    case Look::Attack: {
        DrawFigure(c, row, 0);
        // The blade sweeps from overhead to level over the frames.
        const int32_t reach = 6 + 24 * frame / std::max(1, row.frames - 1);
        c.Rect(row.originX + 4, h - 24 + frame * 2, reach, 3, kWhite);
        break;
    }
    case Look::Walker:
        c.Ellipse(w / 2, h - 12, w / 2 - 3, 10 + int32_t(std::lround(phase)), row.ink);
        c.Rect(w / 2 - 8, h - 5, 5, 5, kNight);
        c.Rect(w / 2 + 3, h - 5, 5, 5, kNight);
        c.Ellipse(w / 2 + 4, h - 15, 3, 3, kEmber);
        break;
    case Look::Caster:
        c.Rect(w / 2 - 7, h - 22, 14, 22, row.ink);
        c.Ellipse(w / 2, h - 26, 5, 5, kMist);
        c.Ellipse(w / 2 + 8, h - 20 - frame, 2 + frame / 3, 2 + frame / 3, kGold);
        break;
    case Look::Flyer:
        c.Ellipse(w / 2, h / 2, 6, 5, row.ink);
        c.Rect(2, h / 2 - 4 + int32_t(std::lround(3 * phase)), 7, 3, kMist);
        c.Rect(w - 9, h / 2 - 4 + int32_t(std::lround(3 * phase)), 7, 3, kMist);
        break;
    case Look::Orb: c.Ellipse(w / 2, h / 2, 2 + frame * 2, 2 + frame * 2, row.ink); break;
    case Look::Platform:
        c.Rect(0, 0, w, h, row.ink);
        c.Rect(0, 0, w, 3, kMist);
        c.Rect(0, h - 2, w, 2, kOutline);
        break;
    case Look::Flag:
        c.Rect(w / 2 - 1, 2, 2, h - 2, kSlate);
        c.Rect(w / 2 + 1, 3 + frame % 2, 6, 6, row.ink);
        break;
    case Look::Pixel: c.Rect(0, 0, 1, 1, kWhite); break;
    case Look::Noise: c.TilingNoise(uint32_t(row.index), kNight, row.ink); break;
    case Look::Panel:
        c.Bands({kNight, kDeep, row.ink, kDeep});
        c.Rect(w / 3, h / 3, w / 3, h / 3, kMist);
        break;
    case Look::Bubble: c.Rect(0, 0, w, h, row.ink); break;
    case Look::Portrait: DrawPortrait(c, row); break;
    case Look::Line: c.Rect(0, h / 2 - 1, w, 2, kWhite); break;
    case Look::Throne: DrawThrone(c, row, frame); break;
    case Look::Armour: DrawArmour(c, row, frame); break;
    case Look::Marker: c.Ellipse(w / 2, h / 2, w / 2 - 2, h / 2 - 2, kGold); break;
    case Look::Comic: Pictures_DrawComicPage(c, row.index); break;
    case Look::Glyphs: Pictures_DrawGlyphAtlas(c); break;
    case Look::Metal: Pictures_DrawMetal(c); break;
    }
    // A one-pixel image or a full-bleed picture has no edge to outline, and
    // the glyphs' ground must stay clear.
    constexpr Look kWhole[] = {Look::Pixel, Look::Noise, Look::Panel, Look::Portrait, Look::Comic, Look::Glyphs, Look::Metal, Look::Armour};
    if (std::find(std::begin(kWhole), std::end(kWhole), row.look) == std::end(kWhole)) c.Outline();
}

// The noise and the metal are sampled with repeat: a wrap on a shared page
// would read their neighbours, so each frame fills a page of its own.
int32_t AddFrame(const SpriteRow& row, const Canvas& canvas, Images& images)
{
    if (row.index != noise && row.index != gears_metal) return images.Add(canvas);
    datafile::PageEntryRecord entry;
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = int16_t(canvas.Width());
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = int16_t(canvas.Height());
    return images.AddPage(entry, {0, 0, Art_EncodePng(canvas), canvas.Width(), canvas.Height(), 0});
}

datafile::SpriteRecord Record(const SpriteRow& row, Images& images)
{
    datafile::SpriteRecord sprite;
    sprite.name = row.name;
    sprite.width = row.width;
    sprite.height = row.height;
    sprite.originX = row.originX;
    sprite.originY = row.originY;
    sprite.playbackSpeed = row.speed;
    sprite.playbackSpeedType = row.speedType;
    sprite.bboxLeft = row.width, sprite.bboxTop = row.height, sprite.bboxRight = sprite.bboxBottom = -1;
    for (int32_t frame = 0; frame < row.frames; ++frame) {
        Canvas canvas(row.width, row.height);
        Draw(canvas, row, frame);
        int32_t left, top, right, bottom;
        canvas.Bounds(&left, &top, &right, &bottom);
        sprite.bboxLeft = std::min(sprite.bboxLeft, left), sprite.bboxTop = std::min(sprite.bboxTop, top);
        sprite.bboxRight = std::max(sprite.bboxRight, right), sprite.bboxBottom = std::max(sprite.bboxBottom, bottom);
        sprite.frames.push_back(AddFrame(row, canvas, images));
    }
    // The collision box is what the frames draw, over all of them.
    return sprite;
}

} // namespace

std::vector<std::optional<datafile::SpriteRecord>> Sprites_Draw(Images& images, const TileAssets& tiles)
{
    std::vector<std::optional<datafile::SpriteRecord>> sprites(kSpriteCount);
    sprites[size_t(tiles.spriteIndex)] = tiles.sprite;
    for (const SpriteRow& row : kSprites) sprites[size_t(row.index)] = Record(row, images);
    for (int32_t i = 0; i < kSpriteCount; ++i)
        if (!sprites[size_t(i)]) {
            const std::string name = "spr_marker_" + std::to_string(i);
            sprites[size_t(i)] = Record({i, name.c_str(), 16, 16, 8, 8, 1, Look::Marker, kGold}, images);
        }
    return sprites;
}

} // namespace wendrakegen
