/*
 * Writes the FONT chunk as nested offset tables: a slot per font, then each record followed by its
 * own glyph table and glyphs. The labels in `entries` are made by the caller and bound elsewhere,
 * in a chunk that may come before or after this one. The format version selects between two record
 * layouts.
 */
#include "datafile/Fonts.h"

namespace datafile {

namespace {

void WriteGlyph(Chunk& chunk, const GlyphRecord& g)
{
    chunk.U16(g.ch);
    // Negative metrics are stored as two's complement, so -1 becomes 0xFFFF.
    for (int16_t v : {g.x, g.y, g.w, g.h, g.shift, g.offset, g.yoffset}) chunk.U16(static_cast<uint16_t>(v));
    chunk.U16(static_cast<uint16_t>(g.kerning.size()));
    for (const auto& [preceding, amount] : g.kerning) chunk.U16(static_cast<uint16_t>(preceding)).U16(static_cast<uint16_t>(amount));
}

void WriteRecord(DataFile& file, Chunk& chunk, const FontRecord& f, const std::vector<Label>& entries, uint8_t formatVersion)
{
    const bool modern = formatVersion >= 17;
    chunk.String(f.name).String(f.family);
    if (modern) chunk.F32(f.size);
    else chunk.I32(static_cast<int32_t>(f.size));
    chunk.Bool32(f.bold).Bool32(f.italic).U32(f.range).U32(f.last);
    // An index beyond the labels makes at() throw std::out_of_range, so no offset is written for
    // it.
    if (f.entry >= 0) chunk.Offset(entries.at(static_cast<size_t>(f.entry)));
    else chunk.U32(0);
    chunk.F32(f.scaleX).F32(f.scaleY);
    if (modern) chunk.I32(f.ascenderOffset).I32(f.ascender).I32(f.sdfSpread).I32(f.lineHeight);
    chunk.U32(static_cast<uint32_t>(f.glyphs.size()));
    std::vector<Label> glyphs;
    // The offsets must stand together right after the count, so all of them are written before the
    // first glyph.
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        glyphs.push_back(file.NewLabel());
        chunk.Offset(glyphs.back());
    }
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        chunk.Mark(glyphs[i]);
        WriteGlyph(chunk, f.glyphs[i]);
    }
}

} // namespace

Chunk& Fonts_AddChunk(DataFile& file, const std::vector<std::optional<FontRecord>>& fonts, const std::vector<Label>& entries,
                      uint8_t formatVersion)
{
    Chunk& chunk = file.Add("FONT");
    chunk.U32(static_cast<uint32_t>(fonts.size()));
    std::vector<Label> records;
    for (const auto& f : fonts) {
        // The -1 only holds the place of an empty font, keeping records and fonts index for index;
        // the second loop skips it.
        records.push_back(f ? file.NewLabel() : -1);
        if (f) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) continue;
        chunk.Mark(records[i]);
        WriteRecord(file, chunk, *fonts[i], entries, formatVersion);
    }
    // Glyph records are 18 bytes and their pairs 4: the chunks after this one
    // stay on 4-byte boundaries.
    return chunk.Align(4);
}

} // namespace datafile
