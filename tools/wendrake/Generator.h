// Wendrake's data file generator: every asset at the index the compiled
// scripts name, art it draws, sounds it synthesises, fonts rasterised from
// DejaVu Sans and rooms read from text. Code indices come from the module's
// table by name, so the file binds the module it was generated with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Backgrounds.h"
#include "datafile/Fonts.h"
#include "datafile/Objects.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "wendrake/Art.h"

namespace wendrakegen {

// What stops a generation: one line naming what is wrong.
struct GenerateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GenerateOptions {
    std::string roomsDir;
    std::string fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

// The whole data file; throws GenerateError.
std::vector<uint8_t> Generate(const GenerateOptions& options);

// Writes a temporary beside the target, then renames it over the target: a
// run cut short leaves the old file whole. False, with the reason, on failure.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Every image of the file: sprites, tiles and glyph sheets share the pages.
class Images {
public:
    // The index of the new page entry.
    int32_t Add(const Canvas& canvas);
    // A page of its own (a font's glyph page) with its one entry; the index
    // of the entry.
    int32_t AddPage(datafile::PageEntryRecord entry, datafile::TexturePageRecord page);
    void Write(datafile::DataFile& file);
    const std::vector<datafile::Label>& Labels() const { return m_labels; }

private:
    Atlas m_atlas{2048};
    std::vector<datafile::PageEntryRecord> m_entries;
    // Pages of their own, after the atlas's: their entries' page words count
    // down from -1 until the atlas's page count is known.
    std::vector<datafile::TexturePageRecord> m_ownPages;
    std::vector<datafile::Label> m_labels;
};

// The game's objects by index, with their names for the rooms.
struct ObjectTable {
    std::vector<std::optional<datafile::ObjectRecord>> records;
    std::map<std::string, int32_t> indices;
    int32_t Find(const std::string& name) const;
};
ObjectTable Objects_Build();

// A code index of the module's table by name; GenerateError when it has none.
int32_t Code_Require(const std::string& name, const std::string& user);
// The code, variable, function, script and global-script chunks of the
// functions named, in that order: a name's position is its code index.
void Code_Write(datafile::DataFile& file, const std::vector<std::string>& names);

// Records whose frames, glyph sheets and tiles are page entries of the images.
std::vector<std::optional<datafile::FontRecord>> Fonts_Draw(Images& images, const std::string& fontFile);
// The tile set the rooms' grids draw with, and its collision sprite (the
// same strip: tile maps collide through it). The tile set's page entry is
// the images' entry given.
struct TileAssets {
    datafile::TileSetRecord tiles;
    int32_t entry;
    int32_t spriteIndex;
    datafile::SpriteRecord sprite;
};
TileAssets Tiles_Draw(Images& images);
// Every sprite, the tiles' collision sprite among them.
std::vector<std::optional<datafile::SpriteRecord>> Sprites_Draw(Images& images, const TileAssets& tiles);

void Sounds_Write(datafile::DataFile& file);
void Particles_Write(datafile::DataFile& file);

} // namespace wendrakegen
