// The room layer record, its initial values, and the deep copy of the
// effect record a layer may carry.
//
// Least form: the room subsystem takes CLayer over with the layers
// themselves; the fields here are the ones whose initial values the layer
// code relies on, in the record's order. The meaning of the depth-resort
// byte, of the word after the shader index and of the word after the
// element count are the room subsystem's.
//
// A LayerEffectInfo owns all its texts and value blocks: a copy shares
// nothing with its source.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Layer kinds: bit values, so drawing passes can select layers by mask.
enum : int32_t {
    LAYER_KIND_ROOM = 1,
    LAYER_KIND_UI = 2,        // drawn in the views in screen space
    LAYER_KIND_UI_SCREEN = 4, // drawn in the GUI pass
};

// Parameter kinds of a layer effect and what their values are.
enum : int32_t {
    LAYER_EFFECT_PARAM_FLOAT = 1,   // value-count 4-byte elements
    LAYER_EFFECT_PARAM_INT = 2,     // value-count 4-byte elements
    LAYER_EFFECT_PARAM_BYTES = 3,   // value-count bytes
    LAYER_EFFECT_PARAM_STRINGS = 4, // value-count owned texts
};

struct LayerEffectParameter {
    char* name;
    int32_t kind;
    int32_t valueCount;
    void* values; // by kind; null for kinds without values
};

struct LayerEffectInfo {
    char* effectType;
    int32_t parameterCount;
    LayerEffectParameter* parameters;
    int32_t changed; // 1 once filled
    int32_t singleLayerOnly; // 0 for the info of an effect layer (type 6)
};

struct CLayerElement;
class ZBObjectBase;

struct CLayer {
    int32_t m_id;
    int32_t m_depth;
    float m_xOffset;
    float m_yOffset;
    float m_hSpeed;
    float m_vSpeed;
    bool m_visible;
    bool m_destroying;     // set while CRoom::DestroyLayer empties it
    int32_t m_savedViewport[4];
    float m_savedCameraView[4];
    bool m_dynamic;        // made automatically for a depth
    bool m_depthResortFlag;
    int32_t m_kind;
    const char* m_name; // owned unless it lies in the game data
    RValue m_beginScript;
    RValue m_endScript;
    bool m_effectFlags[2];
    RValue m_effect;
    LayerEffectInfo* m_effectInfo;
    int32_t m_shaderId;
    int32_t m_effectSystemId; // the particle system of the simple effects on this layer, -1 none
    CLayerElement* m_firstElement;
    CLayerElement* m_lastElement;
    int32_t m_elementCount;
    int32_t m_wordAfterElementCount;
    CLayer* m_next;
    CLayer* m_prev;
    ZBObjectBase* m_scriptProxy;
};

// Stores the initial values into a record (nothing it held is released).
CLayer* Layer_InitRecord(CLayer* layer);

// Copies source into an empty destination: new texts, a new parameter array
// and new value blocks.
LayerEffectInfo* LayerEffectInfo_Copy(LayerEffectInfo* destination, const LayerEffectInfo* source);
// Frees what a record owns and leaves it empty.
void LayerEffectInfo_Free(LayerEffectInfo* info);
