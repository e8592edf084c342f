/*
 * Turns a source's place, motion and cone into per-channel gains and a pitch factor.
 * ComputeSpatialGains first brings the vectors into listener space, where x is right, y up and z
 * behind, then multiplies the distance and cone factors into one gain. The pitch comes from the
 * velocities along the line to the listener. The horizontal direction picks a row of the device's
 * panning table, which spreads the gain over the speakers.
 */
#include "zbal/SpatialGains.h"

#include <algorithm>
#include <cmath>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 Load(const float* v) { return {v[0], v[1], v[2]}; }
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 v) { return float(std::sqrt(double(Dot(v, v)))); }

// A zero vector stays zero.
Vec3 Normalise(Vec3 v)
{
    const float length = Length(v);
    if (length == 0.0f) return v;
    return {v.x / length, v.y / length, v.z / length};
}

float Power(float base, float exponent) { return float(std::pow(double(base), double(exponent))); }

float InverseDistance(float dist, float ref, float rolloff)
{
    // With ref 100 and rolloff 1, a distance of 300 gives 100 / 300 = 0.33 and an unclamped 50
    // gives 2.0. A divisor of zero or less falls back to 1.
    const float d = (dist - ref) * rolloff + ref;
    return ref > 0.0f && d > 0.0f ? ref / d : 1.0f;
}

float LinearDistance(float dist, float ref, float max, float rolloff)
{
    if (max == ref) return 1.0f;
    // Only the far side is capped here: with ref 100, max 200 and rolloff 1, distance 150 gives
    // 0.5 and 50 gives 1.5.
    return 1.0f - rolloff * (std::min(max, dist) - ref) / (max - ref);
}

float ExponentDistance(float dist, float ref, float rolloff) { return dist > 0.0f && ref > 0.0f ? Power(dist / ref, -rolloff) : 1.0f; }

// The two scaled models reach silence at the max distance.
float ScaledFalloff(float clamped, float ref, float max) { return Power((max - clamped) / (max - ref), clamped / max); }

float Attenuation(const ALsource& source, float dist)
{
    const float ref = source.referenceDistance;
    const float max = source.maxDistance;
    const float rolloff = source.rolloffFactor;
    const float clamped = std::min(max, std::max(ref, dist));
    switch (source.distanceModel) {
    case AL_INVERSE_DISTANCE: return InverseDistance(dist, ref, rolloff);
    case AL_INVERSE_DISTANCE_CLAMPED: return ref > max ? 1.0f : InverseDistance(clamped, ref, rolloff);
    case AL_LINEAR_DISTANCE: return LinearDistance(dist, ref, max, rolloff);
    case AL_LINEAR_DISTANCE_CLAMPED: return ref > max ? 1.0f : LinearDistance(clamped, ref, max, rolloff);
    case AL_EXPONENT_DISTANCE: return ExponentDistance(dist, ref, rolloff);
    case AL_EXPONENT_DISTANCE_CLAMPED: return ref > max ? 1.0f : ExponentDistance(clamped, ref, rolloff);
    case AL_INVERSE_DISTANCE_SCALED: {
        // ScaledFalloff divides by max - ref, so an empty range leaves before it. With ref 100,
        // max 200 and rolloff 1, distance 150 gives 0.5 ^ 0.75 * 100 / 150, about 0.40.
        if (ref >= max || ref <= 0.0f) return 1.0f;
        const float d = (clamped - ref) * rolloff + ref;
        return d <= 0.0f ? 1.0f : ScaledFalloff(clamped, ref, max) * ref / d;
    }
    case AL_EXPONENT_DISTANCE_SCALED:
        if (ref >= max || ref <= 0.0f) return 1.0f;
        return ScaledFalloff(clamped, ref, max) * Power(clamped / ref, -rolloff);
    default: return 1.0f;
    }
}

// The full angle between the source's direction and the way to the
// listener, against the cone angles themselves.
float ConeFactor(const ALsource& source, Vec3 direction, Vec3 toListener)
{
    const float theta = float(std::acos(double(Dot(direction, toListener)))) * 180.0f / 3.1415927f;
    const float inner = source.coneInnerAngle;
    const float outer = source.coneOuterAngle;
    const float outerGain = source.coneOuterGain;
    // Between the cones the gain moves linearly: inner 60, outer 120 and outerGain 0.2 give 1 -
    // 0.8 * 30 / 60 = 0.6 at 90 degrees.
    if (theta >= inner && theta <= outer) return 1.0f + (outerGain - 1.0f) * (theta - inner) / (outer - inner);
    if (theta > outer) return outerGain;
    return 1.0f;
}

