// The dialogs of the game window, driven through the UI's own input: what
// the player types and the keys that answer.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "debug/InputQuery_Window.h"

namespace {

// Gives each test its own ImGui context with no platform backend. The dialogs' state outlives the
// context, so TearDown closes both of them before the next test.
class WindowDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        // With no backend to fill them in, the display size and frame time are set by hand,
        // because NewFrame asserts on an unset display. The null IniFilename keeps ImGui from
        // reading or writing a settings file.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Called for its side effect of building the font atlas, which NewFrame requires. The
        // pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // Maps each key to itself, so that Frame can index KeysDown directly with an ImGuiKey. A
        // test that uses another key must add it here.
        for (ImGuiKey key : {ImGuiKey_Enter, ImGuiKey_Escape, ImGuiKey_KeyPadEnter, ImGuiKey_Tab, ImGuiKey_Backspace}) io.KeyMap[key] = key;
    }
    void TearDown() override
    {
        for (bool modal : {false, true}) WindowDialog_Close(modal);
        ImGui::DestroyContext();
    }
    // One UI frame with the given text typed and the key held.
    static void Frame(const char* typed = "", ImGuiKey key = ImGuiKey_COUNT)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(typed);
        // Clearing the whole array releases the key of the previous frame. ImGui reports a press
        // when a key goes from up to down, so pressing the same key twice needs a frame without it
        // in between.
        for (bool& down : io.KeysDown) down = false;
        if (key != ImGuiKey_COUNT) io.KeysDown[key] = true;
        ImGui::NewFrame();
        WindowDialog_Build();
        ImGui::Render();
    }
    // Opens the dialog, lets it take focus, types, then presses the key.
    static int32_t Answer(bool modal, WindowDialogKind kind, const char* prompt, const char* start, const char* typed, ImGuiKey key,
                          std::string* answer)
    {
        WindowDialog_Open(modal, kind, "Caption", prompt, start);
        Frame();
        Frame();
        Frame(typed);
        // The key comes a frame after the text, so the field already holds the text when the
        // dialog is answered.
        Frame("", key);
        Frame();
        // The status is -1 while the dialog is open, 0 when cancelled and 1 when confirmed.
        return WindowDialog_TakeAnswer(modal, answer);
    }
};

struct AnswerCase {
    const char* name;
    WindowDialogKind kind;
    const char* prompt;
    const char* start;
    const char* typed;
    ImGuiKey key;
    int32_t status;
    const char* answer;
};

TEST_F(WindowDialogTest, EnterAnswersAndEscapeCancelsWithWhatThePlayerTyped)
{
    // A login takes the user name from prompt and the password from start, and answers with both
    // joined by '#'. In the first case the typed text replaces the default: appending would give
    // "312.5".
    const AnswerCase cases[] = {
        {"typed text replaces the default", kWindowDialogInput, "how many?", "3", "12.5", ImGuiKey_Enter, 1, "12.5"},
        {"the default kept", kWindowDialogInput, "how many?", "3", "", ImGuiKey_KeyPadEnter, 1, "3"},
        {"an input cancelled", kWindowDialogInput, "how many?", "3", "12", ImGuiKey_Escape, 0, ""},
        {"yes", kWindowDialogQuestion, "sure?", "", "", ImGuiKey_Enter, 1, ""},
        {"no", kWindowDialogQuestion, "sure?", "", "", ImGuiKey_Escape, 0, ""},
        {"a message confirmed", kWindowDialogMessage, "hello", "", "", ImGuiKey_Enter, 1, ""},
        {"a login with its name and password", kWindowDialogLogin, "ab", "secret", "", ImGuiKey_Enter, 1, "ab#secret"},
        {"a login cancelled", kWindowDialogLogin, "ab", "secret", "", ImGuiKey_Escape, 0, ""},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A preset text shows that a cancelled dialog really writes an empty answer and does not
        // just leave the string alone.
        std::string answer = "unset";
        EXPECT_EQ(Answer(false, c.kind, c.prompt, c.start, c.typed, c.key, &answer), c.status);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(WindowDialogTest, AMessageIsNotCancelledByEscapeAndStaysOpenUntilAnswered)
{
    std::string answer;
    // Escape leaves a message pending, so the status is -1 and not the 0 that the other kinds
    // give.
    EXPECT_EQ(Answer(false, kWindowDialogMessage, "hello", "", "", ImGuiKey_Escape, &answer), -1);
    Frame();
    EXPECT_EQ(WindowDialog_TakeAnswer(false, &answer), -1);
    Frame("", ImGuiKey_Enter);
    EXPECT_EQ(WindowDialog_TakeAnswer(false, &answer), 1);
}

// Tab moves from the user name to the password, as in a system dialog.
TEST_F(WindowDialogTest, TabMovesBetweenTheLoginFields)
{
    WindowDialog_Open(false, kWindowDialogLogin, "Login", "", "");
    Frame();
    Frame();
    Frame("ab");
    Frame("", ImGuiKey_Tab);
    Frame();
    Frame("pw");
    Frame("", ImGuiKey_Enter);
    Frame();
    std::string answer;
    EXPECT_EQ(WindowDialog_TakeAnswer(false, &answer), 1);
    EXPECT_EQ(answer, "ab#pw");
}

// The modal dialog on top takes the keys; the asynchronous one behind it
// keeps its own answer and stays open.
TEST_F(WindowDialogTest, AModalAnswerNeverReachesTheAsynchronousDialog)
{
    // The start text serves as this dialog's answer later on, so a "7" that leaked in from the
    // modal dialog would show up in the final comparison.
    WindowDialog_Open(false, kWindowDialogInput, "Caption", "later?", "async");
    Frame();
    std::string modal;
    EXPECT_EQ(Answer(true, kWindowDialogInput, "now?", "", "7", ImGuiKey_Enter, &modal), 1);
    EXPECT_EQ(modal, "7");
    std::string async;
    EXPECT_EQ(WindowDialog_TakeAnswer(false, &async), -1);
    // An idle frame separates the end of the modal dialog from the Enter meant for the one behind
    // it.
    Frame();
    Frame("", ImGuiKey_Enter);
    EXPECT_EQ(WindowDialog_TakeAnswer(false, &async), 1);
    EXPECT_EQ(async, "async");
}

} // namespace
