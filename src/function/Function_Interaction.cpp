/*
 * Answers the script calls for keys, mouse buttons, message and input boxes, file pickers and high
 * scores. Interaction_InitFunctions registers the row table at the end, which ties each script
 * name to a handler; a handler takes its arguments through the Arg_ getters and writes any answer
 * into result. The message, question and input boxes that wait for the player run inside a
 * DebugModalScope, and input is cleared once they close. The few flags kept between calls cover
 * the on-screen keyboard, double clicks and whether the high scores were loaded.
 */
#include "function/Function_Interaction.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "code/Code_Args.h"
#include "debug/Debug_Main.h"
#include "code/Code_Function.h"
#include "debug/InputQuery.h"
#include "form/Form_Data.h"
#include "platform/MemoryManager.h"
#include "function/Function_Gesture.h"
#include "function/Function_Math.h"
#include "function/Function_Shared.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowServices.h"
#include "io/IO_Main.h"
#include "io/LoadSave.h"
#include "linux/FileDialog.h"
#include "linux/MessageBox.h"
#include "linux/window/PlatformInteraction.h"
#include "platform/Console.h"
#include "run/Run_Main.h"
#include "run/Run_Score.h"
#include "support/Support_FileM.h"

namespace {

using KeyTable = bool (*)(int32_t key);

constexpr int32_t kLastKeyCode = 255;
// One below the last key code: 255 can be checked and mapped, but it is neither pressed by script
// nor scanned by the direct "any key" check.
constexpr int32_t kLastSyntheticKey = 254;

// The on-screen keyboard is shown at start; hiding it keeps the detached
// text input to attach again.
bool s_virtualKeyboardShown = true;
// Set by the first hide and not reset afterwards. Until then, showing the keyboard or setting its
// position leaves the text input alone.
bool s_textInputSaved = false;
// Set by device_mouse_dbclick_enable; nothing reads it on this platform.
bool s_doubleClickEnabled = true;

bool AnyKeyIn(KeyTable table)
{
    // Codes 0 and 1 are looked up here as plain table entries, without the special meaning
    // KeyCheck gives them.
    for (int32_t key = 0; key <= kLastKeyCode; ++key) {
        if (table(key)) return true;
    }
    return false;
}

// Key 0 is "no key", 1 "any key"; codes past 255 or below 0 read as 0.
bool KeyCheck(KeyTable table, int32_t key)
{
    if (key == 0) return !AnyKeyIn(table);
    if (key == 1) return AnyKeyIn(table);
    // The range test comes first, so the table is not asked about codes such as -5 or 300.
    return key >= 2 && key <= kLastKeyCode && table(key);
}

// The table is a template argument, so one body yields a separate plain function for each of the
// down, pressed and released rows.
template <KeyTable kTable> void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, KeyCheck(kTable, Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t key = Arg_GetInt32(args, 0);
    bool down = false;
    // "Any key" scans codes 8 to 254 here and stops at the first one held. Key 0 has no "no key"
    // meaning in this call: it is passed on like any other code.
    if (key == 1) {
        for (int32_t code = 8; code <= kLastSyntheticKey && !down; ++code) down = IO_KeyPhysicallyDown(code);
    } else {
        down = IO_KeyPhysicallyDown(key);
    }
    Result_SetReal(result, down ? 1.0 : 0.0);
}

// Button numbers follow Interaction_MouseCheck, always for device 0; the template argument picks
// down, pressed or released.
template <ButtonTable kTable> void F_MouseCheck(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Interaction_MouseCheck(kTable, Arg_GetInt32(args, 0), 0) ? 1.0 : 0.0);
}

template <bool (*kWheel)(int32_t device)> void F_MouseWheel(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, kWheel(0) ? 1.0 : 0.0);
}

void F_ShowMessage(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    {
        // The inner block ends this scope as soon as the box closes, before the input is cleared.
        const DebugModalScope debugger;
        ShowMessageBox(Arg_GetString(args, 0));
    }
    // Keys held when the box opened would otherwise stay down.
    IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    bool yes = false;
    {
        const DebugModalScope debugger;
        yes = Question_Modal(Window_GetCaption(), Arg_GetString(args, 0));
    }
    Result_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

// A cancelled dialog leaves get_integer at the default result and gives
// get_string "".
template <bool kNumber> void F_GetModal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* prompt = Arg_GetString(args, 0);
    const char* defaultText = Arg_GetString(args, 1);
    char* answer = nullptr;
    bool answered = false;
    {
        const DebugModalScope debugger;
        answered = InputQuery_Modal(Window_GetCaption(), prompt, defaultText, &answer);
    }
    // atof reads a leading number and keeps fractions: "12abc" gives 12, "2.5" gives 2.5 and "abc"
    // gives 0. A cancelled number request matches neither branch, so result is not written.
    if (kNumber && answered)
        Result_SetReal(result, std::atof(answer));
    else if (!kNumber)
        Value_SetStringCopy(&result, answered ? answer : "");
    // Released only after the result has been written, since both branches above read the answer.
    MEM_FREE(answer);
    IO_Clear();
}

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Message_Async(Window_GetCaption(), Arg_GetString(args, 0)));
    IO_Clear();
}

