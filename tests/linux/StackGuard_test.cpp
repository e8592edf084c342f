#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "linux/StackGuard.h"

namespace {

void ExitWithFaultCode(int) { _exit(42); }
void ExitAsOverflow() { _exit(1); }

// A fault that is no stack overflow belongs to whoever handled the signal
// before the guard: the sanitizers' and the fuzzer's reports of a bad access
// (found when a fuzzed crash ended the fuzzer without its report).
TEST(StackGuardDeathTest, AFaultAwayFromTheStackGoesToTheHandlerBeforeTheGuard)
{
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_handler = ExitWithFaultCode;
            sigemptyset(&before.sa_mask);
            sigaction(SIGSEGV, &before, nullptr);
            StackGuard_Install(ExitAsOverflow);
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        },
        testing::ExitedWithCode(42), "");
}

} // namespace
