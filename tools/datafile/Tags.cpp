/*
 * Writes the tag lists and the language table, each in one chunk. Tag records are reached through
 * offsets and labels, while language records simply follow one another.
 */
#include "datafile/Tags.h"

namespace datafile {

Chunk& WriteTagsChunk(DataFile& file, const TagsChunk& tags)
{
    Chunk& chunk = file.Add("TAGS");
    chunk.U32(tags.version).U32(uint32_t(tags.tags.size()));
    for (const std::string& tag : tags.tags) chunk.String(tag);
    chunk.U32(uint32_t(tags.assets.size()));
    std::vector<Label> records;
    for (size_t i = 0; i < tags.assets.size(); ++i) {
        records.push_back(file.NewLabel());
        chunk.Offset(records.back());
    }
    for (size_t i = 0; i < tags.assets.size(); ++i) {
        const AssetTags& asset = tags.assets[i];
        // Type 2 with index 5 gives 0x02000005. The mask keeps a negative index out of the type
        // byte: -1 fills the low 24 bits only.
        chunk.Mark(records[i]).U32(uint32_t(asset.type) << 24 | (uint32_t(asset.index) & 0xFFFFFF)).U32(uint32_t(asset.tags.size()));
        for (const std::string& tag : asset.tags) chunk.String(tag);
    }
    return chunk;
}

Chunk& WriteLanguageChunk(DataFile& file, const LanguageChunk& language)
{
    Chunk& chunk = file.Add("LANG");
    chunk.U32(language.skipped).U32(uint32_t(language.languages.size())).U32(uint32_t(language.entries.size()));
    for (const auto& entry : language.entries) chunk.OptionalString(entry);
    for (const Language& one : language.languages) {
        chunk.OptionalString(one.name);
        chunk.OptionalString(one.label);
        // No count is written for the texts, so each language must hold one per entry, absent ones
        // included, or the next record starts at the wrong place.
        for (const auto& text : one.texts) chunk.OptionalString(text);
    }
    return chunk;
}

} // namespace datafile
