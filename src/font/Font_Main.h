// Fonts: the part the built-in variables set.
//
// Least form until fonts load: the texture page size of fonts added at run
// time, which the font code reads when it builds such a font's page.
#pragma once

#include <cstdint>

// 1024 from process start; game restarts keep it.
extern int32_t g_FontTexturePageSize;
