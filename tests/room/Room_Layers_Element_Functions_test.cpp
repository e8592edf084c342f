// The sequence, text and sprite element built-ins, called by name on a
// running room: the playing instance's head, direction and play state, the
// changed bits, the text alignment word and defaults, the UI-layer case of
// the scale and position setters, and a sequence-timed sprite's index.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "common/BuiltinCall.h"
#include "common/ConsoleCapture.h"
#include "common/SequenceFixture.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "sequence/Sequence_Instance.h"
#include "uilayer/UILayer_Main.h"

namespace {

// Bit 48 of an element's m_changed, so the mask and whatever holds it need 64 bits.
constexpr uint64_t kHeadChanged = 0x1000000000000ull;

// NAN compares false with everything, so a result of the wrong kind fails both EXPECT_EQ and
// EXPECT_GE without a check of its own.
double RealOf(const RValue& v) { return Value_Kind(&v) == VALUE_REAL ? v.real : NAN; }

// Gives each test a running room with one room layer and one sequence of length 60. The built-ins
// are called by name through the function table, so argument handling is tested along with the
// effect. The helpers below take element ids as double, the form in which the built-ins return
// them.
class ElementBuiltins : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // The table is emptied before the layer built-ins are registered, so the names called here
        // resolve to this registration alone.
        Function_Clear();
        Layer_InitFunctions();
        sequence = g_SequenceManager.CreateSequence();
        // The expected heads in the tests follow from this length: 60 is the upper limit, 59 the
        // start of a backward play.
        sequence->m_length = 60;
        sequence->m_name = MemoryManager_StrDup("seq_walk");
        layer = Layer_Create(&room, 0, "Assets", LAYER_KIND_ROOM);
    }
    void TearDown() override
    {
        // A test may call Builtin_CallError directly and leave these flags set; they must not
        // reach the next test.
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        // The layers go first, while the sequence manager still holds the instances that their
        // elements name by id.
        room.RemoveAllLayers();
        g_SequenceManager.Clear();
        Function_Clear();
        ObjectWorld::TearDown();
    }
    // Takes and returns plain numbers. Reals and 32-bit integers both come back as double, so a
    // test that cares which of them it got must use Builtin_Call; any other kind becomes NAN and
    // equals nothing.
    static double Call(const char* name, std::vector<double> args)
    {
        std::vector<RValue> values;
        for (double a : args) values.push_back(RealValue(a));
        const RValue result = Builtin_Call(name, values);
        if (Value_Kind(&result) == VALUE_INT32) return result.i32;
        return Value_Kind(&result) == VALUE_REAL ? result.real : NAN;
    }
    // The runtime error's text, or the console's lines.
    static std::string Message(const char* name, std::vector<RValue> args)
    {
        // Has to exist before the call, as a warning goes to the console during it. A runtime
        // error takes precedence over the console lines, and an empty result means neither was
        // produced.
        ConsoleCapture console;
        const std::string error = Builtin_CallError(name, std::move(args));
        // An error provoked on purpose must not carry over to the calls that follow in the same
        // test.
        g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
        return error.empty() ? console.Output() : error;
    }
    static bool Mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    double Sequence() { return Call("layer_sequence_create", {double(layer->m_id), 10, 20, double(sequence->m_index)}); }
    // The element stores an instance id, which the manager turns into the instance. The id passed
    // in must belong to an existing sequence element, because neither the lookup nor the cast is
    // checked.
    CSequenceInstance* InstanceOf(double element)
    {
        const auto* e = static_cast<CLayerSequenceElement*>(Layer_FindElement(&room, int32_t(element), nullptr));
        return g_SequenceManager.GetInstance(e->m_instanceId);
    }
    // Returns a reference so that a test can zero the bits before a call and see afterwards
    // exactly which ones that call set.
    static uint64_t& Changed(CRoom& room, double element)
    {
        return static_cast<CLayerSequenceElement*>(Layer_FindElement(&room, int32_t(element), nullptr))->m_changed;
    }

    CSequence* sequence = nullptr;
    CLayer* layer = nullptr;
};

