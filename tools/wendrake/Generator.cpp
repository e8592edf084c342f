/*
 * Runs the whole generation: builds the objects, reads the rooms, draws fonts, tiles and sprites,
 * then writes the chunks into one DataFile and returns its bytes. Images links the two halves: the
 * drawing steps add to it and keep entry indices, and its Write fixes the page numbers and makes
 * the labels that later chunks need. Problems found on the way are thrown as GenerateError, so no
 * partial file is returned. Saving the bytes is a separate step that reports failure by its return
 * value.
 */
#include "wendrake/Generator.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "datafile/General.h"
#include "datafile/Shaders.h"
#include "game/Wendrake_Module.h"
#include "wendrake/Rooms.h"
#include "wendrakeshaders/GameShaders.h"

namespace wendrakegen {

// Source, target and bounding sizes are all the canvas size, so the image is stored untrimmed. The
// index returned is also the position of its label after Write.
int32_t Images::Add(const Canvas& canvas)
{
    const Placement placed = m_atlas.Place(canvas);
    datafile::PageEntryRecord entry;
    entry.sourceX = int16_t(placed.x), entry.sourceY = int16_t(placed.y);
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = int16_t(canvas.Width());
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = int16_t(canvas.Height());
    entry.page = int16_t(placed.page);
    m_entries.push_back(entry);
    return int32_t(m_entries.size()) - 1;
}

int32_t Images::AddPage(datafile::PageEntryRecord entry, datafile::TexturePageRecord page)
{
    // Taken before the push, so the first own page gets -1 and the second -2; zero and up stay
    // free for atlas pages.
    entry.page = int16_t(-1 - int32_t(m_ownPages.size()));
    m_ownPages.push_back(std::move(page));
    m_entries.push_back(entry);
    return int32_t(m_entries.size()) - 1;
}

// Call it after the last Add or AddPage: an entry added later has no label, and the placeholder
// page numbers are replaced in place.
void Images::Write(datafile::DataFile& file)
{
    std::vector<datafile::TexturePageRecord> pages;
    for (std::vector<uint8_t>& png : m_atlas.Pages()) pages.push_back({0, 0, std::move(png), m_atlas.PageSize(), m_atlas.PageSize(), 0});
    const int32_t atlasPages = int32_t(pages.size());
    // With 3 atlas pages, -1 becomes 3 and -2 becomes 4, the places the own pages take when
    // appended below in the order they were added.
    for (datafile::PageEntryRecord& entry : m_entries)
        if (entry.page < 0) entry.page = int16_t(atlasPages - 1 - entry.page);
    pages.insert(pages.end(), m_ownPages.begin(), m_ownPages.end());
    m_labels = datafile::PageEntries_AddChunk(file, m_entries);
    datafile::TexturePages_AddChunk(file, pages);
}

namespace {

void WriteGeneral(datafile::DataFile& file, uint32_t lastId)
{
    datafile::GeneralChunk general;
    general.gameName = "Wendrake";
    general.displayName = "Wendrake";
    general.windowWidth = 1280;
    general.windowHeight = 720;
    general.lastObjectId = lastId;
    // The game starts in the opening, which goes on to the menu.
    general.roomOrder = {uint32_t(kOpeningRoom)};
    // The other rooms follow in index order; the opening is skipped because it already stands
    // first.
    for (uint32_t room = 0; room < uint32_t(kRoomCount); ++room)
        if (room != uint32_t(kOpeningRoom)) general.roomOrder.push_back(room);
    datafile::WriteGeneralChunk(file, general);
    datafile::OptionChunk options;
    options.constants = {{"@@DrawColour", "4294967295"}};
    datafile::WriteOptionChunk(file, options);
}

void WriteShaders(datafile::DataFile& file)
{
    std::vector<datafile::ShaderRecord> shaders;
    std::string error;
    if (!wendrakeshaders::GameShaders_Records(&shaders, &error)) throw GenerateError("shaders: " + error);
    datafile::Shaders_AddChunk(file, shaders);
}

// Table order must be kept, as Code_Write takes a name's position for its code index.
std::vector<std::string> ModuleNames()
{
    const WendrakeModule& module = Wendrake_GetModule();
    std::vector<std::string> names;
    for (int32_t i = 0; i < module.functionCount; ++i) names.push_back(module.functions[i].name);
    return names;
}

} // namespace

std::vector<uint8_t> Generate(const GenerateOptions& options)
{
    const ObjectTable objects = Objects_Build();
    uint32_t lastId = 0;
    const std::vector<std::optional<datafile::RoomRecord>> rooms = Rooms_Read(options.roomsDir, objects, &lastId);
    Images images;
    const std::vector<std::optional<datafile::FontRecord>> fonts = Fonts_Draw(images, options.fontFile);
    TileAssets tiles = Tiles_Draw(images);
    const std::vector<std::optional<datafile::SpriteRecord>> sprites = Sprites_Draw(images, tiles);

    datafile::DataFile file;
    WriteGeneral(file, lastId);
    // Has to come after all drawing and before sprites, backgrounds and fonts, because Labels() is
    // empty until Write has run.
    images.Write(file);
    datafile::Sprites_AddChunk(file, sprites, images.Labels());
    // Tiles_Draw could only give an entry index; the label it stands for exists from here on.
    tiles.tiles.pageEntry = images.Labels()[size_t(tiles.entry)];
    datafile::Backgrounds_AddChunk(file, {tiles.tiles});
    datafile::Fonts_AddChunk(file, fonts, images.Labels());
    Sounds_Write(file);
    Particles_Write(file);
    Code_Write(file, ModuleNames());
    datafile::Objects_AddChunk(file, objects.records, 17);
    WriteShaders(file);
    datafile::Rooms_AddChunk(file, rooms);
    return file.Build();
}

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    const std::filesystem::path target(path);
    // Kept in the target's directory so the rename stays on one file system, with the process id
    // in the name so parallel runs don't share it: data.bin in process 42 goes through
    // .data.bin.42.tmp.
    const std::filesystem::path temporary = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".tmp");
    FILE* out = std::fopen(temporary.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr) {
        // The data is forced to disk before the rename, so the new name can't appear ahead of its
        // contents. The earlier result is tested last so that the flush, and below it the close,
        // run even after a short write.
        written = std::fflush(out) == 0 && fsync(fileno(out)) == 0 && written;
        written = std::fclose(out) == 0 && written;
    }
    std::error_code renamed;
    if (written) std::filesystem::rename(temporary, target, renamed);
    if (written && !renamed) return true;
    // The error code is reused only to keep remove from throwing; its result is ignored, as the
    // write has already failed.
    std::filesystem::remove(temporary, renamed);
    *error = "cannot write " + path;
    return false;
}

} // namespace wendrakegen
