// Pad values, presses and constants, and the mapping database's parser,
// evaluation and text form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "io/Gamepad_Class.h"
#include "io/LoadSaveFOpen.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// A connected pad with one axis and one button set.
struct OneInputPad {
    // One axis and one button, so index 0 is the only valid index of either kind.
    Gamepad pad{1, 1};
    OneInputPad(float axis, float button)
    {
        pad.SetConnected(true);
        const float buttons[] = {button};
        const float axes[] = {axis};
        pad.Update(buttons, axes);
    }
};

// Outside the dead zone the rest of the range is stretched back to 0..1 with the sign kept: axis
// 0.6 with dead zone 0.2 gives (0.6 - 0.2) / (1 - 0.2) = 0.5, and -0.1 lies inside and gives 0. A
// dead zone of 1 leaves no range to divide by, yet full deflection must still read as 1 or -1.
TEST(GamepadValues, DeadZoneRescalesWhatLiesOutsideIt)
{
    const struct {
        float deadzone, axis, expected;
    } cases[] = {
        {0.2f, 0.6f, 0.5f}, {0.2f, -0.1f, 0.0f}, {0.2f, -1.0f, -1.0f}, {0.0f, -0.1f, -0.1f},
        {1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, -1.0f}, {1.0f, 0.99f, 0.0f},
    };
    for (const auto& c : cases) {
        OneInputPad input(c.axis, 0.0f);
        input.pad.SetAxisDeadzone(c.deadzone);
        EXPECT_FLOAT_EQ(input.pad.GetInputValue(0), c.expected) << c.deadzone << " " << c.axis;
        // The negate flag flips the sign after the dead zone is applied. Where 0 is expected this
        // compares against -0, which EXPECT_FLOAT_EQ treats as equal.
        EXPECT_FLOAT_EQ(input.pad.GetInputValue(kInputCodeNegate), -c.expected) << c.deadzone << " " << c.axis;
    }
}

TEST(GamepadValues, ThresholdDecidesDownPressedAndReleased)
{
    // 128/255 is about 0.502, chosen to lie between the thresholds 0.5 and 0.51 used below, so
    // that changing the threshold alone changes the answer.
    OneInputPad input(0.0f, 128.0f / 255.0f);
    EXPECT_TRUE(input.pad.IsInputDown(0));
    EXPECT_TRUE(input.pad.IsInputPressed(0));
    input.pad.SetButtonThreshold(0.51f);
    EXPECT_FALSE(input.pad.IsInputDown(0));
    // No Update came between, so a press is judged against the current threshold and not
    // remembered from the time of the update.
    EXPECT_FALSE(input.pad.IsInputPressed(0));
    // Lowered again so that the stored 0.502 counts as down before the next update; a release
    // needs a value that was down and then is not.
    input.pad.SetButtonThreshold(0.5f);
    const float up[] = {0.0f};
    // Null axes are accepted when only the buttons change.
    input.pad.Update(up, nullptr);
    EXPECT_TRUE(input.pad.IsInputReleased(0));
    EXPECT_FALSE(input.pad.IsInputDown(0));
    // Codes beyond the pad name nothing.
    EXPECT_FALSE(input.pad.IsInputDown(1));
    EXPECT_FALSE(input.pad.IsInputDown(-1));
}

TEST(GamepadValues, AxisHalvesActAsButtons)
{
    // A stick at -0.8 presses only its negative half, which reads as the positive amount 0.8,
    // while the positive half reads 0. The low bits of the code hold the axis index, and the flags
    // pick the axis and its half.
    OneInputPad input(-0.8f, 0.0f);
    const int32_t negative = kInputCodeOther | kInputCodeNegativeHalf;
    const int32_t positive = kInputCodeOther;
    EXPECT_TRUE(input.pad.IsInputDown(negative));
    EXPECT_FALSE(input.pad.IsInputDown(positive));
    EXPECT_FLOAT_EQ(input.pad.GetInputRawValue(negative), 0.8f);
    EXPECT_FLOAT_EQ(input.pad.GetInputRawValue(positive), 0.0f);
    EXPECT_FALSE(input.pad.IsInputDown(negative | 1)); // axis 1 does not exist
}

TEST(GamepadValues, DisconnectingZeroesValuesAndCounts)
{
    OneInputPad input(0.7f, 1.0f);
    EXPECT_EQ(input.pad.GetAxisCount(), 1);
    // The counts and values drop at once, without another Update, although the last one supplied
    // 0.7 and 1.0.
    input.pad.SetConnected(false);
    EXPECT_EQ(input.pad.GetAxisCount(), 0);
    EXPECT_EQ(input.pad.GetButtonCount(), 0);
    EXPECT_FLOAT_EQ(input.pad.GetInputValue(0), 0.0f);
    EXPECT_FALSE(input.pad.IsInputDown(0));
}

