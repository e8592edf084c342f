// Parameter tracks: their channels baked from keyframes and curves, and the
// lookups that answer a channel's value at a position.
#include <algorithm>
#include <cmath>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Tracks.h"
#include "sound/Audio_Bus.h"

namespace {

// A channel value as a colour byte: values of 1 and more, and negative
// ones, give 255.
uint32_t ColourByte(float value)
{
    // Going through int64_t keeps a negative float out of a direct unsigned conversion, which is
    // undefined. The fraction is cut off, so 0.5 becomes 127.5 and then 127, while -0.5 becomes
    // -127, wraps to a huge uint32_t and ends as 255.
    const auto byte = uint32_t(int64_t(value * 255.0f));
    return byte < 255 ? byte : 255;
}

// Channel j of a colour word: 0 alpha (the top byte), 1 to 3 red, green
// and blue (the lowest three).
float ColourChannel(uint32_t colour, int32_t channel)
{
    // These shifts must match the packing in EvaluateColour, or a colour would change its channels
    // on the way through the bake.
    static constexpr int32_t kShift[4] = {24, 0, 8, 16};
    if (channel < 0 || channel > 3) return 0;
    return float((colour >> kShift[channel]) & 0xFF) / 255.0f;
}

// A key counts as curve-driven through either a curve index or an embedded curve; -1 is the index
// that means none.
bool HasCurve(const CCurveKeyBase* key) { return key->m_curve != -1 || key->m_embeddedCurve != nullptr; }

CAnimCurve* CurveOf(const CCurveKeyBase* key)
{
    // The flag decides, not the pointer, and the result can be null, so BakeKeyframe tests it
    // before use.
    return key->m_curveEmbedded ? key->m_embeddedCurve : g_AnimCurveManager.GetCurve(key->m_curve);
}

// The straight line between two points at a position between them; the
// first point's value when they share a time.
float Blend(const BakedPoint& a, const BakedPoint& b, float position)
{
    // The test also keeps a zero time difference out of the division.
    const float f = b.time - a.time > 0 ? (position - a.time) / (b.time - a.time) : 0;
    return (1 - f) * a.value + f * b.value;
}

// The integral of the line from a to b over [from, from + w], which lies
// inside [a.time, b.time].
float SegmentIntegral(const BakedPoint& a, const BakedPoint& b, float from, float w, bool linear)
{
    // A stepped segment, or one without duration, counts as a flat line at the first point's
    // value.
    if (!linear || !(b.time > a.time)) return a.value * w;
    const float slope = (b.value - a.value) / (b.time - a.time);
    const float x = from - a.time;
    // The value at the start of the window times w, plus the triangle the slope adds. From (0, 0)
    // to (10, 10) with from 2 and w 4 this is 0.5 * 16 + 2 * 4 = 16.
    return slope * 0.5f * w * w + (a.value + slope * x) * w;
}

} // namespace

CSequenceParameterTrack::~CSequenceParameterTrack()
{
    // The point arrays go first, because their addresses are held in the outer array freed next.
    for (int32_t i = 0; i < m_bakedChannelCount; ++i) MEM_FREE(m_bakedChannels[i]);
    MEM_FREE(m_bakedChannels);
    MEM_FREE(m_bakedPointCounts);
    MEM_FREE(m_bakedPointCapacities);
}

// Must be called with a count above the present one. The three arrays grow together, so one
// channel index is valid in all of them.
void CSequenceParameterTrack::GrowChannels(int32_t count)
{
    const auto bytes = [count](size_t each) { return each * size_t(count); };
    m_bakedPointCounts = static_cast<int32_t*>(MEM_REALLOC(m_bakedPointCounts, bytes(sizeof(int32_t))));
    m_bakedPointCapacities = static_cast<int32_t*>(MEM_REALLOC(m_bakedPointCapacities, bytes(sizeof(int32_t))));
    m_bakedChannels = static_cast<BakedPoint**>(MEM_REALLOC(m_bakedChannels, bytes(sizeof(BakedPoint*))));
    for (int32_t i = m_bakedChannelCount; i < count; ++i) {
        // -1 marks a channel that was made but not baked, and RebakeWhenDue passes over it. A
        // count of 0 means baked without any points, which makes it bake again on the next
        // request.
        m_bakedPointCounts[i] = -1;
        m_bakedPointCapacities[i] = 0;
        m_bakedChannels[i] = nullptr;
    }
    m_bakedChannelCount = count;
}

