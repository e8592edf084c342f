// The one interface through which the engine reaches a graphics device.
//
// Everything above it (display, present and pacing, the state objects, the
// vertex batcher) speaks in the Direct3D 11 vocabulary of the engine's
// records; a back end turns those codes into its own calls. Two back ends
// exist: OpenGL (graphics_api/opengl, the only code that includes GL
// headers) and capture, which needs no context, draws nothing and records
// every clear and batch so that drawing can be checked without pixels.
//
// Handles are small non-zero numbers owned by the back end; 0 is "none"
// (for render targets, 0 is the window's back buffer).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/MemoryManager.h"

struct PlatformWindow;

// Device-side state codes (the values of the Direct3D 11 enumerations).
enum DeviceBlend : int32_t {
    DEVICE_BLEND_ZERO = 1,
    DEVICE_BLEND_ONE = 2,
    DEVICE_BLEND_SRC_COLOR = 3,
    DEVICE_BLEND_INV_SRC_COLOR = 4,
    DEVICE_BLEND_SRC_ALPHA = 5,
    DEVICE_BLEND_INV_SRC_ALPHA = 6,
    DEVICE_BLEND_DEST_ALPHA = 7,
    DEVICE_BLEND_INV_DEST_ALPHA = 8,
    DEVICE_BLEND_DEST_COLOR = 9,
    DEVICE_BLEND_INV_DEST_COLOR = 10,
    DEVICE_BLEND_SRC_ALPHA_SAT = 11,
    DEVICE_BLEND_BLEND_FACTOR = 14,
    DEVICE_BLEND_INV_BLEND_FACTOR = 15,
};
enum DeviceBlendOp : int32_t { DEVICE_OP_ADD = 1, DEVICE_OP_SUBTRACT = 2, DEVICE_OP_REV_SUBTRACT = 3, DEVICE_OP_MIN = 4, DEVICE_OP_MAX = 5 };
// Comparisons 1 never .. 8 always and stencil ops 1 keep .. 8 decrement-wrap
// share the engine's numbering.
enum DeviceFill : int32_t { DEVICE_FILL_WIREFRAME = 2, DEVICE_FILL_SOLID = 3 };
enum DeviceCull : int32_t { DEVICE_CULL_NONE = 1, DEVICE_CULL_FRONT = 2, DEVICE_CULL_BACK = 3 };
enum DeviceAddress : int32_t { DEVICE_ADDRESS_WRAP = 1, DEVICE_ADDRESS_CLAMP = 3 };
// Filter codes: bit 0x1 linear mip, 0x4 linear magnification, 0x10 linear
// minification; 0x55 anisotropic.
inline constexpr int32_t DEVICE_FILTER_ANISOTROPIC = 0x55;

struct DeviceBlendState {
    bool enable;
    int32_t srcColour, dstColour, opColour;
    int32_t srcAlpha, dstAlpha, opAlpha;
    uint32_t writeMask; // bit 0 red .. bit 3 alpha
};

struct DeviceDepthStencilState {
    bool depthEnable;
    bool depthWrite;
    int32_t depthFunc;
    bool stencilEnable;
    uint8_t readMask, writeMask;
    int32_t failOp, depthFailOp, passOp, stencilFunc; // both faces
    int32_t stencilRef;
};

struct DeviceRasterizerState {
    int32_t fill;
    int32_t cull; // front faces are the clockwise ones on screen
};

struct DeviceSamplerState {
    int32_t filter;
    int32_t addressU, addressV;
    float minLod, maxLod, lodBias;
    int32_t maxAnisotropy;
};

// The fixed-pipeline constant buffers of the built-in shaders.
enum DeviceConstantSlot : int32_t {
    DEVICE_CONSTANTS_MATRICES = 0,   // 192 bytes, vertex stage
    DEVICE_CONSTANTS_VERTEX_FOG = 1, // 16 bytes, vertex stage
    DEVICE_CONSTANTS_LIGHTS = 2,     // 528 bytes, vertex stage
    DEVICE_CONSTANTS_PIXEL = 3,      // 32 bytes, pixel stage
    DEVICE_CONSTANT_SLOTS = 4,
};

// The built-in shader pairs.
enum DevicePipeline : int32_t {
    DEVICE_PIPELINE_COLOUR = 0,
    DEVICE_PIPELINE_TEXTURED = 1,
    DEVICE_PIPELINE_NORMAL = 2,
    DEVICE_PIPELINE_NORMAL_LIT = 3,
};

// Attribute locations of the built-in shaders.
enum DeviceAttributeLocation : int32_t {
    DEVICE_ATTRIBUTE_POSITION = 0,
    DEVICE_ATTRIBUTE_COLOUR = 1,
    DEVICE_ATTRIBUTE_NORMAL = 2,
    DEVICE_ATTRIBUTE_TEXCOORD = 3,
    DEVICE_ATTRIBUTE_COUNT = 4,
};
// A game shader reads its inputs at locations 0.. in signature order.
inline constexpr int32_t DEVICE_MAX_ATTRIBUTES = 16;

