// The profiler end to end through the built `quarnel`: "-profiledump" with
// a file name alone writes the dump into the save area, every second and at
// the game's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/Code.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace profiler_programs {

// Scripts a and b (code entries 0 and 1) each call abs; the object's step
// calls both every frame and ends the game at frame `end`.
void WriteProfiledGame(const std::string& path, int end)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    // Both scripts share this body, so abs gains one call from each. The trailing 0 is the
    // script's return value, which gives the step something to drop after the call.
    const std::string script = Do(Call("abs", {Int(-2)})) + "push.i 0\nconv.i.v\nret.v\n";
    // The step adds 1 to the global n, runs both scripts and only then compares n with `end`; `bf
    // done` jumps over game_end while the two differ. n starts at 0, so with end = 100 the
    // hundredth step ends the game. The test is for equality and n is already 1 at the first
    // comparison, so `end` must be at least 1.
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" +
                             Do(Call("qnl_Script_a", {})) + Do(Call("qnl_Script_b", {})) +
                             "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(end) +
                             "\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
    AddTwoScriptsAndObjectRoom(file, script, script, Store("n", Int(0)) + "exit.i\n", step, 32, 32);
    file.WriteTo(path);
}

struct DumpLine {
    std::string name;
    double callsPerFrame;
};

// Reads the rows below the line that starts with "CALL ". A name runs up to the row's first space
// and the figure starts after its last one; the columns between are ignored. A blank line or a row
// without a final number makes std::stod throw. With no such header the result is empty.
std::vector<DumpLine> Entries(const std::string& dump)
{
    std::vector<DumpLine> entries;
    std::stringstream in(dump);
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        if (table) entries.push_back({line.substr(0, line.find(' ')), std::stod(line.substr(line.rfind(' ') + 1))});
        // Set after the row check, so the header line itself does not become an entry.
        table = table || line.rfind("CALL ", 0) == 0;
    }
    return entries;
}

// Returns the first entry of that exact name, or nullptr. The pointer leads into the caller's
// vector, which must outlive it and stay unchanged.
const DumpLine* Find(const std::vector<DumpLine>& entries, const std::string& name)
{
    for (const DumpLine& entry : entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(ProfilerProgram, TheDumpLandsInTheSaveAreaEverySecondAndAtTheEnd)
{
    TempFolder folder;
    WriteProfiledGame(folder.File("game.win"), 100);
    const std::string save = folder.File("save");
    // `env` sets XDG_DATA_HOME for the child alone, which puts the save area inside the temporary
    // folder.
    const ProgramRun run = RunProgram("env", folder.Path(),
                                      {"XDG_DATA_HOME=" + save, QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-profiledump", "prof.txt", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string path = save + "/TestGame/prof.txt";
    EXPECT_GE(Count(run.output, "Dumping profile data to " + path + "\n"), 2u) << "at least one periodic dump and the last\n" << run.output;
    const std::string dump = folder.Read("save/TestGame/prof.txt");
    // rfind from position 0 can match only at the start, so this checks the dump's first line and
    // the blank line after it.
    EXPECT_EQ(dump.rfind(folder.File("game.win") + " (Win32)\n\n", 0), 0u) << dump;
    const std::vector<DumpLine> entries = Entries(dump);
    ASSERT_FALSE(entries.empty()) << dump;
    for (const char* name : {"[DoAStep]", "[HandleStep]", "[UpdateActiveLists]", "[DrawRoom]", "[Start_Frame]", "[End_Frame]", "qnl_Object_obj_Step_0"})
        EXPECT_NE(Find(entries, name), nullptr) << name << "\n" << dump;
    // Both scripts run once a frame; the built-in they call is one line
    // with the calls of both.
    const DumpLine* a = Find(entries, "qnl_Script_a");
    const DumpLine* b = Find(entries, "qnl_Script_b");
    const DumpLine* abs = Find(entries, "abs");
    // Has to be an ASSERT: the lines below read through these pointers.
    ASSERT_TRUE(a != nullptr && b != nullptr && abs != nullptr) << dump;
    // The margin leaves room for a few calls at the start or end of the run: 0.05 a frame is 5
    // calls over 100 frames. For abs, called twice a frame, it is doubled.
    EXPECT_NEAR(a->callsPerFrame, 1.0, 0.05) << dump;
    EXPECT_NEAR(b->callsPerFrame, 1.0, 0.05) << dump;
    EXPECT_NEAR(abs->callsPerFrame, 2.0, 0.1) << dump;
    for (const char* never : {"[GraphicsFlush]", "[SoundTick]", "[ProcessMessages]", "[Mainloop_Process]", "[RoundTrip]", "[ProfileCode]", "[TickDebugger]"})
        EXPECT_EQ(Find(entries, never), nullptr) << never;
}

// The draw event draws the block sprite once plainly and once scaled each
// frame: each draw is one call of its own marker.
TEST(ProfilerProgram, SpriteDrawsRunInsideTheirMarkers)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddBlockSprite(file, 0xFF00FF00u);
    const std::string draw = Do(Call("draw_sprite", {Int(0), Int(0), Int(2), Int(2)})) +
                             Do(Call("draw_sprite_ext", {Int(0), Int(0), Int(10), Int(10), Int(2), Int(2), Int(0), Int(0xFFFFFF), Int(1)})) +
                             "exit.i\n";
    // The same counter as in WriteProfiledGame, here ending the game in step 60.
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\npush.g.v $n$ {imm=-5}\npush.i 60\n"
                             "set.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
    AddOneObjectRoom(file, {Store("n", Int(0)) + "exit.i\n", draw, step}, 32, 32);
    file.WriteTo(folder.File("game.win"));
    const std::string save = folder.File("save");
    const ProgramRun run = RunProgram("env", folder.Path(),
                                      {"XDG_DATA_HOME=" + save, QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-profiledump", "prof.txt", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string dump = folder.Read("save/TestGame/prof.txt");
    const std::vector<DumpLine> entries = Entries(dump);
    // Each marker has to be found with a figure of its own: if both draws ran under one, that one
    // would show about 2 calls a frame and the other would be missing.
    for (const char* name : {"[SpriteDraw]", "[SpriteDrawSimple]"}) {
        const DumpLine* marker = Find(entries, name);
        ASSERT_NE(marker, nullptr) << name << "\n" << dump;
        EXPECT_NEAR(marker->callsPerFrame, 1.0, 0.05) << name << "\n" << dump;
    }
}

TEST(ProfilerProgram, WithoutTheOptionNothingIsDumped)
{
    TempFolder folder;
    WriteProfiledGame(folder.File("game.win"), 3);
    const ProgramRun run = RunProgram("env", folder.Path(), {"XDG_DATA_HOME=" + folder.File("save"), QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    // Checked first, so that the missing message cannot come from a game that failed to run.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Dumping profile data"), std::string::npos) << run.output;
}

} // namespace profiler_programs
