// A sprite keeps its nine-slice settings alive for the collector through
// its proxy; detaching hands the proxy back, attaching again makes a new one.
#include <gtest/gtest.h>

#include "code/GCTestKit.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

using NineSliceCollector = GCTest;

TEST_F(NineSliceCollector, TheProxyKeepsTheAttachedObjectAndGoesWithIt)
{
    CSprite sprite;
    auto* settings = new CNineSliceData;
    sprite.SetNineSlice(settings);
    CWeakRef* watch = Watch(settings);
    GC_Collect();
    GC_Collect();
    EXPECT_TRUE(IsAlive(watch)) << "the proxy marks what the sprite holds";
    ASSERT_NE(sprite.m_gcProxy, nullptr);

    sprite.SetNineSlice(nullptr);
    EXPECT_EQ(sprite.m_gcProxy, nullptr);
    EXPECT_EQ(sprite.m_nineSlice, nullptr);

    auto* again = new CNineSliceData;
    sprite.SetNineSlice(again);
    ASSERT_NE(sprite.m_gcProxy, nullptr);
    CWeakRef* watchAgain = Watch(again);
    GC_Collect();
    EXPECT_TRUE(IsAlive(watchAgain));
    EXPECT_EQ(static_cast<Sprite_GCProxy*>(sprite.m_gcProxy)->m_sprite, &sprite);
}

} // namespace
