// The driver's own floor for full-screen passes, with nothing of the engine:
// each pass a frame of the game can make (a clear, a constant quad, one
// texture copied by nearest sampling (also blended), by texelFetch or by
// linear sampling, two textures multiplied as the light map's modifier
// does, the same after a clear of the target (whether a clear that the
// next pass covers whole costs anything there), the same blended, a
// framebuffer blit, an image copy, a 1280 x 720
// texture scaled up into a 1920 x 1080 window, and the window's swap after
// a finished frame) drawn frame after frame to glFinish on a plain OpenGL
// 3.3 core context, into an RGBA8 texture and into the window, at the
// game's surface sizes. The table gives per frame the median wall time, the
// fastest, the median CPU of the whole process (getrusage: the rasteriser
// threads with the calling one) and the calling thread's own CPU. After its
// frames each pass is drawn once over a known colour and its pixels read
// back, so a pass that drew nothing cannot pass for a fast one. Each window
// is made at its size: one resized later keeps its first drawable on SDL's
// offscreen driver. Run it pinned, as the engine's benchmarks are:
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c A,B pass_floor [frames]
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "FloorGL.h"

namespace {

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}, {192, 108}};
// The application surface at the view's size, scaled up into the window.
constexpr int kScaledFrom = 0, kScaledTo = 1;
constexpr int kWarmUpFrames = 10;

enum class Pass { Clear, ClearAll, Constant, CopyNearest, CopyBlend, CopyFetch, CopyLinear, Modifier, ClearModifier, ModifierBlend, Blit, CopyImage, ScaledLinear, ScaledNearest, Swap };
enum class Into { Texture, Window };

struct PassInfo {
    Pass pass;
    const char* name;
    const char* kind; // what the pass shades, to match against a frame's passes
    bool texture, window;
};
constexpr PassInfo kPasses[] = {
    {Pass::Clear, "clear colour", "clear", true, true},
    {Pass::ClearAll, "clear colour+depth+stencil", "clear", true, true},
    {Pass::Constant, "constant quad", "constant", true, true},
    {Pass::CopyNearest, "copy, nearest", "one texture", true, true},
    {Pass::CopyBlend, "copy, nearest, alpha blend", "one texture + blend", true, true},
    {Pass::CopyFetch, "copy, texelFetch", "one texture", true, true},
    {Pass::CopyLinear, "copy, linear", "one texture", true, true},
    {Pass::Modifier, "fetch x linear (modifier)", "two textures", true, true},
    {Pass::ClearModifier, "clear, then fetch x linear", "clear + two textures", true, true},
    {Pass::ModifierBlend, "fetch x linear, alpha blend", "two textures + blend", true, true},
    {Pass::Blit, "glBlitFramebuffer nearest", "blit", true, true},
    {Pass::CopyImage, "glCopyImageSubData", "copy", true, false},
    {Pass::ScaledLinear, "1280x720 scaled, linear", "one texture", false, true},
    {Pass::ScaledNearest, "1280x720 scaled, nearest", "one texture", false, true},
    {Pass::Swap, "SDL_GL_SwapWindow", "present", false, true},
};
bool Scaled(Pass pass) { return pass == Pass::ScaledLinear || pass == Pass::ScaledNearest; }

using Rgba = std::array<float, 4>; // each channel 0 to 1
constexpr Rgba kClearColour = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
constexpr Rgba kConstant = {200 / 255.0f, 40 / 255.0f, 90 / 255.0f, 1.0f};
// What the target holds before the checked draw, so that a pass that
// leaves it shows.
constexpr Rgba kBase = {10 / 255.0f, 220 / 255.0f, 30 / 255.0f, 1.0f};

// The patterns the sources hold: every texel differs from its neighbours,
// and the light map's alpha makes the blend visible.
std::array<uint8_t, 4> SceneBytes(int x, int y) { return {uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255}; }
std::array<uint8_t, 4> LightBytes(int x, int y) { return {uint8_t(255 - (x & 255)), uint8_t(128 + (y & 127)), uint8_t(x + y), 160}; }
using Pattern = std::array<uint8_t, 4> (*)(int, int);

Rgba Texel(Pattern pattern, int x, int y)
{
    const auto b = pattern(x, y);
    return {b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f};
}

GLuint PatternTexture(Pattern pattern, Size size)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(size.width) * size_t(size.height) * 4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            for (uint8_t b : pattern(x, y)) bytes.push_back(b);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
}