TEST(GamepadConstants, ControllerSlotsUseTheXInputPositions)
{
    const struct {
        int32_t slot, constant, button, axis;
    } cases[] = {
        {0, 32769, 12, 32769}, // a
        {0, 32784, 3, 32784},  // dpright
        {0, 32775, 10, 32775}, // lefttrigger
        {0, 32799, -1, 0},     // guide: none on controller slots
        {4, 32799, 16, 32799},
        {4, 32810, 27, 32810},
        {4, 32769, 0, 32769},
        {0, 5, 5, 5}, // raw indices pass
    };
    for (const auto& c : cases) EXPECT_EQ(Gamepad_ButtonConstantToIndex(c.slot, c.constant), c.button) << c.slot << " " << c.constant;
    // On a controller slot these two constants carry the negate flag beside their axis index, so
    // the value read through them has its sign flipped. Slot 4 gives the bare index for 32786.
    EXPECT_EQ(Gamepad_AxisConstantToIndex(0, 32786), kInputCodeNegate | 1);
    EXPECT_EQ(Gamepad_AxisConstantToIndex(0, 32788), kInputCodeNegate | 3);
    EXPECT_EQ(Gamepad_AxisConstantToIndex(0, 32787), 2);
    // A constant that names no axis on this slot gives 0, which is also the index of a real axis,
    // so the result alone can't tell the two apart.
    EXPECT_EQ(Gamepad_AxisConstantToIndex(0, 32800), 0);
    EXPECT_EQ(Gamepad_AxisConstantToIndex(4, 32786), 1);
    EXPECT_EQ(Gamepad_AxisConstantToIndex(4, 1), 1);
}

// The text of a parsed mapping, or "null".
std::string TextOf(const char* line)
{
    // The caller owns the parsed mapping and must delete it; null means the line was rejected.
    GamepadMapping* mapping = Gamepad_ParseMapping(line);
    if (mapping == nullptr) return "null";
    char* text = mapping->ToString();
    std::string result = text;
    // The text comes from the memory manager, so it goes back through MEM_FREE and not delete,
    // after the copy above.
    MEM_FREE(text);
    delete mapping;
    return result;
}

// Fields come out in a fixed target order, with the platform first and Windows filled in when the
// line names none. Target names match in either case, and unknown targets or empty values are
// dropped without losing the rest. A line needs at least one field after the id and name, or it
// gives null.
TEST(GamepadMappings, ParsedLinesWriteBackInTargetOrder)
{
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"id,Pad,leftx:-a0~,a:b2", "id,Pad,platform:Windows,a:b2,leftx:-a0~,"},
        {"id,Pad,leftx:a10~", "id,Pad,platform:Windows,leftx:a10,"},
        {"id,Pad,dpleft:h0.8,platform:Linux", "id,Pad,platform:linux,dpleft:h0.8,"},
        {"ID,Pad,A:b1,unknown:b3,b:,x:b4", "ID,Pad,platform:Windows,a:b1,x:b4,"},
        // A field without a colon ends the line.
        {"id,Pad,a:b1,stop,b:b2", "id,Pad,platform:Windows,a:b1,"},
        {"id,Pad", "null"},
        {"id only", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextOf(c.line), c.text) << c.line;
}

// A bad value costs only its own field: it is logged and the later b:b0 is still read. A hat with
// a dot but no digits is accepted with mask 0 and logs nothing.
TEST(GamepadMappings, MalformedValuesLeaveTheirTargetUnset)
{
    const struct {
        const char* line;
        const char* text;
        const char* message;
    } cases[] = {
        {"id,Pad,a:q1,b:b0", "id,Pad,platform:Windows,b:b0,", "Unable to parse gamepad mapping value - q1"},
        {"id,Pad,dpup:h0,b:b0", "id,Pad,platform:Windows,b:b0,", "Unable to parse gamepad mapping value - h0"},
        {"id,Pad,leftx:a,b:b0", "id,Pad,platform:Windows,b:b0,", "Unable to parse gamepad mapping value - a"},
        {"id,Pad,leftx:-,b:b0", "id,Pad,platform:Windows,b:b0,", "Unable to parse gamepad mapping value - -"},
        {"id,Pad,dpup:h0.", "id,Pad,platform:Windows,dpup:h0.0,", ""},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        EXPECT_EQ(TextOf(c.line), c.text) << c.line;
        // The whole output is compared, so one extra message would fail the row; a fresh capture
        // per row keeps messages apart.
        EXPECT_EQ(console.Output(), c.message) << c.line;
    }
}

