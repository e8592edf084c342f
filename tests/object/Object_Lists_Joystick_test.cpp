/*
 * Feeds a virtual SDL joystick to the engine and checks which joystick events, sent as mouse
 * events 16 to 43, reach an object. SetUp attaches and opens the device before Run_ProbeJoysticks
 * looks for it. The tests then change buttons and axes through the handle, and Poll runs one pass
 * and returns what fired.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "linux/gamepad/Gamepad.h"
#include "StepWorld.h"

namespace {

// A virtual joystick of SDL's stands in for a real one: device 0 is the
// engine's joystick 1.
class Joysticks : public StepWorld {
protected:
    void SetUp() override
    {
        StepWorld::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // The device has two axes, eight buttons and no hats.
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(device);
        ASSERT_NE(handle, nullptr);
        std::vector<std::pair<int32_t, int32_t>> events;
        for (int32_t n = 16; n <= 43; ++n) events.push_back({EVENT_MOUSE, n});
        Play({WithEvents("obj_pad", events)});
        Make(0);
        Run_ProbeJoysticks();
    }
    void TearDown() override
    {
        g_NoDirectInput = false;
        // The engine lets go of the device first; then the handle is closed and the device
        // detached, while the SDL subsystem is still running.
        Gamepad_RawShutdown();
        SDL_JoystickClose(handle);
        SDL_JoystickDetachVirtual(device);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        StepWorld::TearDown();
    }
    Log Poll()
    {
        Run_JoystickEvents();
        return Take();
    }

    int device = -1;
    SDL_Joystick* handle = nullptr;
};

TEST_F(Joysticks, HoldingButtonThreeFiresEvent23Only)
{
    // SDL counts buttons from 0, so index 2 is button 3, and its event is 21 + 2 = 23.
    SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);
    EXPECT_EQ(Poll(), (Log{"obj_pad#0 6,23"}));
    SDL_JoystickSetVirtualButton(handle, 2, SDL_RELEASED);
    EXPECT_EQ(Poll(), Log{});
}

TEST_F(Joysticks, AxesBeyondTheThresholdsFireDirections)
{
    // The axis value is moved up by 32768 before the test against 20000: -12769 becomes 19999 and
    // fires, while -12768 becomes exactly 20000 and does not. Both axes can fire in one pass, x
    // first.
    const struct {
        int16_t x, y;
        Log fired;
    } rows[] = {
        {0, 0, {}},
        {-32768, 0, {"obj_pad#0 6,16"}},
        {32767, 32767, {"obj_pad#0 6,17", "obj_pad#0 6,19"}},
        {0, -20000, {"obj_pad#0 6,18"}},
        {-12768, 0, {}}, // 20000 after the move into 0..65535: not below it
        {-12769, 0, {"obj_pad#0 6,16"}},
    };
    for (const auto& row : rows) {
        SDL_JoystickSetVirtualAxis(handle, 0, row.x);
        SDL_JoystickSetVirtualAxis(handle, 1, row.y);
        EXPECT_EQ(Poll(), row.fired) << row.x << "," << row.y;
    }
}

TEST_F(Joysticks, NothingWithNoDirectInput)
{
    g_NoDirectInput = true;
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    EXPECT_EQ(Poll(), Log{});
}

TEST_F(Joysticks, NothingWhenNoObjectHasAJoystickEvent)
{
    ObjectLists_Free(); // the lists no longer name obj_pad
    // Button 0 would otherwise fire event 21.
    SDL_JoystickSetVirtualButton(handle, 0, SDL_PRESSED);
    EXPECT_EQ(Poll(), Log{});
}

} // namespace
