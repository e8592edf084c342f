/*
 * Keeps the table of pad slots and the current and previous values of each pad. A back end passes
 * new readings to Update or UpdateWithHats, which first move the current values to the previous
 * set, and the press and release queries compare the two sets. The counts bound the queries, so
 * Resize changes arrays and counts together before values of a new length go in. A changed
 * connected flag travels as a finished request whose callback builds the event map. The slot table
 * holds bare pointers and deletes no pad, and the two constant converters turn named constants
 * into the codes the queries take.
 */
#include "io/Gamepad_Class.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// Owned as an array only: the pads behind the pointers belong to the back ends that create and
// delete them.
Gamepad** s_slots = nullptr;
int32_t s_slotCount = 0;

constexpr int32_t kAsyncSystemEvent = 75;

struct ConnectionEvent {
    bool discovered;
    int32_t slot;
};

// Fills in the map for the asynchronous pass. The returned number selects the event to run, and
// both kinds of change share it, so a handler tells them apart by event_type.
int32_t MakeConnectionMap(HTTP_REQ_CONTEXT*, void* data, int32_t* map)
{
    const auto* event = static_cast<const ConnectionEvent*>(data);
    *map = CreateDsMap(2, "event_type", 0.0, event->discovered ? "gamepad discovered" : "gamepad lost", "pad_index", double(event->slot),
                       nullptr);
    return kAsyncSystemEvent;
}

// The event block came from MEM_ALLOC, so it goes back to the same allocator. ConnectionEvent is
// plain data with no destructor to run.
void FreeConnectionEvent(HTTP_REQ_CONTEXT* request) { MEM_FREE(request->m_pUserData); }

// Delivered by the next asynchronous pass, as a finished request.
void PostConnectionEvent(bool discovered, int32_t slot)
{
    auto* event = static_cast<ConnectionEvent*>(MEM_ALLOC(sizeof(ConnectionEvent)));
    *event = {discovered, slot};
    // The request takes over the event block, which must outlive this call because the map is
    // built later; FreeConnectionEvent gives it back.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, -1, &MakeConnectionMap, &FreeConnectionEvent, event);
    request->m_state = HTTP_STATE_COMPLETE;
}

// A count of zero still allocates one element, so a pad with no axes or hats has a real block to
// free. No constructors run, so T must be a plain type such as float or int32_t.
template <typename T> T* NewArray(int32_t count) { return static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(count > 0 ? count : 1))); }

// Contents kept up to the new length, new entries zero.
template <typename T> void ResizeArray(T*& array, int32_t oldCount, int32_t newCount)
{
    // The old block is read before it is freed, and only the shorter length is copied: going from
    // 128 to 28 entries copies 28, going from 4 to 28 copies 4.
    T* fresh = NewArray<T>(newCount);
    if (array != nullptr) {
        std::memcpy(fresh, array, sizeof(T) * size_t(oldCount < newCount ? oldCount : newCount));
        MEM_FREE(array);
    }
    array = fresh;
}

// previous := current, then current := the new values (null keeps them).
template <typename T> void Shift(T* previous, T* current, const T* fresh, int32_t count)
{
    // The order matters: copying the fresh values first would lose the old ones and make both sets
    // equal, so no press or release would ever show. With null for fresh the sets do become equal,
    // which ends any edge.
    std::memcpy(previous, current, sizeof(T) * size_t(count));
    if (fresh != nullptr) std::memcpy(current, fresh, sizeof(T) * size_t(count));
}

} // namespace

void* Gamepad::operator new(size_t size) { return MEM_ALLOC(size); }
void Gamepad::operator delete(void* p) { MEM_FREE(p); }

Gamepad::Gamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(buttons), m_axisCount(axes), m_previousButtons(NewArray<float>(buttons)), m_buttons(NewArray<float>(buttons)),
      m_axes(NewArray<float>(axes)), m_previousAxes(NewArray<float>(axes))
{
}

Gamepad::~Gamepad()
{
    MEM_FREE(m_previousButtons);
    MEM_FREE(m_buttons);
    MEM_FREE(m_axes);
    MEM_FREE(m_previousAxes);
    // Hat arrays, GUID text and options start as null and may not have been made, unlike the four
    // value arrays that the constructor allocates.
    if (m_hats != nullptr) MEM_FREE(m_hats);
    if (m_previousHats != nullptr) MEM_FREE(m_previousHats);
    if (m_guid != nullptr) MEM_FREE(m_guid);
    for (int32_t i = 0; i < m_optionCount; ++i) Value_Free(&m_options[i].value);
    if (m_options != nullptr) MEM_FREE(m_options);
    DropOwnMapping();
}

