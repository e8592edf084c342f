// The main of every test executable: headless, consoles captured, and what
// the engine logged during a failing test printed after it.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/ConsoleCapture.h"
#include "platform/Main_Thread.h"

namespace {

class ConsoleLogPrinter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ConsoleCapture_BeginTest(); }
    void OnTestEnd(const testing::TestInfo& info) override
    {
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
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ConsoleCapture_Install();
    testing::UnitTest::GetInstance()->listeners().Append(new ConsoleLogPrinter);
    return RUN_ALL_TESTS();
}
