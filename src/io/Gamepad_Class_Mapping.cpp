// The mapping database: lines in the SDL game-controller database format,
// newest first, and the evaluation of a mapping against raw device values.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "io/Gamepad_Class.h"
#include "io/LoadSave.h"
#include "io/Paths.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Holds controller mappings in one linked list, headed here, and applies them to raw input. Text
// from the built-in table, a file, the environment or a script is cut into a guid, a name and
// key:value fields, and each recognised field fills the entry of its target. New mappings go to
// the front, so a search by identity meets later sources first. Gamepad_UpdateMapped then works
// out each standard button and axis from the entries, appends the raw inputs no entry uses, and
// passes both arrays to the pad.
GamepadMapping* s_database = nullptr;

constexpr int32_t kPlatformWindows = 0;
// Given to mappings that name no platform, and required by Gamepad_FindMapping, so lines for other
// platforms stay in the list but are not matched.
constexpr int32_t kCurrentPlatform = kPlatformWindows;

// Key of each target number; the index is the target.
constexpr const char* kTargetKeys[kMappingTargetCount] = {
    "a",      "b",      "x",       "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide",   "start",
    "leftstick", "rightstick", "dpup", "dpdown", "dpleft",   "dpright",       "leftx",       "+leftx",       "-leftx",  "lefty",
    "+lefty", "-lefty", "rightx",  "+rightx", "-rightx",     "righty",        "+righty",     "-righty",      "back",    "misc1",
    "misc2",  "misc3",  "misc4",   "paddle1", "paddle2",     "paddle3",       "paddle4",     "touchpad",     "misc5",   "misc6",
};

constexpr int32_t kTargetLeftX = 16;
constexpr int32_t kTargetLeftY = 19;
constexpr int32_t kTargetRightX = 22;
constexpr int32_t kTargetRightY = 25;

// The standard layout of a mapped pad: its buttons 0..27 and axes 0..3.
constexpr int32_t kLayoutButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 28, 9, 10, 11, 12, 13, 14, 15, 8, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
constexpr int32_t kLayoutAxes[] = {kTargetLeftX, kTargetLeftY, kTargetRightX, kTargetRightY};
constexpr int32_t kLayoutButtonCount = int32_t(std::size(kLayoutButtons));
constexpr int32_t kLayoutAxisCount = int32_t(std::size(kLayoutAxes));

// The built-in lines: the two rows every build carries. The SDL database
// lines for Windows devices are not shipped with this build.
const char* const kBuiltinMappings[] = {
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,"
    "leftshoulder:b6,leftstick:b10,lefttrigger:b4,leftx:a0,lefty:a1,rightshoulder:b7,rightstick:b11,righttrigger:b5,rightx:a3,"
    "righty:a2,start:b8,x:b3,y:b0,platform:Windows",
    "xinput,XInput Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,leftshoulder:b4,"
    "leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,righttrigger:a5,rightx:a3,righty:a4,start:b7,"
    "x:b2,y:b3,platform:Windows",
    nullptr,
};

bool IsFullAxis(int32_t t) { return t == kTargetLeftX || t == kTargetLeftY || t == kTargetRightX || t == kTargetRightY; }
// A minus half sits two places after its full axis, so 18 tests 16 and is true, while 17 tests 15
// and is false.
bool IsNegativeHalf(int32_t t) { return IsFullAxis(t - 2); }

int32_t PlatformCode(const char* value)
{
    if (strcasecmp(value, "mac os x") == 0) return 1;
    if (strcasecmp(value, "linux") == 0) return 6;
    if (strcasecmp(value, "android") == 0) return 4;
    // An unknown name also ends up as Windows, so its line can match on this platform.
    return kPlatformWindows;
}

// Inverse of PlatformCode for the codes it returns, so the platform survives being written by
// ToString and parsed again.
const char* PlatformName(int32_t code)
{
    switch (code) {
    case 1: return "Mac OS X";
    case 4: return "android";
    case 6: return "linux";
    default: return "Windows";
    }
}

