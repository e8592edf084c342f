#version 330 core
// One light's square: colour x intensity, fading to nothing at u_radius by
// the power u_falloff, brighter towards the centre, cut to the cone u_fov
// wide around u_dir (degrees, counter-clockwise with y down; 360 cuts
// nothing), masked by the cookie frame when there is one.
//
// Layer depths: light i (u_z = -i) lies at 1 - (2i + 1) s and its shadows
// at 1 - (2i + 2) s, so a light fails only against its own shadows and
// passes over every earlier light's squares and shadows.
in vec2 v_world;
out vec4 o_Colour;
layout(std140) uniform PixelConstants {
    vec2 u_pos; float u_z; vec3 u_light_color; float u_radius; float u_time; float u_intensity; float u_falloff;
    float u_center_brightness; float u_dir; float u_fov; float u_has_cookie; vec4 u_cookie_uvs; vec2 u_cookie_origin;
    vec4 u_cookie_trim;
};
uniform sampler2D u_light_cookie;
const float kLayerStep = 1.0 / 8192.0;
void main()
{
    vec2 d = v_world - u_pos;
    float dist = length(d);
    float near = clamp(1.0 - dist / max(u_radius, 1e-5), 0.0, 1.0);
    float amount = pow(near, max(u_falloff, 1e-5)) + u_center_brightness * near * near * near * near;
    if (u_fov < 360.0 && dist > 0.0) {
        float angle = degrees(atan(-d.y, d.x));
        float off = abs(mod(angle - u_dir + 540.0, 360.0) - 180.0);
        if (off > u_fov * 0.5) amount = 0.0;
    }
    if (u_has_cookie > 0.5) {
        vec2 local = d / (2.0 * max(u_radius, 1e-5)) + u_cookie_origin;
        vec2 kept = (local - u_cookie_trim.xy) / max(u_cookie_trim.zw, vec2(1e-5));
        vec2 uv = mix(u_cookie_uvs.xy, u_cookie_uvs.zw, clamp(kept, 0.0, 1.0));
        bool inside = all(greaterThanEqual(kept, vec2(0.0))) && all(lessThanEqual(kept, vec2(1.0)));
        amount *= inside ? texture(u_light_cookie, uv).r : 0.0;
    }
    // A flicker far below one colour level: the time input stays live.
    float flicker = 1.0 + 0.001 * sin(u_time * 7.0);
    o_Colour = vec4(clamp(u_light_color * u_intensity * amount * flicker, 0.0, 1.0), 1.0);
    gl_FragDepth = 1.0 - (2.0 * -u_z + 1.0) * kLayerStep;
}
