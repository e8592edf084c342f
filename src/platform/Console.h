// Consoles: where engine diagnostics go.
//
// Three consoles live for the whole process and are constant-initialised, so
// they can be written to from static initialisers and from any thread:
//   - the output console  (`g_OutputConsole`): warnings, memory reports,
//     progress lines a released game still prints; mirrored to "-output";
//   - the debug console   (`g_DebugConsole`): engine debug lines; mirrored to
//     "-debugoutput";
//   - the loader console  (`g_LoaderConsole`): the detailed loading log,
//     discarded unless "-debugoutput" turns it into a copy of the debug
//     console.
// Output formats into a buffer on the caller's stack and takes no lock.
#pragma once

#include <cstdarg>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Ready() = 0;
    // printf-style; a null format stands for a line break.
    __attribute__((format(printf, 2, 3))) virtual int Output(const char* format, ...) = 0;
};

class DummyConsole final : public tagIConsole {
public:
    constexpr DummyConsole() = default;
    bool Ready() override { return true; }
    int Output(const char*, ...) override { return 0; }
};

// Which log file a TConsole mirrors its lines to.
enum class ConsoleLog { Output, Debug };

class TConsole final : public tagIConsole {
public:
    constexpr explicit TConsole(ConsoleLog log) : m_log(log) {}
    bool Ready() override { return true; }
    __attribute__((format(printf, 2, 3))) int Output(const char* format, ...) override;
    int OutputV(const char* format, va_list args);

private:
    ConsoleLog m_log;
};

// The loader console: discards until Console_EnableLoaderOutput makes it
// write like the debug console.
class LoaderConsole final : public tagIConsole {
public:
    constexpr LoaderConsole() = default;
    bool Ready() override { return true; }
    __attribute__((format(printf, 2, 3))) int Output(const char* format, ...) override;
};

extern tagIConsole& g_OutputConsole;
extern tagIConsole& g_DebugConsole;
extern tagIConsole& g_LoaderConsole;
// Drops its lines (buffers, saved games, asynchronous groups).
extern tagIConsole& g_DummyConsole;

// Log files named on the command line ("-output", "-debugoutput"); null for
// none. The text is kept by the caller for the life of the process.
void Console_SetLogFile(ConsoleLog log, const char* path);
// "-debugoutput": the loader console starts writing like the debug console.
void Console_EnableLoaderOutput(bool on);
// Standard output can be switched off (tests do, and capture instead).
void Console_SetStdoutEnabled(bool on);
// "-outputdebugstring": mirror every line to the standard error stream, our
// stand-in for the platform debugger output.
void Console_SetDebuggerMirror(bool on);

// A hook that sees every line of every TConsole before it is written
// (the debug overlay's log window; tests capture through it).
using ConsoleHook = void (*)(ConsoleLog log, const char* text, void* user);
void Console_SetHook(ConsoleHook hook, void* user);
// The installed hook (null for none) and its user value, for a hook that
// passes every line on to the one before it.
ConsoleHook Console_GetHook(void** user);

// Printf-style text to the debug console, truncated to 1024 bytes.
void Console_DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Printf-style text straight to the process's standard output.
void Console_PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
