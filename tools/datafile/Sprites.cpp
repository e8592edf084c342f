#include "datafile/Sprites.h"

namespace datafile {

namespace {

void WriteFrames(Chunk& chunk, const SpriteRecord& s, const std::vector<Label>& entries, bool withCount)
{
    if (withCount) chunk.U32(static_cast<uint32_t>(s.frames.size()));
    for (int frame : s.frames) {
        if (frame >= 0) chunk.Offset(entries.at(static_cast<size_t>(frame)));
        else chunk.U32(0);
    }
}

void WriteKey(Chunk& chunk, const SequenceTrackRecord& track, const SequenceKeyRecord& key)
{
    chunk.F32(key.frame).F32(key.length).Bool32(key.stretch).I32(0).I32(1).I32(0);
    if (!track.parameter) {
        chunk.I32(key.value);
        return;
    }
    chunk.F32(float(key.value)).Bool32(key.curvePoints >= 0).I32(-1);
    if (key.curvePoints < 0) return;
    chunk.U32(0).I32(1).String("curve").I32(0).I32(0).I32(key.curvePoints);
    for (int32_t p = 0; p < key.curvePoints * 6; ++p) chunk.F32(float(p));
}

void WriteSequence(Chunk& chunk, const SequenceRecord& q)
{
    chunk.U32(0).String("seq").I32(q.playbackMode).F32(q.playbackSpeed).I32(q.playbackSpeedType).F32(q.length);
    chunk.I32(q.originX).I32(q.originY).F32(1).U32(0).U32(0).I32(0);
    chunk.I32(static_cast<int32_t>(q.tracks.size()));
    for (const SequenceTrackRecord& track : q.tracks) {
        chunk.String(track.model).String("track").I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
        if (track.parameter) chunk.I32(1);
        chunk.I32(static_cast<int32_t>(track.keys.size()));
        for (const SequenceKeyRecord& key : track.keys) WriteKey(chunk, track, key);
    }
    chunk.I32(0).I32(0);
}

void WriteRecord(DataFile& file, Chunk& chunk, const SpriteRecord& s, const std::vector<Label>& entries)
{
    const Label nineSlice = s.nineSlice ? file.NewLabel() : -1;
    const Label sequence = s.sequence ? file.NewLabel() : -1;
    chunk.String(s.name).I32(s.width).I32(s.height).I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
    chunk.Bool32(s.transparent).Bool32(s.smooth).Bool32(s.preload).I32(s.bboxMode).I32(s.collisionKind).I32(s.originX).I32(s.originY);
    bool withCount = true;
    if (s.version > 0) {
        chunk.I32(-1).I32(s.version).I32(s.kind).F32(s.playbackSpeed).I32(s.playbackSpeedType);
        if (s.version >= 2 && s.sequence) chunk.Offset(sequence);
        else if (s.version >= 2) chunk.U32(0);
        if (s.version >= 3) {
            if (s.nineSlice) chunk.Offset(nineSlice);
            else chunk.U32(0);
        }
    } else if (s.plainCountAt60) {
        chunk.I32(0);
    } else {
        chunk.I32(static_cast<int32_t>(s.frames.size()));
        withCount = false;
    }
    if (s.kind == 1 || s.kind == 3) {
        chunk.I32(s.shapeVersion);
        if (s.shapeVersion >= (s.kind == 1 ? 8 : 1)) WriteFrames(chunk, s, entries, true);
        chunk.Bytes(s.shapeBytes.data(), s.shapeBytes.size());
        return;
    }
    WriteFrames(chunk, s, entries, withCount);
    if (s.kind == 2) {
        chunk.U32(0).U32(0).U32(0).U32(0); // format, a word, no texts
        return;
    }
    chunk.U32(s.maskCount);
    chunk.Bytes(s.maskBytes.data(), s.maskBytes.size());
    if (s.sequence) {
        // Key blocks are read from 4-byte boundaries of the file.
        chunk.Align(4).Mark(sequence);
        WriteSequence(chunk, *s.sequence);
    }
    if (!s.nineSlice) return;
    const NineSliceRecord& n = *s.nineSlice;
    chunk.Mark(nineSlice);
    chunk.I32(n.left).I32(n.top).I32(n.right).I32(n.bottom).Bool32(n.enabled);
    for (int32_t mode : n.tileModes) chunk.I32(mode);
}

} // namespace

Chunk& Sprites_AddChunk(DataFile& file, const std::vector<std::optional<SpriteRecord>>& sprites, const std::vector<Label>& entries)
{
    Chunk& chunk = file.Add("SPRT");
    chunk.U32(static_cast<uint32_t>(sprites.size()));
    std::vector<Label> records;
    for (const auto& s : sprites) {
        records.push_back(s ? file.NewLabel() : -1);
        if (s) chunk.Offset(records.back());
        else chunk.U32(0);
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i]) continue;
        chunk.Mark(records[i]);
        WriteRecord(file, chunk, *sprites[i], entries);
    }
    return chunk;
}

} // namespace datafile
