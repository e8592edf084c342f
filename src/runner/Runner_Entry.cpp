#include "runner/Runner_Entry.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/GC.h"
#include "io/IO_Main.h"
#include "io/Paths.h"
#include "linux/QuitSignals.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Crash.h"
#include "runner/Runner_Form.h"
#include "runner/Runner_Hooks.h"

namespace {

constexpr size_t kRelaunchCommandLineSize = 4096;
// The timer capabilities of this platform: sleeps are precise to well below
// a millisecond, so any period from 1 ms up is honoured.
constexpr int32_t kMinimumPeriod = 1;
constexpr int32_t kMaximumPeriod = 1'000'000;
constexpr int kHighNice = -10;
constexpr int kAboveNormalNice = -5;
constexpr int kHighestThreadNiceStep = 2;

MessagePumpFn s_pump = &Runner_TakePostedQuit;

int32_t s_timerPeriod = -1;
int32_t s_savedSleepMargin = 0;

std::string s_commandLine;
bool s_relaunch = false;

// ---- "@" files ----------------------------------------------------------------

bool IsMovable(const std::string& folder, const dirent* entry)
{
    if (entry->d_name[0] == '.') return false;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), W_OK) == 0;
}

void UnflattenFile(const std::string& folder, const std::string& name)
{
    std::string target;
    bool nested = false;
    for (char c : name) {
        if (c != '@') {
            target += c;
            continue;
        }
        mkdir((folder + "/" + target).c_str(), 0777); // an existing folder is fine
        target += '/';
        nested = true;
    }
    if (nested) std::rename((folder + "/" + name).c_str(), (folder + "/" + target).c_str());
}

// ---- priorities -----------------------------------------------------------------

bool SetNice(int who, int nice) { return setpriority(PRIO_PROCESS, who, nice) == 0; }

// Best effort: an unprivileged process may only lower its priority (raise its
// nice value), and every failure is logged and ignored.
void RaisePriorities()
{
    g_DebugConsole.Output("Attempting to use high process priority settings\n");
    if (SetNice(getpid(), kHighNice)) {
        g_DebugConsole.Output("Set process nice value to %d\n", kHighNice);
    } else {
        g_DebugConsole.Output("!!! Couldn't set process nice value to %d (%s), trying %d\n", kHighNice, std::strerror(errno), kAboveNormalNice);
        if (SetNice(getpid(), kAboveNormalNice)) g_DebugConsole.Output("Set process nice value to %d\n", kAboveNormalNice);
        else g_DebugConsole.Output("!!! Couldn't set process nice value to %d (%s)\n", kAboveNormalNice, std::strerror(errno));
    }
    const int self = int(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    const int wanted = current - kHighestThreadNiceStep;
    if (errno == 0 && SetNice(self, wanted)) g_DebugConsole.Output("Set main thread nice value to %d\n", wanted);
    else g_DebugConsole.Output("!!! Couldn't set main thread nice value to %d (%s)\n", wanted, std::strerror(errno));
}

// ---- one turn -------------------------------------------------------------------

void FindDataFileBesideExecutable()
{
    std::string path = Support_GetExecutablePath();
    const size_t cut = path.rfind('/');
    path = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + "data.win";
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        Runner_SetGameFilePath(path.c_str());
    }
}

void MakeGameFilePathFull()
{
    const char* path = Runner_GetGameFilePath();
    if (path == nullptr || path[0] == '/') return;
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) return;
    const std::string full = std::string(folder) + "/" + path;
    std::free(folder);
    Runner_SetGameFilePath(full.c_str());
}

void RunMessageLoop()
{
    while (g_Running) {
        IO_CopyPointerBlock();
        Run_Frame();
        s_pump();
    }
}

// `-game "FILE"` for the next turn, when this one was started with "-exit".
void PrepareRelaunch()
{
    if (g_Options.exitFile == nullptr) return;
    s_commandLine = std::string("-game \"") + g_Options.exitFile + "\"";
    if (s_commandLine.size() >= kRelaunchCommandLineSize) s_commandLine.resize(kRelaunchCommandLineSize - 1);
    s_relaunch = true;
    MEM_FREE(g_Options.exitFile);
    g_Options.exitFile = nullptr;
    File_ResetSavePrePend();
}

