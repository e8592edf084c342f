/*
 * Checks the starting values of a layer record and the deep copy of a layer's effect description.
 * The record is initialised over memory filled with junk, so the values seen come from the
 * initialiser. The effect tests build a source with separately allocated names, value blocks and
 * texts, copy it, then free the source and read the copy again. Source and copy each own their
 * blocks and are freed separately.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/MemoryManager.h"
#include "room/Layer_Record.h"

namespace {

TEST(LayerRecord, InitialValues)
{
    CLayer layer;
    // Overwrites whatever the constructor set, so a field that Layer_InitRecord skipped would show
    // up as 0xAB bytes instead of passing by luck.
    std::memset(static_cast<void*>(&layer), 0xAB, sizeof layer);
    EXPECT_EQ(Layer_InitRecord(&layer), &layer);
    EXPECT_EQ(layer.m_id, -1);
    EXPECT_EQ(layer.m_depth, 0);
    EXPECT_EQ(layer.m_xOffset, 0);
    EXPECT_EQ(layer.m_yOffset, 0);
    EXPECT_EQ(layer.m_hSpeed, 0);
    EXPECT_EQ(layer.m_vSpeed, 0);
    EXPECT_TRUE(layer.m_visible);
    EXPECT_FALSE(layer.m_dynamic);
    EXPECT_FALSE(layer.m_depthResortFlag);
    EXPECT_EQ(layer.m_kind, LAYER_KIND_ROOM);
    EXPECT_EQ(layer.m_name, nullptr);
    // Both scripts start as the real number -1 and not as undefined, unlike m_effect below; code
    // that tests for a script has to compare the value.
    for (const RValue* script : {&layer.m_beginScript, &layer.m_endScript}) {
        EXPECT_EQ(script->kind, VALUE_REAL);
        EXPECT_EQ(script->real, -1.0);
    }
    EXPECT_TRUE(layer.m_effectFlags[0]);
    EXPECT_TRUE(layer.m_effectFlags[1]);
    EXPECT_EQ(layer.m_effect.kind, VALUE_UNDEFINED);
    EXPECT_EQ(layer.m_effectInfo, nullptr);
    EXPECT_EQ(layer.m_shaderId, -1);
    EXPECT_EQ(layer.m_effectSystemId, -1);
    EXPECT_EQ(layer.m_firstElement, nullptr);
    EXPECT_EQ(layer.m_lastElement, nullptr);
    EXPECT_EQ(layer.m_elementCount, 0);
    EXPECT_EQ(layer.m_wordAfterElementCount, 1);
    EXPECT_EQ(layer.m_next, nullptr);
    EXPECT_EQ(layer.m_prev, nullptr);
    EXPECT_EQ(layer.m_scriptProxy, nullptr);
}

// Gives a text its own block from the memory manager, as LayerEffectInfo_Free is later to release
// it.
char* Text(const char* text) { return MemoryManager_StrDup(text); }

// An effect with one parameter of every kind (and a kind without values).
LayerEffectInfo MakeEffect()
{
    // The caller owns the result and has to pass it to LayerEffectInfo_Free. Names, value blocks
    // and the strings inside a block are separate allocations, so a copy that stopped at any level
    // would share a pointer with its source.
    LayerEffectInfo info{};
    info.effectType = Text("_filter_tintfilter");
    info.parameterCount = 5;
    info.parameters = static_cast<LayerEffectParameter*>(MEM_ALLOC(sizeof(LayerEffectParameter) * 5));
    auto* floats = static_cast<float*>(MEM_ALLOC(2 * sizeof(float)));
    floats[0] = 0.25f;
    floats[1] = 4.5f;
    info.parameters[0] = {Text("g_TintCol"), LAYER_EFFECT_PARAM_FLOAT, 2, floats};
    auto* ints = static_cast<int32_t*>(MEM_ALLOC(3 * sizeof(int32_t)));
    ints[0] = 1, ints[1] = -2, ints[2] = 3;
    info.parameters[1] = {Text("g_Steps"), LAYER_EFFECT_PARAM_INT, 3, ints};
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(1));
    bytes[0] = 0x7F;
    info.parameters[2] = {Text("g_Enabled"), LAYER_EFFECT_PARAM_BYTES, 1, bytes};
    auto** texts = static_cast<char**>(MEM_ALLOC(2 * sizeof(char*)));
    texts[0] = Text("spr_noise");
    texts[1] = Text("spr_mask");
    info.parameters[3] = {Text("g_Textures"), LAYER_EFFECT_PARAM_STRINGS, 2, texts};
    // Kind 9 stands for a kind the copy has no values for: it claims four values but has no block,
    // so a copy that trusted the count alone would read through nullptr.
    info.parameters[4] = {Text("g_Unused"), 9, 4, nullptr};
    info.changed = 1;
    return info;
}

TEST(LayerEffectInfo, CopySharesNoTextOrBlockWithItsSource)
{
    LayerEffectInfo source = MakeEffect();
    LayerEffectInfo copy{};
    EXPECT_EQ(LayerEffectInfo_Copy(&copy, &source), &copy);
    EXPECT_STREQ(copy.effectType, "_filter_tintfilter");
    // Equal text at a different address is what proves a copy; STREQ alone would also pass for a
    // shared pointer.
    EXPECT_NE(copy.effectType, source.effectType);
    ASSERT_EQ(copy.parameterCount, 5);
    EXPECT_NE(copy.parameters, source.parameters);
    EXPECT_EQ(copy.changed, 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(copy.parameters[i].name, source.parameters[i].name);
        EXPECT_NE(copy.parameters[i].name, source.parameters[i].name);
        EXPECT_EQ(copy.parameters[i].kind, source.parameters[i].kind);
        EXPECT_EQ(copy.parameters[i].valueCount, source.parameters[i].valueCount);
    }
    // This pointer and texts below look into the copy's blocks. They are read again after the
    // source is freed, so the copy must be freed last.
    const auto* floats = static_cast<const float*>(copy.parameters[0].values);
    EXPECT_NE(copy.parameters[0].values, source.parameters[0].values);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[1], 4.5f);
    const auto* ints = static_cast<const int32_t*>(copy.parameters[1].values);
    EXPECT_EQ(ints[1], -2);
    EXPECT_EQ(ints[2], 3);
    EXPECT_EQ(static_cast<const uint8_t*>(copy.parameters[2].values)[0], 0x7F);
    auto* const* texts = static_cast<char* const*>(copy.parameters[3].values);
    auto* const* sourceTexts = static_cast<char* const*>(source.parameters[3].values);
    EXPECT_STREQ(texts[0], "spr_noise");
    EXPECT_STREQ(texts[1], "spr_mask");
    // The array of pointers being new is not enough: the strings it points to must be new as well.
    EXPECT_NE(texts[0], sourceTexts[0]);
    EXPECT_EQ(copy.parameters[4].values, nullptr) << "a kind without values gets no block";

    // Changing or freeing the source leaves the copy intact.
    static_cast<float*>(source.parameters[0].values)[0] = 9;
    LayerEffectInfo_Free(&source);
    EXPECT_EQ(source.parameters, nullptr);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_STREQ(texts[1], "spr_mask");
    LayerEffectInfo_Free(&copy);
}

// With no type and no parameters the copy must keep nullptr for both rather than allocate empty
// blocks.
TEST(LayerEffectInfo, CopyOfAnEmptyEffect)
{
    LayerEffectInfo source{};
    LayerEffectInfo copy{};
    LayerEffectInfo_Copy(&copy, &source);
    EXPECT_EQ(copy.effectType, nullptr);
    EXPECT_EQ(copy.parameterCount, 0);
    EXPECT_EQ(copy.parameters, nullptr);
    EXPECT_EQ(copy.changed, 0);
}

} // namespace
