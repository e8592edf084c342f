#version 330 core
// The picture broken into u_grid pieces as u_progress runs from 0 to 1:
// each piece is thrown from u_epicenter along u_angles.x with force
// u_physics.x, pulled along u_angles.y by gravity u_physics.y and turned at
// u_physics.z; cracks u_crack_width wide glow in u_highlight. A piece is
// found by the cell under the pixel, so pieces fade rather than overlap.
in vec2 v_uv;
in vec4 v_colour;
out vec4 o_Colour;
uniform sampler2D qn_BaseTexture;
layout(std140) uniform PixelConstants {
    float u_progress; vec2 u_resolution; vec2 u_grid; vec2 u_epicenter; vec3 u_physics; float u_crack_width; vec3 u_highlight;
    vec2 u_angles;
};
void main()
{
    float t = u_progress;
    vec2 cell = floor(v_uv * u_grid);
    vec2 centre = (cell + 0.5) / u_grid;
    vec2 away = centre - u_epicenter;
    vec2 launch = vec2(cos(u_angles.x), -sin(u_angles.x)) * u_physics.x * 0.1 + away * u_physics.x * 0.2;
    vec2 pull = vec2(cos(u_angles.y), -sin(u_angles.y)) * u_physics.y * 0.05;
    vec2 shift = launch * t + pull * t * t;
    float turn = u_physics.z * t * (fract(cell.x * 0.37 + cell.y * 0.61) - 0.5);
    vec2 local = v_uv - shift - centre;
    local = mat2(cos(turn), -sin(turn), sin(turn), cos(turn)) * local;
    vec2 uv = centre + local;
    vec2 edge = abs(fract(v_uv * u_grid) - 0.5) * 2.0;
    // Cracks keep one width in pixels across both axes; they open at once.
    vec2 width = u_crack_width * u_grid * vec2(1.0, u_resolution.x / u_resolution.y) * 2.0 * min(t * 20.0, 1.0);
    float crack = max(step(1.0 - width.x, edge.x), step(1.0 - width.y, edge.y));
    vec4 picture = texture(qn_BaseTexture, clamp(uv, 0.0, 1.0));
    o_Colour = vec4(picture.rgb + u_highlight * crack, picture.a * (1.0 - t)) * v_colour;
}
