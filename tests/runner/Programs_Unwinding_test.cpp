// Exceptions thrown from code whose paths multiply with its length, run by
// the built `quarnel`: the load's check finds every instruction's stack
// layout in one pass, so the run unwinds at once to its catch; and the
// same games with words of their code overwritten either fail the load
// with the check's message or run to their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qnlasm/LayoutShapes.h"
#include "runner/BytecodeGame.h"
#include "runner/ScriptPrint.h"

namespace programs_unwinding {

using qnlasm::LayoutShape;

constexpr LayoutShape kShapes[] = {LayoutShape::Diamonds, LayoutShape::SwappedDiamonds, LayoutShape::DeepDiamonds, LayoutShape::BackEdges,
                                   LayoutShape::NestedTries};

// The shape's script: 60 branches (2^60 paths), strings on the stack, the
// catch printing "caught <shape>".
GlobalScript ShapeScript(LayoutShape shape)
{
    const std::string name = qnlasm::LayoutShapeName(shape);
    return {"qnl_GlobalScript_" + name, qnlasm::LayoutShapeText(shape, 60, "push.s \"held\"\nconv.s.v\n", Print("caught " + name, {}))};
}

ProgramRun RunGame(const TempFolder& folder, const std::string& game)
{
    // A run that never ends fails the test instead of hanging it.
    return RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", game, "-headless", "-jsonErrors"});
}

TEST(Unwinding, AnExceptionFromCodeWithExponentiallyManyPathsIsCaught)
{
    for (LayoutShape shape : kShapes) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), {ShapeScript(shape)});
        const ProgramRun run = RunGame(folder, folder.File("game.win"));
        const std::string name = qnlasm::LayoutShapeName(shape);
        EXPECT_EQ(run.exitCode, 0) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("caught " + name + "\n"), std::string::npos) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("Entering main loop.\n"), std::string::npos) << name << "\n" << run.output;
    }
}

// Words of the code overwritten, reproducibly (a fixed seed per file): with
// a word of the same code, which the check often takes, or with any bits.
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, size_t begin, size_t end, uint32_t seed)
{
    std::mt19937 random(seed);
    const size_t words = (end - begin) / 4;
    const int count = 1 + int(random() % 3);
    for (int i = 0; i < count; ++i) {
        const size_t to = begin + 4 * (random() % words);
        if (random() % 4 != 0) std::memmove(&bytes[to], &bytes[begin + 4 * (random() % words)], 4);
        else {
            const uint32_t bits = uint32_t(random());
            std::memcpy(&bytes[to], &bits, 4);
        }
    }
    return bytes;
}

// The report the load's check gives for code it refuses.
bool IsTheChecksReport(const std::string& output, const std::string& script)
{
    const size_t at = output.find("Error on load\nCode entry 0 (" + script + "): ");
    return at != std::string::npos && output.find(" at offset ", at) != std::string::npos;
}

TEST(Unwinding, DamagedCodeThatThrowsFailsTheLoadWithTheChecksMessageOrRuns)
{
    TempFolder folder;
    int accepted = 0;
    int refused = 0;
    for (LayoutShape shape : kShapes) {
        const GlobalScript script = ShapeScript(shape);
        WriteGame(folder.File("sound.win"), {script});
        std::ifstream in(folder.File("sound.win"), std::ios::binary);
        const std::vector<uint8_t> sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The code block: it starts with the branch over the catch handlers.
        qnlasm::Names names;
        names.bindAtLoad = true;
        const std::vector<uint8_t> code = qnlasm::Assemble(script.text, names).code;
        const auto found = std::search(sound.begin(), sound.end(), code.begin(), code.begin() + 12);
        ASSERT_NE(found, sound.end());
        const size_t begin = size_t(found - sound.begin());
        // Files until the check has taken two of this shape: each either
        // fails the load with the check's report, or runs to its end.
        int taken = 0;
        for (uint32_t seed = 1; seed <= 40 && taken < 2; ++seed) {
            const std::string file = folder.File("damaged.win");
            const std::vector<uint8_t> bytes = Damaged(sound, begin, begin + code.size(), seed);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            const ProgramRun run = RunGame(folder, file);
            const std::string title = script.name + " seed " + std::to_string(seed);
            ASSERT_NE(run.exitCode, 124) << title << " never ended";
            if (IsTheChecksReport(run.output, script.name)) {
                EXPECT_EQ(run.exitCode, 1) << title << "\n" << run.output;
                ++refused;
                continue;
            }
            EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << title << "\n" << run.output;
            EXPECT_NE(run.output.find("Script_Prepare() \n"), std::string::npos) << title << "\n" << run.output;
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << title << "\n" << run.output;
            ++taken;
        }
        accepted += taken;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

} // namespace programs_unwinding