float Evaluate(const char* line, int32_t target, float axis, int32_t hat)
{
    GamepadMapping* mapping = Gamepad_ParseMapping(line);
    // The axis under test is index 1; index 0 stays at rest, so a source that reads the wrong axis
    // shows up.
    const float axes[] = {0.0f, axis};
    const float buttons[] = {0.0f};
    const int32_t hats[] = {hat};
    const float value = getMappedPadValueForMappingInput(mapping, target, axes, 2, buttons, 1, hats, 1);
    delete mapping;
    return value;
}

// A hat source tests bits: h0.8 is on for hat value 9, which is 8 + 1, but off for 1. A trailing ~
// inverts an axis, turning -0.4 into 0.4. A source index past the device's inputs, or a target
// number past the layout, gives 0.
TEST(GamepadMappings, TargetsCombineTheirSources)
{
    constexpr int32_t kDpUp = 12, kDpLeft = 14, kLeftX = 16;
    const struct {
        const char* line;
        int32_t target;
        float axis;
        int32_t hat;
        float expected;
    } cases[] = {
        {"id,P,dpup:-a1", kDpUp, -1.0f, 0, 0.0f},
        {"id,P,dpup:-a1", kDpUp, 0.0f, 0, 0.5f},
        {"id,P,dpup:-a1", kDpUp, 0.3f, 0, 0.0f},
        {"id,P,dpleft:h0.8", kDpLeft, 0.0f, 8, 1.0f},
        {"id,P,dpleft:h0.8", kDpLeft, 0.0f, 9, 1.0f},
        {"id,P,dpleft:h0.8", kDpLeft, 0.0f, 1, 0.0f},
        {"id,P,leftx:a1", kLeftX, -0.4f, 0, -0.4f},
        {"id,P,leftx:a1~", kLeftX, -0.4f, 0, 0.4f},
        {"id,P,-leftx:b0,+leftx:a1", kLeftX, 0.6f, 0, -0.2f},
        {"id,P,leftx:a7", kLeftX, 0.6f, 0, 0.0f}, // beyond the device's axes
        {"id,P,a:b0", 40, 0.0f, 0, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Evaluate(c.line, c.target, c.axis, c.hat), c.expected) << c.line << " " << c.axis << " " << c.hat;
}

TEST(GamepadMappings, MappedPadPutsUnusedRawInputsAfterTheLayout)
{
    GamepadMapping* mapping = Gamepad_ParseMapping("id,P,a:b1,leftx:a0");
    Gamepad pad(1, 1);
    pad.SetConnected(true);
    const float axes[] = {0.25f, -0.5f};
    const float buttons[] = {1.0f, 0.0f, 1.0f};
    const int32_t hats[] = {0};
    // The hat count is 0, so the hats array is not to be read. The pad was made with one axis and
    // one button and has to grow here.
    Gamepad_UpdateMapped(&pad, mapping, axes, 2, buttons, 3, hats, 0);
    // The layout's 28 buttons come first, then the raw ones the mapping doesn't use: of three,
    // only button 1 is taken by a, so 0 and 2 follow at 28 and 29. Axes work alike, with raw axis
    // 1 placed after the layout's four.
    EXPECT_EQ(pad.GetButtonCount(), 28 + 2);
    EXPECT_EQ(pad.GetAxisCount(), 4 + 1);
    // For GetInputValue a plain code is an axis and the other flag selects a button, the reverse
    // of IsInputDown.
    EXPECT_FLOAT_EQ(pad.GetInputValue(kInputCodeOther | 0), 0.0f); // a: raw button 1
    EXPECT_FLOAT_EQ(pad.GetInputValue(kInputCodeOther | 28), 1.0f); // raw button 0
    EXPECT_FLOAT_EQ(pad.GetInputValue(kInputCodeOther | 29), 1.0f); // raw button 2
    EXPECT_FLOAT_EQ(pad.GetInputValue(0), 0.25f);
    EXPECT_FLOAT_EQ(pad.GetInputValue(4), -0.5f);
    delete mapping;
}

TEST(GamepadMappings, IdentityTextAndDatabasePrecedence)
{
    uint8_t identity[16];
    Gamepad_MakeIdentity(0x046D, 0xCAD2, identity);
    Gamepad pad(1, 1);
    {
        ConsoleCapture console;
        // Has to run before the tables below are parsed, because the mapping database is shared
        // and would then hold this identity.
        pad.SetMappingByGuid(identity);
        // Vendor and product are stored low byte first: 0x046D becomes 6d04 at byte 4 and 0xCAD2
        // becomes d2ca at byte 8.
        EXPECT_STREQ(pad.GetGuidText(), "030000006d040000d2ca000000000000");
        EXPECT_EQ(pad.GetMapping(), nullptr);
        EXPECT_EQ(console.Debug(), "No gamepad mapping found for GUID 030000006d040000d2ca000000000000\n");
    }
    uint8_t unknownVendor[16];
    Gamepad_MakeIdentity(0, 0xCAD2, unknownVendor);
    // A zero vendor changes the first byte from 3 to 5.
    EXPECT_EQ(unknownVendor[0], 5);

    const char* const table[] = {"030000006d040000d2ca000000000000,Table,a:b0", "030000006d040000D2CA000000000000,Table later,a:b1", nullptr};
    // Both lines count as parsed although they share an identity: hex digits match in either case,
    // and the later line replaces the earlier one.
    EXPECT_EQ(Gamepad_ParseMappingTable(table), 2);
    EXPECT_STREQ(Gamepad_FindMapping(identity)->name, "Table later");
    const std::string file = "# a comment\r\n\r\n030000006d040000d2ca000000000000,File,a:b2\nonly,one\n";
    ConsoleCapture console;
    // The comment, the blank line and the rejected line are not counted, which leaves 1.
    EXPECT_EQ(Gamepad_ParseMappingText(file.data(), file.size()), 1);
    EXPECT_EQ(console.Debug(), "Unable to parse mapping string - only,one\n");
    EXPECT_STREQ(Gamepad_FindMapping(identity)->name, "File");
    // A Linux line never matches on this platform.
    const char* const linux[] = {"030000006d040000d2ca000000000000,Linux,a:b3,platform:Linux", nullptr};
    Gamepad_ParseMappingTable(linux);
    EXPECT_STREQ(Gamepad_FindMapping(identity)->name, "File");
    // The pad looks its mapping up only when asked, so it has to ask again to see what was parsed
    // since its first try.
    pad.SetMappingByGuid(identity);
    EXPECT_STREQ(pad.GetMapping()->name, "File");
}

} // namespace

