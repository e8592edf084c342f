// SDL events pushed into the offscreen window reach the input state through
// the pump, as a user's keys, text, mouse, touch and window actions would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "common/ConsoleCapture.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "linux/window/PlatformOverlay.h"
#include "linux/window/PlatformWindow.h"
#include "run/Run_FrameServices.h"
#include "run/Run_Main.h"

namespace {

// Fixture for every test here: a 640x480 window and zeroed input state. The Push helpers only
// queue an SDL event; nothing reaches the input state until Pump drains the queue, and the pressed
// and released answers are read after the IO_Update that follows.
class SdlWindow : public testing::Test {
protected:
    void SetUp() override
    {
        Window_Create(640, 480, WindowSettings{});
        ASSERT_NE(Window_GetMain(), nullptr);
        Window_Uncloak();
        Pump(); // what SDL says of the new window itself
        // The drain above comes before this reset, so whatever the window's own start-up events
        // left behind is wiped too. The globals are zeroed between shutdown and init because they
        // outlive a test, and a key left down would spoil the next one.
        IO_Shutdown();
        memset(&g_InputState, 0, sizeof(g_InputState));
        g_PendingInput = PendingInput{};
        memset(g_PointerBlock, 0, sizeof(g_PointerBlock));
        IO_Init();
        IO_Update();
        // The quit tests expect this flag to turn false, so it has to start out true.
        g_Running = true;
    }
    void TearDown() override
    {
        Window_Destroy(Window_GetMain());
        IO_Shutdown();
    }
    static int Pump() { return Window_PumpMessages(); }

    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // number on error, so a dropped event fails the test as well. SDL copies the event, so a local
    // one is enough. A failed ASSERT leaves only this helper, not the test that called it.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // Only the scancode is filled in and keysym.sym stays zero, so the tests show that keys are
    // mapped by scancode.
    static void PushKey(SDL_Scancode scancode, bool down, bool repeat = false, uint16_t mod = 0)
    {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        Push(e);
    }
    static void PushText(const char* text)
    {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        // The event holds text in a fixed array; a longer string is cut off there, still
        // terminated.
        snprintf(e.text.text, sizeof(e.text.text), "%s", text);
        Push(e);
    }
    static void PushButton(uint8_t button, bool down, int32_t x, int32_t y)
    {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void PushWindowEvent(uint8_t event)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        Push(e);
    }
    // SDL gives touch positions as fractions of the window from 0 to 1, not as pixels.
    static void PushFinger(uint32_t type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event e = {};
        e.type = type;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    }
    // One game frame. Pumping comes first, so events pushed before the call show up as this
    // frame's presses and releases.
    static void Frame()
    {
        Pump();
        IO_Update();
    }
};

TEST_F(SdlWindow, TheWindowOpensCentredAtTheRequestedSize)
{
    int32_t width, height;
    PlatformInput_GetClientSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(g_SharedRunnerBlock->clientWidth, 640);
    EXPECT_EQ(g_SharedRunnerBlock->windowHeight, 480);
    EXPECT_NE(g_SharedRunnerBlock->windowHandle, 0u);
    EXPECT_TRUE(Window_IsVisible());
}

TEST_F(SdlWindow, LettersAndDigitsArriveAsVirtualKeyCodes)
{
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_7, true);
    PushKey(SDL_SCANCODE_F5, true);
    PushKey(SDL_SCANCODE_LEFT, true);
    Frame();
    // 0x74 and 0x25 are the virtual key codes of F5 and the left arrow; letters and digits have
    // their ASCII codes.
    for (int32_t key : {int32_t('A'), int32_t('7'), 0x74, 0x25})
        EXPECT_TRUE(IO_KeyPressed(key)) << key;
}

