// The modal message box of the platform (the game's own messages, fatal
// load errors, internal errors).
//
// Least form: one text, one box; the window front end gives it the game's
// caption later.
#pragma once

using MessageBoxShower = void (*)(const char* text);

// Shows a modal box with the text and returns when it is closed; logs the
// text when no box can be shown (headless runs).
void ShowMessageBox(const char* text);
// A warning box with its own title, shown only when a display exists (no
// headless run, no offscreen or dummy video driver); the caller has already
// written the text where it must be read.
void ShowWarningBox(const char* title, const char* text);
// Installs another shower (tests); null restores the system box.
void MessageBox_SetShower(MessageBoxShower shower);
