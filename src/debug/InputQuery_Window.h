// The dialogs drawn in the game window (over the finished frame, with
// Dear ImGui), answered by the player with the buttons, Enter (OK, Yes) or
// Escape (Cancel, No).
//
// Invariants: an asynchronous and a modal dialog may show at once, each in
// its own slot with its own answer, so that a modal answer never reaches an
// asynchronous request. The answer and password buffers hold the player's
// texts only until the answer is taken; they are wiped then.
#pragma once

#include <cstdint>
#include <string>

enum WindowDialogKind : int32_t { kWindowDialogInput = 0, kWindowDialogQuestion = 1, kWindowDialogMessage = 2, kWindowDialogLogin = 3 };

// True when the program has a desktop window to draw dialogs in.
bool WindowDialog_Available();
// Opens the slot's dialog: the prompt (the user name for a login) and the
// text the answer starts with (the password for a login). A modal dialog
// also hides the game frame behind it, which does not step while it shows.
void WindowDialog_Open(bool modal, WindowDialogKind kind, const char* caption, const char* prompt, const char* startText);
// -1 while the slot's dialog is open; else 1 for OK or Yes, 0 for Cancel
// or No, with the dialog closed and *answer set (a login's answer is
// "user#password").
int32_t WindowDialog_TakeAnswer(bool modal, std::string* answer);
// Closes the slot's dialog unanswered.
void WindowDialog_Close(bool modal);
// The widgets of the open dialogs for one UI frame, the modal one on top.
void WindowDialog_Build();