char* CopyTextPart(const char* text, size_t length)
{
    // The extra byte is for the terminator, because the source is often a slice of a longer text.
    // The caller owns the copy and releases it with MEM_FREE.
    auto* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// One value ("-a1", "b3", "h0.4", "a0~") into the entry; false when it is
// malformed. The value is zero-terminated, so every position read lies
// within it: an axis needs its number, a hat its number, dot and mask.
bool ParseValue(const char* value, GamepadMappingEntry* entry)
{
    const char* p = value;
    int32_t flags = 0;
    if (*p == '-') flags = kSourceNegativeHalf;
    if (*p == '+') flags = kSourcePositiveHalf;
    // The sign is stepped over so that the letter and number checks below work the same with or
    // without it: "-a1" goes on as "a1" with the negative-half flag set.
    if (flags != 0) ++p;
    const size_t rest = std::strlen(p);
    switch (*p) {
    case 'a':
        if (rest < 2) return false;
        *entry = {kSourceAxis, std::atoi(p + 1), -1, flags};
        // For "a0~" rest is 3 and p[2] is the tilde, so the axis is read with its sign turned
        // round.
        if (rest > 2 && p[2] == '~') entry->flags |= kSourceInverted;
        return true;
    case 'b': *entry = {kSourceButton, std::atoi(p + 1), -1, flags}; return true;
    case 'h':
        // "h0.4" gives hat 0 from p + 1 and mask 4 from p + 3; the mask picks which bits of the
        // hat's state count as pressed.
        if (rest < 3) return false;
        *entry = {kSourceHat, std::atoi(p + 1), std::atoi(p + 3), flags};
        return true;
    default: return false;
    }
}

// The fields after the name, up to the first one without a colon.
void ParseFields(GamepadMapping* mapping, const char* fields)
{
    const char* field = fields;
    while (true) {
        const char* end = std::strchr(field, ',');
        const size_t length = end != nullptr ? size_t(end - field) : std::strlen(field);
        const char* colon = static_cast<const char*>(std::memchr(field, ':', length));
        // Also the normal end of a line with a trailing comma, whose last field is empty. Fields
        // after one without a colon are not read.
        if (colon == nullptr) return;
        const std::string key(field, colon);
        const std::string value(colon + 1, field + length);
        if (strcasecmp(key.c_str(), "platform") == 0) {
            mapping->platform = PlatformCode(value.c_str());
        } else if (const int32_t target = Gamepad_FindTarget(key.data(), key.size()); target >= 0 && !value.empty()) {
            GamepadMappingEntry entry;
            if (ParseValue(value.c_str(), &entry)) {
                mapping->entries[target] = entry;
            } else {
                // The target keeps what it held before, and the rest of the line is still parsed.
                g_OutputConsole.Output("Unable to parse gamepad mapping value - %s", value.c_str());
            }
        }
        if (end == nullptr) return;
        field = end + 1;
    }
}

// Each line is parsed and added; lines that are no mapping are reported.
int32_t AddLine(const char* line, size_t length)
{
    // Empty lines and # comments count as 0 and are not reported as errors.
    if (length == 0 || line[0] == '#') return 0;
    char* text = CopyTextPart(line, length);
    GamepadMapping* mapping = Gamepad_ParseMapping(text);
    if (mapping == nullptr) g_DebugConsole.Output("Unable to parse mapping string - %s\n", text);
    // Can be freed before the mapping is used because the mapping holds its own copies of guid and
    // name. It must come after the message above, which prints it.
    MEM_FREE(text);
    if (mapping == nullptr) return 0;
    Gamepad_AddMapping(mapping);
    return 1;
}

void FormatIdentity(const uint8_t identity[16], char out[33])
{
    // Each call writes two hex digits and a terminator that the next call overwrites; the last one
    // lands in out[32], hence the 33 bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", identity[i]);
}

// The output range of a target.
void TargetRange(int32_t t, float* lo, float* hi)
{
    *lo = IsFullAxis(t) || IsNegativeHalf(t) ? -1.0f : 0.0f;
    *hi = IsNegativeHalf(t) ? 0.0f : 1.0f;
}

// Tells whether a reading lies in the part of the axis its entry names. With the negative half,
// -0.4 counts and 0.4 does not; an axis that doesn't count adds nothing to the sum.
bool AxisCounts(float g, int32_t flags)
{
    if ((flags & kSourcePositiveHalf) != 0) return g >= 0.0f;
    if ((flags & kSourceNegativeHalf) != 0) return g <= 0.0f;
    return g >= -1.0f && g <= 1.0f;
}

} // namespace

// Pairs with the delete below so that mapping objects come from the same memory manager as their
// strings.
void* GamepadMapping::operator new(size_t size) { return MEM_ALLOC(size); }
void GamepadMapping::operator delete(void* p) { MEM_FREE(p); }

GamepadMapping::GamepadMapping(const char* guidText, size_t guidLength, const char* nameText, size_t nameLength)
    : next(nullptr), guid(CopyTextPart(guidText, guidLength)), name(CopyTextPart(nameText, nameLength)), platform(kCurrentPlatform),
      ownedByDatabase(false)
{
    // Marks each target as unmapped, so the fields a line leaves out are skipped by ToString and
    // add nothing when evaluated.
    for (GamepadMappingEntry& entry : entries) entry = {kSourceNone, -1, -1, 0};
}

GamepadMapping::~GamepadMapping()
{
    MEM_FREE(guid);
    MEM_FREE(name);
}

