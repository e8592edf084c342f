// The Log window: the log text and a one-line script console with Tab
// completion over built-in, variable, object and string names and Up/Down
// recall. Everything the console prints goes to the engine console and so
// back into the log text.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_NumberText.h"
#include "code/Code_Property.h"
#include "code/Code_VariableAccess.h"
#include "code/Code_VariableSlots.h"
#include "code/vm/VM_Disasm.h"
#include "debug/DebugConsole.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlay_Windows.h"
#include "debug/DebugViews.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_BuiltIn.h"

// One entered command of the console's history.
class LogText : public DBGControl {
public:
    // Copies the line because SplitWords later writes zeros into the input buffer it came from;
    // the destructor frees that copy.
    explicit LogText(const char* line) : DBGControl(0), text(MemoryManager_StrDup(line)) {}
    ~LogText() override { MEM_FREE(text); }
    char* text;
};

namespace {

constexpr int32_t kInputSize = 1024;
// Stays null until DebugConsole_SetAssetLookup is called; while it is null, WordValue skips the
// asset step and goes on to booleans, numbers and strings.
DebugAssetLookup s_assetLookup = nullptr;

// The cast matters: std::isspace is undefined for a negative value, which a plain char holding a
// UTF-8 byte can be.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The word before the cursor: after the last white space before it.
int32_t WordStart(const char* buffer, int32_t cursor)
{
    // With "show ba" and the cursor at 7 this stops at 5, so the word is "ba". A cursor just after
    // white space is returned unchanged, which gives a word of length 0.
    int32_t start = cursor;
    while (start > 0 && !IsSpace(buffer[start - 1])) --start;
    return start;
}

// The word points into the input line and is not terminated at its end, hence the explicit length.
// The bound is written as a sum because n - length would wrap round for a name shorter than the
// word.
bool Contains(const char* name, const char* word, int32_t length)
{
    const size_t n = std::strlen(name);
    for (size_t i = 0; i + size_t(length) <= n; ++i) {
        if (std::strncmp(name + i, word, size_t(length)) == 0) return true;
    }
    return false;
}

// Accepts text without a space, line break or '@', so a candidate taken from the string table
// stays one word once it is inserted.
bool PlainString(const char* text) { return std::strpbrk(text, " \r\n@") == nullptr; }

// Words cut out of the line in place at white space; at most `most`.
int32_t SplitWords(char* line, char** words, int32_t most)
{
    // The words point into the line itself, so the line has to outlive them and is no longer one
    // string afterwards. For "a  b" the result is 2, with a zero written over the first of the two
    // spaces.
    int32_t count = 0;
    char* p = line;
    while (*p != 0 && count < most) {
        while (*p != 0 && IsSpace(*p)) ++p;
        if (*p == 0) break;
        words[count++] = p;
        while (*p != 0 && !IsSpace(*p)) ++p;
        if (*p != 0) *p++ = 0;
    }
    return count;
}

// A console word as a value: quoted text, global, an asset, a boolean, a
// number, else the word as a string.
void WordValue(const char* word, RValue* out)
{
    const size_t length = std::strlen(word);
    // The last character is dropped without being looked at, as the closing quote. A two-character
    // word of quotes gives an empty string.
    if (word[0] == '"') {
        // A lone quote has nothing between it and the dropped last character.
        std::string text = length >= 2 ? std::string(word + 1, length - 2) : std::string();
        return Value_InitStringCopy(out, text.c_str());
    }
    if (std::strcmp(word, "global") == 0) return Value_InitObject(out, g_GlobalObject);
    // The order decides what a word means: an asset called "true" is found before the boolean, and
    // "12" becomes a number because the string case comes last.
    Value_InitUndefined(out);
    if (s_assetLookup != nullptr && s_assetLookup(word, out)) return;
    double number = 0;
    if (std::strcmp(word, "true") == 0 || std::strcmp(word, "false") == 0) return Value_InitBool(out, word[0] == 't');
    if (String_ParseNumber(word, &number)) return Value_InitReal(out, number);
    Value_InitStringCopy(out, word);
}

void PrintValue(const RValue* value)
{
    char text[1024];
    DebugViews_ValueText(value, text, sizeof text);
    g_OutputConsole.Output("%s\n", text);
}

void PrintException(const RValue& exception)
{
    RValue member;
    Value_InitUndefined(&member);
    CValueRelease release(&member, 1);
    // An exception whose value is not an object has no message member to read, so it gets a fixed
    // line instead.
    ZBObjectBase* object = Value_Kind(&exception) == VALUE_OBJECT ? exception.obj : nullptr;
    if (object == nullptr) {
        g_OutputConsole.Output("ERROR : unhandled exception\n");
        return;
    }
    Variable_GetOnObject(object, Variable_FindOrAddSlot("message"), ARRAY_INDEX_NONE, &member, false, false);
    char text[1024];
    DebugViews_ValueText(&member, text, sizeof text);
    g_OutputConsole.Output("ERROR : %s\n", text);
    // The same value is used again for the stack trace, so the message is freed and the value
    // reset first; the guard above then releases whatever it holds at the end.
    Value_Free(&member);
    Value_InitUndefined(&member);
    Variable_GetOnObject(object, Variable_FindOrAddSlot("stacktrace"), ARRAY_INDEX_NONE, &member, false, false);
    for (int32_t i = 0; i < Array_GetLength(&member); ++i) {
        if (const RValue* line = Array_ElementForRead(&member, i)) {
            DebugViews_ValueText(line, text, sizeof text);
            g_OutputConsole.Output("%s\n", text);
        }
    }
}

void RunCallable(int32_t callable, int32_t count, char** words, bool quiet)
{
    // The script is run through the built-in script_execute, which takes the callable as its first
    // argument. If that function cannot be found, the command ends without output.
    const int32_t executor = Function_Find("script_execute");
    BuiltinHandler handler = nullptr;
    if (!Function_GetInfo(executor, nullptr, &handler, nullptr)) return;
    RValue* args = static_cast<RValue*>(MEM_ALLOC(sizeof(RValue) * size_t(count)));
    // The id takes the place of the command word, so the count stays the same: "scr 1 2" has count
    // 3 and passes the id, 1 and 2.
    Value_InitReal(&args[0], callable);
    for (int32_t i = 1; i < count; ++i) WordValue(words[i], &args[i]);
    CValueRelease releaseArgs(args, count);
    RValue result;
    Value_InitUndefined(&result);
    CValueRelease releaseResult(&result, 1);
    CInstance* global = static_cast<CInstance*>(g_GlobalObject);
    try {
        // The global object stands in for both instances, as a console command has none of its
        // own. A ZBQNLException is printed here and goes no further, so a failing script does not
        // unwind through the ImGui frame being built.
        Function_CallHandler(handler, -1, result, global, global, count, args);
        if (!quiet) PrintValue(&result);
    } catch (const ZBQNLException& exception) {
        PrintException(exception.Value());
    }
    MEM_FREE(args);
}

} // namespace

