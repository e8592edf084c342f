/*
 * Writes four chunks that describe texture pages, the areas on them and how they are grouped. The
 * first three write a list of offsets and then mark each record as it is reached. The labels that
 * PageEntries_AddChunk returns connect the chunks: embedded images refer to page entries through
 * them, so the entries have to be written first.
 */
#include "datafile/Textures.h"

namespace datafile {

namespace {

// Writes the count ahead of the values, so an empty list still takes one zero word and can be
// pointed at.
void WriteList(Chunk& chunk, const std::vector<int32_t>& list)
{
    chunk.U32(static_cast<uint32_t>(list.size()));
    for (int32_t v : list) chunk.I32(v);
}

} // namespace

std::vector<Label> PageEntries_AddChunk(DataFile& file, const std::vector<PageEntryRecord>& entries)
{
    Chunk& chunk = file.Add("TPAG");
    chunk.U32(static_cast<uint32_t>(entries.size()));
    std::vector<Label> labels;
    for (size_t i = 0; i < entries.size(); ++i) {
        labels.push_back(file.NewLabel());
        chunk.Offset(labels.back());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const PageEntryRecord& e = entries[i];
        chunk.Mark(labels[i]);
        // The order of this list is the stored field order. The cast keeps the bit pattern, so a
        // page of -1 is stored as 0xFFFF.
        for (int16_t v : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY, e.targetWidth, e.targetHeight,
                          e.boundingWidth, e.boundingHeight, e.page})
            chunk.U16(static_cast<uint16_t>(v));
    }
    // Entries are 22 bytes: the chunks after this one stay on 4-byte boundaries.
    chunk.Align(4);
    return labels;
}

Chunk& TexturePages_AddChunk(DataFile& file, const std::vector<TexturePageRecord>& pages)
{
    Chunk& chunk = file.Add("TXTR");
    chunk.U32(static_cast<uint32_t>(pages.size()));
    std::vector<Label> records;
    std::vector<Label> images;
    for (size_t i = 0; i < pages.size(); ++i) {
        records.push_back(file.NewLabel());
        // Each page gets an image label, even one without image bytes, so that images[i] matches
        // pages[i]; the label of an external page is neither marked nor used.
        images.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const TexturePageRecord& p = pages[i];
        chunk.Mark(records[i]);
        chunk.U32(p.flags).U32(p.mipCount).U32(static_cast<uint32_t>(p.image.size())).I32(p.width).I32(p.height).U32(p.groupSlot);
        if (p.image.empty()) chunk.U32(0);
        else chunk.Offset(images[i]);
    }
    // The images go after the last record, so the records stay together at their fixed size
    // whatever the image sizes are.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].image.empty()) continue;
        // An image can end on any byte, so the next one is aligned before its label is marked;
        // otherwise the offset would point at the padding.
        chunk.Align(4).Mark(images[i]).Bytes(pages[i].image.data(), pages[i].image.size());
    }
    return chunk.Align(4);
}

Chunk& TextureGroups_AddChunk(DataFile& file, const std::vector<TextureGroupRecord>& groups, uint32_t version)
{
    Chunk& chunk = file.Add("TGIN");
    chunk.U32(version).U32(static_cast<uint32_t>(groups.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < groups.size(); ++i) {
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    for (size_t i = 0; i < groups.size(); ++i) {
        const TextureGroupRecord& g = groups[i];
        // The four labels are made before the record because its list offsets come ahead of the
        // lists, which are written directly after it.
        Label lists[4] = {file.NewLabel(), file.NewLabel(), file.NewLabel(), file.NewLabel()};
        chunk.Mark(records[i]).String(g.name);
        if (g.directory.empty()) chunk.NoString();
        else chunk.String(g.directory);
        chunk.String(g.extension).I32(g.loadType);
        for (Label l : lists) chunk.Offset(l);
        // This order must match the order of the offsets above, because body k is marked with
        // label k.
        const std::vector<int32_t>* bodies[4] = {&g.pages, &g.sprites, &g.fonts, &g.tilesets};
        for (int k = 0; k < 4; ++k) {
            chunk.Mark(lists[k]);
            WriteList(chunk, *bodies[k]);
        }
    }
    return chunk;
}

Chunk& EmbeddedImages_AddChunk(DataFile& file, const std::vector<EmbeddedImageRecord>& images, const std::vector<Label>& entries,
                               uint32_t version)
{
    Chunk& chunk = file.Add("EMBI");
    chunk.U32(version).U32(static_cast<uint32_t>(images.size()));
    for (const EmbeddedImageRecord& image : images) {
        chunk.String(image.name);
        // An index outside the entries, whether negative or too large, is written as offset 0 and
        // does not throw.
        if (image.entry >= 0 && static_cast<size_t>(image.entry) < entries.size()) chunk.Offset(entries[static_cast<size_t>(image.entry)]);
        else chunk.U32(0);
    }
    return chunk;
}

} // namespace datafile
