// The OpenGL back end of the graphics device: a 3.3 core context over the
// SDL window, with ARB_clip_control so render targets keep an upper-left
// origin and 0..1 depth; only drawing into the window's framebuffer uses
// GL's own lower-left origin, which shows the screen copy upright.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "graphics/Graphics_VertexFormat.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/PassTimes.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformOverlay.h"
#include "linux/window/PlatformWindow.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxHandles = 4096;
constexpr int32_t kStages = 8;

GraphicsOverlayBuilder s_overlay = nullptr;

// The built-in shaders: std140 blocks laid out as the fixed-pipeline
// constants (pixel constants as eight scalars, since a vec3 at offset 4 is
// not std140).
const char* kShaderVersion = "#version 330 core\n";
// How the stage outputs are interpolated: perspective-correct, or straight
// across the screen where every vertex keeps w = 1 (see kSwitchAffine).
const char* kPerspectiveOutputs = "#define INTERPOLATED smooth\n";
const char* kAffineOutputs = "#define INTERPOLATED noperspective\n";
// The colour output: interpolated as the others, or one a triangle (see
// kSwitchFlatColour).
const char* kInterpolatedColour = "#define COLOURED INTERPOLATED\n";
const char* kFlatColour = "#define COLOURED flat\n";
const char* kVertexShaderHead = R"(layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec3 in_Normal;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform ModelViewProjectionConstantBuffer { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };
layout(std140) uniform MaterialConstantBuffer { int lightingenable; int fogenable; float fogstart; float rcpfogrange; };
layout(std140) uniform LightingConstantBuffer { vec4 ambientcol; vec4 m_dirlights[16]; vec4 m_pointlights[16]; };
layout(std140) uniform qn_GuardBand { vec2 qn_GuardScale; vec2 qn_PointShift; };
COLOURED out vec4 v_Colour;
INTERPOLATED out vec2 v_TextureCoord;
INTERPOLATED out float v_Fog;
vec4 Lit(vec4 colour)
{
    vec3 n = normalize((worldmat * vec4(in_Normal, 0.0)).xyz);
    vec3 world = (worldmat * vec4(in_Position, 1.0)).xyz;
    vec3 light = ambientcol.rgb;
    for (int i = 0; i < 8; ++i) {
        light += max(0.0, dot(n, -m_dirlights[2 * i].xyz)) * m_dirlights[2 * i + 1].rgb;
        vec3 d = m_pointlights[2 * i].xyz - world;
        float range = m_pointlights[2 * i].w;
        float fall = clamp(1.0 - length(d) / range, 0.0, 1.0);
        light += fall * max(0.0, dot(n, normalize(d + vec3(1e-6)))) * m_pointlights[2 * i + 1].rgb;
    }
    return vec4(colour.rgb * clamp(light, 0.0, 1.0), colour.a);
}
void main()
{
    gl_Position = worldviewprojmat * vec4(in_Position, 1.0);
    gl_Position.xy = gl_Position.xy * qn_GuardScale + qn_PointShift * gl_Position.w;
    float depth = (worldviewmat * vec4(in_Position, 1.0)).z;
    v_Fog = fogenable != 0 ? clamp((depth - fogstart) * rcpfogrange, 0.0, 1.0) : 0.0;
    v_TextureCoord = in_TextureCoord;
)";
const char* kVertexColourTail = "    v_Colour = in_Colour;\n}\n";
const char* kVertexLitTail = "    v_Colour = lightingenable != 0 ? Lit(in_Colour) : in_Colour;\n}\n";

const char* kPixelShaderHead = R"(layout(std140) uniform PixelMaterialConstantBuffer { int pixelfogenable; float fogr; float fogg; float fogb; int alphatestenable; float alpharef; float pad0; float pad1; };
uniform sampler2D simpleTexture;
COLOURED in vec4 v_Colour;
INTERPOLATED in vec2 v_TextureCoord;
INTERPOLATED in float v_Fog;
out vec4 o_Colour;
void main()
{
)";
const char* kPixelColourBody = "    vec4 c = v_Colour;\n";
const char* kPixelTexturedBody = "    vec4 c = v_Colour * texture(simpleTexture, v_TextureCoord);\n";
const char* kPixelAlphaTest = "    if (alphatestenable != 0 && c.a <= alpharef) discard;\n";
const char* kPixelFog = "    if (pixelfogenable != 0) c.rgb = mix(c.rgb, vec3(fogr, fogg, fogb), v_Fog);\n";
const char* kPixelEnd = "    o_Colour = c;\n}\n";

// The program switches, as the last pixel-constant and matrix uploads set
// them. Each built-in pipeline has a program for every set of switches,
// leaving out the code of those that are off: llvmpipe shades every pixel
// through the whole program, branches included, so a sprite drawn without
// fog or alpha test costs less. Only the program with fog and alpha test is
// linked at start; the others the first time they are drawn with.
constexpr int32_t kSwitchFog = 1;
constexpr int32_t kSwitchAlphaTest = 2;
// Set on a software driver while the last matrices uploaded give every
// vertex w = 1, as the 2D projections do: perspective-correct interpolation
// then divides by 1 and gives the same values as interpolating straight
// across the screen, which llvmpipe sets up and shades for less (no 1/w per
// triangle and per pixel). Hardware interpolates either way for nothing,
// and may round the two apart, so it keeps the one program.
constexpr int32_t kSwitchAffine = 4;
// Set for a draw of straight-interpolated quads each of one colour, on a
// pipeline that passes the vertex colour through: interpolating the same
// value across a triangle gives that value, which llvmpipe then takes once
// a triangle instead of working it out at every pixel.
constexpr int32_t kSwitchFlatColour = 8;
constexpr int32_t kSwitchSets = 16;
// The program every other falls back on: fog and alpha test, perspective.
constexpr int32_t kAllSwitches = kSwitchFog | kSwitchAlphaTest;
// Where the switches lie in the pixel block (see its layout above).
constexpr int32_t kFogSwitchOffset = 0;
constexpr int32_t kAlphaTestSwitchOffset = 16;
// The clip-space w row of the projected matrix in the matrix block: the
// last component of each column of worldviewprojmat.
constexpr int32_t kProjectedFirstFloat = 32;
constexpr int32_t kMatrixBlockFloats = 48;

const char* kBlockNames[DEVICE_CONSTANT_SLOTS] = {"ModelViewProjectionConstantBuffer", "MaterialConstantBuffer", "LightingConstantBuffer",
                                                  "PixelMaterialConstantBuffer"};
const int32_t kBlockSizes[DEVICE_CONSTANT_SLOTS] = {192, 16, 528, 32};

// A guard band for a software driver. llvmpipe sends every run of vertices
// through its slow clipping pipeline as soon as one vertex lies outside the
// clip volume, which shadow edges pushed far past the view and sprites
// reaching off screen do. So the viewport is set a power of two k times as
// large about the same centre, every vertex stage scales its clip x and y
// by 1/k, and the scissor keeps drawing to the viewport asked for. Scaling
// by a power of two is exact, so every vertex lands on the very window
// position it had; only vertices more than k viewports away are clipped.
// The same block moves point lists (kPointShift).
constexpr int32_t kGuardBinding = 2 * DEVICE_PIXEL_BINDING_BASE;
constexpr int32_t kMaxGuardScale = 64;
const char* kGuardBlockName = "qn_GuardBand";
// A point on a pixel's corner is a tie that rasterisers break each their
// own way (llvmpipe gives the pixel left of it in x but the one after it in
// y). A point lights the pixel it lies in, whole coordinates counting as
// the start of their pixel: the vertex stage moves point lists this part of
// a pixel right and down, well past the float error of the transforms and
// within the pixel for any point not within it of the next one.
constexpr float kPointShift = 1.0f / 16.0f;
// A game vertex text runs as it is written, its main renamed, the scale
// applied after it; its lines keep their numbers.
const char* kGameMainRename = "#define main qn_GameMain\n#line 2\n";
const char* kGameMainWrapper =
    "\n#undef main\nlayout(std140) uniform qn_GuardBand { vec2 qn_GuardScale; vec2 qn_PointShift; };\n"
    "void main() { qn_GameMain(); gl_Position.xy = gl_Position.xy * qn_GuardScale + qn_PointShift * gl_Position.w; }\n";