// Repeating the same state posts nothing, but a repeated false still clears the values again. The
// previous values are zeroed along with the current ones, so a button held when the pad went away
// gives no release edge afterwards.
void Gamepad::SetConnected(bool state)
{
    const bool changed = state != m_connected;
    m_connected = state;
    // A pad that sits in no slot is reported with pad_index -1.
    if (changed) PostConnectionEvent(state, Gamepad_SlotOf(this));
    if (state) return;
    std::memset(m_previousButtons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_buttons, 0, sizeof(float) * size_t(m_buttonCount));
    std::memset(m_axes, 0, sizeof(float) * size_t(m_axisCount));
    std::memset(m_previousAxes, 0, sizeof(float) * size_t(m_axisCount));
    // Hats can have a count of zero with no array behind them, so they are touched only when there
    // are some.
    if (m_hatCount > 0) {
        std::memset(m_hats, 0, sizeof(int32_t) * size_t(m_hatCount));
        std::memset(m_previousHats, 0, sizeof(int32_t) * size_t(m_hatCount));
    }
    for (int32_t i = 0; i < m_optionCount; ++i) {
        // A null name takes the option out of FindOption's search, so SetOption fails for it from
        // here on.
        m_options[i].name = nullptr;
        Value_Free(&m_options[i].value);
        m_options[i].value.kind = VALUE_UNDEFINED;
        if (m_options[i].changed != nullptr) *m_options[i].changed = false;
    }
}

// Each call is one step for edge detection: calling twice for one reading would make a press
// vanish before it is queried. The arrays passed must hold at least m_buttonCount and m_axisCount
// values.
void Gamepad::Update(const float* buttons, const float* axes)
{
    Shift(m_previousButtons, m_buttons, buttons, m_buttonCount);
    Shift(m_previousAxes, m_axes, axes, m_axisCount);
}

void Gamepad::UpdateWithHats(const float* buttons, const float* axes, const int32_t* hats)
{
    Update(buttons, axes);
    if (m_hatCount > 0) Shift(m_previousHats, m_hats, hats, m_hatCount);
}

void Gamepad::Resize(int32_t buttons, int32_t axes)
{
    if (buttons != m_buttonCount) {
        // Both arrays are resized with the old count, which says how much may be copied, so the
        // member is updated only after the second one. Equal counts leave the arrays alone, so
        // this can run on every poll without losing the previous values.
        ResizeArray(m_previousButtons, m_buttonCount, buttons);
        ResizeArray(m_buttons, m_buttonCount, buttons);
        m_buttonCount = buttons;
    }
    if (axes != m_axisCount) {
        ResizeArray(m_axes, m_axisCount, axes);
        ResizeArray(m_previousAxes, m_axisCount, axes);
        m_axisCount = axes;
    }
}

void Gamepad::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats)
{
    Resize(buttons, axes);
    // The null test makes the first call allocate the arrays even when the device has no hats.
    if (hats != m_hatCount || m_hats == nullptr) {
        ResizeArray(m_hats, m_hatCount, hats);
        ResizeArray(m_previousHats, m_hatCount, hats);
        m_hatCount = hats;
    }
}

int32_t Gamepad::GetHatValue(int32_t i) const { return i >= 0 && i < m_hatCount ? m_hats[i] : 0; }

// Reads a button or a whole signed axis. Code 0x1003 is button 3, code 0x8001 is axis 1 with its
// sign flipped; negative codes and indices past the count read 0.
float Gamepad::GetInputValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    if ((code & kInputCodeOther) != 0) {
        const int32_t index = code & ~kInputCodeOther;
        return index < m_buttonCount ? m_buttons[index] : 0.0f;
    }
    const float sign = (code & kInputCodeNegate) != 0 ? -1.0f : 1.0f;
    const int32_t index = code & ~kInputCodeNegate;
    if (index >= m_axisCount) return 0.0f;
    const float v = m_axes[index];
    const float d = m_axisDeadzone;
    // Written as a negated test so that a NaN deadzone also takes the plain path.
    if (!(d > 0.0f)) return v * sign;
    if (std::fabs(v) < d) return 0.0f;
    const float s = v >= 0.0f ? 1.0f : -1.0f;
    // Rescales what lies beyond the deadzone so the value starts from 0 at its edge and still
    // reaches 1: with d 0.2, an axis at 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. A deadzone of 1 or more
    // would divide by zero or less, so there the result is just the sign.
    return d < 1.0f ? s * (std::fabs(v) - d) / (1.0f - d) * sign : s * sign;
}

