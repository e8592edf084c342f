#include "graphics/Graphics_WindowServices.h"

#include <algorithm>
#include <cstring>

#include "io/IO_Main.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxDisplays = 16;
constexpr int32_t kLockSkipFrames = 10;

char* s_caption = nullptr;
uint32_t s_colour = 0xFF000000u;
int32_t s_cursor = 0;

// The system cursor of a cursor number; false for a number without one.
bool CursorOf(int32_t number, PlatformCursor* cursor)
{
    static const struct {
        int32_t number;
        PlatformCursor cursor;
    } kCursors[] = {
        {0, kPlatformCursorArrow},        {-2, kPlatformCursorArrow},     {-1, kPlatformCursorNone},      {-5, kPlatformCursorNone},
        {-3, kPlatformCursorCross},       {-4, kPlatformCursorIBeam},     {-6, kPlatformCursorSizeNESW},  {-7, kPlatformCursorSizeNS},
        {-8, kPlatformCursorSizeNWSE},    {-9, kPlatformCursorSizeWE},    {-10, kPlatformCursorUpArrow},  {-11, kPlatformCursorWait},
        {-12, kPlatformCursorHand},       {-21, kPlatformCursorHand},     {-19, kPlatformCursorAppStarting}, {-22, kPlatformCursorSizeAll},
    };
    for (const auto& row : kCursors) {
        if (row.number == number) {
            *cursor = row.cursor;
            return true;
        }
    }
    if (number <= -13 && number >= -18) {
        *cursor = kPlatformCursorNo;
        return true;
    }
    return false;
}

} // namespace

void Window_SetCaption(const char* text)
{
    MEM_FREE(s_caption);
    s_caption = MemoryManager_StrDup(text != nullptr ? text : "");
    PlatformWindow_SetTitle(s_caption);
}

const char* Window_GetCaption() { return s_caption != nullptr ? s_caption : ""; }

void Window_SetColour(uint32_t colour) { s_colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return s_colour & 0xFFFFFFu; }

void Window_SetCursor(int32_t number)
{
    s_cursor = number;
    PlatformCursor cursor;
    if (!g_InputState.mouseLocked && CursorOf(number, &cursor)) PlatformWindow_SetCursor(cursor);
}

int32_t Window_GetCursor() { return s_cursor; }

void Window_SetMouseLocked(bool on)
{
    if (g_InputState.mouseLocked == on) return;
    g_InputState.mouseLockSkip = kLockSkipFrames;
    g_InputState.mouseLocked = on;
    PlatformCursor cursor = kPlatformCursorNone;
    if (on || CursorOf(s_cursor, &cursor)) PlatformWindow_SetCursor(cursor);
}

double* Display_EnumerateMonitors(double left, double top, double right, double bottom, int32_t* count)
{
    int32_t rects[kMaxDisplays][4];
    *count = PlatformDisplay_GetBounds(rects, kMaxDisplays);
    auto* values = static_cast<double*>(MEM_ALLOC(sizeof(double) * 8 * size_t(std::max(*count, 1))));
    std::memset(values, 0, sizeof(double) * 8 * size_t(std::max(*count, 1)));
    for (int32_t i = 0; i < *count; ++i) {
        double* v = values + 8 * i;
        const int32_t* r = rects[i];
        if (right > r[0] && left < r[2] && bottom > r[1] && top < r[3]) {
            v[0] = std::max(left, double(r[0]));
            v[1] = std::max(top, double(r[1]));
            v[2] = std::min(right, double(r[2]));
            v[3] = std::min(bottom, double(r[3]));
        }
        for (int k = 0; k < 4; ++k) v[4 + k] = r[k];
    }
    return values;
}
