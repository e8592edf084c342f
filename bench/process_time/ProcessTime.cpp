// Runs a command and writes the CPU time it took, its threads included, its
// peak resident set and its wall time from start to exit to a file, as
// "user_us system_us peak_KiB wall_us":
//
//   process_time OUTPUT COMMAND [ARGUMENT...]
//
// The kernel keeps a process's CPU time to the microsecond in what wait4
// returns; /usr/bin/time prints it to the hundredth of a second, the size of
// a whole row of bench/compare.sh. Exits with the command's status, or 127
// when it cannot be started.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

long Microseconds(const timeval &t) { return t.tv_sec * 1000000L + t.tv_usec; }

long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: process_time OUTPUT COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const long started = MonotonicMicroseconds();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("process_time: fork");
        return 127;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::perror("process_time: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("process_time: wait4");
        return 127;
    }
    const long wall = MonotonicMicroseconds() - started;
    FILE *out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror("process_time: output");
        return 127;
    }
    std::fprintf(out, "%ld %ld %ld %ld\n", Microseconds(usage.ru_utime), Microseconds(usage.ru_stime), usage.ru_maxrss, wall);
    std::fclose(out);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
