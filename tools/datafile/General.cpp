/*
 * Writes the general, options and game-end chunks. Each is a flat run of words in which only
 * strings are offsets, so the order of the calls is the layout itself, and adding or moving a
 * write shifts every field behind it.
 */
#include "datafile/General.h"

namespace datafile {

namespace {

// Writes a zero offset for empty text, where String would intern an empty string and refer to it.
Chunk& OptionalString(Chunk& chunk, const std::string& text) { return text.empty() ? chunk.NoString() : chunk.String(text); }

} // namespace

Chunk& WriteGeneralChunk(DataFile& file, const GeneralChunk& general)
{
    Chunk& chunk = file.Add(general.tag);
    const int version = general.bytecodeVersion;
    chunk.U8(general.debugOff).U8(general.bytecodeVersion).U16(0);
    chunk.String("data.win");
    OptionalString(chunk, general.configName);
    chunk.U32(general.lastObjectId).U32(general.lastTileId).I32(general.gameId).Zeros(16);
    OptionalString(chunk, general.gameName);
    // The version checks add up: version 12 gets the fields of 8, 10, 11 and 12, but not the words
    // of 13 and 14.
    if (version >= 8) {
        chunk.U32(1).U32(0).U32(0).U32(0); // version
        chunk.U32(general.windowWidth).U32(general.windowHeight).U32(general.windowFlags);
        chunk.U32(0).Zeros(16).U64(0); // checksum, digest, time stamp
    }
    if (version >= 10) OptionalString(chunk, general.displayName);
    if (version >= 11) chunk.U64(0);
    if (version >= 12) chunk.U64(general.functionUsageFlags);
    if (version >= 13) chunk.U32(0);
    if (version >= 14) chunk.U32(0); // debugger port
    chunk.U32(static_cast<uint32_t>(general.roomOrder.size()));
    for (uint32_t room : general.roomOrder) chunk.U32(room);
    // These fields follow the room list, so their position depends on the number of rooms.
    if (version >= 14) chunk.Zeros(40).F32(general.gameSpeed);
    return chunk;
}

Chunk& WriteOptionChunk(DataFile& file, const OptionChunk& options)
{
    Chunk& chunk = file.Add("OPTN");
    // These words take 60 bytes, which puts the constant count at offset 60 of the chunk data.
    chunk.I32(options.marker).U32(options.version).U64(options.flags).U32(0).U32(options.windowColour).Zeros(36);
    chunk.U32(static_cast<uint32_t>(options.constants.size()));
    for (const auto& [name, value] : options.constants) chunk.String(name).String(value);
    return chunk;
}

Chunk& WriteGameEndChunk(DataFile& file, const std::vector<int32_t>& codeEntries)
{
    Chunk& chunk = file.Add("QNEN").U32(uint32_t(codeEntries.size()));
    for (int32_t entry : codeEntries) chunk.I32(entry);
    return chunk;
}

} // namespace datafile
