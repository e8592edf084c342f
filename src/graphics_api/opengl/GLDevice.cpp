// The OpenGL back end of the graphics device: a 3.3 core context over the
// SDL window, with ARB_clip_control so render targets keep an upper-left
// origin and 0..1 depth; only drawing into the window's framebuffer uses
// GL's own lower-left origin, which shows the screen copy upright.
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxHandles = 4096;
constexpr int32_t kStages = 8;

// The built-in shaders: std140 blocks laid out as the fixed-pipeline
// constants (pixel constants as eight scalars, since a vec3 at offset 4 is
// not std140).
const char* kVertexShaderHead = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 2) in vec3 in_Normal;
layout(location = 3) in vec2 in_TextureCoord;
layout(std140) uniform ModelViewProjectionConstantBuffer { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };
layout(std140) uniform MaterialConstantBuffer { int lightingenable; int fogenable; float fogstart; float rcpfogrange; };
layout(std140) uniform LightingConstantBuffer { vec4 ambientcol; vec4 m_dirlights[16]; vec4 m_pointlights[16]; };
out vec4 v_Colour;
out vec2 v_TextureCoord;
out float v_Fog;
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
    float depth = (worldviewmat * vec4(in_Position, 1.0)).z;
    v_Fog = fogenable != 0 ? clamp((depth - fogstart) * rcpfogrange, 0.0, 1.0) : 0.0;
    v_TextureCoord = in_TextureCoord;
)";
const char* kVertexColourTail = "    v_Colour = in_Colour;\n}\n";
const char* kVertexLitTail = "    v_Colour = lightingenable != 0 ? Lit(in_Colour) : in_Colour;\n}\n";

const char* kPixelShaderHead = R"(#version 330 core
layout(std140) uniform PixelMaterialConstantBuffer { int pixelfogenable; float fogr; float fogg; float fogb; int alphatestenable; float alpharef; float pad0; float pad1; };
uniform sampler2D simpleTexture;
in vec4 v_Colour;
in vec2 v_TextureCoord;
in float v_Fog;
out vec4 o_Colour;
void main()
{
)";
const char* kPixelColourBody = "    vec4 c = v_Colour;\n";
const char* kPixelTexturedBody = "    vec4 c = v_Colour * texture(simpleTexture, v_TextureCoord);\n";
const char* kPixelTail = R"(    if (alphatestenable != 0 && c.a <= alpharef) discard;
    if (pixelfogenable != 0) c.rgb = mix(c.rgb, vec3(fogr, fogg, fogb), v_Fog);
    o_Colour = c;
}
)";

const char* kBlockNames[DEVICE_CONSTANT_SLOTS] = {"ModelViewProjectionConstantBuffer", "MaterialConstantBuffer", "LightingConstantBuffer",
                                                  "PixelMaterialConstantBuffer"};
const int32_t kBlockSizes[DEVICE_CONSTANT_SLOTS] = {192, 16, 528, 32};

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

