// The data file wendrake_probe runs: the game's code table as code entries
// and scripts (the struct literals as constructors), its script-file bodies
// as the global scripts, placeholder assets at every index the game names
// (16 x 32 sprites of four frames, the platform 64 x 16, the noise sprite
// 78 one 16 x 16 frame on a texture page of its own, half-second silent
// sounds, particle systems 0 to 2 of one burst each, a 16 x 16 tile set
// whose tile 1 is solid, fonts 0 and 1 of DejaVu Sans with Cyrillic), the
// game's objects (a few replaced by stand-ins where a test asks, see
// ProbeObjects), and the rooms given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Rooms.h"
#include "wendrakeprobe/WendrakeProbe.h"

namespace wendrakeprobe {

// Object indices the probe game fills in itself, and the probe's beside
// the game's own.
namespace standin {
inline constexpr int32_t kSwordFly = 16; // a child of obj_cursed_sword, flying
inline constexpr int32_t kEnemy = 27;    // a child of obj_enemy_parrent
inline constexpr int32_t kLightingSystem = 40; // obj_lighting_system
inline constexpr int32_t kPlayerLight = 41;    // obj_player_light
inline constexpr int32_t kMenuCamera = 42;     // obj_menu_camera
inline constexpr int32_t kEndingCamera = 43;   // obj_ending_camera
inline constexpr int32_t kBackgroundAct2 = 44; // obj_background_act2
inline constexpr int32_t kBackground = 45;     // obj_background_renderer
inline constexpr int32_t kCrtShader = 47;      // obj_crt_shader
inline constexpr int32_t kCurseBanner = 33;    // obj_curse_banner
inline constexpr int32_t kSmokeText = 34;      // obj_smoke_text
inline constexpr int32_t kSmokeTextLine = 37;  // obj_smoke_text_with_line
inline constexpr int32_t kComicMarry = 38;     // obj_comic_controller_marry
inline constexpr int32_t kComicTogether = 39;  // obj_comic_controller_together
inline constexpr int32_t kCaveRendererNew = 51; // obj_cave_renderer_new_2
inline constexpr int32_t kCaveRendererOld = 52; // obj_cave_renderer_old
inline constexpr int32_t kLevelRenderer = 53;   // obj_level_renderer
inline constexpr int32_t kMenuBackground = 9;  // obj_menu_background
inline constexpr int32_t kMenuStart = 10;      // obj_menu_start
inline constexpr int32_t kMenuExit = 11;       // obj_menu_exit
inline constexpr int32_t kMenuVolume = 12;     // obj_menu_volume
inline constexpr int32_t kEnterCave = 58;      // obj_enter_cave, a child of the interactable
inline constexpr int32_t kProbe = 61;
inline constexpr int32_t kInteractable = 62;   // obj_interactable
inline constexpr int32_t kTalker = 63;         // a child of it the plan gives a conversation
// The conversations, children of obj_interactable.
inline constexpr int32_t kDialogThrone = 64, kDialogTree = 65, kDialogBoss = 66;
inline constexpr int32_t kDialogGirl = 67, kDialogShturval = 68, kDialogSkrip = 69;
inline constexpr int32_t kPortal = 70;         // obj_portal
inline constexpr int32_t kPotion = 71;         // obj_potion, a light
inline constexpr int32_t kRoomTrigger = 72;    // obj_room_triger
inline constexpr int32_t kPause = 73;          // obj_pause
inline constexpr int32_t kMusicController = 74; // obj_music_controller
inline constexpr int32_t kInitTr = 75;         // obj_init_tr
inline constexpr int32_t kBossPart = 76;       // a child of obj_boss (48 is obj_player_menu)
inline constexpr int32_t kObjectCount = 77;
} // namespace standin

inline constexpr int32_t kTileSize = 16;

struct Cell {
    int32_t column, row;
    uint32_t word = 1; // tile 1, solid; the high bits mirror, flip and turn it
};

struct ProbeRoom {
    std::string name = "rm_probe";
    int32_t width = 640, height = 360;
    std::vector<Cell> collision, collision2, spikes;
    bool spikesLayer = true;
    bool collisionLayer = true; // "Tiles_Collision" (without it a room has no solid tiles)
    uint32_t background = 0; // a colour layer behind everything when not 0 (0xAABBGGRR)
    std::vector<datafile::RoomInstance> instances; // the probe is added at id 100000
    std::vector<datafile::LayerRecord> layers;     // after the game's, from id 5
};

// The code index of one of the probe's entries (after the game's).
int32_t ProbeCodeIndex(ProbeCode code);

// Which of the game's objects the probe game carries in place of stand-ins.
struct ProbeObjects {
    bool realCamera = false;    // object 4 the game's obj_camera, else one that only holds what others read
    bool standInPlayer = false; // object 49 a player the plan moves, else the game's obj_player
    bool heldTransition = false; // object 60 without its events: a transition stays to be read, the room stays
    // Fonts 0 and 1 of solid boxes 16 high, so texts measure exactly: a
    // glyph 8 wide and 8 apart, "." 5 and 5, a blank 5 apart, "~" nothing.
    bool boxFonts = false; // in place of the DejaVu fonts
    float gameSpeed = 60; // frames a second
    int32_t shaderCount = -1; // the game's programs up to this index only (a missing shader); -1 all
};
void WriteProbeGame(datafile::DataFile& file, const std::vector<ProbeRoom>& rooms, const ProbeObjects& objects = {});

// One frame of a -playback file: every key of the list held, and pressed
// when it was not held the frame before.
struct PlaybackFrame {
    std::vector<int32_t> held;
};
std::vector<uint8_t> PlaybackFile(const std::vector<PlaybackFrame>& frames);

} // namespace wendrakeprobe
