#version 330 core
// "laser": a beam sweeps along u_angle (in degrees), cutting the old
// screen away behind it.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_time; float u_angle; vec3 u_laser_color; float u_shape_mode; float u_glow_intensity;
    float u_glow_pos; float u_direction;
};
void main()
{
    vec4 old = texture(qn_BaseTexture, v_uv);
    float along = TransitionAlong(v_uv, radians(u_angle));
    float d = u_direction > 0.5 ? 1.0 - along : along;
    o_Colour = TransitionThin(old, TransitionTurned(u_progress, d), u_laser_color * TransitionAtLeast(u_glow_intensity, 0.0)) * v_colour;
}
