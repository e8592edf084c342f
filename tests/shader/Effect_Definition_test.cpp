// Effect definitions from their JSON texts, the manager's fallback
// definitions and the temporary-surface pool's timing on the capture back
// end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_Surface.h"
#include "graphics_api/GraphicsFixture.h"
#include "shader/Effect_Definition.h"
#include "shader/Effect_Instance.h"
#include "shader/Effect_Manager.h"
#include "platform/MemoryManager.h"

namespace {

// Ties a definition to a scope: the constructor parses and the destructor frees. The braces zero
// the definition first, so a text that fills nothing in still leaves null pointers and a zero
// count to check. Use it in place and do not copy it, since a copy would hold the same pointers
// and hand them to EffectDefinition_Free a second time.
struct ParsedDefinition {
    EffectDefinition definition{};
    bool parsed = false;
    explicit ParsedDefinition(const char* text) { parsed = EffectDefinition_Parse(&definition, text); }
    ~ParsedDefinition() { EffectDefinition_Free(&definition); }
    const EffectParameter& At(int32_t i) const { return definition.parameters[i]; }
};

// Reads the defaults as floats without looking at the parameter's type, so it may be used on float
// parameters only. A parameter without defaults gives an empty vector, which is how the tables
// below write "none".
std::vector<float> Floats(const EffectParameter& p)
{
    if (p.defaults == nullptr) return {};
    const auto* values = static_cast<const float*>(p.defaults);
    // The count comes from the parameter and not from the JSON list: 2 elements with an array size
    // of 2 give 4 values.
    return std::vector<float>(values, values + EffectParameter_ValueCount(p));
}

// A filter's target is its name with "_shader" appended, and an effect's target is its scriptname.
// A type that is missing or not known still parses, but gets the unknown kind and no target. A
// filter without a name has an empty name, not a null one, so its target is just "_shader".
TEST(EffectDefinitions, KindAndTargetFollowTheType)
{
    const struct {
        const char* text;
        int32_t kind;
        const char* name;
        const char* target; // null: none
    } kCases[] = {
        {R"({"type": "filter", "name": "blur"})", EFFECT_KIND_SHADER, "blur", "blur_shader"},
        {R"({"type": "effect", "name": "glow", "scriptname": "scr_glow"})", EFFECT_KIND_SCRIPT, "glow", "scr_glow"},
        {R"({"type": "shimmer", "name": "odd"})", EFFECT_KIND_UNKNOWN, "odd", nullptr},
        {R"({"name": "untyped"})", EFFECT_KIND_UNKNOWN, "untyped", nullptr},
        {R"({"type": "filter"})", EFFECT_KIND_SHADER, "", "_shader"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        ParsedDefinition d(c.text);
        ASSERT_TRUE(d.parsed);
        EXPECT_EQ(d.definition.kind, c.kind);
        EXPECT_STREQ(d.definition.name, c.name);
        if (c.target == nullptr) EXPECT_EQ(d.definition.target, nullptr);
        else EXPECT_STREQ(d.definition.target, c.target);
    }
}

// A list is fitted to the value count: [1, 0.5] for four values is filled up with zeros, and five
// values for four lose the last. A single number is taken only where exactly one value is wanted,
// so 2 for two elements leaves no defaults at all. The keys "default" and "defaults" are both
// read.
TEST(EffectDefinitions, DefaultsFillTheValueCountFromArraysOrASingleValue)
{
    const struct {
        const char* parameter;
        std::vector<float> defaults;
    } kCases[] = {
        {R"({"name": "c", "type": "float", "elements": 4, "defaults": [1, 0.5]})", {1, 0.5f, 0, 0}},
        {R"({"name": "c", "type": "float", "elements": 1, "default": 2})", {2}},
        {R"({"name": "c", "type": "float", "elements": 1, "defaults": 3})", {3}},
        {R"({"name": "c", "type": "float", "elements": 2, "default": 2})", {}},
        {R"({"name": "c", "type": "float", "elements": 2, "arraysize": 2, "default": [1, 2, 3, 4, 5]})", {1, 2, 3, 4}},
        {R"({"name": "c", "type": "float", "elements": 0, "defaults": [1]})", {}},
        {R"({"name": "c", "type": "float", "elements": 1})", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.parameter);
        // The joined text is a temporary that lives until the end of this statement, which is long
        // enough because the constructor does the parsing.
        ParsedDefinition d((std::string(R"({"type": "filter", "name": "f", "parameters": [)") + c.parameter + "]}").c_str());
        ASSERT_EQ(d.definition.parameterCount, 1);
        EXPECT_EQ(Floats(d.At(0)), c.defaults);
    }
}

TEST(EffectDefinitions, TypedDefaultsAndSamplerOptions)
{
    ParsedDefinition d(R"({"type": "filter", "name": "f", "parameters": [
        {"name": "on", "type": "bool", "elements": 1, "default": true},
        {"name": "n", "type": "int", "elements": 2, "defaults": [7, -3]},
        {"name": "tex", "type": "sampler", "elements": 1, "default": "spr_noise", "options": "filter|repeat"},
        {"name": "plain", "type": "sampler", "elements": 1, "options": "clamp"},
        {"name": "x", "type": "float", "elements": 1, "options": "repeat|filter", "convertValueToTimeModulated": 2},
        {"name": "what", "type": "vec9", "elements": 1, "default": 1}]})");
    // The checks below index the parameters by their order in the text, so the count has to hold
    // first.
    ASSERT_EQ(d.definition.parameterCount, 6);
    EXPECT_EQ(d.At(0).type, EFFECT_PARAM_BOOL);
    // The storage follows the type: a bool takes one byte and an int takes 32 bits, so each cast
    // has to match the parameter's type.
    EXPECT_EQ(static_cast<const uint8_t*>(d.At(0).defaults)[0], 1);
    const auto* ints = static_cast<const int32_t*>(d.At(1).defaults);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 2), (std::vector<int32_t>{7, -3}));
    // A sampler's defaults are an array of string pointers, hence the extra level of indirection.
    EXPECT_STREQ(static_cast<char* const*>(d.At(2).defaults)[0], "spr_noise");
    EXPECT_TRUE(d.At(2).repeat && d.At(2).filter);
    // Both flags are off unless their word appears in the options, so "clamp" sets neither.
    EXPECT_FALSE(d.At(3).repeat || d.At(3).filter);
    // Options belong to samplers only.
    EXPECT_FALSE(d.At(4).repeat || d.At(4).filter);
    EXPECT_EQ(d.At(4).timeModulation, 2.0f);
    EXPECT_EQ(d.At(5).type, EFFECT_PARAM_UNKNOWN);
    // Without a known type there is no way to store a value, so the given default of 1 is dropped
    // while the parameter itself is still counted.
    EXPECT_EQ(d.At(5).defaults, nullptr);
}

