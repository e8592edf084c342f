/*
 * Wraps Linux system calls for the runner: folders and attributes, a name search over two folders,
 * process spawning, locale and system queries. File-level variables keep the temporary folder's
 * name, the find list with its cursor and a few cached paths, and callers get pointers into them.
 * A search runs as first, next until null, then close. A game change splits the arguments, exports
 * the shared block, spawns the child and waits for its frame before this process ends.
 */
#include "support/Support_FileM.h"

#include <dirent.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Window.h"
#include "graphics_api/GraphicsDevice.h"
#include "io/LoadSave.h"
#include "io/Zip_Unzip.h"
#include "linux/net/Net_Posix.h"
#include "linux/window/PlatformInteraction.h"
#include "linux/window/PlatformWindow.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "sound/Audio_Main.h"
#include "support/Support_Data_Structures.h"

extern char** environ;

namespace {

// Empty means that there is no folder; otherwise the path ends in a slash. It is set only after
// mkdir succeeded, so deletion never touches a folder that this run did not make.
std::string s_tempDirectory;
std::vector<std::string> s_findList;
size_t s_findNext = 0;
// One buffer for each part, so the pointers from OS_GetLanguage and OS_GetRegion can be held at
// the same time.
char s_language[16];
char s_region[16];

std::string ProjectFolderBase()
{
    const char* name = g_GeneralInfo.gameName;
    // The empty name is tested here because File_IsSafeFolderName accepts it.
    if (name == nullptr || *name == '\0' || !File_IsSafeFolderName(name)) return "Quarnel";
    return name;
}

void FindAdd(const std::string& name)
{
    if (name == "." || name == "..") return;
    for (const std::string& known : s_findList) {
        if (known == name) return;
    }
    s_findList.push_back(name);
}

// Write access is asked for this process, not read from the mode bits. A file always carries the
// archive bit and a folder never does: a writable ".cfg" gives 0x20 | 0x2 = 0x22.
uint32_t AttributesOf(const std::string& path, const struct stat& info, const char* name)
{
    uint32_t attributes = S_ISDIR(info.st_mode) ? kFileDirectory : kFileArchive;
    if (access(path.c_str(), W_OK) != 0) attributes |= kFileReadOnly;
    if (name[0] == '.') attributes |= kFileHidden;
    return attributes;
}

// Folders need the directory bit in the mask. Files pass when they share a bit with it, and also
// when the mask is 0 or exactly the directory bit. Mask 0x10 takes folders and files; mask 0x2
// takes a hidden file (0x22) and leaves a plain one (0x20).
bool Taken(uint32_t attributes, uint32_t mask)
{
    if (attributes & kFileDirectory) return (mask & kFileDirectory) != 0;
    return (attributes & 0x37 & mask) != 0 || mask == 0 || mask == kFileDirectory;
}

void FindIn(const std::string& pattern, uint32_t mask)
{
    if (pattern.empty()) return;
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    const std::string match = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        // A leading dot is matched like any character: hidden files are
        // taken or left by the attribute mask, not by the pattern.
        if (fnmatch(match.c_str(), entry->d_name, 0) != 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info{};
        // stat follows links, so a link whose target is gone is skipped. A save entry that the
        // mask rejects is not listed, so a bundle entry of the same name can still be added.
        if (stat(path.c_str(), &info) == 0 && Taken(AttributesOf(path, info, entry->d_name), mask)) FindAdd(entry->d_name);
    }
    closedir(dir);
}

bool IsSlash(char c) { return c == '/'; }

// A locale name "ll_CC.codeset@modifier" from the first of the variables
// that is set, as the C library chooses it.
std::string LocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

// "en_GB.UTF-8" is cut at the dot to "en_GB", which gives "en" or "GB"; "de" has no underscore and
// gives "de" and "". At most ten characters are copied, which fits the buffer with its terminator.
const char* LocalePart(bool region, char (&out)[16])
{
    std::string name = LocaleName();
    name = name.substr(0, name.find_first_of(".@"));
    const size_t underscore = name.find('_');
    std::string part = region ? (underscore == std::string::npos ? "" : name.substr(underscore + 1)) : name.substr(0, underscore);
    if (part == "C" || part == "POSIX") part.clear();
    std::snprintf(out, sizeof(out), "%.10s", part.c_str());
    return out;
}

// How long a parent waits for its child's first frame.
constexpr auto kChildStartTimeOut = std::chrono::seconds(30);

// A sub folder that starts with a slash is still appended and does not replace the base: "/home/u"
// with "data" or "/data" gives "/home/u/data".
std::string JoinFolder(const std::string& base, const char* sub)
{
    if (sub == nullptr || *sub == '\0') return base;
    if (!base.empty() && base.back() != '/' && sub[0] != '/') return base + "/" + sub;
    return base + sub;
}

void HandOverWindow()
{
    SharedRunnerBlock& block = *g_SharedRunnerBlock;
    PlatformInput_GetClientSize(&block.clientWidth, &block.clientHeight);
    SharedRunnerBlock_Export();
}

// The child has presented once the block's counter moved; false when it
// ended first or the time ran out.
bool WaitForFirstFrame(pid_t child, int32_t presentedBefore)
{
    const auto deadline = std::chrono::steady_clock::now() + kChildStartTimeOut;
    while (std::chrono::steady_clock::now() < deadline) {
        if (g_SharedRunnerBlock->presentedFrames != presentedBefore) return true;
        int status = 0;
        // WNOHANG makes this a poll: it gives 0 while the child runs and the child's id once it
        // has ended, which also reaps it.
        if (waitpid(child, &status, WNOHANG) == child) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

void Runner_StartChild(const char* executable, const char* arguments, const char* workingDirectory)
{
    if (executable == nullptr) return;
    const std::string program = *executable != '\0' ? executable : Support_GetExecutablePath();
    char current[4096];
    const std::string folder = JoinFolder(getcwd(current, sizeof(current)) != nullptr ? current : ".", workingDirectory);
    g_DebugConsole.Output("Setting workingdir to %s\n", folder.c_str());

    // The arguments are split as a command line is, and never given to a shell.
    std::vector<std::string> tokens = Run_SplitCommandLine(arguments);
    // By convention argv[0] is the program. All tokens have to be in place before their addresses
    // are taken below, as a later insert could move them.
    tokens.insert(tokens.begin(), program);
    std::vector<char*> argv;
    for (std::string& token : tokens) argv.push_back(token.data());
    argv.push_back(nullptr);

    HandOverWindow();
    // Read before the spawn: a count taken afterwards could already include the child's first
    // frame, and the wait would miss it.
    const int32_t presentedBefore = g_SharedRunnerBlock->presentedFrames;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder changes in the child alone, before the program is executed, so this process keeps
    // its own folder and a relative program path is looked up from the new one.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. Nothing has been shut down up to here, so the
    // game can go on after this return.
    if (error != 0) {
        g_DebugConsole.Output("CreateProcess() failed with error code: 0x%x\n", unsigned(error));
        SharedRunnerBlock_ClearEnvironment();
        return;
    }
    Audio_Quit();
    const bool started = WaitForFirstFrame(child, presentedBefore);
    if (!started) g_DebugConsole.Output("game_change(): the new game did not start\n");
    // The child owns the window and the game from here: end at once,
    // without this runner's shutdown.
    File_DeleteTempDirectory();
    // _Exit runs no atexit handlers and flushes no streams, so the temporary folder is deleted and
    // the output flushed by hand before it.
    std::fflush(nullptr);
    std::_Exit(started ? 0 : 1);
}

// mkdir is both the test and the claim: it fails with EEXIST when the name is taken, so two runs
// started in the same second cannot share a folder. If 1700000000 is taken, 1700000001 is tried.
// Any other error ends the loop and leaves s_tempDirectory as it was.
void File_CreateTempDirectory()
{
    const std::string base = std::string(File_GetSystemTempDirectory()) + ProjectFolderBase() + ".";
    for (long long n = static_cast<long long>(std::time(nullptr));; ++n) {
        const std::string folder = base + std::to_string(n) + "/";
        if (mkdir(folder.c_str(), 0700) == 0) {
            s_tempDirectory = folder;
            // A fatal error ends the process without the shutdown; the
            // folder goes then too.
            static const bool s_deleteAtExit = std::atexit(File_DeleteTempDirectory) == 0;
            (void)s_deleteAtExit;
            return;
        }
        if (errno != EEXIST) {
            g_DebugConsole.Output("Unable to create temporary directory %s (%u)\n", folder.c_str(), unsigned(errno));
            return;
        }
    }
}

// Clearing the name makes a second call do nothing, which matters because this is also registered
// to run at exit. Errors of the removal are dropped.
void File_DeleteTempDirectory()
{
    if (s_tempDirectory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(s_tempDirectory, ignored);
    s_tempDirectory.clear();
}

const char* File_GetTempDirectory() { return s_tempDirectory.empty() ? nullptr : s_tempDirectory.c_str(); }

bool File_DirectoryExists(const char* path)
{
    struct stat info{};
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes the parents first by calling itself: "a/b/c" asks for "a/b", which asks for "a", whose
// parent is "" and counts as ready. For "a/b/" the parent call makes "a/b", and the EEXIST that
// mkdir then reports is taken as success.
bool File_CreateDirectory(const char* path)
{
    if (path == nullptr || *path == '\0') return false;
    if (File_DirectoryExists(path)) return true;
    char* parent = Support_DirectoryOf(path, false);
    const bool parentReady = *parent == '\0' || File_CreateDirectory(parent);
    MEM_FREE(parent);
    if (!parentReady) return false;
    if (mkdir(path, 0755) != 0 && errno != EEXIST) {
        g_DebugConsole.Output("Error creating directory %s (error code %u)\n", path, unsigned(errno));
        return false;
    }
    return true;
}

void File_DeleteDirectory(const char* path)
{
    if (path != nullptr && Folder_RemoveTree(path) == 0) g_DebugConsole.Output("Unable to delete directory %s (%u)\n", path, unsigned(errno));
}

int32_t File_Rename(const char* from, const char* to) { return LoadSave_RenameFile(from, to) ? 0 : -1; }

char* File_GetDrive(const char* name)
{
    const bool drive = std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    return MemoryManager_StrDup(drive ? std::string(name, 2).c_str() : "");
}

// The first path that exists decides alone; the bits of the two are never merged.
uint32_t File_GetAttributes(const char* savePath, const char* bundlePath)
{
    for (const char* path : {savePath, bundlePath}) {
        struct stat info{};
        if (path == nullptr || path[0] == '\0' || stat(path, &info) != 0) continue;
        return AttributesOf(path, info, File_GetName(path)) & 0x37;
    }
    return 0;
}

const char* File_GetExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot : "";
}

// Points into name, so there is nothing to free. For "a/b/" the pointer lands on the terminator
// and the result is "".
const char* File_GetName(const char* name)
{
    const char* last = name;
    for (const char* c = name; *c; ++c) {
        if (*c == '/' || *c == '\\') last = c + 1;
    }
    return last;
}

// The list is built whole here, so files made or deleted afterwards do not change what
// File_FindNext returns.
void File_FindFirst(const char* savePattern, const char* bundlePattern, uint32_t mask)
{
    File_FindClose();
    FindIn(savePattern != nullptr ? savePattern : "", mask);
    FindIn(bundlePattern != nullptr ? bundlePattern : "", mask);
}

// The pointer belongs to the list and holds until the next File_FindFirst or File_FindClose.
const char* File_FindNext() { return s_findNext < s_findList.size() ? s_findList[s_findNext++].c_str() : nullptr; }

void File_FindClose()
{
    s_findList.clear();
    s_findNext = 0;
}

char* OpenURL_Clean(const char* url)
{
    std::string text(url);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    for (size_t i = 0; i + 1 < text.size();) {
        if (IsSlash(text[i]) && IsSlash(text[i + 1]) && (i == 0 || text[i - 1] != ':'))
            text.erase(i, 1);
        else
            ++i;
    }
    return MemoryManager_StrDup(text.c_str());
}

// The URL goes to the opener as one argument, never through a shell; a URL
// that could be read as an option or carries control characters is refused.
int32_t OpenURL(const char* url)
{
    char* clean = OpenURL_Clean(url != nullptr ? url : "");
    bool refused = clean[0] == '-' || clean[0] == '\0';
    // Read as unsigned bytes, so the bytes of UTF-8 letters, 0x80 and up, are not negative and do
    // not count as control characters.
    for (const unsigned char* c = reinterpret_cast<unsigned char*>(clean); *c; ++c) refused = refused || *c < 0x20 || *c == 0x7F;
    int32_t result = 1;
    pid_t child = 0;
    char opener[] = "xdg-open";
    char* argv[] = {opener, clean, nullptr};
    if (refused) {
        g_DebugConsole.Output("OpenURL: refused URL\n");
    } else if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0) {
        g_DebugConsole.Output("OpenURL: ShellExecute failed\n");
    } else {
        int status = 0;
        // Blocks until the opener ends, which also leaves no zombie. Success needs a normal exit
        // with code 0; an opener ended by a signal counts as a failure.
        const bool opened = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!opened) g_DebugConsole.Output("OpenURL: ShellExecute failed\n");
        result = opened ? 0 : 1;
    }
    MEM_FREE(clean);
    return result;
}

const char* OS_GetLanguage() { return LocalePart(false, s_language); }
const char* OS_GetRegion() { return LocalePart(true, s_region); }

namespace {

double DisplayDpi(bool vertical)
{
    float x = 0.0f, y = 0.0f;
    PlatformDisplay_GetDpi(&x, &y);
    return vertical ? y : x;
}

void AddPointer(int32_t map, const char* key, void* pointer)
{
    RValue value{};
    Result_SetPointer(value, pointer);
    DsMap_AddValue(map, key, &value);
}

} // namespace

double Display_GetDpiX() { return DisplayDpi(false); }
double Display_GetDpiY() { return DisplayDpi(true); }
double Browser_GetWidth() { return g_BackBufferWidth; }
double Browser_GetHeight() { return g_BackBufferHeight; }
int32_t OS_GetDevice() { return -1; }

void* Window_GetDevice() { return g_pGraphicsDevice; }
void* Window_GetHandle() { return Window_GetMain(); }
bool Window_HasFocus() { return g_SharedRunnerBlock != nullptr && g_SharedRunnerBlock->hasFocus != 0; }

bool OS_IsNetworkConnected() { return Net_HasConnectedInterface(); }

// Release "6.8.0-45-generic" gives 6 * 65536 + 8 = 393224; the text after the second number is
// ignored.
double OS_GetVersion()
{
    utsname name{};
    int major = 0, minor = 0;
    if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return -1;
    return double(major) * 65536 + minor;
}

// The driver names its vendor and renderer only; ids and memory sizes stay 0.
int32_t OS_GetVideoInfo()
{
    DsLock lock;
    IGraphicsDevice* device = g_pGraphicsDevice;
    const int32_t map = CreateDsMap(0);
    DsMap_AddString(map, "video_adapter_description", device != nullptr ? device->AdapterDescription() : "");
    for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid", "video_adapter_revision",
                            "video_adapter_dedicatedvideomemory", "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"})
        DsMap_AddReal(map, key, 0);
    AddPointer(map, "video_d3d11_device", Window_GetDevice());
    AddPointer(map, "video_d3d11_context", device != nullptr ? device->NativeContext() : nullptr);
    AddPointer(map, "video_d3d11_swapchain", Window_GetMain());
    return map;
}

