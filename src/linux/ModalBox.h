// Every modal box of the platform (the error dialog, the game's messages and
// questions, warnings) is shown here, so that none outlives a quit signal:
// the box is shown by a helper thread (SDL's box runs in a child process of
// that thread), and the calling thread waits for either the answer or
// SIGINT/SIGTERM (QuitSignals.h). On a signal the box's process is ended and
// the call returns at once.
//
// No box opens in a headless run, without a display (no DISPLAY or
// WAYLAND_DISPLAY, or SDL's offscreen or dummy driver), or once a quit
// signal has arrived.
#pragma once

#include <SDL.h>

enum class ModalOutcome {
    Pressed,     // a button: its id was stored
    Closed,      // the box's window was closed without a button
    Interrupted, // a quit signal arrived before or while it was up
    NotShown,    // no box could be shown
};

// Whether a modal box can appear in front of a person.
bool ModalBox_DisplayExists();
// Shows the box and waits; pressed receives the button id on Pressed.
ModalOutcome ModalBox_Show(const SDL_MessageBoxData& data, int* pressed);
// One "OK" button, taken by Return and Escape as well.
ModalOutcome ModalBox_ShowSimple(uint32_t flags, const char* title, const char* text);
