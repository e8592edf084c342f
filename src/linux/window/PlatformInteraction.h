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
