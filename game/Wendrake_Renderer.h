// What the cave and level renderers share: the room's solid tiles as a mask
// surface of one pixel a tile, the reveal surface that remembers where the
// player has been, the view they cover with one strip, and the player's
// feet the shaders follow.
//
// Invariant: a surface variable holds -1 or a surface the instance made; the
// clean-up frees each one once and leaves -1 behind.
#pragma once

#include "game/Wendrake_Code.h"

namespace wendrake {

inline constexpr int32_t kRendererWhite = 16777215;

// Create: tile_size of "Tiles_Collision"'s tile map, map_width and
// map_height (real divisions of the room size), collision_surf -1. In a room
// without the layer the tile-map built-ins give -1 for the tile size.
void Renderer_ReadTileGrid(CInstance* self, CInstance* other);
// Whether the tile size makes a mask of at least one pixel: without one the
// renderers draw nothing (and the level keeps no grass).
bool Renderer_HasTileGrid(CInstance* self);
// Create: the reveal constants and the fade's opacity for the room's speed.
void Renderer_SetRevealConstants(CInstance* self, CInstance* other);
// The reveal surface, made when missing (cleared to transparent black, its
// stage linearly filtered); true when Step's timer must restart.
bool Renderer_EnsureReveal(CInstance* self, CInstance* other, const NameSlotRecord& revealSampler);
// Step: the periodic fade, then the circle around the player's feet kept at
// the brighter of old and new.
void Renderer_StepReveal(CInstance* self, CInstance* other, const NameSlotRecord& revealSampler);
// The tile mask when missing: black, a white pixel for every non-zero cell.
// True when it was made now (its samplers still want point filtering).
bool Renderer_EnsureMask(CInstance* self, CInstance* other);

// View 0's rectangle, its position floored.
struct RendererView {
    Value x, y, w, h;
};
RendererView Renderer_ReadView(CInstance* self, CInstance* other);
// The first player's (x, bbox_bottom), or (-1000, -1000) without one.
struct RendererFeet {
    Value x = -1000, y = -1000;
};
RendererFeet Renderer_PlayerFeet(CInstance* self, CInstance* other);
// The four-vertex strip over the view, texture coordinates 0 to 1 across.
void Renderer_DrawViewStrip(CInstance* self, CInstance* other, const RendererView& view);
// The one-pass renderers (the old cave, the level), which keep their
// handles in u_time, u_cam_pos, u_map_size and u_mask_tex: the pass begins
// with the shader set and the time, view position and room size given; it
// ends with the view size and player feet through handles looked up anew,
// the mask on its stage, the strip and the shader reset.
RendererView Renderer_BeginPass(CInstance* self, CInstance* other, const Value& shader);
void Renderer_EndPass(CInstance* self, CInstance* other, const Value& shader, const RendererView& view);
// A shader's uniform or sampler handle by name.
Value Renderer_Uniform(CInstance* self, CInstance* other, const Value& shader, const char* name);
Value Renderer_Sampler(CInstance* self, CInstance* other, const Value& shader, const char* name);
// Clean Up: frees the surface the variable holds, once.
void Renderer_FreeSurface(CInstance* self, CInstance* other, const NameSlotRecord& surface);

} // namespace wendrake