// One vertex element fed to an attribute: its element type (1..4 floats,
// 5 colour bytes, 6 unsigned bytes) and byte offset; type 0 leaves the
// attribute unfed.
struct DeviceVertexAttribute {
    int32_t type;
    int32_t offset;
};

struct DeviceDrawCall {
    int32_t kind; // 1 points .. 5 triangle strip; anything else draws points
    int32_t vertexCount;
    int32_t byteOffset;
    uint32_t formatCode;
    int32_t stride;
    uint32_t buffer;
    int32_t pipeline;
    uint32_t program; // a game shader's program; 0 draws with the pipeline
    DeviceVertexAttribute attributes[DEVICE_MAX_ATTRIBUTES];
    int32_t texturePage; // of the bound batch texture, -1 none (recorded by capture)
};

// Texture usage: a render target, a depth-stencil texture, a render
// target with a depth-stencil buffer of its own (the screen texture).
inline constexpr uint32_t DEVICE_TEXTURE_RENDER_TARGET = 0x1;
inline constexpr uint32_t DEVICE_TEXTURE_DEPTH = 0x2;
inline constexpr uint32_t DEVICE_TEXTURE_OWN_DEPTH = 0x4;

struct DeviceTextureDesc {
    int32_t width;
    int32_t height;
    int32_t format;    // surface format code
    int32_t mipLevels; // at least 1
    int32_t samples;   // 0 or 1: not multisampled
    uint32_t usage;
};

// A name of a linked program and the binding (uniform block) or texture
// unit (sampler) it takes.
struct DeviceProgramBinding {
    const char* name;
    int32_t slot;
};

// Bindings of game shaders' constant buffers: a vertex program's slot s at
// s, a pixel program's at 16 + s.
inline constexpr int32_t DEVICE_PIXEL_BINDING_BASE = 16;

