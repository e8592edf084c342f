#include "linux/StackGuard.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Faults this far around the lowest stack address count as an overflow: a
// large frame can skip past the guard page before it touches memory.
constexpr uintptr_t kGuardSlack = 256 * 1024;
constexpr size_t kAltStackBytes = 256 * 1024;

void (*s_onOverflow)() = nullptr;
uintptr_t s_stackLow = 0;
// What handled the signal before the guard: a sanitizer's or a fuzzer's
// report of a fault, or the default action.
struct sigaction s_previous {};

void OnSegv(int signal, siginfo_t* info, void*)
{
    if (s_onOverflow != nullptr && StackGuard_IsOverflowAddress(info->si_addr)) s_onOverflow();
    // Not ours: the handler before the guard takes it when the faulting
    // instruction runs again.
    sigaction(signal, &s_previous, nullptr);
}

} // namespace

bool StackGuard_IsOverflowAddress(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return s_stackLow != 0 && at + kGuardSlack >= s_stackLow && at < s_stackLow + kGuardSlack;
}

void StackGuard_Install(void (*onOverflow)())
{
    if (s_onOverflow != nullptr) return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);

    // The alternate stack is mapped directly: the handler runs when the
    // memory manager's own state may be what overflowed.
    void* altStack = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (altStack == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackBytes;
    if (sigaltstack(&stack, nullptr) != 0) return;

    struct sigaction action {};
    action.sa_sigaction = OnSegv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &s_previous) != 0) return;
    s_stackLow = reinterpret_cast<uintptr_t>(low);
    s_onOverflow = onOverflow;
}
