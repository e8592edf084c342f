// The keyboard's lock keys and the text-input (input-method) state of the
// window, for the interaction built-ins. SDL keeps both for the process, so
// none of these needs the window itself.
#pragma once

#include <cstdint>

bool PlatformInput_GetNumLock();
// Turns Num Lock to `on`; the next key event SDL reports carries the new state.
void PlatformInput_SetNumLock(bool on);
// The input method composes text only while text input runs; detaching the
// context stops it, attaching starts it again.
void PlatformInput_AttachTextInput(bool attach);
// Places the composition window at the client point (x, y).
void PlatformInput_SetCompositionPosition(int32_t x, int32_t y);

// The desktop clipboard's text. The clipboard needs SDL's video subsystem,
// which these start when the window has not (headless runs); false or an
// empty text when it cannot be had.
bool PlatformClipboard_HasText();
// A new copy (memory manager); "" when there is no text.
char* PlatformClipboard_GetText();
// An empty text empties the clipboard.
void PlatformClipboard_SetText(const char* text);

// A system box with the text: OK alone, or Yes and No for a question.
// 1 for OK or Yes, 0 for No or a closed box, -1 when no box can be shown.
int PlatformDialog_Ask(const char* caption, const char* text, bool question);

// The main display's dots per inch; 96 on each axis when SDL cannot tell.
void PlatformDisplay_GetDpi(float* dpiX, float* dpiY);

// True when the program shows a desktop window (not SDL's offscreen or
// dummy driver): only then can a picker or a dialog be shown to the player.
bool PlatformDisplay_HasDesktop();
