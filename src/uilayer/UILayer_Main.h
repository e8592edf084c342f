// UI layers: the records that lay the elements of a UI layer out by flex
// rules, found by name or by the room layer they belong to.
//
// What always holds: `g_UILayers` owns its records, in data order; a
// record's layout slot (rect and mode) is that of its last layout, which a
// relayout repeats. A layout is refused while the record's room layer is
// hidden once it has been laid out, and for a mode that is not its room
// layer's kind.
//
// Least form: the records carry no panel tree yet and the data file's UI
// layers are not read, so a layout only keeps its slot; nothing makes
// records but the UI-layer subsystem (and tests).
#pragma once

#include <cstdint>

#include "platform/cArray.h"

struct CLayer;

// Left, top, right, bottom.
struct UILayerRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CUILayer {
public:
    explicit CUILayer(const char* name);
    ~CUILayer();
    CUILayer(const CUILayer&) = delete;
    CUILayer& operator=(const CUILayer&) = delete;

    void Layout(const UILayerRect& rect, int32_t mode);

    char* m_name;
    int32_t m_displayKind = 0; // 1 GUI, 2 view, any other non-zero value room
    bool m_visible = true;
    bool m_laidOut = false;
    CLayer* m_roomLayer = nullptr; // null while detached
    UILayerRect m_layoutRect;
    int32_t m_layoutMode = 0;
    float m_offsetX = 0;
    float m_offsetY = 0;
    int32_t m_flexRoot = -1; // flex-panel index of the root node
};

// The head of a UI layer's text or sprite item, which the layer element the
// item made (its owner) reads: the layout places and scales the element from
// the item's position and scale.
struct UILayerItem {
    float x = 0, y = 0;
    float xscale = 1, yscale = 1;
};

extern cOwningArrayDelete<CUILayer*> g_UILayers;

// Exact comparison of names.
CUILayer* UILayer_FindByName(const char* name);
CUILayer* UILayer_FindForLayer(const CLayer* layer);
// Lays the record out again in its layout slot; nothing for null.
void UILayer_Relayout(CUILayer* layer);
// (0, 0, W, H) of the view that UI layers of display kind 2 fill.
UILayerRect UILayer_GetViewRect();
