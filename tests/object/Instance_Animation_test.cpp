/*
 * Steps an instance through AdvanceAnimation and checks, after each step, the image index reached
 * and whether the animation-end event ran. The event is a test function that raises a file-level
 * counter; Advance samples that counter around each step to tell which step fired it. SetUp
 * registers the function and loads the module before it loads an object whose event table points
 * at it, and sets the counter back to zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../code/TestModule.h"
#include "ObjectWorld.h"
#include "object/Object_Main.h"
#include "run/Run_Globals.h"

namespace {

int32_t g_animationEnds = 0;

// The image index after a step, and whether the step ended the animation.
struct Step {
    float index;
    bool ended;
};

void Event_AnimationEnd(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_anim_Other_7", 1);
    ++g_animationEnds;
}

class Animation : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        g_animationEnds = 0;
        module.AddFunction("qnl_Object_obj_anim_Other_7", Compiled_FromEvent(Event_AnimationEnd));
        module.Load();
        SetSprites({4, 0});
        datafile::ObjectRecord anim = Named("obj_anim");
        anim.sprite = 0;
        anim.events = {{EVENT_OTHER, 7, 0}};
        ASSERT_TRUE(ObjectTable_Load({anim}));
    }
    void TearDown() override
    {
        ObjectWorld::TearDown();
        Timing_SetFPS(&g_GameTiming, 0);
        TestRun_Reset(false);
    }
    std::vector<Step> Advance(CInstance* instance, int steps)
    {
        std::vector<Step> out;
        for (int i = 0; i < steps; ++i) {
            // The counter keeps rising across steps and calls, so only the difference over one
            // step says whether that step ended the animation.
            const int32_t before = g_animationEnds;
            instance->AdvanceAnimation();
            out.push_back({instance->i_imageindex, g_animationEnds > before});
        }
        return out;
    }
    TestModule module;
};

// The size check is fatal, which keeps the loop from reading past the expected indices. It doesn't
// cover ended, which has to be as long as indices.
void ExpectSteps(const std::vector<float>& indices, const std::vector<bool>& ended, const std::vector<Step>& got)
{
    ASSERT_EQ(got.size(), indices.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].index, indices[i]) << "step " << i;
        EXPECT_EQ(got[i].ended, ended[i]) << "step " << i;
    }
}

TEST_F(Animation, FourFramesForwardsWrapToZeroAndEndTheAnimation)
{
    CInstance* instance = Make(0);
    ExpectSteps({1, 2, 3, 0, 1}, {false, false, false, true, false}, Advance(instance, 5));
    EXPECT_FLOAT_EQ(instance->i_imageWrapCarry, 4) << "the frames wrapped over";
}

TEST_F(Animation, BackwardsWrapsBelowZeroToTheLastFrames)
{
    CInstance* instance = Make(0);
    instance->i_imagespeed = -1.5f;
    // Worked through: 0 - 1.5 = -1.5, plus 4 frames is 2.5; then 1; then -0.5, plus 4 is 3.5. The
    // first and third steps cross zero, so they end the animation.
    ExpectSteps({2.5f, 1, 3.5f}, {true, false, true}, Advance(instance, 3));
}

TEST_F(Animation, SpritePlaybackSpeedScalesTheAdvance)
{
    CInstance* instance = Make(0);
    sprites[0].m_playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    sprites[0].m_playbackSpeed = 2;
    ExpectSteps({2, 0}, {false, true}, Advance(instance, 2));
    // Per second: the game speed divides it; without a game speed nothing moves.
    sprites[0].m_playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    sprites[0].m_playbackSpeed = 30;
    Timing_SetFPS(&g_GameTiming, 60);
    // The index wrapped to 0 in the previous call, and 30 / 60 gives half a frame a step.
    ExpectSteps({0.5f, 1}, {false, false}, Advance(instance, 2));
}

TEST_F(Animation, WithoutFramesTheIndexRunsOnAndNeverWraps)
{
    for (int32_t sprite : {1, -1}) { // a sprite without frames; no sprite
        CInstance* instance = Make(0);
        instance->i_spriteindex = sprite;
        instance->i_imageindex = 3;
        const std::vector<Step> steps = Advance(instance, 2);
        EXPECT_FALSE(std::isnan(steps[1].index)) << sprite;
        // The default image speed of 1 takes the index from 3 to 5 in two steps.
        EXPECT_FLOAT_EQ(steps[1].index, 5) << sprite;
        EXPECT_FALSE(steps[0].ended || steps[1].ended) << sprite;
    }
}

} // namespace
