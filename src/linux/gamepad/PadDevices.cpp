/*
 * Keeps two tables of open SDL devices: game controllers by port, and other joysticks by instance
 * id. The subsystems must be started first; until then both tables stay empty, so scans, reads and
 * opens do nothing or fail. A scan moves controllers into and out of the ports, and the state,
 * sub-type and vibration calls then work on whatever the port holds. Raw joysticks are listed
 * first, then opened, read and closed by the id the listing gave.
 */
#include "linux/gamepad/PadDevices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

bool s_controllersStarted = false;
SDL_GameController* s_ports[kPadControllerPorts] = {};

// A slot is free when its joystick is null; the id alone doesn't mark it as used.
struct OpenJoystick {
    int32_t instanceId;
    SDL_Joystick* joystick;
};
// Raw slots never exceed eight, so a small table is enough; extra opens are refused.
constexpr int32_t kOpenJoysticks = 16;
OpenJoystick s_joysticks[kOpenJoysticks] = {};

// The wButtons bit of each SDL controller button that has one.
struct ButtonBit {
    SDL_GameControllerButton button;
    uint16_t bit;
};
constexpr ButtonBit kButtonBits[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0001},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0002},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0004},     {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0008},
    {SDL_CONTROLLER_BUTTON_START, 0x0010},         {SDL_CONTROLLER_BUTTON_BACK, 0x0020},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x0040},     {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x0080},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0100},  {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0200},
    {SDL_CONTROLLER_BUTTON_A, 0x1000},             {SDL_CONTROLLER_BUTTON_B, 0x2000},
    {SDL_CONTROLLER_BUTTON_X, 0x4000},             {SDL_CONTROLLER_BUTTON_Y, 0x8000},
};

// Compares instance ids, since a device's index in SDL's list can shift when another device comes
// or goes.
bool IsOpenController(SDL_JoystickID id)
{
    for (SDL_GameController* controller : s_ports) {
        if (controller != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) == id) return true;
    }
    return false;
}

// SDL's Y axes grow downwards; XInput's grow upwards.
int16_t Upwards(int16_t v) { return v == INT16_MIN ? INT16_MAX : int16_t(-v); }

// Scales 0..32767 to 0..255, where adding 16383 rounds to the nearest step: 16384 gives 4194303 /
// 32767 = 128, 64 still gives 0 and 65 gives 1. The clamp turns negative values into 0 and keeps
// 32767 at 255.
uint8_t TriggerByte(int16_t v) { return uint8_t(std::clamp(int32_t(v) * 255 + 16383, 0, 32767 * 255) / 32767); }

OpenJoystick* FindJoystick(int32_t instanceId)
{
    for (OpenJoystick& open : s_joysticks) {
        if (open.joystick != nullptr && open.instanceId == instanceId) return &open;
    }
    return nullptr;
}

} // namespace

bool PadDevices_Start()
{
    // The flag stays false after a failure, so the next call tries again; after a success, further
    // calls don't add to SDL's count of subsystem users.
    if (!s_controllersStarted) s_controllersStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    return s_controllersStarted;
}

void PadDevices_Stop()
{
    // SDL counts the starts of a subsystem, so without this check a second stop would take away a
    // start that belongs to another user of the joysticks.
    if (!s_controllersStarted) return;
    // Devices are closed while their subsystems still run, and the tables emptied so that no stale
    // handle outlives the stop.
    for (SDL_GameController*& controller : s_ports) {
        if (controller != nullptr) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    for (OpenJoystick& open : s_joysticks) {
        if (open.joystick != nullptr) SDL_JoystickClose(open.joystick);
        open = {};
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    s_controllersStarted = false;
}

void PadDevices_Refresh()
{
    if (s_controllersStarted) SDL_JoystickUpdate();
}

void PadController_Scan()
{
    if (!s_controllersStarted) return;
    SDL_JoystickUpdate();
    // Detached controllers go first, so their ports are free for the devices opened below in the
    // same scan.
    for (SDL_GameController*& controller : s_ports) {
        if (controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_FALSE) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
        }
    }
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        // A controller that already has a port is passed over; without this each scan would put it
        // into another port as well.
        if (SDL_IsGameController(device) == SDL_FALSE || IsOpenController(SDL_JoystickGetDeviceInstanceID(device))) continue;
        // The lowest free port is taken. With all four in use the scan ends, and a fifth
        // controller waits for a later scan that finds a port free. A failed open leaves null in
        // the port, so the next device can still use it.
        SDL_GameController** port = std::find(std::begin(s_ports), std::end(s_ports), nullptr);
        if (port == std::end(s_ports)) return;
        *port = SDL_GameControllerOpen(device);
    }
}

