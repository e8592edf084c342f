/*
 * Writes sequences and animation curves, each chunk opening with a slot table whose labels are
 * marked as the records follow. Inside a record nothing is reached by offset apart from strings:
 * keyframes, tracks and curve channels are nested inline, each list behind its count. The byte
 * order is therefore the format itself, and a field added, dropped or moved shifts everything
 * after it. Keyframes and channels go through shared writers, so messages, moments and track keys
 * have one layout, as do embedded and stand-alone curves.
 */
#include "datafile/Sequences.h"

#include <cstring>

namespace datafile {

namespace {

void WriteChannels(Chunk& chunk, const CurveRecord& curve)
{
    chunk.I32(static_cast<int32_t>(curve.channels.size()));
    for (const CurveChannelRecord& channel : curve.channels) {
        chunk.String(channel.name).I32(channel.type).I32(channel.iterations).I32(static_cast<int32_t>(channel.points.size()));
        for (const CurvePointRecord& p : channel.points)
            chunk.F32(p.posx).F32(p.value).F32(p.inHandleX).F32(p.inHandleY).F32(p.outHandleX).F32(p.outHandleY);
    }
}

void WriteEmbeddedCurve(Chunk& chunk, const CurveRecord& curve)
{
    // This word stands where a curve in the ACRV chunk has its name and skipped word, so the
    // embedded form is one word shorter and its name is lost.
    chunk.U32(0);
    WriteChannels(chunk, curve);
}

void WriteKeyframes(Chunk& chunk, const std::vector<KeyframeRecord>& keyframes)
{
    chunk.I32(static_cast<int32_t>(keyframes.size()));
    for (const KeyframeRecord& keyframe : keyframes) {
        chunk.F32(keyframe.frame).F32(keyframe.length).Bool32(keyframe.stretch).Bool32(keyframe.disabled);
        chunk.I32(static_cast<int32_t>(keyframe.channels.size()));
        for (const KeyChannelRecord& channel : keyframe.channels) {
            chunk.I32(channel.channel);
            // No word count is written, so the caller must supply exactly the words that the
            // channel's kind calls for.
            for (const KeyWord& word : channel.words) {
                if (!word.isText) chunk.U32(word.value);
                else if (word.text) chunk.String(*word.text);
                else chunk.NoString();
            }
            if (channel.curve) WriteEmbeddedCurve(chunk, *channel.curve);
        }
    }
}

void WriteTrack(Chunk& chunk, const SequenceTrackAsset& track)
{
    chunk.String(track.model).String(track.name).I32(track.subType).I32(track.traits).Bool32(track.exclusive);
    // All three counts come before any of the lists, so they must be written together here.
    chunk.I32(static_cast<int32_t>(track.tags.size())).I32(static_cast<int32_t>(track.ownCurves.size()));
    chunk.I32(static_cast<int32_t>(track.subTracks.size()));
    // Tags carry no length either; a link tag of {0, 7} goes out as just those two words, and its
    // type tells how many follow.
    for (const std::vector<int32_t>& tag : track.tags)
        for (int32_t word : tag) chunk.I32(word);
    for (const OwnCurveRecord& own : track.ownCurves) {
        if (!own.model) {
            // An entry without a model was included in the count above, so it still has to write
            // its one word.
            chunk.NoString();
            continue;
        }
        chunk.String(*own.model);
        if (*own.model == "QNAnimCurve") WriteEmbeddedCurve(chunk, own.curve);
    }
    // Sub-tracks recurse in full, key blocks included, before this track's own key block.
    for (const SequenceTrackAsset& sub : track.subTracks) WriteTrack(chunk, sub);
    // A track without a key block ends here, with neither padding nor a zero keyframe count.
    if (!track.keyBlock) return;
    // Key blocks are read from 4-byte boundaries of the file.
    chunk.Align(4);
    if (track.interpolation) chunk.I32(*track.interpolation);
    WriteKeyframes(chunk, track.keyframes);
}

} // namespace

KeyWord Real(float value)
{
    // Copies the float's bit pattern, so 1.0f becomes 0x3F800000; a cast would store the integer 1
    // instead.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return {bits, false, std::nullopt};
}

void Sequences_WriteRecord(Chunk& chunk, const SequenceAsset& q)
{
    chunk.String(q.name).I32(q.playbackMode).F32(q.playbackSpeed).I32(q.playbackSpeedType).F32(q.length);
    chunk.I32(q.originX).I32(q.originY).F32(q.volume).U32(0).U32(0);
    WriteKeyframes(chunk, q.messages);
    chunk.I32(static_cast<int32_t>(q.tracks.size()));
    for (const SequenceTrackAsset& track : q.tracks) WriteTrack(chunk, track);
    chunk.I32(static_cast<int32_t>(q.eventFunctions.size()));
    for (const SequenceEventFunction& function : q.eventFunctions) {
        chunk.I32(function.id);
        if (function.name) chunk.String(*function.name);
        else chunk.NoString();
    }
    WriteKeyframes(chunk, q.moments);
}

Chunk& Sequences_AddChunk(DataFile& file, const std::vector<std::optional<SequenceAsset>>& sequences)
{
    Chunk& chunk = file.Add("SEQN");
    chunk.U32(1).U32(static_cast<uint32_t>(sequences.size()));
    std::vector<Label> records;
    for (const auto& s : sequences) {
        records.push_back(s ? file.NewLabel() : -1);
        if (s) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i]) continue;
        // The padding goes before the mark, so the slot's offset leads to the shifted record and
        // not to the zeros. It moves the start off a 4-byte boundary when misalignBy is not a
        // multiple of 4, which the alignment in WriteTrack then has to absorb.
        chunk.Zeros(sequences[i]->misalignBy);
        chunk.Mark(records[i]);
        Sequences_WriteRecord(chunk, *sequences[i]);
    }
    return chunk;
}

Chunk& Curves_AddChunk(DataFile& file, const std::vector<std::optional<CurveRecord>>& curves)
{
    Chunk& chunk = file.Add("ACRV");
    chunk.U32(1).U32(static_cast<uint32_t>(curves.size()));
    std::vector<Label> records;
    for (const auto& c : curves) {
        // As in the sequence table, -1 only holds the index of an empty slot, and the second loop
        // skips it.
        records.push_back(c ? file.NewLabel() : -1);
        if (c) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!curves[i]) continue;
        chunk.Mark(records[i]);
        chunk.String(curves[i]->name).U32(0);
        WriteChannels(chunk, *curves[i]);
    }
    return chunk;
}

} // namespace datafile
