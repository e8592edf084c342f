#version 330 core
// A front of lightning in u_color crosses the view, straight at u_angle
// radians (u_mode 0), from the centre out (1), or as forked bolts that run
// ahead of a straight front (2), leaving u_new_room behind it; the bolts
// flicker with iTime.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_new_room;
layout(std140) uniform PixelConstants { float u_progress; vec2 iResolution; float iTime; float u_mode; float u_angle; vec3 u_color; };
void main()
{
    vec2 size = TransitionSize(iResolution);
    float swell = TransitionSwell(u_progress);
    vec2 c = Centred(v_uv, size);
    float order = u_mode > 0.5 && u_mode < 1.5 ? clamp(length(c) / CornerReach(vec2(0.0), size), 0.0, 1.0) : WipeOrder(v_uv, u_angle);
    // The jagged line across the front, moving with time.
    vec2 across = Rotated(c, -u_angle);
    float jag = (Noise(vec2(across.y * 14.0, floor(iTime * 12.0))) - 0.5) * 0.12;
    if (u_mode > 1.5) jag += (Noise(vec2(across.y * 40.0, 3.0)) - 0.5) * 0.1;
    order = clamp(order + jag * swell, 0.0, 1.0);
    const float kEdge = 0.03;
    float reveal = TransitionReveal(u_progress, order, kEdge);
    float front = TransitionT(u_progress) * (1.0 + kEdge) - order;
    float bolt = exp(-abs(front - kEdge * 0.5) * 120.0) * swell * (0.7 + 0.3 * Hash21(vec2(floor(iTime * 20.0), 1.0)));
    vec4 colour = mix(texture(qn_BaseTexture, v_uv), texture(u_new_room, v_uv), reveal);
    o_Colour = vec4(colour.rgb + u_color * bolt + vec3(bolt * bolt), colour.a) * v_colour;
}