namespace {

// The "event_type" and "pad_index" of every event waiting on the
// asynchronous list, as "type index" texts; the list is emptied.
std::vector<std::string> TakeConnectionEvents()
{
    std::vector<std::string> events;
    while (HTTP_REQ_CONTEXT* request = g_pHttpHead) {
        int32_t map = -1;
        // Processing the request builds the event's map and hands back its index; this function
        // then has to destroy that map.
        EXPECT_EQ(request->m_pProcess(request, request->m_pUserData, &map), 75);
        const CDS_Map* entries = DsMap_Get(map);
        RValue type, pad;
        Value_InitStringCopy(&type, "event_type");
        Value_InitStringCopy(&pad, "pad_index");
        // The text is copied out here because it belongs to the map, which is destroyed below.
        events.push_back(std::string(Value_GetStringText(&entries->Find(&type)->value)) + " " +
                         std::to_string(int(Value_GetReal(&entries->Find(&pad)->value))));
        Value_Free(&type);
        Value_Free(&pad);
        DestroyDsMap(map, true);
        // Unlinked before it is deleted, so that the list head moves on and the loop ends instead
        // of meeting a freed request.
        Http_Unlink(request);
        if (request->m_pCleanup != nullptr) request->m_pCleanup(request);
        delete request;
    }
    return events;
}

TEST(GamepadEvents, OnlyChangesOfTheConnectedFlagPostEvents)
{
    TakeConnectionEvents(); // what earlier pads posted
    // Three slots make index 2 the last valid one.
    Gamepad_SetCount(3);
    Gamepad pad(1, 1);
    Gamepad_SetSlot(2, &pad);
    pad.SetConnected(true);
    pad.SetConnected(true);
    pad.SetConnected(false);
    pad.SetConnected(false);
    // Taking the pad out of its slot posts nothing itself; a later change of its flag is still
    // posted, with index -1.
    Gamepad_SetSlot(2, nullptr);
    pad.SetConnected(true); // no longer in a slot
    EXPECT_EQ(TakeConnectionEvents(), (std::vector<std::string>{"gamepad discovered 2", "gamepad lost 2", "gamepad discovered -1"}));
    Gamepad_SetCount(0);
}

} // namespace
