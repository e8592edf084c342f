#include <gtest/gtest.h>

#include "code/GCTestKit.h"
#include "sound/Audio_Bus.h"

namespace {

using AudioMainBus = GCTest;

// The bus is kept for the engine, not by a script: quitting must let it go,
// or a relaunched game would hand out the collected object.
TEST_F(AudioMainBus, QuittingReleasesTheBusAndARelaunchMakesANewOne)
{
    Audio_CreateMainBus();
    ZBObjectBase* first = Audio_GetMainBus();
    Audio_CreateMainBus();
    EXPECT_EQ(Audio_GetMainBus(), first) << "one bus while the audio runs";
    CWeakRef* watch = Watch(first);
    GC_Collect();
    ASSERT_TRUE(IsAlive(watch)) << "the root container keeps it";

    Audio_ReleaseMainBus();
    GC_Collect();
    EXPECT_FALSE(IsAlive(watch));
    EXPECT_EQ(Audio_GetMainBus(), nullptr);

    Audio_CreateMainBus();
    ZBObjectBase* second = Audio_GetMainBus();
    CWeakRef* secondWatch = Watch(second);
    GC_Collect();
    EXPECT_TRUE(IsAlive(secondWatch));
    EXPECT_STREQ(second->m_class, "AudioBus");
    Audio_ReleaseMainBus();
}

} // namespace
