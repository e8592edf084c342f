// The driver's own floor for the smoke text's draw, with nothing of the
// engine: ten clouds of 312 x 16 one-pixel quads (the layout the game's
// frozen buffers hold for a 39-letter line of box glyphs, 32-byte vertices
// of position, colour, texcoord and two custom floats) drawn from static
// buffers on a plain OpenGL 3.3 core context with a trivial shader, then
// glFinish. Each benchmark is one way of calling the driver, so that what it
// measures is the driver's setup and binning of the 100,000 triangles, not
// one way of handing them over; with every face culled the triangles stop
// before setup, which leaves the vertex work alone, and the game's own smoke
// shader (read from game/shaders) shows what its vertex program adds. Run it
// pinned, with LP_NUM_THREADS set or not, beside BM_SmokeTextDraw.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FloorGL.h"

namespace {

constexpr int kWidth = 720, kHeight = 405;
constexpr int kClouds = 10;
constexpr int kColumns = 312, kRows = 16;
constexpr int kQuadsPerCloud = kColumns * kRows;
constexpr int kVerticesPerCloud = 6 * kQuadsPerCloud;

// As the game's format lays a vertex out: position 3d, colour, texcoord,
// two floats.
struct GameVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
    float r1, r2;
};
static_assert(sizeof(GameVertex) == 32);

// Where the bench room places cloud i (its instance's x and y).
float CloudX(int i) { return float(60 + 60 * (i % 5)); }
float CloudY(int i) { return float(100 + 150 * (i / 5)); }

// The quad corners in the order the smoke text writes them: two triangles,
// top-left, top-right, bottom-left, then top-right, bottom-right,
// bottom-left. The cloud is centred on its instance, as the world matrix
// places it; here the offset is added in, so the shader needs no matrix.
constexpr int kCornerX[6] = {0, 1, 0, 1, 1, 0};
constexpr int kCornerY[6] = {0, 0, 1, 0, 1, 1};

std::vector<GameVertex> CloudVertices()
{
    std::vector<GameVertex> out;
    out.reserve(size_t(kClouds) * kVerticesPerCloud);
    uint32_t seed = 1;
    for (int cloud = 0; cloud < kClouds; ++cloud) {
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kColumns; ++col) {
                seed = seed * 1664525u + 1013904223u;
                const float r1 = float(seed >> 8) / float(1 << 24);
                const float r2 = float((seed * 7u) >> 8) / float(1 << 24);
                const float px = CloudX(cloud) + float(col - kColumns / 2), py = CloudY(cloud) + float(row - kRows / 2);
                for (int k = 0; k < 6; ++k)
                    out.push_back({px + float(kCornerX[k]), py + float(kCornerY[k]), 0, 0xFFFFFFFFu, float(kCornerX[k]), float(kCornerY[k]), r1, r2});
            }
        }
    }
    return out;
}

// The same quads indexed: four corners each, six indices.
struct Indexed {
    std::vector<GameVertex> vertices;
    std::vector<uint32_t> indices;
};
Indexed IndexedVertices(const std::vector<GameVertex>& list)
{
    Indexed out;
    for (size_t quad = 0; quad * 6 < list.size(); ++quad) {
        const auto base = uint32_t(out.vertices.size());
        // top-left, top-right, bottom-left, bottom-right
        for (size_t k : {0, 1, 2, 4}) out.vertices.push_back(list[quad * 6 + k]);
        for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) out.indices.push_back(base + i);
    }
    return out;
}

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
layout(location = 3) in vec2 in_TextureCoord;
layout(location = 4) in vec2 in_TextureCoord1;
uniform int u_attributes;
out vec4 v_colour;
void main()
{
    v_colour = u_attributes == 4 ? in_Colour * vec4(in_TextureCoord, in_TextureCoord1) : vec4(1.0);
    gl_Position = vec4(in_Position.x / 360.0 - 1.0, 1.0 - in_Position.y / 202.5, in_Position.z, 1.0);
}
)";
const char* kFragmentShader = R"(#version 330 core
in vec4 v_colour;
out vec4 o_Colour;
void main() { o_Colour = v_colour; }
)";

