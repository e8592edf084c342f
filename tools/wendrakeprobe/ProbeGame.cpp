/*
 * Builds a small data file in memory on which the game's compiled code can run in rooms laid out
 * by a test. WriteProbeGame writes the general data, assets, code names, objects, shaders and
 * rooms in turn, and these refer to one another by plain index: events to code entries, objects to
 * sprites and parents, rooms to objects. Code entries are the module's functions followed by the
 * probe's own, so the table order ties the events to the code list. Pictures are plain white and
 * sounds are silent; sizes, frame counts and slot numbers are what the records are made to carry.
 * PlaybackFile stands beside this and turns held keys into a recording.
 */
#include "wendrakeprobe/ProbeGame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "datafile/Audio.h"
#include "datafile/Backgrounds.h"
#include "datafile/FontBuilder.h"
#include "datafile/Fonts.h"
#include "datafile/General.h"
#include "datafile/Objects.h"
#include "datafile/Particles.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "fontraster/FontRaster.h"
#include "game/Wendrake_Assets.h"
#include "game/Wendrake_Module.h"
#include "wendrake/Generator.h"
#include "wendrake/Playback.h"
#include "wendrake/Rooms.h"
#include "wendrakeshaders/GameShaders.h"

namespace wendrakeprobe {

namespace {

using datafile::ObjectEvent;
using datafile::ObjectRecord;

// Sprites and sounds are numbered from 0 without gaps, so an index the game's code uses must stay
// below these counts to have a record.
constexpr int32_t kSpriteCount = 90;
constexpr int32_t kSoundCount = 75;
constexpr int32_t kPlatformSprite = 2;
constexpr int32_t kTileSprite = 3; // the tile set's collision sprite: its two tiles side by side
// Fonts 0 (the dialogue's) and 1 (the prompts'), from the face the
// dependencies install.
constexpr const char* kFontFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kDialoguePixels = 16, kPromptPixels = 12;
// Fonts 2 (the pause menu's) and 3 (the menu labels').
constexpr int32_t kPausePixels = 16, kMenuPixels = 14;

// The number goes straight into an object's event as its code entry. It fits because WriteCode
// lists the module's functions first and in table order.
int32_t Code(const char* name) { return Wendrake_FindCode(name); }

// Four frames, but as many as the enemies' swings and casts need to reach
// the frames they act on.
int32_t FrameCount(int32_t sprite)
{
    using namespace wendrake;
    if (sprite == spr::enemy_attack_1 || sprite == spr::enemy_attack_2) return 7;
    if (sprite == spr::wizard_cast) return 10;
    return 4;
}

// An opaque white page.
std::vector<uint8_t> FlatPng(int32_t width, int32_t height)
{
    fontraster::RgbaPage page(width, height);
    // Only the alpha bytes are written here, at 3, 7, 11 and so on; the colour is the one a new
    // RgbaPage starts with.
    for (size_t i = 3; i < page.rgba.size(); i += 4) page.rgba[i] = 255;
    return page.EncodePng();
}

// A font of the game's characters in DejaVu Sans, its page and entry
// appended to the lists; none when the face is missing.
std::optional<datafile::FontRecord> BuiltFont(const char* name, int32_t pixels, std::vector<datafile::PageEntryRecord>& entries,
                                              std::vector<datafile::TexturePageRecord>& pages)
{
    datafile::BuiltFont font;
    std::string error;
    // A failure is reported but does not stop the writing. The caller keeps the empty result in
    // its list, so the fonts after it keep their numbers.
    if (!datafile::Fonts_Build({kFontFace, pixels, name, datafile::Fonts_GameCharacters()}, &font, &error)) {
        std::fprintf(stderr, "probe fonts: %s\n", error.c_str());
        return std::nullopt;
    }
    // Both indices are the list sizes before the appends below, so they name the records about to
    // be added. With one page and four entries present, the font gets page 1 and entry 4.
    // Appending first would make both point one past the right record.
    font.entry.page = int16_t(pages.size());
    font.record.entry = int(entries.size());
    entries.push_back(font.entry);
    pages.push_back(font.page);
    return font.record;
}

// Every function of the table, then the probe's, as code entries.
void WriteCode(datafile::DataFile& file)
{
    // Entry i is the module's function i, and the probe's names start at functionCount.
    // ProbeCodeIndex counts on exactly this, so kProbeCodeNames has to follow the order of the
    // ProbeCode values, and nothing may be put between the two groups.
    const WendrakeModule& module = Wendrake_GetModule();
    std::vector<std::string> names;
    for (int32_t i = 0; i < module.functionCount; ++i) names.push_back(module.functions[i].name);
    for (const char* name : kProbeCodeNames) names.push_back(name);
    wendrakegen::Code_Write(file, names);
}

// Box glyphs for ASCII, Cyrillic and the few marks the game's texts use,
// each a solid part of the white page's top-left 8 x 16 (the entry given,
// added to the list): 8 wide and 8 apart, "." 5 and 5, a blank nothing and
// 5 apart, "~" nothing at all.
std::vector<std::optional<datafile::FontRecord>> BoxFonts(std::vector<datafile::PageEntryRecord>& pageEntries, const datafile::PageEntryRecord& glyphs)
{
    datafile::FontRecord font;
    font.family = "Boxes";
    font.size = 12;
    // Taken before the push, so it is the index of the entry added on the next line. The glyphs'
    // positions are relative to that entry, and each glyph starts at its corner 0, 0.
    font.entry = int(pageEntries.size());
    pageEntries.push_back(glyphs);
    font.lineHeight = 16;
    font.last = 0x2026;
    auto add = [&font](uint16_t ch) {
        const int16_t w = ch == ' ' || ch == '~' ? 0 : ch == '.' ? 5 : 8;
        const int16_t shift = ch == '~' ? 0 : ch == ' ' ? 5 : w;
        font.glyphs.push_back({ch, 0, 0, w, 16, shift, 0, 0, {}});
    };
    // The four groups run in ascending character order, ending at 0x2026, the value given as the
    // font's last character. They make 95 + 2 + 96 + 1 = 194 glyphs; a new mark belongs at its
    // place in that order.
    for (uint16_t ch = 32; ch <= 126; ++ch) add(ch);
    for (uint16_t ch : {0xAB, 0xBB}) add(ch);
    for (uint16_t ch = 0x400; ch <= 0x45F; ++ch) add(ch);
    add(0x2026);
    // The copy is made once the glyphs are complete, so both fonts have the same measures and
    // share one page entry; only their names differ. They fill font slots 0 and 1, and this
    // variant has no slots 2 and 3.
    datafile::FontRecord title = font;
    font.name = "fnt_text";
    title.name = "fnt_title";
    return {font, title};
}

// Collects all page entries and pages before writing them, because the labels that come back from
// the entry chunk are needed by the fonts, the sprites and the tile set. Entries added to the list
// after that point would have no label.
void WriteAssets(datafile::DataFile& file, const ProbeObjects& which)
{
    auto entry = [](int16_t w, int16_t h) {
        datafile::PageEntryRecord e;
        e.sourceWidth = e.targetWidth = e.boundingWidth = w;
        e.sourceHeight = e.targetHeight = e.boundingHeight = h;
        return e;
    };
    // The sprites and the tile set below use these positions as bare numbers: 0 is the common 16 x
    // 32 picture, 1 the platform, 2 the pair of tiles and 3 the single pixel. New entries
    // therefore go at the end of the list, as the fonts' and the noise's do.
    std::vector<datafile::PageEntryRecord> pageEntries = {entry(16, 32), entry(64, 16), entry(2 * kTileSize, kTileSize), entry(1, 1)};
    std::vector<datafile::TexturePageRecord> pages = {{0, 0, FlatPng(64, 32), 64, 32, 0}};
    std::vector<std::optional<datafile::FontRecord>> fonts;
    // Either branch appends to pageEntries, and the second also to pages. The built fonts stand in
    // a braced list, which is evaluated from left to right, so their slots, entries and pages
    // follow the written order. The list sizes from here on depend on the branch and on which
    // fonts could be built.
    if (which.boxFonts) fonts = BoxFonts(pageEntries, entry(8, 16));
    else
        fonts = {BuiltFont("fnt_dialogue", kDialoguePixels, pageEntries, pages), BuiltFont("fnt_prompt", kPromptPixels, pageEntries, pages),
                 BuiltFont("fnt_pause", kPausePixels, pageEntries, pages), BuiltFont("fnt_menu", kMenuPixels, pageEntries, pages)};
    // The noise sprite is sampled with repeat: its frame fills a page of its own.
    datafile::PageEntryRecord noise = entry(16, 16);
    // The page number is read before the push that creates the page. It is 1 with box fonts, which
    // add no page, and 5 when all four built fonts succeeded.
    noise.page = int16_t(pages.size());
    pages.push_back({0, 0, FlatPng(16, 16), 16, 16, 0});
    // Kept in a variable because the position varies: 5 after the box fonts' one entry, 8 after
    // four built fonts.
    const int32_t noiseEntry = int32_t(pageEntries.size());
    pageEntries.push_back(noise);
    // Label i belongs to pageEntries[i], so an index into the list also picks the label. The list
    // must be complete by now.
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, pageEntries);
    datafile::TexturePages_AddChunk(file, pages);
    datafile::Fonts_AddChunk(file, fonts, entries);
    std::vector<std::optional<datafile::SpriteRecord>> sprites;
    for (int32_t i = 0; i < kSpriteCount; ++i) {
        datafile::SpriteRecord sprite;
        sprite.name = "spr_" + std::to_string(i);
        const bool platform = i == kPlatformSprite, tiles = i == kTileSprite;
        // These two have one square frame and skip the rest of the loop: 1 x 1 from entry 3, or 16
        // x 16 from the noise's own entry. Their bounding box keeps the values a new SpriteRecord
        // has.
        if (i == wendrake::spr::pixel || i == wendrake::spr::noise) {
            sprite.width = sprite.height = i == wendrake::spr::pixel ? 1 : 16;
            sprite.frames = {i == wendrake::spr::pixel ? 3 : noiseEntry};
            sprites.push_back(sprite);
            continue;
        }
        sprite.width = platform ? 64 : tiles ? 2 * kTileSize : 16;
        sprite.height = platform || tiles ? 16 : 32;
        // The box edges are inclusive, so a sprite 16 x 32 ends at 15 and 31, and the platform, 64
        // x 16, at 63 and 15. The whole picture counts as its box.
        sprite.bboxRight = sprite.width - 1;
        sprite.bboxBottom = sprite.height - 1;
        // An ordinary sprite shows entry 0 in all its frames: {0, 0, 0, 0} for most, ten zeros for
        // the wizard's cast. Its frame number can thus move on while the picture stays the same,
        // which is enough for code that acts on a certain frame.
        sprite.frames = platform ? std::vector<int>{1} : tiles ? std::vector<int>{2} : std::vector<int>(size_t(FrameCount(i)), 0);
        sprites.push_back(sprite);
    }
    datafile::Sprites_AddChunk(file, sprites, entries);

