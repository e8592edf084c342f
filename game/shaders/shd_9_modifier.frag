#version 330 core
// The scene under the light map: the scene (u_color_surface, at this
// screen pixel) recoloured by the modifier at its intensity, then lit by
// the light value. Where the light rises above the ambient level the
// modifier is shed, fully at full light with reveal 1. Modifier 0 changes
// nothing, so it gives scene x light; the output is opaque. The modifier's
// matrices come worked out from the vertex stage.
in vec2 v_uv;
flat in vec2 v_texel;
flat in mat3 v_gain;
flat in vec3 v_offset;
flat in mat3 v_cap;
flat in vec3 v_capOffset;
flat in vec4 v_shade;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_color_surface;
void main()
{
    // The scene texel under this pixel, fetched whole: filtering a texel's
    // own centre gives the texel back, at several times the cost.
    vec3 scene = texelFetch(u_color_surface, ivec2(gl_FragCoord.xy * v_texel * vec2(textureSize(u_color_surface, 0))), 0).rgb;
    vec3 light = texture(qn_BaseTexture, v_uv).rgb;
    float lit = clamp((dot(light, vec3(0.299, 0.587, 0.114)) - v_shade.x) * v_shade.y, 0.0, 1.0);
    vec3 modified = mix(scene, clamp(min(v_gain * scene + v_offset, v_cap * scene + v_capOffset), 0.0, 1.0), v_shade.z);
    vec3 shown = mix(modified, scene, lit * v_shade.w);
    o_Colour = vec4(shown * light, 1.0);
}
