// The audio chunks: SOND (sound records), AGRP (audio groups) and AUDO (the
// sounds' data images), and the audio group files that hold a group's AUDO
// chunk of their own.
//
// SOND and AGRP: u32 count, one u32 offset per record (0 for an empty
// slot). A sound record is 40 bytes: name, kind, a word the engine skips,
// file name (0 for none), a skipped word, f32 gain, a skipped word, group,
// index of its image in the group's AUDO list, f32 duration. A group
// record: name, file name (0 for none).
//
// AUDO: u32 count, one u32 offset per image from the start of the file that
// holds the chunk (0 for none); an image is a u32 length and its bytes. A
// group file is a container with that one chunk, so its offsets count from
// its own start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct SoundRecord {
    std::string name = "snd";
    // 101 a WAV image, 102 Ogg decoded while it plays, 103 Ogg decoded when
    // loaded, 100 a file of the bundle streamed while it plays.
    int32_t kind = 101;
    std::optional<std::string> fileName = std::nullopt;
    float gain = 1.0f;
    int32_t group = 0;
    int32_t indexInGroup = 0;
    float duration = 0.0f;
};

struct AudioGroupRecord {
    std::string name = "audiogroup_default";
    std::optional<std::string> fileName = std::nullopt;
};

// An image's bytes; none for an entry of offset 0.
using AudioImage = std::optional<std::vector<uint8_t>>;

Chunk& Sounds_AddChunk(DataFile& file, const std::vector<std::optional<SoundRecord>>& sounds);
Chunk& AudioGroups_AddChunk(DataFile& file, const std::vector<std::optional<AudioGroupRecord>>& groups);
Chunk& AudioData_AddChunk(DataFile& file, const std::vector<AudioImage>& images);
// A whole audio group file.
std::vector<uint8_t> AudioGroupFile_Build(const std::vector<AudioImage>& images);

} // namespace datafile