GLenum BlendFactor(int32_t code)
{
    switch (code) {
    case DEVICE_BLEND_ONE: return GL_ONE;
    case DEVICE_BLEND_SRC_COLOR: return GL_SRC_COLOR;
    case DEVICE_BLEND_INV_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case DEVICE_BLEND_SRC_ALPHA: return GL_SRC_ALPHA;
    case DEVICE_BLEND_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case DEVICE_BLEND_DEST_ALPHA: return GL_DST_ALPHA;
    case DEVICE_BLEND_INV_DEST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case DEVICE_BLEND_DEST_COLOR: return GL_DST_COLOR;
    case DEVICE_BLEND_INV_DEST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case DEVICE_BLEND_SRC_ALPHA_SAT: return GL_SRC_ALPHA_SATURATE;
    case DEVICE_BLEND_BLEND_FACTOR: return GL_CONSTANT_COLOR;
    case DEVICE_BLEND_INV_BLEND_FACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

GLenum BlendEquation(int32_t op)
{
    switch (op) {
    case DEVICE_OP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case DEVICE_OP_REV_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case DEVICE_OP_MIN: return GL_MIN;
    case DEVICE_OP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum Comparison(int32_t c) { return GL_NEVER + GLenum((c >= 1 && c <= 8 ? c : 8) - 1); }

GLenum StencilOp(int32_t op)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return kOps[op >= 1 && op <= 8 ? op - 1 : 0];
}

// The two triangles of a quad as a list names them: for each of the six
// vertices the one among 0, 1, 2 and 4 it repeats. The engine's own quads
// follow the first order; both share the edge of vertices 3 and 5.
struct QuadOrder {
    int32_t index[6];
};
constexpr QuadOrder kQuadOrders[] = {{{0, 1, 2, 2, 4, 0}}, {{0, 1, 2, 1, 4, 2}}};
constexpr int32_t kQuadOrderCount = int32_t(std::size(kQuadOrders));
// Quads whose four vertices a 16-bit index reaches.
constexpr int32_t kMaxIndexedQuads = 0x10000 / 4;
// The size of a vertex of the batches' textured format (texcoord, colour,
// position): most quads drawn are of it.
constexpr size_t kTexturedStride = 24;
// Quads a software driver gathers before it is flushed (see HandOverQuads).
// The frame's end waits for the rasteriser to fill what it was handed last
// before the finished target is sampled: a thousand quads keep that wait
// short, and each hand-over still costs little beside its quads' binning.
constexpr int32_t kQuadsPerHandOver = 1000;

GLenum Topology(int32_t kind)
{
    switch (kind) {
    case 2: return GL_LINES;
    case 3: return GL_LINE_STRIP;
    case 4: return GL_TRIANGLES;
    case 5: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
    }
}

// The engine's surface formats as GL formats: sized internal format, the
// client format and type of their texels, bytes per texel (per 4 x 4 block
// when compressed). RGBA4 keeps the Direct3D B4G4R4A4 bit order.
struct GLFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
    int32_t bytes;
    bool compressed;
};

bool FormatOf(int32_t code, GLFormat* out)
{
    switch (code) {
    case 1:
    case 2: *out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true}; return true;
    case 3:
    case 4: *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true}; return true;
    case 5: *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true}; return true;
    case 6: *out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false}; return true;
    case 7:
    case 8: *out = {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false}; return true;
    case 9: *out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false}; return true;
    case 10: *out = {GL_R32F, GL_RED, GL_FLOAT, 4, false}; return true;
    case 11: *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false}; return true;
    case 12: *out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false}; return true;
    case 13: *out = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false}; return true;
    case 14: *out = {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false}; return true;
    case 15: *out = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false}; return true;
    case 16: *out = {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, true}; return true;
    case 17: *out = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 16, true}; return true;
    default: return false;
    }
}

bool IsDepthFormat(int32_t code) { return code == 7 || code == 8; }

bool IsEightBitRgba(int32_t code)
{
    GLFormat f;
    return FormatOf(code, &f) && f.internal == GL_RGBA8;
}

// The clear's planes as Clear's flags name them.
constexpr uint32_t kClearColour = 1;
constexpr uint32_t kClearDepthStencil = 2 | 4;

struct TextureRecord {
    GLuint texture;
    GLuint multisample; // renderbuffer drawn into when multisampled
    GLuint depth;       // own depth-stencil renderbuffer
    int32_t width, height, format, levels;
    // A clear of the own depth-stencil renderbuffer not yet made (see
    // Clear): the planes, and the values they take.
    uint32_t waitingPlanes;
    float waitingDepth;
    uint8_t waitingStencil;
    // The texels are all this colour: nothing wrote them since a clear of
    // them all (see ClearNow), or since they were made, when the driver
    // gives them as zeros. The window takes the colour as a clear of its own.
    bool clearOnly;
    float clearColour[4];
};

