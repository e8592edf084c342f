#version 330 core
// The old room is cut into u_num_strips strips across u_angle (radians)
// that snap loose one after another (at random, u_mode 0, or in order, 1)
// and fall away, blown aside by u_wind_strength, uncovering
// u_texture_new.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_texture_new;
layout(std140) uniform PixelConstants { float u_progress; vec2 u_resolution; float u_wind_strength; float u_mode; float u_angle; float u_num_strips; };
void main()
{
    float t = TransitionT(u_progress);
    float strips = TransitionCount(u_num_strips, 1.0);
    vec2 d = vec2(cos(u_angle), sin(u_angle));
    float strip = min(floor(WipeOrder(v_uv, u_angle) * strips), strips - 1.0);
    // Every strip has fallen before the end: the last starts at 0.5 and
    // takes 0.45.
    float start = (u_mode < 0.5 ? Hash21(vec2(strip, 2.0)) : strip / strips) * 0.5;
    float fall = clamp((t - start) / 0.45, 0.0, 1.0);
    float drop = fall * fall * 1.2;
    float sway = sin(fall * 6.0 + strip) * u_wind_strength * 0.1 * fall;
    vec2 from = v_uv - vec2(-d.y, d.x) * drop - d * sway;
    bool gone = fall >= 1.0 || any(lessThan(from, vec2(0.0))) || any(greaterThan(from, vec2(1.0)));
    vec4 colour = gone ? texture(u_texture_new, v_uv) : texture(qn_BaseTexture, from);
    o_Colour = colour * v_colour;
}
