#include "linux/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t s_untaken = 0;
volatile std::sig_atomic_t s_arrived = 0;
// The self-pipe: the handler writes one byte, nothing ever reads it, so it
// stays readable for every later wait.
int s_pipe[2] = {-1, -1};

void OnQuitSignal(int signal)
{
    if (s_arrived != 0) _exit(128 + signal);
    s_arrived = 1;
    s_untaken = 1;
    if (s_pipe[1] >= 0) {
        const char byte = 1;
        // A full pipe is still readable, so a failed write loses nothing.
        [[maybe_unused]] const ssize_t written = write(s_pipe[1], &byte, 1);
    }
}

} // namespace

void QuitSignals_Install()
{
    if (s_pipe[0] < 0 && pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) s_pipe[0] = s_pipe[1] = -1;
    struct sigaction action{};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignals_Take()
{
    if (s_untaken == 0) return false;
    s_untaken = 0;
    return true;
}

bool QuitSignals_Arrived() { return s_arrived != 0; }

int QuitSignals_WaitDescriptor() { return s_pipe[0]; }
