// Runtime errors. Every error of the system goes through RaiseScriptError.
//
// Error_Report heads the message with where it happened (object and event,
// time-line moment, room creation code or shader) and then either throws the
// script exception (on the main thread once the variable names exist) or
// takes the non-raising tail: the dialog unless "-headless" or "-noerrors",
// the "ERROR!!! :: %s\n" log line, and for a fatal error the quit request
// (next room -400). After a fatal error g_ErrorQuitting stays set and later
// reports build their text but show and log nothing.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "platform/Console.h"

// Errors are suppressed while set: RaiseScriptError only sets g_ErrorPending
// and Error_Report does not log.
extern bool g_ErrorReportActive;
// A runtime error was raised while suppressed; cleared before code runs.
extern bool g_ErrorPending;
// A fatal error is ending the game.
extern bool g_ErrorQuitting;
// Set by every shown or logged error (error_occurred).
extern bool g_ErrorOccurred;
// The options-chunk flag that makes every runtime error fatal.
extern bool g_ErrorsAlwaysFatal;
// The action of the event that runs; always 0, so reports read "action number 1".
extern int32_t g_EventActionIndex;

// The last shown or logged report (error_last); null before the first.
const char* Error_GetLastText();
// Replaces it by a copy (error_last written by a script); null forgets it.
void Error_SetLastText(const char* text);

// printf-style; formats into 1024 bytes (longer texts are cut).
void RaiseScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error_Report(const char* text, bool fatal, bool noThrow);
// The dialog-and-log tail of Error_Report, without header or exception. A
// fatal error sets the quit room code and then ends the game through the
// quit the program installs at start-up (audio off, the quit posted to the
// window); without one it only sets the code.
void Error_Fatal(const char* text, bool fatal);
using ErrorFatalQuit = void (*)();
void Error_SetFatalQuit(ErrorFatalQuit quit);
// A load error ends the start: the text reported (dialog and log) and exit
// code 1. printf-style.
void Error_FailLoad(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Shows the report in the "Code Error" dialog; true when "Abort" ended it.
bool Error_ShowDialog(const char* text, bool canIgnore);

// The script exception: unwinds compiled code to a script catch, the event
// dispatcher or the frame loop. Holds a counted copy of the exception value.
class ZBQNLException {
public:
    explicit ZBQNLException(const RValue& value) { Value_CopyConstruct(&m_value, &value); }
    ZBQNLException(const ZBQNLException& other) { Value_CopyConstruct(&m_value, &other.m_value); }
    ZBQNLException& operator=(const ZBQNLException&) = delete;
    ~ZBQNLException() { Value_Free(&m_value); }
    const RValue& Value() const { return m_value; }

private:
    RValue m_value;
};

// The exception value of a runtime error: a struct of class "ZBQNLException"
// with "message", "longMessage", "script", "line" and "stacktrace" (one text
// per frame, innermost first).
void Exception_Create(RValue* out, const char* message, const char* longMessage, const char* script, int32_t line,
                      const char* const* frames, int32_t count);

// The callable set by exception_unhandled_handler; undefined when none.
extern RValue g_UnhandledExceptionHandler;

// An exception nobody caught: the game's handler decides the exit code, else
// the error is printed (as JSON on the standard error with "-jsonErrors")
// and the exit code is 1. Then the game ends and the engine shuts down
// through the shutdown the program installs (once), and the process ends
// with that code. While that shutdown runs, an exception that reaches here
// goes back to it (rethrown) and changes nothing of the code.
[[noreturn]] void Exception_HandleUncaught(const RValue& value);
using UncaughtShutdown = void (*)();
void Exception_SetShutdown(UncaughtShutdown shutdown);
// The built-in exception_unhandled_handler(handler): answers the previous
// handler; undefined removes it.
void F_ExceptionUnhandledHandler(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A console that collects printf output in memory; reports are built in it.
class TErrStreamConsole final : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Ready() override { return true; }
    // Appends; answers the offset of the appended piece in the text.
    __attribute__((format(printf, 2, 3))) int Output(const char* format, ...) override;
    const char* GetText() const { return m_text; }
    uint32_t Capacity() const { return m_capacity; }

private:
    uint32_t m_capacity;
    uint32_t m_length;
    char* m_text;
};
