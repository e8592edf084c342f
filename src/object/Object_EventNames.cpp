/*
 * Turns event and key numbers into the texts that error reports print, and runs the modal error
 * dialog until an answer ends it. EventName_Get picks the wording by event type and leaves most
 * numbers to a helper, which tries computed runs first and then a sparse table. Fixed texts come
 * back as literals, formatted ones through two static buffers, one for events and one for keys, so
 * that an event text can embed a key text.
 */
#include "object/Object_EventNames.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "linux/ErrorDialog.h"
#include "object/Object_Main.h"

// Starts with a null message and Ignore not offered; shown like that, the dialog prints a single
// space.
ErrorForm g_ErrorForm{};

namespace {

// Must stay separate from s_keyName: KeyEventName formats a text held there into this buffer, and
// snprintf must not read from the buffer it writes.
char s_eventName[512];
char s_keyName[64];

// Sparse number -> text tables; a number missing from a table is "<unknown>".
struct NumberName {
    int32_t number;
    const char* text;
};

// N comes from the array itself, so a table needs no end marker. A missing number gives null, and
// the caller picks the fallback text.
template <size_t N>
const char* FindName(const NumberName (&table)[N], int32_t number)
{
    for (const NumberName& row : table)
        if (row.number == number) return row.text;
    return nullptr;
}

// Joystick buttons, 21 to 28 and 36 to 43, have no rows because MouseName builds those texts.
constexpr NumberName kMouseNames[] = {
    {0, "Left Button"}, {1, "Right Button"}, {2, "Middle Button"}, {3, "No Button"},
    {4, "Left Pressed"}, {5, "Right Pressed"}, {6, "Middle Pressed"},
    {7, "Left Released"}, {8, "Right Released"}, {9, "Middle Released"},
    {10, "Mouse Enter"}, {11, "Mouse Leave"},
    {16, "Joystick 1 Left"}, {17, "Joystick 1 Right"}, {18, "Joystick 1 Up"}, {19, "Joystick 1 Down"},
    {31, "Joystick 2 Left"}, {32, "Joystick 2 Right"}, {33, "Joystick 2 Up"}, {34, "Joystick 2 Down"},
    {50, "Glob Left Button"}, {51, "Glob Right Button"}, {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"}, {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"}, {61, "Mouse Wheel Down"},
};

constexpr NumberName kOtherNames[] = {
    {0, "Outside Room"}, {1, "Intersect Boundary"}, {2, "Game Start"}, {3, "Game End"},
    {4, "Room Start"}, {5, "Room End"}, {6, "No More Lives"}, {7, "Animation End"},
    {8, "End Of Path"}, {9, "No More Health"}, {30, "Close Button"}, {58, "Animation Update"},
};

constexpr NumberName kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"}, {63, "Dialog"},
    {66, "IAP"}, {67, "Cloud"}, {68, "Networking"}, {69, "Steam"}, {70, "Social"},
    {71, "Push"}, {72, "Save-Load"}, {73, "Audio Recording"}, {74, "Audio Playback"},
    {75, "System Event"}, {80, "Audio Playback Ended"},
};

// Digits, letters, keypad digits and function keys have no rows; KeyName_Get builds them before it
// looks here.
constexpr NumberName kKeyNames[] = {
    {0, "<no key>"}, {1, "<any key>"}, {8, "<Backspace>"}, {9, "<Tab>"}, {13, "<Enter>"},
    {16, "<Shift>"}, {17, "<Ctrl>"}, {18, "<Alt>"}, {27, "<Escape>"}, {32, "<Space>"},
    {33, "<Page Up>"}, {34, "<Page Down>"}, {35, "<End>"}, {36, "<Home>"},
    {37, "<Left>"}, {38, "<Up>"}, {39, "<Right>"}, {40, "<Down>"},
    {45, "<Insert>"}, {46, "<Delete>"},
    {106, "Keypad *"}, {107, "Keypad +"}, {109, "Keypad -"}, {110, "Keypad ."}, {111, "Keypad /"},
};

// The numbered runs of the tables ("Joystick 1 Button 3", "User Defined 12").
bool InRun(int32_t number, int32_t first, int32_t last) { return number >= first && number <= last; }

const char* MouseName(int32_t number, char* scratch, size_t size)
{
    // 21 gives "Joystick 1 Button 1" and 28 gives button 8. The comma expression formats first and
    // then yields scratch, so the result lives only as long as the caller's buffer.
    if (InRun(number, 21, 28)) return std::snprintf(scratch, size, "Joystick 1 Button %d", number - 20), scratch;
    if (InRun(number, 36, 43)) return std::snprintf(scratch, size, "Joystick 2 Button %d", number - 35), scratch;
    const char* name = FindName(kMouseNames, number);
    return name != nullptr ? name : "<unknown>";
}