struct TextureRecord {
    GLuint texture;
    GLuint depth;
    GLuint framebuffer;
    int32_t width, height;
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
        glGenSamplers(kStages, m_samplers);
        for (int32_t s = 0; s < kStages; ++s) glBindSampler(GLuint(s), m_samplers[s]);
        if (!BuildPrograms()) return Fail("OpenGL: the built-in shaders did not build\n");
        // Clockwise on screen is front. Under the upper-left origin GL's
        // facing follows the rows as drawn, so clockwise stays clockwise
        // (settled by the cull-mode fixture).
        glFrontFace(GL_CW);
        glEnable(GL_SCISSOR_TEST);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        m_anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
        return true;
    }

    void Release() override
    {
        if (m_context == nullptr) return;
        for (int32_t h = 1; h < kMaxHandles; ++h) {
            DestroyTexture(uint32_t(h));
            DestroyVertexBuffer(uint32_t(h));
        }
        for (GLuint program : m_programs) glDeleteProgram(program);
        glDeleteSamplers(kStages, m_samplers);
        glDeleteBuffers(DEVICE_CONSTANT_SLOTS, m_constants);
        glDeleteVertexArrays(1, &m_vao);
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
    void Present() override { PlatformGL_SwapWindow(m_window); }
    void ShowWindow() override { PlatformWindow_Show(m_window); }
    bool IsMinimised() override { return PlatformWindow_IsMinimised(m_window); }
    float RefreshRate() override { return PlatformWindow_GetRefreshRate(m_window); }
    int32_t DisplayIndex() override { return PlatformWindow_GetDisplayIndex(m_window); }

    uint32_t CreateTexture(int32_t width, int32_t height, const void* pixels, bool renderTarget) override
    {
        const uint32_t handle = FreeHandle(m_textureRecords);
        if (handle == 0) return 0;
        TextureRecord& r = m_textureRecords[handle];
        r = TextureRecord{0, 0, 0, width, height};
        glGenTextures(1, &r.texture);
        glBindTexture(GL_TEXTURE_2D, r.texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (renderTarget) {
            glGenRenderbuffers(1, &r.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, r.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
            glGenFramebuffers(1, &r.framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.texture, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, r.depth);
            glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebuffer());
        }
        glBindTexture(GL_TEXTURE_2D, m_boundTextures[0]);
        CheckError("GR_D3D_Device->CreateTexture2D");
        return handle;
    }

    void DestroyTexture(uint32_t texture) override
    {
        if (texture == 0 || texture >= uint32_t(kMaxHandles) || m_textureRecords[texture].texture == 0) return;
        TextureRecord& r = m_textureRecords[texture];
        if (m_target == texture) SetRenderTarget(0);
        for (GLuint& bound : m_boundTextures) {
            if (bound == r.texture) bound = 0;
        }
        glDeleteFramebuffers(1, &r.framebuffer);
        glDeleteRenderbuffers(1, &r.depth);
        glDeleteTextures(1, &r.texture);
        r = TextureRecord{};
    }

    void BindTexture(int32_t stage, uint32_t texture) override
    {
        const GLuint name = texture < uint32_t(kMaxHandles) ? m_textureRecords[texture].texture : 0;
        m_boundTextures[stage] = name;
        glActiveTexture(GL_TEXTURE0 + GLenum(stage));
        glBindTexture(GL_TEXTURE_2D, name);
        glActiveTexture(GL_TEXTURE0);
    }

    void SetRenderTarget(uint32_t texture) override
    {
        m_target = texture < uint32_t(kMaxHandles) && m_textureRecords[texture].framebuffer != 0 ? texture : 0;
        glBindFramebuffer(GL_FRAMEBUFFER, CurrentFramebuffer());
        glClipControl(m_target == 0 ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    }

    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        // Rows from the top: the window's framebuffer counts from the bottom.
        const int32_t glY = m_target == 0 ? WindowHeight() - y - height : y;
        glViewport(x, glY, width, height);
        glScissor(x, glY, width, height);
    }

    void Clear(uint32_t flags, const float colour[4], float depth, uint8_t stencil) override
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

    bool ReadPixels(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, void* out) override
    {
        const GLuint framebuffer = texture != 0 && texture < uint32_t(kMaxHandles) ? m_textureRecords[texture].framebuffer : 0;
        if (texture != 0 && framebuffer == 0) return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentFramebuffer());
        return glGetError() == GL_NO_ERROR;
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
        const GLenum minFilter = linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                           : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.addressU == DEVICE_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.addressV == DEVICE_ADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, s.minLod);
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, s.maxLod);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.lodBias);
        if (m_anisotropic) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropic ? float(s.maxAnisotropy) : 1.0f);
    }

    void UploadConstants(int32_t slot, const void* data, int32_t bytes) override
    {
        glBindBuffer(GL_UNIFORM_BUFFER, m_constants[slot]);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, data);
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
        CheckError("GR_D3D_Device->CreateBuffer");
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
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[buffer]);
        // Orphaning is GL's discard; within a frame writes never overlap.
        if (discard) glBufferData(GL_ARRAY_BUFFER, m_bufferSizes[buffer], nullptr, m_bufferDynamic[buffer] ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (target == nullptr) return;
        std::memcpy(target, data, size_t(bytes));
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }

    void Draw(const DeviceDrawCall& call) override
    {
        if (call.buffer == 0 || call.buffer >= uint32_t(kMaxHandles) || m_buffers[call.buffer] == 0) return;
        glBindBuffer(GL_ARRAY_BUFFER, m_buffers[call.buffer]);
        for (int32_t location = 0; location < DEVICE_ATTRIBUTE_COUNT; ++location) {
            const DeviceVertexAttribute& a = call.attributes[location];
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
        if (call.attributes[DEVICE_ATTRIBUTE_NORMAL].type == 0) glVertexAttrib4f(DEVICE_ATTRIBUTE_NORMAL, 0, 0, 0, 1);
        if (call.attributes[DEVICE_ATTRIBUTE_TEXCOORD].type == 0) glVertexAttrib4f(DEVICE_ATTRIBUTE_TEXCOORD, 0, 0, 0, 1);
        glUseProgram(m_programs[call.pipeline]);
        glDrawArrays(Topology(call.kind), 0, call.vertexCount);
    }

    void Finish() override { glFinish(); }

private:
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

    GLuint CurrentFramebuffer() const { return m_target != 0 ? m_textureRecords[m_target].framebuffer : 0; }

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
        if (error != GL_NO_ERROR) GR_D3D_CheckHResult(0x80000000u | error, call, __FILE__, __LINE__);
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

    GLuint Link(const char* vertexTail, const char* pixelBody)
    {
        const char* vs[] = {kVertexShaderHead, vertexTail};
        const char* ps[] = {kPixelShaderHead, pixelBody, kPixelTail};
        GLuint v = Compile(GL_VERTEX_SHADER, vs, 2);
        GLuint p = Compile(GL_FRAGMENT_SHADER, ps, 3);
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
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "simpleTexture"), 0);
        return program;
    }

    bool BuildPrograms()
    {
        m_programs[DEVICE_PIPELINE_COLOUR] = Link(kVertexColourTail, kPixelColourBody);
        m_programs[DEVICE_PIPELINE_TEXTURED] = Link(kVertexColourTail, kPixelTexturedBody);
        m_programs[DEVICE_PIPELINE_NORMAL] = Link(kVertexColourTail, kPixelTexturedBody);
        m_programs[DEVICE_PIPELINE_NORMAL_LIT] = Link(kVertexLitTail, kPixelTexturedBody);
        for (GLuint program : m_programs) {
            if (program == 0) return false;
        }
        return true;
    }

    PlatformWindow* m_window = nullptr;
    void* m_context = nullptr;
    bool m_software = false;
    bool m_anisotropic = false;
    GLint m_maxTexture = 0;
    GLint m_maxSamples = 0;
    int32_t m_interval = -1;
    GLuint m_vao = 0;
    GLuint m_constants[DEVICE_CONSTANT_SLOTS] = {};
    GLuint m_samplers[kStages] = {};
    GLuint m_programs[4] = {};
    GLuint m_boundTextures[kStages] = {};
    uint32_t m_target = 0;
    DeviceBlendState m_blend{false, 2, 1, 1, 2, 1, 1, 15};
    DeviceDepthStencilState m_depthStencil{false, true, 4, false, 0xFF, 0xFF, 1, 1, 1, 8, 0};
    TextureRecord m_textureRecords[kMaxHandles] = {};
    GLuint m_buffers[kMaxHandles] = {};
    int32_t m_bufferSizes[kMaxHandles] = {};
    bool m_bufferDynamic[kMaxHandles] = {};
};

} // namespace

IGraphicsDevice* GraphicsDevice_CreateGL() { return new CGLDevice; }
