// Error reports of interpreted code that has debug information: the
// ".zbdebug" file beside the game maps code offsets to source positions, and
// the uncaught report names the source line, run through the built `quarnel`.
#include <gtest/gtest.h>

#include <string>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"

namespace programs_debug_info {

// push.i 7 at 0 and push.i 0 at 8 (each with its operand), the failing
// division at 16, popz at 20.
const std::string kDivide = "push.i 7\npush.i 0\ndiv.i.i\npopz.i\nexit.i\n";

void WriteGame(const std::string& path, const std::string& script)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    WriteAssembledCode(file, {kDivide}, {{script, 0, 1, 0, 0}}, 1);
    file.Add("GLOB").U32(1).U32(0);
    file.WriteTo(path);
}

struct DebugEntry {
    uint32_t codeOffset;
    uint32_t sourcePosition;
};

// Code index 0: its source text and debug table.
void WriteDebugInformation(const std::string& path, const std::string& source, const std::vector<DebugEntry>& entries)
{
    datafile::DataFile debug;
    const datafile::Label record = debug.NewLabel();
    const datafile::Label text = debug.NewLabel();
    debug.Add("DBGI").U32(1).U32(0).U32(1).Offset(record);
    debug.Add("SCPT").U32(1).Offset(text);
    datafile::Chunk& records = debug.Add("DREC");
    records.Mark(record).U32(uint32_t(entries.size() * 2));
    for (const DebugEntry& entry : entries) records.U32(entry.codeOffset).U32(entry.sourcePosition);
    debug.Add("TEXT").Mark(text).Bytes(source.c_str(), source.size() + 1).Align(4);
    debug.WriteTo(path);
}

std::string Report(const std::string& script, const std::string& place, const std::string& line)
{
    const std::string message = "DoDiv :: Divide by zero";
    return "FATAL ERROR:\n{\n  \"message\":\"" + message + "\",\n  \"longMessage\":\"ERROR in action number 1\\nof Create Event for object "
           "<undefined>:\\n" + message + "\\n at " + place + "\\n\",\n  \"script\":\"" + script + "\",\n  \"line\":" + line +
           ",\n  \"stacktrace\":[\n  ]\n}\n";
}

TEST(InterpretedProgram, UncaughtErrorsNameTheSourceLineOfTheDebugInformation)
{
    const std::string source = "a = 1;\nb = 7 / 0;\nc = 2;";
    const struct {
        const char* title;
        std::string source;
        std::vector<DebugEntry> entries;
        std::string expected;
    } cases[] = {
        {"the entry at the failing offset",
         source,
         {{0, 0}, {16, 11}, {20, 18}},
         Report("qnl_GlobalScript_divide", "qnl_GlobalScript_divide (line 2) - b = 7 \\/ 0;", "2.0")},
        {"the last entry before it",
         source,
         {{0, 0}, {8, 8}},
         Report("qnl_GlobalScript_divide", "qnl_GlobalScript_divide (line 2) - b = 7 \\/ 0;", "2.0")},
        {"a #line name names the script",
         "a = 1;\n#line scr_math 40\nb = 7 / 0;",
         {{0, 25}},
         Report("scr_math", "scr_math (line 41) - b = 7 \\/ 0;", "41.0")},
        {"a #line number past the largest line is ordinary text",
         "a = 1;\n#line scr_math 4294967336\nb = 7 / 0;",
         {{0, 33}},
         Report("qnl_GlobalScript_divide", "qnl_GlobalScript_divide (line 3) - b = 7 \\/ 0;", "3.0")},
        {"the lines after a #line at the largest number stay at it",
         "a = 1;\n#line scr_math 2147483647\nc = 0;\nb = 7 / 0;",
         {{0, 40}},
         Report("scr_math", "scr_math (line 2147483647) - b = 7 \\/ 0;", "2147483647.0")},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), "qnl_GlobalScript_divide");
        WriteDebugInformation(folder.File("game.zbdebug"), c.source, c.entries);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_TRUE(run.output.ends_with(c.expected + kShutdownTail)) << c.title << "\n" << run.output;
    }
}

TEST(InterpretedProgram, ADebugRecordRunningPastTheFileIsIgnored)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"), "qnl_GlobalScript_divide");
    datafile::DataFile debug;
    const datafile::Label record = debug.NewLabel();
    debug.Add("DBGI").U32(1).U32(0).U32(1).Offset(record);
    debug.Add("DREC").Mark(record).U32(1000).U32(0).U32(0);
    debug.WriteTo(folder.File("game.zbdebug"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("\\nat qnl_GlobalScript_divide\\n\""), std::string::npos) << run.output;
}

} // namespace programs_debug_info
