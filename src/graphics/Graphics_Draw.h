// The frame drawing of the running room: Pre Draw, the views (or one pass
// over the whole room) into the application surface, Post Draw, the surface
// onto the window, the GUI pass and the cursor.
//
// Invariant: the instances of a layer draw in the layer's element order,
// the layers in the room's order; an ordinary layer holds its active
// instances first, so its walk ends at the first deactivated instance or
// other element.
#pragma once

#include <cstdint>

struct Rect2 {
    float left, top, right, bottom;
};

void DrawRoom();
// One view: Draw Begin, the layers' elements, Draw End.
void DrawTheRoom(Rect2 rect, float width, float height);
// The elements of every visible layer whose kind shares a bit with mask.
void Render_DrawLayers(float left, float top, float right, float bottom, int32_t mask);
void Render_PerformDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, int32_t mask);
// Every visible layer; with clear the target is cleared to the window
// colour just before the first instance runs the event. True when it
// cleared.
bool Render_PerformPreDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, bool clear);