// Adds a zeroed point and returns it for the caller to fill. BakeChannel must have set the count
// to 0 first, since -1 is no usable index. The pointer holds only until the next append to this
// channel, which may move the array.
BakedPoint* CSequenceParameterTrack::AppendBakedPoint(int32_t channel)
{
    int32_t& count = m_bakedPointCounts[channel];
    int32_t& capacity = m_bakedPointCapacities[channel];
    if (count == capacity) {
        // Capacity runs 0, 1, 2, 4, 8, so a long bake reallocates only a few times.
        capacity = capacity == 0 ? 1 : capacity * 2;
        m_bakedChannels[channel] = static_cast<BakedPoint*>(MEM_REALLOC(m_bakedChannels[channel], sizeof(BakedPoint) * size_t(capacity)));
    }
    BakedPoint* point = &m_bakedChannels[channel][count++];
    *point = {0, 0};
    return point;
}

bool CSequenceParameterTrack::HaveKeysChangedSince(int32_t stamp)
{
    return m_keyframeStore != nullptr && m_keyframeStore->HasChangedSince(stamp);
}

// Without a store the stamp is -1, so the std::max in RebakeWhenDue leaves the track's own stamp
// as it was.
int32_t CSequenceParameterTrack::GetKeysChangeStamp() { return m_keyframeStore != nullptr ? m_keyframeStore->m_changeStamp : -1; }

bool CSequenceParameterTrack::HasValues()
{
    return !HasTag(TAG_DISABLE) && m_keyframeStore != nullptr && m_keyframeStore->GetKeyframeCount() > 0;
}

// Brings the baked points up to date before a lookup. Afterwards the channel index lies within the
// arrays, though its count may still be 0.
void CSequenceParameterTrack::RebakeWhenDue(int32_t channel, float length)
{
    bool rebake = channel >= m_bakedChannelCount || m_bakedPointCounts[channel] == 0;
    // The store is asked only when the global change stamp has moved since the last look, which
    // keeps repeated lookups within one stamp cheap.
    if (!rebake && m_refreshStamp < CurrentChangeStamp()) {
        rebake = HaveKeysChangedSince(m_changeStamp);
        m_refreshStamp = CurrentChangeStamp();
    }
    if (!rebake) return;
    // The count is read again on every round: a bake grows the channels.
    for (int32_t i = 0; i < std::max(m_bakedChannelCount, channel + 1); ++i)
        if (i >= m_bakedChannelCount || m_bakedPointCounts[i] != -1) BakeChannel(i, length);
    m_changeStamp = std::max(m_changeStamp, GetKeysChangeStamp());
}

// Binary search for the last point at or before the position; it gives 0 when the position
// precedes them all. It needs at least one point and times in ascending order. With times 0, 10,
// 20 and position 15, mid goes 1, 2, 1 and the answer is 1. Of points sharing a time the last is
// found, so a new keyframe takes over on its own frame.
int32_t CSequenceParameterTrack::FindPoint(int32_t channel, float position) const
{
    const BakedPoint* points = m_bakedChannels[channel];
    uint32_t low = 0, high = uint32_t(m_bakedPointCounts[channel]), mid = high / 2;
    while (mid != low) {
        if (points[mid].time <= position) low = mid;
        else high = mid;
        mid = (low + high) / 2;
    }
    return int32_t(mid);
}

bool CSequenceParameterTrack::EvaluateBakedChannel(int32_t channel, float position, float length, float* out)
{
    if (out == nullptr || channel < 0) return false;
    RebakeWhenDue(channel, length);
    const int32_t n = m_bakedPointCounts[channel];
    if (n <= 0) return false;
    const BakedPoint* points = m_bakedChannels[channel];
    // Outside the baked range the nearest end value holds. The negated comparison also sends a NaN
    // position to the last point instead of into the search. On the last point's own time mid is n
    // - 1, and the later test stops a read past the array.
    if (position < points[0].time) {
        *out = points[0].value;
    } else if (!(position <= points[n - 1].time)) {
        *out = points[n - 1].value;
    } else {
        const int32_t mid = FindPoint(channel, position);
        *out = m_interpolation != 0 && mid != n - 1 ? Blend(points[mid], points[mid + 1], position) : points[mid].value;
    }
    return true;
}

