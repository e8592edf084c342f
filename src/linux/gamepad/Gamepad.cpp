/*
 * Polls two joystick slots through SDL. The presence check and the read both go through one
 * helper, which starts the subsystem on demand, updates SDL's state and replaces a detached
 * handle. Handles stay open between calls, until a detach or the shutdown.
 */
#include "linux/gamepad/Gamepad.h"

#include <SDL2/SDL.h>

namespace {

constexpr int32_t kRawJoysticks = 2;
constexpr int32_t kRawButtons = 32;
SDL_Joystick* s_open[kRawJoysticks] = {};
bool s_joysticksStarted = false;

bool Start()
{
    if (!s_joysticksStarted) s_joysticksStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    return s_joysticksStarted;
}

// The open joystick for device n, reopened after it went away.
SDL_Joystick* Open(int32_t index)
{
    if (index < 0 || index >= kRawJoysticks || !Start()) return nullptr;
    SDL_JoystickUpdate();
    SDL_Joystick*& joystick = s_open[index];
    if (joystick != nullptr && SDL_JoystickGetAttached(joystick) == SDL_FALSE) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (joystick == nullptr && index < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(index);
    return joystick;
}

int32_t AxisValue(SDL_Joystick* joystick, int axis)
{
    // An axis the device lacks reads as centred, so a joystick with one axis gives y = 32768.
    if (axis >= SDL_JoystickNumAxes(joystick)) return 32768;
    return int32_t(SDL_JoystickGetAxis(joystick, axis)) + 32768;
}

} // namespace

bool Gamepad_RawIsPresent(int32_t index) { return Open(index) != nullptr; }

bool Gamepad_RawRead(int32_t index, GamepadRawState* out)
{
    SDL_Joystick* joystick = Open(index);
    if (joystick == nullptr) return false;
    out->x = AxisValue(joystick, 0);
    out->y = AxisValue(joystick, 1);
    out->buttons = 0;
    const int count = SDL_JoystickNumButtons(joystick);
    // Buttons past the 32nd have no bit in the mask and are dropped.
    for (int b = 0; b < count && b < kRawButtons; ++b) {
        if (SDL_JoystickGetButton(joystick, b) != 0) out->buttons |= 1u << b;
    }
    return true;
}

void Gamepad_RawShutdown()
{
    // Handles close before the subsystem stops; clearing them lets a later call start afresh.
    for (SDL_Joystick*& joystick : s_open) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (s_joysticksStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    s_joysticksStarted = false;
}
