/*
 * Runs zenity as a child process and turns its exit code and printed path into the three answers
 * of the pick. The arguments are built first, then the child is spawned, its output read to the
 * end and its exit status collected. The calling thread blocks until the picker is done.
 */
#include "linux/FileDialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/window/PlatformInteraction.h"

extern char** environ;

namespace {

std::vector<std::string> PickerArguments(const PlatformFileDialog& request)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (request.save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (!request.startPath.empty()) args.push_back("--filename=" + request.startPath);
    for (const auto& [name, patterns] : request.filters) {
        std::string spaced = patterns;
        for (char& c : spaced) {
            if (c == ';') c = ' ';
        }
        // zenity separates patterns by spaces: the pair ("Images", "*.png;*.jpg") becomes
        // "--file-filter=Images | *.png *.jpg".
        args.push_back("--file-filter=" + name + " | " + spaced);
    }
    return args;
}

// Runs the picker with its output on a pipe; false when it cannot start.
bool RunPicker(std::vector<std::string> args, std::string* output, int* exitCode)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const bool started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end has to go before the read loop: while it is open, the read never
    // sees the end of the output and would hang.
    close(pipeEnds[1]);
    char chunk[512];
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; started && (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) output->append(chunk, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return false;
    *exitCode = WEXITSTATUS(status);
    return true;
}

} // namespace

int PlatformFileDialog_Pick(const PlatformFileDialog& request, std::string* chosen)
{
    if (!PlatformDisplay_HasDesktop()) return -1;
    std::string output;
    int exitCode = 0;
    // The picker's own "cannot run" codes (127 and above) count as no picker.
    if (!RunPicker(PickerArguments(request), &output, &exitCode) || exitCode >= 127) return -1;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    // A cancelled picker exits with 1; other non-zero codes below 127 count as a cancel too.
    if (exitCode != 0 || output.empty()) return 0;
    *chosen = output;
    return 1;
}
