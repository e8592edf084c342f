/*
 * Builds the audio chunks and the standalone group file. Each chunk builder writes its entry count
 * and hands WriteRecordTable a lambda that writes the body of one present entry.
 */
#include "datafile/Audio.h"

namespace datafile {

Chunk& Sounds_AddChunk(DataFile& file, const std::vector<std::optional<SoundRecord>>& sounds)
{
    Chunk& chunk = file.Add("SOND");
    chunk.U32(static_cast<uint32_t>(sounds.size()));
    WriteRecordTable(file, chunk, sounds, [&chunk](const SoundRecord& s) {
        // Ten fields of four bytes make the 40-byte record; the three U32(0) hold the place of the
        // skipped words.
        chunk.String(s.name).I32(s.kind).U32(0).OptionalString(s.fileName).U32(0).F32(s.gain).U32(0).I32(s.group).I32(s.indexInGroup).F32(s.duration);
    });
    return chunk;
}

Chunk& AudioGroups_AddChunk(DataFile& file, const std::vector<std::optional<AudioGroupRecord>>& groups)
{
    Chunk& chunk = file.Add("AGRP");
    chunk.U32(static_cast<uint32_t>(groups.size()));
    WriteRecordTable(file, chunk, groups, [&chunk](const AudioGroupRecord& g) { chunk.String(g.name).OptionalString(g.fileName); });
    return chunk;
}

Chunk& AudioData_AddChunk(DataFile& file, const std::vector<AudioImage>& images)
{
    Chunk& chunk = file.Add("AUDO");
    chunk.U32(static_cast<uint32_t>(images.size()));
    WriteRecordTable(file, chunk, images, [&chunk](const std::vector<uint8_t>& bytes) {
        chunk.U32(static_cast<uint32_t>(bytes.size())).Bytes(bytes.data(), bytes.size());
    });
    return chunk;
}

std::vector<uint8_t> AudioGroupFile_Build(const std::vector<AudioImage>& images)
{
    // Images intern no strings, so Build adds no string chunk and the AUDO data starts at byte 16,
    // after two 8-byte headers.
    DataFile file;
    AudioData_AddChunk(file, images);
    return file.Build();
}

} // namespace datafile
