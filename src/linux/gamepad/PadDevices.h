// Pad devices over SDL2: the only place that calls SDL's game-controller API
// and the raw-joystick reads of the pad back ends.
//
// Invariants:
//   - A device SDL opens as a game controller sits in one of the four
//     controller ports (the XInput-style slots) from the scan that finds it
//     until it is detached; it never also appears among the raw joysticks.
//   - Raw joysticks are named by SDL's instance id, stable while attached.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

constexpr int32_t kPadControllerPorts = 4;
constexpr int32_t kPadRawButtons = 128;
constexpr int32_t kPadRawAxes = 8;
constexpr int32_t kPadRawHats = 4;

// One port's state in the XInput layout: wButtons bits, triggers 0..255,
// sticks -32768..32767 with the Y axes up-positive.
struct PadControllerState {
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger;
    int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};

// Starts SDL's joystick and game-controller subsystems; false when SDL has
// none.
bool PadDevices_Start();
void PadDevices_Stop();
// Reads the devices' new values (once per poll).
void PadDevices_Refresh();

// Opens newly attached controllers into free ports and frees the ports of
// detached ones.
void PadController_Scan();
// False when the port holds no attached controller.
bool PadController_GetState(int32_t port, PadControllerState* out);
// The XInput device sub-type of the port's controller (1 gamepad, 2 wheel,
// 3 arcade stick, 4 flight stick, 8 drum kit, ...); 0 when unknown.
int32_t PadController_GetSubType(int32_t port);
// Motor speeds 0..65535.
void PadController_SetVibration(int32_t port, uint16_t left, uint16_t right);

struct PadJoystickInfo {
    int32_t instanceId;
    uint16_t vendor, product; // 0 when SDL does not know them
    char name[128];
};
// The attached joysticks that are not game controllers, at most max.
int32_t PadJoystick_Enumerate(PadJoystickInfo* out, int32_t max);

struct PadJoystickCounts {
    int32_t buttons, axes, hats;
};
// Opens the joystick with that instance id; false when it cannot be opened.
bool PadJoystick_Open(int32_t instanceId, PadJoystickCounts* counts);
void PadJoystick_Close(int32_t instanceId);
// Buttons 0/1, axes -1..1, hats as up 1, right 2, down 4, left 8; each array
// sized by the joystick's counts. False when the joystick is detached.
bool PadJoystick_Read(int32_t instanceId, float* buttons, float* axes, int32_t* hats);