    // The one tile set, number 0 in TileLayer. It shares entry 2 with sprite kTileSprite, so the
    // tiles drawn and the sprite named for collision cover the same two cells. The frame table
    // gives each of the two tiles itself as its single frame; columns, count and table must be
    // changed together.
    datafile::TileSetRecord tiles;
    tiles.pageEntry = entries[2];
    tiles.tileWidth = tiles.tileHeight = kTileSize;
    tiles.columns = 2;
    tiles.tileCount = 2;
    tiles.frameTable = {0, 1};
    tiles.spriteIndex = kTileSprite;
    datafile::Backgrounds_AddChunk(file, {tiles});

    // Half a second of silence, 16-bit mono at 22050 Hz.
    constexpr uint32_t kRate = 22050, kSamples = kRate / 2;
    // The header up to the channel count: format 1 is plain PCM, with one channel. The four zeros
    // after RIFF hold the place of the file's size, which is filled in once the length is known.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
    // WAV numbers are little-endian, so the lowest byte goes first: 22050, or 0x5622, is written
    // as 22 56 00 00 in hexadecimal.
    auto u32 = [&wav](uint32_t v) {
        for (int b = 0; b < 4; ++b) wav.push_back(uint8_t(v >> (8 * b)));
    };
    u32(kRate);
    // Bytes per second: one channel of 2-byte samples makes 44100. The 2 and 16 that follow, bytes
    // per sample frame and bits per sample, have to agree with it.
    u32(kRate * 2);
    wav.insert(wav.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    // The data size is 11025 samples of 2 bytes, 22050 in all, and the resize below adds just as
    // many zero bytes, zero being silence in 16-bit PCM.
    u32(kSamples * 2);
    wav.resize(wav.size() + kSamples * 2, 0);
    // The RIFF size leaves out its own 8 leading bytes: the file is 44 + 22050 = 22094 bytes long,
    // so 22086 is stored at offset 4.
    const uint32_t riff = uint32_t(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    std::vector<std::optional<datafile::SoundRecord>> sounds;
    std::vector<datafile::AudioImage> images;
    // One pass fills both lists, so sound i has audio image i. Each sound gets its own copy of the
    // same silence, and the duration matches it: 11025 / 22050 = 0.5 seconds.
    for (int32_t i = 0; i < kSoundCount; ++i) {
        datafile::SoundRecord sound;
        sound.name = "snd_" + std::to_string(i);
        sound.indexInGroup = i;
        sound.duration = 0.5f;
        sounds.push_back(sound);
        images.push_back(wav);
    }
    // Particle systems 1 (footstep dust) and 2 (dash hits): a burst of three.
    datafile::EmitterRecord burst;
    burst.number = 3;
    // Equal bounds give each particle the same life of 10, with no random spread.
    burst.lifeMin = burst.lifeMax = 10;
    datafile::ParticleEmitters_AddChunk(file, {burst});
    datafile::ParticleSystemRecord system;
    system.emitters = {0};
    // All three systems use emitter 0. The first is there so that the two the game's code names
    // land at positions 1 and 2.
    datafile::ParticleSystems_AddChunk(file, {system, system, system});
    datafile::Sounds_AddChunk(file, sounds);
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    datafile::AudioData_AddChunk(file, images);
}

// Each event is a kind, a number within the kind and a code entry, and the function names end in
// the same pair: {3, 0} goes with Step_0. For a collision, kind 4, the second number is the index
// of the other object. A parent of -1 means none.
ObjectRecord Object(const char* name, int32_t sprite, std::vector<ObjectEvent> events, int32_t parent = -1)
{
    ObjectRecord object;
    object.name = name;
    object.sprite = sprite;
    object.parent = parent;
    object.events = std::move(events);
    return object;
}

// The player's drawing and the room objects: portals, potions, triggers,
// the menu scene, the pause menu, the music and the room changes.
void WriteRoomObjects(std::vector<std::optional<ObjectRecord>>& objects)
{
    using namespace wendrake;
    // Each assignment here replaces a filler record, so the list must already have kObjectCount
    // places; WriteObjects sees to that before it calls this.
    objects[obj::player_menu] = Object("obj_player_menu", spr::menu_figure_stand,
                                       {{0, 0, Code("qnl_Object_obj_player_menu_Create_0")},
                                        {3, 0, Code("qnl_Object_obj_player_menu_Step_0")},
                                        {8, 0, Code("qnl_Object_obj_player_menu_Draw_0")}});
    objects[standin::kMenuBackground] = Object("obj_menu_background", -1,
                                               {{0, 0, Code("qnl_Object_obj_menu_background_Create_0")},
                                                {8, 0, Code("qnl_Object_obj_menu_background_Draw_0")}});
    // The second number of a drawing event tells the stages of drawing apart: 75 here, 0 for the
    // plain one. The volume control below has both, each with its own function.
    objects[standin::kMenuStart] = Object("obj_menu_start", -1,
                                          {{0, 0, Code("qnl_Object_obj_menu_start_Create_0")}, {3, 0, Code("qnl_Object_obj_menu_start_Step_0")},
                                           {8, 75, Code("qnl_Object_obj_menu_start_Draw_75")}});
    objects[standin::kMenuExit] = Object("obj_menu_exit", -1,
                                         {{0, 0, Code("qnl_Object_obj_menu_exit_Create_0")}, {3, 0, Code("qnl_Object_obj_menu_exit_Step_0")},
                                          {8, 75, Code("qnl_Object_obj_menu_exit_Draw_75")}});
    objects[standin::kMenuVolume] = Object("obj_menu_volume", 1,
                                           {{0, 0, Code("qnl_Object_obj_menu_volume_Create_0")}, {3, 0, Code("qnl_Object_obj_menu_volume_Step_0")},
                                            {8, 0, Code("qnl_Object_obj_menu_volume_Draw_0")},
                                            {8, 75, Code("qnl_Object_obj_menu_volume_Draw_75")}});
    objects[standin::kPortal] = Object("obj_portal", -1,
                                       {{0, 0, Code("qnl_Object_obj_portal_Create_0")}, {3, 0, Code("qnl_Object_obj_portal_Step_0")},
                                        {8, 0, Code("qnl_Object_obj_portal_Draw_0")}});
    objects[standin::kPotion] = Object("obj_potion", 1,
                                       {{14, 0, Code("qnl_Object_obj_potion_PreCreate_0")}, {0, 0, Code("qnl_Object_obj_potion_Create_0")},
                                        {3, 0, Code("qnl_Object_obj_potion_Step_0")},
                                        {4, obj::player, Code("qnl_Object_obj_potion_Collision_obj_player")}},
                                       obj::light_par);
    // The spelling of the name is also that of the functions looked up for it, so correcting one
    // string alone would separate the object from its code.
    objects[standin::kRoomTrigger] = Object("obj_room_triger", 1,
                                            {{14, 0, Code("qnl_Object_obj_room_triger_PreCreate_0")},
                                             {4, obj::player, Code("qnl_Object_obj_room_triger_Collision_obj_player")}});
    objects[standin::kPause] = Object("obj_pause", -1,
                                      {{0, 0, Code("qnl_Object_obj_pause_Create_0")}, {3, 0, Code("qnl_Object_obj_pause_Step_0")},
                                       {8, 73, Code("qnl_Object_obj_pause_Draw_73")}});
    objects[standin::kMusicController] = Object("obj_music_controller", -1,
                                                {{0, 0, Code("qnl_Object_obj_music_controller_Create_0")},
                                                 {7, 4, Code("qnl_Object_obj_music_controller_Other_4")}});
    objects[standin::kMusicController]->persistent = true; // one controller carries the music across rooms
    objects[standin::kInitTr] =
        Object("obj_init_tr", -1, {{0, 0, Code("qnl_Object_obj_init_tr_Create_0")}, {2, 0, Code("qnl_Object_obj_init_tr_Alarm_0")}});
    // Has a Create of its own only; Step and Draw are listed on the parent. The parent is stored
    // as an index, so it makes no difference whether its record has been filled yet.
    objects[standin::kEnterCave] = Object("obj_enter_cave", -1, {{0, 0, Code("qnl_Object_obj_enter_cave_Create_0")}}, standin::kInteractable);
}

void WriteObjects(datafile::DataFile& file, const ProbeObjects& which)
{
    using namespace wendrake;
    std::vector<std::optional<ObjectRecord>> objects;
    // Gives each slot a bare object first, such as obj_7 with no sprite, parent or events. Indices
    // the code below leaves alone still exist then, and the later assignments can go in any order,
    // as each writes to a place that is already there.
    for (int32_t i = 0; i < standin::kObjectCount; ++i) objects.push_back(Object(("obj_" + std::to_string(i)).c_str(), -1, {}));
    // Made once because two objects share it: one is a child of the enemy parent, the other a
    // child of the boss.
    const ObjectEvent enemyCreate = {0, 0, ProbeCodeIndex(kEnemyCreate)};
    // The parent is named by index before its own record is filled further down, which is fine
    // because the chunk is written only after all slots are set.
    objects[obj::boss] = Object("obj_boss", 1,
                                {{0, 0, Code("qnl_Object_obj_boss_Create_0")}, {3, 0, Code("qnl_Object_obj_boss_Step_0")},
                                 {7, 5, Code("qnl_Object_obj_boss_Other_5")}, {8, 0, Code("qnl_Object_obj_boss_Draw_0")},
                                 {8, 73, Code("qnl_Object_obj_boss_Draw_73")}},
                                obj::enemy_parent);
    objects[obj::boss_hand] =
        Object("obj_boss_hand", kPlatformSprite, {{0, 0, Code("qnl_Object_obj_boss_hand_Create_0")}, {3, 0, Code("qnl_Object_obj_boss_hand_Step_0")}});
    objects[obj::trigger_column] = Object("obj_trigger_column", 1,
                                          {{0, 0, Code("qnl_Object_obj_trigger_column_Create_0")},
                                           {3, 0, Code("qnl_Object_obj_trigger_column_Step_0")},
                                           {8, 0, Code("qnl_Object_obj_trigger_column_Draw_0")}});
    objects[obj::shadow_enemy] = Object("obj_shadow_enemy", spr::player_idle,
                                        {{0, 0, Code("qnl_Object_obj_shadow_enemy_Create_0")},
                                         {3, 0, Code("qnl_Object_obj_shadow_enemy_Step_0")},
                                         {1, 0, Code("qnl_Object_obj_shadow_enemy_Destroy_0")}});
    // Either the game's camera with its creation, step and clean-up, or an object of the same name
    // and slot whose only event is the probe's creation code. Code that refers to the camera by
    // index finds an object in both cases.
    objects[obj::camera] = which.realCamera ? Object("obj_camera", -1,
                                               {{0, 0, Code("qnl_Object_obj_camera_Create_0")},
                                                {3, 0, Code("qnl_Object_obj_camera_Step_0")},
                                                {12, 0, Code("qnl_Object_obj_camera_CleanUp_0")}})
                                      : Object("obj_camera", -1, {{0, 0, ProbeCodeIndex(kCameraCreate)}});
    objects[obj::point_of_interest] = Object("obj_point_of_interest", -1,
                                             {{0, 0, Code("qnl_Object_obj_point_of_interest_Create_0")},
                                              {8, 0, Code("qnl_Object_obj_point_of_interest_Draw_0")}});
    objects[standin::kMenuCamera] = Object("obj_menu_camera", -1,
                                           {{0, 0, Code("qnl_Object_obj_menu_camera_Create_0")}, {3, 0, Code("qnl_Object_obj_menu_camera_Step_0")}});
    objects[standin::kEndingCamera] = Object("obj_ending_camera", -1,
                                             {{0, 0, Code("qnl_Object_obj_ending_camera_Create_0")}, {3, 0, Code("qnl_Object_obj_ending_camera_Step_0")}});
    objects[obj::checkpoint] = Object("obj_checkpoint", spr::checkpoint_inactive,
                                      {{0, 0, Code("qnl_Object_obj_checkpoint_Create_0")},
                                       {4, obj::player, Code("qnl_Object_obj_checkpoint_Collision_obj_player")}});
    objects[obj::cursed_spike] =
        Object("obj_cursed_spike", 1,
               {{14, 0, Code("qnl_Object_obj_cursed_spike_PreCreate_0")}, {0, 0, Code("qnl_Object_obj_cursed_spike_Create_0")},
                {2, 0, Code("qnl_Object_obj_cursed_spike_Alarm_0")}, {3, 0, Code("qnl_Object_obj_cursed_spike_Step_0")}},
               obj::light_par);
    objects[obj::cursed_sword] =
        Object("obj_cursed_sword", 1,
               {{14, 0, Code("qnl_Object_obj_cursed_sword_PreCreate_0")}, {0, 0, Code("qnl_Object_obj_cursed_sword_Create_0")},
                {3, 0, Code("qnl_Object_obj_cursed_sword_Step_0")}, {8, 0, Code("qnl_Object_obj_cursed_sword_Draw_0")},
                {12, 0, Code("qnl_Object_obj_cursed_sword_CleanUp_0")}},
               obj::light_par);
    // Lists only a creation event of the probe's; the step, drawing and clean-up functions are on
    // the parent, the cursed sword above.
    objects[standin::kSwordFly] = Object("stand_in_sword_fly", 1, {{0, 0, ProbeCodeIndex(kSwordFlyCreate)}}, obj::cursed_sword);
    objects[obj::dialogue_manager] = Object("obj_dialogue_manager", -1,
                                            {{0, 0, Code("qnl_Object_obj_dialogue_manager_Create_0")},
                                             {3, 0, Code("qnl_Object_obj_dialogue_manager_Step_0")},
                                             {7, 10, Code("qnl_Object_obj_dialogue_manager_Other_10")},
                                             {8, 73, Code("qnl_Object_obj_dialogue_manager_Draw_73")}});
    // The double r is in the object's name and in its three function names alike. The children
    // refer to it by index, not by this name.
    objects[obj::enemy_parent] = Object("obj_enemy_parrent", 1,
                                        {{0, 0, Code("qnl_Object_obj_enemy_parrent_Create_0")},
                                         {3, 0, Code("qnl_Object_obj_enemy_parrent_Step_0")},
                                         {8, 0, Code("qnl_Object_obj_enemy_parrent_Draw_0")}});
    objects[obj::enemy] = Object("obj_enemy", spr::enemy_walk,
                                 {{0, 0, Code("qnl_Object_obj_enemy_Create_0")}, {3, 0, Code("qnl_Object_obj_enemy_Step_0")},
                                  {7, 7, Code("qnl_Object_obj_enemy_Other_7")}, {8, 0, Code("qnl_Object_obj_enemy_Draw_0")}},
                                 obj::enemy_parent);
    objects[obj::enemy_unbreak] = Object("obj_enemy_unbreak", spr::enemy_walk,
                                         {{0, 0, Code("qnl_Object_obj_enemy_unbreak_Create_0")},
                                          {3, 0, Code("qnl_Object_obj_enemy_unbreak_Step_0")},
                                          {7, 7, Code("qnl_Object_obj_enemy_unbreak_Other_7")}},
                                         obj::enemy_parent);
    objects[obj::enemy_wizard] = Object("obj_enemy_wizard", spr::wizard_idle,
                                        {{0, 0, Code("qnl_Object_obj_enemy_wizard_Create_0")},
                                         {3, 0, Code("qnl_Object_obj_enemy_wizard_Step_0")},
                                         {7, 7, Code("qnl_Object_obj_enemy_wizard_Other_7")}},
                                        obj::enemy_parent);
    objects[obj::enemy_fly] = Object("obj_enemy_fly", spr::fly_flight,
                                     {{14, 0, Code("qnl_Object_obj_enemy_fly_PreCreate_0")},
                                      {0, 0, Code("qnl_Object_obj_enemy_fly_Create_0")},
                                      {3, 0, Code("qnl_Object_obj_enemy_fly_Step_0")},
                                      {7, 7, Code("qnl_Object_obj_enemy_fly_Other_7")}},
                                     obj::enemy_parent);
    objects[obj::enemy_fly_proj] = Object("obj_enemy_fly_proj", 1,
                                          {{0, 0, Code("qnl_Object_obj_enemy_fly_proj_Create_0")},
                                           {3, 0, Code("qnl_Object_obj_enemy_fly_proj_Step_0")},
                                           {7, 7, Code("qnl_Object_obj_enemy_fly_proj_Other_7")}});
    objects[obj::enemy_wizard_proj] = Object("obj_enemy_wizard_proj", 1,
                                             {{0, 0, Code("qnl_Object_obj_enemy_wizard_proj_Create_0")},
                                              {3, 0, Code("qnl_Object_obj_enemy_wizard_proj_Step_0")},
                                              {7, 7, Code("qnl_Object_obj_enemy_wizard_proj_Other_7")}});
    objects[standin::kEnemy] = Object("stand_in_enemy", 1, {enemyCreate}, obj::enemy_parent);
    objects[standin::kBossPart] = Object("stand_in_boss_part", 1, {enemyCreate}, obj::boss);
    objects[obj::player_death_shatter] = Object("obj_player_death_shatter", -1,
                                                {{0, 0, Code("qnl_Object_obj_player_death_shatter_Create_0")},
                                                 {3, 0, Code("qnl_Object_obj_player_death_shatter_Step_0")},
                                                 {8, 0, Code("qnl_Object_obj_player_death_shatter_Draw_0")},
                                                 {12, 0, Code("qnl_Object_obj_player_death_shatter_CleanUp_0")}});
    objects[obj::player] = Object("obj_player", spr::player_idle,
                                  {{14, 0, Code("qnl_Object_obj_player_PreCreate_0")},
                                   {0, 0, Code("qnl_Object_obj_player_Create_0")},
                                   {3, 0, Code("qnl_Object_obj_player_Step_0")},
                                   {8, 0, Code("qnl_Object_obj_player_Draw_0")},
                                   {8, 73, Code("qnl_Object_obj_player_Draw_73")}});
    // Replaces the whole record, not just its creation: the step and both drawing events go too.
    // The sprite stays the same, so the object keeps the size it has with the game's own events.
    // This has to come after the assignment above, or that one would win.
    if (which.standInPlayer) objects[obj::player] = Object("obj_player", spr::player_idle, {{0, 0, ProbeCodeIndex(kPlayerCreate)}});
    objects[obj::solid_rect] = Object("obj_solid_rect", kPlatformSprite,
                                      {{0, 0, Code("qnl_Object_obj_solid_rect_Create_0")}, {3, 0, Code("qnl_Object_obj_solid_rect_Step_0")}});
    objects[obj::transition] = Object("obj_transition", -1,
                                      {{0, 0, Code("qnl_Object_obj_transition_Create_0")}, {2, 0, Code("qnl_Object_obj_transition_Alarm_0")},
                                       {3, 0, Code("qnl_Object_obj_transition_Step_0")}, {8, 73, Code("qnl_Object_obj_transition_Draw_73")},
                                       {12, 0, Code("qnl_Object_obj_transition_CleanUp_0")}});
    // The held form has no events, so none of the game's transition code is attached to it. The
    // persistent mark is set after this choice and so applies to both forms; set earlier, it would
    // be lost with the replaced record.
    if (which.heldTransition) objects[obj::transition] = Object("obj_transition", -1, {});
    objects[obj::transition]->persistent = true;
    objects[standin::kCurseBanner] = Object("obj_curse_banner", -1,
                                            {{0, 0, Code("qnl_Object_obj_curse_banner_Create_0")}, {3, 0, Code("qnl_Object_obj_curse_banner_Step_0")},
                                             {8, 0, Code("qnl_Object_obj_curse_banner_Draw_0")}, {2, 0, Code("qnl_Object_obj_curse_banner_Alarm_0")}});
    objects[standin::kSmokeText] = Object("obj_smoke_text", -1,
                                          {{14, 0, Code("qnl_Object_obj_smoke_text_PreCreate_0")}, {0, 0, Code("qnl_Object_obj_smoke_text_Create_0")},
                                           {3, 0, Code("qnl_Object_obj_smoke_text_Step_0")}, {8, 0, Code("qnl_Object_obj_smoke_text_Draw_0")},
                                           {12, 0, Code("qnl_Object_obj_smoke_text_CleanUp_0")}});
    objects[standin::kSmokeTextLine] = Object("obj_smoke_text_with_line", -1,
                                              {{0, 0, Code("qnl_Object_obj_smoke_text_with_line_Create_0")},
                                               {3, 0, Code("qnl_Object_obj_smoke_text_with_line_Step_0")},
                                               {8, 0, Code("qnl_Object_obj_smoke_text_with_line_Draw_0")},
                                               {12, 0, Code("qnl_Object_obj_smoke_text_with_line_CleanUp_0")}});
    objects[standin::kComicMarry] = Object("obj_comic_controller_marry", -1,
                                           {{0, 0, Code("qnl_Object_obj_comic_controller_marry_Create_0")},
                                            {3, 0, Code("qnl_Object_obj_comic_controller_marry_Step_0")},
                                            {8, 0, Code("qnl_Object_obj_comic_controller_marry_Draw_0")}});
    objects[standin::kComicTogether] = Object("obj_comic_controller_together", -1,
                                              {{0, 0, Code("qnl_Object_obj_comic_controller_together_Create_0")},
                                               {3, 0, Code("qnl_Object_obj_comic_controller_together_Step_0")},
                                               {8, 0, Code("qnl_Object_obj_comic_controller_together_Draw_0")}});
    objects[obj::wall] = Object("obj_wall", 1, {{0, 0, ProbeCodeIndex(kWallCreate)}});
    objects[obj::light_par] = Object("obj_light_par", -1,
                                     {{14, 0, Code("qnl_Object_obj_light_par_PreCreate_0")},
                                      {0, 0, Code("qnl_Object_obj_light_par_Create_0")},
                                      {3, 0, Code("qnl_Object_obj_light_par_Step_0")}});
    // Only a PreCreate of its own: the Create and Step functions are on obj_light_par, whose index
    // it gives as parent. The player's light below adds a Step as well.
    objects[obj::light_checkpoint] =
        Object("obj_light_checkpoint", -1, {{14, 0, Code("qnl_Object_obj_light_checkpoint_PreCreate_0")}}, obj::light_par);
    objects[standin::kPlayerLight] = Object("obj_player_light", -1,
                                            {{14, 0, Code("qnl_Object_obj_player_light_PreCreate_0")},
                                             {3, 0, Code("qnl_Object_obj_player_light_Step_0")}},
                                            obj::light_par);
    objects[standin::kLightingSystem] = Object("obj_lighting_system", -1,
                                               {{0, 0, Code("qnl_Object_obj_lighting_system_Create_0")},
                                                {3, 0, Code("qnl_Object_obj_lighting_system_Step_0")},
                                                {8, 0, Code("qnl_Object_obj_lighting_system_Draw_0")},
                                                {12, 0, Code("qnl_Object_obj_lighting_system_CleanUp_0")}});
    objects[standin::kBackgroundAct2] = Object("obj_background_act2", -1, {{8, 0, Code("qnl_Object_obj_background_act2_Draw_0")}});
    objects[standin::kBackground] = Object("obj_background_renderer", -1, {{8, 0, Code("qnl_Object_obj_background_renderer_Draw_0")}});
    objects[standin::kCrtShader] = Object("obj_crt_shader", -1,
                                          {{0, 0, Code("qnl_Object_obj_crt_shader_Create_0")}, {8, 64, Code("qnl_Object_obj_crt_shader_Draw_64")}});
    objects[standin::kInteractable] = Object("obj_interactable", -1,
                                             {{0, 0, Code("qnl_Object_obj_interactable_Create_0")},
                                              {3, 0, Code("qnl_Object_obj_interactable_Step_0")},
                                              {8, 0, Code("qnl_Object_obj_interactable_Draw_0")}});
    objects[standin::kTalker] = Object("stand_in_talker", 1, {{0, 0, ProbeCodeIndex(kTalkerCreate)}}, standin::kInteractable);
    // The talking objects differ only in name and events; the helper fixes sprite 1 and the parent
    // kInteractable for all of them. It writes into a slot that already exists, like the plain
    // assignments.
    auto dialog = [&](int32_t index, const char* name, std::vector<ObjectEvent> events) {
        objects[size_t(index)] = Object(name, 1, std::move(events), standin::kInteractable);
    };
    auto create = [](const char* name) { return ObjectEvent{0, 0, Code(name)}; };
    // Besides its creation this one has a {7, 5} event and a clean-up, where most of the others
    // have the creation alone.
    dialog(standin::kDialogThrone, "obj_dialog_throne",
           {create("qnl_Object_obj_dialog_throne_Create_0"), {7, 5, Code("qnl_Object_obj_dialog_throne_Other_5")},
            {12, 0, Code("qnl_Object_obj_dialog_throne_CleanUp_0")}});
    dialog(standin::kDialogTree, "obj_dialog_tree", {create("qnl_Object_obj_dialog_tree_Create_0")});
    dialog(standin::kDialogBoss, "obj_dialog_boss",
           {create("qnl_Object_obj_dialog_boss_Create_0"), {8, 0, Code("qnl_Object_obj_dialog_boss_Draw_0")}});
    dialog(standin::kDialogGirl, "obj_dialog_girl", {create("qnl_Object_obj_dialog_girl_Create_0")});
    dialog(standin::kDialogShturval, "obj_dialog_shturval", {create("qnl_Object_obj_dialog_shturval_Create_0")});
    dialog(standin::kDialogSkrip, "obj_dialog_skrip", {create("qnl_Object_obj_dialog_skrip_Create_0")});
    // Derives all four function names from the object's name: obj_level_renderer gives
    // qnl_Object_obj_level_renderer_Create_0, and likewise for Step, Draw and CleanUp. A renderer
    // that lacks one of the four cannot use this helper. The joined strings live until the end of
    // the full expression, so the pointers passed to Code are still valid during the lookup.
    auto renderer = [&](const std::string& name) {
        return Object(name.c_str(), -1,
                      {{0, 0, Code(("qnl_Object_" + name + "_Create_0").c_str())}, {3, 0, Code(("qnl_Object_" + name + "_Step_0").c_str())},
                       {8, 0, Code(("qnl_Object_" + name + "_Draw_0").c_str())}, {12, 0, Code(("qnl_Object_" + name + "_CleanUp_0").c_str())}});
    };
    objects[standin::kCaveRendererNew] = renderer("obj_cave_renderer_new_2");
    objects[standin::kCaveRendererOld] = renderer("obj_cave_renderer_old");
    objects[standin::kLevelRenderer] = renderer("obj_level_renderer");
    // Runs after the assignments above, so for a slot set in both places the record made there
    // would stay.
    WriteRoomObjects(objects);
    // The object Room puts into each room. Its two events run the probe's own code, the first at
    // the end of a step and the second when drawing.
    objects[standin::kProbe] = Object("probe", -1, {{3, 2, ProbeCodeIndex(kProbeEndStep)}, {8, 0, ProbeCodeIndex(kProbeDraw)}});
    datafile::Objects_AddChunk(file, objects, 17);
}

// Starts from an empty grid, sets the listed cells and packs the result. Each cell must lie inside
// the grid, with its column below the width and its row below the height, since the two are joined
// into a single index. If a place is listed twice, the later word stays.
datafile::LayerRecord TileLayer(const char* name, int32_t id, int32_t depth, const ProbeRoom& room, const std::vector<Cell>& solid)
{
    datafile::LayerRecord layer = datafile::LayerOf(name, id, 4, depth);
    layer.tileset = 0;
    // Rounds up so that a part tile at the edge still gets a cell. With tiles of 16, a room 360
    // high needs (360 + 15) / 16 = 23 rows, where plain division would give 22.
    layer.tilemapWidth = (room.width + kTileSize - 1) / kTileSize;
    layer.tilemapHeight = (room.height + kTileSize - 1) / kTileSize;
    std::vector<uint32_t> cells(size_t(layer.tilemapWidth * layer.tilemapHeight), 0);
    // Cells are stored row after row: in a map 40 wide, row 2 and column 5 make index 85.
    for (const Cell& cell : solid) cells[size_t(cell.row * layer.tilemapWidth + cell.column)] = cell.word;
    layer.packedCells = wendrakegen::Rooms_PackCells(cells);
    return layer;
}

// Turns a test's layout into a room record: one view over the whole room, the probe object
// followed by the layout's instances, and the layers from front to back. Layer ids 1 to 5 are
// fixed even when an optional layer is left out, so layers the layout brings itself need other
// ids.
datafile::RoomRecord Room(const ProbeRoom& layout)
{
    datafile::RoomRecord room;
    room.name = layout.name;
    room.width = layout.width;
    room.height = layout.height;
    room.flags = 1;
    room.views[0].visible = true;
    // View and port have the same size, so one room pixel maps to one port pixel and the whole
    // room is in view.
    room.views[0].width = room.views[0].portWidth = layout.width;
    room.views[0].height = room.views[0].portHeight = layout.height;
    datafile::RoomInstance probe;
    probe.objectIndex = standin::kProbe;
    // Placed instances are found through their ids in the layer list below, so a layout must not
    // use this one again.
    probe.id = 100000;
    room.instances = {probe};
    // The probe stays first in the list, ahead of the layout's instances, which keep their given
    // order.
    room.instances.insert(room.instances.end(), layout.instances.begin(), layout.instances.end());
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 1, 2, 0);
    // The layer holds ids, not records. The list is built after the insertion above so that it
    // covers the probe and the layout's instances alike.
    for (const datafile::RoomInstance& placed : room.instances) instances.instances.push_back(placed.id);
    room.layerList = true;
    room.layers = {instances, TileLayer("Tiles_Collision_2", 3, 110, layout, layout.collision2)};
    // Inserted at position 1, between the instances and Tiles_Collision_2, which keeps the depths
    // rising: 0, 100, 110, then 120 for the spikes and 1000 for the background. Without the flag
    // the room has no layer of this name at all, which is not the same as having an empty one.
    if (layout.collisionLayer) room.layers.insert(room.layers.begin() + 1, TileLayer("Tiles_Collision", 2, 100, layout, layout.collision));
    if (layout.spikesLayer) room.layers.push_back(TileLayer("Tiles_Spikes", 4, 120, layout, layout.spikes));
    // A colour of 0 stands for no background layer, so a layout cannot ask for that value as a
    // colour.
    if (layout.background != 0) {
        datafile::LayerRecord back = datafile::LayerOf("Background", 5, 1, 1000);
        back.background.colour = layout.background;
        room.layers.push_back(back);
    }
    // The layout's own layers come last whatever their depth; they are not sorted in among the
    // others.
    room.layers.insert(room.layers.end(), layout.layers.begin(), layout.layers.end());
    return room;
}

} // namespace

// The probe's code entries follow the module's functions: with 500 functions, the probe code of
// value 2 is entry 502. The sum is only right while WriteCode lists the names in that order.
int32_t ProbeCodeIndex(ProbeCode code) { return Wendrake_GetModule().functionCount + code; }

void WriteProbeGame(datafile::DataFile& file, const std::vector<ProbeRoom>& rooms, const ProbeObjects& objects)
{
    datafile::GeneralChunk general;
    general.windowWidth = 640;
    general.windowHeight = 360;
    general.gameSpeed = objects.gameSpeed;
    // Rooms play in the order given, and room i of the list is also record i of the room chunk, so
    // a test can use its list positions as room numbers.
    for (uint32_t i = 0; i < rooms.size(); ++i) general.roomOrder.push_back(i);
    // Instances made while the game runs take ids after the placed ones.
    for (const ProbeRoom& room : rooms)
        for (const datafile::RoomInstance& placed : room.instances) general.lastObjectId = std::max(general.lastObjectId, uint32_t(placed.id));
    // Written only after the loop above, as the chunk carries the highest placed id that the loop
    // finds.
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, {});
    WriteAssets(file, objects);
    WriteCode(file);
    WriteObjects(file, objects);
    std::vector<datafile::ShaderRecord> shaders;
    std::string error;
    // If the shaders cannot be had, the reason is printed and the file is finished without a
    // shader chunk; the rooms are still written.
    if (wendrakeshaders::GameShaders_Records(&shaders, &error)) {
        // A negative count keeps all shaders and 0 keeps none. With 3, the first three stay under
        // their old indices and the rest are cut; a count above the number there changes nothing.
        if (objects.shaderCount >= 0 && shaders.size() > size_t(objects.shaderCount)) shaders.resize(size_t(objects.shaderCount));
        datafile::Shaders_AddChunk(file, shaders);
    } else {
        std::fprintf(stderr, "wendrake shaders: %s\n", error.c_str());
    }
    std::vector<std::optional<datafile::RoomRecord>> records;
    // One record for each layout, in the same order as roomOrder above.
    for (const ProbeRoom& room : rooms) records.push_back(Room(room));
    datafile::Rooms_AddChunk(file, records);
}

// Passes on the held lists alone, one for each frame. A frame's place in the list is its time in
// the recording, so a frame with nothing held still needs its empty entry.
std::vector<uint8_t> PlaybackFile(const std::vector<PlaybackFrame>& frames)
{
    std::vector<std::vector<int32_t>> held;
    for (const PlaybackFrame& frame : frames) held.push_back(frame.held);
    return wendrakegen::Playback_Record(held);
}

} // namespace wendrakeprobe
