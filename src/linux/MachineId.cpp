/*
 * Returns the first non-empty first line found in a list of files, from a static buffer that the
 * next call overwrites.
 */
#include "linux/MachineId.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSystemFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
const char* const* s_files = kSystemFiles;
int s_fileCount = 2;
char s_id[128];

bool ReadFirstLine(const char* path)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    const bool read = std::fgets(s_id, sizeof s_id, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    s_id[std::strcspn(s_id, "\r\n")] = '\0';
    // An empty first line counts as a failed read, so the next file is tried.
    return s_id[0] != '\0';
}

} // namespace

const char* OS_GetMachineGuid()
{
    for (int i = 0; i < s_fileCount; ++i)
        if (ReadFirstLine(s_files[i])) return s_id;
    return "NOT SUPPORTED";
}

void OS_SetMachineIdFiles(const char* const* files, int count)
{
    // Only the pointer is kept, so the caller's array must outlive its use here.
    s_files = files != nullptr ? files : kSystemFiles;
    s_fileCount = files != nullptr ? count : 2;
}
