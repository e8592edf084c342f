// The SPRT chunk: u32 count, one u32 record offset per index (0: empty).
// A record: name, width, height, bbox left, right, bottom, top, transparent,
// smooth, preload, bbox mode, collision kind, origin x and y, then the frame
// count F (plain layout; 0 puts the real count at 60) or -1 and the version,
// kind, playback speed and type, sequence (V >= 2) and nine-slice (V >= 3)
// offsets. Kind 0 data: [count,] frame entry offsets, mask count, masks.
// Nine-slice settings (V >= 3) follow the record: left, top, right, bottom,
// enabled and the five tile modes, ten 32-bit values.
// Kind 2 data: page count, page entries, format, a word, two text lengths.
// Kind 1 and 3 data: a version word, [count, frame entries,] shape bytes.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/Sequences.h"

namespace datafile {

// A sprite's embedded sequence (V >= 2), written after the record: a
// skipped word, then the sequence record with its message keyframes, the tracks
// in stored order (no tags, own curves or sub-tracks), no event functions
// and no moments. Each key has one channel (0): a one-word value, or for a
// parameter track a value with an embedded curve of that many points (-1:
// none).
struct SequenceKeyRecord {
    float frame = 0, length = 1;
    bool stretch = false;
    int32_t value = 0;
    int32_t curvePoints = -1;
};
struct SequenceTrackRecord {
    std::string model = "QNSpriteFramesTrack"; // as stored, prefix included
    bool parameter = false;
    std::vector<SequenceKeyRecord> keys;
};
struct SequenceRecord {
    int32_t playbackMode = 1;
    float playbackSpeed = 1;
    int32_t playbackSpeedType = 1;
    float length = 0;
    int32_t originX = 0, originY = 0;
    std::vector<SequenceTrackRecord> tracks;
    std::vector<KeyframeRecord> messages;
};

struct NineSliceRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {0, 0, 0, 0, 0}; // left, top, right, bottom, centre
};

// A skeleton sprite's payload: version 2 and 3 write the page count and
// one {width, height, third word} record per page after the texts;
// versions 0 and 1 write three words ({third word, width, height} of the
// one page) and the page image after the texts. jsonLength, when set, is
// written in place of the JSON text's length (to make records that lie).
struct SkeletonPayload {
    uint32_t version = 3;
    std::string json;
    std::string atlas;
    std::vector<std::array<uint32_t, 3>> pages;
    std::array<uint32_t, 3> words = {0, 0, 0};
    std::vector<uint8_t> pageImage;
    std::optional<uint32_t> jsonLength;
};

// The stored texts' scrambling: each byte plus a running key that starts
// at the engine's seed and after each byte becomes key × (key + 1) mod 256.
std::vector<uint8_t> Skeleton_Scramble(const std::string& text);

struct SpriteRecord {
    std::string name = "spr";
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0, collisionKind = 1;
    int32_t originX = 0, originY = 0;
    // Plain layout: F is the frame count, or 0 to store it at offset 60.
    bool plainCountAt60 = false;
    // Versioned layout when version > 0.
    int32_t version = 0;
    int32_t kind = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    std::vector<int> frames; // indices into the TPAG entry labels; -1 none
    uint32_t maskCount = 0;
    std::vector<uint8_t> maskBytes; // written after the mask count
    std::optional<NineSliceRecord> nineSlice; // needs version >= 3
    std::optional<SequenceRecord> sequence;   // needs version >= 2
    // Kinds 1 and 3: the data's version word, then (shapes from 8, vectors
    // from 1) the frame entries with their count, then these bytes.
    int32_t shapeVersion = 0;
    std::vector<uint8_t> shapeBytes;
    // Kind 2: the skeleton payload after the frame entries, texts scrambled.
    std::optional<SkeletonPayload> skeleton;
};

Chunk& Sprites_AddChunk(DataFile& file, const std::vector<std::optional<SpriteRecord>>& sprites, const std::vector<Label>& entries);

} // namespace datafile
