#version 330 core
// A hole tears open in the middle of the old room, to u_params.x of the
// view by u_phases.x, pulling the picture round its rim by u_params.y; in
// it a tunnel of rings (u_styles.x: rings, stripes or a spiral), round or
// square (u_styles.y), in u_color_wall1 over u_color_bg with u_color_edges
// at the rim and u_color_glow deep inside, streams by with u_time. From
// u_phases.y the tunnel opens onto u_tex_live, from the centre out.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_tex_live;
layout(std140) uniform PixelConstants {
    float u_progress; float u_time; vec2 u_resolution; vec3 u_color_wall1; vec3 u_color_edges; vec3 u_color_glow;
    vec3 u_color_bg; vec2 u_params; vec2 u_phases; vec2 u_styles;
};

vec3 Tunnel(vec2 c, float r)
{
    float depth = 0.05 / max(r, 0.01) + u_time * 0.5;
    int style = int(mod(max(u_styles.x, 0.0), 3.0));
    float band = style == 0 ? fract(depth) : style == 1 ? fract(AngleOf(c) * 1.909859) : fract(depth + AngleOf(c) * 0.159155);
    vec3 wall = mix(u_color_bg, u_color_wall1, step(0.5, band));
    return mix(wall, u_color_glow, exp(-r * 12.0));
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float t = TransitionT(u_progress);
    float swell = TransitionSwell(u_progress);
    vec2 c = Centred(v_uv, size);
    float r = u_styles.y > 0.5 ? max(abs(c.x), abs(c.y)) : length(c);
    float reach = CornerReach(vec2(0.0), size);
    float opened = clamp(u_phases.x, 0.01, 1.0);
    float through = clamp(u_phases.y, 0.0, 0.99);
    float hole = reach * clamp(u_params.x, 0.05, 2.0) * smoothstep(0.0, opened, t);
    float rim = r - hole;
    vec2 pull = (r > 0.0 ? c / r : vec2(0.0)) * u_params.y * 0.01 * swell * exp(-max(rim, 0.0) * 8.0);
    vec4 old = texture(qn_BaseTexture, v_uv + pull);
    vec4 colour = rim < 0.0 ? vec4(Tunnel(c, r), 1.0) : old;
    colour.rgb += u_color_edges * exp(-abs(rim) * 60.0) * swell * 4.0;
    float reveal = smoothstep(0.0, 1.0, clamp(((t - through) / (1.0 - through)) * 1.3 - clamp(r / reach, 0.0, 1.0) * 0.3, 0.0, 1.0));
    o_Colour = mix(colour, texture(u_tex_live, v_uv), reveal) * v_colour;
}
