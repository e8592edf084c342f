#include "datafile/Audio.h"

namespace datafile {

namespace {

Chunk& OptionalString(Chunk& chunk, const std::optional<std::string>& text) { return text ? chunk.String(*text) : chunk.NoString(); }

// The count, an offset per present entry (0 for an absent one), then each
// present entry where its offset points.
template <typename Entry, typename WriteEntry>
void WriteTable(DataFile& file, Chunk& chunk, const std::vector<std::optional<Entry>>& entries, WriteEntry write)
{
    chunk.U32(static_cast<uint32_t>(entries.size()));
    std::vector<Label> labels;
    for (const std::optional<Entry>& entry : entries) {
        if (!entry) {
            chunk.U32(0);
            continue;
        }
        labels.push_back(file.NewLabel());
        chunk.Offset(labels.back());
    }
    size_t next = 0;
    for (const std::optional<Entry>& entry : entries) {
        if (!entry) continue;
        chunk.Mark(labels[next++]);
        write(*entry);
    }
}

} // namespace

Chunk& Sounds_AddChunk(DataFile& file, const std::vector<std::optional<SoundRecord>>& sounds)
{
    Chunk& chunk = file.Add("SOND");
    WriteTable(file, chunk, sounds, [&chunk](const SoundRecord& s) {
        chunk.String(s.name).I32(s.kind).U32(0);
        OptionalString(chunk, s.fileName).U32(0).F32(s.gain).U32(0).I32(s.group).I32(s.indexInGroup).F32(s.duration);
    });
    return chunk;
}

Chunk& AudioGroups_AddChunk(DataFile& file, const std::vector<std::optional<AudioGroupRecord>>& groups)
{
    Chunk& chunk = file.Add("AGRP");
    WriteTable(file, chunk, groups, [&chunk](const AudioGroupRecord& g) { OptionalString(chunk.String(g.name), g.fileName); });
    return chunk;
}

Chunk& AudioData_AddChunk(DataFile& file, const std::vector<AudioImage>& images)
{
    Chunk& chunk = file.Add("AUDO");
    WriteTable(file, chunk, images, [&chunk](const std::vector<uint8_t>& bytes) {
        chunk.U32(static_cast<uint32_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    });
    return chunk;
}

std::vector<uint8_t> AudioGroupFile_Build(const std::vector<AudioImage>& images)
{
    DataFile file;
    AudioData_AddChunk(file, images);
    return file.Build();
}

} // namespace datafile
