// The SEQN and ACRV chunks: sequences and animation curves.
//
// SEQN: a skipped word, u32 count, one u32 record offset per slot (0:
// empty). A sequence record: name, playback mode, speed, speed type, length,
// x and y origin (i32), volume, two uninterpreted words, the message-event
// keyframes, the tracks, the event functions, the moment keyframes. A
// keyframe: frame, length, stretch, disabled, channel count, then per
// channel its number and the kind's words (an embedded curve after a
// parameter channel whose flag is set). A track record: model name, name,
// sub-type, traits, exclusive, tag, own-curve and sub-track counts, the
// tags, the own curves, the sub-tracks, then (kinds with keys) the key block
// from the next multiple of 4 of the file: the interpolation (parameter
// kinds) and the keyframes.
//
// ACRV: a skipped word, u32 count, one offset per slot. A curve: name, a
// skipped word, the channels. An embedded curve: a skipped word, the
// channels. A channel: name, type, iterations, point count, points of six
// floats.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct CurvePointRecord {
    float posx = 0, value = 0;
    float inHandleX = 0, inHandleY = 0, outHandleX = 0, outHandleY = 0;
};
struct CurveChannelRecord {
    std::string name = "channel";
    int32_t type = 0;
    int32_t iterations = 16;
    std::vector<CurvePointRecord> points;
};
struct CurveRecord {
    std::string name = "curve"; // not written for an embedded curve
    std::vector<CurveChannelRecord> channels;
};

// A word of a channel record: a number, or a text (none: offset 0).
struct KeyWord {
    uint32_t value = 0;
    bool isText = false;
    std::optional<std::string> text;
};
inline KeyWord Word(int32_t value) { return {uint32_t(value), false, std::nullopt}; }
KeyWord Real(float value);
inline KeyWord Text(std::optional<std::string> text) { return {0, true, std::move(text)}; }

struct KeyChannelRecord {
    int32_t channel = 0;
    std::vector<KeyWord> words;
    std::optional<CurveRecord> curve; // written after the words
};
struct KeyframeRecord {
    float frame = 0, length = 1;
    bool stretch = false, disabled = false;
    std::vector<KeyChannelRecord> channels;
};

// An own-curve entry: its model name (none: offset 0); the curve record
// follows when the name is "QNAnimCurve".
struct OwnCurveRecord {
    std::optional<std::string> model = "QNAnimCurve";
    CurveRecord curve;
};

// Tag types: a link (followed by the linked track's id), invisible, disabled.
inline constexpr int32_t kTagLink = 0, kTagInvisible = 1, kTagDisable = 2;

struct SequenceTrackAsset {
    std::string model = "QNGraphicTrack"; // as stored, prefix included
    std::string name = "track";
    int32_t subType = 0, traits = 0;
    bool exclusive = false;
    std::vector<std::vector<int32_t>> tags; // each tag's words, its type first
    std::vector<OwnCurveRecord> ownCurves;
    std::vector<SequenceTrackAsset> subTracks;
    bool keyBlock = true; // the kinds with keys
    std::optional<int32_t> interpolation; // parameter kinds
    std::vector<KeyframeRecord> keyframes;
};

struct SequenceEventFunction {
    int32_t id = -1;
    std::optional<std::string> name;
};

struct SequenceAsset {
    std::string name = "seq";
    int32_t playbackMode = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    float length = 60;
    int32_t originX = 0, originY = 0;
    float volume = 1;
    std::vector<KeyframeRecord> messages;
    std::vector<SequenceTrackAsset> tracks;
    std::vector<SequenceEventFunction> eventFunctions;
    std::vector<KeyframeRecord> moments;
    uint32_t misalignBy = 0; // bytes before the record in the chunk
};

// A sequence record at the chunk's current position (sprites embed them).
void Sequences_WriteRecord(Chunk& chunk, const SequenceAsset& sequence);
Chunk& Sequences_AddChunk(DataFile& file, const std::vector<std::optional<SequenceAsset>>& sequences);
Chunk& Curves_AddChunk(DataFile& file, const std::vector<std::optional<CurveRecord>>& curves);

} // namespace datafile
