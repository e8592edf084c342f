// Data files that are no game at all (empty, cut short, random bytes) seen
// from outside: the load failure reaches standard error before any dialog,
// headless runs and runs without a display end by themselves with exit code
// 1, and with the error dialog up on a real display (Xvfb, when this machine
// has it) SIGTERM and SIGINT end the program at once through Abort.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/GameFixture.h"

namespace programs_bad_data_file {

using Clock = std::chrono::steady_clock;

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

// The environment a run changes: a name set to a value, or removed.
using Setting = std::pair<std::string, std::optional<std::string>>;

// quarnel run as a child process, its two streams in files of the folder.
class ChildRun {
public:
    ChildRun(const TempFolder& folder, const std::vector<std::string>& options, const std::vector<Setting>& settings) : m_folder(folder)
    {
        std::vector<std::string> arguments = {QUARNEL_EXECUTABLE, "-game", folder.File("game.win")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_pid = fork();
        if (m_pid != 0) return;
        for (const Setting& s : settings) {
            if (s.second) setenv(s.first.c_str(), s.second->c_str(), 1);
            else unsetenv(s.first.c_str());
        }
        if (chdir(folder.Path().c_str()) != 0) _exit(127);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~ChildRun()
    {
        if (!m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // The exit status once the process ended within the time; none if not.
    std::optional<int> WaitFor(Clock::duration limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (!m_status) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_status = status;
            else if (Clock::now() > end) break;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_status;
    }
    // Whether a process of this one's shows a box: SDL shows it from a
    // child process.
    bool WaitForBox(Clock::duration limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (HasChild()) return true;
            if (WaitFor(std::chrono::milliseconds(50))) return false;
        }
        return false;
    }
    bool HasChild() const
    {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
            std::FILE* children = std::fopen((task.path() / "children").c_str(), "r");
            if (children == nullptr) continue;
            int child = 0;
            const bool any = std::fscanf(children, "%d", &child) == 1;
            std::fclose(children);
            if (any) return true;
        }
        return false;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    std::string Errors() const { return m_folder.Read("err.txt"); }
    std::string Output() const { return m_folder.Read("out.txt"); }

private:
    const TempFolder& m_folder;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A virtual display for the run's length, when the machine has Xvfb: its
// number comes back through -displayfd.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            // The sanitized suite's preloaded libraries are the tests' own.
            unsetenv("LD_PRELOAD");
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char text[16] = {};
        const ssize_t n = read(fds[0], text, sizeof text - 1);
        close(fds[0]);
        if (n > 0) m_name = ":" + std::string(text, size_t(n) - (text[n - 1] == '\n' ? 1 : 0));
    }
    ~VirtualDisplay()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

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
