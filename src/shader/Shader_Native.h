// Native shader pairs: a game shader's vertex and pixel programs, decoded
// from the engine's shader blobs, with their constant buffers, uniforms,
// samplers, input signature and input-layout cache.
//
// Invariants: uniform indices are dense and every uniform's data pointer
// lies inside its own buffer's shadow with its whole size; shadows live as
// long as their pair, so uniform values survive a device reset, and the
// reflection arrays are rebuilt in the same order after one, so indices and
// slots held elsewhere stay valid. The native shader list only grows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics_api/GraphicsDevice.h"

struct ShaderBlobBuffer {
    char* name;
    int32_t slot;
    int32_t unread[2];
    int32_t size;
};

struct ShaderBlobVariable {
    char* name;
    int32_t buffer;
    int32_t offset;
    int32_t size;
    int32_t type;
    int32_t columns;
    int32_t rows;
    int32_t elements;
};

struct ShaderBlobResource {
    char* name;
    int32_t slot;
    int32_t unread;
};

struct ShaderBlobSignature {
    char* name;
    int32_t semanticIndex;
    int32_t unread[3];
};

struct ShaderBlob {
    uint32_t format;
    int32_t bufferCount, variableCount, resourceCount, fourthCount, signatureCount;
    int32_t bytecodeSize;
    ShaderBlobBuffer* buffers;
    ShaderBlobVariable* variables;
    ShaderBlobResource* resources;
    ShaderBlobSignature* signature;
    uint8_t* bytecode;
};

struct ShaderConstantBuffer {
    int32_t slot;
    int32_t size;
    int32_t stage; // 0 vertex, 1 pixel
    uint8_t* shadow;
    uint32_t buffer;
    bool dirty;
};

struct ShaderSampler {
    char* name;
    int32_t slot;
    int32_t stage;
};

struct ShaderUniform {
    char* name;
    uint8_t* data;
    int32_t buffer;
    int32_t offset;
    int32_t size;
    int32_t type;
    int32_t columns;
    int32_t rows;
    int32_t elements;
};

struct ShaderSignatureElement {
    int32_t semantic;
    int32_t semanticIndex;
};

// What the device is fed for one vertex format: one attribute per input
// location (type 0 unfed).
struct ShaderInputLayout {
    DeviceVertexAttribute attributes[DEVICE_MAX_ATTRIBUTES];
};

struct InputLayoutEntry {
    int32_t format;
    ShaderInputLayout* layout;
};

struct NativeShader {
    uint32_t vertexShader;
    uint32_t pixelShader;
    ShaderBlob* vertexBlob;
    ShaderBlob* pixelBlob;
    int32_t bufferCount;
    ShaderConstantBuffer* buffers;
    int32_t samplerCount;
    ShaderSampler* samplers;
    int32_t uniformCount;
    ShaderUniform* uniforms;
    int32_t signatureCount;
    ShaderSignatureElement* signature;
    int32_t layoutCount;
    InputLayoutEntry** layouts;
    int32_t lastLayout;
    // The two programs linked (GL has no free-standing stage programs).
    uint32_t program;
};

// Decodes a blob of `available` bytes; null when a count, offset or name
// does not fit inside them (the blob is then refused as incompatible).
ShaderBlob* NativeShader_ReadBlob(const uint8_t* blob, size_t available);
void NativeShader_FreeBlob(ShaderBlob* blob);
// >= 0 the native index; -1 the vertex program refused, -2 the pixel one.
int32_t NativeShader_Create(const ShaderBlob* vertex, const ShaderBlob* pixel);
NativeShader* NativeShader_Get(int32_t index);
void NativeShader_SetConstant(NativeShader* pair, int32_t kind, int32_t uniform, const void* data, int32_t bytes);
void NativeShader_ApplyConstantBuffers(NativeShader* pair);
const ShaderInputLayout* NativeShader_GetLayoutForFormat(NativeShader* pair, int32_t format);
void NativeShader_ReleaseAll();
void NativeShader_RecreateAll();
