// The pad back ends: controllers SDL recognises in slots 0..3 in the XInput
// layout, other joysticks in slots 4..11 read raw and mapped through the
// database. Raw devices are kept in a list, newest first; each holds one of
// the eight raw pad objects while attached, and gives it back to the free
// stack when it goes away (last returned, first reused).
#include <cstring>
#include <iterator>

#include "graphics/Graphics_Window.h"
#include "io/Gamepad_Class.h"
#include "linux/gamepad/PadDevices.h"
#include "object/Object_Lists.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"

// PadJoystick_Read fills arrays sized by the limits of the Gamepad header, so both sets of limits
// must agree or a read could run past a record.
static_assert(kPadRawButtons == kPadRawButtonLimit && kPadRawAxes == kPadRawAxisLimit && kPadRawHats == kPadRawHatLimit);
// A controller's port number is used directly as its slot number.
static_assert(kPadControllerPorts == kGamepadControllerSlots);

namespace {

// One attached joystick with its latest raw reading. The pad is borrowed from s_padObjects and is
// null when none was free. The record must stay copyable member by member, as DInput_Rescan copies
// it.
struct DirectInputDevice {
    DirectInputDevice* next;
    int32_t instanceId;
    uint8_t identity[16];
    char name[128];
    Gamepad* pad;
    int32_t buttonCount, hatCount, axisCount;
    float buttons[kPadRawButtonLimit];
    float axes[kPadRawAxisLimit];
    int32_t hats[kPadRawHatLimit];

    static void* operator new(size_t size) { return MEM_ALLOC(size); }
    static void operator delete(void* p) { MEM_FREE(p); }
};

bool s_xinputLoaded = false;
bool s_warnedNoXInput = false;
DirectInputDevice* s_devices = nullptr;
// Owns the raw pads; s_freePads and the device records only point to them.
Gamepad* s_padObjects[kGamepadRawSlots] = {};
Gamepad* s_freePads[kGamepadRawSlots] = {};
// Entries of s_freePads below this index are the free ones, and the top is at s_freeCount - 1.
int32_t s_freeCount = 0;

constexpr int32_t kControllerButtonCount = 16;
constexpr int32_t kControllerAxisCount = 4;
constexpr int32_t kRawPadButtons = 128;
constexpr int32_t kRawPadAxes = 40;
constexpr int32_t kLeftTrigger = 10;
constexpr int32_t kRightTrigger = 11;
constexpr uint32_t kUsesGamepads = 4;  // function-usage flags
constexpr uint32_t kInputLost = 0x8007001Eu; // a device that went away

// The known controllers whose type makes the raw back end skip them (31 and
// 32) or take them; only the rows this build knows.
struct ControllerType {
    // Vendor in the high 16 bits, product in the low: vendor 0x28DE with product 0x1142 is
    // 0x28DE1142.
    uint32_t vendorProduct;
    uint32_t type;
};
constexpr ControllerType kControllerTypes[] = {
    {0x0079181Au, 33},
    {0x044FB315u, 33},
    {0x28DE1142u, 2},
};

bool IsSkippedType(uint16_t vendor, uint16_t product)
{
    const uint32_t key = uint32_t(vendor) << 16 | product;
    for (const ControllerType& row : kControllerTypes) {
        if (row.vendorProduct == key) return row.type == 31 || row.type == 32;
    }
    // A device without a row is taken by the raw back end.
    return false;
}

bool IdentityIs(const uint8_t identity[16], uint16_t vendor, uint16_t product)
{
    uint8_t expected[16];
    Gamepad_MakeIdentity(vendor, product, expected);
    return std::memcmp(identity, expected, 16) == 0;
}

constexpr uint16_t kNintendoVendor = 0x057E;
constexpr uint16_t kSkippedVendor = 0x0531;

bool UsesGamepads() { return (g_GeneralInfo.functionUsageFlags & kUsesGamepads) != 0; }

// The device callback: null for a device the raw back end leaves alone.
DirectInputDevice* MakeDevice(const PadJoystickInfo& info)
{
    if (info.vendor == kSkippedVendor || IsSkippedType(info.vendor, info.product)) return nullptr;
    uint8_t identity[16];
    Gamepad_MakeIdentity(info.vendor, info.product, identity);
    if (IdentityIs(identity, kNintendoVendor, 0x200E)) return nullptr;
    // The braces zero the record, so pad and next are null and the readings are 0 until the first
    // poll.
    auto* device = new DirectInputDevice{};
    device->instanceId = info.instanceId;
    std::memcpy(device->identity, identity, 16);
    // Copies the whole 128 bytes, terminator included, so info.name must be at least that large.
    std::memcpy(device->name, info.name, sizeof device->name);
    return device;
}

// The enumerated devices, the last one enumerated first.
DirectInputDevice* EnumerateDevices()
{
    // At most 32 joysticks are considered in one enumeration.
    PadJoystickInfo infos[32];
    const int32_t count = PadJoystick_Enumerate(infos, int32_t(std::size(infos)));
    DirectInputDevice* list = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        if (DirectInputDevice* device = MakeDevice(infos[i])) {
            device->next = list;
            list = device;
        }
    }
    return list;
}