// The samplers' answers at texture coordinate (u, v), clamped to the edge
// as the samplers are.
Rgba SampleNearest(Pattern pattern, Size size, float u, float v)
{
    const int x = std::clamp(int(std::floor(u * float(size.width))), 0, size.width - 1);
    const int y = std::clamp(int(std::floor(v * float(size.height))), 0, size.height - 1);
    return Texel(pattern, x, y);
}

Rgba SampleLinear(Pattern pattern, Size size, float u, float v)
{
    const float fx = u * float(size.width) - 0.5f, fy = v * float(size.height) - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float ax = fx - float(x0), ay = fy - float(y0);
    auto at = [&](int x, int y) { return Texel(pattern, std::clamp(x, 0, size.width - 1), std::clamp(y, 0, size.height - 1)); };
    const Rgba a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    Rgba out{};
    for (int i = 0; i < 4; ++i) out[i] = (a[i] * (1 - ax) + b[i] * ax) * (1 - ay) + (c[i] * (1 - ax) + d[i] * ax) * ay;
    return out;
}

// Texture coordinates interpolated straight across the screen, as the
// engine's 2D draws are on a software driver: every w is 1, and llvmpipe
// sets that up for less than a perspective-correct one.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 in_Position;
noperspective out vec2 v_uv;
void main()
{
    v_uv = in_Position * 0.5 + 0.5;
    gl_Position = vec4(in_Position, 0.0, 1.0);
}
)";
const char* kConstantShader = R"(#version 330 core
uniform vec4 u_colour;
out vec4 o_Colour;
void main() { o_Colour = u_colour; }
)";
const char* kSampledShader = R"(#version 330 core
noperspective in vec2 v_uv;
uniform sampler2D u_scene;
out vec4 o_Colour;
void main() { o_Colour = texture(u_scene, v_uv); }
)";
const char* kFetchedShader = R"(#version 330 core
uniform sampler2D u_scene;
out vec4 o_Colour;
void main() { o_Colour = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0); }
)";
// As the light map's modifier reads: the scene texel under the pixel whole,
// the light map filtered.
const char* kModifierShader = R"(#version 330 core
noperspective in vec2 v_uv;
uniform sampler2D u_scene;
uniform sampler2D u_light;
out vec4 o_Colour;
void main() { o_Colour = texelFetch(u_scene, ivec2(gl_FragCoord.xy), 0) * texture(u_light, v_uv); }
)";

// What each size holds: the two sources, a framebuffer reading the scene
// (the blit's source), the RGBA8 target, the same target with a depth and
// stencil buffer, and a window.
struct Images {
    Size size;
    GLuint scene = 0, light = 0, sceneRead = 0, depthStencilTarget = 0;
    floorgl::Target target;
    SDL_Window* window = nullptr;
};

struct Device {
    SDL_GLContext context = nullptr;
    std::vector<Images> images;
    GLuint constant = 0, sampled = 0, fetched = 0, modifier = 0;
    GLuint nearest = 0, linear = 0, quad = 0;
    bool copyImage = false;
};

GLuint Sampler(GLint filter)
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

GLuint TexturedProgram(const char* fragment)
{
    const GLuint program = floorgl::Link(kVertexShader, fragment);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_scene"), 0);
    glUniform1i(glGetUniformLocation(program, "u_light"), 1);
    return program;
}

// Two triangles over the whole target, as the engine draws a surface.
GLuint Quad()
{
    const float corners[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    return vao;
}

Images MakeImages(Size size, SDL_Window* window)
{
    Images images;
    images.size = size;
    images.window = window;
    images.scene = PatternTexture(SceneBytes, size);
    images.light = PatternTexture(LightBytes, size);
    glGenFramebuffers(1, &images.sceneRead);
    glBindFramebuffer(GL_FRAMEBUFFER, images.sceneRead);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, images.scene, 0);
    images.target = floorgl::RgbaTarget(size.width, size.height);
    GLuint depthStencil = 0;
    glGenRenderbuffers(1, &depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width, size.height);
    glGenFramebuffers(1, &images.depthStencilTarget);
    glBindFramebuffer(GL_FRAMEBUFFER, images.depthStencilTarget);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, images.target.texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) floorgl::Fail("the depth and stencil target is incomplete");
    return images;
}