// Clear flags: 1 colour, 2 depth, 4 stencil.
class IGraphicsDevice {
public:
    virtual ~IGraphicsDevice() = default;
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p, false); }
    // The context on the window; false (with its message) when it cannot be had.
    virtual bool Create(PlatformWindow* window) = 0;
    virtual void Release() = 0;
    virtual bool IsSoftware() = 0;
    virtual int32_t MaxTextureSize() = 0;
    virtual int32_t MaxSamples() = 0;

    virtual bool SetSwapInterval(int32_t interval) = 0;
    virtual void Present() = 0;
    virtual void ShowWindow() = 0;
    virtual bool IsMinimised() = 0;
    // Hertz of the window's display mode, 0 when unknown.
    virtual float RefreshRate() = 0;
    virtual int32_t DisplayIndex() = 0;
    // What the system information shows of the adapter: its vendor and
    // renderer names, and the native context the device draws with.
    virtual const char* AdapterDescription() { return ""; }
    // The driver's own version text ("4.5 (Core Profile) Mesa 22.3.6").
    virtual const char* DriverVersion() { return ""; }
    virtual void* NativeContext() { return nullptr; }

    // A texture of one of the engine's surface formats (codes 1..16), its
    // levels undefined until written; 0 when it cannot be made.
    virtual uint32_t CreateTexture(const DeviceTextureDesc& desc) = 0;
    virtual void DestroyTexture(uint32_t texture) = 0;
    // One box of one level, in the texture's format; rowPitch bytes apart
    // (for block-compressed formats: one row of 4 x 4 blocks).
    virtual void UpdateTexture(uint32_t texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, const void* data,
                               int32_t rowPitch) = 0;
    virtual void BindTexture(int32_t stage, uint32_t texture) = 0;
    // Binds up to four colour targets and a depth target (a colour target
    // with its own depth buffer lends it; any other colour texture binds no
    // depth). All zero: the window's back buffer.
    virtual void SetRenderTargets(const uint32_t colour[4], uint32_t depth) = 0;
    // Copies a multisampled target into its sampled texture.
    virtual void ResolveTexture(uint32_t texture) = 0;
    // The viewport (which also sets the scissor) and the scissor alone, rows
    // from the top.
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Ignores the scissor and the write masks, as a Direct3D clear does.
    virtual void Clear(uint32_t flags, const float colour[4], float depth, uint8_t stencil) = 0;
    // The bound colour targets' contents no longer matter: the next draw
    // covers every pixel of them. A device that keeps no clear waiting has
    // nothing to drop.
    virtual void DiscardColour() {}
    // Copies a colour texture of the window's size whole onto the window's
    // back buffer, texel for texel, its top row at the window's top; false
    // when the device has no such copy, and the caller draws it instead.
    virtual bool CopyToWindow(uint32_t) { return false; }
    // The size in pixels of what the window shows, which its system may
    // have kept from the size asked for; false when the device cannot tell.
    virtual bool DrawableSize(int32_t* /*width*/, int32_t* /*height*/) { return false; }
    // Copies a colour texture whole into another of its size and format,
    // texel for texel; false when the device has no such copy.
    virtual bool CopyTexture(uint32_t /*from*/, uint32_t /*to*/) { return false; }
    // Whether a draw of one opaque colour over every pixel of the bound
    // target is better made as a clear of it to that colour.
    virtual bool PrefersClearToFill() { return false; }
    // Texels of a box of a texture in its format, rows from the top, packed;
    // false for block-compressed and depth textures.
    virtual bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, void* out) = 0;
    // Depth values 0..1 of every texel of a depth texture; writing keeps the
    // stencil.
    virtual bool ReadDepth(uint32_t texture, float* out) = 0;
    virtual bool WriteDepth(uint32_t texture, const float* values) = 0;
    // Whether textures of the format can be made, sampled, drawn into and
    // blended.
    virtual bool SupportsFormat(int32_t format) = 0;

    virtual void SetBlendState(const DeviceBlendState& state) = 0;
    virtual void SetDepthStencilState(const DeviceDepthStencilState& state) = 0;
    virtual void SetRasterizerState(const DeviceRasterizerState& state) = 0;
    virtual void SetSamplerState(int32_t stage, const DeviceSamplerState& state) = 0;
    virtual void UploadConstants(int32_t slot, const void* data, int32_t bytes) = 0;

    virtual uint32_t CreateVertexBuffer(int32_t bytes, bool dynamic) = 0;
    virtual void DestroyVertexBuffer(uint32_t buffer) = 0;
    // discard: the earlier contents may go (the buffer is restarted).
    virtual void WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard) = 0;
    virtual void Draw(const DeviceDrawCall& call) = 0;
    // A batch's vertices, written at the call's offset and drawn. A back end
    // may submit them in another form that draws the same triangles in the
    // same order; the buffer then holds them in that form.
    virtual void DrawVertices(const DeviceDrawCall& call, const void* data, bool discard)
    {
        WriteVertexBuffer(call.buffer, call.byteOffset, data, call.vertexCount * call.stride, discard);
        Draw(call);
    }
    // The same for a triangle list of quads given as four corners a quad,
    // in order about it (the triangles of corners 0 1 2 and 2 3 0; the
    // call's vertexCount counts six a quad). False when the back end takes
    // only the list itself, which the caller then writes out for
    // DrawVertices.
    virtual bool DrawQuads(const DeviceDrawCall& /*call*/, const void* /*corners*/, bool /*discard*/) { return false; }

    // Game shaders. A program text is accepted only as GLSL source (first
    // line "#version") that compiles for its stage (0 vertex, 1 pixel); 0
    // when refused. Linking binds the named uniform blocks and samplers; 0
    // when the two do not link.
    virtual uint32_t CreateShader(int32_t stage, const void* code, int32_t bytes) = 0;
    virtual void DestroyShader(uint32_t shader) = 0;
    virtual uint32_t LinkProgram(uint32_t vertex, uint32_t pixel, const DeviceProgramBinding* blocks, int32_t blockCount,
                                 const DeviceProgramBinding* samplers, int32_t samplerCount) = 0;
    virtual void DestroyProgram(uint32_t program) = 0;
    // Bit i set when the program reads signature input i (its inputs in
    // location order, whatever locations its text gives them).
    virtual uint32_t ProgramInputMask(uint32_t program) = 0;
    virtual uint32_t CreateConstantBuffer(int32_t bytes) = 0;
    virtual void DestroyConstantBuffer(uint32_t buffer) = 0;
    virtual void UpdateConstantBuffer(uint32_t buffer, const void* data, int32_t bytes) = 0;
    virtual void BindConstantBuffer(int32_t binding, uint32_t buffer) = 0;
    // Waits until every command has run (benchmarks, read-backs).
    virtual void Finish() = 0;
};

// The device in use; null before graphics start and after shutdown.
extern IGraphicsDevice* g_pGraphicsDevice;
// The back end graphics start makes (OpenGL unless a test chose another).
using GraphicsDeviceFactory = IGraphicsDevice* (*)();
void GraphicsDevice_SetFactory(GraphicsDeviceFactory factory);
IGraphicsDevice* GraphicsDevice_Make();

// Builds one UI frame of what shows over the finished game frame on the
// window itself (the dialogs of the game window); null shows nothing. The
// device draws it after the frame, so no capture of the screen holds it.
using GraphicsOverlayBuilder = void (*)();
void GraphicsDevice_SetOverlay(GraphicsOverlayBuilder builder);
IGraphicsDevice* GraphicsDevice_CreateGL();
IGraphicsDevice* GraphicsDevice_CreateCapture();