// Writes the mapping as a line that Gamepad_ParseMapping can read back, for example "a:b0," for
// target 0 on button 0. The sign goes before the letter and the tilde after the number, where
// ParseValue looks for them. The caller frees the text with MEM_FREE.
char* GamepadMapping::ToString() const
{
    std::string text = std::string(guid) + "," + name + ",platform:" + PlatformName(platform) + ",";
    for (int32_t t = 0; t < kMappingTargetCount; ++t) {
        const GamepadMappingEntry& e = entries[t];
        if (e.kind == kSourceNone) continue;
        text += std::string(kTargetKeys[t]) + ":";
        if ((e.flags & kSourcePositiveHalf) != 0) text += "+";
        if ((e.flags & kSourceNegativeHalf) != 0) text += "-";
        if (e.kind == kSourceAxis) text += "a" + std::to_string(e.index);
        if (e.kind == kSourceButton) text += "b" + std::to_string(e.index);
        if (e.kind == kSourceHat) text += "h" + std::to_string(e.index) + "." + std::to_string(e.mask);
        if ((e.flags & kSourceInverted) != 0) text += "~";
        text += ",";
    }
    return CopyTextPart(text.data(), text.size());
}

int32_t Gamepad_FindTarget(const char* key, size_t length)
{
    for (int32_t t = 0; t < kMappingTargetCount; ++t) {
        // The length test keeps a key from matching on its beginning alone: "left" doesn't find
        // "leftx". The key needs no terminator, and case is ignored.
        if (std::strlen(kTargetKeys[t]) == length && strncasecmp(kTargetKeys[t], key, length) == 0) return t;
    }
    return -1;
}

// Returns a new mapping that the caller owns until Gamepad_AddMapping takes it, or null when the
// text is null or has fewer than two commas.
GamepadMapping* Gamepad_ParseMapping(const char* text)
{
    if (text == nullptr) return nullptr;
    const char* first = std::strchr(text, ',');
    const char* second = first != nullptr ? std::strchr(first + 1, ',') : nullptr;
    if (second == nullptr) return nullptr;
    // For "g,n,a:b0" the commas are at 1 and 3, so the guid has length 1, the name 3 - 1 - 1 = 1,
    // and the fields start at "a:b0".
    auto* mapping = new GamepadMapping(text, size_t(first - text), first + 1, size_t(second - first - 1));
    ParseFields(mapping, second + 1);
    return mapping;
}

// Splits on either line-end character and skips whole runs of them, so "\r\n" and blank lines add
// nothing. The text needs no terminator, as length bounds each read. Returns the number of
// mappings added.
int32_t Gamepad_ParseMappingText(const char* text, size_t length)
{
    int32_t count = 0;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
        count += AddLine(text + at, end - at);
        at = end;
        while (at < length && (text[at] == '\r' || text[at] == '\n')) ++at;
    }
    return count;
}

// The table must end with a null pointer, which is what stops the loop.
int32_t Gamepad_ParseMappingTable(const char* const* lines)
{
    int32_t count = 0;
    for (; *lines != nullptr; ++lines) count += AddLine(*lines, std::strlen(*lines));
    return count;
}

int32_t Gamepad_LoadMappingFile(const char* path)
{
    int32_t size = 0;
    // A file of this name in the save area takes the place of the bundled one; the two are not
    // merged.
    uint8_t* data = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : LoadSave_ReadBundleFile(path, &size);
    if (data == nullptr) return 0;
    const int32_t count = Gamepad_ParseMappingText(reinterpret_cast<const char*>(data), size_t(size));
    MEM_FREE(data);
    return count;
}

void Gamepad_AddMapping(GamepadMapping* mapping)
{
    // From here on the list holds the mapping, so the caller must neither delete it nor add it
    // again: a second add while it is at the head would make next point at itself and the walks
    // endless.
    mapping->ownedByDatabase = true;
    mapping->next = s_database;
    s_database = mapping;
}

GamepadMapping* Gamepad_FindMapping(const uint8_t identity[16])
{
    char text[33];
    FormatIdentity(identity, text);
    // The first match wins and the newest is at the front, so a mapping added later overrides an
    // older one with the same guid and platform without removing it.
    for (GamepadMapping* m = s_database; m != nullptr; m = m->next) {
        if (m->platform == kCurrentPlatform && strcasecmp(m->guid, text) == 0) return m;
    }
    return nullptr;
}

const GamepadMapping* Gamepad_FirstMapping() { return s_database; }

void Gamepad_LoadMappingDatabase()
{
    // Built-ins are registered again on every turn of the restart loop; the
    // database, which is never emptied, takes its sources only once.
    static bool s_loaded = false;
    if (s_loaded) return;
    s_loaded = true;
    // The order sets the priority: the file overrides the built-in lines, and the environment
    // variable overrides both.
    Gamepad_ParseMappingTable(kBuiltinMappings);
    Gamepad_LoadMappingFile("gamecontrollerdb.txt");
    if (char* config = Platform_GetEnv("SDL_GAMECONTROLLERCONFIG")) {
        if (GamepadMapping* mapping = Gamepad_ParseMapping(config)) Gamepad_AddMapping(mapping);
        MEM_FREE(config);
    }
}