Device Open()
{
    floorgl::StartVideo();
    Device d;
    std::vector<SDL_Window*> windows;
    for (Size size : kSizes) windows.push_back(floorgl::HiddenWindow(size.width, size.height));
    d.context = floorgl::CoreContext(windows[0]);
    SDL_GL_SetSwapInterval(0);
    d.constant = floorgl::Link(kVertexShader, kConstantShader);
    glUseProgram(d.constant);
    glUniform4fv(glGetUniformLocation(d.constant, "u_colour"), 1, kConstant.data());
    d.sampled = TexturedProgram(kSampledShader);
    d.fetched = TexturedProgram(kFetchedShader);
    d.modifier = TexturedProgram(kModifierShader);
    d.nearest = Sampler(GL_NEAREST);
    d.linear = Sampler(GL_LINEAR);
    d.quad = Quad();
    d.copyImage = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    for (size_t i = 0; i < std::size(kSizes); ++i) d.images.push_back(MakeImages(kSizes[i], windows[i]));
    return d;
}

struct Case {
    const PassInfo* info;
    Into into;
    const Images* images; // the target's size
    const Images* source; // the sampled size: the target's, or the scaled pass's
};

// Everything a pass's frames share, set once before them.
void Prepare(const Device& d, const Case& c)
{
    SDL_GL_MakeCurrent(c.images->window, d.context);
    const Pass pass = c.info->pass;
    const GLuint framebuffer = c.into == Into::Window ? 0 : pass == Pass::ClearAll ? c.images->depthStencilTarget : c.images->target.framebuffer;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pass == Pass::Blit ? c.images->sceneRead : framebuffer);
    glViewport(0, 0, c.images->size.width, c.images->size.height);
    glDisable(GL_BLEND);
    if (pass == Pass::ModifierBlend || pass == Pass::CopyBlend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, c.source->scene);
    glBindSampler(0, pass == Pass::CopyLinear || pass == Pass::ScaledLinear ? d.linear : d.nearest);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, c.source->light);
    glBindSampler(1, d.linear);
    const GLuint program = pass == Pass::Constant || pass == Pass::Swap ? d.constant
        : pass == Pass::CopyFetch                                      ? d.fetched
        : pass == Pass::Modifier || pass == Pass::ModifierBlend || pass == Pass::ClearModifier ? d.modifier
                                                                       : d.sampled;
    glUseProgram(program);
    glBindVertexArray(d.quad);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glClearDepth(1.0);
    glClearStencil(0);
}

// One frame's pass, as the calling thread hands it over.
void Issue(const Case& c)
{
    const Size size = c.images->size;
    switch (c.info->pass) {
    case Pass::Clear: glClear(GL_COLOR_BUFFER_BIT); break;
    case Pass::ClearAll: glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); break;
    case Pass::Blit: glBlitFramebuffer(0, 0, size.width, size.height, 0, 0, size.width, size.height, GL_COLOR_BUFFER_BIT, GL_NEAREST); break;
    case Pass::CopyImage:
        glCopyImageSubData(c.images->scene, GL_TEXTURE_2D, 0, 0, 0, 0, c.images->target.texture, GL_TEXTURE_2D, 0, 0, 0, 0, size.width, size.height, 1);
        break;
    case Pass::Swap: SDL_GL_SwapWindow(c.images->window); break;
    case Pass::ClearModifier:
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 6);
        break;
    default: glDrawArrays(GL_TRIANGLES, 0, 6); break;
    }
}

double WallMs() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Frame {
    double wall, cpu, calling;
};

