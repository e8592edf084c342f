/*
 * Pins the exact wording of event and key names and the way the error dialog loop ends. The name
 * tests run tables of codes against expected strings, after loading object names where a collision
 * event needs them. The dialog tests script the button presses through ScriptedErrorDialog, which
 * also records what was shown, copied and offered. ErrorDialog_Show returns 1 to abort and 0 to
 * carry on.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/ScriptedErrorDialog.h"
#include "object/Object_EventNames.h"
#include "common/ObjectFixture.h"
#include "object/Object_Main.h"

namespace {

struct EventNameRow {
    int32_t type;
    int32_t number;
    const char* expected;
};

TEST(EventName, NamesEveryEventTypeAsReportsPrintIt)
{
    ObjectTable_LoadNames({"obj_player", "obj_wall"});
    // Step names begin with a space and run straight into the number. Ranges map by offset: mouse
    // 21 to 28 are buttons 1 to 8 of joystick 1, and other 10 to 25 are user events 0 to 15.
    // Numbers in gaps keep the prefix of their group, so 65 is still an "Async Event".
    const EventNameRow rows[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 0, " Step Event0"},
        {3, 2, " Step Event2"},
        {5, 65, "Keyboard Event for A-key Key"},
        {6, 0, "Mouse Event for Left Button"},
        {6, 11, "Mouse Event for Mouse Leave"},
        {6, 21, "Mouse Event for Joystick 1 Button 1"},
        {6, 28, "Mouse Event for Joystick 1 Button 8"},
        {6, 36, "Mouse Event for Joystick 2 Button 1"},
        {6, 43, "Mouse Event for Joystick 2 Button 8"},
        {6, 58, "Mouse Event for Glob Middle Released"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {6, 12, "Mouse Event for <unknown>"},
        {7, 0, "Other Event: Outside Room"},
        {7, 10, "Other Event: User Defined 0"},
        {7, 25, "Other Event: User Defined 15"},
        {7, 26, "Other Event: <unknown>"},
        {7, 30, "Other Event: Close Button"},
        {7, 47, "Other Event: Outside View 7"},
        {7, 50, "Other Event: Boundary View 0"},
        {7, 58, "Other Event: Animation Update"},
        {7, 59, "Other Event: <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 65, "Async Event: <unknown>"},
        {7, 72, "Async Event: Save-Load"},
        {7, 80, "Async Event: Audio Playback Ended"},
        {8, 64, "Draw Event"},
        {9, 13, "Key Press Event for <Enter> Key"},
        {10, 112, "Key Release Event for F1 Key"},
        {14, 0, "PreCreate Event"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {-5, 0, "<Unknown Event>"},
    };
    for (const EventNameRow& row : rows)
        EXPECT_EQ(std::string(EventName_Get(row.type, row.number)), row.expected) << row.type << "," << row.number;
}

TEST(EventName, CollisionEventNamesTheOtherObject)
{
    ObjectTable_LoadNames({"obj_player", "obj_wall"});
    EXPECT_NE(std::string(EventName_Get(4, 1)).find("obj_wall"), std::string::npos);
    // The table has no object 7, so the lookup falls back to the undefined name.
    EXPECT_NE(std::string(EventName_Get(4, 7)).find("<undefined>"), std::string::npos);
}

TEST(KeyName, NamesKeysByVirtualKeyCode)
{
    // The rows sit on the edges of the ranges and just outside them: 123 is F12 but 124 is
    // unknown, and 108 is a hole between two keypad keys.
    const struct {
        int32_t key;
        const char* expected;
    } rows[] = {
        {0, "<no key>"},   {1, "<any key>"},   {8, "<Backspace>"}, {9, "<Tab>"},       {13, "<Enter>"},
        {16, "<Shift>"},   {17, "<Ctrl>"},     {18, "<Alt>"},      {27, "<Escape>"},   {32, "<Space>"},
        {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"},     {36, "<Home>"},     {37, "<Left>"},
        {38, "<Up>"},      {39, "<Right>"},    {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
        {48, "0-key"},     {57, "9-key"},      {65, "A-key"},      {90, "Z-key"},      {96, "Keypad-0"},
        {97, "Keypad-1"},  {105, "Keypad-9"},  {106, "Keypad *"},  {107, "Keypad +"},  {108, "<unknown>"},
        {109, "Keypad -"}, {110, "Keypad ."},  {111, "Keypad /"},  {112, "F1"},        {123, "F12"},
        {124, "<unknown>"}, {2, "<unknown>"},  {47, "<unknown>"},  {91, "<unknown>"},  {-1, "<unknown>"},
    };
    for (const auto& row : rows) EXPECT_EQ(std::string(KeyName_Get(row.key)), row.expected) << row.key;
}

TEST(ErrorDialog, AbortEndsWithOneAndIgnoreWithZero)
{
    {
        ScriptedErrorDialog dialog({ErrorDialogButton::Abort});
        ErrorForm form{"boom", true};
        EXPECT_EQ(ErrorDialog_Show(form), 1);
    }
    {
        ScriptedErrorDialog dialog({ErrorDialogButton::Ignore});
        ErrorForm form{"boom", true};
        EXPECT_EQ(ErrorDialog_Show(form), 0);
        // One entry is recorded for each time the box is shown, so this also proves that it
        // appeared once.
        EXPECT_EQ(dialog.ignoreOffered, std::vector<bool>{true});
    }
}

// Closing the box's window is Abort, as pressing it is.
TEST(ErrorDialog, WithoutAllowIgnoreOnlyAbortOrClosingLeaves)
{
    for (const ErrorDialogButton leaving : {ErrorDialogButton::Abort, ErrorDialogButton::None}) {
        // The first Ignore was not offered, so it must bring the box back instead of leaving. The
        // second press ends the loop, and the last Ignore is never reached, hence two boxes shown.
        ScriptedErrorDialog dialog({ErrorDialogButton::Ignore, leaving, ErrorDialogButton::Ignore});
        ErrorForm form{"boom", false};
        EXPECT_EQ(ErrorDialog_Show(form), 1);
        EXPECT_EQ(dialog.shown.size(), 2u);
        EXPECT_EQ(dialog.ignoreOffered, (std::vector<bool>{false, false}));
    }
}

TEST(ErrorDialog, CopyPutsTheMessageOnTheClipboardUntilCleared)
{
    // Copy and Clear both reopen the box. The first Copy stores "boom", Clear removes the message,
    // the second Copy has nothing to store, and Ignore leaves with 0.
    ScriptedErrorDialog dialog({ErrorDialogButton::Copy, ErrorDialogButton::Clear, ErrorDialogButton::Copy, ErrorDialogButton::Ignore});
    ErrorForm form{"boom", true};
    EXPECT_EQ(ErrorDialog_Show(form), 0);
    EXPECT_EQ(dialog.clipboard, std::vector<std::string>{"boom"});
    // Once cleared, the message is shown as a single space, while the form itself holds null.
    EXPECT_EQ(dialog.shown, (std::vector<std::string>{"boom", "boom", " ", " "}));
    EXPECT_EQ(form.message, nullptr);
}

TEST(ErrorDialog, ABoxThatCannotShowContinuesWhenIgnoringIsAllowed)
{
    // Each of the two boxes uses up one Failed. A failure counts as Ignore where that is allowed
    // and as Abort where it is not, so a fatal error never carries on unseen.
    ScriptedErrorDialog dialog({ErrorDialogButton::Failed, ErrorDialogButton::Failed});
    ErrorForm ignorable{"boom", true};
    EXPECT_EQ(ErrorDialog_Show(ignorable), 0);
    ErrorForm fatal{"boom", false};
    EXPECT_EQ(ErrorDialog_Show(fatal), 1);
}

} // namespace
