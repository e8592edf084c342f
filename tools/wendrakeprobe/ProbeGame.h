// The data file wendrake_probe runs: the game's code table as code entries
// and scripts (the struct literals as constructors), its script-file bodies
// as the global scripts, placeholder assets at every index the game names
// (16 x 32 sprites of four frames, the platform 64 x 16, half-second silent
// sounds, particle systems 0 to 2 of one burst each, a 16 x 16 tile set
// whose tile 1 is solid), the game's objects with
// stand-ins where the real ones are not built, and the rooms given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Rooms.h"
#include "wendrakeprobe/WendrakeProbe.h"

namespace wendrakeprobe {

// Object indices of the stand-ins and the probe beside the game's own.
namespace standin {
inline constexpr int32_t kSwordFly = 16; // a child of obj_cursed_sword, flying
inline constexpr int32_t kEnemy = 27;    // a child of obj_enemy_parrent
inline constexpr int32_t kBossPart = 47; // a child of obj_boss
inline constexpr int32_t kProbe = 61;
inline constexpr int32_t kObjectCount = 62;
} // namespace standin

inline constexpr int32_t kTileSize = 16;

struct Cell {
    int32_t column, row;
};

struct ProbeRoom {
    std::string name = "rm_probe";
    int32_t width = 640, height = 360;
    std::vector<Cell> collision, collision2, spikes;
    bool spikesLayer = true;
    std::vector<datafile::RoomInstance> instances; // the probe is added at id 100000
    std::vector<datafile::LayerRecord> layers;     // after the game's, from id 5
};

// The code index of one of the probe's entries (after the game's).
int32_t ProbeCodeIndex(ProbeCode code);

void WriteProbeGame(datafile::DataFile& file, const std::vector<ProbeRoom>& rooms);

// One frame of a -playback file: every key of the list held, and pressed
// when it was not held the frame before.
struct PlaybackFrame {
    std::vector<int32_t> held;
};
std::vector<uint8_t> PlaybackFile(const std::vector<PlaybackFrame>& frames);

} // namespace wendrakeprobe
