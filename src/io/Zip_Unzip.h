// Unpacking ZIP archives into the save area, refusing entries whose names
// would lead out of the destination folder, and removing folder trees.
#pragma once

#include <cstdint>

// The number of entries in the archive (refused ones included), 0 when it
// cannot be opened. `archive` and `folder` are resolved full paths.
int32_t Command_Unzip(const char* archive, const char* folder);
// Loads the archive (a script name) in the background and unpacks it in
// the asynchronous pass; event 72 reports "id" and "status". -1 on refusal.
int32_t Command_UnzipAsync(const char* archiveName, const char* folder);
bool Unzip_IsInsideFolder(const char* folder, const char* fullPath);
// Shutdown: returns once no stage of an asynchronous unpacking is on the
// job workers, so none outlives the buffers and requests it uses.
void Zip_WaitForJobs();
// Deletes the folder with everything in it, read-only entries included;
// non-zero on success. Stops at the first entry that cannot be removed.
// A link inside is removed itself, never followed; a folder that is itself
// a link is refused.
int32_t Folder_RemoveTree(const char* path);
