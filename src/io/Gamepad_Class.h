// Gamepads: pad slots, their values and mappings, and the device back ends
// that fill them.
//
// Invariants:
//   - Slots 0..3 are the controller pads (XInput layout: buttons at the
//     wButtons bit positions, 10 and 11 the triggers, four up-positive
//     sticks); slots 4..11 the raw-joystick pads, present unless
//     "-nodirectinput".
//   - A pad that is not connected reads zero everywhere and reports counts
//     of 0; a change of its connected flag posts one asynchronous event 75.
//   - A pad owns its mapping unless the mapping belongs to the database;
//     database mappings live until the program ends and are never removed.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

constexpr int32_t kGamepadControllerSlots = 4;
constexpr int32_t kGamepadRawSlots = 8;
constexpr int32_t kGamepadDescriptionBytes = 512;
constexpr int32_t kMappingTargetCount = 40;
// What one raw device reports at most: 128 buttons, 8 axes (X, Y, Z, the
// three rotations and two sliders) and 4 hats.
constexpr int32_t kPadRawButtonLimit = 128;
constexpr int32_t kPadRawAxisLimit = 8;
constexpr int32_t kPadRawHatLimit = 4;

// Input codes of the value and press queries.
constexpr int32_t kInputCodeNegate = 0x8000;
constexpr int32_t kInputCodeOther = 0x1000; // a button for values, an axis half for presses
constexpr int32_t kInputCodeNegativeHalf = 0x2000;
constexpr int32_t kInputCodeHalfFlag = 0x4000;

enum GamepadSourceKind : int32_t { kSourceNone = 0, kSourceAxis = 1, kSourceButton = 2, kSourceHat = 3 };
enum GamepadSourceFlags : int32_t { kSourcePositiveHalf = 1, kSourceNegativeHalf = 2, kSourceInverted = 4 };

struct GamepadMappingEntry {
    int32_t kind;
    int32_t index; // -1 unset
    int32_t mask;  // -1 unset
    int32_t flags;
};

struct GamepadMapping {
    GamepadMapping* next;
    char* guid;
    char* name;
    int32_t platform;
    bool ownedByDatabase;
    GamepadMappingEntry entries[kMappingTargetCount];

    static void* operator new(size_t size);
    static void operator delete(void* p);
    GamepadMapping(const char* guidText, size_t guidLength, const char* nameText, size_t nameLength);
    ~GamepadMapping();
    GamepadMapping(const GamepadMapping&) = delete;
    GamepadMapping& operator=(const GamepadMapping&) = delete;

    // The mapping as one database line, ending with a comma (a new block of
    // the memory manager).
    char* ToString() const;
};

struct GamepadOption {
    char* name;
    RValue value;
    bool* changed;
};

class Gamepad {
public:
    static void* operator new(size_t size);
    static void operator delete(void* p);
    Gamepad(int32_t buttons, int32_t axes);
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    void SetConnected(bool state);
    bool IsConnected() const { return m_connected; }
    void Update(const float* buttons, const float* axes);
    void UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats);
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

    int32_t GetButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t GetAxisCount() const { return m_connected ? m_axisCount : 0; }
    int32_t GetHatCount() const { return m_connected ? m_hatCount : 0; }
    int32_t GetHatValue(int32_t i) const;
    float GetInputValue(int32_t code) const;
    bool IsInputDown(int32_t code) const;
    bool IsInputPressed(int32_t code) const;
    bool IsInputReleased(int32_t code) const;
    float GetInputRawValue(int32_t code) const;

    float GetButtonThreshold() const { return m_buttonThreshold; }
    void SetButtonThreshold(float value) { m_buttonThreshold = value; }
    float GetAxisDeadzone() const { return m_axisDeadzone; }
    void SetAxisDeadzone(float value) { m_axisDeadzone = value; }
    void SetVibration(float left, float right);
    float GetLeftVibration() const { return m_leftVibration; }
    float GetRightVibration() const { return m_rightVibration; }
    const char* GetDescription() const { return m_description; }
    void SetDescription(const char* text);
    const char* GetGuidText() const { return m_guid; }

    GamepadOption* FindOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

    void SetMappingByGuid(const uint8_t identity[16]);
    void SetMappingFromString(const char* text);
    void RemoveMapping();
    const GamepadMapping* GetMapping() const { return m_mapping; }
    // Null without a mapping; else a new block of the memory manager.
    char* GetMappingString() const;

