// The window side of the dialogs drawn over the game frame (Dear ImGui):
// the UI context, fed with the window's SDL events while a dialog shows.
//
// Invariant: while the overlay takes input, presses, typed text and clicks
// go to the dialog and never to the game; releases reach both, so that no
// key or button stays down in the game behind a dialog.
#pragma once

// Makes the UI context on the window once; false when there is no window.
bool PlatformOverlay_Start();
void PlatformOverlay_TakeInput(bool on);
// Called by the event pump with each SDL event (an `SDL_Event`): true when
// the event went to the dialog alone.
bool PlatformOverlay_FilterEvent(const void* event);
// The window's size, time and mouse for the UI frame about to be built;
// false when the window has no size (minimised): no frame may begin then.
bool PlatformOverlay_NewFrame();
