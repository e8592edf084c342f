/*
 * Turns a pair of GLSL texts into two blobs. The upper half lays tables, names and program text
 * into one byte vector, reserving zero words and patching in counts and offsets once they are
 * known. The lower half links the texts on a hidden window's GL context and sorts what GL reports
 * about blocks, uniforms and attributes into tables per stage. Linker::Link makes its context
 * current first, then runs Compile, Reflect and Blob_Build in that order.
 */
#include "shaderblob/ShaderBlob.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace shaderblob {

namespace {

// Words are little-endian whatever the host's byte order. Offsets count from the blob's first
// byte, so Here() is directly the value a header field stores.
class Writer {
public:
    size_t Here() const { return m_bytes.size(); }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    // Overwrites a word and never grows the buffer, so callers must have reserved the four bytes
    // with U32(0).
    void Patch(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) m_bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = uint32_t(Here());
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return at;
    }
    void Align()
    {
        while (m_bytes.size() % 4 != 0) m_bytes.push_back(0);
    }
    std::vector<uint8_t> Take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
};

// Name offsets are patched once the texts follow the tables.
struct PendingName {
    size_t at;
    std::string text;
};

} // namespace

// Lays out header, tables, names, padding and program in that order. With one buffer and two
// variables, the buffer row starts at 52 and takes 20 bytes, the variable rows start at 72 and
// take 32 each, and the names follow at 136.
std::vector<uint8_t> Blob_Build(const Tables& t, const std::string& program)
{
    Writer w;
    std::vector<PendingName> names;
    // Thirteen zero words make the header. The words at 0, 16 and 40 are not patched below and
    // stay zero.
    for (int i = 0; i < 13; ++i) w.U32(0);
    w.Patch(4, uint32_t(t.buffers.size()));
    w.Patch(8, uint32_t(t.variables.size()));
    w.Patch(12, uint32_t(t.resources.size()));
    w.Patch(20, uint32_t(t.signature.size()));
    w.Patch(24, uint32_t(program.size()));
    // The position is noted before the zero word is written; in the other order the patch would
    // hit the word after it.
    auto name = [&](const std::string& text) {
        names.push_back({w.Here(), text});
        w.U32(0);
    };
    // An empty table gets offset 0, not the position where the next table begins.
    w.Patch(28, t.buffers.empty() ? 0 : uint32_t(w.Here()));
    for (const Buffer& b : t.buffers) {
        name(b.name);
        w.I32(b.slot), w.U32(0), w.U32(0), w.I32(b.size);
    }
    w.Patch(32, t.variables.empty() ? 0 : uint32_t(w.Here()));
    for (const Variable& v : t.variables) {
        name(v.name);
        w.I32(v.buffer), w.I32(v.offset), w.I32(v.size), w.I32(v.type), w.I32(v.columns), w.I32(v.rows), w.I32(v.elements);
    }
    w.Patch(36, t.resources.empty() ? 0 : uint32_t(w.Here()));
    for (const Resource& r : t.resources) {
        name(r.name);
        w.I32(r.slot), w.U32(0);
    }
    w.Patch(44, t.signature.empty() ? 0 : uint32_t(w.Here()));
    for (const SignatureEntry& s : t.signature) {
        name(s.semantic);
        w.I32(s.index), w.U32(0), w.U32(0), w.U32(0);
    }
    // Text appends the name first, then its offset goes into the row. A name used twice is stored
    // twice.
    for (const PendingName& n : names) w.Patch(n.at, w.Text(n.text));
    w.Align();
    // Read after the padding, so the offset is a multiple of 4, and before Take empties the
    // writer. The program gets no closing zero; its length is the word at 24.
    w.Patch(48, program.empty() ? 0 : uint32_t(w.Here()));
    std::vector<uint8_t> bytes = w.Take();
    bytes.insert(bytes.end(), program.begin(), program.end());
    return bytes;
}