void DebugConsole_SetAssetLookup(DebugAssetLookup lookup) { s_assetLookup = lookup; }

// Needs at least one word. A script name wins over a built-in variable of the same name; for a
// variable the value is read and printed, and further words are ignored.
void DebugOverlay_RunCommand(int32_t count, char** words, bool quiet)
{
    int32_t callable = -1;
    if (!Script_FindIdByName(words[0], &callable)) {
        const int32_t variable = Variable_BuiltIn_Find(words[0]);
        if (variable < 0) {
            g_OutputConsole.Output("ERROR : unknown command \"%s\"\n", words[0]);
            return;
        }
        RValue value;
        Value_InitUndefined(&value);
        CValueRelease release(&value, 1);
        Variable_BuiltIn_Get(static_cast<CInstance*>(g_GlobalObject), variable, ARRAY_INDEX_NONE, &value);
        if (!quiet) PrintValue(&value);
        return;
    }
    RunCallable(callable, count, words, quiet);
}

// Names beginning with the word first; shorter first; then byte order.
void DebugConsole_SortCandidates(const char** names, int32_t count, const char* word)
{
    const size_t length = std::strlen(word);
    // For the word "str" the order is string, string_length, is_string: the last is shorter than
    // the second but does not begin with the word. Equal names compare false both ways, as
    // std::sort requires.
    std::sort(names, names + count, [&](const char* a, const char* b) {
        const bool pa = std::strncmp(a, word, length) == 0, pb = std::strncmp(b, word, length) == 0;
        if (pa != pb) return pa;
        const size_t la = std::strlen(a), lb = std::strlen(b);
        if (la != lb) return la < lb;
        return std::strcmp(a, b) < 0;
    });
}

QNLogWindow::QNLogWindow() : QNDebugWindowBase("Log", kOverlayLog) {}

