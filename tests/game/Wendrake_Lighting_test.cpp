// The lighting system: its constructors and shared methods, the ambient
// light, the shadow edges of walls and tiles, and the light map, through
// wendrake_probe.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_lighting {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kWall = 30, kLightPar = 36;

ProbeRoom LitRoom()
{
    ProbeRoom room;
    room.instances = {Placed(standin::kLightingSystem, 100001, 0, 0)};
    return room;
}

class LightingProbe : public ProbeGameRun, public testing::Test {};

TEST_F(LightingProbe, TheGameLightingStartsWithItsAmbientAndSharesMethods)
{
    const ProbeOutcome run = Play({LitRoom()}, "1 print global.lighting render_scale blur_amount surf_temp lights_processed\n"
                                               "1 print global.lighting.ambient alpha modifier modifier_intensity modifier_reveal\n"
                                               "1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "global.lighting"), "render_scale=0.10 blur_amount=0 surf_temp=-1 lights_processed=0");
    EXPECT_EQ(run.At(1, "global.lighting.ambient"), "alpha=0.55 modifier=desaturate modifier_intensity=1 modifier_reveal=1");
}

} // namespace wendrake_lighting