bool CSequenceParameterTrack::EvaluateColour(float position, float length, uint32_t* out)
{
    if (!HasValues()) return false;
    uint32_t bytes[4];
    // All four channels must have a value; otherwise the result is false and the caller's colour
    // stays untouched.
    for (int32_t channel = 0; channel < 4; ++channel) {
        float value = 1.0f;
        if (!EvaluateBakedChannel(channel, position, length, &value)) return false;
        bytes[channel] = ColourByte(value);
    }
    *out = bytes[0] << 24 | bytes[3] << 16 | bytes[2] << 8 | bytes[1];
    return true;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float position, float length, float* out)
{
    // A colour track ignores the channel argument and answers with its whole packed colour as a
    // number.
    if (m_type != TRACK_COLOUR) return HasValues() && EvaluateBakedChannel(channel, position, length, out);
    uint32_t colour = 0;
    if (!EvaluateColour(position, length, &colour)) return false;
    *out = float(colour);
    return true;
}

void CSequenceParameterTrack::BakeChannel(int32_t channel, float length)
{
    if (channel >= m_bakedChannelCount) GrowChannels(channel + 1);
    // Only the count is reset; the allocated capacity is kept for the new points.
    m_bakedPointCounts[channel] = 0;
    const IKeyframeStore* effective = GetEffectiveKeyframeStore(this);
    if (m_keyframeStore == nullptr || effective == nullptr) return;
    const int32_t count = std::min(effective->GetKeyframeCount(), m_keyframeStore->GetKeyframeCount());
    // Keyframes are baked in store order, and FindPoint relies on that order for ascending times.
    // The end handed on is one frame past the length, so a stretched last keyframe still covers
    // the final frame.
    for (int32_t k = 0; k < count; ++k) BakeKeyframe(channel, k, length + 1);
}

void CSequenceParameterTrack::BakeKeyframe(int32_t channel, int32_t index, float end)
{
    const bool colour = m_type == TRACK_COLOUR;
    const CKeyframe* keyframe = m_keyframeStore->At(index);
    const auto* filed = keyframe->m_channels->Find(channel);
    const auto* key = static_cast<const CCurveKeyBase*>(filed != nullptr ? filed->value : keyframe->FirstKey());
    // Without a key filed under this channel the first key stands in, but only for a colour, whose
    // one key holds all four channels, or for a curve. A plain value belongs to its own channel
    // alone.
    if (key == nullptr || (filed == nullptr && !colour && !HasCurve(key))) return;
    const bool last = index == m_keyframeStore->GetKeyframeCount() - 1;
    const CKeyframe* next = last ? nullptr : m_keyframeStore->At(index + 1);
    const float frame = keyframe->m_frame;
    if (!HasCurve(key)) {
        float value;
        if (colour) value = ColourChannel(static_cast<const CColorTrackKey*>(key)->m_colour, channel);
        else if (m_type == TRACK_AUDIO_EFFECT) value = static_cast<const CAudioEffectTrackKey*>(key)->m_value;
        else value = static_cast<const CRealTrackKey*>(key)->m_value;
        *AppendBakedPoint(channel) = {frame, value};
        // Where the keyframe holds its value ends (a colour one frame early).
        const float early = colour ? 1.0f : 0.0f;
        // A held value needs a second point, or interpolation would drift towards the next
        // keyframe at once. Frame 10 with length 5 gives points at 10 and 15, or 10 and 14 for a
        // colour.
        if (!keyframe->m_stretch) {
            if (keyframe->m_length > 1) *AppendBakedPoint(channel) = {frame + (keyframe->m_length - early), value};
        } else if (last) {
            if (end - frame > 1) *AppendBakedPoint(channel) = {(end - frame) + frame, value};
        } else if (frame + 1 < next->m_frame) {
            *AppendBakedPoint(channel) = {next->m_frame - early, value};
        }
        return;
    }
    // The span is the curve's width in whole frames: the keyframe's own length, or when stretched
    // the distance to the next keyframe or to the end.
    auto span = int32_t(keyframe->m_length);
    if (keyframe->m_stretch && last) {
        if (end <= 0) return;
        span = int32_t(end - frame);
    } else if (keyframe->m_stretch && next->m_frame > frame) {
        span = int32_t(next->m_frame - frame);
    }
    CAnimCurve* curve = CurveOf(key);
    if (curve == nullptr) {
        Console_DebugOutput("Could not find anim curve.\n");
        return;
    }
    if (curve->m_channelCount == 0) return;
    // Channels beyond the curve's last one share that last one, so a curve with a single channel
    // drives them all.
    const int32_t curveChannel = channel < curve->m_channelCount ? channel : curve->m_channelCount - 1;
    // Curve values of a colour are scaled by 1/255, bringing 255 to the 1.0 that ColourByte turns
    // back into 255.
    curve->AppendChannelSamples(this, curveChannel, channel, frame, float(span), colour ? 1.0f / 255.0f : 1.0f);
}

