// What the driver floor programs share, with nothing of the engine: a plain
// OpenGL 3.3 core context on a hidden SDL window, shaders compiled and
// linked (any failure ends the program: a floor that cannot draw measures
// nothing), and an RGBA8 texture bound as a framebuffer target.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>

namespace floorgl {

[[noreturn]] inline void Fail(const char* what, const char* detail = "")
{
    std::fprintf(stderr, "%s%s\n", what, detail);
    std::exit(1);
}

inline GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        Fail("shader: ", log);
    }
    return shader;
}

inline GLuint Link(const char* vertexSource, const char* fragmentSource)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fragmentSource));
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) Fail("the program does not link");
    return program;
}

// SDL's video with the context attributes asked before the first window
// picks its surface format: 3.3 core, double-buffered RGBA8, as the
// engine's window asks.
inline void StartVideo()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) Fail("SDL: ", SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
}

inline SDL_Window* HiddenWindow(int width, int height)
{
    SDL_Window* window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (window == nullptr) Fail("SDL_CreateWindow: ", SDL_GetError());
    return window;
}

inline SDL_GLContext CoreContext(SDL_Window* window)
{
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) Fail("no OpenGL 3.3 core context: ", SDL_GetError());
    return context;
}

struct Target {
    GLuint texture = 0, framebuffer = 0;
};

// A width x height RGBA8 texture (its contents undefined, its one level
// complete, so that it can be copied to as an image) as the colour of a new
// framebuffer, left bound.
inline Target RgbaTarget(int width, int height)
{
    Target target;
    glGenTextures(1, &target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &target.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Fail("the target framebuffer is incomplete");
    return target;
}

} // namespace floorgl