void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, Question_Async(Window_GetCaption(), Arg_GetString(args, 0)));
    IO_Clear();
}

// Both get_integer_async and get_string_async use this, so the kind of answer is not told apart
// here. Unlike the async message and question calls, it does not clear the input.
void F_GetAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* prompt = Arg_GetString(args, 0);
    Result_SetReal(result, InputQuery_Async(Window_GetCaption(), prompt, Arg_GetString(args, 1)));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* user = Arg_GetString(args, 0);
    Result_SetReal(result, Login_Async(user, Arg_GetString(args, 1)));
}

void F_ShowError(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* text = Arg_GetString(args, 0);
    // The abort flag is read for its kind check only: the error is raised either way.
    Arg_GetBool(args, 1);
    Debug_AddEvent(1, "Show error");
    RaiseScriptErrorText(text);
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    g_DebugConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    g_DebugConsole.Output("load_info(str) not supported\n");
    Result_SetReal(result, 0.0);
}

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, PlatformInput_GetNumLock() ? 1.0 : 0.0);
}

void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const bool on = Arg_GetBool(args, 0);
    // The lock is touched only when its state differs from the wanted one, so repeating the call
    // changes nothing more.
    if (PlatformInput_GetNumLock() != on) PlatformInput_SetNumLock(on);
}

// Press and release silently ignore codes this refuses, such as 0 and 255.
bool SyntheticKey(int32_t key) { return key >= 1 && key <= kLastSyntheticKey; }

// A synthetic key takes the path of a real one: held at once for the
// direct check, its message seen by the game at the next poll.
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t key = Arg_GetInt32(args, 0);
    if (SyntheticKey(key)) IO_PressSyntheticKey(key);
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t key = Arg_GetInt32(args, 0);
    if (SyntheticKey(key)) IO_ReleaseSyntheticKey(key);
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { IO_SetKeyMap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }

void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, IO_GetKeyMap(Arg_GetInt32(args, 0))); }

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // The unmapped state is the identity map: each code from 0 to 255 stands for itself again.
    for (int32_t key = 0; key <= kLastKeyCode; ++key) IO_SetKeyMap(key, key);
}

void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // Before any hide there is nothing to attach again, so a first show only sets the flag.
    if (s_textInputSaved) PlatformInput_AttachTextInput(true);
    s_virtualKeyboardShown = true;
}

void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    PlatformInput_AttachTextInput(false);
    s_textInputSaved = true;
    s_virtualKeyboardShown = false;
}

void F_KeyboardVirtualStatus(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetBool(result, s_virtualKeyboardShown); }

void F_KeyboardVirtualHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, 0.0); }

void F_KeyboardVirtualSetPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t x = Arg_GetInt32(args, 0);
    const int32_t y = Arg_GetInt32(args, 1);
    // Until the first hide the position is dropped, not kept for later.
    if (s_textInputSaved) PlatformInput_SetCompositionPosition(x, y);
}

// The clear calls take the messages already waiting first, so that a key
// released before the call is not reported after it.
void F_KeyboardClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t key = Arg_GetInt32(args, 0);
    Window_PumpMessages();
    IO_ClearKey(key);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t button = Arg_GetInt32(args, 0);
    Window_PumpMessages();
    // -1 clears every button from 1 to kInputButtonCount on device 0; any other number goes on as
    // given.
    if (button != -1) {
        IO_ClearMouseButton(button, 0);
        return;
    }
    for (int32_t b = 1; b <= kInputButtonCount; ++b) IO_ClearMouseButton(b, 0);
}

void F_IoClear(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    Window_PumpMessages();
    IO_Clear();
}

void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The argument is read only when one was passed; a call without it leaves the flag as it was.
    if (argc > 0) s_doubleClickEnabled = Arg_GetBool(args, 0);
}

// The call is accepted so that scripts using it still run, but it does nothing and leaves result
// as it was.
void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// ---- file dialogs ----------------------------------------------------------

// The longest start name the dialogs take, as their 260-byte path buffer.
constexpr size_t kDialogNameMax = 259;