TEST_F(SdlWindow, ModifierSidesArriveWithTheirLeftAndRightCodes)
{
    struct Row {
        SDL_Scancode scancode;
        int32_t generic, side;
    };
    const Row rows[] = {
        {SDL_SCANCODE_LCTRL, VK_CODE_CONTROL, VK_CODE_LCONTROL}, {SDL_SCANCODE_RCTRL, VK_CODE_CONTROL, VK_CODE_RCONTROL},
        {SDL_SCANCODE_LALT, VK_CODE_MENU, VK_CODE_LMENU},        {SDL_SCANCODE_RALT, VK_CODE_MENU, VK_CODE_RMENU},
        {SDL_SCANCODE_LSHIFT, VK_CODE_SHIFT, VK_CODE_LSHIFT},    {SDL_SCANCODE_RSHIFT, VK_CODE_SHIFT, VK_CODE_RSHIFT},
    };
    for (const Row& row : rows) {
        PushKey(row.scancode, true);
        Frame();
        EXPECT_TRUE(IO_KeyDown(row.generic)) << row.side;
        EXPECT_TRUE(IO_KeyPressed(row.side)) << row.side;
        // The key goes up again before the next row, because both sides share one generic code.
        // Left down, the left key would make the generic check pass for the right one.
        PushKey(row.scancode, false);
        Frame();
        EXPECT_TRUE(IO_KeyReleased(row.side)) << row.side;
        EXPECT_FALSE(IO_KeyDown(row.generic)) << row.side;
    }
}

TEST_F(SdlWindow, AutoRepeatPressesOnce)
{
    PushKey(SDL_SCANCODE_SPACE, true);
    Frame();
    EXPECT_TRUE(IO_KeyPressed(0x20));
    // A repeat arrives as another key-down with the repeat flag set. It must not count as a new
    // press, while the key stays down.
    PushKey(SDL_SCANCODE_SPACE, true, true);
    PushKey(SDL_SCANCODE_SPACE, true, true);
    Frame();
    EXPECT_FALSE(IO_KeyPressed(0x20));
    EXPECT_TRUE(IO_KeyDown(0x20));
}

TEST_F(SdlWindow, TextInputFillsTheKeyboardStringAndBackspaceEditsIt)
{
    // The bytes C3 A9 are one UTF-8 character. Backspace is queued after the text, so it removes
    // the final "o" and leaves its own code, 8, as the last character.
    PushText("h\xC3\xA9llo");
    PushKey(SDL_SCANCODE_BACKSPACE, true);
    Frame();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xC3\xA9ll");
    EXPECT_EQ(IO_GetLastChar(), 8);
}

TEST_F(SdlWindow, MouseButtonsMotionAndWheel)
{
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 120;
    motion.motion.y = 90;
    Push(motion);
    PushButton(SDL_BUTTON_LEFT, true, 120, 90);
    PushButton(SDL_BUTTON_X2, true, 120, 90);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    Frame();
    EXPECT_EQ(g_InputState.mouseX, 120);
    EXPECT_EQ(g_InputState.mouseY, 90);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_TRUE(IO_MouseButtonPressed(5, 0));
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FLOAT_EQ(IO_GetWheelDeltaY(0), 1.0f);
    PushButton(SDL_BUTTON_LEFT, false, 120, 90);
    // No wheel event arrives in this frame, so the wheel must read as still again: its movement
    // lasts a single frame.
    Frame();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_FALSE(IO_WheelUp(0));
}

TEST_F(SdlWindow, FingersBecomePointerContacts)
{
    // On the 640x480 window, 0.5 and 0.25 become pixel 320, 120. SDL's finger id 77 becomes
    // pointer id 1, and the touch also acts as the left mouse button. Once the finger lifts, the
    // slot's id is -1.
    PushFinger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
    Frame();
    EXPECT_EQ(g_PointerBlock[0].pointerId, 1);
    EXPECT_EQ(g_PointerBlock[0].x, 320);
    EXPECT_EQ(g_PointerBlock[0].y, 120);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    PushFinger(SDL_FINGERUP, 77, 0.5f, 0.25f);
    Frame();
    EXPECT_TRUE(IO_MouseButtonReleased(1, 0));
    EXPECT_EQ(g_PointerBlock[0].pointerId, -1);
}