// The window, context, program, a 720 x 405 RGBA8 target and the buffers,
// made once for every benchmark.
struct Device {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint trivialProgram = 0, smokeProgram = 0, framebuffer = 0;
    GLint attributesUniform = -1;
    GLuint listVao = 0, positionVao = 0, indexedVao = 0;
    GLuint listBuffer = 0, positionBuffer = 0, indexedBuffer = 0, indexBuffer = 0;
    GLsizei listVertices = 0, indexCount = 0;
};
Device* s_device = nullptr;

// The game's four attributes over a buffer of GameVertex, at the locations
// its shaders declare.
void GameAttributes()
{
    const auto stride = GLsizei(sizeof(GameVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GameVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GameVertex, colour)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GameVertex, u)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(GameVertex, r1)));
}

GLuint StaticBuffer(GLenum target, const void* data, size_t bytes)
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    return buffer;
}

void MakeBuffers(Device& d)
{
    const std::vector<GameVertex> list = CloudVertices();
    d.listVertices = GLsizei(list.size());
    glGenVertexArrays(1, &d.listVao);
    glBindVertexArray(d.listVao);
    d.listBuffer = StaticBuffer(GL_ARRAY_BUFFER, list.data(), list.size() * sizeof(GameVertex));
    GameAttributes();

    std::vector<float> positions;
    for (const GameVertex& v : list) positions.insert(positions.end(), {v.x, v.y, v.z});
    glGenVertexArrays(1, &d.positionVao);
    glBindVertexArray(d.positionVao);
    d.positionBuffer = StaticBuffer(GL_ARRAY_BUFFER, positions.data(), positions.size() * sizeof(float));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);

    const Indexed indexed = IndexedVertices(list);
    d.indexCount = GLsizei(indexed.indices.size());
    glGenVertexArrays(1, &d.indexedVao);
    glBindVertexArray(d.indexedVao);
    d.indexedBuffer = StaticBuffer(GL_ARRAY_BUFFER, indexed.vertices.data(), indexed.vertices.size() * sizeof(GameVertex));
    GameAttributes();
    d.indexBuffer = StaticBuffer(GL_ELEMENT_ARRAY_BUFFER, indexed.indices.data(), indexed.indices.size() * sizeof(uint32_t));
    glBindVertexArray(0);
}

void MakeTarget(Device& d)
{
    d.framebuffer = floorgl::RgbaTarget(kWidth, kHeight).framebuffer;
    glViewport(0, 0, kWidth, kHeight);
}

std::string SourceFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in) floorgl::Fail("cannot read ", path.c_str());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game's smoke program at rest (no time, nothing dissolved), its last
// matrix the room's 720 x 405 projection (a row vector times the matrix, so
// each column gives one coordinate), sampling a white pixel.
GLuint SmokeProgram()
{
    const std::string vertex = SourceFile(std::string(GAME_SHADERS_DIR) + "/shd_55_smoke_text.vert");
    const std::string fragment = SourceFile(std::string(GAME_SHADERS_DIR) + "/shd_55_smoke_text.frag");
    const GLuint program = floorgl::Link(vertex.c_str(), fragment.c_str());
    float constants[5 * 16 + 4] = {};
    const float projection[16] = {2.0f / kWidth, 0, 0, -1, 0, -2.0f / kHeight, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) constants[4 * 16 + i] = projection[i];
    GLuint block = 0;
    glGenBuffers(1, &block);
    glBindBuffer(GL_UNIFORM_BUFFER, block);
    glBufferData(GL_UNIFORM_BUFFER, sizeof constants, constants, GL_STATIC_DRAW);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "VertexConstants"), 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, block);
    GLuint texture = 0;
    const uint32_t white = 0xFFFFFFFFu;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "qn_BaseTexture"), 1);
    return program;
}

Device* Open()
{
    floorgl::StartVideo();
    auto* d = new Device;
    d->window = floorgl::HiddenWindow(kWidth, kHeight);
    d->context = floorgl::CoreContext(d->window);
    d->trivialProgram = floorgl::Link(kVertexShader, kFragmentShader);
    d->attributesUniform = glGetUniformLocation(d->trivialProgram, "u_attributes");
    // The target first: binding its texture after the smoke program's
    // white texel would replace that texel on the unit the program samples.
    MakeTarget(*d);
    d->smokeProgram = SmokeProgram();
    MakeBuffers(*d);
    return d;
}

