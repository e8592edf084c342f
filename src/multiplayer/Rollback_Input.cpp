/*
 * Turns the keys named in a game's struct into a packed bit record of the local devices, and turns
 * each player's synchronized record back into a struct of labels. Packing and unpacking walk the
 * same sorted definition and take each width from the key alone, so a record carries no layout
 * data and all players need the same definition. One static state holds definition, mocks and
 * buffers. Set the definition first, then size the buffers from it; in each frame collect, fill
 * the synced buffer, apply it, and only then read a player's input.
 */
#include "multiplayer/Rollback_Input.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_WindowViews.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "multiplayer/Multiplayer_StaticState.h"
#include "multiplayer/lib/game_input.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "room/Room_Main.h"

namespace {

// Key constants past the keyboard's codes.
constexpr int32_t kGamepadFirst = 32769;
// The trigger and axis constants lie inside the gamepad range 32769 to 32788, so KindOfKey has to
// test for them before it tests for a gamepad button.
constexpr int32_t kTriggerLeft = 32775;
constexpr int32_t kTriggerRight = 32776;
constexpr int32_t kAxisFirst = 32785;
constexpr int32_t kAxisLast = 32788;
constexpr int32_t kGamepadLast = 32788;
constexpr int32_t kMouseRoomX = 40960;
constexpr int32_t kMouseRoomY = 40961;
constexpr int32_t kMouseWindowX = 40962;
constexpr int32_t kMouseWindowY = 40963;
constexpr int32_t kWheelUp = 40964;
constexpr int32_t kWheelDown = 40965;
constexpr int32_t kMouseButtonLast = 5;

// The stored scales of the multi-bit kinds: a trigger's 0..1 and an axis's
// -1..1 become 0..250 and 0..500.
constexpr float kTriggerScale = 250.0f;
constexpr float kAxisScale = 500.0f;

// The shared table's order is axis, trigger, window position. A width has to hold the largest
// stored value, 250 for a trigger (at least 8 bits) and 500 for an axis (at least 9 bits), because
// WriteBits drops higher bits.
constexpr int32_t kTriggerBits = MULTIPLAYER_INPUT_BITS[1];
constexpr int32_t kAxisBits = MULTIPLAYER_INPUT_BITS[0];
constexpr int32_t kWindowBits = MULTIPLAYER_INPUT_BITS[2];
// Room coordinates can be negative, so all 32 bits travel and the sign survives the cast back in
// DecodedValue.
constexpr int32_t kRoomBits = 32;
// The widest record the session carries per player.
constexpr int32_t kMaxRecordBits = GAMEINPUT_RECORD_BYTES * 8;

// The kind decides a key's width, how it is sampled, how it is decoded and how a mock reads it. A
// new kind needs a case in WidthOfKey, StoredValueOf, DecodedValue and SetMockMember; the default
// branches would otherwise take it for a one-bit keyboard key.
enum class KeyKind { MouseButton, GamepadButton, Trigger, Axis, RoomX, RoomY, WindowX, WindowY, WheelUp, WheelDown, Keyboard };

// Accepts every integer: what no range or case claims, zero and negative numbers included, counts
// as a keyboard key, and KeyboardHeld does the range check later. So 3 is a mouse button, 32775 a
// trigger, 32786 an axis and 65 a keyboard key.
KeyKind KindOfKey(int32_t key)
{
    if (key >= 1 && key <= kMouseButtonLast) return KeyKind::MouseButton;
    if (key == kTriggerLeft || key == kTriggerRight) return KeyKind::Trigger;
    if (key >= kAxisFirst && key <= kAxisLast) return KeyKind::Axis;
    // After the two tests above, 32769 to 32774 and 32777 to 32784 are left as plain buttons.
    if (key >= kGamepadFirst && key <= kGamepadLast) return KeyKind::GamepadButton;
    switch (key) {
    case kMouseRoomX:
        return KeyKind::RoomX;
    case kMouseRoomY:
        return KeyKind::RoomY;
    case kMouseWindowX:
        return KeyKind::WindowX;
    case kMouseWindowY:
        return KeyKind::WindowY;
    case kWheelUp:
        return KeyKind::WheelUp;
    case kWheelDown:
        return KeyKind::WheelDown;
    default:
        return KeyKind::Keyboard;
    }
}

// Writer and reader both advance by this width, so it must depend on nothing but the key. A width
// above 1 also tells Rollback_GetInput that the entry is a number and not a button.
int32_t WidthOfKey(int32_t key)
{
    switch (KindOfKey(key)) {
    case KeyKind::Trigger:
        return kTriggerBits;
    case KeyKind::Axis:
        return kAxisBits;
    case KeyKind::RoomX:
    case KeyKind::RoomY:
        return kRoomBits;
    case KeyKind::WindowX:
    case KeyKind::WindowY:
        return kWindowBits;
    default:
        return 1;
    }
}

// Several entries may share a label, one for each key of an array. In an input definition a key
// occurs once; a mock list may repeat it.
struct InputDefinitionEntry {
    std::string label;
    int32_t key;
};

// Data block and size in bytes; zero-filled whenever it is (re)allocated.
class RollbackInputBuffer {
public:
    uint8_t* Data() { return m_data.data(); }
    int32_t Size() const { return int32_t(m_data.size()); }
    // An unchanged size keeps the bytes, so resizing again with the same definition and players
    // does not wipe inputs. Any other size, a smaller one too, starts again from zeros.
    void Resize(int32_t size)
    {
        if (size != Size()) m_data.assign(size_t(size), 0);
    }
    void Release() { m_data = {}; }

private:
    std::vector<uint8_t> m_data;
};

struct RollbackInputState {
    std::vector<InputDefinitionEntry> definition;
    int32_t recordSize = 0;
    // Keyed by player id; read only in sync-test mode.
    std::map<int32_t, std::vector<InputDefinitionEntry>> mocks;
    RollbackInputBuffer local;
    // One record for each player, split out of the synced blocks by Rollback_ApplySyncedInputs.
    std::vector<RollbackInputBuffer> current;
    std::vector<RollbackInputBuffer> previous;
    // The records of all players back to back, player i at i times recordSize: with 4-byte records
    // player 2 starts at byte 8.
    RollbackInputBuffer synced;
    RollbackInputBuffer previousSynced;
    int32_t players = 0;
};

RollbackInputState& State()
{
    static RollbackInputState state;
    return state;
}

// Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2, and 0 bits give 0.
int32_t RecordBytesFor(int32_t bits) { return (bits + 7) / 8; }

// Sorted by key, sized to the entries held: kept so after a definition that
// failed part-way too.
void FinishDefinition(int32_t bits)
{
    RollbackInputState& s = State();
    // The sort fixes the bit layout. Two structs with the same members may store them in different
    // orders, but sorted by key they give the same record.
    std::stable_sort(s.definition.begin(), s.definition.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    s.recordSize = RecordBytesFor(bits);
}

// Puts the value's highest bit first and fills each byte from its lowest bit up. Only ones are
// written, so the record must be zeroed beforehand. Value 6 (binary 110) with width 3 at position
// 7 sets bit 7 of byte 0 and bit 0 of byte 1, leaves bit 1 of byte 1 at zero, and moves the
// position to 10.
void WriteBits(uint8_t* record, int32_t* position, int32_t width, uint32_t value)
{
    for (int32_t b = width - 1; b >= 0; --b, ++*position) {
        if (((value >> b) & 1u) != 0) record[*position / 8] |= uint8_t(1u << (*position % 8));
    }
}

// The mirror of WriteBits: the first bit read becomes the highest. The bits 1, 1, 0 of that
// example build up as 1, 3, 6. The position moves on by the width, ready for the next entry.
uint32_t ReadBitsAt(const uint8_t* record, int32_t* position, int32_t width)
{
    uint32_t value = 0;
    for (int32_t b = 0; b < width; ++b, ++*position) value = (value << 1) | ((record[*position / 8] >> (*position % 8)) & 1u);
    return value;
}

// Every used, set member of a struct, in its storage order.
template <typename Visit> void ForEachMember(ZBObjectBase* object, Visit visit)
{
    // The map is read without a test, so callers check HasMemberStorage first.
    SlotMap* members = object->m_members;
    for (int32_t i = 0; i < members->Capacity(); ++i) {
        auto& entry = members->Entries()[i];
        if (!entry.IsUsed() || entry.value == nullptr || Value_Kind(entry.value) == VALUE_UNSET) continue;
        // A false from the visitor ends the walk, so nothing after a failed member is looked at.
        if (!visit(Variable_GetName(entry.key), entry.value)) return;
    }
}

bool HasMemberStorage(ZBObjectBase* object) { return object != nullptr && object->m_members != nullptr; }

// One key of a definition; false after the script error (which may return
// while errors are suppressed).
bool PushKey(const char* label, const RValue* value, std::unordered_set<int32_t>* seen, int32_t* bits)
{
    if (Value_Kind(value) != VALUE_REAL) {
        RaiseScriptError("Input definition with label %s is not a real value or array of reals.", label);
        return false;
    }
    // The fraction is cut off before the duplicate test, so 65 and 65.5 count as the same key.
    const int32_t key = int32_t(value->real);
    // The set spans the whole definition, so a key under two different labels is refused just like
    // one listed twice in an array.
    if (!seen->insert(key).second) {
        RaiseScriptError("Input definition contains constant %d twice which is not allowed.", key);
        return false;
    }
    // Tested before the key is added: the bit count then matches the entries held even after a
    // failure, which FinishDefinition relies on for the record size.
    if (*bits + WidthOfKey(key) > kMaxRecordBits) {
        RaiseScriptError("Input definition needs %d bytes, more than the %d bytes a player's input can carry.",
                         RecordBytesFor(*bits + WidthOfKey(key)), GAMEINPUT_RECORD_BYTES);
        return false;
    }
    *bits += WidthOfKey(key);
    Console_DebugOutput("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, key, *bits);
    State().definition.push_back({label, key});
    return true;
}

// An array binds several keys to one label, and SetLabelReal later merges them. A null or empty
// array adds nothing and still succeeds; an array inside an array fails in PushKey as a non-real.
bool PushMember(const char* label, const RValue* value, std::unordered_set<int32_t>* seen, int32_t* bits)
{
    if (Value_Kind(value) != VALUE_ARRAY) return PushKey(label, value, seen, bits);
    const RefArray* array = value->arr;
    const int32_t length = array != nullptr ? array->length : 0;
    for (int32_t i = 0; i < length; ++i) {
        if (!PushKey(label, &array->items[i], seen, bits)) return false;
    }
    return true;
}

// Local input comes from gamepad slot 0 alone. The result may be null, and callers test it before
// use.
const Gamepad* FirstGamepad() { return Gamepad_GetCount() > 0 ? Gamepad_Get(0) : nullptr; }

float GamepadButtonValue(const Gamepad* pad, int32_t key) { return pad->GetInputRawValue(Gamepad_ButtonConstantToIndex(0, key)); }

float GamepadAxisValue(const Gamepad* pad, int32_t key) { return pad->GetInputValue(Gamepad_AxisConstantToIndex(0, key)); }

// The conversion works on a pair, so both coordinates go in and the wanted one comes out. Without
// a running room the window position is returned unchanged.
int32_t RoomCoordinate(int32_t x, int32_t y, bool wantX)
{
    int32_t roomX = x, roomY = y;
    if (g_RunRoom != nullptr) Window_ToRoomPosition(x, y, true, &roomX, &roomY);
    return wantX ? roomX : roomY;
}

// The range test comes first, so IO_KeyDown is not asked about a negative code or one past the key
// table; such a key reads as not held.
bool KeyboardHeld(int32_t key) { return key >= 0 && key < kInputKeyCount && IO_KeyDown(key); }

// The value the local devices give a key, as it is stored in the record.
uint32_t StoredValueOf(int32_t key)
{
    const Gamepad* pad = FirstGamepad();
    switch (KindOfKey(key)) {
    case KeyKind::MouseButton:
        return IO_MouseButtonDown(key, 0) ? 1u : 0u;
    case KeyKind::GamepadButton:
        return pad != nullptr && pad->IsInputDown(Gamepad_ButtonConstantToIndex(0, key)) ? 1u : 0u;
    case KeyKind::Trigger:
        // The product is truncated: a trigger at 0.5 is stored as 125, one at 0.999 as 249.
        return pad != nullptr ? uint32_t(int32_t(GamepadButtonValue(pad, key) * kTriggerScale)) : 0u;
    case KeyKind::Axis:
        // The axis is shifted to 0..2 before scaling, as the record holds no sign for it: -1 is
        // stored as 0, the centre as 1 * 500 * 0.5 = 250, and 1 as 500.
        return pad != nullptr ? uint32_t(int32_t((GamepadAxisValue(pad, key) + 1.0f) * kAxisScale * 0.5f)) : 0u;
    case KeyKind::RoomX:
        return uint32_t(RoomCoordinate(IO_GetDeviceRawX(0), 0, true));
    case KeyKind::RoomY:
        return uint32_t(RoomCoordinate(0, IO_GetDeviceRawY(0), false));
    case KeyKind::WindowX:
        // Keeps the position's low kWindowBits bits, which DecodedValue reads back as an unsigned
        // number.
        return uint32_t(IO_GetDeviceRawX(0)) & ((1u << kWindowBits) - 1u);
    case KeyKind::WindowY:
        return uint32_t(IO_GetDeviceRawY(0)) & ((1u << kWindowBits) - 1u);
    // Each wheel direction is a single bit, so it gets "_pressed" and "_released" members like a
    // button.
    case KeyKind::WheelUp:
        return IO_WheelUp(0) ? 1u : 0u;
    case KeyKind::WheelDown:
        return IO_WheelDown(0) ? 1u : 0u;
    case KeyKind::Keyboard:
        return KeyboardHeld(key) ? 1u : 0u;
    }
    return 0u;
}

using LabelValues = std::unordered_map<std::string, float>;

// The first non-zero value of a label wins. With "left" on keys 37 and 65 and only 65 held, 37
// writes 0 and 65 replaces it with 1; with only 37 held, the later 0 of 65 is dropped. The map of
// labels lives for one Rollback_GetInput call.
void SetLabelReal(ZBObjectBase* result, LabelValues* labels, const std::string& label, float value)
{
    auto found = labels->find(label);
    if (found != labels->end() && found->second != 0.0f) return;
    (*labels)[label] = value;
    result->SetMemberReal(label.c_str(), double(value), VALUE_FLAGS_ALL);
}

// The three members of a 1-bit entry.
void SetButtonMembers(ZBObjectBase* result, LabelValues* labels, const std::string& label, bool now, bool before)
{
    SetLabelReal(result, labels, label, now ? 1.0f : 0.0f);
    // The suffixed names are merged across a label's keys on their own: while one key stays held
    // and a second goes down, both the label and its "_pressed" member are 1.
    SetLabelReal(result, labels, label + "_pressed", now && !before ? 1.0f : 0.0f);
    SetLabelReal(result, labels, label + "_released", before && !now ? 1.0f : 0.0f);
}

// Undoes the scaling of StoredValueOf: a trigger's 125 becomes 0.5, an axis's 250 becomes 250 /
// 500 * 2 - 1 = 0. What truncation cut off is not restored, but every player decodes the same
// stored number.
float DecodedValue(int32_t key, uint32_t stored)
{
    switch (KindOfKey(key)) {
    case KeyKind::Trigger:
        return float(stored) / kTriggerScale;
    case KeyKind::Axis:
        return float(stored) / kAxisScale * 2.0f - 1.0f;
    case KeyKind::RoomX:
    case KeyKind::RoomY:
        // The cast to signed comes first, so 0xFFFFFFFF reads as -1 and not as a huge coordinate.
        return float(int32_t(stored));
    default:
        return float(stored);
    }
}

// Writes straight into the struct without the label merge, so a mock replaces the synchronized
// value of the same label, and of two mock entries with one label the later one counts.
void SetMockButtons(ZBObjectBase* result, const std::string& label, bool held, bool pressed, bool released)
{
    result->SetMemberBool(label.c_str(), held, VALUE_FLAGS_ALL);
    result->SetMemberBool((label + "_pressed").c_str(), pressed, VALUE_FLAGS_ALL);
    result->SetMemberBool((label + "_released").c_str(), released, VALUE_FLAGS_ALL);
}

// A mock entry reads the local devices straight, unscaled.
void SetMockMember(ZBObjectBase* result, const InputDefinitionEntry& entry)
{
    const Gamepad* pad = FirstGamepad();
    const char* label = entry.label.c_str();
    const int32_t key = entry.key;
    switch (KindOfKey(key)) {
    case KeyKind::MouseButton:
        SetMockButtons(result, entry.label, IO_MouseButtonDown(key, 0), IO_MouseButtonPressed(key, 0),
                       IO_MouseButtonReleased(key, 0));
        return;
    case KeyKind::GamepadButton:
        // Without a pad nothing is set, and a member that the player's record has already filled
        // keeps its value.
        if (pad == nullptr) return;
        SetMockButtons(result, entry.label, pad->IsInputDown(Gamepad_ButtonConstantToIndex(0, key)),
                       pad->IsInputPressed(Gamepad_ButtonConstantToIndex(0, key)),
                       pad->IsInputReleased(Gamepad_ButtonConstantToIndex(0, key)));
        return;
    case KeyKind::Trigger:
        if (pad != nullptr) result->SetMemberReal(label, double(GamepadButtonValue(pad, key)), VALUE_FLAGS_ALL);
        return;
    case KeyKind::Axis:
        if (pad != nullptr) result->SetMemberReal(label, double(GamepadAxisValue(pad, key)), VALUE_FLAGS_ALL);
        return;
    case KeyKind::RoomX:
    case KeyKind::RoomY:
        result->SetMemberReal(label,
                              double(RoomCoordinate(IO_GetDeviceRawX(0), IO_GetDeviceRawY(0), KindOfKey(key) == KeyKind::RoomX)),
                              VALUE_FLAGS_ALL);
        return;
    case KeyKind::WindowX:
        result->SetMemberReal(label, double(IO_GetDeviceRawX(0)), VALUE_FLAGS_ALL);
        return;
    case KeyKind::WindowY:
        result->SetMemberReal(label, double(IO_GetDeviceRawY(0)), VALUE_FLAGS_ALL);
        return;
    default: {
        // The wheel keys read as keyboard keys here, so as not held.
        const bool keyboard = key >= 0 && key < kInputKeyCount;
        SetMockButtons(result, entry.label, keyboard && IO_KeyDown(key), keyboard && IO_KeyPressed(key),
                       keyboard && IO_KeyReleased(key));
        return;
    }
    }
}

} // namespace

void Rollback_DefineInput(ZBObjectBase* definition)
{
    // This error returns before the clear, so an earlier definition stays in force.
    if (!HasMemberStorage(definition)) {
        RaiseScriptError("Empty input definition.");
        return;
    }
    RollbackInputState& s = State();
    s.definition.clear();
    std::unordered_set<int32_t> seen;
    int32_t bits = 0;
    // The key set and the bit count run on across all members, since together they make up one
    // record.
    ForEachMember(definition, [&](const char* label, const RValue* value) { return PushMember(label, value, &seen, &bits); });
    FinishDefinition(bits);
}

// Entries are gathered aside and stored only if all are valid, so a failed call leaves the
// player's earlier mock as it was. Mocks are never packed into a record, which is why they need no
// sorting, no width limit and no duplicate test. Arrays are refused here.
void Rollback_DefineMockInput(int32_t playerId, ZBObjectBase* definition)
{
    if (!HasMemberStorage(definition)) {
        RaiseScriptError("Empty mock input definition for player_id %d.", playerId);
        return;
    }
    std::vector<InputDefinitionEntry> entries;
    bool valid = true;
    ForEachMember(definition, [&](const char* label, const RValue* value) {
        if (Value_Kind(value) != VALUE_REAL) {
            RaiseScriptError("Mock definition contains non-real value.");
            valid = false;
            return false;
        }
        const int32_t key = int32_t(value->real);
        Console_DebugOutput("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, key, playerId);
        entries.push_back({label, key});
        return true;
    });
    if (valid) State().mocks[playerId] = std::move(entries);
}

void Rollback_DefineDefaultInput()
{
    RollbackInputState& s = State();
    // Any definition already held is kept, including the defaults of an earlier call.
    if (!s.definition.empty()) return;
    static const InputDefinitionEntry kDefault[] = {{"w", 87},  {"a", 65},    {"s", 83},    {"d", 68},
                                                    {"z", 90},  {"x", 88},    {"c", 67},    {"space", 32},
                                                    {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    s.definition.assign(std::begin(kDefault), std::end(kDefault));
    // Each default key is one bit wide, so the number of entries is the number of bits: 12 keys
    // make a 2-byte record. After sorting, space (32) takes bit 0 and "z" (90) bit 11.
    FinishDefinition(int32_t(s.definition.size()));
}

int32_t Rollback_GetInputRecordSize() { return State().recordSize; }

// Has to run again whenever the definition or the number of players changes, because
// Rollback_ApplySyncedInputs copies recordSize bytes for each player without comparing sizes.
void Rollback_ResizeInputBuffers(int32_t players)
{
    RollbackInputState& s = State();
    s.players = players < 0 ? 0 : players;
    s.local.Resize(s.recordSize);
    s.current.resize(size_t(s.players));
    s.previous.resize(size_t(s.players));
    for (RollbackInputBuffer& record : s.current) record.Resize(s.recordSize);
    for (RollbackInputBuffer& record : s.previous) record.Resize(s.recordSize);
    // These blocks hold all players, so a different total size clears them for everyone, while the
    // single records above survive for players who stay.
    s.synced.Resize(s.players * s.recordSize);
    s.previousSynced.Resize(s.players * s.recordSize);
}

// The returned record belongs to the static state and is overwritten by the next call.
const uint8_t* Rollback_CollectLocalInput()
{
    RollbackInputState& s = State();
    s.local.Resize(s.recordSize);
    uint8_t* record = s.local.Data();
    // WriteBits only sets bits, so a key released since the last call would still read as held
    // without this.
    std::memset(record, 0, size_t(s.local.Size()));
    int32_t position = 0;
    for (const InputDefinitionEntry& entry : s.definition)
        WriteBits(record, &position, WidthOfKey(entry.key), StoredValueOf(entry.key));
    return record;
}

uint8_t* Rollback_GetSyncedInputs() { return State().synced.Data(); }

int32_t Rollback_GetSyncedInputsSize() { return State().synced.Size(); }

// Call once for each simulated frame, after the synced buffer has been filled. The frame before
// comes from previousSynced, which is saved and loaded with a state, so a frame simulated again
// sees the same presses and releases.
void Rollback_ApplySyncedInputs()
{
    RollbackInputState& s = State();
    const size_t size = size_t(s.recordSize);
    for (int32_t i = 0; i < s.players; ++i) {
        std::memcpy(s.previous[size_t(i)].Data(), s.previousSynced.Data() + size_t(i) * size, size);
        std::memcpy(s.current[size_t(i)].Data(), s.synced.Data() + size_t(i) * size, size);
    }
    // Has to come last: copied before the loop, previous and current would be equal and no press
    // or release would ever show.
    std::memcpy(s.previousSynced.Data(), s.synced.Data(), size_t(s.synced.Size()));
}

uint8_t* Rollback_GetPreviousInputs() { return State().previousSynced.Data(); }

int32_t Rollback_GetPreviousInputsSize() { return State().previousSynced.Size(); }

ZBObjectBase* Rollback_GetInput(int32_t playerId, bool syncTestMode)
{
    RollbackInputState& s = State();
    // Allocated before the range test, so the error path returns an empty struct and not null.
    ZBObjectBase* result = ObjectBase_Allocate(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    if (playerId < 0 || playerId >= s.players) {
        RaiseScriptError("Input player_id %d is out of range.", playerId);
        return result;
    }
    const uint8_t* now = s.current[size_t(playerId)].Data();
    const uint8_t* before = s.previous[size_t(playerId)].Data();
    LabelValues labels;
    int32_t position = 0;
    for (const InputDefinitionEntry& entry : s.definition) {
        const int32_t width = WidthOfKey(entry.key);
        if (width > 1) {
            // Multi-bit entries get their value alone. The read moves the position past the field,
            // which keeps the following entries aligned.
            SetLabelReal(result, &labels, entry.label, DecodedValue(entry.key, ReadBitsAt(now, &position, width)));
            continue;
        }
        // Both records share one layout, so the earlier bit sits at the same position; a copy is
        // needed because each read moves its own position on.
        int32_t beforePosition = position;
        const bool held = ReadBitsAt(now, &position, 1) != 0;
        SetButtonMembers(result, &labels, entry.label, held, ReadBitsAt(before, &beforePosition, 1) != 0);
    }
    auto mock = s.mocks.find(playerId);
    // Mocks are applied after the record, so they win over the synchronized values of the same
    // labels.
    if (syncTestMode && mock != s.mocks.end()) {
        for (const InputDefinitionEntry& entry : mock->second) SetMockMember(result, entry);
    }
    return result;
}

// The definition and its record size stay for a later session. Until the buffers are sized again,
// every player id is out of range.
void Rollback_ClearInputs()
{
    RollbackInputState& s = State();
    s.mocks.clear();
    for (RollbackInputBuffer& record : s.current) record.Release();
    for (RollbackInputBuffer& record : s.previous) record.Release();
    s.current.clear();
    s.previous.clear();
    s.players = 0;
}
