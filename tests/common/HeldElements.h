#pragma once
// Layer elements a test makes are held on a layer of a room of its own, so
// that the room gives them back to their pools, with what they own (tile-map
// cells, texts), when the holder goes: a pool record taken and never given
// back is a leak.
#include <cstdint>

#include "room/Room_Layers.h"
#include "room/Room_Main.h"

class CHeldElements {
public:
    CHeldElements()
    {
        Layer_InitPools();
        m_layer = Layer_Create(&m_room, 0, "held", LAYER_KIND_ROOM);
    }
    ~CHeldElements() { m_room.RemoveAllLayers(); }
    CHeldElements(const CHeldElements&) = delete;
    CHeldElements& operator=(const CHeldElements&) = delete;

    template <typename Element>
    Element* New(uint32_t kind)
    {
        CLayerElement* element = Layer_NewElement(kind);
        Layer_AddElement(&m_room, m_layer, element, false);
        return static_cast<Element*>(element);
    }

private:
    CRoom m_room;
    CLayer* m_layer = nullptr;
};