float Gamepad::HalfValue(float v, bool negative) const
{
    const float d = m_axisDeadzone;
    // The magnitude is returned so that one positive threshold serves both directions: with d 0.2,
    // -0.8 gives 0.8 and -0.1 gives 0.
    if (negative) return v < -d ? std::fabs(v) : 0.0f;
    return v > -d ? v : 0.0f;
}

// Splits a press code into axis and direction: 0x3001 is the negative half of axis 1. False means
// the axis is past the count, and the callers then must not index with it.
bool Gamepad::AxisHalf(int32_t code, int32_t* axis, bool* negative) const
{
    *negative = (code & kInputCodeNegativeHalf) != 0;
    *axis = code & ~(kInputCodeOther | kInputCodeHalfFlag | kInputCodeNegativeHalf);
    return *axis < m_axisCount;
}

bool Gamepad::IsInputDown(int32_t code) const
{
    if (code < 0) return false;
    const float t = m_buttonThreshold;
    if ((code & kInputCodeOther) == 0) return code < m_buttonCount && m_buttons[code] >= t;
    int32_t axis;
    bool negative;
    return AxisHalf(code, &axis, &negative) && t <= HalfValue(m_axes[axis], negative);
}

bool Gamepad::IsInputPressed(int32_t code) const
{
    if (code < 0) return false;
    const float t = m_buttonThreshold;
    if ((code & kInputCodeOther) == 0) return code < m_buttonCount && m_buttons[code] >= t && m_previousButtons[code] < t;
    int32_t axis;
    bool negative;
    return AxisHalf(code, &axis, &negative) && t <= HalfValue(m_axes[axis], negative) && t > HalfValue(m_previousAxes[axis], negative);
}

bool Gamepad::IsInputReleased(int32_t code) const
{
    if (code < 0) return false;
    const float t = m_buttonThreshold;
    if ((code & kInputCodeOther) == 0) return code < m_buttonCount && m_buttons[code] < t && m_previousButtons[code] >= t;
    int32_t axis;
    bool negative;
    return AxisHalf(code, &axis, &negative) && t > HalfValue(m_axes[axis], negative) && t <= HalfValue(m_previousAxes[axis], negative);
}

float Gamepad::GetInputRawValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    if ((code & kInputCodeOther) == 0) return code < m_buttonCount ? m_buttons[code] : 0.0f;
    int32_t axis;
    bool negative;
    return AxisHalf(code, &axis, &negative) ? HalfValue(m_axes[axis], negative) : 0.0f;
}

void Gamepad::SetVibration(float left, float right)
{
    // PollController scales these to 16 bits, so they must stay within 0..1. A NaN becomes 0,
    // since fmax returns its other argument.
    m_leftVibration = std::fmin(std::fmax(left, 0.0f), 1.0f);
    m_rightVibration = std::fmin(std::fmax(right, 0.0f), 1.0f);
}

