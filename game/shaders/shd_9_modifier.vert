#version 330 core
// The modifier is the same for every pixel: it is worked out here, once a
// vertex, as Modify(c) = clamp(min(gain * c + offset, cap * c + capOffset),
// 0, 1), which every modifier fits (the cap only bends thermal's green).
// A pixel then does two matrix products instead of every modifier's
// formula (a software rasteriser runs all branches for each pixel).
layout(location = 0) in vec3 in_Position;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform VertexConstants {
    mat4 qn_Matrices[5];
    vec2 u_texel_size; float u_ambient_level; float u_modifier_type; float u_modifier_intensity; float u_modifier_reveal;
};
out vec2 v_uv;
flat out vec2 v_texel;
flat out mat3 v_gain;
flat out vec3 v_offset;
flat out mat3 v_cap;
flat out vec3 v_capOffset;
// Ambient level, 1 / (the light's range above it), modifier intensity and
// reveal, each clamped as the formula wants it.
flat out vec4 v_shade;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

// A matrix whose row i is weights[i] x luma: channel i = weights[i] x Y.
mat3 FromLuma(vec3 weights) { return transpose(mat3(weights.x * kLuma, weights.y * kLuma, weights.z * kLuma)); }

void SetModifier(int type)
{
    v_gain = mat3(1.0);
    v_offset = vec3(0.0);
    v_cap = mat3(0.0);
    v_capOffset = vec3(2.0); // above every channel: no cap
    if (type == 1) v_gain = FromLuma(vec3(1.0));
    if (type == 2) {
        v_gain = FromLuma(vec3(1.07, 0.74, 0.43));
        v_offset = vec3(0.08, 0.05, 0.02);
    }
    if (type == 3) v_gain = FromLuma(vec3(0.1, 1.6, 0.1));
    if (type == 4) {
        v_gain = FromLuma(vec3(2.0, 2.0, -2.0));
        v_offset = vec3(-0.5, 0.0, 1.0);
        v_cap = FromLuma(vec3(0.0, -2.0, 0.0));
    }
    if (type == 5) {
        v_gain = mat3(0.4 * 0.95) + FromLuma(vec3(1.0, 0.9, 0.7) * (0.6 * 0.95));
        v_offset = vec3(0.03);
    }
    if (type == 6) v_gain = mat3(vec3(0.85, 0.0, 0.0), vec3(0.0, 0.95, 0.0), vec3(0.0, 0.0, 1.2));
    if (type == 7) v_gain = mat3(vec3(1.2, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, 0.8));
}

void main()
{
    v_uv = in_TextureCoord;
    v_texel = u_texel_size;
    SetModifier(int(u_modifier_type + 0.5));
    v_shade = vec4(u_ambient_level, 1.0 / max(1.0 - u_ambient_level, 1e-5), clamp(u_modifier_intensity, 0.0, 1.0),
                   clamp(u_modifier_reveal, 0.0, 1.0));
    gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4];
}
