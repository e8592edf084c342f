// Joystick events: joysticks 1 and 2 polled each step and their directions
// and buttons fired as mouse events, only when some object has one.

#include "io/IO_EventPasses.h"
#include "linux/gamepad/Gamepad.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"

bool g_NoDirectInput = false;

namespace {

constexpr uint32_t kJoystick1Present = 1;
constexpr uint32_t kJoystick2Present = 2;
// Shares s_presence with the two presence bits and is set at start, so the first useful
// Run_JoystickEvents probes before it reads.
constexpr uint32_t kRetestNeeded = 0x10000;
constexpr int32_t kButtons = 8;
// Readings from 20000 to 44000 inclusive are neutral and fire no direction.
constexpr int32_t kLowThreshold = 20000;
constexpr int32_t kHighThreshold = 44000;

// Mouse-type event numbers of joystick 1: left, right, up, down, then button
// 1 at +5; joystick 2's are 15 higher.
constexpr int32_t kJoystickLeft = 16;
constexpr int32_t kJoystickButton1 = 21;
constexpr int32_t kJoystickStride = 15;

uint32_t s_presence = kRetestNeeded;

// Relies on the per-event lists, so it is false until ObjectLists_Build has listed an object with
// a joystick event.
bool AnyObjectUsesJoysticks()
{
    int32_t sum = 0;
    for (int32_t j = 0; j < 2; ++j) {
        const int32_t base = j * kJoystickStride;
        for (int32_t n = kJoystickLeft; n < kJoystickLeft + 4; ++n) sum += ObjectLists_Count(EVENT_MOUSE, base + n);
        for (int32_t n = kJoystickButton1; n < kJoystickButton1 + kButtons; ++n) sum += ObjectLists_Count(EVENT_MOUSE, base + n);
    }
    return sum > 0;
}

void Probe()
{
    // Clearing both bits first lets a joystick that no longer answers drop out; the retest bit is
    // left alone.
    s_presence &= ~(kJoystick1Present | kJoystick2Present);
    if (Gamepad_RawIsPresent(0)) s_presence |= kJoystick1Present;
    if (Gamepad_RawIsPresent(1)) s_presence |= kJoystick2Present;
}

// Nothing is compared with the previous call, so a held direction or button fires on each call. A
// y of 50000 on the second joystick fires 15 + 16 + 3 = 34.
void FireJoystick(int32_t joystick)
{
    GamepadRawState state;
    if (!Gamepad_RawRead(joystick, &state)) return;
    const int32_t base = joystick * kJoystickStride;
    if (state.x < kLowThreshold) Run_PerformMouseEvent(base + kJoystickLeft);
    if (state.x > kHighThreshold) Run_PerformMouseEvent(base + kJoystickLeft + 1);
    if (state.y < kLowThreshold) Run_PerformMouseEvent(base + kJoystickLeft + 2);
    if (state.y > kHighThreshold) Run_PerformMouseEvent(base + kJoystickLeft + 3);
    for (int32_t k = 0; k < kButtons; ++k) {
        if ((state.buttons >> k) & 1u) Run_PerformMouseEvent(base + kJoystickButton1 + k);
    }
}

} // namespace

void Run_JoystickEvents()
{
    if (g_NoDirectInput || !AnyObjectUsesJoysticks()) return;
    if ((s_presence & kRetestNeeded) != 0) {
        // Reached only past the early return, so the first probe waits until some object needs
        // joysticks.
        s_presence &= ~kRetestNeeded;
        Probe();
    }
    if ((s_presence & kJoystick1Present) != 0) FireJoystick(0);
    if ((s_presence & kJoystick2Present) != 0) FireJoystick(1);
}

void Run_ProbeJoysticks()
{
    if (AnyObjectUsesJoysticks()) Probe();
}
