/*
 * Carries out the game's requests about the main window's caption, colour, cursor, place, size,
 * border and full-screen state, and matches rectangles to monitors. A request either goes straight
 * to the platform layer or is left in the pending globals and the shared runner block for a
 * display reset, which a non-zero g_DisplayResetCountdown marks as due. The caption, colour and
 * cursor number are kept here, so they can be read back whatever the screen shows.
 * Window_KeepOnMonitor ties the parts together: it lists the monitors, picks one and moves the
 * window through the same setters the game uses.
 */
#include "graphics/Graphics_WindowServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "code/Code_Array.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Window.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "io/IO_Main.h"
#include "linux/window/PlatformWindow.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kMaxDisplays = 16;
constexpr int32_t kLockSkipFrames = 10;

// Heap copy owned here; null until the first caption is set.
char* s_caption = nullptr;
uint32_t s_colour = 0xFF000000u;
// The number last asked for, which can differ from the cursor on screen while the mouse is locked.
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
    // -13 to -18 have no row above and share one cursor.
    if (number <= -13 && number >= -18) {
        *cursor = kPlatformCursorNo;
        return true;
    }
    // The output is left untouched, so a caller must check the result or set a value first.
    return false;
}

// The options chunk's show-cursor flag: without it the system cursor stays
// hidden whatever the cursor number says.
bool ShowsCursor() { return (g_OptionChunk.flags & kOptionShowCursor) != 0; }

void ApplyCursor(PlatformCursor cursor)
{
    if (ShowsCursor()) PlatformWindow_SetCursor(cursor);
}

} // namespace

void Window_SetCaption(const char* text)
{
    MEM_FREE(s_caption);
    s_caption = MemoryManager_StrDup(text != nullptr ? text : "");
    PlatformWindow_SetTitle(s_caption);
}

// The pointer is good only until the next Window_SetCaption, which frees the string.
const char* Window_GetCaption() { return s_caption != nullptr ? s_caption : ""; }

void Window_SetColour(uint32_t colour) { s_colour = colour | 0xFF000000u; }
uint32_t Window_GetColour() { return s_colour & 0xFFFFFFu; }

void Window_SetCursor(int32_t number)
{
    // Stored even while the mouse is locked, so that unlocking can bring this cursor up.
    s_cursor = number;
    PlatformCursor cursor;
    if (!g_InputState.mouseLocked && CursorOf(number, &cursor)) ApplyCursor(cursor);
}

void Window_ResetCursor()
{
    const bool shown = ShowsCursor();
    s_cursor = shown ? 0 : -1;
    // Goes past ApplyCursor, which would drop the request to hide the cursor when the option is
    // off.
    PlatformWindow_SetCursor(shown ? kPlatformCursorArrow : kPlatformCursorNone);
}

int32_t Window_GetCursor() { return s_cursor; }

void Window_SetMouseLocked(bool on)
{
    // Repeating the current state must not restart the skip count.
    if (g_InputState.mouseLocked == on) return;
    g_InputState.mouseLockSkip = kLockSkipFrames;
    g_InputState.mouseLocked = on;
    PlatformCursor cursor = kPlatformCursorNone;
    // When locking, the short circuit skips the lookup and the cursor stays at none; when
    // unlocking, the lookup restores the stored number.
    if (on || CursorOf(s_cursor, &cursor)) ApplyCursor(cursor);
}

// Gives eight doubles per monitor: first the part of the rectangle on it (zeros when they don't
// meet), then its full bounds, both as left, top, right, bottom. The caller frees the array with
// MEM_FREE; it has room for one row even when no monitor is found.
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

namespace {

bool FullScreen() { return g_SharedRunnerBlock->fullScreen != 0; }

void RequestDisplayReset() { g_DisplayResetCountdown = 1; }

} // namespace

void Window_SetPosition(int32_t x, int32_t y)
{
    if (FullScreen() || g_WallpaperMode) return;
    // With no reset due the window moves now; otherwise the position waits in the pending globals.
    if (g_DisplayResetCountdown == 0) {
        PlatformWindow_SetClientPosition(x, y);
        return;
    }
    g_PendingWindowX = x;
    g_PendingWindowY = y;
}

void Window_SetSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return;
    int32_t clientWidth, clientHeight;
    PlatformInput_GetClientSize(&clientWidth, &clientHeight);
    if (width == clientWidth && height == clientHeight) return;
    g_UserSizeRequest = true;
    g_PendingWindowWidth = width;
    g_PendingWindowHeight = height;
    // In full screen the size is only noted as pending, with no reset asked for.
    if (FullScreen()) return;
    RequestDisplayReset();
    GR_D3D_ApplyPendingWindowSize();
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Position goes first, because Window_SetSize can start the reset countdown, which would turn
    // a direct move into a pending one.
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
}