TEST(EffectDefinitions, MalformedParametersAreReportedAndNotCounted)
{
    // The capture has to exist before the definition does, because the messages are written while
    // the constructor parses.
    ConsoleCapture console;
    ParsedDefinition d(R"({"type": "filter", "name": "wavy", "parameters": [3, {"name": "a"}, "b", {"name": "c"}]})");
    // The number and the string are skipped and the objects close up, so "c", fourth in the list,
    // becomes parameter 1.
    ASSERT_EQ(d.definition.parameterCount, 2);
    EXPECT_STREQ(d.At(0).name, "a");
    EXPECT_STREQ(d.At(1).name, "c");
    // Each bad entry gives its own line, and the line names the definition rather than the entry.
    EXPECT_EQ(console.Debug(), "Malformed parameter in filter/effect wavy\nMalformed parameter in filter/effect wavy\n");
}

TEST(EffectDefinitions, TextsThatAreNoObjectLeaveTheDefinitionEmpty)
{
    // The four texts are an object cut short, plain words, an array and a lone string.
    for (const char* text : {"{\"type\": \"filter\"", "not json at all", "[1, 2]", "\"filter\""}) {
        SCOPED_TRACE(text);
        ParsedDefinition d(text);
        EXPECT_EQ(d.definition.kind, EFFECT_KIND_UNKNOWN);
        EXPECT_EQ(d.definition.name, nullptr);
        EXPECT_EQ(d.definition.parameterCount, 0);
    }
    // The result of parsing tells whether the text is valid JSON, not whether it held a
    // definition: the array parses and still leaves everything empty. Callers that need a
    // definition cannot go by the result alone.
    EXPECT_FALSE(ParsedDefinition("{\"type\": \"filter\"").parsed);
    EXPECT_TRUE(ParsedDefinition("[1, 2]").parsed);
}

