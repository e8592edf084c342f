/*
 * Hands fatal signals to one callback and supplies what a crash report needs: a random UUID and
 * the call stack. The callback is stored before the first handler is registered, because the
 * handler calls it without a null check.
 */
#include "linux/CrashSignals.h"

#include <execinfo.h>
#include <uuid/uuid.h>

#include <csignal>
#include <cstddef>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 128;
constexpr size_t kAlternateStackSize = 128 * 1024;

// The handler may run at any time, so its stack lives for the process.
alignas(16) char s_alternateStack[kAlternateStackSize];

CrashCallback s_callback = nullptr;

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    // A second fault inside the report ends the process at once.
    std::signal(signal, SIG_DFL);
    // SIGABRT is raised by a call such as abort, not by a memory access, so si_addr holds no
    // faulting address and the callback gets null.
    const bool hasAddress = signal != SIGABRT && info != nullptr;
    s_callback(signal, hasAddress ? info->si_addr : nullptr);
}

} // namespace

void CrashSignals_Install(CrashCallback callback)
{
    s_callback = callback;
    static bool stackSet = false;
    if (!stackSet) {
        stack_t stack{};
        stack.ss_size = kAlternateStackSize;
        stack.ss_sp = s_alternateStack;
        // The flag stays false when the call fails, so a later install tries again.
        stackSet = sigaltstack(&stack, nullptr) == 0;
    }
    struct sigaction action{};
    action.sa_sigaction = &OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

void CrashSignals_NewUuid(char (&text)[kUuidTextSize])
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    uuid_unparse_lower(uuid, text);
}

void CrashSignals_WriteBacktrace(int fd)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // This variant writes straight to the descriptor and allocates no strings, so it does not
    // depend on a heap the crash may have damaged.
    backtrace_symbols_fd(frames, count, fd);
}