class CGLDevice final : public IGraphicsDevice {
public:
    bool Create(PlatformWindow* window) override
    {
        m_window = window;
        if (window == nullptr) {
            g_OutputConsole.Output("OpenGL: no window to draw into\n");
            return false;
        }
        m_context = PlatformGL_CreateContext(window);
        if (m_context == nullptr) return false;
        if (epoxy_gl_version() < 33 && !epoxy_is_desktop_gl()) return Fail("OpenGL 3.3 core is required\n");
        if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control"))
            return Fail("OpenGL: GL_ARB_clip_control is required and this driver does not offer it\n");
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        std::snprintf(m_adapter, sizeof m_adapter, "%s %s", vendor != nullptr ? vendor : "", renderer != nullptr ? renderer : "");
        std::snprintf(m_version, sizeof m_version, "%s", version != nullptr ? version : "");
        m_software = renderer != nullptr && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTexture);
        glGetIntegerv(GL_MAX_SAMPLES, &m_maxSamples);
        glGenVertexArrays(1, &m_vao);
        glBindVertexArray(m_vao);
        glGenBuffers(DEVICE_CONSTANT_SLOTS, m_constants);
        for (int32_t slot = 0; slot < DEVICE_CONSTANT_SLOTS; ++slot) {
            glBindBuffer(GL_UNIFORM_BUFFER, m_constants[slot]);
            glBufferData(GL_UNIFORM_BUFFER, kBlockSizes[slot], nullptr, GL_DYNAMIC_DRAW);
            glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(slot), m_constants[slot]);
        }
        CreateGuardBand();
        glGenSamplers(kStages, m_samplers);
        for (int32_t s = 0; s < kStages; ++s) glBindSampler(GLuint(s), m_samplers[s]);
        for (MinFilter& filter : m_minFilters) filter = MinFilter{};
        if (!BuildPrograms()) return Fail("OpenGL: the built-in shaders did not build\n");
        BuildQuadIndices();
        // Clockwise on screen is front. Under the upper-left origin GL's
        // facing follows the rows as drawn, so clockwise stays clockwise
        // (settled by the cull-mode fixture).
        glFrontFace(GL_CW);
        glEnable(GL_SCISSOR_TEST);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        PassTimes_StartFromEnvironment();
        return true;
    }

    void Release() override
    {
        if (m_context == nullptr) return;
        for (int32_t h = 1; h < kMaxHandles; ++h) {
            DestroyTexture(uint32_t(h));
            DestroyVertexBuffer(uint32_t(h));
            DestroyProgram(uint32_t(h));
            DestroyShader(uint32_t(h));
            DestroyConstantBuffer(uint32_t(h));
        }
        for (auto& variants : m_programs) {
            for (GLuint& program : variants) {
                glDeleteProgram(program);
                program = 0;
            }
        }
        glDeleteFramebuffers(1, &m_setFramebuffer);
        glDeleteFramebuffers(1, &m_readFramebuffer);
        m_setFramebuffer = m_readFramebuffer = 0;
        glDeleteSamplers(kStages, m_samplers);
        glDeleteBuffers(1, &m_guardBuffer);
        m_guardBuffer = 0;
        glDeleteBuffers(DEVICE_CONSTANT_SLOTS, m_constants);
        glDeleteBuffers(kQuadOrderCount, m_quadIndices);
        glDeleteVertexArrays(1, &m_vao);
        if (m_overlayReady) ImGui_ImplOpenGL3_Shutdown();
        m_overlayReady = false;
        PlatformGL_DeleteContext(m_context);
        m_context = nullptr;
    }

    bool IsSoftware() override { return m_software; }
    int32_t MaxTextureSize() override { return m_maxTexture; }
    int32_t MaxSamples() override { return m_maxSamples; }
    bool SetSwapInterval(int32_t interval) override
    {
        if (interval == m_interval) return true;
        m_interval = interval;
        return PlatformGL_SetSwapInterval(interval);
    }
    void Present() override
    {
        DrawOverlay();
        PassTimes_BeforeSwap();
        PlatformGL_SwapWindow(m_window);
        PassTimes_AfterSwap();
    }
    void ShowWindow() override { PlatformWindow_Show(m_window); }
    bool IsMinimised() override { return PlatformWindow_IsMinimised(m_window); }
    float RefreshRate() override { return PlatformWindow_GetRefreshRate(m_window); }
    int32_t DisplayIndex() override { return PlatformWindow_GetDisplayIndex(m_window); }
    const char* AdapterDescription() override { return m_adapter; }
    const char* DriverVersion() override { return m_version; }
    void* NativeContext() override { return m_context; }

    uint32_t CreateTexture(const DeviceTextureDesc& desc) override
    {
        GLFormat f;
        if (!FormatOf(desc.format, &f) || !SupportsFormat(desc.format)) return 0;
        const uint32_t handle = FreeHandle(m_textureRecords);
        if (handle == 0) return 0;
        TextureRecord& r = m_textureRecords[handle];
        r = TextureRecord{0, 0, 0, desc.width, desc.height, desc.format, desc.mipLevels > 0 ? desc.mipLevels : 1, 0, 0.0f, 0, true, {}};
        glGenTextures(1, &r.texture);
        glBindTexture(GL_TEXTURE_2D, r.texture);
        // A texture without mips sampled with a mip filter is incomplete in
        // GL (it reads black); Direct3D samples its one level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, r.levels - 1);
        for (int32_t level = 0; level < r.levels; ++level) {
            const int32_t w = std::max(1, desc.width >> level);
            const int32_t h = std::max(1, desc.height >> level);
            if (f.compressed)
                glCompressedTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, ((w + 3) / 4) * ((h + 3) / 4) * f.bytes, nullptr);
            else
                glTexImage2D(GL_TEXTURE_2D, level, GLint(f.internal), w, h, 0, f.format, f.type, nullptr);
        }
        if (desc.samples > 1) {
            glGenRenderbuffers(1, &r.multisample);
            glBindRenderbuffer(GL_RENDERBUFFER, r.multisample);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.samples, f.internal, desc.width, desc.height);
        }
        if ((desc.usage & DEVICE_TEXTURE_OWN_DEPTH) != 0) {
            glGenRenderbuffers(1, &r.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, r.depth);
            if (r.multisample != 0)
                glRenderbufferStorageMultisample(GL_RENDERBUFFER, desc.samples, GL_DEPTH24_STENCIL8, desc.width, desc.height);
            else
                glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, desc.width, desc.height);
        }
        glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
        CheckError("glTexImage2D");
        return handle;
    }

    void DestroyTexture(uint32_t texture) override
    {
        TextureRecord* r = Record(texture);
        if (r == nullptr) return;
        bool wasTarget = m_depthTarget == texture;
        for (uint32_t& target : m_targets) {
            wasTarget = wasTarget || target == texture;
            if (target == texture) target = 0;
        }
        if (m_depthTarget == texture) m_depthTarget = 0;
        if (wasTarget) SetRenderTargets(m_targets, m_depthTarget);
        for (GLuint& bound : m_boundTextures) {
            if (bound == r->texture) bound = 0;
        }
        glDeleteRenderbuffers(1, &r->multisample);
        glDeleteRenderbuffers(1, &r->depth);
        glDeleteTextures(1, &r->texture);
        *r = TextureRecord{};
    }

    // Compressed uploads take their block rows packed: rows of a longer
    // pitch (a level taken from a larger one's data) are packed first.
    static void UpdateCompressed(int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, const GLFormat& f, const void* data,
                                 int32_t rowPitch)
    {
        const int32_t packedPitch = (width + 3) / 4 * f.bytes;
        const int32_t blockRows = (height + 3) / 4;
        std::vector<uint8_t> packed;
        if (rowPitch != packedPitch) {
            packed.resize(size_t(packedPitch) * size_t(blockRows));
            for (int32_t row = 0; row < blockRows; ++row)
                std::memcpy(packed.data() + size_t(row) * size_t(packedPitch), static_cast<const uint8_t*>(data) + size_t(row) * size_t(rowPitch),
                            size_t(std::min(packedPitch, rowPitch)));
            data = packed.data();
        }
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.internal, packedPitch * blockRows, data);
    }

    void UpdateTexture(uint32_t texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height, const void* data,
                       int32_t rowPitch) override
    {
        TextureRecord* r = Record(texture);
        GLFormat f;
        if (r == nullptr || !FormatOf(r->format, &f) || width <= 0 || height <= 0) return;
        MakeWaitingColourClear();
        MakeWaitingDepth(r);
        r->clearOnly = false;
        glBindTexture(GL_TEXTURE_2D, r->texture);
        if (f.compressed) {
            UpdateCompressed(level, x, y, width, height, f, data, rowPitch);
        } else {
            glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch / f.bytes);
            glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, f.format, f.type, data);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        }
        glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
        CheckError("glTexSubImage2D");
    }

    void BindTexture(int32_t stage, uint32_t texture) override
    {
        TextureRecord* r = Record(texture);
        const GLuint name = r != nullptr ? r->texture : 0;
        if (std::find(std::begin(m_targets), std::end(m_targets), texture) != std::end(m_targets)) MakeWaitingColourClear();
        MakeWaitingDepth(r);
        m_boundTextures[stage] = name;
        const bool oneLevel = r == nullptr || r->levels <= 1;
        if (oneLevel != m_minFilters[stage].boundOneLevel) {
            m_minFilters[stage].boundOneLevel = oneLevel;
            ApplyMinFilter(stage);
        }
        glActiveTexture(GL_TEXTURE0 + GLenum(stage));
        glBindTexture(GL_TEXTURE_2D, name);
        glActiveTexture(GL_TEXTURE0);
    }

    void SetRenderTargets(const uint32_t colour[4], uint32_t depth) override
    {
        MakeWaitingColourClear();
        m_depthTarget = Record(depth) != nullptr ? depth : 0;
        m_onWindow = m_depthTarget == 0;
        for (int32_t slot = 0; slot < 4; ++slot) {
            m_targets[slot] = Record(colour[slot]) != nullptr ? colour[slot] : 0;
            m_onWindow = m_onWindow && m_targets[slot] == 0;
        }
        if (PassTimes_On()) BeginTimedPass();
        if (m_onWindow) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
            return;
        }
        if (m_setFramebuffer == 0) glGenFramebuffers(1, &m_setFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_setFramebuffer);
        GLenum buffers[4];
        for (int32_t slot = 0; slot < 4; ++slot) {
            const TextureRecord* r = Record(m_targets[slot]);
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + GLenum(slot);
            buffers[slot] = r != nullptr ? attachment : GL_NONE;
            if (r != nullptr && r->multisample != 0) {
                glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, r->multisample);
            } else {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
                glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, r != nullptr ? r->texture : 0, 0);
            }
        }
        glDrawBuffers(4, buffers);
        const TextureRecord* d = Record(m_depthTarget);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (d != nullptr && IsDepthFormat(d->format) && d->multisample != 0)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d->multisample);
        else if (d != nullptr && IsDepthFormat(d->format))
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, d->texture, 0);
        else if (d != nullptr && d->depth != 0)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d->depth);
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        CheckError("glFramebufferTexture2D");
    }

    // The pass that starts with the targets just bound, named by the first.
    void BeginTimedPass()
    {
        if (m_onWindow) return PassTimes_Begin("window", 0, 0);
        const uint32_t* colour = std::find_if(std::begin(m_targets), std::end(m_targets), [this](uint32_t t) { return Record(t) != nullptr; });
        const bool drawn = colour != std::end(m_targets);
        const TextureRecord* named = Record(drawn ? *colour : m_depthTarget);
        PassTimes_Begin(drawn ? "texture" : "depth target", named->width, named->height);
    }

    void ResolveTexture(uint32_t texture) override
    {
        TextureRecord* r = Record(texture);
        // A multisampled depth texture is drawn and tested in its samples
        // only; no colour resolve applies to it.
        if (r == nullptr || r->multisample == 0 || IsDepthFormat(r->format)) return;
        MakeWaitingColourClear();
        r->clearOnly = false;
        GLuint framebuffers[2];
        glGenFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, r->multisample);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->texture, 0);
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, r->width, r->height, 0, 0, r->width, r->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
        glDeleteFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_FRAMEBUFFER, m_onWindow ? 0 : m_setFramebuffer);
        CheckError("glBlitFramebuffer");
    }

    // A framebuffer copy: llvmpipe moves the rows whole instead of shading
    // each pixel of the window through a textured quad.
    bool CopyToWindow(uint32_t texture) override
    {
        const TextureRecord* r = Record(texture);
        if (r == nullptr || r->multisample != 0 || IsDepthFormat(r->format)) return false;
        MakeWaitingColourClear();
        if (r->clearOnly && IsEightBitRgba(r->format)) return ClearWindow(r->clearColour);
        if (m_readFramebuffer == 0) glGenFramebuffers(1, &m_readFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r->texture, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        PassTimes_Begin("window copy", 0, 0);
        // Textures keep their rows from the top, the window from the bottom;
        // a window larger than the picture shows it at its top-left corner.
        const int32_t top = WindowHeight();
        glBlitFramebuffer(0, 0, r->width, r->height, 0, top, r->width, top - r->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glEnable(GL_SCISSOR_TEST);
        ApplyBlendMasks();
        glBindFramebuffer(GL_FRAMEBUFFER, m_onWindow ? 0 : m_setFramebuffer);
        CheckError("glBlitFramebuffer");
        return true;
    }

    // A texture of one clear colour reaches the window as a clear to it: the
    // same pixels (the texture's eight-bit channels are the colour as the
    // window's clear rounds it), without the copy's first use building the
    // rasteriser's blit shaders, which on llvmpipe costs an empty game's
    // first frame some 50 ms and 13 MiB.
    bool ClearWindow(const float colour[4])
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        PassTimes_Begin("window copy", 0, 0);
        ClearFramebuffer(kClearColour, colour, 0.0f, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, m_onWindow ? 0 : m_setFramebuffer);
        CheckError("glClear");
        return true;
    }

    // The window's surface as the EGL display has it: an offscreen window
    // made larger keeps the surface it was made with.
    bool DrawableSize(int32_t* width, int32_t* height) override
    {
        if (!epoxy_has_egl()) return false;
        const EGLDisplay display = eglGetCurrentDisplay();
        const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
        EGLint w = 0, h = 0;
        if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE || !eglQuerySurface(display, surface, EGL_WIDTH, &w) ||
            !eglQuerySurface(display, surface, EGL_HEIGHT, &h))
            return false;
        *width = w;
        *height = h;
        return true;
    }

    bool CopyTexture(uint32_t from, uint32_t to) override
    {
        const TextureRecord* a = Record(from);
        TextureRecord* b = Record(to);
        if (a == nullptr || b == nullptr || a->multisample != 0 || b->multisample != 0 || a->width != b->width || a->height != b->height ||
            a->format != b->format || IsDepthFormat(a->format))
            return false;
        if (epoxy_gl_version() < 43 && !epoxy_has_gl_extension("GL_ARB_copy_image")) return false;
        MakeWaitingColourClear();
        FinishQueuedPasses();
        glCopyImageSubData(a->texture, GL_TEXTURE_2D, 0, 0, 0, 0, b->texture, GL_TEXTURE_2D, 0, 0, 0, 0, a->width, a->height, 1);
        b->clearOnly = a->clearOnly;
        std::copy_n(a->clearColour, 4, b->clearColour);
        CheckError("glCopyImageSubData");
        return true;
    }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        m_viewport = {x, y, width, height};
        const int32_t k = GuardScale(x, TargetY(y, height), width, height);
        const int32_t growX = (k - 1) * (width / 2), growY = (k - 1) * (height / 2);
        glViewport(x - growX, TargetY(y, height) - growY, width * k, height * k);
        m_guardScale = k;
        WriteGuardBlock();
        SetScissor(x, y, width, height);
    }

    // With the guard band the scissor is also kept to the viewport, which
    // no longer bounds the drawing itself.
    void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        if (m_guardScale > 1) {
            const int32_t right = std::min(x + width, m_viewport.x + m_viewport.width);
            const int32_t bottom = std::min(y + height, m_viewport.y + m_viewport.height);
            x = std::max(x, m_viewport.x), y = std::max(y, m_viewport.y);
            width = right - x, height = bottom - y;
        }
        glScissor(x, TargetY(y, height), std::max(0, width), std::max(0, height));
    }

    // A clear of a texture target waits until something needs what it
    // clears: llvmpipe fills each cleared plane pixel by pixel, and a frame
    // often clears a target whose colour the next draw covers whole (the
    // screen under the application surface) or whose depth and stencil no
    // draw tests. The colour waits while its targets stay bound. The depth
    // and stencil of an own depth-stencil renderbuffer or of a depth
    // texture keep their clear until a draw tests them, or a later clear
    // replaces it; a depth texture's is also made before the texture is
    // sampled, read or written (MakeWaitingDepth).
    void Clear(uint32_t flags, const float colour[4], float depth, uint8_t stencil) override
    {
        if (m_onWindow) {
            ClearNow(flags, colour, depth, stencil);
            return;
        }
        if ((flags & kClearColour) != 0) {
            m_waitingColourClear = true;
            std::copy_n(colour, 4, m_waitingColour);
        }
        TextureRecord* d = Record(m_depthTarget);
        const uint32_t planes = flags & kClearDepthStencil;
        if (planes == 0 || d == nullptr) return;
        if (d->depth == 0 && !IsDepthFormat(d->format)) {
            ClearNow(planes, colour, depth, stencil);
            return;
        }
        d->waitingPlanes |= planes;
        if ((planes & 2) != 0) d->waitingDepth = depth;
        if ((planes & 4) != 0) d->waitingStencil = stencil;
    }

    // The bound colour targets are about to be drawn over whole: a clear
    // of them still waiting would be covered, so it is never made.
    void DiscardColour() override { m_waitingColourClear = false; }
    // llvmpipe clears a plane several times faster than it shades the same
    // pixels, and the clear may wait to replace an earlier one (Clear).
    bool PrefersClearToFill() override { return true; }

    void ClearNow(uint32_t flags, const float colour[4], float depth, uint8_t stencil)
    {
        ClearFramebuffer(flags, colour, depth, stencil);
        if ((flags & kClearColour) != 0) MarkTargetsCleared(colour);
    }

    // The planes of the bound draw framebuffer, whole, past the scissor and
    // the write masks.
    void ClearFramebuffer(uint32_t flags, const float colour[4], float depth, uint8_t stencil)
    {
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glClearDepth(depth);
        glClearStencil(stencil);
        glClear(((flags & 1) ? GL_COLOR_BUFFER_BIT : 0) | ((flags & 2) ? GL_DEPTH_BUFFER_BIT : 0) | ((flags & 4) ? GL_STENCIL_BUFFER_BIT : 0));
        glEnable(GL_SCISSOR_TEST);
        ApplyBlendMasks();
        ApplyDepthStencilMasks();
    }

    bool ReadTexture(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, void* out) override
    {
        const TextureRecord* r = Record(texture);
        GLFormat f;
        if (r == nullptr || !FormatOf(r->format, &f) || f.compressed || IsDepthFormat(r->format)) return false;
        MakeWaitingColourClear();
        return ReadAttached(r, GL_COLOR_ATTACHMENT0, x, y, width, height, f.format, f.type, out);
    }

    bool ReadDepth(uint32_t texture, float* out) override
    {
        TextureRecord* r = Record(texture);
        if (r == nullptr || !IsDepthFormat(r->format)) return false;
        MakeWaitingDepth(r);
        const size_t count = size_t(r->width) * size_t(r->height);
        auto* texels = static_cast<uint32_t*>(MEM_ALLOC(count * 4));
        const bool ok = ReadAttached(r, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0, r->width, r->height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, texels);
        // GL keeps depth in the high 24 bits (Direct3D in the low).
        for (size_t i = 0; ok && i < count; ++i) out[i] = float(texels[i] >> 8) / 16777215.0f;
        MEM_FREE(texels);
        return ok;
    }

    bool WriteDepth(uint32_t texture, const float* values) override
    {
        TextureRecord* r = Record(texture);
        if (r == nullptr || !IsDepthFormat(r->format)) return false;
        MakeWaitingDepth(r);
        const size_t count = size_t(r->width) * size_t(r->height);
        auto* texels = static_cast<uint32_t*>(MEM_ALLOC(count * 4));
        bool ok = ReadAttached(r, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0, r->width, r->height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, texels);
        if (ok) {
            for (size_t i = 0; i < count; ++i) {
                const float v = std::clamp(values[i], 0.0f, 1.0f);
                texels[i] = uint32_t(v * 16777215.0f) << 8 | (texels[i] & 0xFFu);
            }
            glBindTexture(GL_TEXTURE_2D, r->texture);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, r->width, r->height, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, texels);
            glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
            ok = glGetError() == GL_NO_ERROR;
        }
        MEM_FREE(texels);
        return ok;
    }

    bool SupportsFormat(int32_t format) override
    {
        switch (format) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
        case 16: return epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_compression_bptc");
        case 17: return epoxy_has_gl_extension("GL_KHR_texture_compression_astc_ldr");
        default: {
            GLFormat f;
            return FormatOf(format, &f);
        }
        }
    }

    void SetBlendState(const DeviceBlendState& s) override
    {
        m_blend = s;
        if (s.enable)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFuncSeparate(BlendFactor(s.srcColour), BlendFactor(s.dstColour), BlendFactor(s.srcAlpha), BlendFactor(s.dstAlpha));
        glBlendEquationSeparate(BlendEquation(s.opColour), BlendEquation(s.opAlpha));
        glBlendColor(0, 0, 0, 0);
        ApplyBlendMasks();
    }

    void SetDepthStencilState(const DeviceDepthStencilState& s) override
    {
        m_depthStencil = s;
        if (s.depthEnable)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(Comparison(s.depthFunc));
        if (s.stencilEnable)
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        glStencilFunc(Comparison(s.stencilFunc), s.stencilRef, s.readMask);
        glStencilOp(StencilOp(s.failOp), StencilOp(s.depthFailOp), StencilOp(s.passOp));
        ApplyDepthStencilMasks();
    }

    void SetRasterizerState(const DeviceRasterizerState& s) override
    {
        glPolygonMode(GL_FRONT_AND_BACK, s.fill == DEVICE_FILL_WIREFRAME ? GL_LINE : GL_FILL);
        if (s.cull == DEVICE_CULL_NONE) {
            glDisable(GL_CULL_FACE);
            return;
        }
        glEnable(GL_CULL_FACE);
        glCullFace(s.cull == DEVICE_CULL_FRONT ? GL_FRONT : GL_BACK);
    }

    void SetSamplerState(int32_t stage, const DeviceSamplerState& s) override
    {
        const GLuint sampler = m_samplers[stage];
        const bool anisotropic = s.filter == DEVICE_FILTER_ANISOTROPIC;
        const bool linearMag = anisotropic || (s.filter & 0x4) != 0;
        const bool linearMin = anisotropic || (s.filter & 0x10) != 0;
        const bool linearMip = anisotropic || (s.filter & 0x1) != 0;
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        MinFilter& min = m_minFilters[stage];
        min.mipmapped = GLint(linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                        : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
        min.oneLevel = anisotropic ? min.mipmapped : GLint(linearMin ? GL_LINEAR : GL_NEAREST);
        ApplyMinFilter(stage);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.addressU == DEVICE_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.addressV == DEVICE_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, s.minLod);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, s.maxLod);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.lodBias);
        if (m_anisotropic) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? float(s.maxAnisotropy) : 1.0f);
    }

    // A texture of one level samples the same through a mip filter and
    // through its plain form, but llvmpipe works out a level of detail per
    // pixel for the mip filter: such textures draw with the plain one.
    void ApplyMinFilter(int32_t stage)
    {
        const MinFilter& min = m_minFilters[stage];
        glSamplerParameteri(m_samplers[stage], GL_TEXTURE_MIN_FILTER, min.boundOneLevel ? min.oneLevel : min.mipmapped);
    }

    void UploadConstants(int32_t slot, const void* data, int32_t bytes) override
    {
        glBindBuffer(GL_UNIFORM_BUFFER, m_constants[slot]);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, data);
        if (slot == DEVICE_CONSTANTS_PIXEL && bytes >= kAlphaTestSwitchOffset + 4)
            m_programSwitches = (m_programSwitches & kSwitchAffine) | PixelSwitches(data);
        if (slot == DEVICE_CONSTANTS_MATRICES && bytes >= kMatrixBlockFloats * 4) {
            std::memcpy(m_projected, static_cast<const float*>(data) + kProjectedFirstFloat, sizeof m_projected);
            m_programSwitches = (m_programSwitches & ~kSwitchAffine) | (m_software && KeepsUnitW(m_projected) ? kSwitchAffine : 0);
        }
    }

    // Whether the column-major matrix m gives every (x, y, z, 1) w = 1.
    static bool KeepsUnitW(const float* m) { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }

    static int32_t PixelSwitches(const void* block)
    {
        int32_t fog = 0, alphaTest = 0;
        std::memcpy(&fog, static_cast<const char*>(block) + kFogSwitchOffset, sizeof fog);
        std::memcpy(&alphaTest, static_cast<const char*>(block) + kAlphaTestSwitchOffset, sizeof alphaTest);
        return (fog != 0 ? kSwitchFog : 0) | (alphaTest != 0 ? kSwitchAlphaTest : 0);
    }

    uint32_t CreateVertexBuffer(int32_t bytes, bool dynamic) override
    {
        uint32_t handle = 1;
        while (handle < uint32_t(kMaxHandles) && m_buffers[handle] != 0) ++handle;
        if (handle == uint32_t(kMaxHandles)) return 0;
        m_bufferSizes[handle] = bytes;
        m_bufferDynamic[handle] = dynamic;
        glGenBuffers(1, &m_buffers[handle]);
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[handle]);
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        CheckError("glBufferData");
        return handle;
    }

    void DestroyVertexBuffer(uint32_t buffer) override
    {
        if (buffer == 0 || buffer >= uint32_t(kMaxHandles) || m_buffers[buffer] == 0) return;
        glDeleteBuffers(1, &m_buffers[buffer]);
        m_buffers[buffer] = 0;
    }

    void WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard) override
    {
        if (buffer == 0 || buffer >= uint32_t(kMaxHandles) || m_buffers[buffer] == 0) return;
        void* target = MapVertices(buffer, offset, bytes, discard);
        if (target == nullptr) return;
        std::memcpy(target, data, size_t(bytes));
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }

    void Draw(const DeviceDrawCall& call) override
    {
        if (call.buffer == 0 || call.buffer >= uint32_t(kMaxHandles) || m_buffers[call.buffer] == 0) return;
        PrepareDraw();
        BindAttributes(call);
        UseProgram(call);
        glDrawArrays(Topology(call.kind), 0, call.vertexCount);
        PassTimes_CountDraw();
        // A frozen buffer's triangles count as the batches' quads do.
        if (call.kind == 4) HandOverQuads(call.vertexCount / 6);
    }

    // A triangle list of quads goes up as four vertices a quad drawn through
    // the shared index list of its order: llvmpipe shades each vertex once,
    // two thirds of the vertices of the list as written.
    void DrawVertices(const DeviceDrawCall& call, const void* data, bool discard) override
    {
        const auto* from = static_cast<const uint8_t*>(data);
        const int32_t quads = call.vertexCount / 6;
        const bool quadList = call.kind == 4 && call.vertexCount != 0 && call.vertexCount % 6 == 0 && quads <= kMaxIndexedQuads;
        // Most lists that are not quads show it at their first quad: they
        // are not mapped and copied twice.
        if (!quadList || QuadOrders(from, size_t(call.stride)) == 0 || call.buffer == 0 || call.buffer >= uint32_t(kMaxHandles) ||
            m_buffers[call.buffer] == 0) {
            IGraphicsDevice::DrawVertices(call, data, discard);
            return;
        }
        auto* target = static_cast<uint8_t*>(MapVertices(call.buffer, call.byteOffset, quads * 4 * call.stride, discard));
        if (target == nullptr) return;
        const QuadListScan scan = call.stride == kTexturedStride ? ScanQuads<kTexturedStride, true>(from, target, call, quads)
                                                                : ScanQuads<0, true>(from, target, call, quads);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        if (scan.orders == 0) {
            IGraphicsDevice::DrawVertices(call, data, discard);
            return;
        }
        DrawIndexedQuads(call, scan, quads);
    }

    // Corners are the four vertices a quad goes up as, in the first order:
    // they are copied as they come.
    bool DrawQuads(const DeviceDrawCall& call, const void* corners, bool discard) override
    {
        const int32_t quads = call.vertexCount / 6;
        if (call.kind != 4 || quads > kMaxIndexedQuads || call.buffer == 0 || call.buffer >= uint32_t(kMaxHandles) || m_buffers[call.buffer] == 0)
            return false;
        auto* target = static_cast<uint8_t*>(MapVertices(call.buffer, call.byteOffset, quads * 4 * call.stride, discard));
        if (target == nullptr) return true;
        const auto* from = static_cast<const uint8_t*>(corners);
        const QuadListScan scan = call.stride == kTexturedStride ? ScanQuads<kTexturedStride, false>(from, target, call, quads)
                                                                : ScanQuads<0, false>(from, target, call, quads);
        glUnmapBuffer(GL_ARRAY_BUFFER);
        DrawIndexedQuads(call, scan, quads);
        return true;
    }

    // A software driver rasterises what it has gathered only when it is
    // flushed; handing each few thousand quads over lets its threads fill
    // pixels while this thread goes on, instead of all at the frame's end.
    void HandOverQuads(int32_t quads)
    {
        if (!m_software) return;
        m_quadsGathered += quads;
        if (m_quadsGathered < kQuadsPerHandOver) return;
        m_quadsGathered = 0;
        glFlush();
    }

    uint32_t CreateShader(int32_t stage, const void* code, int32_t bytes) override
    {
        if (code == nullptr || bytes < 8 || std::memcmp(code, "#version", 8) != 0) return 0;
        const uint32_t handle = FreeSlot(m_shaders);
        if (handle == 0) return 0;
        const char* text = static_cast<const char*>(code);
        const GLuint shader = glCreateShader(stage == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        if (stage == 0) {
            // The #version line stays first.
            const char* firstLine = static_cast<const char*>(std::memchr(text, '\n', size_t(bytes)));
            const GLint head = firstLine != nullptr ? GLint(firstLine - text + 1) : bytes;
            const char* parts[] = {text, kGameMainRename, text + head, kGameMainWrapper};
            const GLint lengths[] = {head, -1, bytes - head, -1};
            glShaderSource(shader, 4, parts, lengths);
        } else {
            const GLint length = bytes;
            glShaderSource(shader, 1, &text, &length);
        }
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            glDeleteShader(shader);
            return 0;
        }
        m_shaders[handle] = shader;
        return handle;
    }

    void DestroyShader(uint32_t shader) override
    {
        if (shader == 0 || shader >= uint32_t(kMaxHandles) || m_shaders[shader] == 0) return;
        glDeleteShader(m_shaders[shader]);
        m_shaders[shader] = 0;
    }

    uint32_t LinkProgram(uint32_t vertex, uint32_t pixel, const DeviceProgramBinding* blocks, int32_t blockCount,
                         const DeviceProgramBinding* samplers, int32_t samplerCount) override
    {
        if (vertex == 0 || vertex >= uint32_t(kMaxHandles) || pixel == 0 || pixel >= uint32_t(kMaxHandles)) return 0;
        if (m_shaders[vertex] == 0 || m_shaders[pixel] == 0) return 0;
        const uint32_t handle = FreeSlot(m_gamePrograms);
        if (handle == 0) return 0;
        const GLuint program = glCreateProgram();
        glAttachShader(program, m_shaders[vertex]);
        glAttachShader(program, m_shaders[pixel]);
        glLinkProgram(program);
        glDetachShader(program, m_shaders[vertex]);
        glDetachShader(program, m_shaders[pixel]);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            return 0;
        }
        for (int32_t i = 0; i < blockCount; ++i) {
            const GLuint index = glGetUniformBlockIndex(program, blocks[i].name);
            if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, GLuint(blocks[i].slot));
        }
        BindGuardBlock(program);
        glUseProgram(program);
        for (int32_t i = 0; i < samplerCount; ++i) {
            const GLint location = glGetUniformLocation(program, samplers[i].name);
            if (location >= 0) glUniform1i(location, samplers[i].slot);
        }
        m_gamePrograms[handle] = program;
        m_programInputs[handle] = ActiveInputs(program, m_inputLocations[handle]);
        return handle;
    }

    void DestroyProgram(uint32_t program) override
    {
        if (program == 0 || program >= uint32_t(kMaxHandles) || m_gamePrograms[program] == 0) return;
        glDeleteProgram(m_gamePrograms[program]);
        m_gamePrograms[program] = 0;
        m_programInputs[program] = 0;
    }

    uint32_t ProgramInputMask(uint32_t program) override
    {
        return program != 0 && program < uint32_t(kMaxHandles) ? m_programInputs[program] : 0;
    }

    uint32_t CreateConstantBuffer(int32_t bytes) override
    {
        const uint32_t handle = FreeSlot(m_uniformBuffers);
        if (handle == 0 || bytes <= 0) return 0;
        glGenBuffers(1, &m_uniformBuffers[handle]);
        glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffers[handle]);
        glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        m_uniformBufferSizes[handle] = bytes;
        return handle;
    }

    void DestroyConstantBuffer(uint32_t buffer) override
    {
        if (buffer == 0 || buffer >= uint32_t(kMaxHandles) || m_uniformBuffers[buffer] == 0) return;
        glDeleteBuffers(1, &m_uniformBuffers[buffer]);
        m_uniformBuffers[buffer] = 0;
    }

    void UpdateConstantBuffer(uint32_t buffer, const void* data, int32_t bytes) override
    {
        if (buffer == 0 || buffer >= uint32_t(kMaxHandles) || m_uniformBuffers[buffer] == 0) return;
        glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffers[buffer]);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, std::min(bytes, m_uniformBufferSizes[buffer]), data);
    }

    void BindConstantBuffer(int32_t binding, uint32_t buffer) override
    {
        if (buffer == 0 || buffer >= uint32_t(kMaxHandles) || m_uniformBuffers[buffer] == 0) return;
        glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(binding), m_uniformBuffers[buffer]);
        // A game shader's vertex buffers share bindings with the built-in
        // constants, which must be bound again before the next built-in draw.
        if (binding < DEVICE_CONSTANT_SLOTS) m_builtinBindingsLost = true;
    }

    void Finish() override
    {
        MakeWaitingColourClear();
        glFinish();
    }