// The game's end when asked, then the engine's shutdown (what it saves:
// high scores, the profile dump, pending file and zip jobs).
void EndTurn(bool endGame)
{
    if (endGame) Run_GameEnd();
    g_Running = false;
    Window_PostQuit();
    Run_Shutdown();
}

// An uncaught exception ends the game as a quit does. An exception the
// game's end events raise after it leaves the shutdown to run.
void EndTurnAfterUncaught()
{
    g_Running = false;
    try {
        Run_GameEnd();
    } catch (const ZBQNLException&) {
        // Already reported once; what follows still saves the player's data.
    }
    EndTurn(false);
}

void RunTurn()
{
    s_relaunch = false;
    FindDataFileBesideExecutable();
    Run_ParseCommandLine(s_commandLine.c_str());
    if (const char* option = Run_GetOptionWithoutValue()) {
        std::fprintf(stderr, "The option %s needs a value, and none follows it on the command line\n", option);
        g_ExitCode = 1;
        return;
    }
    MakeGameFilePathFull();
    Crash_InstallWhenEnabled();
    if (!Run_Init()) return;
    Runner_SetTimerResolution(kMinimumPeriod);
    if (g_Options.priorityBoost) RaisePriorities();
    Run_StartGame();
    if (!g_Headless) RunMessageLoop();
    EndTurn(!g_Running);
    PrepareRelaunch();
    File_ReleaseBundleDirectory();
}

} // namespace

void Runner_UnflattenFiles(const char* folder)
{
    DIR* directory = opendir(folder);
    if (directory == nullptr) return;
    // Collected first: moving files while reading the folder may show them twice.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        if (IsMovable(folder, entry) && std::string(entry->d_name).find('@') != std::string::npos) names.emplace_back(entry->d_name);
    }
    closedir(directory);
    for (const std::string& name : names) UnflattenFile(folder, name);
}

void Runner_SetMessagePump(MessagePumpFn pump) { s_pump = pump != nullptr ? pump : &Runner_TakePostedQuit; }

int Runner_TakePostedQuit()
{
    const bool signalled = QuitSignals_Take();
    if (!g_QuitPosted && !signalled) return 0;
    g_QuitPosted = false;
    g_Running = false;
    g_QuitRequested = true;
    return 1;
}

void Runner_SetTimerResolution(int32_t milliseconds)
{
    if (s_timerPeriod >= 0) {
        g_DebugConsole.Output("Unsetting previous scheduler resolution of %d\n", s_timerPeriod);
        s_timerPeriod = -1;
        g_SleepMargin = s_savedSleepMargin;
    }
    if (milliseconds <= 0) return;
    const int32_t period = std::clamp(milliseconds, kMinimumPeriod, kMaximumPeriod);
    s_timerPeriod = period;
    g_DebugConsole.Output("Setting scheduler resolution to %d\n", period);
    s_savedSleepMargin = g_SleepMargin;
    g_SleepMargin = std::min(g_SleepMargin, period);
}

int32_t Runner_GetTimerResolution() { return s_timerPeriod; }

int Runner_Main(const char* commandLine, CompiledModuleFillFn fill)
{
    Runner_InstallHooks();
    Exception_SetShutdown(&EndTurnAfterUncaught);
    // QUARNEL_GC_VERIFY=1 (tests): the collector's verifier around every
    // cycle, so a freed object that marking would reach ends the run at once.
    if (const char* verify = std::getenv("QUARNEL_GC_VERIFY")) GC_SetVerifyCycles(std::atoi(verify) != 0);
    // Registered after every static table is built, so it runs before their
    // destructors do.
    static const bool exitMarked = std::atexit([] { g_ProcessExiting = true; }) == 0;
    (void)exitMarked;
    g_ExitCode = 0;
    s_commandLine = commandLine != nullptr ? commandLine : "";
    QuitSignals_Install();
    Runner_UnflattenFiles(".");
    Runner_SetCompiledModuleFill(fill);
    do {
        RunTurn();
    } while (s_relaunch);
    Runner_SetTimerResolution(0);
    return g_ExitCode;
}
