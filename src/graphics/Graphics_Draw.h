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
#include "graphics/Graphics_Text.h"

class CBackground;
class CSequence;
class CSequenceBaseTrack;
struct CLayer;
struct CLayerBackgroundElement;
struct CLayerElement;
struct CLayerSequenceElement;
struct CLayerTextElement;
struct CLayerTilemapElement;
class TrackEvalNode;

struct Rect2 {
    float left, top, right, bottom;
};

void DrawRoom();
// What runs after each draw pass: the run's flush of deferred instance
// work (activations, object changes, depth moves), installed at start-up.
// A few calls a frame, never one per instance.
using DrawPassFlush = void (*)();
void Draw_SetPassFlush(DrawPassFlush flush);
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

class CInstance;
// An instance as a layer draws it: its Draw event, else its sprite.
void Render_DrawLayerInstance(CInstance* instance);

// Layer elements (Graphics_Draw_Elements.cpp). A background covers the
// visible area from the layer's corner.
void Render_DrawBackgroundElement(const CLayer* layer, const CLayerBackgroundElement* element);
// With a layer the map sits at the layer's offset plus its own position, at
// the current drawing depth; without one at (x, y) and depth.
void Render_DrawTilemap(const CLayer* layer, CLayerTilemapElement* map, float x, float y, float depth);
// One tile in the current draw colour and alpha; the word is masked with the
// global tile mask.
void Render_DrawTile(const CBackground* tileset, uint32_t word, int32_t frame, float x, float y, float depth);
// An element of any kind but instance, by its kind word (an element waiting
// for its destruction draws nothing).
void Render_DrawElementOfKind(Rect2 visible, const CLayer* layer, CLayerElement* element);
void Render_DrawSequenceElement(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element);
// Nested sequences are drawn without their origin's translation.
void Render_DrawSequence(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                         float previousHead, float direction, CSequence* sequence, bool nested);
void Render_DrawTextElement(Rect2 visible, const CLayer* layer, CLayerTextElement* element);

// What a text is drawn with. A frame has both sizes at 0 or more; text that
// passes it by more than 2 pixels is clipped to it.
struct TextDrawValues {
    int32_t font = -1;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1;
    float frameWidth = -1, frameHeight = -1;
    int32_t alignment = 0;
    bool wrap = false;
    int32_t wrapMode = 0;
    TextItemSpacing spacing{0, 0, 0};
};
// At (0, 0) of the world matrix; the draw state's font, colour and alpha
// are put back afterwards.
void Render_DrawText(const char* text, const TextDrawValues& values);

// The world matrix, put back when the scope ends.
class CWorldMatrixScope {
public:
    CWorldMatrixScope();
    ~CWorldMatrixScope();
    CWorldMatrixScope(const CWorldMatrixScope&) = delete;
    CWorldMatrixScope& operator=(const CWorldMatrixScope&) = delete;

private:
    float m_saved[16];
};
// world = transform x world (row by row, as the matrix store keeps them).
void Render_PrependWorld(const float transform[16]);

// Sequence tracks (Graphics_Draw_Tracks.cpp).
void Render_DrawSequenceTracks(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                               float previousHead, float direction, CSequenceBaseTrack* track, CSequence* sequence);
