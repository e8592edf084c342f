// What the kernel says of a program the test started: found by its
// executable and working folder, its resident memory and its open files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace process_figures {

namespace fs = std::filesystem;

inline std::string LinkTarget(const fs::path& link)
{
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
}

// The process running `executable` in `folder`, or -1 when none is.
inline int FindProcess(const std::string& executable, const std::string& folder)
{
    std::error_code error;
    const std::string wantExe = fs::weakly_canonical(executable, error).string();
    const std::string wantCwd = fs::weakly_canonical(folder, error).string();
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (LinkTarget(entry.path() / "exe") == wantExe && LinkTarget(entry.path() / "cwd") == wantCwd) return std::stoi(name);
    }
    return -1;
}

// The resident set in KiB (VmRSS), -1 once the process is gone.
inline long ResidentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// The descriptors the process holds open, -1 once it is gone.
inline int OpenDescriptors(int pid)
{
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end; it.increment(error)) ++count;
    return error && count == 0 ? -1 : count;
}

// The setting that makes a sanitized program's resident set its own
// holdings: AddressSanitizer otherwise keeps freed blocks aside (up to
// 256 MiB) before it reuses them. Other builds ignore it.
inline std::string WithoutFreedBlocksKept()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") + ":quarantine_size_mb=0";
}

} // namespace process_figures
