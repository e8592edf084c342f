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
// any number while the mouse is locked) leaves the cursor as it was.
void Window_SetCursor(int32_t number);
int32_t Window_GetCursor();
// Locking hides the cursor and skips the deltas of the next 10 frames;
// unlocking shows the stored number's cursor again.
void Window_SetMouseLocked(bool on);

// Per display, 8 values: the part of (left, top, right, bottom) on it (all
// 0 when it misses the display), then the display's own rectangle. A new
// block (memory manager) the caller frees; the display count in *count.
double* Display_EnumerateMonitors(double left, double top, double right, double bottom, int32_t* count);
