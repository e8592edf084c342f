#include "sequence/Sequence_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "room/Room_Layers.h"
#include "sprite/Sprite_Main.h"

bool Sequence_FirstSpriteFrameKey(const CSequence* sequence, float* position)
{
    if (sequence == nullptr || sequence->m_spriteFrameKeys.empty()) return false;
    *position = sequence->m_spriteFrameKeys.front().position;
    return true;
}

void CSequence::WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const
{
    const float length = m_length;
    *finished = false;
    if (length <= 0) {
        *head = 0;
        return;
    }
    switch (m_loopMode) {
    case SEQUENCE_PLAY_ONCE:
        // Only an end reached in the way the head runs finishes the play.
        if (*head <= 0) {
            *head = 0;
            if (*direction < 0) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0) *finished = *wrapped = true;
        }
        break;
    case SEQUENCE_PLAY_LOOP:
        if (*head < 0 || *head >= length) {
            *head = std::fmod(std::fmod(*head, length) + length, length);
            *wrapped = true;
        }
        break;
    case SEQUENCE_PLAY_PINGPONG:
        if (*head < 0 || *head >= length) {
            // A head before the start is mirrored onto it; then every pass
            // over the length turns it, so an odd pass runs backwards.
            const float period = 2 * length;
            const float at = std::fmod(std::fabs(*head), period);
            const bool odd = at >= length;
            *head = odd ? period - at : at;
            *direction = odd ? -1.0f : 1.0f;
            *wrapped = true;
        }
        break;
    default: break;
    }
}

int32_t g_EventData = -1;

