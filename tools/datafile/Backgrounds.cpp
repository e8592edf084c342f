/*
 * Writes the tile-set chunk in two passes, first the offset table and then the records it points
 * to, joined by labels that DataFile resolves when it builds.
 */
#include "datafile/Backgrounds.h"

namespace datafile {

namespace {

void WriteRecord(DataFile& file, Chunk& chunk, const TileSetRecord& t)
{
    const Label entry = file.NewLabel();
    chunk.String(t.name).Bool32(t.flag1).Bool32(t.flag2).Bool32(t.preload);
    // A page entry wins over entrySize, which counts only when pageEntry is negative.
    if (t.pageEntry >= 0) chunk.Offset(t.pageEntry);
    else if (t.entrySize) chunk.Offset(entry);
    else chunk.U32(0);
    chunk.I32(t.version);
    if (t.version >= 2) {
        chunk.I32(t.tileWidth).I32(t.tileHeight).I32(t.separatorH).I32(t.separatorV).I32(t.borderX).I32(t.borderY);
        chunk.I32(t.columns).I32(t.frameCount).I32(t.tileCount).I32(t.spriteIndex).I64(t.frameLength);
        for (uint32_t id : t.frameTable) chunk.U32(id);
    }
    // Must match the choice above: an offset to a label that is never marked makes Build throw.
    if (t.entrySize && t.pageEntry < 0) {
        chunk.Mark(entry);
        // Eight zero words and the three below give 22 bytes.
        for (int i = 0; i < 8; ++i) chunk.U16(0);
        chunk.U16(static_cast<uint16_t>(t.entrySize->first)).U16(static_cast<uint16_t>(t.entrySize->second)).U16(0);
    }
}

} // namespace

Chunk& Backgrounds_AddChunk(DataFile& file, const std::vector<std::optional<TileSetRecord>>& tilesets)
{
    Chunk& chunk = file.Add("BGND");
    chunk.U32(static_cast<uint32_t>(tilesets.size()));
    std::vector<Label> records;
    for (const auto& t : tilesets) {
        // The -1 keeps records in step with tilesets, so index i serves both.
        records.push_back(t ? file.NewLabel() : -1);
        if (t) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < tilesets.size(); ++i) {
        if (!tilesets[i]) continue;
        chunk.Mark(records[i]);
        WriteRecord(file, chunk, *tilesets[i]);
    }
    return chunk;
}

} // namespace datafile