// Opens the joystick and records its counts. On false the record must not go into use;
// DInput_Rescan tries such a device again next time, since it is not in s_devices.
bool SetupDevice(DirectInputDevice* device)
{
    PadJoystickCounts counts;
    if (!PadJoystick_Open(device->instanceId, &counts)) return false;
    // This product is told apart by its button count, which is known only once it is open, so it
    // has to be closed again here.
    if (IdentityIs(device->identity, kNintendoVendor, 0x2009) && counts.buttons > 21) {
        PadJoystick_Close(device->instanceId);
        return false;
    }
    device->buttonCount = counts.buttons;
    device->axisCount = counts.axes;
    device->hatCount = counts.hats;
    return true;
}

void ReleaseDevice(DirectInputDevice* device)
{
    PadJoystick_Close(device->instanceId);
    delete device;
}

void AssignPad(DirectInputDevice* device)
{
    // With all eight pads taken the device stays listed without one; it is still read, but its
    // values go nowhere.
    if (s_freeCount == 0) return;
    device->pad = s_freePads[--s_freeCount];
    // The mapping has to be looked up first, as its name is preferred over the device's own for
    // the description.
    device->pad->SetMappingByGuid(device->identity);
    const GamepadMapping* mapping = device->pad->GetMapping();
    Gamepad_SetDescription(device->pad, mapping != nullptr ? mapping->name : device->name);
}

// The pad is disconnected while still in its slot, so the event carries the right pad_index and
// the next device to take the pad starts from zeroed values. Each pad may be returned once only,
// or two devices would share it.
void ReturnPad(Gamepad* pad)
{
    pad->SetConnected(false);
    pad->SetDescription("");
    s_freePads[s_freeCount++] = pad;
}

const char* ControllerDescription(int32_t subType)
{
    switch (subType) {
    case 1: return "XInput STANDARD GAMEPAD";
    case 2: return "XInput WHEEL";
    case 3: return "XInput ARCADE STICK";
    case 4: return "XInput FLIGHT STICK";
    case 5: return "XInput DANCE PAD";
    case 6:
    case 7:
    case 11: return "XInput GUITAR";
    case 8: return "XInput DRUM KIT";
    case 19: return "XInput ARCADE PAD";
    default: return "XInput device";
    }
}

void LoseController(Gamepad* pad)
{
    if (pad->IsConnected()) pad->SetDescription("");
    pad->SetConnected(false);
}

// The only place where a controller becomes connected: Gamepad_Update polls just those already
// connected. For a pad that stays connected nothing changes here, description included.
void ScanControllers()
{
    PadController_Scan();
    for (int32_t j = 0; j < kGamepadControllerSlots; ++j) {
        Gamepad* pad = Gamepad_Get(j);
        if (pad == nullptr) continue;
        PadControllerState state;
        if (!PadController_GetState(j, &state)) {
            LoseController(pad);
        } else if (!pad->IsConnected()) {
            pad->SetConnected(true);
            pad->SetDescription(ControllerDescription(PadController_GetSubType(j)));
        }
    }
}

// Maps the full 16-bit range to -1..1 although it is not symmetric: -32768 gives -1 and 32767
// gives 1. A centred stick at 0 therefore gives about 0.000015, not exactly 0.
float StickValue(int16_t v) { return ((float(v) + 32768.0f) / 65535.0f - 0.5f) * 2.0f; }