// "name|pattern|name|pattern": the picker's (name, patterns) entries.
std::vector<std::pair<std::string, std::string>> FilterEntries(const std::string& filter)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // "Text|*.txt|All|*.*" gives ("Text", "*.txt") and ("All", "*.*"). An empty filter gives no
    // entries.
    for (size_t at = 0; at < filter.size();) {
        const size_t bar = filter.find('|', at);
        // A last name without a pattern is dropped: "a|b|c" yields only ("a", "b").
        if (bar == std::string::npos) break;
        // The last pattern has no closing bar; find then returns npos and min brings it back to
        // the string's end. The step past end below then leaves the loop.
        const size_t end = std::min(filter.find('|', bar + 1), filter.size());
        entries.emplace_back(filter.substr(at, bar - at), filter.substr(bar + 1, end - bar - 1));
        at = end + 1;
    }
    return entries;
}

// The save dialog's extension for a name typed without one: what follows
// the first "." after the first "|", up to the end of that pattern.
std::string DefaultExtension(const std::string& filter)
{
    const size_t bar = filter.find('|');
    // Without a bar, dot takes over npos from bar, so the single test below covers both a missing
    // bar and a missing dot.
    const size_t dot = bar == std::string::npos ? bar : filter.find('.', bar);
    if (dot == std::string::npos) return "";
    const std::string rest = filter.substr(dot + 1);
    // For "Text|*.txt;*.md" rest is "txt;*.md", cut at the ";" to "txt". With no separator left,
    // find_first_of returns npos and the whole rest is kept.
    return rest.substr(0, rest.find_first_of("|;"));
}

