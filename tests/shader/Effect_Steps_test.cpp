// The per-step effect pass over a room's effect layers: requested flags
// become effective, each visible enabled effect steps once, and a filter's
// time counts only while its layer is shown.
#include <gtest/gtest.h>

#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "common/FakeClock.h"
#include "platform/Timing.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "shader/Effect_Instance.h"
#include "shader/Effect_Manager.h"

namespace {

// A plain function is installed as the effect's step and cannot carry state, so the count is
// global and SetUp starts it at zero for each test.
int s_steps = 0;
void CountStep(RValue&, CInstance*, CInstance*, int32_t, RValue*) { ++s_steps; }

class EffectSteps : public testing::Test {
protected:
    void SetUp() override
    {
        s_steps = 0;
        g_FakeNow = 1000;
        Timing_SetClockSource(&FakeClock);
        // A script effect's struct with a counting "step", on two layers.
        Struct_New(&counted);
        // The test's own pointers do not keep an object alive for the collector, so each object is
        // pushed as a root once it is made.
        GC_PushRoot(counted.obj);
        counted.obj->SetMemberObject("step", JS_CreateFunctionObject(CountStep, 0, false), VALUE_FLAGS_ALL);
        shared = Hold(new EffectInstance(counted.obj, nullptr));
        filter = new FilterHost(nullptr, nullptr);
        GC_PushRoot(filter);
        timed = Hold(new EffectInstance(filter, nullptr));
        first = Attach(Layer_Create(&room, 10, "first", LAYER_KIND_ROOM), shared);
        second = Attach(Layer_Create(&room, 20, "second", LAYER_KIND_ROOM), shared);
        hidden = Attach(Layer_Create(&room, 30, "hidden", LAYER_KIND_ROOM), timed);
        // The filter's only layer starts hidden, so its clock must not run until a test shows the
        // layer.
        hidden->m_visible = false;
    }
    void TearDown() override
    {
        room.RemoveAllLayers();
        manager.Shutdown();
        // Matches the four pushes of SetUp: the struct, the shared effect, the filter and its
        // effect. Adding a rooted object there means changing this number too.
        GC_PopRoots(4);
        Value_Free(&counted);
        // The clock source is global, so the fake one must not stay behind for other tests.
        Timing_SetClockSource(nullptr);
    }
    EffectInstance* Hold(EffectInstance* effect)
    {
        GC_PushRoot(effect);
        return effect;
    }
    CLayer* Attach(CLayer* layer, EffectInstance* effect)
    {
        RValue value;
        Value_InitObject(&value, effect);
        Layer_SetFX(layer, value);
        // Entry 1 is what was requested and entry 0 is what is in effect; a pass copies the
        // request over. Setting both makes the effect active from the first step.
        layer->m_effectFlags[0] = layer->m_effectFlags[1] = true;
        // The pass goes over the room's list of effect layers, so attaching an effect to a layer
        // is not enough.
        room.AddFXLayer(layer->m_id);
        return layer;
    }
    void Step(int64_t now)
    {
        g_FakeNow = now;
        manager.StepLayerEffects(&room);
    }

    CRoom room;
    EffectsManager manager;
    RValue counted;
    EffectInstance* shared = nullptr;
    EffectInstance* timed = nullptr;
    FilterHost* filter = nullptr;
    CLayer* first = nullptr;
    CLayer* second = nullptr;
    CLayer* hidden = nullptr;
};

TEST_F(EffectSteps, AnEffectOnTwoLayersStepsOnceAStep)
{
    Step(1000);
    Step(2000);
    // Two passes over two layers would make four calls; the count is 2 because the effect
    // remembers the frame it last stepped in and the second layer finds it already done.
    EXPECT_EQ(s_steps, 2);
    // Frames count from 0 and move on after each pass, so the second pass ran as frame 1 and the
    // manager now stands at 2.
    EXPECT_EQ(shared->m_lastSteppedFrame, 1);
    EXPECT_EQ(manager.Frame(), 2);
}

TEST_F(EffectSteps, AHiddenLayersFilterKeepsItsTimeUntilShown)
{
    Step(1000);
    Step(5000);
    // The start time stays at -1 until the filter first steps while shown.
    EXPECT_EQ(filter->m_startTime, -1);
    EXPECT_EQ(filter->m_elapsed, 0);
    hidden->m_visible = true;
    Step(6000);
    Step(8500);
    EXPECT_EQ(filter->m_startTime, 6000);
    // Time runs from the first pass that sees the layer, not from the start of the room: 8500 -
    // 6000 = 2500.
    EXPECT_EQ(filter->m_elapsed, 2500);
    hidden->m_visible = false;
    Step(20000);
    // Hiding the layer freezes the elapsed time: 11500 more on the clock add nothing.
    EXPECT_EQ(filter->m_elapsed, 2500);
}

// A request takes effect at the next pass, for both layers of the effect.
TEST_F(EffectSteps, TheEffectFlagFollowsItsRequestAtTheNextStep)
{
    first->m_effectFlags[1] = false;
    EXPECT_TRUE(first->m_effectFlags[0]);
    Step(1000);
    EXPECT_FALSE(first->m_effectFlags[0]);
    EXPECT_EQ(s_steps, 1); // through the second layer
    second->m_effectFlags[1] = false;
    Step(2000);
    // Both layers are off now, so no layer is left through which the effect could step.
    EXPECT_EQ(s_steps, 1);
    first->m_effectFlags[1] = true;
    Step(3000);
    EXPECT_EQ(s_steps, 2);
}

} // namespace
