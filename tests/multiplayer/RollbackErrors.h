// The message of the runtime error a call raises, without the report's
// heading; "" when it raised none. The error state is reset for the next.
#pragma once

#include <functional>
#include <string>

#include "code/Code_Error.h"
#include "common/ScriptErrorCapture.h"
#include "platform/RunState.h"

inline std::string Rollback_ErrorText(const std::function<void()>& code)
{
    // No error dialog: the report's text is all a test reads.
    const bool noErrors = g_NoErrors;
    g_NoErrors = true;
    std::string error = ScriptError_Capture(code);
    g_NoErrors = noErrors;
    g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
    const std::string head = "<undefined>:\n";
    const size_t at = error.find(head);
    if (at != std::string::npos) error = error.substr(at + head.size());
    while (!error.empty() && error.back() == '\n') error.pop_back();
    return error;
}