private:
    template <size_t N> uint32_t FreeSlot(const GLuint (&table)[N])
    {
        for (uint32_t h = 1; h < uint32_t(N); ++h) {
            if (table[h] == 0) return h;
        }
        return 0;
    }

    // The signature of a program is its active inputs in location order
    // (the blob writer's rule): input i of a layout feeds the i-th of them,
    // wherever the text placed it. GL drops inputs the program never reads,
    // so that location can lie past i. Returns the mask of inputs 0..n-1.
    static uint32_t ActiveInputs(GLuint program, GLint (&locations)[DEVICE_MAX_ATTRIBUTES])
    {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
        uint32_t present = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program, GLuint(i), sizeof name, nullptr, &size, &type, name);
            const GLint location = glGetAttribLocation(program, name);
            if (location >= 0 && location < DEVICE_MAX_ATTRIBUTES) present |= 1u << location;
        }
        int32_t inputs = 0;
        for (GLint location = 0; location < DEVICE_MAX_ATTRIBUTES; ++location)
            if ((present & (1u << location)) != 0) locations[inputs++] = location;
        return (1u << inputs) - 1u;
    }

    // Room for bytes at offset of a vertex buffer, bound; unmap when written.
    void* MapVertices(uint32_t buffer, int32_t offset, int32_t bytes, bool discard)
    {
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[buffer]);
        // Orphaning is GL's discard; within a frame writes never overlap.
        // A software driver runs the vertex stage inside the draw call, so
        // the storage is free again once the draw returns: orphaning there
        // only allocates and clears new storage for every batch.
        if (discard && !m_software) glBufferData(GL_ARRAY_BUFFER, m_bufferSizes[buffer], nullptr, m_bufferDynamic[buffer] ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        return glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    }

    // Bit i set when the quad at v (six vertices of stride bytes) repeats
    // its vertices as kQuadOrders[i] names them.
    template <size_t kStride = 0> static uint32_t QuadOrders(const uint8_t* v, size_t stride)
    {
        if constexpr (kStride != 0) stride = kStride;
        const auto same = [&](int32_t a, int32_t b) {
            return std::memcmp(v + size_t(a) * stride, v + size_t(b) * stride, kStride != 0 ? kStride : stride) == 0;
        };
        uint32_t orders = 0;
        for (int32_t o = 0; o < kQuadOrderCount; ++o) {
            const QuadOrder& order = kQuadOrders[o];
            if (same(3, order.index[3]) && same(5, order.index[5])) orders |= 1u << o;
        }
        return orders;
    }

    // What one pass over quads finds while it writes each quad's four
    // vertices to target, each quad read once. kListed: they come as a
    // triangle list, six vertices a quad, of which 0, 1, 2 and 4 are written;
    // otherwise they come as those four, in the first order:
    // - the quad orders every quad follows (none: the list is no list of
    //   quads, and target holds what was written so far);
    // - whether every quad has one colour at its four corners and the draw
    //   may take it;
    // - on a software driver, runs of quads in m_runStarts and m_runCounts
    //   (0 when positions cannot be read here): llvmpipe clips a run of
    //   vertices through its slow primitive pipeline as soon as one of them
    //   lies outside the clip volume, the triangles wholly inside included,
    //   so the quads go as runs of those inside and of those reaching out,
    //   in their order, and only the latter take that way.
    // kStride is the vertex size when known at compile time, so that the
    // copies and comparisons of the common format are inlined.
    struct QuadListScan {
        uint32_t orders = 0;
        bool flatColour = false;
        int32_t runs = 0;
    };
    template <size_t kStride, bool kListed> QuadListScan ScanQuads(const uint8_t* from, uint8_t* target, const DeviceDrawCall& call, int32_t quads)
    {
        // A quad's corners are its vertices 0, 1, 2 and this one.
        constexpr size_t kQuadVertices = kListed ? 6 : 4;
        constexpr size_t kLastCorner = kListed ? 4 : 3;
        const size_t stride = kStride != 0 ? kStride : size_t(call.stride);
        const DeviceVertexAttribute& colour = call.attributes[DEVICE_ATTRIBUTE_COLOUR];
        const DeviceVertexAttribute& position = call.attributes[DEVICE_ATTRIBUTE_POSITION];
        const size_t colourAt = size_t(colour.offset);
        const bool clip = m_software && call.program == 0 && position.type == VERTEX_TYPE_FLOAT3;
        const ClipVolume volume = ProjectedClipVolume();
        QuadListScan scan;
        scan.orders = kListed ? (1u << kQuadOrderCount) - 1u : 1u;
        scan.flatColour = (m_programSwitches & kSwitchAffine) != 0 && call.pipeline != DEVICE_PIPELINE_NORMAL_LIT && colour.type == VERTEX_TYPE_COLOUR;
        bool runInside = false;
        for (int32_t q = 0; q < quads; ++q, from += kQuadVertices * stride) {
            if constexpr (kListed) {
                scan.orders &= QuadOrders<kStride>(from, stride);
                if (scan.orders == 0) return scan;
                std::memcpy(target, from, 3 * stride);
                std::memcpy(target + 3 * stride, from + 4 * stride, stride);
            } else {
                std::memcpy(target, from, 4 * stride);
            }
            target += 4 * stride;
            const uint8_t* const corner[4] = {from, from + stride, from + 2 * stride, from + kLastCorner * stride};
            if (scan.flatColour) scan.flatColour = OneColour(corner, colourAt);
            if (!clip) continue;
            const bool inside = InsideClipVolume(volume, corner, size_t(position.offset));
            if (scan.runs == 0 || inside != runInside) {
                m_runStarts[scan.runs] = reinterpret_cast<const void*>(intptr_t(q) * 6 * intptr_t(sizeof(uint16_t)));
                m_runCounts[scan.runs++] = 0;
                runInside = inside;
            }
            m_runCounts[scan.runs - 1] += 6;
        }
        return scan;
    }

    // The quads written as four vertices each, through the index list of the
    // first order the scan found them to follow.
    void DrawIndexedQuads(const DeviceDrawCall& call, const QuadListScan& scan, int32_t quads)
    {
        PrepareDraw();
        BindAttributes(call);
        UseProgram(call, scan.flatColour ? kSwitchFlatColour : 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices[std::countr_zero(scan.orders)]);
        if (scan.runs > 1)
            glMultiDrawElements(GL_TRIANGLES, m_runCounts, GL_UNSIGNED_SHORT, m_runStarts, scan.runs);
        else
            glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
        PassTimes_CountDraw();
        HandOverQuads(quads);
    }

    static uint32_t WordAt(const uint8_t* at)
    {
        uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    static float FloatAt(const uint8_t* at)
    {
        float value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    // Whether the four corners' colours (four bytes at offset in each) are
    // one: every difference from the first folded together, with no branch.
    static bool OneColour(const uint8_t* const (&corner)[4], size_t offset)
    {
        const uint32_t first = WordAt(corner[0] + offset);
        return ((first ^ WordAt(corner[1] + offset)) | (first ^ WordAt(corner[2] + offset)) | (first ^ WordAt(corner[3] + offset))) == 0;
    }

    // The four corners of a quad side by side, a lane each: the clip test
    // works out all four at once, each lane with the very operations, in the
    // same order, that one corner alone would take.
    using CornerLanes = float __attribute__((vector_size(16)));
    using CornerMask = int32_t __attribute__((vector_size(16)));

    static CornerLanes Magnitude(CornerLanes v) { return CornerLanes(CornerMask(v) & 0x7FFFFFFF); }

    // The projected matrix (column-major, as the built-in vertex stage
    // multiplies it) and the guard band's scale, each number in every lane,
    // taken once a draw.
    struct ClipVolume {
        CornerLanes m[16];
        CornerLanes guardScale;
    };
    ClipVolume ProjectedClipVolume() const
    {
        const auto lanes = [](float x) { return CornerLanes{x, x, x, x}; };
        ClipVolume volume;
        for (int32_t i = 0; i < 16; ++i) volume.m[i] = lanes(m_projected[i]);
        volume.guardScale = lanes(float(m_guardScale));
        return volume;
    }

    // Whether the four corners' positions (three floats at offset in each)
    // lie inside the clip volume, widened by the guard band.
    static bool InsideClipVolume(const ClipVolume& volume, const uint8_t* const (&corner)[4], size_t offset)
    {
        const auto axis = [&](size_t a) {
            const size_t at = offset + a * sizeof(float);
            return CornerLanes{FloatAt(corner[0] + at), FloatAt(corner[1] + at), FloatAt(corner[2] + at), FloatAt(corner[3] + at)};
        };
        const CornerLanes x = axis(0), y = axis(1), z = axis(2);
        const CornerLanes* m = volume.m;
        const auto row = [&](int32_t r) { return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]; };
        const CornerLanes cx = row(0), cy = row(1), cz = row(2), cw = row(3);
        const CornerLanes reach = cw * volume.guardScale;
        const CornerMask inside = (Magnitude(cx) <= reach) & (Magnitude(cy) <= reach) & (cz >= 0.0f) & (cz <= cw);
        return (inside[0] & inside[1] & inside[2] & inside[3]) != 0;
    }

    // The scale block every vertex stage reads: 1 until a viewport takes
    // the guard band.
    void CreateGuardBand()
    {
        const float unit[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        glGenBuffers(1, &m_guardBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, m_guardBuffer);
        glBufferData(GL_UNIFORM_BUFFER, sizeof unit, unit, GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, kGuardBinding, m_guardBuffer);
        std::memcpy(m_guardBlock, unit, sizeof unit);
        m_guardScale = 1;
        GLint bindings = 0;
        glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &bindings);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, m_maxViewport);
        if (epoxy_gl_version() >= 41 || epoxy_has_gl_extension("GL_ARB_viewport_array")) glGetFloatv(GL_VIEWPORT_BOUNDS_RANGE, m_viewportBounds);
        m_guardBand = m_software && bindings > kGuardBinding && m_viewportBounds[1] > 0.0f;
    }

    // The guard block for the viewport's scale and, while a point list is
    // drawn, the point shift in clip units of the viewport as GL has it
    // (NDC y runs up the target); written only when it changes.
    void WriteGuardBlock()
    {
        const float k = float(m_guardScale);
        const bool shift = m_shiftPoints && m_viewport.width > 0 && m_viewport.height > 0;
        const float block[4] = {1.0f / k, 1.0f / k, shift ? 2.0f * kPointShift / (float(m_viewport.width) * k) : 0.0f,
                                shift ? -2.0f * kPointShift / (float(m_viewport.height) * k) : 0.0f};
        if (std::memcmp(block, m_guardBlock, sizeof block) == 0) return;
        std::memcpy(m_guardBlock, block, sizeof block);
        glBindBuffer(GL_UNIFORM_BUFFER, m_guardBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
    }

    void ShiftPoints(bool points)
    {
        if (points == m_shiftPoints) return;
        m_shiftPoints = points;
        WriteGuardBlock();
    }

    void BindGuardBlock(GLuint program)
    {
        const GLuint index = glGetUniformBlockIndex(program, kGuardBlockName);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, kGuardBinding);
    }

    // The largest power of two (up to kMaxGuardScale) the viewport at x, y
    // (in GL's rows) can grow by about its centre within the driver's
    // limits; 1 without a guard band or for an odd size, whose centre no
    // whole viewport keeps.
    int32_t GuardScale(int32_t x, int32_t y, int32_t width, int32_t height) const
    {
        if (!m_guardBand || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return 1;
        int32_t k = 1;
        for (int32_t next = 2; next <= kMaxGuardScale; next *= 2) {
            const double growX = double(next - 1) * (width / 2), growY = double(next - 1) * (height / 2);
            const bool fits = double(width) * next <= m_maxViewport[0] && double(height) * next <= m_maxViewport[1] &&
                              x - growX >= m_viewportBounds[0] && y - growY >= m_viewportBounds[0] &&
                              x + width + growX <= m_viewportBounds[1] && y + height + growY <= m_viewportBounds[1];
            if (!fits) break;
            k = next;
        }
        return k;
    }

    // The element list of every quad order for the most quads a draw takes:
    // quad q's written vertex i (0, 1, 2, 4) is element 4q + (0, 1, 2, 3).
    void BuildQuadIndices()
    {
        auto* elements = static_cast<uint16_t*>(MEM_ALLOC(size_t(kMaxIndexedQuads) * 6 * sizeof(uint16_t)));
        glGenBuffers(kQuadOrderCount, m_quadIndices);
        for (int32_t o = 0; o < kQuadOrderCount; ++o) {
            for (int32_t q = 0; q < kMaxIndexedQuads; ++q) {
                for (int32_t k = 0; k < 6; ++k) {
                    const int32_t written = kQuadOrders[o].index[k];
                    elements[q * 6 + k] = uint16_t(q * 4 + (written == 4 ? 3 : written));
                }
            }
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_quadIndices[o]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(kMaxIndexedQuads) * 6 * GLsizeiptr(sizeof(uint16_t)), elements, GL_STATIC_DRAW);
        }
        MEM_FREE(elements);
    }

    // The attribute each location takes: a built-in pipeline's as the call
    // gives them, a game program's input i at that input's own location.
    void FedLocations(const DeviceDrawCall& call, DeviceVertexAttribute (&fed)[DEVICE_MAX_ATTRIBUTES]) const
    {
        const bool game = call.program != 0 && call.program < uint32_t(kMaxHandles) && m_gamePrograms[call.program] != 0;
        if (!game) {
            std::copy(std::begin(call.attributes), std::end(call.attributes), fed);
            return;
        }
        std::fill(std::begin(fed), std::end(fed), DeviceVertexAttribute{0, 0});
        const uint32_t inputs = m_programInputs[call.program];
        for (int32_t i = 0; i < DEVICE_MAX_ATTRIBUTES && (inputs & (1u << i)) != 0; ++i) fed[m_inputLocations[call.program][i]] = call.attributes[i];
    }

    void BindAttributes(const DeviceDrawCall& call)
    {
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[call.buffer]);
        DeviceVertexAttribute fed[DEVICE_MAX_ATTRIBUTES];
        FedLocations(call, fed);
        for (int32_t location = 0; location < DEVICE_MAX_ATTRIBUTES; ++location) {
            const DeviceVertexAttribute& a = fed[location];
            if (a.type == 0) {
                glDisableVertexAttribArray(GLuint(location));
                continue;
            }
            glEnableVertexAttribArray(GLuint(location));
            const void* at = reinterpret_cast<const void*>(intptr_t(call.byteOffset + a.offset));
            if (a.type >= 1 && a.type <= 4)
                glVertexAttribPointer(GLuint(location), a.type, GL_FLOAT, GL_FALSE, call.stride, at);
            else
                glVertexAttribPointer(GLuint(location), 4, GL_UNSIGNED_BYTE, a.type == 5 ? GL_TRUE : GL_FALSE, call.stride, at);
        }
        // Unfed inputs read (0, 0, 0, 1), as a missing Direct3D element does.
        if (fed[DEVICE_ATTRIBUTE_NORMAL].type == 0) glVertexAttrib4f(DEVICE_ATTRIBUTE_NORMAL, 0, 0, 0, 1);
        if (fed[DEVICE_ATTRIBUTE_TEXCOORD].type == 0) glVertexAttrib4f(DEVICE_ATTRIBUTE_TEXCOORD, 0, 0, 0, 1);
    }

    void UseProgram(const DeviceDrawCall& call, int32_t drawSwitches = 0)
    {
        ShiftPoints(Topology(call.kind) == GL_POINTS);
        if (call.program != 0 && call.program < uint32_t(kMaxHandles) && m_gamePrograms[call.program] != 0) {
            glUseProgram(m_gamePrograms[call.program]);
            return;
        }
        if (m_builtinBindingsLost) {
            for (int32_t slot = 0; slot < DEVICE_CONSTANT_SLOTS; ++slot) glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(slot), m_constants[slot]);
            m_builtinBindingsLost = false;
        }
        glUseProgram(BuiltinProgram(call.pipeline, m_programSwitches | drawSwitches));
    }

    GLuint BuiltinProgram(int32_t pipeline, int32_t switches)
    {
        GLuint& program = m_programs[pipeline][switches];
        // A variant that does not link draws with the whole program, which
        // reads the switches from the block instead; it is tried once.
        const uint64_t bit = uint64_t(1) << (pipeline * kSwitchSets + switches);
        if (program == 0 && (m_unlinkedVariants & bit) == 0) {
            program = LinkPipeline(pipeline, switches);
            if (program == 0) m_unlinkedVariants |= bit;
        }
        return program != 0 ? program : m_programs[pipeline][kAllSwitches];
    }

    // The overlay draws on the window's own framebuffer; the UI's renderer
    // keeps the rest of the GL state as it found it.
    void DrawOverlay()
    {
        if (s_overlay == nullptr || !PlatformOverlay_Start()) return;
        if (!m_overlayReady) m_overlayReady = ImGui_ImplOpenGL3_Init("#version 330 core");
        if (!m_overlayReady) return;
        ImGui_ImplOpenGL3_NewFrame();
        if (!PlatformOverlay_NewFrame()) return;
        ImGui::NewFrame();
        s_overlay();
        ImGui::Render();
        GLint framebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
    }

    bool Fail(const char* message)
    {
        g_OutputConsole.Output("%s", message);
        PlatformGL_DeleteContext(m_context);
        m_context = nullptr;
        return false;
    }

    uint32_t FreeHandle(const TextureRecord* records)
    {
        for (uint32_t h = 1; h < uint32_t(kMaxHandles); ++h) {
            if (records[h].texture == 0) return h;
        }
        return 0;
    }

    TextureRecord* Record(uint32_t texture)
    {
        if (texture == 0 || texture >= uint32_t(kMaxHandles) || m_textureRecords[texture].texture == 0) return nullptr;
        return &m_textureRecords[texture];
    }

    void MakeWaitingColourClear()
    {
        if (!m_waitingColourClear) return;
        m_waitingColourClear = false;
        ClearNow(kClearColour, m_waitingColour, 0.0f, 0);
    }

    // A draw about to be made: the clears it needs are made, and its
    // colour targets no longer hold a clear alone.
    void PrepareDraw()
    {
        MakeWaitingClears();
        for (uint32_t target : m_targets) {
            if (TextureRecord* r = Record(target)) r->clearOnly = false;
        }
    }

    // The bound colour targets cleared whole (ClearNow clears past the
    // scissor) to the colour given; a multisampled target's texture keeps
    // what its last resolve wrote.
    void MarkTargetsCleared(const float colour[4])
    {
        for (uint32_t target : m_targets) {
            TextureRecord* r = Record(target);
            if (r == nullptr || r->multisample != 0) continue;
            r->clearOnly = true;
            std::copy_n(colour, 4, r->clearColour);
        }
    }

    // What a draw about to be made needs of the clears still waiting: the
    // colour always, the depth and stencil when it tests either.
    void MakeWaitingClears()
    {
        MakeWaitingColourClear();
        TextureRecord* d = Record(m_depthTarget);
        if (d == nullptr || d->waitingPlanes == 0 || (!m_depthStencil.depthEnable && !m_depthStencil.stencilEnable)) return;
        ClearWaitingPlanes(d);
    }

    // The depth and stencil clear d keeps, made on the bound framebuffer.
    void ClearWaitingPlanes(TextureRecord* d)
    {
        const float unused[4] = {0, 0, 0, 0};
        ClearNow(d->waitingPlanes, unused, d->waitingDepth, d->waitingStencil);
        d->waitingPlanes = 0;
    }

    // A depth texture's clear still waiting, made before something other
    // than a draw sees its texels; on a framebuffer of its own when it is
    // not the bound depth target.
    void MakeWaitingDepth(TextureRecord* d)
    {
        if (d == nullptr || d->waitingPlanes == 0 || !IsDepthFormat(d->format)) return;
        const bool bound = d == Record(m_depthTarget);
        if (!bound) {
            if (m_readFramebuffer == 0) glGenFramebuffers(1, &m_readFramebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_readFramebuffer);
            glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, d->texture, 0);
            glDrawBuffer(GL_NONE);
        }
        ClearWaitingPlanes(d);
        if (bound) return;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_onWindow ? 0 : m_setFramebuffer);
    }

    // Rows from the top: only the window's framebuffer counts from the bottom.
    int32_t TargetY(int32_t y, int32_t height) { return m_onWindow ? WindowHeight() - y - height : y; }

    // Before the texels of a texture are taken, by a read or as a copy's
    // source: llvmpipe's own wait there is only for the queued work it
    // counts as writing the texture, and while a pass that samples the
    // texture is still held it can miss the passes drawing into it, so the
    // texels taken are those from before those draws. Every queued pass is
    // rasterised first.
    static void FinishQueuedPasses() { glFinish(); }

    bool ReadAttached(const TextureRecord* r, GLenum attachment, int32_t x, int32_t y, int32_t width, int32_t height, GLenum format, GLenum type,
                      void* out)
    {
        if (m_readFramebuffer == 0) glGenFramebuffers(1, &m_readFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, r->texture, 0);
        if (attachment == GL_COLOR_ATTACHMENT0) glReadBuffer(GL_COLOR_ATTACHMENT0);
        FinishQueuedPasses();
        glReadPixels(x, y, width, height, format, type, out);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_onWindow ? 0 : m_setFramebuffer);
        return glGetError() == GL_NO_ERROR;
    }

    int32_t WindowHeight()
    {
        int32_t width = 0;
        int32_t height = 0;
        PlatformWindow_GetClientSize(m_window, &width, &height);
        return height;
    }

    void ApplyBlendMasks()
    {
        const uint32_t m = m_blend.writeMask;
        glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    }

    void ApplyDepthStencilMasks()
    {
        glDepthMask(m_depthStencil.depthWrite ? GL_TRUE : GL_FALSE);
        glStencilMask(m_depthStencil.writeMask);
    }

    void CheckError(const char* call)
    {
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) GR_D3D_CheckHResult(kDeviceFailureBit | error, call, __FILE__, __LINE__);
    }

    GLuint Compile(GLenum kind, const char* const* parts, int count)
    {
        GLuint shader = glCreateShader(kind);
        glShaderSource(shader, count, parts, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024];
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            g_OutputConsole.Output("OpenGL shader: %s\n", log);
        }
        return shader;
    }

    GLuint Link(const char* vertexTail, const char* pixelBody, int32_t switches)
    {
        const char* outputs = (switches & kSwitchAffine) != 0 ? kAffineOutputs : kPerspectiveOutputs;
        const char* colour = (switches & kSwitchFlatColour) != 0 ? kFlatColour : kInterpolatedColour;
        const char* vs[] = {kShaderVersion, outputs, colour, kVertexShaderHead, vertexTail};
        const char* ps[] = {kShaderVersion, outputs, colour, kPixelShaderHead, pixelBody, (switches & kSwitchAlphaTest) != 0 ? kPixelAlphaTest : "",
                            (switches & kSwitchFog) != 0 ? kPixelFog : "", kPixelEnd};
        GLuint v = Compile(GL_VERTEX_SHADER, vs, int(std::size(vs)));
        GLuint p = Compile(GL_FRAGMENT_SHADER, ps, int(std::size(ps)));
        GLuint program = glCreateProgram();
        glAttachShader(program, v);
        glAttachShader(program, p);
        glLinkProgram(program);
        glDeleteShader(v);
        glDeleteShader(p);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024];
            glGetProgramInfoLog(program, sizeof log, nullptr, log);
            g_OutputConsole.Output("OpenGL program: %s\n", log);
            glDeleteProgram(program);
            return 0;
        }
        for (int32_t slot = 0; slot < DEVICE_CONSTANT_SLOTS; ++slot) {
            const GLuint index = glGetUniformBlockIndex(program, kBlockNames[slot]);
            if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, GLuint(slot));
        }
        BindGuardBlock(program);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "simpleTexture"), 0);
        return program;
    }

    GLuint LinkPipeline(int32_t pipeline, int32_t switches)
    {
        switch (pipeline) {
        case DEVICE_PIPELINE_COLOUR: return Link(kVertexColourTail, kPixelColourBody, switches);
        case DEVICE_PIPELINE_NORMAL_LIT: return Link(kVertexLitTail, kPixelTexturedBody, switches);
        default: return Link(kVertexColourTail, kPixelTexturedBody, switches);
        }
    }

    bool BuildPrograms()
    {
        m_unlinkedVariants = 0;
        for (int32_t pipeline = 0; pipeline < kPipelines; ++pipeline) {
            m_programs[pipeline][kAllSwitches] = LinkPipeline(pipeline, kAllSwitches);
            if (m_programs[pipeline][kAllSwitches] == 0) return false;
        }
        return true;
    }

    PlatformWindow* m_window = nullptr;
    void* m_context = nullptr;
    bool m_software = false;
    bool m_guardBand = false;
    int32_t m_guardScale = 1;
    bool m_shiftPoints = false;
    float m_guardBlock[4] = {};
    GLuint m_guardBuffer = 0;
    GLint m_maxViewport[2] = {};
    GLfloat m_viewportBounds[2] = {};
    struct Rect {
        int32_t x, y, width, height;
    };
    Rect m_viewport{};
    int32_t m_quadsGathered = 0; // since the software driver was last flushed
    char m_adapter[256] = "";
    char m_version[128] = "";
    bool m_overlayReady = false;
    bool m_anisotropic = false;
    GLint m_maxTexture = 0;
    GLint m_maxSamples = 0;
    int32_t m_interval = -1;
    GLuint m_vao = 0;
    GLuint m_constants[DEVICE_CONSTANT_SLOTS] = {};
    GLuint m_samplers[kStages] = {};
    // A stage's minification filter as its sampler state sets it, in its
    // mip form and its one-level form, and which the bound texture takes.
    struct MinFilter {
        GLint mipmapped = GL_NEAREST_MIPMAP_LINEAR; // GL's initial filter
        GLint oneLevel = GL_NEAREST;
        bool boundOneLevel = false;
    };
    MinFilter m_minFilters[kStages];
    static constexpr int32_t kPipelines = 4;
    GLuint m_programs[kPipelines][kSwitchSets] = {};
    int32_t m_programSwitches = kAllSwitches;
    uint64_t m_unlinkedVariants = 0; // a bit per pipeline and switch set
    static_assert(kPipelines * kSwitchSets <= 64, "a bit of m_unlinkedVariants per program");
    GLuint m_boundTextures[kStages] = {};
    uint32_t m_targets[4] = {};
    uint32_t m_depthTarget = 0;
    bool m_onWindow = true;
    // A colour clear of the bound targets not yet made (see Clear).
    bool m_waitingColourClear = false;
    float m_waitingColour[4] = {};
    GLuint m_setFramebuffer = 0;
    GLuint m_readFramebuffer = 0;
    DeviceBlendState m_blend{false, 2, 1, 1, 2, 1, 1, 15};
    DeviceDepthStencilState m_depthStencil{false, true, 4, false, 0xFF, 0xFF, 1, 1, 1, 8, 0};
    TextureRecord m_textureRecords[kMaxHandles] = {};
    GLuint m_buffers[kMaxHandles] = {};
    GLuint m_shaders[kMaxHandles] = {};
    GLuint m_gamePrograms[kMaxHandles] = {};
    uint32_t m_programInputs[kMaxHandles] = {};
    GLint m_inputLocations[kMaxHandles][DEVICE_MAX_ATTRIBUTES] = {};
    GLuint m_uniformBuffers[kMaxHandles] = {};
    int32_t m_uniformBufferSizes[kMaxHandles] = {};
    bool m_builtinBindingsLost = false;
    int32_t m_bufferSizes[kMaxHandles] = {};
    bool m_bufferDynamic[kMaxHandles] = {};
    GLuint m_quadIndices[kQuadOrderCount] = {};
    float m_projected[16] = {};
    GLsizei m_runCounts[kMaxIndexedQuads] = {};
    const void* m_runStarts[kMaxIndexedQuads] = {};
};

} // namespace

IGraphicsDevice* GraphicsDevice_CreateGL() { return new CGLDevice; }

void GraphicsDevice_SetOverlay(GraphicsOverlayBuilder builder) { s_overlay = builder; }
