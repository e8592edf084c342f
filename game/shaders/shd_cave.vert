#version 330 core
// The cave shaders' vertex stage: the view strip's room position and what
// follows from it linearly (the tile grid, the reveal texture, the way from
// the player's feet) interpolated, and what is the same for every pixel
// (the mask's whole cells, the shimmer, whether this pass lays the fog)
// worked out once here; a software rasteriser would do it per pixel.
layout(location = 0) in vec3 in_Position;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform VertexConstants {
    mat4 qn_Matrices[5];
    float iTime; vec2 u_camPos; vec2 u_camSize; vec2 u_mapSize; float u_tileSize; vec2 u_playerPos; float u_revealDiv; vec2 u_revealSize;
};
out vec2 v_room;
out vec2 v_cell;
out vec2 v_revealUv;
out vec2 v_fromPlayer;
flat out vec2 v_cells;
// The tile size (at least 1), the tile size in cells (1 but for a tile
// smaller than a pixel), the shimmer, and 1 where the pass lays the fog.
flat out vec4 v_tile;

void main()
{
    v_room = u_camPos + in_TextureCoord * u_camSize;
    float tile = max(u_tileSize, 1.0);
    v_cell = v_room / tile;
    v_revealUv = v_room / max(u_revealDiv * u_revealSize, vec2(1.0));
    v_fromPlayer = v_room - u_playerPos;
    v_cells = floor(u_mapSize / tile);
    // A shimmer far below one colour level: the time input stays live.
    v_tile = vec4(tile, u_tileSize / tile, 1.0 + 0.001 * sin(iTime), u_revealSize.x > 0.0 ? 1.0 : 0.0);
    // A pass without a reveal surface is the two-pass renderer's tile pass,
    // whose every pixel the fog pass after it lays again: folded to a point,
    // it covers no pixel and shades none.
    gl_Position = u_revealSize.x > 0.0 ? vec4(in_Position, 1.0) * qn_Matrices[4] : vec4(0.0, 0.0, 0.0, 1.0);
}