void PollController(int32_t j, Gamepad* pad)
{
    PadControllerState state;
    if (!PadController_GetState(j, &state)) {
        LoseController(pad);
        return;
    }
    float buttons[kControllerButtonCount];
    for (int32_t i = 0; i < kControllerButtonCount; ++i) buttons[i] = (state.buttons >> i) & 1u ? 1.0f : 0.0f;
    // Replaces what bits 10 and 11 gave with the analogue position. At the default threshold of
    // 0.5 a trigger counts as down from 128 (0.502) on, while 127 gives 0.498.
    buttons[kLeftTrigger] = float(state.leftTrigger) / 255.0f;
    buttons[kRightTrigger] = float(state.rightTrigger) / 255.0f;
    const float axes[kControllerAxisCount] = {StickValue(state.thumbLX), StickValue(state.thumbLY), StickValue(state.thumbRX), StickValue(state.thumbRY)};
    pad->Update(buttons, axes);
    // Vibration goes out with each poll, so a value set by SetVibration takes effect at the next
    // one; 0.5 is sent as 32767.
    PadController_SetVibration(j, uint16_t(pad->GetLeftVibration() * 65535.0f), uint16_t(pad->GetRightVibration() * 65535.0f));
}

// Moves one raw reading into the device's pad. A failed read disconnects the pad but leaves the
// record and its pad in place: a later good read connects it again, and DInput_Rescan removes it
// if it is no longer enumerated.
void PollDevice(DirectInputDevice* device)
{
    if (!PadJoystick_Read(device->instanceId, device->buttons, device->axes, device->hats)) {
        std::memset(device->buttons, 0, sizeof device->buttons);
        std::memset(device->axes, 0, sizeof device->axes);
        std::memset(device->hats, 0, sizeof device->hats);
        if (device->pad != nullptr) device->pad->SetConnected(false);
        g_OutputConsole.Output("Lost device -> %s - %08x\n", device->name, kInputLost);
        return;
    }
    Gamepad* pad = device->pad;
    if (pad == nullptr) return;
    if (const GamepadMapping* mapping = pad->GetMapping()) {
        Gamepad_UpdateMapped(pad, mapping, device->axes, device->axisCount, device->buttons, device->buttonCount, device->hats, device->hatCount);
    } else {
        // The sizes must be set before the values, because UpdateWithHats copies as many entries
        // as the pad's counts say.
        pad->ResizeWithHats(device->buttonCount, device->axisCount, device->hatCount);
        pad->UpdateWithHats(device->buttons, device->axes, device->hats);
    }
    // Raw pads become connected here, at their first good read, and not when they are assigned. By
    // then the values are in, and later calls post no further event.
    pad->SetConnected(true);
}

bool InList(const DirectInputDevice* list, int32_t instanceId)
{
    for (const DirectInputDevice* d = list; d != nullptr; d = d->next) {
        if (d->instanceId == instanceId) return true;
    }
    return false;
}

} // namespace

void Gamepad_MakeIdentity(uint16_t vendor, uint16_t product, uint8_t out[16])
{
    std::memset(out, 0, 16);
    // Vendor and product are stored low byte first, and SetMappingByGuid prints the bytes in
    // order: 0x057E and 0x2009 give 030000007e0500000920000000000000.
    out[0] = vendor == 0 || product == 0 ? 5 : 3;
    out[4] = uint8_t(vendor);
    out[5] = uint8_t(vendor >> 8);
    out[8] = uint8_t(product);
    out[9] = uint8_t(product >> 8);
}

// Starts the back ends and creates the pads. Returns how many raw devices could be set up, or -1
// when raw devices are turned off.
int32_t XInput_Load()
{
    s_xinputLoaded = PadDevices_Start();
    if (g_NoDirectInput) {
        Gamepad_CreatePads(0);
        return -1;
    }
    s_devices = EnumerateDevices();
    int32_t count = 0;
    // The link points at whichever pointer leads to the current record, so the head and later
    // records are unlinked alike, and it moves on only past a record that stays.
    for (DirectInputDevice** link = &s_devices; *link != nullptr;) {
        DirectInputDevice* device = *link;
        if (SetupDevice(device)) {
            ++count;
            link = &device->next;
        } else {
            *link = device->next;
            ReleaseDevice(device);
        }
    }
    Gamepad_CreatePads(kGamepadRawSlots);
    return count;
}

bool XInput_IsLoaded() { return s_xinputLoaded; }

void Gamepad_WarnNoXInput()
{
    // Said once until Gamepad_Shutdown resets the flag.
    if (s_xinputLoaded || s_warnedNoXInput) return;
    s_warnedNoXInput = true;
    g_DebugConsole.Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
}

