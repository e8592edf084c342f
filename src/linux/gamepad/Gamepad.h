// Raw joysticks: the only place that calls SDL's joystick API.
//
// Joystick n (0 or 1) is SDL's joystick device n. Axes are handed over as
// 0..65535 (SDL's -32768..32767 moved up by 32768), so that thresholds of the
// classic joystick interface keep their meaning. The joystick subsystem is
// started on first use only.
#pragma once

#include <cstdint>

struct GamepadRawState {
    int32_t x; // 0..65535, 32768 centred
    int32_t y;
    uint32_t buttons; // bit k: button k + 1 held
};

// Whether joystick n answers.
bool Gamepad_RawIsPresent(int32_t index);
// The current axes and buttons of joystick n; false when it does not answer.
bool Gamepad_RawRead(int32_t index, GamepadRawState* out);
// Closes the open joysticks and stops the subsystem.
void Gamepad_RawShutdown();
