// Data files that are no game at all (empty, cut short, random bytes) seen
// from outside: the load failure reaches standard error before any dialog,
// headless runs and runs without a display end by themselves with exit code
// 1, and with the error dialog up on a real display (Xvfb, when this machine
// has it) SIGTERM and SIGINT end the program at once through Abort.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runner/ChildProcess.h"
#include "runner/GameFixture.h"

namespace programs_bad_data_file {

using namespace child_process;

struct BadFile {
    const char* title;
    std::string bytes;

    // The load's report: the file's size and the size its header claims.
    std::string Report() const
    {
        int32_t claimed = 0;
        if (bytes.size() >= 8) std::memcpy(&claimed, bytes.data() + 4, 4);
        return "Error attempting to load wad file with unexpected size " + std::to_string(bytes.size()) + " szFORM " + std::to_string(claimed);
    }
};

// The game cut short is a sound one-room game whose long room order makes
// it longer than the cut.
std::vector<BadFile> BadFiles()
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = std::vector<uint32_t>(400, 0);
    AddMinimalGame(file, general);
    const std::vector<uint8_t> game = file.Build();
    std::string random(200000, '\0');
    std::mt19937 generator(96);
    for (char& c : random) c = char(generator());
    return {{"an empty file", ""}, {"a file cut at 1,000 bytes", std::string(game.begin(), game.begin() + 1000)}, {"200,000 random bytes", random}};
}

const Setting kOffscreen = {"SDL_VIDEODRIVER", "offscreen"};
const Setting kNoDisplay[] = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

// Every way to run without a person at a display: the failure is on
// standard error as the dialog would hold it (under its rule, after the
// action line), the old console line stays on standard output, and the
// program ends by itself with exit code 1. With a display named but the
// offscreen driver, or headless, no dialog may open either: the run would
// never end.
TEST(BadDataFile, WithoutADialogTheFailureIsOnStandardErrorAndTheProgramEnds)
{
    const VirtualDisplay display;
    struct Way {
        std::string title;
        std::vector<Setting> settings;
        std::vector<std::string> options;
    };
    const std::vector<Setting> offscreen = {kOffscreen, kNoDisplay[0], kNoDisplay[1]};
    std::vector<Way> ways = {{"offscreen", offscreen, {}}, {"offscreen, headless", offscreen, {"-headless"}}};
    if (!display.Name().empty()) {
        ways.push_back({"offscreen with a display", {kOffscreen, {"DISPLAY", display.Name()}}, {}});
        ways.push_back({"a display, headless", {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}}, {"-headless"}});
    }
    for (const BadFile& bad : BadFiles()) {
        for (Way& way : ways) {
            TempFolder folder;
            folder.Write("game.win", bad.bytes);
            way.options.push_back("-noaudio");
            ChildRun run(folder, way.options, way.settings);
            const std::optional<int> status = run.WaitFor(std::chrono::seconds(30));
            const std::string where = std::string(bad.title) + ", " + way.title;
            ASSERT_TRUE(status.has_value()) << where << ": still running\n" << run.Output();
            EXPECT_EQ(ExitCodeOf(*status), 1) << where;
            EXPECT_TRUE(LinesInOrder(run.Errors(), {"___________________________________________", "ERROR in action number 1", bad.Report()}))
                << where << "\n" << run.Errors();
            EXPECT_NE(run.Output().find(std::string("ERROR!!! :: ")), std::string::npos) << where << "\n" << run.Output();
        }
    }
}

// With the dialog up on a display, the message is already on standard
// error, and a quit signal ends the program within a second through Abort,
// with exit code 1.
TEST(BadDataFile, AQuitSignalEndsTheProgramWhileTheErrorDialogIsUp)
{
    const VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb on this machine: the dialog needs a display";
    const std::vector<Setting> settings = {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}};
    for (const BadFile& bad : BadFiles()) {
        for (const int signal : {SIGTERM, SIGINT}) {
            const std::string where = std::string(bad.title) + ", signal " + std::to_string(signal);
            TempFolder folder;
            folder.Write("game.win", bad.bytes);
            ChildRun run(folder, {"-noaudio"}, settings);
            ASSERT_TRUE(run.WaitForBox(std::chrono::seconds(30))) << where << ": no dialog\n" << run.Output() << run.Errors();
            // The box stays up until it is answered.
            EXPECT_FALSE(run.WaitFor(std::chrono::milliseconds(300)).has_value()) << where;
            EXPECT_NE(run.Errors().find(bad.Report()), std::string::npos) << where << "\n" << run.Errors();
            run.Signal(signal);
            const std::optional<int> status = run.WaitFor(std::chrono::seconds(1));
            ASSERT_TRUE(status.has_value()) << where << ": still running a second after the signal";
            EXPECT_EQ(ExitCodeOf(*status), 1) << where;
        }
    }
}

} // namespace programs_bad_data_file
