// Display names of events and keys, as the error reports print them, and the
// "Code Error" dialog that shows a report.
//
// EventName_Get and KeyName_Get return either a constant text or a static
// buffer of their own: a returned text is valid until the next call of the
// same function (main thread only).
#pragma once

#include <cstdint>

const char* EventName_Get(int32_t type, int32_t number);
const char* KeyName_Get(int32_t key);

// What the error reporter hands to the dialog: the report text (UTF-8) and
// whether "Ignore" is offered.
struct ErrorForm {
    const char* message;
    bool allowIgnore;
};

extern ErrorForm g_ErrorForm;

// Runs the dialog until "Abort" (1) or "Ignore" (0) ends it; "Copy" puts the
// form's message on the clipboard and "Clear" forgets it, both leaving the
// dialog open.
int ErrorDialog_Show(ErrorForm& form);