void QNLogWindow::RebuildCandidates(const char* word, int32_t length)
{
    candidateCount = 0;
    // Keeps the pointer, not a copy, so the names must outlive the list. Names that are null or do
    // not contain the word are dropped. The array starts at 64 entries and doubles when full, and
    // it is kept between rebuilds.
    auto add = [&](const char* name) {
        if (name == nullptr || !Contains(name, word, length)) return;
        if (candidateCount == candidateCapacity) {
            candidateCapacity = candidateCapacity > 0 ? candidateCapacity * 2 : 64;
            candidates = static_cast<const char**>(MEM_REALLOC(candidates, sizeof(const char*) * size_t(candidateCapacity)));
        }
        candidates[candidateCount++] = name;
    };
    const char* name = nullptr;
    for (int32_t i = 0; Function_GetInfo(i, &name, nullptr, nullptr); ++i) {
        // Functions with '@' as their first or second character, and those with an empty name, are
        // not offered.
        if (name != nullptr && name[0] != '@' && name[0] != 0 && name[1] != '@') add(name);
    }
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) add(g_BuiltinVariables[i].name);
    for (int32_t i = 0; i < Object_Count(); ++i) add(Object_GetName(i));
    // Marks where the function, variable and object names end. Strings are checked against that
    // part alone, so a string equal to an object name is not listed twice, while the strings are
    // not compared with one another.
    const int32_t fromTables = candidateCount;
    for (int32_t i = 0; i < g_VMStringTableCount; ++i) {
        if (g_VMStringTable[i] == nullptr) continue;
        const char* text = reinterpret_cast<const char*>(g_VMStringTable[i] + 4);
        if (!PlainString(text)) continue;
        bool known = false;
        for (int32_t k = 0; k < fromTables && !known; ++k) known = std::strcmp(candidates[k], text) == 0;
        if (!known) add(text);
    }
    // The sort measures its word with strlen, so it needs a terminated copy; the word in the input
    // line runs on into whatever follows the cursor.
    char prefix[kInputSize];
    std::snprintf(prefix, sizeof prefix, "%.*s", length, word);
    DebugConsole_SortCandidates(candidates, candidateCount, prefix);
}

// Reached from Tab and, while the popup is open, from Always. Words under two characters are
// ignored, and so is a word as long as the last one looked up unless lastWordLength has been
// reset.
void QNLogWindow::Complete(ImGuiInputTextCallbackData* data)
{
    const int32_t start = WordStart(data->Buf, data->CursorPos);
    const int32_t length = data->CursorPos - start;
    if (length < 2 || length == lastWordLength) return;
    lastWordLength = length;
    RebuildCandidates(data->Buf + start, length);
    if (candidateCount == 0) return;
    popupOpen = true;
    highlighted = 0;
    // A newly opened ImGui window takes the focus, so the next Draw has to hand the keyboard back
    // to the input line. The flag survives until then because Draw clears it before the input
    // line, and so this callback, runs.
    focusInput = true;
}

void QNLogWindow::History(ImGuiInputTextCallbackData* data)
{
    const bool up = data->EventKey == ImGuiKey_UpArrow;
    if (popupOpen) {
        // Both directions wrap: with 5 candidates, Up from 0 goes to 4 and Down from 4 goes to 0.
        if (candidateCount > 0) highlighted = up ? (highlighted <= 0 ? candidateCount - 1 : highlighted - 1) : (highlighted + 1) % candidateCount;
        scrollToChoice = true;
        return;
    }
    if (historyFirst == nullptr) return;
    // With no cursor, Up starts at the newest entry and Down at the oldest. Stepping past either
    // end wraps to the other, so after the null check above the cursor is set whenever its text is
    // used below.
    if (up) historyCursor = static_cast<LogText*>(historyCursor == nullptr || historyCursor == historyFirst ? historyLast : historyCursor->prev);
    else historyCursor = static_cast<LogText*>(historyCursor == nullptr || historyCursor == historyLast ? historyFirst : historyCursor->next);
    // The edit goes through the callback data because ImGui works on its own copy of the text
    // while the field is active; writing to input directly would be lost.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, historyCursor->text);
}

void QNLogWindow::Always(ImGuiInputTextCallbackData* data)
{
    if (!popupOpen) return;
    if (chosen == -1) {
        // Clearing the remembered length gets Complete past its same-length test, so the list
        // follows the word while the popup is open and nothing has been chosen.
        lastWordLength = -1;
        return Complete(data);
    }
    if (chosen < candidateCount) {
        // Replaces just the part of the word before the cursor. With "show ba" and the cursor at
        // its end, characters 5 and 6 go and the chosen name is put in at 5.
        const int32_t start = WordStart(data->Buf, data->CursorPos);
        data->DeleteChars(start, data->CursorPos - start);
        data->InsertChars(start, candidates[chosen]);
    }
    popupOpen = false;
    chosen = highlighted = -1;
}

