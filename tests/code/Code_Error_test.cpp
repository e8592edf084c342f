/*
 * Checks how an error report is worded, where it is sent and whether it ends the game. The header
 * is built from the global event, room and shader state, and global flags then decide between
 * silence, a log line, a dialog and a quit request. ConsoleCapture reads the log, and
 * ScriptedErrorDialog supplies the button presses and records what was shown. The error console
 * buffer and the stack trace guard are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptedErrorDialog.h"
#include "common/ObjectFixture.h"
#include "common/TimeLineFixture.h"
#include "object/Object_Main.h"
#include "object/TimeLine_Main.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "shader/Shader_Main.h"

namespace {

// The error state as a fresh run has it, with no dialog unless a test asks.
class ErrorReport : public testing::Test {
protected:
    // A fatal report leaves g_ErrorQuitting set, which would silence the reports of the next test,
    // so the flags are cleared each time. Event type 3, number 0 and object 0 give the "Step
    // Event0 for object obj_player" header that most expectations rely on.
    void SetUp() override
    {
        // Before the variable names exist errors are logged, never thrown.
        Variable_FreeNames();
        g_ErrorReportActive = g_ErrorPending = g_ErrorQuitting = g_ErrorOccurred = false;
        g_ErrorsAlwaysFatal = false;
        g_NoErrors = true;
        g_Headless = false;
        g_NewRoom = kNewRoomNone;
        g_QuitPosted = false;
        g_EventType = 3;
        g_EventNumber = 0;
        g_EventObject = 0;
        ObjectTable_LoadNames({"obj_player", "obj_camera"});
    }
    void TearDown() override { g_NoErrors = false; }

    // What the non-raising path logs for one report.
    static std::string Logged(const char* text, bool fatal)
    {
        // The capture has to exist before the report is made. Passing false last selects logging
        // over raising.
        ConsoleCapture capture;
        Error_Report(text, fatal, false);
        return capture.Output();
    }
};

TEST_F(ErrorReport, StepEventHeaderNamesActionEventAndObject)
{
    // The log line adds a prefix and one more line break to the text that Error_GetLastText keeps.
    EXPECT_EQ(Logged("boom", true), "ERROR!!! :: ERROR in action number 1\nof  Step Event0 for object obj_player:\nboom\n\n");
    EXPECT_EQ(std::string(Error_GetLastText()), "ERROR in action number 1\nof  Step Event0 for object obj_player:\nboom\n");
}

TEST_F(ErrorReport, HeadersByKindOfCode)
{
    TimeLineTable_LoadNames({"tl_intro", "tl_boss"});
    Room_SetNames({"rm_start", "rm_cave"});
    // The type selects the header. For 100000 the object field is a time line index and the number
    // is the step, so 1 and 30 give step 30 of tl_boss. Room and shader headers say FATAL although
    // the report is made as non-fatal. Object 9 lies beyond the two loaded names and prints as
    // "<undefined>".
    const struct {
        int32_t type, number, object, room;
        const char* shader;
        bool pixel;
        const char* expected;
    } rows[] = {
        {100000, 30, 1, 0, nullptr, false, "ERROR in action number 1\nat time step30 of time line tl_boss:\nboom\n"},
        {-2, 0, 0, 1, nullptr, false, "FATAL ERROR in Room Creation Code for room rm_cave\n\n\nboom\n\n"},
        {-1, 0, 0, 0, "sh_crt", false, "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_crt\n\n\nboom\n\n"},
        {-1, 0, 0, 0, "sh_crt", true, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_crt\n\n\nboom\n\n"},
        {8, 64, 1, 0, nullptr, false, "ERROR in action number 1\nof Draw Event for object obj_camera:\nboom\n"},
        {7, 10, 9, 0, nullptr, false, "ERROR in action number 1\nof Other Event: User Defined 0 for object <undefined>:\nboom\n"},
    };
    for (const auto& row : rows) {
        // Cleared for each row, since a report that requested a quit would leave the following
        // rows with empty output.
        g_ErrorQuitting = false;
        g_EventType = row.type;
        g_EventNumber = row.number;
        g_EventObject = row.object;
        g_RoomIndex = row.room;
        g_ShaderCompileContext = {row.shader, row.pixel};
        EXPECT_EQ(Logged("boom", false), std::string("ERROR!!! :: ") + row.expected + "\n") << row.type;
    }
    // SetUp does not reset the shader context, so it is cleared here to keep later headers free of
    // it.
    g_ShaderCompileContext = {nullptr, false};
}

TEST_F(ErrorReport, NullTextCountsAsEmpty)
{
    EXPECT_EQ(Logged(nullptr, false), "ERROR!!! :: ERROR in action number 1\nof  Step Event0 for object obj_player:\n\n\n");
}

TEST_F(ErrorReport, FatalErrorRequestsQuitAndLaterReportsStaySilent)
{
    Logged("boom", true);
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_TRUE(g_ErrorQuitting);
    EXPECT_EQ(g_NewRoom, kNewRoomQuit);
    EXPECT_TRUE(g_QuitPosted);
    // Once a quit is under way a further report logs nothing and leaves the stored text at the
    // first error.
    EXPECT_EQ(Logged("second", true), "");
    EXPECT_NE(std::string(Error_GetLastText()).find("boom"), std::string::npos);
}

TEST_F(ErrorReport, NonFatalErrorWithNoErrorsOnlyLogs)
{
    EXPECT_NE(Logged("soft", false), "");
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_FALSE(g_ErrorQuitting);
    EXPECT_EQ(g_NewRoom, kNewRoomNone);
}

TEST_F(ErrorReport, TheOptionThatMakesErrorsFatalEndsTheGame)
{
    g_ErrorsAlwaysFatal = true;
    Logged("soft", false);
    EXPECT_EQ(g_NewRoom, kNewRoomQuit);
}

TEST_F(ErrorReport, SuppressedErrorsOnlySetThePendingFlag)
{
    // An active report holds back new ones: the error is remembered in g_ErrorPending, but it is
    // neither logged nor counted as having occurred.
    g_ErrorReportActive = true;
    ConsoleCapture capture;
    RaiseScriptError("%s", "hidden");
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_FALSE(g_ErrorOccurred);
    EXPECT_EQ(capture.Output(), "");
    g_ErrorReportActive = false;
}

TEST_F(ErrorReport, RaisedTextIsCutAt1024Bytes)
{
    const std::string longText(2000, 'x');
    ConsoleCapture capture;
    RaiseScriptError("%s", longText.c_str());
    const std::string out = capture.Output();
    // The 1024 bytes include the terminator, so 1023 characters remain. The second search makes
    // sure that no longer run got through.
    EXPECT_NE(out.find(std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(1024, 'x')), std::string::npos);
}

TEST_F(ErrorReport, NonFatalDialogAbortEndsTheGameAndIgnoreContinues)
{
    g_NoErrors = false;
    {
        // Ignore has to be tested first: Abort requests a quit, after which the second report
        // would stay silent and never reach its dialog.
        ScriptedErrorDialog dialog({ErrorDialogButton::Ignore});
        Logged("soft", false);
        EXPECT_EQ(g_NewRoom, kNewRoomNone);
        EXPECT_EQ(dialog.ignoreOffered, std::vector<bool>{true});
    }
    {
        ScriptedErrorDialog dialog({ErrorDialogButton::Abort});
        Logged("soft", false);
        EXPECT_EQ(g_NewRoom, kNewRoomQuit);
    }
}

TEST_F(ErrorReport, FatalDialogOffersNoIgnore)
{
    g_NoErrors = false;
    ScriptedErrorDialog dialog({ErrorDialogButton::Abort});
    Logged("boom", true);
    EXPECT_EQ(dialog.ignoreOffered, std::vector<bool>{false});
}

TEST_F(ErrorReport, HeadlessShowsNoDialog)
{
    g_NoErrors = false;
    g_Headless = true;
    // The script holds no button because no dialog may ask for one, even with g_NoErrors off.
    ScriptedErrorDialog dialog({});
    Logged("boom", true);
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(ErrorReport, DialogTextHasCrLfLinesUnderARuleAndWideTabs)
{
    g_NoErrors = false;
    ScriptedErrorDialog dialog({ErrorDialogButton::Abort});
    // A "\r\n" pair, a "\n\r" pair and a lone "\r" each become a single line break, and the tab is
    // widened to spaces.
    Error_Fatal("one\r\ntwo\n\rthree\tx\rend", true);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0], "\r\n___________________________________________\r\none\r\ntwo\r\nthree       x\r\nend");
}

TEST_F(ErrorReport, OffTheMainThreadTheReportIsLoggedNotThrown)
{
    ConsoleCapture capture;
    // An exception leaving a thread's function would terminate the process, so a worker's report
    // must be logged. The join comes before the output is read, so that the report is complete.
    std::thread worker([] { RaiseScriptError("worker %d", 7); });
    worker.join();
    EXPECT_EQ(capture.Output(), "ERROR!!! :: ERROR in action number 1\nof  Step Event0 for object obj_player:\nworker 7\n\n");
}

TEST(ErrStreamConsole, AppendsAndGrowsPastItsFirstCapacity)
{
    TErrStreamConsole console;
    EXPECT_EQ(console.Capacity(), 102400u);
    EXPECT_STREQ(console.GetText(), "");
    // Output returns the length before the append: 0 for the first call, then 3 because "a-1" is
    // already there.
    EXPECT_EQ(console.Output("%s-%d", "a", 1), 0);
    EXPECT_EQ(console.Output("%s", "bc"), 3);
    EXPECT_STREQ(console.GetText(), "a-1bc");
    const std::string piece(16000, 'y');
    for (int i = 0; i < 7; ++i) console.Output("%s", piece.c_str());
    // Six pieces bring the text to 96005 characters, which still fit; the seventh makes 112005, so
    // the buffer grows once, by the size of the piece plus 1024.
    EXPECT_EQ(console.Capacity(), 102400u + 16000u + 1024u);
    EXPECT_EQ(std::string(console.GetText()).size(), 5u + 7u * 16000u);
}

TEST(StackFrameGuard, PopsOnReturnAndOnUnwinding)
{
    ASSERT_EQ(g_StackTraceHead, nullptr);
    {
        StackFrameGuard outer("qnl_Script_outer", 1);
        try {
            StackFrameGuard inner("qnl_Script_inner", 4);
            // The head is the innermost frame and next leads outward. Throwing destroys the inner
            // guard before the handler runs, so the handler already sees the outer frame on top.
            // Comparing with std::string checks the characters, not the pointers.
            EXPECT_EQ(g_StackTraceHead->functionName, std::string("qnl_Script_inner"));
            EXPECT_EQ(g_StackTraceHead->next->functionName, std::string("qnl_Script_outer"));
            throw 1;
        } catch (int) {
            EXPECT_EQ(g_StackTraceHead->functionName, std::string("qnl_Script_outer"));
        }
    }
    EXPECT_EQ(g_StackTraceHead, nullptr);
}

} // namespace
