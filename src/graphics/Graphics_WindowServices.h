// The window's caption, colour and cursor, and the displays it can be on,
// for the window built-ins and the dialogs.
#pragma once

#include <cstdint>

// The caption; "" until set. A null text counts as "".
void Window_SetCaption(const char* text);
const char* Window_GetCaption();
// Stored with the top byte forced to 0xFF; read back as 0xBBGGRR.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// Stores the number and shows its system cursor; a number without one (and
// any number while the mouse is locked) leaves the cursor as it was. The
// system cursor changes only where the options show the cursor.
void Window_SetCursor(int32_t number);
// The cursor a game starts with: the arrow (number 0) where the options show
// the cursor, else none (-1).
void Window_ResetCursor();
int32_t Window_GetCursor();
// Locking hides the cursor and skips the deltas of the next 10 frames;
// unlocking shows the stored number's cursor again.
void Window_SetMouseLocked(bool on);

// Per display, 8 values: the part of (left, top, right, bottom) on it (all
// 0 when it misses the display), then the display's own rectangle. A new
// block (memory manager) the caller frees; the display count in *count.
double* Display_EnumerateMonitors(double left, double top, double right, double bottom, int32_t* count);

// Window placement and modes. Position and size are of the client area;
// the window manager's frame lies outside it. Changes made while full
// screen (and, for position and centring, in live-wallpaper mode) do
// nothing; changes while a display reset is pending are left to it.
void Window_SetPosition(int32_t x, int32_t y);
// Asks the display reset for a new client size; 0 or below, or the size
// it already has, does nothing.
void Window_SetSize(int32_t width, int32_t height);
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the window on the measured display size.
void Window_Center();
void Window_SetFullscreen(bool on);
void Window_SetShowBorder(bool show);
bool Window_GetShowBorder();
void Window_Minimise();
void Window_Restore();
// Moves the system cursor to a client point while the window has focus.
void Window_SetMousePosition(int32_t x, int32_t y);
// After a display reset: a window that lies on no monitor goes back to the
// nearest monitor's edge.
void Window_KeepOnMonitor();
// The monitor that (x, y, width, height) overlaps most, else with
// allowNearest the nearest one (the first on ties), else -1. Monitors as
// the 8-value rows of Display_EnumerateMonitors.
int32_t Display_FindMonitorForRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t count, const double* monitors,
                                   bool allowNearest);
