#include "graphics/Graphics_Text.h"

void GR_Text_Draw(float, float, const char*, int32_t, int32_t) {}

int32_t GR_Text_Width(const char*, int32_t, int32_t, float) { return 0; }
