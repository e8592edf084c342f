// Vertex formats: the layouts scripts describe for their own vertices.
//
// Elements are packed in the order added, without gaps: an element's offset
// is the sum of the sizes before it, the stride the end of the last one.
// Element i carries bit 1 << i; the usage mask is the OR of 1 << usage
// (6 position and colour, 22 with texcoord, 30 with normal too). Ids are
// 0x1000000 | a serial that never repeats within a run.
#pragma once

#include <cstdint>

inline constexpr uint32_t VERTEX_FORMAT_ID_BIT = 0x1000000;

enum VertexElementType : int32_t {
    VERTEX_TYPE_FLOAT1 = 1,
    VERTEX_TYPE_FLOAT2 = 2,
    VERTEX_TYPE_FLOAT3 = 3,
    VERTEX_TYPE_FLOAT4 = 4,
    VERTEX_TYPE_COLOUR = 5,
    VERTEX_TYPE_UBYTE4 = 6,
};

enum VertexElementUsage : int32_t {
    VERTEX_USAGE_POSITION = 1,
    VERTEX_USAGE_COLOUR = 2,
    VERTEX_USAGE_NORMAL = 3,
    VERTEX_USAGE_TEXCOORD = 4,
};

struct VertexFormatElement {
    int32_t offset;
    int32_t type;
    int32_t usage;
    uint32_t bit;
};

// One input element: the usage code stands for the semantic until an input
// layout names it; the semantic index counts earlier elements of the usage.
struct VertexInputElement {
    int32_t usage;
    int32_t semanticIndex;
    int32_t type;
    int32_t offset;
};

class VertexFormat {
public:
    void AddElement(int32_t type, int32_t usage, uint32_t bit);
    void BuildInputElements();
    void FreeInputElements();
    bool Equals(const VertexFormat& other) const;
    // The input element of a usage and semantic index, or null.
    const VertexInputElement* FindInput(int32_t usage, int32_t semanticIndex) const;

    int32_t id;
    int32_t count;
    VertexFormatElement* elements;
    VertexInputElement* inputElements;
    uint32_t allMask;
    int32_t stride;
    uint32_t usageMask;
};

// The format last found, kept so that a run of writes in one format finds it
// without the table; cleared when that format or the table goes.
extern VertexFormat* g_VertexFormatLastFound;
// The table's format of that id (null for none), kept as the last found.
VertexFormat* VertexFormat_Find(int32_t id);
// Inline, since every vertex element write looks its format up.
inline VertexFormat* VertexFormat_Get(int32_t id)
{
    if (g_VertexFormatLastFound != nullptr && g_VertexFormatLastFound->id == id) return g_VertexFormatLastFound;
    return VertexFormat_Find(id);
}
int32_t VertexFormat_TypeSize(int32_t type);
int32_t VertexFormat_TypeWords(int32_t type);
int32_t VertexFormat_TypeWordSize(int32_t type);
void VertexFormat_FreeAll();
void VertexFormat_InitFunctions();
