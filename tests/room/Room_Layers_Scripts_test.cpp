// A layer's script values stay alive through the layer's collector handle
// while the layer lives, and go with it.
#include <gtest/gtest.h>

#include "code/GCTestKit.h"
#include "room/Room_Layers.h"

namespace {

using LayerScripts = GCTest;

TEST_F(LayerScripts, AnObjectStoredAsAScriptLivesAsLongAsItsLayer)
{
    // Both setters go through the same steps, so begin and end scripts are each shown to be
    // marked.
    for (auto store : {Layer_SetScriptBegin, Layer_SetScriptEnd}) {
        CLayer* layer = Layer_NewLayer();
        RValue value;
        Value_NewStruct(&value);
        CWeakRef* watch = Watch(value.obj);
        store(layer, value);
        ASSERT_NE(layer->m_scriptProxy, nullptr);
        GC_RunCollection(GC_OLDEST_GENERATION);
        EXPECT_TRUE(IsAlive(watch)) << "the layer's handle marks what it stores";
        // The local value is still in scope and still points at the object, yet the object dies: a
        // local RValue does not keep it from the collector, so it was the layer's handle that did.
        Layer_ReleaseUnlinked(layer);
        GC_RunCollection(GC_OLDEST_GENERATION);
        GC_RunCollection(GC_OLDEST_GENERATION);
        EXPECT_FALSE(IsAlive(watch)) << "a released layer holds nothing";
    }
}

TEST_F(LayerScripts, NumbersNameAScriptFromZeroOn)
{
    CLayer* layer = Layer_NewLayer();
    const struct {
        RValue value;
        bool named;
    } cases[] = {
        {kit::Real(0), true},
        {kit::Real(3), true},
        {kit::Real(-1), false},
    };
    // The one layer is reused, each call replacing the last value; 0 is a valid script, -1 stands
    // for none.
    for (const auto& c : cases) {
        Layer_SetScriptBegin(layer, c.value);
        EXPECT_EQ(Layer_HasScriptBegin(layer), c.named) << c.value.real;
        EXPECT_FALSE(Layer_HasScriptEnd(layer)) << "the end script keeps its -1";
    }
    Layer_ReleaseUnlinked(layer);
}

} // namespace
