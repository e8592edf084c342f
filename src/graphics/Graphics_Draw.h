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

#include "code/Code_Value.h"

class CBackground;
struct CLayer;
struct CLayerBackgroundElement;
struct CLayerTilemapElement;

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
// A layer's begin or end script, run on the layer-script instance (made
// when missing) as the event (type, number) of the layer's id.
void Render_RunLayerScript(int32_t layerId, const RValue& script, int32_t type, int32_t number);
// -1 selects nothing.
void Render_SetLayerShader(int32_t shader);

// Layer elements (Graphics_Draw_Elements.cpp). A background covers the
// visible area from the layer's corner.
void Render_DrawBackgroundElement(const CLayer* layer, const CLayerBackgroundElement* element);
// With a layer the map sits at the layer's offset plus its own position, at
// the current drawing depth; without one at (x, y) and depth.
void Render_DrawTilemap(const CLayer* layer, CLayerTilemapElement* map, float x, float y, float depth);
// One tile in the current draw colour and alpha; the word is masked with the
// global tile mask.
void Render_DrawTile(const CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth);