namespace {

// On success the caller owns the shader. On failure the shader is deleted, error gets at most 2047
// characters of the log, and the result is 0.
GLuint Compile(GLenum kind, const std::string& text, std::string* error)
{
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = log;
    glDeleteShader(shader);
    return 0;
}

struct TypeInfo {
    int32_t type, columns, rows, bytes;
};

// The blob's type code, shape and size of one element of a GL type; type 0
// for samplers and anything else.
TypeInfo TypeOf(GLenum type, GLint matrixStride)
{
    switch (type) {
    case GL_FLOAT: return {3, 1, 1, 4};
    case GL_FLOAT_VEC2: return {3, 2, 1, 8};
    case GL_FLOAT_VEC3: return {3, 3, 1, 12};
    case GL_FLOAT_VEC4: return {3, 4, 1, 16};
    case GL_INT: return {2, 1, 1, 4};
    case GL_INT_VEC2: return {2, 2, 1, 8};
    case GL_INT_VEC3: return {2, 3, 1, 12};
    case GL_INT_VEC4: return {2, 4, 1, 16};
    case GL_BOOL: return {1, 1, 1, 4};
    // Matrix columns are padded to the stride GL reports: a mat3 with stride 16 takes 3 * 16 = 48
    // bytes, not 36.
    case GL_FLOAT_MAT2: return {5, 2, 2, 2 * matrixStride};
    case GL_FLOAT_MAT3: return {5, 3, 3, 3 * matrixStride};
    case GL_FLOAT_MAT4: return {5, 4, 4, 4 * matrixStride};
    default: return {0, 0, 0, 0};
    }
}

bool IsSampler(GLenum type) { return type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE || type == GL_SAMPLER_3D; }

// Takes off one trailing digit at most and matches the rest exactly: in_TextureCoord1 gives
// TEXCOORD 1, in_Colour gives COLOR 0, and an unlisted uv2 gives TEXCOORD 2.
SignatureEntry SemanticOf(const std::string& name)
{
    static const struct {
        const char* variable;
        const char* semantic;
    } kRule[] = {{"in_Position", "POSITION"}, {"in_Colour", "COLOR"}, {"in_Normal", "NORMAL"}, {"in_TextureCoord", "TEXCOORD"}};
    std::string base = name;
    int32_t index = 0;
    if (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back()))) {
        index = base.back() - '0';
        base.pop_back();
    }
    for (const auto& row : kRule) {
        if (base == row.variable) return {row.semantic, index};
    }
    return {"TEXCOORD", index};
}

// Needs a linked program and a current context. Blocks are read before uniforms, because a uniform
// finds its tables and buffer index through the entry its block left in where.
void Reflect(GLuint program, Tables* vertex, Tables* pixel)
{
    GLint blocks = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    // Per GL block: which blob and which buffer index inside it.
    std::vector<std::pair<Tables*, int32_t>> where(size_t(std::max(blocks, 0)));
    for (GLint b = 0; b < blocks; ++b) {
        char name[256] = {};
        glGetActiveUniformBlockName(program, GLuint(b), sizeof name, nullptr, name);
        GLint size = 0;
        GLint byVertex = 0;
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        glGetActiveUniformBlockiv(program, GLuint(b), GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER, &byVertex);
        Tables* t = byVertex ? vertex : pixel;
        where[size_t(b)] = {t, int32_t(t->buffers.size())};
        t->buffers.push_back({name, int32_t(t->buffers.size()), size});
    }
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint u = 0; u < uniforms; ++u) {
        char name[256] = {};
        GLint count = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(u), sizeof name, nullptr, &count, &type, name);
        const GLuint index = GLuint(u);
        GLint block = -1, offset = 0, arrayStride = 0, matrixStride = 0;
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
        glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
        std::string text = name;
        // GL reports an array uniform under its first element's name, such as "weights[0]"; the
        // suffix marks it as an array and is cut from the stored name.
        const bool array = text.size() > 3 && text.compare(text.size() - 3, 3, "[0]") == 0;
        if (array) text.resize(text.size() - 3);
        // Block -1 means a uniform outside any block. Samplers among these become resources, and
        // the others get no table row.
        if (block < 0) {
            if (IsSampler(type)) pixel->resources.push_back({text, int32_t(pixel->resources.size())});
            continue;
        }
        const TypeInfo info = TypeOf(type, matrixStride);
        const int32_t elements = array ? count : 0;
        // The last element counts without its padding: a float[3] with stride 16 takes 2 * 16 + 4
        // = 36 bytes.
        const int32_t size = elements > 0 ? (elements - 1) * arrayStride + info.bytes : info.bytes;
        Tables* t = where[size_t(block)].first;
        t->variables.push_back({text, where[size_t(block)].second, offset, size, info.type, info.columns, info.rows, elements});
    }
    GLint inputs = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &inputs);
    std::vector<std::pair<GLint, std::string>> byLocation;
    for (GLint a = 0; a < inputs; ++a) {
        char name[256] = {};
        GLint count = 0;
        GLenum type = 0;
        glGetActiveAttrib(program, GLuint(a), sizeof name, nullptr, &count, &type, name);
        const GLint location = glGetAttribLocation(program, name);
        // Built-in inputs such as gl_VertexID have location -1 and stay out of the signature.
        if (location >= 0) byLocation.push_back({location, name});
    }
    // GL promises no order for active attributes, so sorting by location keeps the signature
    // stable.
    std::sort(byLocation.begin(), byLocation.end());
    for (const auto& input : byLocation) vertex->signature.push_back(SemanticOf(input.second));
}

} // namespace

