#version 330 core
// The old room breaks into crystals u_crystal_scale pixels across (cells,
// or triangles when u_crystal_type is 1) that give way to u_tex_new_room
// one by one: at random (u_mode 0) or in a sweep at u_angle degrees whose
// front is u_strip_width ragged. Each crystal bends what it shows by
// u_refract_power and its borders shine in u_crystal_color by
// u_border_glow while the effect lasts.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
uniform sampler2D u_tex_new_room;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; float u_mode; float u_angle; float u_strip_width; float u_crystal_type;
    float u_crystal_scale; float u_refract_power; float u_border_glow; vec3 u_crystal_color;
};

// The crystal a pixel lies in: its id, its centre in pixels, and how close
// the pixel is to its border (0 on it).
struct Crystal { vec2 id; vec2 centre; float border; };

Crystal CellCrystal(vec2 p, float scale)
{
    vec2 cell = floor(p / scale);
    Crystal best = Crystal(cell, vec2(0.0), 1e9);
    float first = 1e9, second = 1e9;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            vec2 id = cell + vec2(x, y);
            vec2 seed = (id + vec2(Hash21(id), Hash21(id + 17.0))) * scale;
            float d = length(p - seed);
            if (d < first) {
                second = first;
                first = d;
                best.id = id;
                best.centre = seed;
            } else if (d < second) second = d;
        }
    best.border = (second - first) / scale;
    return best;
}

Crystal TriangleCrystal(vec2 p, float scale)
{
    vec2 cell = floor(p / scale), f = fract(p / scale);
    float upper = f.x > f.y ? 1.0 : 0.0;
    vec2 centre = (cell + mix(vec2(1.0, 2.0), vec2(2.0, 1.0), upper) / 3.0) * scale;
    float border = min(min(min(f.x, f.y), min(1.0 - f.x, 1.0 - f.y)), abs(f.x - f.y));
    return Crystal(cell * 2.0 + vec2(upper, 0.0), centre, border);
}

void main()
{
    vec2 size = TransitionSize(u_resolution);
    float scale = max(u_crystal_scale, 2.0);
    vec2 p = v_uv * size;
    Crystal c = u_crystal_type < 0.5 ? CellCrystal(p, scale) : TriangleCrystal(p, scale);
    float chance = Hash21(c.id + 3.7);
    float ragged = clamp(u_strip_width, 0.0, 1.0);
    float order = u_mode < 0.5 ? chance : mix(WipeOrder(c.centre / size, radians(u_angle)), chance, ragged);
    float reveal = step(0.5, TransitionReveal(u_progress, order, 0.05));
    float swell = TransitionSwell(u_progress);
    vec2 bend = (vec2(Hash21(c.id + 9.1), Hash21(c.id + 4.3)) - 0.5) * u_refract_power * 0.05 * swell;
    vec4 old = texture(qn_BaseTexture, v_uv + bend);
    vec4 fresh = texture(u_tex_new_room, v_uv + bend * (1.0 - reveal));
    float shine = max(u_border_glow, 0.0) * swell * (1.0 - smoothstep(0.0, 0.08, c.border));
    vec4 colour = mix(old, fresh, reveal);
    o_Colour = vec4(colour.rgb + u_crystal_color * shine * 4.0 + shine * 0.3, colour.a) * v_colour;
}