// Sums the area under the baked points between two positions, with the end values held outside
// them as in EvaluateBakedChannel. For linear points (0, 2) and (10, 4), the range 5 to 15 gives
// 17.5 inside and 4 * 5 = 20 after, in all 37.5. An empty or reversed range gives 0 and still
// succeeds, and a negative total is raised to 0.
bool CSequenceParameterTrack::IntegrateChannel(int32_t channel, float from, float to, float* out)
{
    if (HasTag(TAG_DISABLE) || m_keyframeStore == nullptr || m_keyframeStore->GetKeyframeCount() == 0) return false;
    const int32_t n = channel >= 0 ? BakedPointCount(channel) : 0;
    if (n <= 0) return false;
    const BakedPoint* points = m_bakedChannels[channel];
    const float d = to - from;
    float total = 0;
    if (d > 0 && n == 1) {
        total = d * points[0].value;
    } else if (d > 0) {
        const bool linear = m_interpolation == 1;
        if (from < points[0].time) total += points[0].value * (std::min(to, points[0].time) - from);
        for (int32_t j = 0; j + 1 < n; ++j) {
            // Clips the window to this segment; segments outside it come out with high at or below
            // low and add nothing.
            const float low = std::max(from, points[j].time), high = std::min(to, points[j + 1].time);
            if (high > low) total += SegmentIntegral(points[j], points[j + 1], low, high - low, linear);
        }
        if (to > points[n - 1].time) total += points[n - 1].value * (to - std::max(from, points[n - 1].time));
    }
    *out = std::max(total, 0.0f);
    return true;
}

// Differs from the base lookup before the first point, where the parameter's default value counts,
// and in rounding integer parameters down.
bool CSequenceAudioEffectTrack::EvaluateBakedChannel(int32_t channel, float position, float length, float* out)
{
    if (out == nullptr || channel < 0) return false;
    // The rows of what the track drives; a channel past them has no value.
    std::span<const EffectParameterRow> rows;
    if (m_subType == PARAM_AUDIO_EFFECT_BUS) rows = Audio_GetBusParameterRows();
    else if (m_effect != nullptr) rows = static_cast<AudioEffectStruct*>(m_effect)->GetParameterRows();
    // Tested before RebakeWhenDue, so a channel without a row does not grow the baked arrays.
    if (size_t(channel) >= rows.size()) return false;
    RebakeWhenDue(channel, length);
    const int32_t n = m_bakedPointCounts[channel];
    if (n <= 0) return false;
    const BakedPoint* points = m_bakedChannels[channel];
    if (!(position <= points[n - 1].time)) {
        *out = points[n - 1].value;
        return true;
    }
    const int32_t mid = FindPoint(channel, position);
    const EffectParameterRow& row = rows[size_t(channel)];
    const auto fallback = float(row.defaultValue);
    const bool before = position < points[0].time;
    if (m_interpolation == 0 || mid == n - 1) {
        *out = before ? fallback : points[mid].value;
        return true;
    }
    // Before the first point the value runs from the default at time 0 to that point. With default
    // 0.5 and a first point of 1.5 at 20, position 10 gives 1.0.
    const BakedPoint a = before ? BakedPoint{0, fallback} : points[mid];
    const BakedPoint b = before ? points[mid] : points[mid + 1];
    // Bypass switches, it never fades.
    if (channel == 0 || !(b.time - a.time > 0)) {
        *out = a.value;
        return true;
    }
    const float value = Blend(a, b, position);
    *out = row.integer ? std::floor(value) : value;
    return true;
}

void CAnimCurve::AppendChannelSamples(CSequenceParameterTrack* track, int32_t curveChannel, int32_t channel, float offset, float scaleX,
                                      float scaleY)
{
    CAnimCurveChannel* source = m_channels[curveChannel];
    // The curve channel refreshes its own samples first, since the loop copies them into the
    // track.
    if (source->NeedsBake()) {
        source->Bake();
        source->m_changeStamp = CurrentChangeStamp();
    }
    for (int32_t i = 0; i < source->m_bakedPointCount; ++i) {
        // Sample x is stretched over the span and moved to the keyframe: x 0.5 with scaleX 40 and
        // offset 10 lands on 30.
        const CurveSample& sample = source->m_bakedPoints[i];
        *track->AppendBakedPoint(channel) = {scaleX * sample.x + offset, scaleY * sample.y};
    }
}
