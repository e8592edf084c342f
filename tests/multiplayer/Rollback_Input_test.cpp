/*
 * Checks how a definition of labels and keys becomes a packed input record, and how that record is
 * read back as a struct for a player. Tests set the global device state, and the fixture's Frame
 * carries it through collecting, synchronising, applying and reading, with a plain copy in place
 * of the network session. A definition has to be in place before the buffers are sized, since its
 * bits decide the record size. Later tests cover refused definitions, player ids out of range and
 * mock input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "code/Code_Array.h"
#include "code/ObjectBase.h"
#include "common/ConsoleCapture.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/RollbackErrors.h"

namespace {

constexpr int32_t kAxisLeftH = 32785;
constexpr int32_t kMouseRoomX = 40960;
constexpr int32_t kMouseWindowX = 40962;

// A definition struct: each member a key or an array of keys.
struct Definition {
    // A single key is stored as a plain real and any other number of keys as an array, so both
    // accepted forms get tested. An empty list gives an empty array.
    explicit Definition(const std::vector<std::pair<const char*, std::vector<double>>>& members)
    {
        object = ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        for (const auto& [label, keys] : members) {
            if (keys.size() == 1) {
                object->SetMemberReal(label, keys[0], VALUE_FLAGS_ALL);
                continue;
            }
            RValue array;
            Value_InitUndefined(&array);
            Array_CreateFromReals(&array, keys.data(), int32_t(keys.size()));
            object->SetMemberValue(label, &array, VALUE_FLAGS_ALL);
            Value_Free(&array);
        }
    }
    // Not released by this struct, so tests can take the object from a temporary Definition.
    ZBObjectBase* object;
};

class RollbackInput : public testing::Test {
protected:
    // The device state and the input definition are global and outlive the test, so they are reset
    // here. keyPressed is not among them; a test that sets it must clear it itself.
    void TearDown() override
    {
        std::memset(g_InputState.keyDown, 0, sizeof g_InputState.keyDown);
        g_InputState.deviceRawX[0] = 0;
        Rollback_ClearInputs();
        Gamepad_SetSlot(0, nullptr);
        Gamepad_SetCount(0);
    }

    // One frame as the driver runs it for one player: collect, synchronise,
    // apply, then read the player's struct.
    ZBObjectBase* Frame()
    {
        Rollback_ResizeInputBuffers(1);
        // The local record is copied to the synchronised one, as though the session had delivered
        // it unchanged.
        std::memcpy(Rollback_GetSyncedInputs(), Rollback_CollectLocalInput(), size_t(Rollback_GetInputRecordSize()));
        Rollback_ApplySyncedInputs();
        return Rollback_GetInput(0, false);
    }

    static double Member(ZBObjectBase* input, const char* name)
    {
        // A missing member reads as -99, a value no input here produces, so tests can also check
        // that a member is absent.
        RValue* value = input->FindMember(name);
        return value != nullptr ? value->real : -99;
    }
};

TEST_F(RollbackInput, KeysSortIntoBitsAndALabelReadsAnyOfItsKeys)
{
    ConsoleCapture console;
    Rollback_DefineInput(Definition({{"left", {37, 65}}, {"jump", {32}}}).object);
    EXPECT_EQ(Rollback_GetInputRecordSize(), 1);
    const std::string debug = console.Debug();
    for (const char* line : {"Pushing 'left' with keycode '37' to input definition, size ", "Pushing 'left' with keycode '65'",
                             "Pushing 'jump' with keycode '32'"})
        EXPECT_NE(debug.find(line), std::string::npos) << debug;
    // Sorted, the keys are 32, 37 and 65 and take bits 0, 1 and 2, whatever the order of the
    // labels. Holding 32 and 65 therefore gives 1 + 4 = 5.
    g_InputState.keyDown[32] = 1;
    g_InputState.keyDown[65] = 1;
    Rollback_ResizeInputBuffers(1);
    EXPECT_EQ(Rollback_CollectLocalInput()[0], 0x1 | 0x4) << "jump at bit 0, A (65) at bit 2";
    EXPECT_EQ(Member(Frame(), "left"), 1);
    // Now both keys of "left" are held, and the label still reads 1, not 2.
    g_InputState.keyDown[37] = 1;
    EXPECT_EQ(Member(Frame(), "left"), 1);
}

TEST_F(RollbackInput, PressedAndReleasedLastOneFrame)
{
    Rollback_DefineInput(Definition({{"fire", {70}}}).object);
    Frame(); // the frame before holds nothing
    const struct {
        bool held;
        double label, pressed, released;
    } frames[] = {{true, 1, 1, 0}, {true, 1, 0, 0}, {false, 0, 0, 1}, {false, 0, 0, 0}};
    // The same key is held for two frames and then up for two. Pressed is 1 only in the first held
    // frame, and released only in the first frame after it.
    for (const auto& f : frames) {
        g_InputState.keyDown[70] = f.held ? 1 : 0;
        ZBObjectBase* input = Frame();
        EXPECT_EQ(Member(input, "fire"), f.label);
        EXPECT_EQ(Member(input, "fire_pressed"), f.pressed);
        EXPECT_EQ(Member(input, "fire_released"), f.released);
    }
}

TEST_F(RollbackInput, AnAxisTakesNineBitsOfItsScaledValue)
{
    Rollback_DefineInput(Definition({{"stick", {kAxisLeftH}}, {"keys", {65, 66, 67, 68, 69, 70, 71, 72}}}).object);
    // Nine bits for the axis and one for each of eight keys make 17, one more than two bytes can
    // hold.
    EXPECT_EQ(Rollback_GetInputRecordSize(), 3) << "17 bits";
    // Zero is the lowest end of the stored range and not its centre, so an axis without a gamepad
    // reads as -1.
    EXPECT_EQ(Member(Frame(), "stick"), -1) << "no gamepad: the stored 0";

    Gamepad pad(16, 6);
    Gamepad_SetCount(1);
    Gamepad_SetSlot(0, &pad);
    pad.SetConnected(true);
    const float buttons[16] = {};
    // The stored value is (axis + 1) * 250, so -1, 0 and 1 become 0, 250 and 500. The top value,
    // 500, needs nine bits, which reach 511.
    const struct {
        float axis;
        uint32_t stored;
        double read;
    } cases[] = {{0.0f, 250, 0.0}, {-1.0f, 0, -1.0}, {1.0f, 500, 1.0}};
    for (const auto& c : cases) {
        float axes[6] = {};
        axes[Gamepad_AxisConstantToIndex(0, kAxisLeftH)] = c.axis;
        pad.Update(buttons, axes);
        Rollback_ResizeInputBuffers(1);
        const uint8_t* record = Rollback_CollectLocalInput();
        // The eight keys sort before the axis: it sits at bits 8..16, most
        // significant bit first.
        uint32_t stored = 0;
        // Bits are numbered from the low end of each byte, but the axis value starts with its
        // highest bit. 250 is 011111010 in nine bits, so bit 8 of the record holds the leading 0
        // and bit 16 the final 0.
        for (int b = 8; b < 17; ++b) stored = (stored << 1) | ((record[b / 8] >> (b % 8)) & 1u);
        EXPECT_EQ(stored, c.stored) << c.axis;
        EXPECT_FLOAT_EQ(float(Member(Frame(), "stick")), float(c.read)) << c.axis;
    }
    // The pad is a local variable and is gone before TearDown runs, so the slot must let go of it
    // here.
    Gamepad_SetSlot(0, nullptr);
}

TEST_F(RollbackInput, MouseCoordinatesKeepTheirWidth)
{
    // The window coordinate keeps 14 bits, so 16500 comes back as 16500 - 16384 = 116, while 300
    // fits unchanged. The room coordinate keeps its sign: -5 stays -5.
    const struct {
        int32_t key;
        int32_t x;
        double read;
    } cases[] = {{kMouseRoomX, -5, -5}, {kMouseWindowX, 16500, 116}, {kMouseWindowX, 300, 300}};
    for (const auto& c : cases) {
        Rollback_DefineInput(Definition({{"mx", {double(c.key)}}}).object);
        g_InputState.deviceRawX[0] = c.x;
        EXPECT_EQ(Member(Frame(), "mx"), c.read) << c.key << " " << c.x;
        EXPECT_EQ(Member(Frame(), "mx_pressed"), -99) << "a multi-bit kind has its label only";
    }
}

TEST_F(RollbackInput, TheDefaultDefinitionPutsSpaceFirst)
{
    Rollback_DefineInput(Definition({{"none", std::vector<double>{}}}).object); // empties the definition
    Rollback_DefineDefaultInput();
    EXPECT_EQ(Rollback_GetInputRecordSize(), 2);
    g_InputState.keyDown[32] = 1;
    Rollback_ResizeInputBuffers(1);
    const uint8_t* record = Rollback_CollectLocalInput();
    // Space alone is held, so a record of exactly 1 followed by 0 places it at bit 0.
    EXPECT_EQ(record[0], 0x01);
    EXPECT_EQ(record[1], 0x00);
    EXPECT_EQ(Member(Frame(), "space"), 1);
    Rollback_DefineDefaultInput(); // a definition exists: nothing changes
    EXPECT_EQ(Rollback_GetInputRecordSize(), 2);
}

TEST_F(RollbackInput, DefinitionErrors)
{
    const struct {
        std::vector<std::pair<const char*, std::vector<double>>> members;
        std::string message;
    } cases[] = {
        {{{"a", {65}}, {"b", {66, 65}}}, "Input definition contains constant 65 twice which is not allowed."},
        {{{"a", {65.9}}, {"again", {65}}}, "Input definition contains constant 65 twice which is not allowed."},
    };
    // In the second case 65.9 is cut down to 65 before the check, so it clashes with the other
    // label's 65. The first case shows that a repeat inside another label's array is caught as
    // well.
    for (const auto& c : cases)
        EXPECT_EQ(Rollback_ErrorText([&] { Rollback_DefineInput(Definition(c.members).object); }), c.message);

    ZBObjectBase* text = ObjectBase_Allocate(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // A string is neither a real nor an array of reals. The same struct serves for both the input
    // and the mock definition, which report it in different words.
    text->SetMemberString("name", "w", VALUE_FLAGS_ALL);
    EXPECT_EQ(Rollback_ErrorText([&] { Rollback_DefineInput(text); }),
              "Input definition with label name is not a real value or array of reals.");
    EXPECT_EQ(Rollback_ErrorText([&] { Rollback_DefineMockInput(1, text); }), "Mock definition contains non-real value.");
    EXPECT_EQ(Rollback_ErrorText([&] { Rollback_DefineInput(nullptr); }), "Empty input definition.");
    EXPECT_EQ(Rollback_ErrorText([&] { Rollback_DefineMockInput(3, nullptr); }), "Empty mock input definition for player_id 3.");
}

TEST_F(RollbackInput, ADefinitionWiderThanAPlayerRecordIsRefused)
{
    std::vector<double> keys;
    // A record of 30 bytes holds 240 single-bit keys. The 241st would need a 31st byte, which is
    // why the message says 31 and not the 32 bytes that all 256 keys would take.
    for (int key = 0; key < 256; ++key) keys.push_back(key);
    const std::string message = Rollback_ErrorText([&] { Rollback_DefineInput(Definition({{"k", keys}}).object); });
    EXPECT_EQ(message, "Input definition needs 31 bytes, more than the 30 bytes a player's input can carry.");
    // The 240 keys taken before the refusal are sorted and covered.
    EXPECT_EQ(Rollback_GetInputRecordSize(), 30);
    // Key 0 is among the keys that were kept, so the label still works after the refusal.
    g_InputState.keyDown[0] = 1;
    EXPECT_EQ(Member(Frame(), "k"), 1);
}

TEST_F(RollbackInput, PlayersOutsideTheBuffersAreRefused)
{
    Rollback_DefineInput(Definition({{"a", {65}}}).object);
    // With buffers for two players, ids 0 and 1 are valid: 2 is the first past the end, and 1 must
    // raise nothing.
    Rollback_ResizeInputBuffers(2);
    EXPECT_EQ(Rollback_ErrorText([] { Rollback_GetInput(2, false); }), "Input player_id 2 is out of range.");
    EXPECT_EQ(Rollback_ErrorText([] { Rollback_GetInput(-1, false); }), "Input player_id -1 is out of range.");
    EXPECT_EQ(Rollback_ErrorText([] { Rollback_GetInput(1, false); }), "");
}

TEST_F(RollbackInput, MockInputReadsTheLocalDevicesInSyncTestModeOnly)
{
    Rollback_DefineInput(Definition({{"a", {65}}}).object);
    // The mock gives player 1 the same label on a different key, 66 instead of 65, so a result of
    // 1 can only have come from the mock.
    Rollback_DefineMockInput(1, Definition({{"a", {66}}}).object);
    Rollback_ResizeInputBuffers(2);
    g_InputState.keyDown[66] = 1;
    g_InputState.keyPressed[66] = 1;
    ZBObjectBase* mocked = Rollback_GetInput(1, true);
    EXPECT_EQ(Value_Kind(mocked->FindMember("a")), uint32_t(VALUE_BOOL));
    EXPECT_EQ(mocked->FindMember("a")->real, 1.0);
    EXPECT_EQ(mocked->FindMember("a_pressed")->real, 1.0);
    // No record has been collected or applied in this test, so the player's own input still reads
    // 0 although key 66 is down.
    EXPECT_EQ(Member(Rollback_GetInput(1, false), "a"), 0) << "outside the sync test the record holds";
    EXPECT_EQ(Member(Rollback_GetInput(0, true), "a"), 0) << "player 0 has no mock";
    // TearDown clears keyDown but not keyPressed, so the press would otherwise carry over into
    // later tests.
    g_InputState.keyPressed[66] = 0;
}

} // namespace
