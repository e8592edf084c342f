// Shaders: what the shader compiler tells the error reporter before it
// reports a compilation error (event type -1).
#pragma once

struct ShaderCompileContext {
    const char* shaderName;
    bool pixelStage; // set while the pixel (fragment) stage compiles
};

extern ShaderCompileContext g_ShaderCompileContext;