// An offscreen window and context, made once for every link of a linker:
// making one takes a tenth of a second on a software renderer, more than
// most links.
class Linker::Context {
public:
    // A step that fails ends the setup with m_context still null, which surfaces later as
    // MakeCurrent returning false.
    Context()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        m_video = true;
        // SDL uses these attributes when it creates the window and context, so they must be set
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        m_window = SDL_CreateWindow("shaderblob", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_window != nullptr) m_context = SDL_GL_CreateContext(m_window);
    }
    // Undoes the constructor in reverse. SDL counts subsystem inits, so m_video keeps a failed
    // init from being matched by a quit.
    ~Context()
    {
        if (m_context != nullptr) SDL_GL_DeleteContext(m_context);
        if (m_window != nullptr) SDL_DestroyWindow(m_window);
        if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    // Another linker's context may have been current since the last link.
    bool MakeCurrent() const { return m_context != nullptr && SDL_GL_MakeCurrent(m_window, m_context) == 0; }

private:
    bool m_video = false;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

Linker::Linker() : m_context(std::make_unique<Context>()) {}

// Defined here because the header only declares Context, and unique_ptr needs the complete type to
// delete it.
Linker::~Linker() = default;

// Writes out only on success. Each path deletes the GL objects it made, so the linker can be used
// again after a failed link.
bool Linker::Link(const std::string& vertexText, const std::string& pixelText, Pair* out, std::string* error)
{
    if (!m_context->MakeCurrent()) {
        *error = std::string("no GL context: ") + SDL_GetError();
        return false;
    }
    const GLuint v = Compile(GL_VERTEX_SHADER, vertexText, error);
    if (v == 0) return false;
    const GLuint p = Compile(GL_FRAGMENT_SHADER, pixelText, error);
    if (p == 0) {
        glDeleteShader(v);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, p);
    glLinkProgram(program);
    // While attached, the shaders are only marked for deletion and go away with the program, so
    // the paths below need to delete the program alone.
    glDeleteShader(v);
    glDeleteShader(p);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        *error = log;
        glDeleteProgram(program);
        return false;
    }
    Tables vertex;
    Tables pixel;
    Reflect(program, &vertex, &pixel);
    glDeleteProgram(program);
    out->vertex = Blob_Build(vertex, vertexText);
    out->pixel = Blob_Build(pixel, pixelText);
    return true;
}

bool Blob_FromGLSL(const std::string& vertexText, const std::string& pixelText, Pair* out, std::string* error)
{
    return Linker().Link(vertexText, pixelText, out, error);
}

} // namespace shaderblob