// Reads the values SDL holds from its last update, so PadDevices_Refresh comes before it in a
// poll. On false, out is left untouched.
bool PadController_GetState(int32_t port, PadControllerState* out)
{
    if (port < 0 || port >= kPadControllerPorts) return false;
    SDL_GameController* controller = s_ports[port];
    if (controller == nullptr || SDL_GameControllerGetAttached(controller) == SDL_FALSE) return false;
    out->buttons = 0;
    for (const ButtonBit& b : kButtonBits) {
        // Bits add up: A held together with D-pad up gives 0x1001.
        if (SDL_GameControllerGetButton(controller, b.button) != 0) out->buttons |= b.bit;
    }
    out->leftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    out->rightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    out->thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    out->thumbLY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    out->thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    out->thumbRY = Upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// Maps SDL's joystick type to the sub-type number. An empty or out-of-range port gives 0, the same
// as a type without a case here.
int32_t PadController_GetSubType(int32_t port)
{
    if (port < 0 || port >= kPadControllerPorts || s_ports[port] == nullptr) return 0;
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(s_ports[port]))) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return 1;
    case SDL_JOYSTICK_TYPE_WHEEL: return 2;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return 3;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return 4;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return 5;
    case SDL_JOYSTICK_TYPE_GUITAR: return 6;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return 8;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return 19;
    default: return 0;
    }
}

// A new call replaces the speeds of the last one, and 0 for both stops the motors. Ports without
// an open controller ignore it.
void PadController_SetVibration(int32_t port, uint16_t left, uint16_t right)
{
    if (port < 0 || port >= kPadControllerPorts || s_ports[port] == nullptr) return;
    // XInput keeps the motors running until told otherwise; SDL needs a duration.
    constexpr uint32_t kUntilChanged = 0xFFFFFFFFu;
    SDL_GameControllerRumble(s_ports[port], left, right, kUntilChanged);
}

// Lists devices without opening them. Only the first entries, as many as the result says, are
// written; the rest of out keeps what it had.
int32_t PadJoystick_Enumerate(PadJoystickInfo* out, int32_t max)
{
    if (!s_controllersStarted) return 0;
    SDL_JoystickUpdate();
    int32_t found = 0;
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count && found < max; ++device) {
        if (SDL_IsGameController(device) == SDL_TRUE) continue;
        PadJoystickInfo& info = out[found++];
        info.instanceId = SDL_JoystickGetDeviceInstanceID(device);
        info.vendor = SDL_JoystickGetDeviceVendor(device);
        info.product = SDL_JoystickGetDeviceProduct(device);
        const char* name = SDL_JoystickNameForIndex(device);
        // A name longer than 127 characters is cut, and a missing one becomes an empty string.
        std::snprintf(info.name, sizeof info.name, "%s", name != nullptr ? name : "");
    }
    return found;
}

// Opening an id that is already open reuses its slot and only fills the counts again. Opens aren't
// counted, so one PadJoystick_Close ends them all.
bool PadJoystick_Open(int32_t instanceId, PadJoystickCounts* counts)
{
    if (!s_controllersStarted) return false;
    OpenJoystick* slot = FindJoystick(instanceId);
    if (slot == nullptr) {
        slot = std::find_if(std::begin(s_joysticks), std::end(s_joysticks), [](const OpenJoystick& o) { return o.joystick == nullptr; });
        if (slot == std::end(s_joysticks)) return false;
        const int count = SDL_NumJoysticks();
        // SDL opens by list index, so the id has to be looked up among the devices attached now.
        for (int device = 0; device < count; ++device) {
            if (SDL_JoystickGetDeviceInstanceID(device) == instanceId) *slot = {instanceId, SDL_JoystickOpen(device)};
        }
        // Either the id is no longer attached or SDL refused it. The slot's joystick is still
        // null, so the slot stays free.
        if (slot->joystick == nullptr) return false;
    }
    counts->buttons = std::min(SDL_JoystickNumButtons(slot->joystick), kPadRawButtons);
    counts->axes = std::min(SDL_JoystickNumAxes(slot->joystick), kPadRawAxes);
    counts->hats = std::min(SDL_JoystickNumHats(slot->joystick), kPadRawHats);
    return counts->buttons >= 0 && counts->axes >= 0 && counts->hats >= 0;
}

void PadJoystick_Close(int32_t instanceId)
{
    if (OpenJoystick* open = FindJoystick(instanceId)) {
        SDL_JoystickClose(open->joystick);
        *open = {};
    }
}

// Arrays are filled up to the joystick's own counts and the elements beyond are left alone. False
// also comes back for an id that was never opened.
bool PadJoystick_Read(int32_t instanceId, float* buttons, float* axes, int32_t* hats)
{
    OpenJoystick* open = FindJoystick(instanceId);
    if (open == nullptr || SDL_JoystickGetAttached(open->joystick) == SDL_FALSE) return false;
    SDL_Joystick* joystick = open->joystick;
    // The same limits as in PadJoystick_Open, so no write goes past the counts reported there.
    const int buttonCount = std::min(SDL_JoystickNumButtons(joystick), kPadRawButtons);
    for (int i = 0; i < buttonCount; ++i) buttons[i] = SDL_JoystickGetButton(joystick, i) != 0 ? 1.0f : 0.0f;
    const int axisCount = std::min(SDL_JoystickNumAxes(joystick), kPadRawAxes);
    // SDL's range is uneven: -32768 / 32767 falls just below -1, and the clamp brings it back to
    // -1.
    for (int i = 0; i < axisCount; ++i) axes[i] = std::clamp(float(SDL_JoystickGetAxis(joystick, i)) / 32767.0f, -1.0f, 1.0f);
    // SDL's hat bits already are up 1, right 2, down 4, left 8.
    const int hatCount = std::min(SDL_JoystickNumHats(joystick), kPadRawHats);
    for (int i = 0; i < hatCount; ++i) hats[i] = SDL_JoystickGetHat(joystick, i);
    return true;
}
