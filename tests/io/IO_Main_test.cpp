/*
 * Sends fake window messages to the input code and checks the key, text, mouse, touch and virtual
 * key state that scripts read. Messages mostly collect in a pending state, and Frame polls it into
 * the state the getters read, so pressed and released edges last one frame while down lasts until
 * the release. Setters, clears and focus changes also act at once, and several tests call Frame
 * afterwards to show that the pending state does not bring the old value back. The fixture names
 * are all aliases of InputTest and only group the tests.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/InputTestKit.h"
#include "option/Option_Main.h"
#include "run/Run_FrameServices.h"
#include "run/Run_Main.h"

namespace {

using Keyboard = InputTest;

TEST_F(Keyboard, KeyPressedAndReleasedBetweenFramesReportsBothEdgesNotDown)
{
    KeyDown('A');
    KeyUp('A');
    // Both edges must outlive the release, since a poll that looked only at whether the key is
    // down now would miss the whole keystroke.
    Frame();
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_TRUE(IO_KeyReleased('A'));
    EXPECT_FALSE(IO_KeyDown('A'));
    Frame();
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_FALSE(IO_KeyReleased('A'));
}

// The window's messages that come before the first poll (a key the first
// room's Create pressed, delivered by the pump before the first frame) are
// kept by it, as are the values scripts set before it.
TEST_F(Keyboard, MessagesBeforeTheFirstPollAreKeptByIt)
{
    // A fresh pending state stands for the time before the first poll. It has to be replaced
    // before the button and key are set, or they would be lost with the old one.
    g_PendingInput = PendingInput{};
    IO_SetMouseButton(2, 0);
    KeyDown(65);
    Frame();
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_TRUE(IO_KeyPressed(65));
    EXPECT_EQ(IO_GetLastKey(), 65);
    EXPECT_EQ(IO_GetCurrentKey(), 65);
}

// The platform takes a plain function pointer, which cannot capture anything, so the log is a
// global that the test must empty first.
std::vector<std::pair<int32_t, bool>> s_sentKeys;
void LogSentKey(int32_t key, bool down) { s_sentKeys.push_back({key, down}); }

// The game's own keystrokes go through the platform's keyboard; those still
// down when input ends are released then, once.
TEST_F(Keyboard, TheShutdownReleasesTheKeysTheGamePressedItself)
{
    s_sentKeys.clear();
    IO_SetPlatform({FakeInputPlatform::IsKeyDown, FakeInputPlatform::NoCursor, FakeInputPlatform::ClientSize, FakeInputPlatform::MoveCursor,
                    LogSentKey});
    IO_PressSyntheticKey(65);
    IO_PressSyntheticKey(66);
    IO_ReleaseSyntheticKey(66);
    // Key 300 is out of range and sends nothing, neither here nor at shutdown.
    IO_PressSyntheticKey(300);
    // Key 66 is already up, so the first shutdown releases only 65, and the second finds nothing
    // left to release.
    IO_Shutdown();
    IO_Shutdown();
    const std::vector<std::pair<int32_t, bool>> expected = {{65, true}, {66, true}, {66, false}, {65, false}};
    EXPECT_EQ(s_sentKeys, expected);
}

TEST_F(Keyboard, HeldKeyIsPressedInItsFirstFrameOnlyAndDownInAll)
{
    KeyDown('W');
    Frame();
    EXPECT_TRUE(IO_KeyPressed('W'));
    EXPECT_TRUE(IO_KeyDown('W'));
    for (int frame = 0; frame < 3; ++frame) {
        KeyDown('W', true); // auto-repeat
        Frame();
        EXPECT_FALSE(IO_KeyPressed('W')) << frame;
        EXPECT_TRUE(IO_KeyDown('W')) << frame;
    }
    KeyUp('W');
    Frame();
    EXPECT_TRUE(IO_KeyReleased('W'));
    EXPECT_FALSE(IO_KeyDown('W'));
}

// A repeat message proves that the key is down but not that it went down now, so it sets the down
// state without a press edge.
TEST_F(Keyboard, AutoRepeatOfAKeyNotYetDownIsNoPress)
{
    KeyDown('Q', true);
    Frame();
    EXPECT_FALSE(IO_KeyPressed('Q'));
    EXPECT_TRUE(IO_KeyDown('Q'));
}

// The current key follows what is still held: B, then A once B is up, then 0. The last key stays
// B, because a release does not change it.
TEST_F(Keyboard, ReleasingTheCurrentKeyFallsBackToTheHeldKey)
{
    KeyDown('A');
    KeyDown('B');
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'B');
    KeyUp('B');
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'B');
    KeyUp('A');
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

TEST_F(Keyboard, AltAndControlGiveTheGenericAndTheSideCode)
{
    struct Row {
        int32_t key;
        bool rightHand;
        int32_t side;
    };
    const Row rows[] = {
        {VK_CODE_MENU, false, VK_CODE_LMENU},
        {VK_CODE_MENU, true, VK_CODE_RMENU},
        {VK_CODE_CONTROL, false, VK_CODE_LCONTROL},
        {VK_CODE_CONTROL, true, VK_CODE_RCONTROL},
    };
    for (const Row& row : rows) {
        // Each row starts from a reset fixture, so a generic or side code left by the row before
        // cannot satisfy the checks.
        SetUp();
        // Windows sends the same key code for both sides; the extended bit of lparam marks the
        // right-hand key.
        int64_t lparam = row.rightHand ? kKeyExtendedBit : 0;
        // Windows reports Alt through the system key messages, so the Alt rows have to use those
        // for both down and up.
        uint32_t down = row.key == VK_CODE_MENU ? WindowMessage::SysKeyDown : WindowMessage::KeyDown;
        Send(down, row.key, lparam);
        Frame();
        EXPECT_TRUE(IO_KeyDown(row.key)) << row.side;
        EXPECT_TRUE(IO_KeyPressed(row.side)) << row.side;
        // The message sets both codes, but the last key is the side code, not the generic one.
        EXPECT_EQ(IO_GetLastKey(), row.side);
        uint32_t up = row.key == VK_CODE_MENU ? WindowMessage::SysKeyUp : WindowMessage::KeyUp;
        Send(up, row.key, lparam);
        Frame();
        EXPECT_TRUE(IO_KeyReleased(row.key)) << row.side;
        EXPECT_TRUE(IO_KeyReleased(row.side)) << row.side;
        EXPECT_FALSE(IO_KeyDown(row.side)) << row.side;
    }
}

TEST_F(Keyboard, ImeProcessingKeysAreIgnored)
{
    KeyDown(0xE5);
    KeyDown(0xF2);
    Frame();
    EXPECT_FALSE(IO_KeyDown(0xE5));
    EXPECT_FALSE(IO_KeyDown(0xF2));
    EXPECT_EQ(IO_GetLastKey(), 0);
}

// The Shift message carries only the generic code. Which side is down comes from asking the
// platform during the poll, so the physical state must be set before Frame.
TEST_F(Keyboard, ShiftSidesComeFromThePhysicalKeyboard)
{
    FakeInputPlatform::physical[VK_CODE_RSHIFT] = true;
    KeyDown(VK_CODE_SHIFT);
    Frame();
    EXPECT_TRUE(IO_KeyDown(VK_CODE_SHIFT));
    EXPECT_TRUE(IO_KeyPressed(VK_CODE_RSHIFT));
    EXPECT_TRUE(IO_KeyDown(VK_CODE_RSHIFT));
    EXPECT_FALSE(IO_KeyDown(VK_CODE_LSHIFT));
    Frame();
    EXPECT_FALSE(IO_KeyPressed(VK_CODE_RSHIFT));
    EXPECT_TRUE(IO_KeyDown(VK_CODE_RSHIFT));

    FakeInputPlatform::physical[VK_CODE_RSHIFT] = false;
    KeyUp(VK_CODE_SHIFT);
    Frame();
    EXPECT_TRUE(IO_KeyReleased(VK_CODE_RSHIFT));
    EXPECT_FALSE(IO_KeyDown(VK_CODE_RSHIFT));
    Frame();
    EXPECT_FALSE(IO_KeyReleased(VK_CODE_RSHIFT));
}

TEST_F(Keyboard, ShiftSideHeldWhileGenericShiftIsUpReportsOneReleaseOnly)
{
    // Both sides held, then the left one let go: the generic Shift goes up
    // while the right side is still physically down.
    FakeInputPlatform::physical[VK_CODE_LSHIFT] = FakeInputPlatform::physical[VK_CODE_RSHIFT] = true;
    KeyDown(VK_CODE_SHIFT);
    Frame();
    ASSERT_TRUE(IO_KeyDown(VK_CODE_RSHIFT));
    FakeInputPlatform::physical[VK_CODE_LSHIFT] = false;
    KeyUp(VK_CODE_SHIFT);
    Frame();
    EXPECT_TRUE(IO_KeyReleased(VK_CODE_RSHIFT));
    EXPECT_FALSE(IO_KeyDown(VK_CODE_RSHIFT));
    // The right key is still physically down here, but with the generic Shift up it must neither
    // press again nor repeat its release.
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_FALSE(IO_KeyReleased(VK_CODE_RSHIFT)) << frame;
        EXPECT_FALSE(IO_KeyPressed(VK_CODE_RSHIFT)) << frame;
    }
}

// A side key counts only while the generic Shift is down. No Shift message came, so the physical
// state alone gives no down and therefore no later release.
TEST_F(Keyboard, ShiftSideDownWithoutFocusNeverReportsARelease)
{
    FakeInputPlatform::physical[VK_CODE_LSHIFT] = true; // went down while another window had focus
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_FALSE(IO_KeyReleased(VK_CODE_LSHIFT)) << frame;
        EXPECT_FALSE(IO_KeyDown(VK_CODE_LSHIFT)) << frame;
    }
}

TEST_F(Keyboard, KeyMapRecordsTheMappedCode)
{
    // The map applies as the message is recorded, so 65 leaves no trace of its own and only 66 is
    // pressed.
    IO_SetKeyMap(65, 66);
    KeyDown(65);
    Frame();
    EXPECT_TRUE(IO_KeyPressed(66));
    EXPECT_FALSE(IO_KeyPressed(65));
    // A code outside the table maps to itself.
    EXPECT_EQ(IO_GetKeyMap(300), 300);
}

TEST_F(Keyboard, CodesAbove255AfterMappingAreDropped)
{
    // The range check comes after the mapping: 65 is a valid key, but its mapped code 300 is not
    // recorded.
    IO_SetKeyMap(65, 300);
    KeyDown(65);
    Frame();
    EXPECT_EQ(IO_GetLastKey(), 0);
}

TEST_F(Keyboard, SettingKeyboardKeyKeepsOutOfRangeAndLastsUntilThePoll)
{
    KeyDown('C');
    Frame();
    // An out-of-range code is ignored and leaves the current key as it was.
    IO_SetCurrentKey(300);
    EXPECT_EQ(IO_GetCurrentKey(), 'C');
    IO_SetCurrentKey(65);
    EXPECT_EQ(IO_GetCurrentKey(), 65);
    // The value set by hand lives only in the polled state. The poll works the current key out
    // again and finds C still held.
    Frame();
    EXPECT_EQ(IO_GetCurrentKey(), 'C');
}

// Pressing C made it the pending current key. Setting the last key to 70 before the poll drops
// that, so the poll reports 70 as last and 0 as current.
TEST_F(Keyboard, SettingTheLastKeyClearsThePendingCurrentKey)
{
    KeyDown('C');
    IO_SetLastKey(70);
    Frame();
    EXPECT_EQ(IO_GetLastKey(), 70);
    EXPECT_EQ(IO_GetCurrentKey(), 0);
}

using TypedText = InputTest;

// Backspace removes a whole character, here the four-byte 0x1F600, and leaves the two bytes of
// 0xE9 intact. Tab and Enter add no text, yet Enter still becomes the last character.
TEST_F(TypedText, CharactersAndBackspaceEditTheString)
{
    for (uint32_t c : {uint32_t('h'), uint32_t('i'), 0x00E9u, 0x1F600u, 8u, 9u, 13u})
        Type(c);
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "hi\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 13);
}

TEST_F(TypedText, BackspaceOnAnEmptyStringLeavesItEmpty)
{
    Type(8);
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_EQ(g_InputState.keyboardStringLength, 0);
}

// The string already holds 1022 + 1 = 1023 characters, so typing one more keeps only the final "z"
// and appends to it.
TEST_F(TypedText, ACharacterAt1023RestartsTheStringFromItsLastCharacter)
{
    IO_SetKeyboardString((std::string(1022, 'a') + "z").c_str());
    Type('!');
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "z!");
}

TEST_F(TypedText, SettingTheStringKeepsAtMost1024Characters)
{
    IO_SetKeyboardString(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    Frame(); // the pending copy holds the same text
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    // The length counts characters, not bytes: 1100 + 1 characters are cut to 1024.
    IO_SetKeyboardString((std::string(1100, 'x') + "\xE2\x82\xAC").c_str());
    EXPECT_EQ(g_InputState.keyboardStringLength, 1024);
    // Null is accepted and empties the string.
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
}

// The limit of 1024 is in characters, so text of four bytes each needs 4096 bytes, and reading it
// back must not cut it at a smaller size.
TEST_F(TypedText, FullWidthTextReadsBackWithoutTruncation)
{
    std::string wide;
    for (int i = 0; i < 1024; ++i)
        wide += "\xF0\x9F\x98\x80";
    IO_SetKeyboardString(wide.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), wide);
}

// Only the first byte counts, even of a longer character: 0xC3 is 195, which as a signed byte is
// 195 - 256 = -61. Empty text gives its terminator, 0.
TEST_F(TypedText, LastCharTakesTheFirstByteSignExtended)
{
    struct Row {
        const char* text;
        int32_t lastChar;
    };
    const Row rows[] = {{"", 0}, {"A", 65}, {"Bcd", 66}, {"\xC3\xA9", -61}};
    for (const Row& row : rows) {
        IO_SetLastChar(row.text[0]);
        EXPECT_EQ(IO_GetLastChar(), row.lastChar) << row.text;
    }
    IO_SetLastChar('A');
    Frame();
    EXPECT_EQ(std::string(IO_GetLastCharText()), "A");
}

using Mouse = InputTest;

TEST_F(Mouse, ButtonPressedDownAndReleasedAcrossFrames)
{
    Send(WindowMessage::MouseMove, 0, Window_PackPoint(100, 50));
    Send(WindowMessage::RButtonDown, 0, Window_PackPoint(100, 50));
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(g_InputState.mouseX, 100);
    EXPECT_EQ(IO_GetDeviceRawY(0), 50);
    Frame();
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    Send(WindowMessage::RButtonUp, 0, Window_PackPoint(100, 50));
    Frame();
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    // The release resets the current button to 0, while the last button keeps the 2.
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
}

TEST_F(Mouse, XButtonsAreButtonsFourAndFive)
{
    // The high word of wparam tells the extra buttons apart: 1 is button 4 and 2 is button 5.
    Send(WindowMessage::XButtonDown, 1 << 16, 0);
    Send(WindowMessage::XButtonDown, 2 << 16, 0);
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(4, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(5, 0));
}

// The left button takes pointer slot 0 with id 0, as a touch would. The slot changes as soon as
// the message arrives, while the pressed and released edges wait for the poll.
TEST_F(Mouse, LeftButtonDrivesDeviceZeroThroughItsPointerSlot)
{
    Send(WindowMessage::LButtonDown, 0, Window_PackPoint(10, 20));
    EXPECT_EQ(g_PointerBlock[0].state, kPointerSlotDown);
    EXPECT_EQ(g_PointerBlock[0].pointerId, 0);
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonDown(1, 0));
    Send(WindowMessage::LButtonUp, 0, Window_PackPoint(10, 20));
    EXPECT_EQ(g_PointerBlock[0].state, 0u);
    Frame();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
}

// Clearing also forgets that the button was down, so the later button-up message has nothing to
// release.
TEST_F(Mouse, ClearedButtonReadsUpAndReportsNoRelease)
{
    Send(WindowMessage::LButtonDown, 0, 0);
    Frame();
    IO_ClearMouseButton(1, 0);
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    Frame();
    Send(WindowMessage::LButtonUp, 0, 0);
    Frame();
    EXPECT_FALSE(IO_MouseButtonReleased(1, 0));
}

TEST_F(Mouse, OneWheelNotchGivesDeltaOneAndTheWheelFlagForOneFrame)
{
    // Window_Proc is called directly to see its result: 0 for a wheel message it handled, against
    // 1 for the zero delta tested below.
    EXPECT_EQ(Window_Proc(nullptr, WindowMessage::MouseWheel, uint64_t(kWheelNotch) << 16, 0), 0);
    Frame();
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    EXPECT_FLOAT_EQ(IO_GetWheelDeltaY(0), 1.0f);
    EXPECT_FLOAT_EQ(IO_GetWheelDeltaX(0), 0.0f);
    Frame();
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_FLOAT_EQ(IO_GetWheelDeltaY(0), 0.0f);

    // The delta is a signed 16-bit value in the high word, so the cast comes before the shift to
    // keep the sign out of the higher bits.
    Send(WindowMessage::MouseWheel, uint64_t(uint16_t(-2 * kWheelNotch)) << 16, 0);
    Frame();
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_FLOAT_EQ(IO_GetWheelDeltaY(0), -2.0f);
}

TEST_F(Mouse, ZeroWheelDeltaIsIgnored)
{
    EXPECT_EQ(Window_Proc(nullptr, WindowMessage::MouseWheel, 0, 0), 1);
    Frame();
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
}

TEST_F(Mouse, SettersStoreOnlyButtonsOneToFive)
{
    IO_SetMouseButton(3, 0);
    // Button 6 is out of range and leaves the 3 in place.
    IO_SetMouseButton(6, 0);
    IO_SetMouseLastButton(0, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
    // Device 10, button 0 and device -1 are all out of range; reading them gives 0 or false.
    EXPECT_EQ(IO_GetMouseButton(10), 0);
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, -1));
}

// While the mouse is locked, deltas are measured from (320, 240), the point the cursor is moved
// back to. The skip count of 2 silences two polls, and the third reports 80 and 60 for a mouse at
// (400, 300).
TEST_F(Mouse, LockedMouseReportsNoDeltaWhileTheSkipCountdownRuns)
{
    g_InputState.mouseLocked = true;
    g_InputState.mouseLockSkip = 2;
    Send(WindowMessage::MouseMove, 0, Window_PackPoint(400, 300));
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        EXPECT_EQ(g_InputState.mouseDeltaX, 0) << frame;
        EXPECT_EQ(g_InputState.mouseDeltaY, 0) << frame;
    }
    Frame();
    EXPECT_EQ(g_InputState.mouseDeltaX, 400 - 320);
    EXPECT_EQ(g_InputState.mouseDeltaY, 300 - 240);
    EXPECT_EQ(FakeInputPlatform::cursorMovedToX, 320);
    EXPECT_EQ(FakeInputPlatform::cursorMovedToY, 240);
}

TEST_F(Mouse, UnlockedDeltaIsTheMoveSinceTheLastFrame)
{
    Send(WindowMessage::MouseMove, 0, Window_PackPoint(10, 10));
    Frame();
    Send(WindowMessage::MouseMove, 0, Window_PackPoint(15, 7));
    Frame();
    EXPECT_EQ(g_InputState.mouseDeltaX, 5);
    EXPECT_EQ(g_InputState.mouseDeltaY, -3);
}

using Focus = InputTest;

// The clear must reach both the polled and the pending state: the checks before Frame cover the
// first, those after it the second. Keys vanish without a release edge, so scripts see no keyboard
// release when focus is lost.
TEST_F(Focus, LosingActivationClearsKeyboardAndSystemMouse)
{
    KeyDown('A');
    Send(WindowMessage::LButtonDown, 0, 0);
    Type('x');
    Frame();
    ASSERT_TRUE(IO_KeyDown('A'));
    Send(WindowMessage::ActivateApp, 0, 0);
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetLastKey(), 0);
    Frame();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(IO_KeyReleased('A'));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "x"); // typed text survives
}

TEST_F(Focus, LosingFocusFreesEveryPointerSlot)
{
    Send(WindowMessage::PointerDown, 7, Window_PackPoint(1, 2));
    Send(WindowMessage::PointerDown, 8, Window_PackPoint(3, 4));
    Send(WindowMessage::KillFocus);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g_PointerBlock[i].state, 0u);
        // A slot that has been freed has id -1.
        EXPECT_EQ(g_PointerBlock[i].pointerId, -1);
    }
    EXPECT_EQ(g_SharedRunnerBlock->hasFocus, 0);
    Send(WindowMessage::SetFocus);
    EXPECT_EQ(g_SharedRunnerBlock->hasFocus, 1);
}

TEST_F(Focus, LosingActivationToAnotherApplicationRaisesThePauseEvent)
{
    g_PauseEventRequested = false;
    // Windows puts 0 in the low word of wparam when the window loses activation. Only that message
    // may request the pause; gaining activation must not.
    Send(WindowMessage::Activate, 1, 0);
    EXPECT_FALSE(g_PauseEventRequested);
    Send(WindowMessage::Activate, 0, 0);
    EXPECT_TRUE(g_PauseEventRequested);
}

using Touch = InputTest;

// A contact keeps device 0 from its down message until it is lifted. The mouse move sent meanwhile
// is remembered but stays hidden until the slot is free.
TEST_F(Touch, ContactsDriveDevicesOneSlotEach)
{
    Send(WindowMessage::PointerDown, 5, Window_PackPoint(30, 40));
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_EQ(IO_GetDeviceRawX(0), 30);
    Send(WindowMessage::PointerUpdate, 5, Window_PackPoint(31, 41));
    EXPECT_EQ(g_PointerBlock[0].state, kPointerSlotMoved);
    Send(WindowMessage::MouseMove, 0, Window_PackPoint(7, 8));
    Frame();
    EXPECT_EQ(IO_GetDeviceRawX(0), 31); // the contact holds device 0, not the mouse
    Send(WindowMessage::PointerUp, 5, Window_PackPoint(32, 42));
    // The lift updates the position at once, before the poll, so the release is seen where the
    // finger left.
    EXPECT_EQ(IO_GetDeviceRawY(0), 42);
    Frame();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_EQ(g_PointerBlock[0].pointerId, -1);
    EXPECT_EQ(IO_GetDeviceRawX(0), 7); // lifted: the system mouse has device 0 again
}

// There are more pointer slots than mouse devices: contact 11 is tracked in slot 10, but the
// devices are already taken by the first contacts.
TEST_F(Touch, AnEleventhContactDrivesNoMouseDevice)
{
    for (int i = 0; i < 11; ++i)
        Send(WindowMessage::PointerDown, uint64_t(i + 1), Window_PackPoint(i, i));
    Frame();
    for (int d = 0; d < kInputDeviceCount; ++d)
        EXPECT_TRUE(IO_MouseButtonDown(1, d)) << d;
    EXPECT_EQ(g_PointerBlock[10].pointerId, 11);
    EXPECT_EQ(g_PointerBlock[10].state, kPointerSlotDown);
}

// An up message never claims a slot. Id 99 matches none, so slot 0 keeps the state and the id 0 it
// started with.
TEST_F(Touch, MessagesOfAnUnknownPointerAreDropped)
{
    Send(WindowMessage::PointerUp, 99, 0);
    EXPECT_EQ(g_PointerBlock[0].state, 0u);
    EXPECT_EQ(g_PointerBlock[0].pointerId, 0);
}

using VirtualKeys = InputTest;

// Claims the lowest free slot and fills in a square. Setting flags is what marks the slot as
// taken, so the next search skips it. Callers pass 0 for keyCode or button to leave that half
// unused.
VirtualKey* AddVirtualKey(int32_t left, int32_t top, int32_t size, int32_t keyCode, int32_t button)
{
    VirtualKey* key = VirtualKey_FindFree();
    key->flags = 1;
    key->left = left;
    key->top = top;
    key->right = left + size;
    key->bottom = top + size;
    key->keyCode = keyCode;
    key->mouseButton = button;
    return key;
}

TEST_F(VirtualKeys, ATouchOfThreeFramesPressesHoldsAndReleasesTheKey)
{
    AddVirtualKey(0, 0, 50, 'K', 0);
    Send(WindowMessage::PointerDown, 3, Window_PackPoint(10, 10));
    for (int frame = 0; frame < 3; ++frame) {
        // The pointer block is copied before every poll, so the virtual keys are matched against
        // the contacts as they stand in this frame.
        IO_CopyPointerBlock();
        Frame();
        EXPECT_EQ(IO_KeyPressed('K'), frame == 0) << frame;
        EXPECT_TRUE(IO_KeyDown('K')) << frame;
    }
    Send(WindowMessage::PointerUp, 3, Window_PackPoint(10, 10));
    IO_CopyPointerBlock();
    Frame();
    EXPECT_TRUE(IO_KeyReleased('K'));
    EXPECT_FALSE(IO_KeyDown('K'));
}

// A virtual mouse button differs from a real one and from a virtual key: its first frame reports
// the press alone, and down follows one frame later.
TEST_F(VirtualKeys, AMouseButtonSlotReportsPressedFirstAndDownFromItsSecondFrame)
{
    AddVirtualKey(100, 100, 20, 0, 2);
    Send(WindowMessage::PointerDown, 3, Window_PackPoint(105, 105));
    IO_CopyPointerBlock();
    Frame();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    IO_CopyPointerBlock();
    Frame();
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
}

TEST_F(VirtualKeys, TouchesMapThroughTheWindowToGuiMatrix)
{
    AddVirtualKey(0, 0, 10, 'M', 0);
    // The touch at (18, 18) lies outside the 10 by 10 key until the matrix halves it to (9, 9), so
    // the key goes down only if the mapping is applied.
    const float halfScale[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Input_SetWindowToGuiMatrix(halfScale);
    Send(WindowMessage::PointerDown, 3, Window_PackPoint(18, 18));
    IO_CopyPointerBlock();
    Frame();
    EXPECT_TRUE(IO_KeyDown('M'));
}

TEST_F(VirtualKeys, FreeSlotsAndDeletion)
{
    VirtualKey* first = AddVirtualKey(0, 0, 1, 'A', 0);
    EXPECT_EQ(first->index, 0);
    // The search alone claims nothing; it returns the lowest index whose slot is free, so deleting
    // slot 0 makes it the next answer again.
    EXPECT_EQ(VirtualKey_FindFree()->index, 1);
    VirtualKey_Delete(0);
    EXPECT_EQ(VirtualKey_FindFree()->index, 0);
    AddVirtualKey(0, 0, 1, 'A', 0);
    AddVirtualKey(0, 0, 1, 'B', 0);
    VirtualKey_ClearAll();
    EXPECT_EQ(VirtualKey_FindFree()->index, 0);
}

using Clearing = InputTest;

TEST_F(Clearing, ClearForgetsKeysTextAndButtonsButKeepsTheKeyMap)
{
    IO_SetKeyMap(65, 66);
    KeyDown(65);
    Type('t');
    Send(WindowMessage::MButtonDown, 0, 0);
    Frame();
    IO_Clear();
    // Key 65 is mapped to 66, so 66 is the code that was recorded and has to be forgotten.
    EXPECT_FALSE(IO_KeyDown(66));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "");
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    // Polling again shows that the pending key and button were cleared too; otherwise they would
    // come back here.
    Frame();
    EXPECT_FALSE(IO_KeyDown(66));
    EXPECT_FALSE(IO_MouseButtonDown(3, 0));
    EXPECT_EQ(IO_GetKeyMap(65), 66);
}

TEST_F(Clearing, ClearKeyForgetsOneKey)
{
    KeyDown('A');
    KeyDown('B');
    Frame();
    IO_ClearKey('A');
    // An out-of-range code is ignored and must not disturb the other keys.
    IO_ClearKey(999);
    Frame();
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_TRUE(IO_KeyDown('B'));
}

// The options chunk's direct-cursor flag: the poll takes the system cursor's
// client position (where the platform has one), else the last mouse move.
bool CursorAtSevenNine(int32_t* x, int32_t* y)
{
    *x = 7;
    *y = 9;
    // True tells the poll that the platform has a cursor position to use.
    return true;
}

TEST_F(Mouse, TheDirectCursorOptionTakesTheSystemCursorsPosition)
{
    const struct {
        uint64_t flags;
        int32_t x, y;
    } cases[] = {{kOptionDirectCursor, 7, 9}, {0, 100, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // An options chunk of the current format with no constants.
        std::vector<uint8_t> chunk(64, 0);
        // The 64-bit flags are stored as two 32-bit words, low half first, after the marker and
        // the format number.
        const uint32_t words[] = {0xFFFFFFFFu, 2, uint32_t(c.flags), uint32_t(c.flags >> 32)};
        std::memcpy(chunk.data(), words, sizeof words);
        ASSERT_TRUE(Options_LoadChunk(chunk.data(), uint32_t(chunk.size())));
        IO_SetPlatform({FakeInputPlatform::IsKeyDown, CursorAtSevenNine, FakeInputPlatform::ClientSize, FakeInputPlatform::MoveCursor, nullptr});
        // The move message gives a second, different position, so the result shows which source
        // the poll used: (7, 9) with the flag and (100, 50) without it.
        Send(WindowMessage::MouseMove, 0, Window_PackPoint(100, 50));
        Frame();
        EXPECT_EQ(IO_GetDeviceRawX(0), c.x);
        EXPECT_EQ(IO_GetDeviceRawY(0), c.y);
    }
    // The options outlive the test, so a chunk with no flags is loaded last to keep the direct
    // cursor from staying on for later tests.
    const uint8_t none[64] = {0xFF, 0xFF, 0xFF, 0xFF, 2};
    Options_LoadChunk(none, sizeof none);
}

} // namespace