namespace {

constexpr size_t kExecutablePathCapacity = 1024;

char* s_executablePath = nullptr;
std::string s_systemTempDirectory;

// The data file's game name becomes one folder below the data folder; a
// name that could reach any other folder is refused.
bool IsSafeFolderName(const std::string& name)
{
    // Two dots are refused anywhere, so "a..b" fails while "a.b" passes.
    if (name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

} // namespace

const char* Support_GetExecutablePath()
{
    if (s_executablePath == nullptr) {
        char path[kExecutablePathCapacity] = {};
        // readlink writes no terminator. One byte is held back for it, and the zeroed buffer
        // leaves an empty text when the call fails.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0) path[n] = '\0';
        s_executablePath = MemoryManager_StrDup(path);
    }
    return s_executablePath;
}

bool File_IsSafeFolderName(const char* name) { return name != nullptr && IsSafeFolderName(name); }

const char* File_GetSystemTempDirectory()
{
    if (s_systemTempDirectory.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        s_systemTempDirectory = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
        // Neither source can be empty here, so back() is valid. The slash lets
        // File_CreateTempDirectory append its name directly.
        if (s_systemTempDirectory.back() != '/') s_systemTempDirectory += '/';
    }
    return s_systemTempDirectory.c_str();
}

// Blanks end an argument only outside quotes, and the quotes themselves are dropped: a "b c" gives
// the two arguments a and b c.
std::vector<std::string> Run_SplitCommandLine(const char* text)
{
    std::vector<std::string> arguments;
    const char* p = text != nullptr ? text : "";
    while (*p != 0) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == 0) break;
        std::string argument;
        bool quoted = false;
        for (; *p != 0 && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '\\') {
                // A run of backslashes is special only in front of a quote: each pair gives one
                // backslash, and an odd one left over makes the quote literal. Three and a quote
                // give one backslash and a quote character; two and a quote give one backslash,
                // and the quote opens or closes quoting.
                size_t slashes = 0;
                while (p[slashes] == '\\') ++slashes;
                if (p[slashes] == '"') {
                    argument.append(slashes / 2, '\\');
                    p += slashes;
                    if (slashes % 2 == 1) argument += '"';
                    else quoted = !quoted;
                } else {
                    argument.append(slashes, '\\');
                    // One short of the run's end, because the loop's own ++p takes the last step.
                    p += slashes - 1;
                }
            } else if (*p == '"') {
                // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b"
                // gives a"b.
                if (quoted && p[1] == '"') {
                    argument += '"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
            } else {
                argument += *p;
            }
        }
        // Pushed even when empty, so a bare "" arrives as an empty argument.
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Whichever separator stands last counts, so in a path that mixes both kinds the cut is at the
// later one. "/x" without the separator gives "", which File_CreateDirectory takes as nothing left
// to make.
char* Support_DirectoryOf(const char* path, bool keepSeparator)
{
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = slash;
    if (backslash != nullptr && (last == nullptr || backslash > last)) last = backslash;
    if (last == nullptr) return MemoryManager_StrDup("");
    const std::string directory(path, size_t(last - path) + (keepSeparator ? 1 : 0));
    return MemoryManager_StrDup(directory.c_str());
}