// The result is the fractional part of value * seconds / modulation, with the sign of the value.
// With 0.5 and 2 the period is 4 seconds: 1 second gives 0.25, 3.999 gives 0.99975, and 4 starts
// again at 0. A modulation of zero or below switches this off and returns the value as it is.
TEST(EffectDefinitions, TimeModulationCyclesOncePerPeriod)
{
    const struct {
        double value, modulation, seconds, expected;
    } kCases[] = {
        {0.5, 2, 0, 0}, {0.5, 2, 1, 0.25}, {0.5, 2, 3.999, 0.99975}, {0.5, 2, 4, 0}, {0.5, 2, 5, 0.25},
        {-0.5, 2, 1, -0.25}, {-0.5, 2, 3, -0.75}, {0.7, 0, 3, 0.7}, {0, 2, 3, 0}, {0.5, -1, 3, 0.5},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.modulation << " " << c.seconds);
        EXPECT_NEAR(Effect_TimeModulate(c.value, c.modulation, c.seconds), c.expected, 1e-9);
    }
}

TEST(EffectsManagerDefinitions, ARegisteredNameKeepsItsTextsNameAndFallbacksFollowThePrefix)
{
    EffectsManager manager;
    // The manager owns what it is given, from the memory manager.
    auto* owned = static_cast<EffectDefinition*>(MemoryManager_Alloc(sizeof(EffectDefinition), __FILE__, __LINE__, true));
    // Zeroed before parsing, as ParsedDefinition does with its braces, so that no field can be
    // left with whatever the allocation held.
    std::memset(owned, 0, sizeof(EffectDefinition));
    ASSERT_TRUE(EffectDefinition_Parse(owned, R"({"type": "filter", "name": "F"})"));
    manager.AddDefinition("R", owned);
    // The lookup gives back the very pointer that was added, so the definition is kept and not
    // copied.
    EXPECT_EQ(manager.FindDefinition("R"), owned);
    // The key "R" serves for lookup only; the target is built from the name in the text, "F".
    EXPECT_STREQ(manager.FindDefinition("R")->target, "F_shader");
    const struct {
        const char* name;
        int32_t kind;
        const char* target;
    } kFallbacks[] = {
        {"effect_probe", EFFECT_KIND_SCRIPT, "effect_probe"},
        {"_effect_blend", EFFECT_KIND_SCRIPT, "_effect_blend"},
        {"tint", EFFECT_KIND_SHADER, "tint_shader"},
        {"filter_wave", EFFECT_KIND_SHADER, "filter_wave_shader"},
    };
    for (const auto& c : kFallbacks) {
        SCOPED_TRACE(c.name);
        // None of these names was added, so the manager makes a definition from the name alone. A
        // leading "effect_" or "_effect_" means a script called by that same name; other names,
        // "filter_wave" among them, become shaders with "_shader" appended.
        const EffectDefinition* made = manager.FindDefinition(c.name);
        EXPECT_EQ(made->kind, c.kind);
        EXPECT_STREQ(made->target, c.target);
        // A second lookup has to return the same object: the fallback is made once and then kept.
        EXPECT_EQ(manager.FindDefinition(c.name), made);
    }
    // The added definition passed to the manager above, so it goes here with the fallbacks and the
    // test must not free it itself.
    manager.FreeDefinitions();
}