void Sequence_LoadRoomSequences(CRoom* room, const uint8_t*, uint32_t count)
{
    if (count == 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    Layer_SetMaxLoadedId(std::max(Layer_GetMaxLoadedId(), layer->m_id));
}

const CSequence::FrameKey* CSequence::FindSpriteFrameKey(float position) const
{
    const auto& keys = m_spriteFrameKeys;
    // The last key that starts at or before the position.
    auto after = std::upper_bound(keys.begin(), keys.end(), position, [](float p, const FrameKey& key) { return p < key.position; });
    if (after == keys.begin()) return nullptr;
    const FrameKey& key = *(after - 1);
    float end = key.position + key.length;
    if (key.stretch) end = after != keys.end() ? after->position : std::numeric_limits<float>::max();
    return position < end ? &key : nullptr;
}

namespace {

// Reads a sequence record front to back; every read is checked against the
// end, as the record carries counts but no lengths.
class CRecordCursor {
public:
    CRecordCursor(const uint8_t* at, const uint8_t* base, const uint8_t* end) : m_at(at), m_base(base), m_end(end) {}

    bool Ok() const { return m_ok; }
    template <typename T> T Read()
    {
        T value{};
        if (!Has(sizeof(T))) return value;
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    void Skip(int64_t bytes)
    {
        if (bytes < 0 || !Has(size_t(bytes))) return;
        m_at += bytes;
    }
    // A count that cannot be negative; a negative one ends the read.
    int32_t Count()
    {
        const int32_t n = Read<int32_t>();
        if (n < 0) m_ok = false;
        return m_ok ? n : 0;
    }
    // The text a word names, "" for none or one outside the file.
    const char* Text()
    {
        const uint32_t at = Read<uint32_t>();
        if (at == 0 || at >= size_t(m_end - m_base)) return "";
        const auto* text = reinterpret_cast<const char*>(m_base + at);
        return std::memchr(text, 0, size_t(m_end - m_base) - at) != nullptr ? text : "";
    }
    void AlignFromBase()
    {
        const auto offset = size_t(m_at - m_base);
        if (offset % 4 != 0) Skip(int64_t(4 - offset % 4));
    }

private:
    bool Has(size_t bytes)
    {
        if (m_ok && size_t(m_end - m_at) >= bytes) return true;
        m_ok = false;
        return false;
    }
    const uint8_t* m_at;
    const uint8_t* m_base;
    const uint8_t* m_end;
    bool m_ok = true;
};

constexpr size_t kKeyframeHeadBytes = 16; // frame, length, stretch, disabled

// An embedded curve: a skipped word, then channels of 24-byte points.
void SkipCurve(CRecordCursor& in)
{
    in.Skip(4);
    for (int32_t c = in.Count(); c > 0 && in.Ok(); --c) {
        in.Skip(12); // name, type, iterations
        in.Skip(int64_t(in.Count()) * 24);
    }
}

// Message events and moments: keyframes of channels holding texts.
void SkipEventKeyframes(CRecordCursor& in, bool moments)
{
    for (int32_t k = in.Count(); k > 0 && in.Ok(); --k) {
        in.Skip(kKeyframeHeadBytes);
        for (int32_t c = in.Count(); c > 0 && in.Ok(); --c) {
            in.Skip(4);
            const int32_t m = in.Count();
            // A moment channel holds one name at most, whatever it counts.
            in.Skip(moments ? (m > 0 ? 4 : 0) : int64_t(m) * 4);
        }
    }
}

enum TrackKind : int32_t {
    kTrackNone = 0,
    kTrackParameter, // a value, an embedded-curve flag and a curve index
    kTrackOneWord,
    kTrackThreeWords,
    kTrackText,
};

struct TrackModel {
    const char* name;
    int32_t type;
    TrackKind keys;
};

constexpr TrackModel kTrackModels[] = {
    {"GraphicTrack", 1, kTrackOneWord},        {"AudioTrack", 2, kTrackThreeWords},      {"RealTrack", 3, kTrackParameter},
    {"ColourTrack", 4, kTrackParameter},       {"BoolTrack", 5, kTrackOneWord},          {"StringTrack", 6, kTrackOneWord},
    {"SequenceTrack", 7, kTrackOneWord},       {"ClipMaskTrack", 8, kTrackNone},         {"ClipMask_Mask", 9, kTrackNone},
    {"ClipMask_Subject", 10, kTrackNone},      {"GroupTrack", 11, kTrackNone},           {"SpriteFramesTrack", 13, kTrackOneWord},
    {"InstanceTrack", 14, kTrackOneWord},      {"TextTrack", 17, kTrackText},            {"ParticleTrack", 18, kTrackOneWord},
    {"AudioEffectTrack", 19, kTrackParameter},
};

const TrackModel* FindModel(const char* storedName)
{
    // The stored name carries a two-character prefix that is not compared.
    if (std::strlen(storedName) < 2) return nullptr;
    for (const TrackModel& model : kTrackModels) {
        if (std::strcmp(storedName + 2, model.name) == 0) return &model;
    }
    return nullptr;
}

// One track record with its sub-tracks; the keys of a sprite-frames track go
// to keys when it is given.
int32_t ReadTrack(CRecordCursor& in, std::vector<CSequence::FrameKey>* keys)
{
    const TrackModel* model = FindModel(in.Text());
    in.Skip(16); // name, sub-type, traits, exclusive
    const int32_t tags = in.Count();
    const int32_t curves = in.Count();
    const int32_t subTracks = in.Count();
    for (int32_t t = tags; t > 0 && in.Ok(); --t) {
        if (in.Read<int32_t>() == 0) in.Skip(4); // a link names its track
    }
    for (int32_t c = curves; c > 0 && in.Ok(); --c) {
        if (std::strcmp(in.Text(), "QNAnimCurve") == 0) SkipCurve(in);
    }
    for (int32_t s = subTracks; s > 0 && in.Ok(); --s) ReadTrack(in, nullptr);
    const TrackKind kind = model != nullptr ? model->keys : kTrackNone;
    if (kind == kTrackNone) return model != nullptr ? model->type : 0;
    in.AlignFromBase();
    if (kind == kTrackParameter) in.Skip(4); // interpolation
    const bool frames = model->type == SEQUENCE_TRACK_SPRITE_FRAMES;
    for (int32_t k = in.Count(); k > 0 && in.Ok(); --k) {
        CSequence::FrameKey key{in.Read<float>(), in.Read<float>()};
        key.stretch = in.Read<int32_t>() != 0;
        in.Skip(4); // disabled
        for (int32_t c = in.Count(); c > 0 && in.Ok(); --c) {
            in.Skip(4); // channel
            switch (kind) {
            case kTrackOneWord: {
                const int32_t value = in.Read<int32_t>();
                if (frames && key.imageIndex < 0) key.imageIndex = value;
                break;
            }
            case kTrackThreeWords: in.Skip(12); break;
            case kTrackText: in.Skip(24); break;
            default:
                in.Skip(4);
                if (in.Read<int32_t>() != 0) {
                    in.Skip(4);
                    SkipCurve(in);
                } else {
                    in.Skip(4);
                }
                break;
            }
        }
        if (frames && keys != nullptr && in.Ok()) keys->push_back(key);
    }
    return model->type;
}

} // namespace

bool Sequence_LoadRecord(CSequence* sequence, const uint8_t* record, const uint8_t* dataBase, const uint8_t* end)
{
    if (sequence == nullptr || record == nullptr || dataBase == nullptr) return false;
    CRecordCursor in(record, dataBase, end);
    in.Skip(4); // name
    sequence->m_loopMode = in.Read<int32_t>();
    sequence->m_playbackSpeed = in.Read<float>();
    sequence->m_playbackSpeedType = in.Read<int32_t>();
    sequence->m_length = in.Read<float>();
    sequence->m_xorigin = float(in.Read<int32_t>());
    sequence->m_yorigin = float(in.Read<int32_t>());
    sequence->m_volume = in.Read<float>();
    in.Skip(8);
    SkipEventKeyframes(in, false);
    // Each track goes in front of those before it: the first track is the
    // last one stored, and its keys are the ones sprites are timed by.
    // Nothing after the tracks is read here.
    sequence->m_spriteFrameKeys.clear();
    sequence->m_firstTrackIsSpriteFrames = false;
    for (int32_t t = in.Count(); t > 0 && in.Ok(); --t) {
        std::vector<CSequence::FrameKey> keys;
        sequence->m_firstTrackIsSpriteFrames = ReadTrack(in, &keys) == SEQUENCE_TRACK_SPRITE_FRAMES;
        sequence->m_spriteFrameKeys = std::move(keys);
    }
    return in.Ok();
}