// DInput_CreatePadObjects must have run first when raw slots are wanted: it makes the pads put in
// the slots and the free stack AssignPad draws from.
void Gamepad_CreatePads(int32_t directInputSlots)
{
    // The table has to be sized first, since Gamepad_SetSlot ignores slots outside it.
    Gamepad_SetCount(directInputSlots + kGamepadControllerSlots);
    for (int32_t j = 0; j < kGamepadControllerSlots; ++j) Gamepad_SetSlot(j, new Gamepad(kControllerButtonCount, kControllerAxisCount));
    if (!g_NoDirectInput) {
        int32_t assigned = 0;
        for (DirectInputDevice* d = s_devices; d != nullptr && assigned < directInputSlots; d = d->next, ++assigned) AssignPad(d);
        for (int32_t i = 0; i < directInputSlots; ++i) Gamepad_SetSlot(kGamepadControllerSlots + i, s_padObjects[i]);
    }
    if (s_xinputLoaded && UsesGamepads()) ScanControllers();
}

void DInput_CreatePadObjects()
{
    for (int32_t i = 0; i < kGamepadRawSlots; ++i) {
        if (s_padObjects[i] == nullptr) s_padObjects[i] = new Gamepad(kRawPadButtons, kRawPadAxes);
        // The top of the stack is the first pad object.
        s_freePads[kGamepadRawSlots - 1 - i] = s_padObjects[i];
    }
    s_freeCount = kGamepadRawSlots;
}

// Raw devices are read whether or not the window has focus, controllers only with it. Without
// focus the controller pads keep their last values and get no new vibration.
void Gamepad_Update()
{
    PadDevices_Refresh();
    if (!g_NoDirectInput) {
        for (DirectInputDevice* d = s_devices; d != nullptr; d = d->next) PollDevice(d);
    }
    if (!s_xinputLoaded || !UsesGamepads() || !g_SharedRunnerBlock->hasFocus) return;
    for (int32_t j = 0; j < kGamepadControllerSlots; ++j) {
        Gamepad* pad = Gamepad_Get(j);
        if (pad != nullptr && pad->IsConnected()) PollController(j, pad);
    }
}

void XInput_Rescan()
{
    // Until the slots exist there are no pads to scan into.
    if (s_xinputLoaded && Gamepad_GetCount() >= kGamepadControllerSlots) ScanControllers();
}

// Compares a new enumeration with the devices in use by instance id. Devices in both lists keep
// their record, pad and open joystick.
void DInput_Rescan()
{
    if (g_NoDirectInput || Gamepad_GetCount() == 0) return;
    DirectInputDevice* fresh = EnumerateDevices();
    DirectInputDevice* joined = nullptr;
    for (DirectInputDevice* device = fresh; device != nullptr; device = device->next) {
        if (InList(s_devices, device->instanceId) || !SetupDevice(device)) continue;
        // A copy goes into use because the fresh list must stay whole: the loop below looks up
        // lost devices in it.
        DirectInputDevice* copy = new DirectInputDevice(*device);
        AssignPad(copy);
        copy->next = joined;
        joined = copy;
    }
    // Devices not found again give their pads back.
    for (DirectInputDevice** link = &s_devices; *link != nullptr;) {
        DirectInputDevice* device = *link;
        if (InList(fresh, device->instanceId)) {
            link = &device->next;
            continue;
        }
        *link = device->next;
        if (device->pad != nullptr) ReturnPad(device->pad);
        ReleaseDevice(device);
    }
    while (fresh != nullptr) {
        DirectInputDevice* record = fresh;
        fresh = fresh->next;
        // Deleted without closing: an open joystick with this id now belongs to a record in
        // s_devices or joined.
        delete record;
    }
    // Joined is in reverse order and each record is put at the head, so new devices end up in
    // enumeration order before the older ones.
    while (joined != nullptr) {
        DirectInputDevice* device = joined;
        joined = joined->next;
        device->next = s_devices;
        s_devices = device;
    }
}

void Gamepad_Shutdown()
{
    // Controller pads are reachable only through the slots, so this must come before the count is
    // set to 0. Raw pads are deleted through s_padObjects instead, so that none is deleted twice.
    for (int32_t j = 0; j < kGamepadControllerSlots; ++j) delete Gamepad_Get(j);
    for (Gamepad*& pad : s_padObjects) {
        delete pad;
        // Nulled so that a later DInput_CreatePadObjects makes new ones.
        pad = nullptr;
    }
    s_freeCount = 0;
    Gamepad_SetCount(0);
    while (s_devices != nullptr) {
        DirectInputDevice* device = s_devices;
        s_devices = device->next;
        // Closes the joysticks while the device layer is still running. The records' pad pointers
        // are already dead here, and ReleaseDevice does not use them.
        ReleaseDevice(device);
    }
    PadDevices_Stop();
    s_xinputLoaded = false;
    s_warnedNoXInput = false;
}
