/*
 * Maps UI-layer points to back-buffer positions and supplies two small helpers, keeping no state
 * of its own.
 */
#include "run/Run_FrameServices.h"

#include <strings.h>

#include "graphics/Graphics_StaticState.h"
#include "platform/Console.h"

double Stub_ReturnZero() { return 0.0; }

float Layer_UIPointX(float x, float y)
{
    const float(&m)[4][4] = g_TransformMatrices[0];
    // Row 3 holds the translation; a width of 1281 adds 640.
    return x * m[0][0] + y * m[1][0] + m[3][0] + float(g_BackBufferWidth / 2);
}

float Layer_UIPointY(float x, float y)
{
    const float(&m)[4][4] = g_TransformMatrices[0];
    return x * m[0][1] + y * m[1][1] + m[3][1] + float(g_BackBufferHeight / 2);
}

int Text_CompareNoCaseBounded(const char* a, const char* b, size_t length) { return strncasecmp(a, b, length); }
