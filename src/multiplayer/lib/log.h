// The session library's log and its assertion.
//
// The two settings ("ggpo_log", "ggpo_log_file") and the start time are read
// once, at the first log line, and hold for the life of the process.
#pragma once

#include <cstdint>

// True when the environment variable is set, non-empty, and either its
// leading decimal number is non-zero or it reads "true" in any case.
bool Rollback_ConfigFlag(const char* name);
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports the failed condition (standard error, the log, and a message box
// when a display exists) and ends the process with a failure status.
[[noreturn]] void Rollback_AssertFailed(const char* condition, const char* file, int32_t line);

// The text names the condition as the session library's reports always
// have, whatever the local names.
#define ROLLBACK_ASSERT(condition, text, file)                                                                                   \
    do {                                                                                                                         \
        if (!(condition)) Rollback_AssertFailed(text, file, __LINE__);                                                           \
    } while (0)