// Keeps a speed one unit inside the limit, so that the divisor in DopplerFactor stays off zero:
// with limit 340, 400 becomes 339 and -400 becomes -339.
float LimitSpeed(float v, float limit)
{
    if (v >= limit) return limit - 1.0f;
    if (v <= -limit) return 1.0f - limit;
    return v;
}

float DopplerFactor(const ALsource& source, const AudioContext& context, Vec3 toListener, Vec3 sourceVelocity, Vec3 listenerVelocity)
{
    const float df = source.dopplerFactor * context.dopplerFactor;
    if (df == 0.0f) return 1.0f;
    const float ss = context.speedOfSound * context.dopplerVelocity;
    const float limit = ss / df;
    const float vls = LimitSpeed(Dot(toListener, listenerVelocity), limit);
    const float vss = LimitSpeed(Dot(toListener, sourceVelocity), limit);
    // An approaching source has a positive vss, which shrinks the divisor and raises the pitch: ss
    // 340, df 1 and vss 34 give 340 / 306 = 1.11.
    return (ss - df * vls) / (ss - df * vss);
}

// Steps follow |x| / (|x| + |z|) rather than the true angle: 0 ahead, 128
// right, 256 behind, 384 left.
int32_t PanningStep(float x, float z)
{
    const float u = -z;
    const float w = x;
    const float h = std::fabs(w);
    const float s = std::fabs(u) + h;
    const int32_t e = s == 0.0f ? 0 : int32_t(std::floor(h * 128.0f / s + 0.5f));
    // For x 1, z -1 e is 64 and so is the step; z 1 mirrors it to 192, and x -1, z -1 to 448. The
    // modulo folds 512, from a tiny negative x ahead, back to 0.
    int32_t t = u >= 0.0f ? e : 256 - e;
    if (w < 0.0f) t = 512 - t;
    return t % 512;
}

} // namespace

void ComputeSpatialGains(const ALsource& source, const AudioContext& context, const ALCdevice_struct& device, float gain, bool pan, SourceMixParams* out)
{
    Vec3 position = Load(source.position);
    Vec3 sourceVelocity = Load(source.velocity);
    Vec3 sourceDirection = Load(source.direction);
    Vec3 listenerVelocity = {0, 0, 0};
    // A relative source is already in listener space. The listener's velocity stays zero for it,
    // so only its own motion shifts the pitch.
    if (!source.sourceRelative) {
        const Vec3 at = Normalise(Load(context.listenerAt));
        const Vec3 up = Normalise(Load(context.listenerUp));
        const Vec3 right = Normalise(Cross(at, up));
        const auto rotate = [&](Vec3 v) { return Vec3{Dot(v, right), Dot(v, up), -Dot(v, at)}; };
        position = rotate(Sub(position, Load(context.listenerPosition)));
        sourceVelocity = rotate(sourceVelocity);
        sourceDirection = rotate(sourceDirection);
        listenerVelocity = rotate(Load(context.listenerVelocity));
    }
    const float dist = Length(position);
    const Vec3 toListener = Normalise({-position.x, -position.y, -position.z});
    const Vec3 direction = Normalise(sourceDirection);

    const float attenuation = Attenuation(source, dist);
    const float cone = ConeFactor(source, direction, toListener);
    // minGain is a floor under the source's own gain only; a listener gain of 0 still silences it.
    const float g = std::max(source.minGain, attenuation * gain * cone) * context.listenerGain;

    const int32_t channels = std::min(AL_FormatChannels(device.format), kSpeakerLabels);
    // These sources keep the distance and cone gain but take no panning and no doppler.
    if (source.nonSpatial) {
        for (int32_t j = 0; j < channels; ++j) out->gains[j] = g;
        out->pitchFactor = 1.0f;
        return;
    }
    out->pitchFactor = DopplerFactor(source, context, toListener, sourceVelocity, listenerVelocity);

    // Inside the reference distance the vector stays shorter than 1 and the rest of the gain goes
    // evenly to the panned channels, so a passing source does not jump sides. With ref 100 and a
    // source 50 to the right, spread is 0.5 and, on stereo, even is 0.5 / 1.41 = 0.35.
    const float m = std::max(source.referenceDistance, dist);
    const float x = m > 0.0f ? position.x / m : position.x;
    const float z = m > 0.0f ? position.z / m : position.z;
    const int32_t step = PanningStep(x, z);
    const float spread = float(std::sqrt(double(x * x + z * z)));
    const float even = (1.0f - spread) / float(std::sqrt(double(channels)));
    for (int32_t j = 0; j < channels; ++j) {
        const int32_t label = device.channelLabels[j];
        out->gains[j] = (label == kLowFrequency || !pan) ? g : (spread * device.panning[step][label] + even) * g;
    }
}