class EffectTempSurfaces : public CaptureGraphics {
protected:
    void TearDown() override
    {
        // The pool holds surfaces of the graphics device, so the manager has to give them up
        // before the base class takes the device down.
        manager.Shutdown();
        CaptureGraphics::TearDown();
    }
    EffectsManager manager;
};

// An upkeep frees a surface once two frames lie between its release and the frame the upkeep runs
// at, and then moves the frame on. Starting at frame 10 keeps the numbers in the notes below easy
// to follow.
TEST_F(EffectTempSurfaces, AReleasedSurfaceLastsTwoUpkeepsAndIsSharedBySize)
{
    while (manager.Frame() < 10) manager.UpkeepTempSurfaces();
    const int32_t first = manager.AcquireTempSurface(16, 8);
    const int32_t other = manager.AcquireTempSurface(16, 8);
    EXPECT_NE(first, other);
    manager.ReleaseTempSurface(other);
    manager.ReleaseTempSurface(first);
    EXPECT_EQ(manager.AcquireTempSurface(16, 8), first);
    manager.ReleaseTempSurface(first);
    // Only an exact size match is shared, so this request makes a new surface although a larger
    // one is free.
    EXPECT_NE(manager.AcquireTempSurface(8, 8), first);
    manager.UpkeepTempSurfaces(); // at 10
    EXPECT_TRUE(Surface_Exists(first));
    // Taking the surface again restarts its wait. It is released anew at 11 and lasts until the
    // upkeep at 13, whereas its release at 10 would have ended it at 12.
    EXPECT_EQ(manager.AcquireTempSurface(16, 8), first);
    manager.ReleaseTempSurface(first);
    manager.UpkeepTempSurfaces(); // at 11, released at 11
    manager.UpkeepTempSurfaces(); // at 12, one step idle
    EXPECT_TRUE(Surface_Exists(first));
    manager.UpkeepTempSurfaces(); // at 13, two steps idle
    EXPECT_FALSE(Surface_Exists(first));
    // This one was not taken again after its release at 10, so it had already gone at the upkeep
    // of 12.
    EXPECT_FALSE(Surface_Exists(other));
    // The 8 x 8 surface was never released.
    ASSERT_EQ(manager.TempSurfaces().size(), 1u);
    EXPECT_TRUE(manager.TempSurfaces()[0].inUse);
}

// The plain case without reuse: the three upkeeps run at frames 10, 11 and 12, and the last of
// them finds the surface two frames idle. Its entry leaves the pool along with it.
TEST_F(EffectTempSurfaces, ReleasedAtTenItIsFreedAtTheUpkeepOfTwelve)
{
    while (manager.Frame() < 10) manager.UpkeepTempSurfaces();
    const int32_t surface = manager.AcquireTempSurface(4, 4);
    manager.ReleaseTempSurface(surface);
    manager.UpkeepTempSurfaces();
    manager.UpkeepTempSurfaces();
    EXPECT_TRUE(Surface_Exists(surface));
    manager.UpkeepTempSurfaces();
    EXPECT_FALSE(Surface_Exists(surface));
    EXPECT_TRUE(manager.TempSurfaces().empty());
}

TEST_F(EffectTempSurfaces, ASurfaceThatWentIsDroppedAndReleasingItTwiceWarns)
{
    const int32_t surface = manager.AcquireTempSurface(4, 4);
    // Frees the surface without telling the manager, which leaves a pool entry whose surface no
    // longer exists.
    Surface_Free(surface, false);
    EXPECT_NE(manager.AcquireTempSurface(4, 4), surface);
    manager.UpkeepTempSurfaces();
    // The upkeep drops the dead entry and keeps the second surface, which is still in use.
    EXPECT_EQ(manager.TempSurfaces().size(), 1u);
    const int32_t kept = manager.TempSurfaces()[0].surface;
    manager.ReleaseTempSurface(kept);
    // Capturing starts after the first, proper release, so whatever is caught comes from the
    // second one. The warning has to contain the surface's number.
    ConsoleCapture console;
    manager.ReleaseTempSurface(kept);
    EXPECT_NE(console.Debug().find(std::to_string(kept)), std::string::npos) << console.Debug();
}

} // namespace
