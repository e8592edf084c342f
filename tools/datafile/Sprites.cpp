/*
 * Writes a table of sprite offsets and then each present sprite's record, whose layout branches
 * first on the version and then on the kind. The version decides where the frame count goes and
 * which offsets the header holds; the kind decides what follows the header. Frames become offsets
 * to the page entry labels that the caller passes in. The sequence and nine-slice parts lie behind
 * the mask data, so their labels are made before the header that refers to them.
 */
#include "datafile/Sprites.h"

namespace datafile {

namespace {

void WriteFrames(Chunk& chunk, const SpriteRecord& s, const std::vector<Label>& entries, bool withCount)
{
    if (withCount) chunk.U32(static_cast<uint32_t>(s.frames.size()));
    for (int frame : s.frames) {
        // A negative index is written as offset 0. One past the end of entries makes at() throw
        // instead of writing a wrong offset.
        if (frame >= 0) chunk.Offset(entries.at(static_cast<size_t>(frame)));
        else chunk.U32(0);
    }
}

// The embedded sequence in the full record form: one channel (0) per key,
// a parameter key's value with an embedded curve of that many points.
SequenceAsset AsAsset(const SequenceRecord& q)
{
    SequenceAsset asset;
    asset.playbackMode = q.playbackMode;
    asset.playbackSpeed = q.playbackSpeed;
    asset.playbackSpeedType = q.playbackSpeedType;
    asset.length = q.length;
    asset.originX = q.originX;
    asset.originY = q.originY;
    asset.messages = q.messages;
    for (const SequenceTrackRecord& track : q.tracks) {
        SequenceTrackAsset out;
        out.model = track.model;
        if (track.parameter) out.interpolation = 1;
        for (const SequenceKeyRecord& key : track.keys) {
            KeyChannelRecord channel;
            if (!track.parameter) {
                channel.words = {Word(key.value)};
            } else {
                // A parameter key takes three words: the value as a float, 1 or 0 for whether a
                // curve is embedded, and -1.
                channel.words = {Real(float(key.value)), Word(key.curvePoints >= 0 ? 1 : 0), Word(-1)};
                // Zero points still embeds a curve, with an empty point list; a negative count
                // embeds none.
                if (key.curvePoints >= 0) {
                    CurveChannelRecord points;
                    points.name = "curve";
                    points.iterations = 0;
                    for (int32_t p = 0; p < key.curvePoints; ++p) {
                        // Numbers the six values of each point in sequence, so that no two points
                        // are alike: point 0 holds 0 to 5, point 1 holds 6 to 11.
                        const float base = float(p * 6);
                        points.points.push_back({base, base + 1, base + 2, base + 3, base + 4, base + 5});
                    }
                    channel.curve = CurveRecord{"", {points}};
                }
            }
            out.keyframes.push_back({key.frame, key.length, key.stretch, false, {channel}});
        }
        asset.tracks.push_back(out);
    }
    return asset;
}

void WriteSequence(Chunk& chunk, const SequenceRecord& q) { Sequences_WriteRecord(chunk, AsAsset(q)); }

void WriteSkeleton(Chunk& chunk, const SkeletonPayload& k)
{
    const std::vector<uint8_t> json = Skeleton_Scramble(k.json);
    const std::vector<uint8_t> atlas = Skeleton_Scramble(k.atlas);
    // The override changes the length word alone: the JSON bytes written below are still the full
    // text. Scrambling keeps the length, so both sizes equal those of the plain texts.
    chunk.U32(k.version).U32(0).U32(k.jsonLength.value_or(uint32_t(json.size()))).U32(uint32_t(atlas.size()));
    const bool paged = k.version >= 2;
    if (paged) chunk.U32(uint32_t(k.pages.size()));
    else chunk.U32(k.words[0]).U32(k.words[1]).U32(k.words[2]);
    chunk.Bytes(json.data(), json.size()).Bytes(atlas.data(), atlas.size());
    if (!paged) {
        chunk.Bytes(k.pageImage.data(), k.pageImage.size());
        return;
    }
    for (const auto& page : k.pages) chunk.U32(page[0]).U32(page[1]).U32(page[2]);
}

void WriteRecord(DataFile& file, Chunk& chunk, const SpriteRecord& s, const std::vector<Label>& entries)
{
    // Here -1 stands for no label. The later steps test the optional itself before they use the
    // label.
    const Label nineSlice = s.nineSlice ? file.NewLabel() : -1;
    const Label sequence = s.sequence ? file.NewLabel() : -1;
    chunk.String(s.name).I32(s.width).I32(s.height).I32(s.bboxLeft).I32(s.bboxRight).I32(s.bboxBottom).I32(s.bboxTop);
    chunk.Bool32(s.transparent).Bool32(s.smooth).Bool32(s.preload).I32(s.bboxMode).I32(s.collisionKind).I32(s.originX).I32(s.originY);
    bool withCount = true;
    if (s.version > 0) {
        chunk.I32(-1).I32(s.version).I32(s.kind).F32(s.playbackSpeed).I32(s.playbackSpeedType);
        // From version 2 on this word is present even without a sequence, as 0, so that the fields
        // after it keep their places.
        if (s.version >= 2 && s.sequence) chunk.Offset(sequence);
        else if (s.version >= 2) chunk.U32(0);
        if (s.version >= 3) {
            if (s.nineSlice) chunk.Offset(nineSlice);
            else chunk.U32(0);
        }
    } else if (s.plainCountAt60 || s.frames.empty()) {
        // A count of 0 at offset 56 means the count follows it.
        chunk.I32(0);
    } else {
        // The plain layout has the count in the header here, so WriteFrames must not write it a
        // second time.
        chunk.I32(static_cast<int32_t>(s.frames.size()));
        withCount = false;
    }
    if (s.kind == 1 || s.kind == 3) {
        chunk.I32(s.shapeVersion);
        // The frame list depends on the shape version: kind 1 at version 7 has none and at version
        // 8 has one, while kind 3 has one from version 1.
        if (s.shapeVersion >= (s.kind == 1 ? 8 : 1)) WriteFrames(chunk, s, entries, true);
        chunk.Bytes(s.shapeBytes.data(), s.shapeBytes.size());
        return;
    }
    WriteFrames(chunk, s, entries, withCount);
    if (s.kind == 2) {
        // Without a payload the default one is written: version 3, a zero word, two zero text
        // lengths and a page count of 0.
        WriteSkeleton(chunk, s.skeleton.value_or(SkeletonPayload{}));
        return;
    }
    chunk.U32(s.maskCount);
    chunk.Bytes(s.maskBytes.data(), s.maskBytes.size());
    // The mask bytes can have any length, so the record is aligned before its label is marked; the
    // offset in the header then points at the skipped word, not at the sequence itself.
    if (s.sequence) {
        // A word the sprite does not read comes before the record.
        chunk.Align(4).Mark(sequence).U32(0);
        WriteSequence(chunk, *s.sequence);
    }
    if (!s.nineSlice) return;
    const NineSliceRecord& n = *s.nineSlice;
    chunk.Mark(nineSlice);
    chunk.I32(n.left).I32(n.top).I32(n.right).I32(n.bottom).Bool32(n.enabled);
    for (int32_t mode : n.tileModes) chunk.I32(mode);
}

} // namespace

std::vector<uint8_t> Skeleton_Scramble(const std::string& text)
{
    // The engine's seed (kSkeletonTextSeed): a format constant.
    uint8_t key = 0x2B;
    std::vector<uint8_t> out;
    for (char c : text) {
        // For "AB" the first byte is 0x41 + 0x2B = 0x6C. The key becomes 43 * 44 = 1892, which is
        // 100 mod 256, so the second byte is 0x42 + 0x64 = 0xA6.
        out.push_back(uint8_t(uint8_t(c) + key));
        key = uint8_t(key * (key + 1));
    }
    return out;
}

Chunk& Sprites_AddChunk(DataFile& file, const std::vector<std::optional<SpriteRecord>>& sprites, const std::vector<Label>& entries)
{
    Chunk& chunk = file.Add("SPRT");
    chunk.U32(static_cast<uint32_t>(sprites.size()));
    std::vector<Label> records;
    for (const auto& s : sprites) {
        // The placeholder for an absent sprite keeps records and sprites on the same index for the
        // second loop.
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
