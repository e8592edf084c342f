// Host services of the file, system and URL built-ins: the per-run
// temporary folder, file search over the save area and the bundle, folder
// creation, file-name parts, the URL opener and the locale.
//
// Invariant: the temporary folder, once made, is this run's own (a fresh
// name each run) and is deleted with its contents at shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Start-up: "<temp>/<project>.<seconds>/", the number raised until the
// folder is new. A project name that is not a plain folder name counts as
// none ("Quarnel").
void File_CreateTempDirectory();
void File_DeleteTempDirectory();

// Folder creation with its parents; false (and a console line) on failure.
bool File_CreateDirectory(const char* path);
bool File_DirectoryExists(const char* path);
// null: nothing; else the folder goes with everything in it.
void File_DeleteDirectory(const char* path);
// 0 on success; a link at either end is refused, never renamed.
int32_t File_Rename(const char* from, const char* to);
// A drive letter and its colon at the start, else "" (a new copy).
char* File_GetDrive(const char* name);
// From the last "." (included); "" without one.
const char* File_GetExtension(const char* name);
// After the last "/" or "\"; the whole name without one.
const char* File_GetName(const char* name);

// Attribute bits of the search and of file_attributes.
constexpr uint32_t kFileReadOnly = 0x1;
constexpr uint32_t kFileHidden = 0x2;
constexpr uint32_t kFileDirectory = 0x10;
constexpr uint32_t kFileArchive = 0x20;

// The bits of the save-area entry when it exists, else of the bundle entry
// (full paths); 0 when neither exists. Only 0x37 bits are ever set.
uint32_t File_GetAttributes(const char* savePath, const char* bundlePath);

// Fills the find list with the names matching the save-area pattern, then
// the bundle pattern; each name once, never "." or "..".
void File_FindFirst(const char* savePattern, const char* bundlePattern, uint32_t mask);
// The next name of the list, or null at its end.
const char* File_FindNext();
void File_FindClose();

// The URL with "\" made "/" and runs of slashes made one, except the two
// after the scheme's colon. A new copy (memory manager).
char* OpenURL_Clean(const char* url);
// Opens the cleaned URL with the desktop's opener; 0 on success, 1 on failure.
int32_t OpenURL(const char* url);

// The display and system queries of the system built-ins and the gestures.
// Dots per inch of the main display; 96 when it cannot be told.
double Display_GetDpiX();
double Display_GetDpiY();
// The back buffer's size (the window's client size).
double Browser_GetWidth();
double Browser_GetHeight();
// This platform has no device kind: always -1.
int32_t OS_GetDevice();
// The running kernel's version as major * 65536 + minor; -1 when it
// cannot be read.
double OS_GetVersion();
// A new map of the graphics adapter: its description, ids and memory sizes
// (0 where the driver does not tell) and the device, context and window as
// pointer values. The map's index.
int32_t OS_GetVideoInfo();

// The graphics device and the main window, as the pointer values of
// window_device and window_handle; true while the main window has focus.
void* Window_GetDevice();
void* Window_GetHandle();
bool Window_HasFocus();

// True while some interface other than loopback is up and running with an
// address: the machine can reach a network.
bool OS_IsNetworkConnected();

// The user locale's language and region codes ("en", "GB"); "" when unset.
const char* OS_GetLanguage();
const char* OS_GetRegion();

// game_change: starts the executable (empty: this program) with the
// arguments in the working folder (the current folder joined with
// `workingDirectory`), hands the window over through the shared runner
// block and, once the child has presented its first frame, ends this
// process with code 0; a child that dies first, or does not present in
// time, ends it with code 1. A child that cannot be started leaves the
// game running.
void Runner_StartChild(const char* executable, const char* arguments, const char* workingDirectory);

// The executable's full path, made on first use and kept for the process.
const char* Support_GetExecutablePath();
// The system temp folder ($TMPDIR when absolute, else /tmp) with "/".
const char* File_GetSystemTempDirectory();
// This run's temporary folder (made at start-up), with "/"; null before.
const char* File_GetTempDirectory();
// Whether a name stays inside the folder it names (no separators, "..",
// control characters).
bool File_IsSafeFolderName(const char* name);
// The parameter text split by the Windows command-line rules.
std::vector<std::string> Run_SplitCommandLine(const char* text);
// A new copy (memory manager) of the path up to its last slash or backslash,
// with it when keepSeparator; "" when there is none. The caller frees it.
char* Support_DirectoryOf(const char* path, bool keepSeparator);
