#include "multiplayer/lib/log.h"

#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/MessageBox.h"

namespace {

// The settings are read as a 1024-byte environment buffer would hold them: a
// longer value does not fit and counts as unset.
constexpr size_t kConfigValueMax = 1023;

uint32_t MonotonicMilliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
}

FILE* OpenLogFile()
{
    char name[64];
    std::snprintf(name, sizeof name, "log-%d.log", int(getpid()));
    return std::fopen(name, "w");
}

struct LogSink {
    FILE* file;     // null: standard output
    uint32_t start; // milliseconds of the first line
};

// The sink of the first line, fixed for the life of the process; null while
// logging is off.
LogSink* LogSinkOnce()
{
    static const bool enabled = Rollback_ConfigFlag("ggpo_log");
    if (!enabled) return nullptr;
    static const bool toFile = Rollback_ConfigFlag("ggpo_log_file");
    static LogSink sink = {toFile ? OpenLogFile() : nullptr, MonotonicMilliseconds()};
    return &sink;
}

} // namespace

bool Rollback_ConfigFlag(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0' || std::strlen(value) > kConfigValueMax) return false;
    return std::atoi(value) != 0 || strcasecmp(value, "true") == 0;
}

void Rollback_Log(const char* format, ...)
{
    LogSink* sink = LogSinkOnce();
    if (sink == nullptr) return;
    FILE* out = sink->file != nullptr ? sink->file : stdout;
    const uint32_t elapsed = MonotonicMilliseconds() - sink->start;
    std::fprintf(out, "%d.%03d : ", int(elapsed / 1000), int(elapsed % 1000));
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

void Rollback_AssertFailed(const char* condition, const char* file, int32_t line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, int(line), int(getpid()));
    std::fprintf(stderr, "%s\n", text);
    Rollback_Log("%s\n\n\n\n", text);
    ShowWarningBox("GGPO Assertion Failed", text);
    // A failed assertion is a failure: the process must not report success.
    std::exit(EXIT_FAILURE);
}