std::string StartPath(const char* directory, const char* name)
{
    // Only the name is cut to the limit; the directory is joined at its full length.
    const std::string file = std::string(name).substr(0, kDialogNameMax);
    // This must come before back() below, which is undefined on an empty string.
    if (*directory == '\0') return file;
    const std::string folder = directory;
    // Both "data" and "data/" with "a.txt" give "data/a.txt".
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

// The scripted stand-in answers when there is one, else the desktop's
// picker; "" when cancelled or when neither can be had.
std::string AskForPath(const PlatformFileDialog& request)
{
    bool ok = false;
    std::string path;
    // The scripted answer is asked for first, so it also serves a headless run.
    if (Dialog_TakeScriptedAnswer(&ok, &path)) return ok ? path : "";
    // A negative value means no picker could be had, which is logged; 1 means a path was picked.
    // Any other value returns "" without a message.
    const int picked = g_Headless ? -1 : PlatformFileDialog_Pick(request, &path);
    if (picked < 0) g_DebugConsole.Output("File dialog cancelled: no file picker can be shown here\n");
    return picked == 1 ? path : "";
}

// The path the player picks is returned, never opened here; the file
// functions may then use it outside the save area (read after an open
// dialog, write after a save dialog).
std::string PickFile(bool save, const char* filter, const char* name, const char* directory, const char* title)
{
    PlatformFileDialog request;
    request.save = save;
    request.title = title;
    request.startPath = StartPath(directory, name);
    request.filters = FilterEntries(filter);
    char current[4096];
    // The working directory is noted before the dialog and put back after it, because relative
    // paths opened later depend on it. If getcwd fails, for instance because the path does not fit
    // the buffer, no return is tried.
    const bool remembered = getcwd(current, sizeof current) != nullptr;
    std::string path = AskForPath(request);
    if (remembered && chdir(current) != 0) g_DebugConsole.Output("File dialog: cannot return to %s\n", current);
    // A cancelled dialog must leave here: further down, an extension would turn "" into a name
    // such as ".txt", and that would join the allowed paths.
    if (path.empty()) return path;
    const std::string extension = save ? DefaultExtension(filter) : "";
    // With default extension "txt", a typed "notes" becomes "notes.txt" while "notes.md" is kept.
    // This has to precede the next call, so that the path allowed is the same one the script
    // receives.
    if (!extension.empty() && *File_GetExtension(File_GetName(path.c_str())) == '\0') path += "." + extension;
    LoadSave_AddAllowedPath(save ? &g_AllowedWritePaths : &g_AllowedReadPaths, path.c_str(), false);
    return path;
}

template <bool kSave, bool kExt> void F_GetFilename(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    // The two-argument forms have no directory or title, so args 2 and 3 are read only in the _ext
    // forms.
    const char* directory = kExt ? Arg_GetString(args, 2) : "";
    const char* title = kExt ? Arg_GetString(args, 3) : "";
    // Null texts become "" because PickFile and its helpers build strings from these pointers and
    // read their first character, neither of which works on null.
    const std::string path = PickFile(kSave, filter != nullptr ? filter : "", name != nullptr ? name : "", directory != nullptr ? directory : "",
                                      title != nullptr ? title : "");
    Value_SetStringCopy(&result, path.c_str());
    IO_Clear();
}

// The table is read from "hiscore.dat" by the first high-score call;
// highscore_clear counts as that read.
bool s_highScoresLoaded = false;

void LoadHighScoresOnce()
{
    if (s_highScoresLoaded) return;
    // Set before loading, so the file is tried once whatever comes of it.
    s_highScoresLoaded = true;
    HighScore_Load();
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    // Marking the table as loaded keeps a later call from reading the file back over the cleared
    // table.
    s_highScoresLoaded = true;
    HighScore_Clear();
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The saved scores have to be in place before the new one joins them.
    LoadHighScoresOnce();
    HighScore_Add(Arg_GetString(args, 0), Arg_GetInt32(args, 1));
}

// Scripts number the places 1 to 10; any other number names no place.
int32_t PlaceIndex(const RValue* args)
{
    const int32_t place = Arg_GetInt32(args, 0);
    // Place 3 becomes index 2; 0 and 11 both become -1, which the callers hand on to the
    // HighScore_ getters.
    return place >= 1 && place <= kHighScoreCount ? place - 1 : -1;
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadHighScoresOnce();
    Result_SetReal(result, HighScore_GetScore(PlaceIndex(args)));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadHighScoresOnce();
    const char* name = nullptr;
    // name starts as null, so a place for which no name is filled in reads as "".
    HighScore_GetName(&name, PlaceIndex(args));
    Value_SetStringCopy(&result, name != nullptr ? name : "");
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadHighScoresOnce();
    const int32_t x1 = Arg_GetInt32(args, 0);
    const int32_t y1 = Arg_GetInt32(args, 1);
    const int32_t x2 = Arg_GetInt32(args, 2);
    // In 64 bits: the corners may lie anywhere an int32 reaches.
    const int64_t step = (int64_t(Arg_GetInt32(args, 3)) - y1) / kHighScoreCount;
    // The height is split into kHighScoreCount equal steps, rounded toward zero. With ten places,
    // y1 = 100 and y2 = 300 the step is 20, so rows start at 100, 120 and so on to 280, the last
    // one a step above y2.
    for (int32_t i = 0; i < kHighScoreCount; ++i) {
        const float y = float(y1 + i * step);
        const char* name = nullptr;
        HighScore_GetName(&name, i);
        GR_Text_Draw(float(x1), y, name != nullptr ? name : "", -1, -1);
        // The longest int32, "-2147483648", needs 11 characters and the terminator, so 16 bytes
        // hold any score.
        char score[16];
        std::snprintf(score, sizeof score, "%d", HighScore_GetScore(i));
        // Taking the text's width off x2 makes the scores end at x2, while the names start at x1.
        GR_Text_Draw(float(x2 - GR_Text_Width(score, -1, -1, 0)), y, score, -1, -1);
    }
}

// Template handlers appear once for each variant, and this is where their input table or dialog
// form is chosen.
const BuiltinRow kInteractionBuiltins[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_message_async", F_ShowMessageAsync, 1},
    {"show_question_async", F_ShowQuestionAsync, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1},
    {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"get_integer", F_GetModal<true>, 2},
    {"get_integer_async", F_GetAsync, 2},
    {"get_string", F_GetModal<false>, 2},
    {"get_string_async", F_GetAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_GetFilename<false, false>, 2},
    {"get_save_filename", F_GetFilename<true, false>, 2},
    {"get_open_filename_ext", F_GetFilename<false, true>, 4},
    {"get_save_filename_ext", F_GetFilename<true, true>, 4},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck<IO_KeyDown>, 1},
    {"keyboard_check_pressed", F_KeyboardCheck<IO_KeyPressed>, 1},
    {"keyboard_check_released", F_KeyboardCheck<IO_KeyReleased>, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheck<IO_MouseButtonDown>, 1},
    {"mouse_check_button_pressed", F_MouseCheck<IO_MouseButtonPressed>, 1},
    {"mouse_check_button_released", F_MouseCheck<IO_MouseButtonReleased>, 1},
    {"mouse_wheel_up", F_MouseWheel<IO_WheelUp>, 0},
    {"mouse_wheel_down", F_MouseWheel<IO_WheelDown>, 0},
    {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
    {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
    {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0},
    {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0},
    {"keyboard_virtual_set_position", F_KeyboardVirtualSetPosition, 2},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"browser_input_capture", F_BrowserInputCapture, 1},
};

} // namespace

bool Interaction_MouseCheck(ButtonTable table, int32_t button, int32_t device)
{
    bool any = false;
    // Once any is true the table is not called again, though the loop runs to its end.
    for (int32_t b = 1; b <= kInputButtonCount; ++b) any = any || table(b, device);
    if (button == 0) return !any;
    if (button == -1) return any;
    // A single button is not range-checked here, so the table itself has to answer for odd button
    // or device numbers.
    return table(button, device);
}

void Interaction_InitFunctions()
{
    // The dialogs above read this caption back through Window_GetCaption and use it as their
    // title.
    Window_SetCaption(GeneralInfo_GetDisplayName());
    Function_AddRows(kInteractionBuiltins);
    Gesture_InitFunctions();
}
