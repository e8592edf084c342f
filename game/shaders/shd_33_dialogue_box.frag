#version 330 core
// The dialogue box: a deep blue panel, mostly opaque, with faint lines
// every fourth screen row; the rectangle's colour (white) tints it.
in vec4 v_colour;
out vec4 o_Colour;
void main()
{
    float line = mod(floor(gl_FragCoord.y), 4.0) < 1.0 ? 0.9 : 1.0;
    o_Colour = vec4(vec3(0.05, 0.06, 0.14) * line, 0.88) * v_colour;
}