private:
    void DropOwnMapping();
    // The half of an axis value that a press code names.
    float HalfValue(float v, bool negative) const;
    bool AxisHalf(int32_t code, int32_t* axis, bool* negative) const;

    bool m_connected = false;
    int32_t m_buttonCount, m_axisCount, m_hatCount = 0, m_optionCount = 0;
    float* m_previousButtons;
    float* m_buttons;
    float* m_axes;
    float* m_previousAxes;
    int32_t* m_hats = nullptr;
    int32_t* m_previousHats = nullptr;
    GamepadMapping* m_mapping = nullptr;
    char* m_guid = nullptr;
    float m_buttonThreshold = 0.5f;
    float m_axisDeadzone = 0.0f;
    float m_leftVibration = 0.0f, m_rightVibration = 0.0f;
    char m_description[kGamepadDescriptionBytes] = {};
    GamepadOption* m_options = nullptr;
};

// ---- slots ----
void Gamepad_SetCount(int32_t n);
int32_t Gamepad_GetCount();
// Null outside 0..count-1 or for an empty slot.
Gamepad* Gamepad_Get(int32_t slot);
void Gamepad_SetSlot(int32_t slot, Gamepad* pad);
int32_t Gamepad_SlotOf(const Gamepad* pad);
void Gamepad_SetDescription(Gamepad* pad, const char* text);
void Gamepad_PostDiscoveredEvents();
int32_t Gamepad_AxisConstantToIndex(int32_t slot, int32_t constant);
int32_t Gamepad_ButtonConstantToIndex(int32_t slot, int32_t constant);

// ---- mapping database ----
GamepadMapping* Gamepad_ParseMapping(const char* text);
int32_t Gamepad_ParseMappingText(const char* text, size_t length);
int32_t Gamepad_ParseMappingTable(const char* const* lines);
int32_t Gamepad_LoadMappingFile(const char* path);
// Adds a parsed mapping at the head of the database, which then owns it.
void Gamepad_AddMapping(GamepadMapping* mapping);
GamepadMapping* Gamepad_FindMapping(const uint8_t identity[16]);
// The database's mappings, newest first.
const GamepadMapping* Gamepad_FirstMapping();
// Fills the database from its three sources (table, file, environment),
// once per process.
void Gamepad_LoadMappingDatabase();
// The target number of a key, or -1.
int32_t Gamepad_FindTarget(const char* key, size_t length);
float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t target, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount);
// Fills the pad in the standard layout: 28 targets, 4 axes, then the raw
// inputs the mapping does not use.
void Gamepad_UpdateMapped(Gamepad* pad, const GamepadMapping* mapping, const float* axes, int32_t axisCount, const float* buttons,
                          int32_t buttonCount, const int32_t* hats, int32_t hatCount);

// ---- device back ends ----
int32_t XInput_Load();
bool XInput_IsLoaded();
void Gamepad_WarnNoXInput();
void Gamepad_CreatePads(int32_t directInputSlots);
void DInput_CreatePadObjects();
void Gamepad_Update();
void XInput_Rescan();
void DInput_Rescan();
void Gamepad_Shutdown();
// The 16-byte identity of a raw device from its vendor and product ids.
void Gamepad_MakeIdentity(uint16_t vendor, uint16_t product, uint8_t out[16]);

// ---- built-ins ----
void Gamepad_InitFunctions();