// ---- sequences ---------------------------------------------------------------------

TEST_F(ElementBuiltins, TheHeadIsHeldWithinTheSequenceAndMarkedChangedOnlyWhenItMoves)
{
    const double element = Sequence();
    ASSERT_NE(InstanceOf(element), nullptr) << "made in the running room: it plays at once";
    const struct {
        double asked, head;
        bool changed;
    } cases[] = {{-5, 0, false}, {12.5, 12.5, true}, {12.5, 12.5, false}, {100, 60, true}, {NAN, 0, true}, {60.5, 60, true}};
    // The rows depend on their order, as each starts from the head the one before left. -5 is held
    // at 0, where the head already is, so nothing is marked; 100 is held at 60. NAN goes to 0,
    // which counts as a move because the head was at 60.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        Changed(room, element) = 0;
        Call("layer_sequence_headpos", {element, c.asked});
        EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), c.head);
        // The setter moves the last position together with the head, so a jump leaves no distance
        // between the two.
        EXPECT_EQ(InstanceOf(element)->m_lastHeadPosition, float(c.head));
        EXPECT_EQ(Changed(room, element), c.changed ? kHeadChanged : 0);
    }
}

TEST_F(ElementBuiltins, DirectionPauseAndPlayOfTheElementsInstance)
{
    const double element = Sequence();
    // Just the sign counts, and zero keeps the direction in force: after -3 it stays -1, after
    // 0.001 it stays 1. That is why 0 appears twice with different answers.
    const struct {
        double asked, direction;
    } directions[] = {{-3, -1}, {0, -1}, {0.001, 1}, {0, 1}};
    for (const auto& d : directions) {
        Call("layer_sequence_headdir", {element, d.asked});
        EXPECT_EQ(Call("layer_sequence_get_headdir", {element}), d.direction) << d.asked;
    }
    Call("layer_sequence_pause", {element});
    EXPECT_EQ(Call("layer_sequence_is_paused", {element}), 1);
    // A finished play starts again from the end its direction leaves.
    for (const auto& [direction, head] : {std::pair{1.0, 0.0}, std::pair{-1.0, 59.0}}) {
        SCOPED_TRACE(direction);
        CSequenceInstance* instance = InstanceOf(element);
        instance->m_headDirection = float(direction);
        // Halfway through, so a play that merely carried on would answer 30 and match neither
        // expected head.
        instance->m_headPosition = 30;
        instance->m_finished = true;
        EXPECT_EQ(Call("layer_sequence_is_finished", {element}), 1);
        Call("layer_sequence_play", {element});
        EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), head);
        EXPECT_EQ(Call("layer_sequence_is_finished", {element}), 0);
        // In the first round this also shows that play lifts the pause set above.
        EXPECT_EQ(Call("layer_sequence_is_paused", {element}), 0);
    }
    Call("layer_sequence_speedscale", {element, 2.5});
    EXPECT_EQ(Call("layer_sequence_get_speedscale", {element}), 2.5);
    EXPECT_EQ(Call("layer_sequence_get_length", {element}), 60);
    const RValue instance = Builtin_Call("layer_sequence_get_instance", {RealValue(element)});
    // Compares addresses: the script gets the live instance itself and not a copy of it.
    EXPECT_EQ(Value_Kind(&instance) == VALUE_OBJECT ? instance.obj : nullptr, InstanceOf(element));
    const RValue played = Builtin_Call("layer_sequence_get_sequence", {RealValue(element)});
    EXPECT_EQ(Value_Kind(&played) == VALUE_OBJECT ? played.obj : nullptr, sequence);
}

