// Every file name a script or the engine gives resolves into one of two
// areas: the bundle (the game data file's folder, read from) and the save
// area (the per-user folder named after the game, written to).
//
// Invariant (sandbox on): a resolved path lies inside the bundle, the save
// area or an allow-list entry, judged on the lexically normalised path, with
// folder prefixes matched only up to a separator; a save-area path never
// passes a symbolic link that leads out of the save area. A refused name
// resolves to "". Whole-file data is handed over in a new zero-terminated
// block of the memory manager that the receiver frees.
#pragma once

#include <cstdint>
#include <string>

// Lexical path forms ("\" read as "/"): "." and ".." collapsed, doubled
// separators removed; relative names joined to `base` first.
std::string Path_Normalise(const char* name, const std::string& base);
// True when `path` is `folder` or lies below it (a separator after the
// folder's text, or the folder text ending in one). An empty folder
// contains nothing.
bool Path_IsInside(const std::string& path, const std::string& folder);

struct AllowedPath {
    AllowedPath* next;
    char* text;
    bool isDirectory;
};
extern AllowedPath* g_AllowedReadPaths;
extern AllowedPath* g_AllowedWritePaths;
// Pushes a copy at the head and answers the copy.
const char* LoadSave_AddAllowedPath(AllowedPath** list, const char* path, bool isDirectory);
bool LoadSave_IsPathInAllowedDirs(const AllowedPath* list, const char* path);
bool LoadSave_IsPathAllowed(const AllowedPath* list, const char* path);

// 0 and the full path in dest; -1 and "" when the name is null, or (save
// area) empty or refused, or when the path does not fit in `size`. A bundle
// name refused by the sandbox gives 0 and "".
int32_t LoadSave_BundlePath(char* dest, int32_t size, const char* name);
int32_t LoadSave_SavePath(char* dest, int32_t size, const char* name);
// The same as strings for engine callers; "" when refused.
std::string LoadSave_SavePath(const char* name);
std::string LoadSave_BundlePath(const char* name);

bool LoadSave_FileExists(const char* path);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Null when the file cannot be read or is longer than 0x7FFFFFFF bytes.
uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);
// Creates the missing folders; false when the file cannot be written. The
// one writer of every save-area file: the old file stays whole until the
// new one is complete on disk.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t size);
// The one writer of whole files at a resolved path: a temporary in the
// same folder, flushed to disk, then renamed over the file, so the old file
// stays whole until the new one is. False (old file kept) on any failure.
bool LoadSave_WriteFile(const char* path, const void* data, int64_t size);
// The folder of a resolved path's file, opened to write into it (-1 when it
// cannot be, or when a save-area path's folder turns out to lie outside the
// save area), and the file's name in it. Every writer of the save area makes
// its file through this folder, never following a link at the last step: a
// link planted there, dangling or not, is refused as an escape.
struct SaveTarget {
    std::string path;
    std::string leaf;
};
int LoadSave_OpenTargetFolder(const std::string& path, SaveTarget* target);
// Renames within the opened folders; a link at either end is refused.
bool LoadSave_RenameFile(const char* from, const char* to);
bool LoadSave_DeleteSaveFile(const char* name);
void File_CreatePathDirectories(const char* path);
// The completion gets the data or null, its length and the user value.
using LoadSaveReadCompletion = void (*)(uint8_t* data, int32_t length, int32_t user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCompletion completion, int32_t user);

// An in-memory file: the whole file in a grow buffer whose position is the
// file position and whose used size is the file length; written back to
// the save area on close when it was opened for writing.
class IBuffer;
struct LoadSaveFile {
    IBuffer* buffer;
    bool textMode;
    char* path; // to write back to, or null
    int32_t writeBack;
};
// Null when the mode has no read or write letter, or a read finds no file.
LoadSaveFile* LoadSave_fopen(const char* path, const char* mode);
// A read-only file over a copy of the bytes: no path, never written back.
LoadSaveFile* LoadSave_fopenMemory(const void* data, int32_t length);
// True when a write-back happened and succeeded; the file is freed always.
bool LoadSave_fclose(LoadSaveFile* file);
// 0xFF at the end, where the position still moves on by one.
int32_t LoadSave_fgetc(LoadSaveFile* file);
int32_t LoadSave_fread(void* dest, int32_t elementSize, int32_t count, LoadSaveFile* file);
int32_t LoadSave_fwrite(const void* src, int32_t elementSize, int32_t count, LoadSaveFile* file);
// Every LF not after a CR becomes CR LF; the bytes written.
int32_t LoadSave_fputs(LoadSaveFile* file, const char* text);
// The characters consumed (spaces skipped first, then a strtod number).
int32_t LoadSave_fscanReal(LoadSaveFile* file, double* out);
int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin);
int32_t LoadSave_ftell(const LoadSaveFile* file);
bool LoadSave_feof(const LoadSaveFile* file);
bool LoadSave_AtLineEnd(const LoadSaveFile* file);

// Writes RGBA pixels (4 bytes each: red, green, blue, alpha; rows from the
// top, each directly after the previous one) as a PNG. With a file name: a
// file in the save area (its folders made); without one: appended to the
// buffer. True only when every step succeeded.
bool write_png_file(const char* fileName, const void* pixels, int32_t width, int32_t height, IBuffer* buffer = nullptr);