void QNLogWindow::Enter()
{
    // With the popup open, Enter picks a name and runs nothing. The text is changed later by
    // Always, which sees that chosen is no longer -1.
    if (popupOpen) {
        chosen = highlighted;
        return;
    }
    scrollToBottom = true;
    // Has to come before SplitWords, which cuts input apart.
    auto* entry = new LogText(input);
    // Half the buffer size is enough: 1024 bytes hold 1023 characters and a zero, at most 512
    // one-letter words with 511 separators.
    char* words[kInputSize / 2];
    const int32_t count = SplitWords(input, words, kInputSize / 2);
    if (count > 0) {
        entry->prev = historyLast;
        if (historyLast != nullptr) historyLast->next = entry;
        else historyFirst = entry;
        historyLast = entry;
        g_OutputConsole.Output(">%s\n", entry->text);
        DebugOverlay_RunCommand(count, words, false);
    } else {
        // A blank line was never linked into the history, so it is deleted here.
        delete entry;
    }
    input[0] = 0;
    focusInput = true;
    historyCursor = nullptr;
    popupOpen = false;
    highlighted = -1;
}

namespace {

int ConsoleCallback(ImGuiInputTextCallbackData* data)
{
    auto* window = static_cast<QNLogWindow*>(data->UserData);
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion: window->Complete(data); break;
    case ImGuiInputTextFlags_CallbackHistory: window->History(data); break;
    case ImGuiInputTextFlags_CallbackAlways: window->Always(data); break;
    default: break;
    }
    return 0;
}

} // namespace

void QNLogWindow::Popup(float x, float y, float width, float height, bool consoleFocused)
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    ImGui::Begin("input_popup", nullptr, flags);
    ImGui::PushAllowKeyboardFocus(false);
    for (int32_t i = 0; i < candidateCount; ++i) {
        const bool isHighlighted = i == highlighted;
        if (isHighlighted) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
        ImGui::PushID(i);
        // A click just records the index; Always puts the name into the line.
        if (ImGui::Selectable(candidates[i], isHighlighted)) chosen = i;
        ImGui::PopID();
        if (isHighlighted) {
            if (scrollToChoice) ImGui::SetScrollHereY(0.5f);
            scrollToChoice = false;
            ImGui::PopStyleColor();
        }
    }
    // Has to be asked before End, while the popup is still the current window. The popup stays
    // open while either it or the console has the focus, so clicking a candidate does not close it
    // before the choice is taken.
    const bool popupFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::PopAllowKeyboardFocus();
    ImGui::End();
    ImGui::PopStyleVar();
    if (!consoleFocused && !popupFocused) popupOpen = false;
}

void QNLogWindow::Draw()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    const bool shown = ImGui::Begin("console", &open);
    ImVec2 popupPos(0, 0), popupSize(0, 0);
    if (shown) {
        DebugOverlay_LockLog();
        const ImGuiStyle& style = ImGui::GetStyle();
        // A negative height leaves that much free at the bottom, here for the separator and the
        // input line.
        ImGui::BeginChild("scrolling", ImVec2(0, -(ImGui::GetFrameHeightWithSpacing() + style.ItemSpacing.y)));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        ImGui::TextUnformatted(DebugOverlay_LogText());
        if (scrollToBottom) ImGui::SetScrollHereY(1.0f);
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::Separator();
        if (ImGui::IsWindowAppearing() || focusInput) ImGui::SetKeyboardFocusHere(0);
        focusInput = false;
        ImGui::PushItemWidth(-12 * style.ItemSpacing.x);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory |
                                    ImGuiInputTextFlags_CallbackAlways;
        if (popupOpen) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
        // A command runs inside this call, between DebugOverlay_LockLog and
        // DebugOverlay_UnlockLog, so whatever it prints is written with the log lock held.
        if (ImGui::InputText("##Console", input, kInputSize, flags, &ConsoleCallback, this)) Enter();
        // ImGui calls the input callback just for an active field. After a choice the focus has to
        // go back to the line, or Always would not run to insert the name.
        if (chosen != -1) ImGui::SetKeyboardFocusHere(-1);
        popupPos = ImGui::GetItemRectMin();
        const ImVec2 inputSize = ImGui::GetItemRectSize();
        // Requires that no item is active: an active field keeps its own copy of the text, so
        // emptying input would have no effect on it.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(0) &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
            popupOpen = false;
            chosen = highlighted = -1;
            input[0] = 0;
            ImGui::SetKeyboardFocusHere(-1);
        }
        popupSize = ImVec2(inputSize.x - 60, 4 * ImGui::GetFrameHeightWithSpacing());
        popupPos.y += inputSize.y;
        ImGui::PopItemWidth();
        ImGui::SameLine();
        if (ImGui::Button("Clear")) DebugOverlay_ClearLog();
        ImGui::SameLine();
        if (ImGui::Button("Copy")) ImGui::LogToClipboard();
        DebugOverlay_UnlockLog();
    }
    TrackCollapsed();
    const bool consoleFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::End();
    // Drawn after End, as a window of its own, and only if the console was shown, since position
    // and size are otherwise still zero.
    if (popupOpen && shown) Popup(popupPos.x, popupPos.y, popupSize.x, popupSize.y, consoleFocused);
}