const char* OtherName(int32_t number, char* scratch, size_t size)
{
    // User events count from 0: 10 gives "User Defined 0" and 25 gives "User Defined 15".
    if (InRun(number, 10, 25)) return std::snprintf(scratch, size, "User Defined %d", number - 10), scratch;
    if (InRun(number, 40, 47)) return std::snprintf(scratch, size, "Outside View %d", number - 40), scratch;
    if (InRun(number, 50, 57)) return std::snprintf(scratch, size, "Boundary View %d", number - 50), scratch;
    const char* name = FindName(kOtherNames, number);
    return name != nullptr ? name : "<unknown>";
}

const char* AsyncName(int32_t number)
{
    const char* name = FindName(kAsyncNames, number);
    return name != nullptr ? name : "<unknown>";
}

const char* KeyEventName(const char* prefix, int32_t key)
{
    std::snprintf(s_eventName, sizeof s_eventName, "%s%s Key", prefix, KeyName_Get(key));
    return s_eventName;
}

} // namespace

const char* EventName_Get(int32_t type, int32_t number)
{
    // Holds a run's text until the outer snprintf has copied it into s_eventName.
    char part[64];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(s_eventName, sizeof s_eventName, "Alarm Event for alarm %d", number); return s_eventName;
    case 3: std::snprintf(s_eventName, sizeof s_eventName, " Step Event%d", number); return s_eventName;
    case 4: {
        const char* other = Object_GetName(number);
        std::snprintf(s_eventName, sizeof s_eventName, "Collision Event with object %s", other != nullptr ? other : "");
        return s_eventName;
    }
    case 5: return KeyEventName("Keyboard Event for ", number);
    case 6:
        std::snprintf(s_eventName, sizeof s_eventName, "Mouse Event for %s", MouseName(number, part, sizeof part));
        return s_eventName;
    case 7:
        // Type 7 covers two families: numbers below 60 read as other events, 60 and up as
        // asynchronous ones.
        if (number < 60) std::snprintf(s_eventName, sizeof s_eventName, "Other Event: %s", OtherName(number, part, sizeof part));
        else std::snprintf(s_eventName, sizeof s_eventName, "Async Event: %s", AsyncName(number));
        return s_eventName;
    case 8: return "Draw Event";
    case 9: return KeyEventName("Key Press Event for ", number);
    case 10: return KeyEventName("Key Release Event for ", number);
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
}

const char* KeyName_Get(int32_t key)
{
    // These key codes equal the ASCII codes of 0 to 9 and A to Z, so the code itself is printed:
    // 65 gives "A-key".
    if (InRun(key, 48, 57) || InRun(key, 65, 90)) {
        std::snprintf(s_keyName, sizeof s_keyName, "%c-key", static_cast<char>(key));
        return s_keyName;
    }
    if (InRun(key, 96, 105)) {
        std::snprintf(s_keyName, sizeof s_keyName, "Keypad-%d", key - 96);
        return s_keyName;
    }
    if (InRun(key, 112, 123)) {
        std::snprintf(s_keyName, sizeof s_keyName, "F%d", key - 111);
        return s_keyName;
    }
    const char* name = FindName(kKeyNames, key);
    return name != nullptr ? name : "<unknown>";
}

int ErrorDialog_Show(ErrorForm& form)
{
    // Give the game window a moment to settle before a modal box covers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    IErrorDialog& dialog = ErrorDialog_Get();
    // A break below leaves only the switch, so Copy, Clear and a refused Ignore show the dialog
    // again.
    for (;;) {
        switch (dialog.Show(form.message != nullptr ? form.message : " ", form.allowIgnore)) {
        case ErrorDialogButton::Abort:
        case ErrorDialogButton::None: return 1;
        case ErrorDialogButton::Ignore:
            if (form.allowIgnore) return 0;
            break;
        case ErrorDialogButton::Copy:
            if (form.message != nullptr) dialog.CopyToClipboard(form.message);
            break;
        // Only the pointer in the caller's form is dropped; the next round shows a space.
        case ErrorDialogButton::Clear: form.message = nullptr; break;
        // Returning here keeps a failing dialog from being retried without end; the error counts
        // as ignored only where ignoring is allowed.
        case ErrorDialogButton::Failed: return form.allowIgnore ? 0 : 1;
        }
    }
}
