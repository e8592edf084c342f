#include "shader/Shader_Main.h"

ShaderCompileContext g_ShaderCompileContext{nullptr, false};