void Window_Center()
{
    if (FullScreen() || g_WallpaperMode) return;
    int32_t width, height;
    PlatformInput_GetClientSize(&width, &height);
    // A 1280x720 client area on a 1920x1080 display goes to (320, 180).
    PlatformWindow_SetClientPosition((g_DisplayWidth - width) / 2, (g_DisplayHeight - height) / 2);
    if (g_DisplayResetCountdown != 0) g_RecentreWindow = true;
}

// The display reset performs the switch itself; leaving a borderless full
// screen re-centres the window at its saved windowed size.
void Window_SetFullscreen(bool on)
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    if ((block.fullScreen != 0) == on) return;
    if (on) Window_SetSavedSize(g_BackBufferWidth, g_BackBufferHeight);
    block.fullScreen = on ? 1 : 0;
    if (block.borderlessFullScreen && !on) g_RecentreWindow = true;
    RequestDisplayReset();
}

void Window_SetShowBorder(bool show)
{
    if (Window_IsFramed() == show) return;
    // Recorded in full screen too, where the visible border is left alone.
    Window_SetFramed(show);
    if (FullScreen()) return;
    RequestDisplayReset();
    PlatformWindow_SetBordered(show);
}

bool Window_GetShowBorder() { return Window_IsFramed(); }

void Window_Minimise() { PlatformWindow_Minimise(); }

void Window_Restore() { PlatformWindow_Restore(); }

void Window_SetMousePosition(int32_t x, int32_t y)
{
    if (g_SharedRunnerBlock->hasFocus) PlatformInput_MoveCursorTo(x, y);
}

int32_t Display_FindMonitorForRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t count, const double* monitors,
                                   bool allowNearest)
{
    int32_t best = -1, nearest = -1;
    double bestArea = 0, nearestDistance = 0;
    // Summed as doubles, so a far-off position cannot overflow int32_t.
    const double right = double(x) + width, bottom = double(y) + height;
    for (int32_t i = 0; i < count; ++i) {
        // Skips the clipped part of the row and reads the monitor's full bounds.
        const double* m = monitors + 8 * i + 4;
        if (right > m[0] && x < m[2] && bottom > m[1] && y < m[3]) {
            const double area = (std::min(right, m[2]) - std::max(double(x), m[0])) * (std::min(bottom, m[3]) - std::max(double(y), m[1]));
            // The largest overlap wins, and a tie keeps the lower index. With two 1920-wide
            // monitors side by side, a window 800 wide at x 1600 has 320 columns on the first and
            // 480 on the second, so the second is chosen.
            if (best < 0 || area > bestArea) {
                best = i;
                bestArea = area;
            }
            continue;
        }
        // The gap along one axis, 0 where the spans overlap: a left edge at 2000 against a monitor
        // ending at 1920 gives 80.
        const double dx = std::max({m[0] - right, double(x) - m[2], 0.0});
        const double dy = std::max({m[1] - bottom, double(y) - m[3], 0.0});
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    if (best >= 0) return best;
    return allowNearest ? nearest : -1;
}

void Window_KeepOnMonitor()
{
    int32_t x, y;
    PlatformWindow_GetClientPosition(&x, &y);
    const int32_t width = g_SharedRunnerBlock->clientWidth, height = g_SharedRunnerBlock->clientHeight;
    int32_t count = 0;
    double* monitors = Display_EnumerateMonitors(x, y, double(x) + width, double(y) + height, &count);
    // Acts only when the window overlaps no monitor at all; one partly in view stays where it is.
    if (Display_FindMonitorForRect(x, y, width, height, count, monitors, false) < 0) {
        const int32_t index = Display_FindMonitorForRect(x, y, width, height, count, monitors, true);
        if (index >= 0) {
            const double* m = monitors + 8 * index + 4;
            // Moves the window just inside the nearer edge, and only along an axis where it lies
            // wholly outside. On a monitor spanning 0 to 1920, a window 800 wide at x 2000 goes to
            // 1120.
            if (x + width <= m[0]) x = int32_t(m[0]);
            else if (x >= m[2]) x = int32_t(m[2]) - width;
            if (y + height <= m[1]) y = int32_t(m[1]);
            else if (y >= m[3]) y = int32_t(m[3]) - height;
            Window_SetPosition(x, y);
            Window_SetSize(width, height);
        }
    }
    MEM_FREE(monitors);
}
