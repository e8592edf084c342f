/*
 * Builds the game's directory texts on first request and keeps them in file-level variables until
 * a release or reset call drops them. The save prefix is put together from the name given to
 * File_SetGameName and the user's data folder, while the bundle folder is cut from the stored game
 * file path. The cache folder is the one that is also created on disk and entered in the sandbox's
 * allowed lists. Callers get pointers into the stored texts, so a pointer must not be kept across
 * the matching reset.
 */
#include "io/Paths.h"

#include "io/LoadSave.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "form/Form_Data.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

char* s_gameFilePath = nullptr;
char* s_bundleDirectory = nullptr;
std::string s_gameName;
std::string s_savePrePend;
std::string s_refusedName; // reported once, not on every file access
std::string s_cacheDirectory;

// The old block is freed before the copy is made, so `text` must not point into `slot`. A null
// `text` just empties the slot.
void ReplaceCopy(char*& slot, const char* text)
{
    MEM_FREE(slot);
    slot = text != nullptr ? MemoryManager_StrDup(text) : nullptr;
}

// The XDG data folder without trailing "/"; empty when there is none.
std::string UserDataFolder()
{
    std::string folder;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative XDG_DATA_HOME.
    if (xdg != nullptr && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] == '\0') return {};
        folder = std::string(home) + "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

void Runner_SetGameFilePath(const char* path) { ReplaceCopy(s_gameFilePath, path); }

const char* Runner_GetGameFilePath() { return s_gameFilePath; }

const char* File_GetBundleDirectory()
{
    if (s_bundleDirectory == nullptr) {
        const std::string path = s_gameFilePath != nullptr ? s_gameFilePath : "";
        size_t cut = path.rfind('/');
        // Backslashes count only when the path has no "/" at all: "/opt/game/data.bin" gives
        // "/opt/game/", and "games\data.bin" gives "games/".
        if (cut == std::string::npos) cut = path.rfind('\\');
        const std::string folder = (cut == std::string::npos ? std::string() : path.substr(0, cut)) + "/";
        s_bundleDirectory = MemoryManager_StrDup(folder.c_str());
    }
    return s_bundleDirectory;
}

void File_ReleaseBundleDirectory()
{
    ReplaceCopy(s_bundleDirectory, nullptr);
    ReplaceCopy(s_gameFilePath, nullptr);
}

// A new name does not change a prefix already built; File_ResetSavePrePend has to come first.
void File_SetGameName(const char* name) { s_gameName = name != nullptr ? name : ""; }

const char* File_GetSavePrePend()
{
    if (!s_savePrePend.empty() || s_gameName.empty()) return s_savePrePend.c_str();
    if (!File_IsSafeFolderName(s_gameName.c_str())) {
        if (s_refusedName == s_gameName) return s_savePrePend.c_str();
        s_refusedName = s_gameName;
        g_DebugConsole.Output("SavePrePend: the game name \"%s\" is not a folder name; no save area\n", s_gameName.c_str());
        return s_savePrePend.c_str();
    }
    const std::string folder = UserDataFolder();
    if (folder.empty()) return s_savePrePend.c_str();
    s_savePrePend = folder + "/" + s_gameName + "/";
    g_LoaderConsole.Output("SavePrePend = %s\n", s_savePrePend.c_str());
    return s_savePrePend.c_str();
}

void File_ResetSavePrePend()
{
    s_savePrePend.clear();
    s_gameName.clear();
}

char* Platform_GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? MemoryManager_StrDup(value) : nullptr;
}

const char* File_GetCacheDirectory()
{
    if (!s_cacheDirectory.empty()) return s_cacheDirectory.c_str();
    const std::string name = g_GeneralInfo.gameName != nullptr ? g_GeneralInfo.gameName : "";
    const std::string folder = std::string(File_GetSystemTempDirectory()) + name + "/";
    // The name tests come before mkdir, so a refused name creates nothing on disk. EEXIST counts
    // as success because the folder may remain from an earlier run.
    if (name.empty() || !File_IsSafeFolderName(name.c_str()) || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
        g_OutputConsole.Output("Unable to create cache directory %s\n", folder.c_str());
        return nullptr;
    }
    s_cacheDirectory = folder;
    // Scripts may read and write their own cache folder through the sandbox.
    for (AllowedPath** list : {&g_AllowedReadPaths, &g_AllowedWritePaths}) {
        // After File_ResetCacheDirectory the same project comes through here again; the test keeps
        // its folder from being listed twice.
        if (!LoadSave_IsPathInAllowedDirs(*list, folder.c_str())) LoadSave_AddAllowedPath(list, folder.c_str(), true);
    }
    return s_cacheDirectory.c_str();
}

void File_ResetCacheDirectory() { s_cacheDirectory.clear(); }