float getMappedPadValueForMappingInput(const GamepadMapping* mapping, int32_t target, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount)
{
    if (target < 0 || target >= kMappingTargetCount) return 0.0f;
    // A full axis can be fed by its own entry and by its two halves, so all three are summed;
    // another target uses the first place and leaves -1 in the rest.
    int32_t combined[3] = {target, -1, -1};
    float lower = 0.0f;
    if (IsFullAxis(target)) {
        combined[0] = target + 1;
        combined[1] = target + 2;
        combined[2] = target;
        lower = -1.0f;
    }
    float sum = 0.0f;
    for (int32_t b : combined) {
        if (b < 0) continue;
        float lo, hi;
        TargetRange(b, &lo, &hi);
        const float w = hi - lo;
        const GamepadMappingEntry& e = mapping->entries[b];
        switch (e.kind) {
        case kSourceNone: break;
        case kSourceAxis:
            if (e.index >= 0 && e.index < axisCount) {
                const float g = (e.flags & kSourceInverted) != 0 ? -axes[e.index] : axes[e.index];
                // Moves a reading from -1..1 to the target's range. With g = 0 a trigger (lo 0, w
                // 1) gets 0.5, and a full axis (lo -1, w 2) gets 0.
                if (AxisCounts(g, e.flags)) sum += w * (g + 1.0f) * 0.5f + lo;
            }
            break;
        case kSourceButton:
            if (e.index >= 0 && e.index < buttonCount) sum += w * buttons[e.index] + lo;
            break;
        case kSourceHat:
            if (e.index >= 0 && e.index < hatCount) {
                float v = (hats[e.index] & e.mask) != 0 ? 1.0f : 0.0f;
                // The minus half runs from -1 to 0, so a pressed direction must give its low end:
                // pressed, v becomes 0 and adds -1; released, v is 1 and adds 0.
                if (IsNegativeHalf(b)) v = 1.0f - v;
                sum += w * v + lo;
            }
            break;
        default: g_DebugConsole.Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n", e.kind); break;
        }
    }
    // Several sources can add up past the range, for instance a stick and a hat pushed the same
    // way, so the sum is cut back.
    return std::clamp(sum, lower, 1.0f);
}

void Gamepad_UpdateMapped(Gamepad* pad, const GamepadMapping* mapping, const float* axes, int32_t axisCount, const float* buttons,
                          int32_t buttonCount, const int32_t* hats, int32_t hatCount)
{
    bool buttonUsed[kPadRawButtonLimit] = {};
    bool axisUsed[kPadRawAxisLimit] = {};
    // Marks the raw inputs some entry uses, so they don't appear a second time among the extra
    // ones. The limit tests keep the index inside the arrays.
    for (const GamepadMappingEntry& e : mapping->entries) {
        if (e.kind == kSourceButton && e.index >= 0 && e.index < buttonCount && e.index < kPadRawButtonLimit) buttonUsed[e.index] = true;
        if (e.kind == kSourceAxis && e.index >= 0 && e.index < axisCount && e.index < kPadRawAxisLimit) axisUsed[e.index] = true;
    }
    // Sized for the whole layout plus every raw input within the limit, the most the loops below
    // can write.
    float outButtons[kLayoutButtonCount + kPadRawButtonLimit];
    float outAxes[kLayoutAxisCount + kPadRawAxisLimit];
    int32_t b = 0;
    for (int32_t target : kLayoutButtons) outButtons[b++] = getMappedPadValueForMappingInput(mapping, target, axes, axisCount, buttons, buttonCount, hats, hatCount);
    for (int32_t i = 0; i < buttonCount && i < kPadRawButtonLimit; ++i) {
        // Unused raw buttons follow the 28 layout ones in their raw order. With the built-in
        // XInput line, which uses b0 to b10, a twelfth button b11 becomes button 28.
        if (!buttonUsed[i]) outButtons[b++] = buttons[i];
    }
    int32_t a = 0;
    for (int32_t target : kLayoutAxes) outAxes[a++] = getMappedPadValueForMappingInput(mapping, target, axes, axisCount, buttons, buttonCount, hats, hatCount);
    for (int32_t i = 0; i < axisCount && i < kPadRawAxisLimit; ++i) {
        if (!axisUsed[i]) outAxes[a++] = axes[i];
    }
    // Update is given no counts, so the pad has to be sized to b and a first.
    pad->Resize(b, a);
    pad->Update(outButtons, outAxes);
}
