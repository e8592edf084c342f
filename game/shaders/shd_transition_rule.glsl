// What every transition program keeps, whatever its look: up to progress
// kTransitionStart (0, and the 1 - 0.99 a reversed play gives) it
// returns its base texture untouched; its effect swells and dies away
// (TransitionSwell), and the reveal of the new room (TransitionReveal) is
// complete by kTransitionEnd, so from there the new room alone shows.
// Counts, scales and sizes a caller's parameters may make zero or negative
// go through the guards below, so no division yields NaN or infinity.
const float kTransitionStart = 0.02;
const float kTransitionEnd = 0.95;
const float kPi = 3.14159265;

float TransitionT(float progress) { return clamp((progress - kTransitionStart) / (kTransitionEnd - kTransitionStart), 0.0, 1.0); }

// 0 at both ends, 1 halfway.
float TransitionSwell(float progress)
{
    float t = TransitionT(progress);
    return 4.0 * t * (1.0 - t);
}

// How far the new room shows at a point whose order in the reveal is f
// (0 first, 1 last), with an edge `soft` wide.
float TransitionReveal(float progress, float f, float soft)
{
    float w = max(soft, 0.001);
    float x = TransitionT(progress) * (1.0 + w);
    float e = clamp(f, 0.0, 1.0);
    return smoothstep(e, e + w, x);
}

vec2 TransitionSize(vec2 resolution) { return max(resolution, vec2(1.0)); }
float TransitionCount(float n, float least) { return max(floor(n), least); }
float TransitionScale(float s) { return max(s, 0.001); }

vec2 Rotated(vec2 p, float a) { return mat2(cos(a), sin(a), -sin(a), cos(a)) * p; }

float Hash21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float Noise(vec2 p)
{
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash21(i), Hash21(i + vec2(1.0, 0.0)), u.x), mix(Hash21(i + vec2(0.0, 1.0)), Hash21(i + vec2(1.0, 1.0)), u.x), u.y);
}

// The view's point seen from its centre, in units of its height, so round
// shapes stay round on a wide view.
vec2 Centred(vec2 uv, vec2 size) { return (uv - 0.5) * vec2(size.x / size.y, 1.0); }

// The ordering of a straight wipe across the view at angle a (radians): 0
// at the side it starts from, 1 at the far side.
float WipeOrder(vec2 uv, float a)
{
    vec2 d = vec2(cos(a), sin(a));
    float reach = abs(d.x) * 0.5 + abs(d.y) * 0.5;
    return clamp(dot(uv - 0.5, d) / (2.0 * reach) + 0.5, 0.0, 1.0);
}

// The angle of a point seen from the origin; 0 at the origin itself, where
// atan has no defined value.
float AngleOf(vec2 c) { return dot(c, c) < 1e-12 ? 0.0 : atan(c.y, c.x); }

// The distance from p (in Centred units) to the view's farthest corner.
float CornerReach(vec2 p, vec2 size)
{
    vec2 half_ = vec2(size.x / size.y, 1.0) * 0.5;
    vec2 far_ = max(abs(p - half_), abs(p + half_));
    return length(far_);
}
