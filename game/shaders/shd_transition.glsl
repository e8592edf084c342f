// The room transitions' shared rule: a pixel turns from the old screen to
// the new room once progress passes its own delay d (0 first, 1 last), so
// progress 0 shows the old screen untouched and 0.95 on shows only the new
// room. Counts and scales pass TransitionAtLeast, so zero, negative or NaN
// values a trigger gives still make a defined picture.
float TransitionTurned(float progress, float d) { return clamp((progress - 0.75 * clamp(d, 0.0, 1.0)) / 0.2, 0.0, 1.0); }
// A front that sweeps the delays d from 0 to 1 by progress 0.95 with an
// edge `edge` wide: ahead of it the old screen alone, behind it the new
// room alone, so nothing of the new room shows through the old one.
float TransitionFront(float progress, float d, float edge)
{
    float reach = clamp(progress / 0.95, 0.0, 1.0) * (1.0 + edge);
    return clamp((reach - clamp(d, 0.0, 1.0)) / edge, 0.0, 1.0);
}
float TransitionAtLeast(float n, float least) { return n > least ? n : least; }
float TransitionHash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
// Where uv lies across the unit square along the direction at angle (radians): 0 to 1.
float TransitionAlong(vec2 uv, float angle)
{
    vec2 d = vec2(cos(angle), sin(angle));
    float lo = min(0.0, d.x) + min(0.0, d.y), hi = max(0.0, d.x) + max(0.0, d.y);
    return clamp((dot(uv, d) - lo) / TransitionAtLeast(hi - lo, 1e-4), 0.0, 1.0);
}
// The distance from centre, 0 there, 1 at the farthest corner.
float TransitionRadius(vec2 uv, vec2 centre)
{
    vec2 far = max(centre, 1.0 - centre);
    return clamp(length(uv - centre) / TransitionAtLeast(length(far), 1e-4), 0.0, 1.0);
}
// Over the new room's own picture.
vec4 TransitionShow(vec4 old, vec4 newer, float t, vec3 edge)
{
    vec3 rim = edge * (t * (1.0 - t) * 4.0);
    return vec4(mix(old.rgb, newer.rgb, t) + rim * 0.25, 1.0);
}
// Over the new room's world drawing: the old screen thins away.
vec4 TransitionThin(vec4 old, float t, vec3 edge)
{
    vec3 rim = edge * (t * (1.0 - t) * 4.0);
    return vec4(old.rgb + rim * 0.25, old.a * (1.0 - t));
}
