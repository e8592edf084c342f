#version 330 core
// A laser front crosses the old room at u_angle (degrees, as the catalogue
// passes it) as a line, a ring or a diamond (u_shape_mode 0, 1, 2), from
// the far side when u_direction is 1. Behind the front the old room turns
// transparent over the new room's own drawing; the beam glows ahead of or
// behind the front by u_glow_pos.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_angle; vec3 u_laser_color;
    float u_shape_mode; float u_glow_intensity; float u_glow_pos; float u_direction;
};

float ShapeOrder(vec2 size, float a)
{
    if (u_shape_mode < 0.5) return WipeOrder(v_uv, a);
    vec2 c = Rotated(Centred(v_uv, size), a);
    float reach = CornerReach(vec2(0.0), size);
    float d = u_shape_mode < 1.5 ? length(c) : (abs(c.x) + abs(c.y)) / 1.41421356;
    return clamp(d / reach, 0.0, 1.0);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float order = ShapeOrder(size, radians(u_angle));
    if (u_direction > 0.5) order = 1.0 - order;
    const float kEdge = 0.02;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    float front = TransitionT(u_progress) * (1.0 + kEdge) - order - u_glow_pos * 0.05;
    float flicker = 0.9 + 0.1 * sin(u_time * 40.0 + order * 30.0);
    float beam = clamp(max(u_glow_intensity, 0.0) * TransitionSwell(u_progress) * exp(-abs(front) * 80.0) * flicker, 0.0, 1.0);
    vec4 old = texture(qn_BaseTexture, v_uv);
    vec3 colour = mix(old.rgb, min(u_laser_color, vec3(1.0)), beam);
    o_Colour = vec4(colour, max(old.a * (1.0 - reveal), beam)) * v_colour;
}
