// The fatal-error handler of crash reports: a fault the ground cannot
// report ends the process with the handler's line and exit code 1 when
// crash reports are on, and with an abort otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include "option/Option_Main.h"
#include "platform/ErrorReport.h"
#include "runner/Runner_Crash.h"

namespace runner_crash {

// A fault raised while no reporter is installed, with standard output
// joined to the error stream the death test reads.
void RaiseUnreportedFault(bool crashReports)
{
    g_Options.minidump = crashReports;
    Crash_InstallWhenEnabled();
    Platform_SetErrorReporter(nullptr);
    dup2(2, 1);
    Platform_RaiseError("%s", "no reporter for this");
}

TEST(CrashReportsDeathTest, WithCrashReportsOnAnUnreportableFaultPrintsItsKindPlaceAndTextAndExitsWithOne)
{
    // The line is the last thing printed: the crash filter (which an abort
    // would reach) prints nothing after it.
    EXPECT_EXIT(RaiseUnreportedFault(true), testing::ExitedWithCode(1), "Error type 1 at .*ErrorReport\\.cpp line [0-9]+ in no reporter for this$");
}

TEST(CrashReportsDeathTest, WithoutThemTheFaultAborts)
{
    EXPECT_DEATH(RaiseUnreportedFault(false), "Error type 1 at .*ErrorReport\\.cpp line [0-9]+ in no reporter for this");
}

} // namespace runner_crash