// The swap's frame is a constant quad finished before the timing starts,
// so that its row is the swap's own cost.
Frame TimeFrame(const Case& c)
{
    if (c.info->pass == Pass::Swap) {
        glDrawArrays(GL_TRIANGLES, 0, 6);
        glFinish();
    }
    const double wall = WallMs(), cpu = ProcessCpuMs(), calling = ThreadCpuMs();
    Issue(c);
    glFinish();
    return {WallMs() - wall, ProcessCpuMs() - cpu, ThreadCpuMs() - calling};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What the target should hold at pixel (x, y) after the pass drew over
// kBase.
Rgba Expected(const Case& c, int x, int y)
{
    const Size size = c.images->size;
    const float u = (float(x) + 0.5f) / float(size.width), v = (float(y) + 0.5f) / float(size.height);
    const Size from = c.source->size;
    switch (c.info->pass) {
    case Pass::Clear:
    case Pass::ClearAll: return kClearColour;
    case Pass::Constant: return kConstant;
    case Pass::CopyNearest:
    case Pass::CopyBlend: // the scene is opaque
    case Pass::ScaledNearest: return SampleNearest(SceneBytes, from, u, v);
    case Pass::CopyLinear:
    case Pass::ScaledLinear: return SampleLinear(SceneBytes, from, u, v);
    case Pass::Modifier:
    case Pass::ClearModifier:
    case Pass::ModifierBlend: {
        const Rgba scene = Texel(SceneBytes, x, y), light = SampleLinear(LightBytes, from, u, v);
        Rgba lit{};
        for (int i = 0; i < 4; ++i) lit[i] = scene[i] * light[i];
        if (c.info->pass != Pass::ModifierBlend) return lit;
        Rgba blended{};
        for (int i = 0; i < 3; ++i) blended[i] = lit[i] * lit[3] + kBase[i] * (1 - lit[3]);
        blended[3] = lit[3] + kBase[3] * (1 - lit[3]);
        return blended;
    }
    default: return Texel(SceneBytes, x, y);
    }
}

// The pass drawn once over kBase and a few pixels read back: the corners,
// the centre and a point off every axis. The swap leaves nothing to read.
bool Check(const Device& d, const Case& c)
{
    if (c.info->pass == Pass::Swap) return true;
    Prepare(d, c);
    glClearColor(kBase[0], kBase[1], kBase[2], kBase[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    Issue(c);
    glFinish();
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(drawn));
    const int w = c.images->size.width, h = c.images->size.height;
    const int points[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {w / 3, h / 5}};
    bool right = true;
    for (const auto& p : points) {
        uint8_t got[4] = {};
        glReadPixels(p[0], p[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, got);
        const Rgba want = Expected(c, p[0], p[1]);
        for (int i = 0; i < 4; ++i) {
            // Filtering weights and blending are rounded to eight bits.
            if (std::fabs(float(got[i]) - want[i] * 255.0f) > 2.0f) {
                std::fprintf(stderr, "%s: pixel (%d, %d) channel %d is %d, not %.1f\n", c.info->name, p[0], p[1], i, got[i], double(want[i] * 255.0f));
                right = false;
            }
        }
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) std::fprintf(stderr, "%s: OpenGL error 0x%x\n", c.info->name, error);
    return right && error == GL_NO_ERROR;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintHeading(int frames)
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("renderer %s; LP_NUM_THREADS %s; %d cores allowed; load %s; %d frames a pass after %d unmeasured\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads != nullptr ? threads : "unset", CPU_COUNT(&cores), LoadAverage().c_str(), frames,
                kWarmUpFrames);
    std::printf("%-10s %-8s %-28s %-21s %9s %9s %9s %9s  %s\n", "size", "into", "pass", "shades", "wall ms", "wall min", "CPU ms", "caller ms", "pixels");
}

// The passes that apply to a size and a target, each with its source.
std::vector<Case> Cases(const Device& d, size_t sizeIndex, Into into)
{
    std::vector<Case> cases;
    for (const PassInfo& info : kPasses) {
        if (!(into == Into::Texture ? info.texture : info.window)) continue;
        if (Scaled(info.pass) && sizeIndex != size_t(kScaledTo)) continue;
        if (info.pass == Pass::CopyImage && !d.copyImage) continue;
        const Images* images = &d.images[sizeIndex];
        cases.push_back({&info, into, images, Scaled(info.pass) ? &d.images[size_t(kScaledFrom)] : images});
    }
    return cases;
}

// The case's frames measured, its pixels checked and its row printed;
// false when its pixels are wrong.
bool Measure(const Device& d, const Case& c, int frames)
{
    // An earlier case's error must not count against this one.
    while (glGetError() != GL_NO_ERROR) continue;
    Prepare(d, c);
    for (int i = 0; i < kWarmUpFrames; ++i) TimeFrame(c);
    std::vector<double> wall, cpu, calling;
    for (int i = 0; i < frames; ++i) {
        const Frame f = TimeFrame(c);
        wall.push_back(f.wall);
        cpu.push_back(f.cpu);
        calling.push_back(f.calling);
    }
    const bool right = Check(d, c);
    const std::string size = std::to_string(c.images->size.width) + "x" + std::to_string(c.images->size.height);
    std::printf("%-10s %-8s %-28s %-21s %9.2f %9.2f %9.2f %9.2f  %s\n", size.c_str(), c.into == Into::Window ? "window" : "texture", c.info->name, c.info->kind,
                Median(wall), *std::min_element(wall.begin(), wall.end()), Median(cpu), Median(calling), c.info->pass == Pass::Swap ? "-" : right ? "right" : "WRONG");
    std::fflush(stdout);
    return right;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const Device d = Open();
    PrintHeading(frames);
    bool right = true;
    if (!d.copyImage) std::printf("glCopyImageSubData is not offered by this context: its rows are left out\n");
    for (size_t sizeIndex = 0; sizeIndex < std::size(kSizes); ++sizeIndex)
        for (Into into : {Into::Texture, Into::Window})
            for (const Case& c : Cases(d, sizeIndex, into)) right = Measure(d, c, frames) && right;
    return right ? 0 : 1;
}