TEST_F(ElementBuiltins, TheTransformSettersMarkTheirBitsAndOtherKindsWarn)
{
    const double element = Sequence();
    // Some setters share a bit: x and y mark 0x4000, the two scales 0x8000, alpha and blend 0x400.
    // Whoever reads the bits can tell that the position changed, but not which axis.
    const struct {
        const char* setter;
        const char* getter;
        double value;
        uint64_t bit;
    } cases[] = {
        {"layer_sequence_x", "layer_sequence_get_x", 4, 0x4000},      {"layer_sequence_y", "layer_sequence_get_y", -2, 0x4000},
        {"layer_sequence_angle", "layer_sequence_get_angle", 90, 0x100}, {"layer_sequence_xscale", "layer_sequence_get_xscale", 2, 0x8000},
        {"layer_sequence_yscale", "layer_sequence_get_yscale", 3, 0x8000}, {"layer_sequence_alpha", nullptr, 2, 0x400},
        {"layer_sequence_blend", nullptr, 255, 0x400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        Changed(room, element) = 0;
        // The setters answer -1 even when they succeed, so the bits and the getter are the
        // evidence that the value arrived.
        EXPECT_EQ(Call(c.setter, {element, c.value}), -1);
        EXPECT_EQ(Changed(room, element), c.bit);
        if (c.getter != nullptr) {
            EXPECT_EQ(Call(c.getter, {element}), c.value);
        }
    }
    // A valid element id of the wrong kind, which gets past a lookup by id and must be caught by
    // the check of the element's type.
    const double background = Call("layer_background_create", {double(layer->m_id), 0});
    EXPECT_TRUE(Mentions(Message("layer_sequence_x", {RealValue(background), RealValue(1)}), "layer_sequence_x() - invalid sequence element specified"));
    EXPECT_EQ(Call("layer_sequence_get_x", {background}), -1);
    // The direction falls back to 1 while the other getters here answer -1, so a caller can't use
    // -1 as a general sign of failure.
    EXPECT_EQ(Call("layer_sequence_get_headdir", {background}), 1) << "no instance: the default";
    EXPECT_EQ(Call("layer_sequence_is_paused", {background}), -1);
}

TEST_F(ElementBuiltins, SequencesAreFoundByNameIndexOrObjectAndAMissingOneIsAnError)
{
    RValue name;
    Value_InitStringCopy(&name, "seq_walk");
    EXPECT_GE(RealOf(Builtin_Call("layer_sequence_create", {RealValue(layer->m_id), RealValue(0), RealValue(0), name})), 0);
    Value_Free(&name);
    Value_InitStringCopy(&name, "seq_missing");
    EXPECT_TRUE(Mentions(Message("layer_sequence_create", {RealValue(layer->m_id), RealValue(0), RealValue(0), name}),
                         "layer_sequence_create() - couldn't find specified sequence\n"));
    Value_Free(&name);
    RValue object;
    Value_InitObject(&object, sequence);
    EXPECT_GE(RealOf(Builtin_Call("layer_sequence_create", {RealValue(layer->m_id), RealValue(0), RealValue(0), object})), 0);
    // One sequence exists in this test, so index 5 names none; a bad index gives a different
    // message from a name that isn't found.
    EXPECT_TRUE(Mentions(Message("layer_sequence_create", {RealValue(layer->m_id), RealValue(0), RealValue(0), RealValue(5)}), "invalid reference to"));
    EXPECT_TRUE(Mentions(Message("layer_sequence_create", {RealValue(999), RealValue(0), RealValue(0), RealValue(0)}),
                         "layer_sequence_create() - could not find specified layer in current room"));
}

TEST_F(ElementBuiltins, ExistsDestroyAndTheElementsOfOtherKinds)
{
    const double element = Sequence();
    RValue undefined;
    Value_InitUndefined(&undefined);
    // An undefined element id must give a plain 0; an answer of another kind would turn into NAN
    // and fail.
    EXPECT_EQ(RealOf(Builtin_Call("layer_sequence_exists", {RealValue(layer->m_id), undefined})), 0);
    EXPECT_EQ(Call("layer_sequence_exists", {double(layer->m_id), element}), 1);
    const double sprite = Call("layer_sprite_create", {double(layer->m_id), 0, 0, 0});
    Call("layer_sequence_destroy", {sprite});
    EXPECT_NE(Layer_FindElement(&room, int32_t(sprite), nullptr), nullptr) << "another kind stays in the running room";
    EXPECT_EQ(Layer_FindElement(&room, int32_t(sprite), nullptr)->m_type, uint32_t(ELEMENT_SPRITE));
    Call("layer_sequence_destroy", {element});
    EXPECT_EQ(Call("layer_sequence_exists", {double(layer->m_id), element}), 0);
    // The id of a destroyed element is answered with -1, just as one of another kind would be for
    // this getter.
    EXPECT_EQ(Call("layer_sequence_get_headpos", {element}), -1);
}

// ---- texts --------------------------------------------------------------------------

TEST_F(ElementBuiltins, TextAlignmentsShareOneWordAndReadBackAsIntegers)
{
    RValue text;
    Value_InitStringCopy(&text, "Hi");
    ConsoleCapture console;
    const std::string error = Builtin_CallError("layer_text_create", {RealValue(layer->m_id), RealValue(1), RealValue(2), RealValue(0), text});
    Value_Free(&text);
    // No font is loaded here: index 0 is already past the table.
    EXPECT_TRUE(Mentions(error, "layer_text_create argument 4 invalid reference to (font) - requested 0 max is 0")) << error;
    // Without a font the built-in can't make a text element, so one is made and added directly.
    // The pointer is kept to look at the raw alignment word.
    auto* element = Layer_NewTextElement();
    const double id = Layer_AddElement(&room, layer, element, true);
    // Vertical first, then horizontal: if either setter wrote the whole word, one of the two
    // read-backs below would be wrong.
    Call("layer_text_valign", {id, 2});
    Call("layer_text_halign", {id, 1});
    const RValue halign = Builtin_Call("layer_text_get_halign", {RealValue(id)});
    // Checked on the raw value, since Call would hide whether an integer or a real came back.
    EXPECT_EQ(Value_Kind(&halign), uint32_t(VALUE_INT32));
    EXPECT_EQ(Call("layer_text_get_halign", {id}), 1);
    EXPECT_EQ(Call("layer_text_get_valign", {id}), 2);
    // 257 is 0x101. Masked to eight bits it is 1, and the extra bit must not spill into the
    // vertical byte: 2 << 8 | 1 = 0x201.
    Call("layer_text_halign", {id, 257});
    EXPECT_EQ(Call("layer_text_get_halign", {id}), 1);
    EXPECT_EQ(element->m_alignment, 0x201u);
    // 0x1FF is cut to 0xFF and placed in the second byte, giving 0xFF00, while the horizontal 1
    // stays below it.
    Call("layer_text_valign", {id, 0x1FF});
    EXPECT_EQ(element->m_alignment, 0xFF01u) << "the vertical alignment keeps eight bits";
}

TEST_F(ElementBuiltins, TextDefaultsAndTheAnswersForOtherKinds)
{
    const double id = Layer_AddElement(&room, layer, Layer_NewTextElement(), true);
    const double sprite = Call("layer_sprite_create", {double(layer->m_id), 0, 0, 0});
    // For an element of another kind these getters answer the same value a fresh text has, so the
    // answer doesn't show that the id was wrong. The blend 16777215 is 0xFFFFFF, white.
    const struct {
        const char* getter;
        double fresh, otherKind;
    } cases[] = {
        {"layer_text_get_blend", 16777215, 16777215}, {"layer_text_get_framew", -1, -1}, {"layer_text_get_xscale", 1, 1},
        {"layer_text_get_alpha", 1, 1},               {"layer_text_get_x", 0, 0},        {"layer_text_get_wrap", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getter);
        EXPECT_EQ(Call(c.getter, {id}), c.fresh);
        EXPECT_EQ(Call(c.getter, {sprite}), c.otherKind);
    }
    EXPECT_EQ(Message("layer_text_get_x", {RealValue(id), RealValue(7)}), "") << "no count check";
    // A number passed as the text is converted, so it reads back as the string "5".
    Call("layer_text_text", {id, 5});
    RValue text = Builtin_Call("layer_text_get_text", {RealValue(id)});
    EXPECT_EQ(Value_Kind(&text), uint32_t(VALUE_STRING));
    if (Value_Kind(&text) == VALUE_STRING) {
        EXPECT_STREQ(Value_GetStringText(&text), "5");
    }
    // The returned string is released after the comparison, because the text pointer looks into
    // it.
    Value_Free(&text);
    EXPECT_TRUE(Mentions(Message("layer_text_create", {RealValue(id)}), "layer_textitem_create() - wrong number of arguments"));
}

// On a UI layer an element made by an item is placed by the layout: the
// scale goes to the item, a move moves the item by the difference.
TEST_F(ElementBuiltins, UILayerElementsHandTheirScaleAndMovesToTheirItem)
{
    CLayer* ui = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    UILayerItem item;
    item.x = 100;
    auto* text = Layer_NewTextElement();
    text->m_x = 40;
    text->m_owner = &item;
    const double id = Layer_AddElement(&room, ui, text, true);
    Call("layer_text_xscale", {id, 3});
    // The element's own scale stays 1; the 3 went to the item.
    EXPECT_EQ(Call("layer_text_get_xscale", {id}), 1);
    EXPECT_EQ(item.xscale, 3.0f);
    Call("layer_text_x", {id, 50});
    EXPECT_EQ(Call("layer_text_get_x", {id}), 40) << "until the next layout";
    // The element is at 40 and is asked to go to 50, so the item moves by 10, from 100 to 110. The
    // request is relative to the element's position and not to the item's.
    EXPECT_EQ(item.x, 110.0f);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->m_y = 5;
    sprite->m_owner = &item;
    const double spriteId = Layer_AddElement(&room, ui, sprite, true);
    Call("layer_sprite_y", {spriteId, 1});
    // From 5 to 1 is a move of -4, applied to an item whose y was 0.
    EXPECT_EQ(item.y, -4.0f);
    EXPECT_EQ(sprite->m_y, 5.0f);
    // A room layer's element stores its own.
    const double plain = Layer_AddElement(&room, layer, Layer_NewTextElement(), true);
    Call("layer_text_xscale", {plain, 3});
    EXPECT_EQ(Call("layer_text_get_xscale", {plain}), 3);
}

// ---- sprites -------------------------------------------------------------------------

// A sprite timed by a sprite-frames track of four one-frame keys: -1 wraps
// to 3 and the head moves to key 3.
TEST_F(ElementBuiltins, ASequenceTimedSpritesIndexWrapsAndMovesTheHeadToItsKey)
{
    SetSprites({4, 1});
    auto* timing = new CSequence; // the sprite owns it
    timing->m_length = 4;
    CSequenceBaseTrack* frames = Sequence_AddTrack(timing, TRACK_SPRITE_FRAMES);
    // The images run backwards, key 0 showing image 3 and key 3 image 0, so a setter that mixed up
    // key number and image number would put the head in the wrong place.
    for (int i = 0; i < 4; ++i) Sequence_AddKey<CSpriteFramesTrackKey>(frames, float(i), 1)->m_imageIndex = 3 - i;
    sprites[0].m_sequence = timing;
    const struct {
        int32_t sprite;
        double index, stored, head;
    } cases[] = {{0, -1, 3, 3}, {0, 1.5, 1.5, 1.5}, {0, 9, 1, 1}, {1, -1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sprite << " " << c.index);
        const double element = Call("layer_sprite_create", {double(layer->m_id), 0, 0, double(c.sprite)});
        Call("layer_sprite_index", {element, c.index});
        EXPECT_EQ(Call("layer_sprite_get_index", {element}), c.stored);
        EXPECT_EQ(static_cast<CLayerSpriteElement*>(Layer_FindElement(&room, int32_t(element), nullptr))->m_sequenceHead, float(c.head));
    }
}

} // namespace