Device& TheDevice()
{
    if (s_device == nullptr) s_device = Open();
    return *s_device;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The triangles as the game's list, as positions alone, or indexed (four
// corners a quad); drawn cloud by cloud or in one call.
enum class Layout { Listed, PositionOnly, Indexed };
struct Call {
    Layout layout;
    bool perCloud;
};
// Blended as the game draws, opaque, or every face culled (nothing drawn).
enum class Fill { Blend, Opaque, Culled };
enum class Program { Trivial, Smoke };

struct Variant {
    Call call;
    Fill fill;
    Program program;
};

void Draw(const Device& d, Call call)
{
    glBindVertexArray(call.layout == Layout::Indexed ? d.indexedVao : call.layout == Layout::PositionOnly ? d.positionVao : d.listVao);
    const int pieces = call.perCloud ? kClouds : 1;
    const GLsizei count = call.perCloud ? kVerticesPerCloud : d.listVertices; // as many indices as listed vertices
    for (int i = 0; i < pieces; ++i) {
        if (call.layout == Layout::Indexed)
            glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<void*>(sizeof(uint32_t) * size_t(i) * size_t(count)));
        else
            glDrawArrays(GL_TRIANGLES, i * count, count);
    }
}

bool UsesGameAttributes(Call call) { return call.layout != Layout::PositionOnly; }

// Pixels the frame covered, so that a variant drawing nothing shows.
int64_t CoveredPixels()
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int64_t covered = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) covered += pixels[i] != 0;
    return covered;
}

void SetFill(Fill fill)
{
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (fill == Fill::Blend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else if (fill == Fill::Culled) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
    }
}

void BM_FloorDraw(benchmark::State& state, Variant variant)
{
    Device& d = TheDevice();
    if (variant.program == Program::Smoke) {
        glUseProgram(d.smokeProgram);
    } else {
        glUseProgram(d.trivialProgram);
        glUniform1i(d.attributesUniform, UsesGameAttributes(variant.call) ? 4 : 1);
    }
    SetFill(variant.fill);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    double callingThread = 0;
    for (auto _ : state) {
        const double start = ThreadSeconds();
        Draw(d, variant.call);
        glFinish();
        callingThread += ThreadSeconds() - start;
    }
    state.counters["calling_thread_ms"] = benchmark::Counter(callingThread * 1e3 / double(state.iterations()));
    const int64_t covered = CoveredPixels();
    state.counters["covered_pixels"] = benchmark::Counter(double(covered));
    if ((covered == 0) != (variant.fill == Fill::Culled)) state.SkipWithError("the draw covered pixels it should not, or none");
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("OpenGL reported an error");
}

void Register(const char* name, Variant variant)
{
    benchmark::RegisterBenchmark((std::string("BM_FloorDraw/") + name).c_str(), BM_FloorDraw, variant)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool s_registered = [] {
    const struct {
        const char* name;
        Call call;
    } calls[] = {
        {"arrays_per_cloud", {Layout::Listed, true}},           {"arrays_once", {Layout::Listed, false}},
        {"position_only_per_cloud", {Layout::PositionOnly, true}}, {"position_only_once", {Layout::PositionOnly, false}},
        {"indexed_per_cloud", {Layout::Indexed, true}},          {"indexed_once", {Layout::Indexed, false}},
    };
    const struct {
        const char* name;
        Fill fill;
    } fills[] = {{"/blend", Fill::Blend}, {"/opaque", Fill::Opaque}, {"/culled", Fill::Culled}};
    for (const auto& c : calls) {
        for (const auto& f : fills) Register((std::string(c.name) + f.name).c_str(), {c.call, f.fill, Program::Trivial});
    }
    // The game's program needs the game's attributes.
    Register("arrays_per_cloud/blend/smoke_shader", {{Layout::Listed, true}, Fill::Blend, Program::Smoke});
    Register("indexed_per_cloud/blend/smoke_shader", {{Layout::Indexed, true}, Fill::Blend, Program::Smoke});
    return true;
}();

} // namespace
