// UI layers: the records that lay the elements of a UI layer out by flex
// rules, found by name or by the room layer they belong to.
//
// Least form: the UI-layer subsystem makes and keeps these records; until it
// does, no UI layer record exists and every look-up finds none, so the layer
// built-ins treat each UI layer as one without a record.
#pragma once

#include <cstdint>

struct CLayer;

struct CUILayer {
    float m_offsetX = 0;
    float m_offsetY = 0;
    int32_t m_flexRoot = -1; // flex-panel index of the root node
};

// Exact comparison of names.
CUILayer* UILayer_FindByName(const char* name);
CUILayer* UILayer_FindForLayer(const CLayer* layer);