TEST_F(SdlWindow, LosingFocusClearsHeldInputAndRaisesThePause)
{
    PushKey(SDL_SCANCODE_D, true);
    PushButton(SDL_BUTTON_RIGHT, true, 1, 1);
    Frame();
    ASSERT_TRUE(IO_KeyDown('D'));
    // Lowered first, so that only the focus loss below can account for it being raised.
    g_PauseEventRequested = false;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    EXPECT_FALSE(IO_KeyDown('D'));
    // The query numbers the right button 2, while SDL numbers it 3.
    EXPECT_FALSE(IO_MouseButtonDown(2, 0));
    // Held keys are dropped silently: the key is up, yet no release is reported to the game.
    EXPECT_FALSE(IO_KeyReleased('D'));
    EXPECT_TRUE(g_PauseEventRequested);
    EXPECT_EQ(g_SharedRunnerBlock->hasFocus, 0);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    EXPECT_EQ(g_SharedRunnerBlock->hasFocus, 1);
}

TEST_F(SdlWindow, TheCloseBoxEndsTheGame)
{
    ConsoleCapture capture;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // The pump's result of 1 reports the quit, so these tests call Pump directly instead of Frame,
    // which discards it.
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(capture.Output(), "###game_end###254\n");
    EXPECT_FALSE(g_Running);
    EXPECT_TRUE(g_QuitRequested);
}

TEST_F(SdlWindow, AltF4EndsTheGame)
{
    ConsoleCapture capture;
    PushKey(SDL_SCANCODE_LALT, true);
    // The F4 event carries the Alt modifier itself, because pushed key events do not change SDL's
    // own modifier state.
    PushKey(SDL_SCANCODE_F4, true, false, KMOD_LALT);
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(capture.Output(), "###game_end###254\n");
}

TEST_F(SdlWindow, AnSdlQuitIsTheQuit)
{
    SDL_Event e = {};
    e.type = SDL_QUIT;
    Push(e);
    EXPECT_EQ(Pump(), 1);
    EXPECT_FALSE(g_Running);
}

} // namespace

namespace {

constexpr int32_t kVkReturn = 0x0D;

// One UI frame: whether it saw Enter pressed.
bool UiFrameSeesEnter()
{
    PlatformOverlay_NewFrame();
    ImGui::NewFrame();
    // The false argument turns off ImGui's key repeat, so a held key counts once. Render then
    // closes the frame, which ImGui requires before the next NewFrame.
    const bool pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
    ImGui::Render();
    return pressed;
}

// While a dialog shows in the window its presses go to the dialog alone,
// and a key tapped between two of the dialog's frames is still seen there
// once; afterwards the game has its keys again.
TEST_F(SdlWindow, ADialogOverlayTakesThePressesAndSeesAKeyTappedBetweenItsFrames)
{
    void* context = PlatformGL_CreateContext(Window_GetMain());
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(PlatformOverlay_Start());
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the font atlas, which ImGui needs before its first NewFrame.
    // The pixels themselves are not used.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    PlatformOverlay_TakeInput(true);
    EXPECT_FALSE(UiFrameSeesEnter());
    // Press and release both arrive in one pump, so a dialog that looked only at the final key
    // state would miss the tap. The press must show in one UI frame and the release in the next.
    PushKey(SDL_SCANCODE_RETURN, true);
    PushKey(SDL_SCANCODE_RETURN, false);
    Pump();
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kVkReturn)) << "the game behind the dialog";
    EXPECT_TRUE(UiFrameSeesEnter());
    EXPECT_FALSE(UiFrameSeesEnter());
    EXPECT_FALSE(ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Enter))) << "released at the frame after";

    PlatformOverlay_TakeInput(false);
    PushKey(SDL_SCANCODE_RETURN, true);
    Pump();
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(kVkReturn));
    // The context belongs to the window, so it goes before TearDown destroys that window.
    PlatformGL_DeleteContext(context);
}

} // namespace
