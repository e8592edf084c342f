#include "font/Font_Main.h"

constinit int32_t g_FontTexturePageSize = 1024;
