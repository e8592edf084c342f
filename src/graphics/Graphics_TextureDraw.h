// Quads of texture pages: a placed frame (TexturePageEntry) or a whole page
// by index, written into the vertex batch as six vertices of the 24-byte
// format (triangle list, top-left, top-right, bottom-right, bottom-right,
// bottom-left, top-left) at z = g_DrawDepth. Each answers false when the
// page cannot be had.
#pragma once

#include <cstdint>

struct TexturePageEntry;

// Angles in radians, counter-clockwise on the y-down screen.
bool GR_TPE_DrawExt(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha);
bool GR_TexturePage_DrawExt(int32_t page, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha);
// White at the current draw alpha, unscaled.
bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
bool GR_TexturePage_DrawSimple(int32_t page, float x, float y);
// left, top, width, height in pixels of the untrimmed frame.
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha);
bool GR_TexturePage_DrawPart(int32_t page, float left, float top, float width, float height, float x, float y, float xscale,
                             float yscale, float angle, uint32_t colour, float alpha);
// The entry form repeats over the current visible area and ignores the
// region; the page form repeats over the region.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale, float yscale, bool tileH,
                      bool tileV, uint32_t colour, float alpha);
bool GR_TexturePage_DrawTiled(int32_t page, float xorigin, float yorigin, float x, float y, float xscale, float yscale, bool tileH,
                              bool tileV, float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                              float alpha);
// As the part draws with four corner colours (top-left, top-right,
// bottom-right, bottom-left) whose top byte the alpha replaces: truncated
// for a page, rounded for an entry. The entry form reads the source region
// unscaled.
bool GR_TexturePage_DrawGeneral(int32_t page, float left, float top, float width, float height, float x, float y, float xscale,
                                float yscale, float angle, const uint32_t corners[4], float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, const uint32_t corners[4], float alpha);
// The entry's image on four free corners (x, y pairs: top-left, top-right,
// bottom-right, bottom-left).
bool GR_TPE_DrawCorners(TexturePageEntry* entry, const float corners[8], uint32_t colour, float alpha);
