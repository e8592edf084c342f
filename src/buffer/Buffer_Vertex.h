// Vertex buffers: vertex data scripts build element by element in a vertex
// format, then submit through the batcher or, once frozen, from a device
// buffer.
//
// Invariants: vertex n starts at n x stride of the content format, each
// element at its format offset; the written-elements mask holds the bits of
// the vertex being written (validating writers), the element counter the
// values of the vertex being written (fast writers); a frozen buffer has no
// CPU data, only its device buffer.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

struct DynamicVertexBuffer;

struct VertexBuffer {
    void Reserve(uint32_t capacity);
    int32_t Freeze();

    uint8_t* data;
    uint32_t capacity;
    uint32_t length;
    int32_t elementCounter;
    int32_t elementsPerVertex;
    uint32_t writtenMask;
    int32_t vertexCount;
    bool frozen;
    int32_t buildingFormatId;
    int32_t contentFormatId;
    // The building format's stride, kept by the buffer: the format may be
    // deleted while the fast writers still fill the buffer.
    int32_t buildingStride;
    DynamicVertexBuffer* deviceBuffer;
};

extern VertexBuffer** g_VertexBuffers;
extern int32_t g_VertexBufferCount;

int32_t VertexBuffer_Create(uint32_t size);
inline VertexBuffer* VertexBuffer_Get(int32_t index) { return index >= 0 && index < g_VertexBufferCount ? g_VertexBuffers[index] : nullptr; }
int32_t VertexBuffer_GetCounts(int32_t* highestLive, int32_t* tableSize);
void VertexBuffer_ReleaseDeviceBuffers();
// The vertices that lie whole within the bytes written, what every read of
// the data counts. The fast writers count values, not bytes, so with values
// smaller than the format's elements the vertex count runs past the data;
// without a content format the vertex count as it is (nothing is read then).
int32_t VertexBuffer_WholeVertices(const VertexBuffer* vb);
void VertexBuffer_Submit(int32_t index, int32_t kind, int64_t texture, int32_t first, int32_t count);
void VertexBuffer_InitFunctions();
void VertexBuffer_SetReleaseMode(bool validating);
// Frees every buffer (game end).
void VertexBuffer_FreeAll();

void F_VertexBegin_Direct(int32_t index, int32_t formatId);
void F_VertexEnd_Direct(int32_t index);
void F_VertexPosition_Direct(int32_t index, float x, float y);
void F_VertexPosition3D_Direct(int32_t index, float x, float y, float z);
void F_VertexTexcoord_Direct(int32_t index, float u, float v);
void F_VertexColour_Direct(int32_t index, int32_t colour, double alpha);
