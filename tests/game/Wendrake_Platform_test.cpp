// The platform built-ins as the compiled game sees them: the probe, a build
// with the game's compiled module, asks them from its plan.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_platform {

using namespace wendrake_probe_run;

class PlatformProbe : public ProbeGameRun, public testing::Test {};

// The interpreter answers 0 (tests/runner's platform programs).
TEST_F(PlatformProbe, TheCompiledBuildSaysItsCodeIsCompiled)
{
    const ProbeOutcome run = Play({ProbeRoom{}}, "1 builtin code_is_compiled\n1 end\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "builtin"), "code_is_compiled=1") << run.output;
}

} // namespace wendrake_platform
