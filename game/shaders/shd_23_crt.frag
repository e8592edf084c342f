#version 330 core
// The picture as a tube shows it, measured in output pixels (u_resolution):
// bent outwards by u_distortion (black past the bent edge), every other
// output row darkened by u_scanline_weight, and an aperture-grille mask of
// red, green and blue columns at u_mask_weight. All weights 0 return the
// input.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants { vec2 u_resolution; float u_distortion; float u_scanline_weight; float u_mask_weight; };
void main()
{
    vec2 c = v_uv * 2.0 - 1.0;
    vec2 bent = c * (1.0 + u_distortion * dot(c, c) * 0.25);
    if (any(greaterThan(abs(bent), vec2(1.0)))) {
        o_Colour = vec4(0.0, 0.0, 0.0, v_colour.a);
        return;
    }
    vec2 uv = bent * 0.5 + 0.5;
    vec4 colour = texture(qn_BaseTexture, uv);
    vec2 pixel = floor(v_uv * u_resolution);
    float scan = mod(pixel.y, 2.0) < 1.0 ? 1.0 : 1.0 - u_scanline_weight;
    float column = mod(pixel.x, 3.0);
    vec3 grille = column < 1.0 ? vec3(1.0, 0.0, 0.0) : column < 2.0 ? vec3(0.0, 1.0, 0.0) : vec3(0.0, 0.0, 1.0);
    vec3 mask = mix(vec3(1.0), grille, u_mask_weight);
    o_Colour = vec4(colour.rgb * scan * mask, colour.a) * v_colour;
}
