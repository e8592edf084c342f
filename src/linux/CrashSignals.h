// The platform side of crash reports: the fatal signals, a fresh UUID, and
// the native backtrace.
//
// The handler runs on an alternate stack (a stack overflow still reports)
// on the thread that crashed; it takes no engine lock.
#pragma once

#include <cstdint>

// Called with the signal and the faulting address (null when the signal has
// none); must not return.
using CrashCallback = void (*)(int signal, void* address);
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT go to the callback.
void CrashSignals_Install(CrashCallback callback);

inline constexpr int kUuidTextSize = 37;
// A new random UUID in its lower-case text form.
void CrashSignals_NewUuid(char (&text)[kUuidTextSize]);
// Writes the native call stack of the calling thread, one frame a line.
void CrashSignals_WriteBacktrace(int fd);
