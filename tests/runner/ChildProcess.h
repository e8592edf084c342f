// A program run as a child process whose pid the test holds, so that it
// can be sent signals, and a virtual display (Xvfb) for runs that need one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/GameFixture.h"

namespace child_process {

using Clock = std::chrono::steady_clock;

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
    // Whether standard output holds the text within the time, the process
    // still running.
    bool WaitForOutput(const std::string& text, Clock::duration limit)
    {
        const Clock::time_point end = Clock::now() + limit;
        while (Output().find(text) == std::string::npos) {
            if (Clock::now() > end || WaitFor(std::chrono::milliseconds(10))) return false;
        }
        return true;
    }
    void Signal(int signal) const { kill(m_pid, signal); }
    std::string Errors() const { return m_folder.Read("err.txt"); }
    std::string Output() const { return m_folder.Read("out.txt"); }

private:
    const TempFolder& m_folder;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

inline int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A virtual display for the run's length, when the machine has Xvfb: its
// number comes back through -displayfd. The screen is width x height x depth.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen = "800x600x24")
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
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and its newline apart, and ends with "Cannot
        // write display number" when the pipe closed between the two; so the
        // line is read whole before the pipe closes.
        std::string line;
        char c = 0;
        while (line.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        if (c == '\n' && !line.empty()) m_name = ":" + line;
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


} // namespace child_process
