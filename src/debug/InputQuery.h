// Modal and asynchronous dialogs: a line of text, a yes/no question, a
// message and a login. An asynchronous dialog answers later with dialog
// event 63; they queue, and only the oldest unanswered one is open.
//
// Where the answers come from: a scripted stand-in when the variable
// QUARNEL_DIALOG_ANSWERS names a file (one answer a line, in opening order,
// the file pickers' included: "ok:<text>" or "cancel"; a login's text is
// "<user>#<password>"), the asynchronous ones answered one frame after they
// open; else, with a desktop, the system message box for modal messages
// and questions and the game window's own dialogs for modal input and for
// every asynchronous dialog; else the dialog cancels with a console line.
//
// Invariants: a request stays on the shared request list until its event
// is delivered and on the dialog queue until its completion; a modal
// dialog never answers an asynchronous request.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kDialogEvent = 63;

// The modal dialogs: true for OK or Yes. *answer becomes a new copy of the
// text given (memory manager; the old one freed) only on OK.
bool InputQuery_Modal(const char* caption, const char* prompt, const char* defaultText, char** answer);
bool Question_Modal(const char* caption, const char* prompt);

// The asynchronous dialogs; the request id.
int32_t InputQuery_Async(const char* caption, const char* prompt, const char* defaultText);
int32_t Question_Async(const char* caption, const char* prompt);
int32_t Message_Async(const char* caption, const char* text);
int32_t Login_Async(const char* userName, const char* password);

// The scripted stand-in's next answer, for the dialogs of other families
// (the file pickers): false when there is no stand-in; else *ok is false
// for a cancel and *text holds the answer.
bool Dialog_TakeScriptedAnswer(bool* ok, std::string* text);