void Gamepad::SetDescription(const char* text)
{
    if (text == nullptr || std::strncmp(text, m_description, sizeof m_description) == 0) return;
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

GamepadOption* Gamepad::FindOption(const char* name)
{
    for (int32_t i = 0; i < m_optionCount; ++i) {
        if (m_options[i].name != nullptr && strcasecmp(m_options[i].name, name) == 0) return &m_options[i];
    }
    return nullptr;
}

bool Gamepad::SetOption(const char* name, const RValue* value)
{
    GamepadOption* option = FindOption(name);
    if (option == nullptr) return false;
    RValue copy;
    // The copy is made before the old value is freed, so passing the option's own value works.
    Value_CopyConstruct(&copy, value);
    Value_Free(&option->value);
    option->value = copy;
    if (option->changed != nullptr) *option->changed = true;
    return true;
}

// Must run before m_mapping is replaced or the pad dies. A database mapping is only let go of, as
// other pads may point to the same one.
void Gamepad::DropOwnMapping()
{
    if (m_mapping != nullptr && !m_mapping->ownedByDatabase) delete m_mapping;
    m_mapping = nullptr;
}

void Gamepad::SetMappingByGuid(const uint8_t identity[16])
{
    DropOwnMapping();
    // 32 hex digits and the terminator. The block is kept and overwritten on later calls.
    if (m_guid == nullptr) m_guid = static_cast<char*>(MEM_ALLOC(33));
    // Each step writes two digits and a terminator, which the next step overwrites; the last one
    // ends the string.
    for (int i = 0; i < 16; ++i) std::snprintf(m_guid + 2 * i, 3, "%02x", identity[i]);
    m_mapping = Gamepad_FindMapping(identity);
    if (m_mapping == nullptr) g_DebugConsole.Output("No gamepad mapping found for GUID %s\n", m_guid);
}

void Gamepad::SetMappingFromString(const char* text)
{
    DropOwnMapping();
    m_mapping = Gamepad_ParseMapping(text);
}

void Gamepad::RemoveMapping() { DropOwnMapping(); }

char* Gamepad::GetMappingString() const { return m_mapping != nullptr ? m_mapping->ToString() : nullptr; }

// Pointers to pads in slots that are cut off are dropped without deleting the pads, so their owner
// must delete them first or hold them elsewhere.
void Gamepad_SetCount(int32_t n)
{
    g_OutputConsole.Output("Attempting to set gamepadcount to %d\n", n);
    if (n == s_slotCount) return;
    auto** fresh = static_cast<Gamepad**>(MEM_ALLOC(sizeof(Gamepad*) * size_t(n > 0 ? n : 1)));
    for (int32_t i = 0; i < n && i < s_slotCount; ++i) fresh[i] = s_slots[i];
    if (s_slots != nullptr) MEM_FREE(s_slots);
    s_slots = fresh;
    s_slotCount = n;
}

int32_t Gamepad_GetCount() { return s_slotCount; }

Gamepad* Gamepad_Get(int32_t slot) { return slot >= 0 && slot < s_slotCount ? s_slots[slot] : nullptr; }

void Gamepad_SetSlot(int32_t slot, Gamepad* pad)
{
    if (slot >= 0 && slot < s_slotCount) s_slots[slot] = pad;
}

int32_t Gamepad_SlotOf(const Gamepad* pad)
{
    for (int32_t i = 0; i < s_slotCount; ++i) {
        if (s_slots[i] == pad) return i;
    }
    return -1;
}

void Gamepad_SetDescription(Gamepad* pad, const char* text) { pad->SetDescription(text); }

void Gamepad_PostDiscoveredEvents()
{
    for (int32_t i = 0; i < s_slotCount; ++i) {
        if (s_slots[i] != nullptr && s_slots[i]->IsConnected()) PostConnectionEvent(true, i);
    }
}

namespace {

constexpr int32_t kFirstButtonConstant = 32769; // a .. dpright
constexpr int32_t kLastButtonConstant = 32784;
constexpr int32_t kFirstExtraButtonConstant = 32799; // guide .. misc6
constexpr int32_t kLastExtraButtonConstant = 32810;
constexpr int32_t kFirstAxisConstant = 32785; // leftx .. righty
constexpr int32_t kLastAxisConstant = 32788;
constexpr int32_t kLowestConstant = 0x8000;

// The wButtons positions of a, b, x, y, the shoulders, the triggers, back,
// start, the sticks and the d-pad.
constexpr int32_t kControllerButtons[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// leftx, lefty, rightx, righty: the Y axes read down-positive, as on the other pads.
constexpr int32_t kControllerAxes[] = {0, kInputCodeNegate | 1, 2, kInputCodeNegate | 3};

bool IsControllerSlot(int32_t slot) { return slot >= 0 && slot < kGamepadControllerSlots; }

} // namespace

// Controller slots may return a code with the negate bit rather than a bare index: 32786 gives
// 0x8001 in slot 0 but 1 in slot 4. Both are valid codes for GetInputValue.
int32_t Gamepad_AxisConstantToIndex(int32_t slot, int32_t constant)
{
    const bool named = constant >= kFirstAxisConstant && constant <= kLastAxisConstant;
    if (IsControllerSlot(slot)) {
        if (named) return kControllerAxes[constant - kFirstAxisConstant];
        return constant >= kLowestConstant ? 0 : constant;
    }
    return named ? constant - kFirstAxisConstant : constant;
}

int32_t Gamepad_ButtonConstantToIndex(int32_t slot, int32_t constant)
{
    const bool named = constant >= kFirstButtonConstant && constant <= kLastButtonConstant;
    if (IsControllerSlot(slot)) {
        if (named) return kControllerButtons[constant - kFirstButtonConstant];
        // The controller layout has no place for other constants, and -1 makes every query answer
        // false or 0.
        return constant >= kLowestConstant ? -1 : constant;
    }
    if (named) return constant - kFirstButtonConstant;
    // The extra buttons follow the 16 standard ones: 32799 gives 16 and 32810 gives 27.
    if (constant >= kFirstExtraButtonConstant && constant <= kLastExtraButtonConstant) return constant - kFirstExtraButtonConstant + 16;
    return constant;
}
