// Surfaces: render targets that scripts create, draw into and draw with,
// addressed by an integer id, and the surface target stack that redirects
// drawing into them.
//
// Invariants:
//   - a surface id is in use exactly while the table holds a record for it;
//     new ids come from a counter that skips live ids, so a freed id is not
//     handed out again until the counter wraps;
//   - every stack entry was pushed by a set that succeeded, so each needs
//     exactly one reset; an entry saves the targets, viewport, view and
//     camera of the moment before the set, and the reset puts them back;
//   - the application surface is an ordinary surface whose id and size are
//     also kept in globals; its id is 0xFEEEDEAD while there is none.
#pragma once

#include <cstdint>

struct Surface {
    int32_t id;
    int32_t colourPage; // -1 while being recreated
    int32_t depthPage;  // -1 without a depth buffer
    int32_t width;
    int32_t height;
};

inline constexpr int32_t APPLICATION_SURFACE_NONE = int32_t(0xFEEEDEAD);
inline constexpr int32_t SURFACE_STACK_SIZE = 17;
inline constexpr int32_t SURFACE_FORMAT_DEPTH = 8;

extern int32_t g_ApplicationSurfaceWidth;
extern int32_t g_ApplicationSurfaceHeight;
// New surfaces get a depth page while set (surface_depth_disable).
extern bool g_SurfaceDepthEnabled;

int32_t Surface_Create(int32_t width, int32_t height, int32_t reuseId, int32_t format);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
void Surface_Free(int32_t id, bool force);
Surface* Surface_Release(int32_t id);
void Surface_FreeAll();
bool Surface_Exists(int32_t id);
// The ids handed out so far: every id below it names a slot, live or freed.
int32_t Surface_SlotCount();
// The entries of the surface table: the surfaces that exist.
int32_t Surface_Count();
Surface* Surface_Get(int32_t id);
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexturePage(int32_t id);
int32_t Surface_GetDepthTexturePage(int32_t id);
bool Surface_HasDepth(int32_t id);
int32_t Surface_GetFormat(int32_t id);
bool Surface_IsValidFormat(int32_t format);
const char* Surface_FormatName(int32_t format);
// A new bitmap copy of the surface's rectangle; null for a surface that is
// not 8-bit RGBA or a rectangle outside it (each with its console line).
class CBitmap32;
CBitmap32* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

bool Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId);
bool Surface_ResetTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot);
int32_t Surface_GetTargetDepth();
bool Surface_IsTargetInUse(int32_t id);
// Entries that saved the camera forget it (-2): it is not restored on pop.
void Surface_StackForgetCamera(int32_t cameraId);
// The number of entries on the target stack (0: empty).
int32_t Surface_StackDepth();

// The surface's colour page drawn as a sprite would be; a missing surface
// draws nothing (the part form reports it and answers false). Angles in
// degrees; corners top-left, top-right, bottom-right, bottom-left.
void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
void Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                         uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                         float angle, const uint32_t corners[4], float alpha);
void Surface_DrawTiledExt(int32_t id, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float regionLeft, float regionTop,
                          float regionWidth, float regionHeight, uint32_t colour, float alpha);
