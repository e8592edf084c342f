// Crash reports and fatal errors.
//
// With crash reports on ("-minidump", "-fullminidump" or "-headless") a fatal
// signal prints what is known of the running script on standard output,
// writes a report named "<uuid>.dmp" into the "-minidumpdir" folder (else
// the save area), raises a last runtime error and ends the process with
// exit code 1. The report is text: the signal, the address and the native
// call stack; a full report adds the process's memory map.
#pragma once

#include <cstdint>
#include <string>

// Installs the crash filter when crash reports are on; once per turn of the
// restart loop, before the runtime initialisation.
void Crash_InstallWhenEnabled();

// The folder a report goes to and the report's path in it: the UUID and
// ".dmp", with a "/" between them unless the folder ends with "/" or "\",
// or is empty.
std::string Crash_DumpPath(const std::string& folder, const char* uuid);
// Writes one report; signal 0 for a report without a crash. Answers the
// path written, empty when the file could not be made.
std::string CreateMiniDump(int signal, void* address);
// The crash filter: never returns.
[[noreturn]] void Crash_Filter(int signal, void* address);
// The fatal-error hook: "Error type %d at %s line %d in %s" on standard
// output, then exit code 1.
[[noreturn]] void Crash_FatalError(int32_t kind, const char* source, int32_t line, const char* message);
// The error reporter's quit for a fatal script error: audio ends and the
// message loop is asked to end the game.
void Crash_FatalQuit();
