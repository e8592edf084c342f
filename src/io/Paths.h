// Paths of the running game: the executable, the game file and its folder,
// the save area, and environment reads.
//
// The cached texts are made on the main thread during start-up, before other
// threads read them. Directory texts end with "/".
#pragma once

#include "support/Support_FileM.h"

// The game data file's path; null for none. Set by the start of a turn and
// by "-game"; released with the turn's strings.
void Runner_SetGameFilePath(const char* path);
const char* Runner_GetGameFilePath();

// The game file's folder and "/" (a lone "/" when the path has no
// separator), made once per turn.
const char* File_GetBundleDirectory();
// Forgets the game folder and the game file path (end of a turn).
void File_ReleaseBundleDirectory();

// The game's name from the data file; it names the save-area folder.
void File_SetGameName(const char* name);
// The save-area prefix: the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), "/", the game's name and "/"; logged once as
// "SavePrePend = %s\n". Empty while the game has no name, while no data
// folder can be found (tried again on the next call), and for a name that
// would lead out of its own folder (separators, "..", control characters).
const char* File_GetSavePrePend();
// A relaunch starts the next game afresh: empty prefix and name.
void File_ResetSavePrePend();

// The folder named after the project inside the temp folder, with "/", made
// on first use; null (and a console line beginning "Unable to create cache
// directory") when it cannot be made or the name would lead out of it.
const char* File_GetCacheDirectory();
// Forgets the cache folder's name (a relaunch may run another project).
void File_ResetCacheDirectory();

// A new copy (memory manager) of the variable's value; null when unset.
char* Platform_GetEnv(const char* name);
