// The main of every test executable: headless, consoles captured, and what
// the engine logged during a failing test printed after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "code/GC.h"
#include "common/ConsoleCapture.h"
#include "platform/Main_Thread.h"
#include "runner/Runner_Hooks.h"

namespace {

class ConsoleLogPrinter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ConsoleCapture_BeginTest(); }
    void OnTestEnd(const testing::TestInfo& info) override
    {
        // The end of a test is a safe point: nothing is held outside the
        // roots any more. Under ctest every test runs in its own process, so
        // what the collection frees is never used again.
        GC_TortureSafePoint();
        if (!info.result()->Failed()) return;
        const std::string log = ConsoleCapture_TestLog();
        if (!log.empty()) std::printf("---- engine log of %s.%s ----\n%s----\n", info.test_suite_name(), info.name(), log.c_str());
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Main_SetMainThread();
    // The hooks the program installs at start-up, so every floor behaves in
    // a test as it does in the program.
    Runner_InstallHooks();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // QUARNEL_GC_TORTURE=N: the collector's torture mode, a complete
    // collection at each safe point once N objects were made.
    if (const char* torture = std::getenv("QUARNEL_GC_TORTURE")) GC_SetTortureMode(std::atoi(torture));
    ConsoleCapture_Install();
    testing::UnitTest::GetInstance()->listeners().Append(new ConsoleLogPrinter);
    return RUN_ALL_TESTS();
}
