/*
 * Keeps two dialog slots and draws the open ones as Dear ImGui windows from the overlay's build
 * callback. Opening a slot fills its buffers and installs the overlay; a button or key then marks
 * the slot closed and leaves a status behind, while the typed text stays in the buffers. The
 * opener collects status and text together by polling WindowDialog_TakeAnswer, which empties the
 * slot and drops the overlay if no other dialog is open.
 */
#include "debug/InputQuery_Window.h"

#include <imgui.h>

#include <cstring>

#include "graphics_api/GraphicsDevice.h"
#include "linux/window/PlatformInteraction.h"
#include "linux/window/PlatformOverlay.h"
#include "platform/RunState.h"

namespace {

constexpr size_t kBufferSize = 8194;

struct WindowDialog {
    WindowDialogKind kind = kWindowDialogMessage;
    std::string caption;
    std::string prompt;
    bool open = false;
    bool focusPending = false;
    // -1 unanswered, else the answer's status.
    int32_t status = -1;
    char answer[kBufferSize] = {};
    char password[kBufferSize] = {};
};

// Slot 0 the asynchronous dialog, slot 1 the modal one.
WindowDialog s_dialogs[2];

void WipeField(char* buffer)
{
    volatile char* p = buffer;
    for (size_t i = 0; i < kBufferSize; ++i) p[i] = 0;
}

void CopyIn(char* buffer, const char* text)
{
    WipeField(buffer);
    // The last byte is left alone, and the wipe before made it zero, so a text of 8193 characters
    // or more still ends properly; strncpy alone adds no end in that case.
    std::strncpy(buffer, text != nullptr ? text : "", kBufferSize - 1);
}

bool AnyOpen() { return s_dialogs[0].open || s_dialogs[1].open; }

// The overlay shows and takes input while any dialog is open.
void UpdateOverlay()
{
    PlatformOverlay_TakeInput(AnyOpen());
    GraphicsDevice_SetOverlay(AnyOpen() ? WindowDialog_Build : nullptr);
}

void Close(WindowDialog& d, int32_t status)
{
    // The overlay is not updated here, since this runs inside its build callback; taking the
    // answer does that.
    d.status = status;
    d.open = false;
}

// The false turns off key repeat, so a key still held down from one dialog does not answer the
// next.
bool Pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

void Buttons(WindowDialog& d, const char* yes, const char* no)
{
    if (ImGui::Button(yes)) Close(d, 1);
    if (no == nullptr) return;
    ImGui::SameLine();
    if (ImGui::Button(no)) Close(d, 0);
}

// Long prompts wrap at a fixed width; the dialog grows down to fit them.
void Prompt(const std::string& text)
{
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

void TextField(const char* label, char* buffer, ImGuiInputTextFlags flags)
{
    ImGui::TextUnformatted(label);
    ImGui::SameLine(90);
    ImGui::InputText((std::string("##") + label).c_str(), buffer, kBufferSize, flags);
}

void Widgets(WindowDialog& d, bool focused)
{
    const bool typed = d.kind == kWindowDialogInput || d.kind == kWindowDialogLogin;
    // Applies to the next widget that can take focus, so it must come before the fields. It is
    // asked for once per opening; otherwise the focus would be pulled back in each frame.
    if (d.focusPending && typed) ImGui::SetKeyboardFocusHere();
    d.focusPending = false;
    switch (d.kind) {
    case kWindowDialogInput:
        Prompt(d.prompt);
        // Typing replaces the default answer, as in a system dialog.
        ImGui::InputText("##answer", d.answer, kBufferSize, ImGuiInputTextFlags_AutoSelectAll);
        Buttons(d, "OK", "Cancel");
        break;
    case kWindowDialogQuestion:
        Prompt(d.prompt);
        Buttons(d, "Yes", "No");
        break;
    case kWindowDialogMessage:
        Prompt(d.prompt);
        Buttons(d, "OK", nullptr);
        break;
    case kWindowDialogLogin:
        TextField("Username", d.answer, 0);
        TextField("Password", d.password, ImGuiInputTextFlags_Password);
        Buttons(d, "OK", "Cancel");
        break;
    }
    // Enter answers as OK or Yes, Escape as Cancel or No, for the dialog
    // on top only.
    if (!d.open || !focused) return;
    if (Pressed(ImGuiKey_Enter) || Pressed(ImGuiKey_KeyPadEnter))
        Close(d, 1);
    else if (d.kind != kWindowDialogMessage && Pressed(ImGuiKey_Escape))
        Close(d, 0);
}

void BuildOne(int slot, bool onTop)
{
    WindowDialog& d = s_dialogs[slot];
    if (!d.open) return;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(240, 0), ImVec2(io.DisplaySize.x * 0.9f, io.DisplaySize.y * 0.9f));
    if (onTop) ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings;
    // ImGui takes the identity from the part after "###", so the window stays the same one
    // whatever its caption, and two dialogs with equal captions stay apart.
    const std::string title = (d.caption.empty() ? std::string("Quarnel") : d.caption) + "###dialog" + std::to_string(slot);
    if (ImGui::Begin(title.c_str(), nullptr, flags)) Widgets(d, onTop);
    ImGui::End();
}

} // namespace

// The order counts: the overlay is started only when there is a desktop to draw on.
bool WindowDialog_Available() { return !g_Headless && PlatformDisplay_HasDesktop() && PlatformOverlay_Start(); }

void WindowDialog_Open(bool modal, WindowDialogKind kind, const char* caption, const char* prompt, const char* startText)
{
    WindowDialog& d = s_dialogs[modal ? 1 : 0];
    d.kind = kind;
    d.caption = caption != nullptr ? caption : "";
    d.prompt = prompt != nullptr ? prompt : "";
    d.open = true;
    d.focusPending = true;
    d.status = -1;
    CopyIn(d.answer, kind == kWindowDialogLogin ? prompt : startText);
    CopyIn(d.password, kind == kWindowDialogLogin ? startText : "");
    UpdateOverlay();
}

int32_t WindowDialog_TakeAnswer(bool modal, std::string* answer)
{
    WindowDialog& d = s_dialogs[modal ? 1 : 0];
    // Also covers a slot that was never opened or was closed unanswered.
    if (d.status < 0) return -1;
    const int32_t status = d.status;
    // Resetting the status hands the answer out once. The text is copied before the buffers are
    // wiped.
    d.status = -1;
    *answer = status == 1 ? d.answer : "";
    if (status == 1 && d.kind == kWindowDialogLogin) *answer = *answer + "#" + d.password;
    WipeField(d.answer);
    WipeField(d.password);
    UpdateOverlay();
    return status;
}

void WindowDialog_Close(bool modal)
{
    WindowDialog& d = s_dialogs[modal ? 1 : 0];
    d.open = false;
    d.status = -1;
    WipeField(d.answer);
    WipeField(d.password);
    UpdateOverlay();
}

void WindowDialog_Build()
{
    // A modal dialog stands alone in front of a blank window: the frame
    // behind it does not step.
    if (s_dialogs[1].open) ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, IM_COL32(0, 0, 0, 255));
    // While the modal dialog is open, this one is drawn beneath it and gets neither focus nor the
    // answer keys.
    BuildOne(0, !s_dialogs[1].open);
    BuildOne(1, true);
}
