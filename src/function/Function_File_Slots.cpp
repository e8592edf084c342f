// The binary and text files scripts open by slot number.
//
// Invariant: slot 0 is never handed out, so a valid slot is 1..31; a slot
// holds a file exactly while its open flag (binary) or state (text: 1 read,
// 2 write) says so, and every file is a whole in-memory copy written back
// to the save area once, when it is closed.
#include <cstdio>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "function/Function_File.h"
#include "function/Function_Shared.h"
#include "io/LoadSave.h"
#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Maps the slot numbers scripts use to open files, in two separate tables, so binary slot 1 and
// text slot 1 can be in use together. An open function finds the lowest free slot, resolves the
// name to a path, opens the file and marks the slot taken last. Later calls look the slot up
// through a helper that checks its range and state, and raises a script error if either is wrong.
// Closing frees the slot even when the write-back fails, and the close built-ins report that
// failure as 0.
constexpr int32_t kSlotCount = 32;

// The mode is 0 for reading, 1 for writing, 2 for both; byte access checks it on each call. The
// name is an owned copy of the resolved path, which a rewrite needs to open the file again.
struct BinaryFileSlot {
    char* name;
    int32_t mode;
    LoadSaveFile* file;
};
BinaryFileSlot s_binary[kSlotCount];
bool s_binaryOpen[kSlotCount];

enum : int32_t { kTextFree = 0, kTextRead = 1, kTextWrite = 2 };
// The name is an owned copy of the path, or null for text opened from a string and for a refused
// path.
struct TextFileSlot {
    char* name;
    LoadSaveFile* file;
};
TextFileSlot s_text[kSlotCount];
int32_t s_textState[kSlotCount];

bool IsValidSlot(int32_t slot) { return slot >= 1 && slot < kSlotCount; }

// Finds the lowest slot the predicate accepts: with 1 and 2 taken it returns 3. When all 31 are
// taken it raises the error and returns -1, and the open functions then return without setting a
// result.
template <typename Free> int32_t LowestFreeSlot(Free isFree)
{
    for (int32_t slot = 1; slot < kSlotCount; ++slot) {
        if (isFree(slot)) return slot;
    }
    RaiseScriptError("Cannot open another file (maximum exceeded).");
    return -1;
}

void FreeName(char** name)
{
    // The pointer is cleared after the free, so calling this again on the same slot, as
    // File_ResetSlots does after closing, cannot free a name twice.
    MemoryManager_Free(*name);
    *name = nullptr;
}

// The save-area path when the file is there, else the bundle path when it
// is there, else "" (or the save-area path when `orNew`).
std::string ExistingPath(const char* name, bool orNew)
{
    char path[kPathSize];
    // The save area is asked first, so a saved copy hides the bundle file of the same name.
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SavePath(path, kPathSize, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundlePath(path, kPathSize, name);
    } else if (orNew) {
        LoadSave_SavePath(path, kPathSize, name);
    } else {
        path[0] = '\0';
    }
    return path;
}

std::string SavePath(const char* name)
{
    char path[kPathSize];
    LoadSave_SavePath(path, kPathSize, name);
    return path;
}

BinaryFileSlot* OpenBinarySlot(const RValue* args, const char* error)
{
    const int32_t slot = Arg_GetInt32(args, 0);
    // The range test guards the table access. A number out of range and a slot that is not open
    // give the same error.
    if (IsValidSlot(slot) && s_binaryOpen[slot]) return &s_binary[slot];
    RaiseScriptError("%s", error);
    return nullptr;
}

const char* BinaryModeText(int32_t mode) { return mode == 0 ? "rb" : mode == 1 ? "wb" : "rw"; }

bool CloseBinarySlot(int32_t slot)
{
    // The outcome is kept while the slot is cleared, so a failed write still frees the slot and is
    // reported to the caller.
    const bool written = LoadSave_fclose(s_binary[slot].file);
    s_binary[slot].file = nullptr;
    FreeName(&s_binary[slot].name);
    s_binaryOpen[slot] = false;
    return written;
}

int32_t FreeTextSlot()
{
    return LowestFreeSlot([](int32_t s) { return s_textState[s] == kTextFree; });
}

int32_t TakeTextSlot(int32_t slot, const std::string& path, LoadSaveFile* file, int32_t state)
{
    FreeName(&s_text[slot].name);
    // An empty path is stored as a null name.
    s_text[slot] = {path.empty() ? nullptr : MemoryManager_StrDup(path.c_str()), file};
    s_textState[slot] = state;
    return slot;
}

LoadSaveFile* TextFileIn(const RValue* args, int32_t state, const char* error)
{
    const int32_t slot = Arg_GetInt32(args, 0);
    // The state must match exactly, so reading from a slot opened for writing fails just like
    // reading from a closed one.
    if (IsValidSlot(slot) && s_textState[slot] == state) return s_text[slot].file;
    RaiseScriptError("%s", error);
    return nullptr;
}

LoadSaveFile* ReadingFile(const RValue* args) { return TextFileIn(args, kTextRead, "File is not opened for reading."); }

LoadSaveFile* WritingFile(const RValue* args) { return TextFileIn(args, kTextWrite, "File not opened for writing."); }

bool CloseTextSlot(int32_t slot)
{
    FreeName(&s_text[slot].name);
    const bool written = LoadSave_fclose(s_text[slot].file);
    s_text[slot].file = nullptr;
    s_textState[slot] = kTextFree;
    return written;
}

void FailedTextOpen(RValue& result, const char* name)
{
    // A failed open is only logged and returned as -1; unlike a full table, it raises no script
    // error.
    g_OutputConsole.Output("ERROR!!! :: Failed to open file: %s\n", name);
    Result_SetReal(result, -1);
}

// Opens the save-area path for writing: "w" starts empty, "a+" keeps the
// text. A name the sandbox refuses (the empty path) still gets its slot,
// over a file with nowhere to go: the script writes as usual and only the
// write-back at close fails.
void OpenTextForWriting(RValue& result, const std::string& path, const char* mode)
{
    // Taken first, so a full table leaves directories and files untouched.
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    if (path.empty()) return Result_SetReal(result, TakeTextSlot(slot, path, LoadSave_fopenMemory(nullptr, 0), kTextWrite));
    // A file in a new subfolder needs its folders in place before it can be written.
    File_CreatePathDirectories(path.c_str());
    Result_SetReal(result, TakeTextSlot(slot, path, LoadSave_fopen(path.c_str(), mode), kTextWrite));
}

} // namespace

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const int32_t mode = Arg_GetInt32(args, 1);
    const int32_t slot = LowestFreeSlot([](int32_t s) { return !s_binaryOpen[s]; });
    if (slot < 0) return;
    // A name found nowhere resolves to the save area, where a new file can be created.
    const std::string path = ExistingPath(name, true);
    // Opening for reading creates no folders.
    if (mode != 0 && !path.empty()) File_CreatePathDirectories(path.c_str());
    // An empty path never reaches the open call; it ends in the same error as a failed open.
    LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), BinaryModeText(mode));
    if (file == nullptr) {
        g_OutputConsole.Output("Error opening binary file %s\n", name);
        Result_SetReal(result, -1);
        return;
    }
    FreeName(&s_binary[slot].name);
    s_binary[slot] = {MemoryManager_StrDup(path.c_str()), mode, file};
    s_binaryOpen[slot] = true;
    Result_SetReal(result, slot);
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (OpenBinarySlot(args, "Trying to close unopened file.") == nullptr) return;
    // The helper has already proved the slot valid and open, which CloseBinarySlot does not check
    // itself.
    Result_SetReal(result, CloseBinarySlot(Arg_GetInt32(args, 0)) ? 1 : 0);
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    BinaryFileSlot* slot = OpenBinarySlot(args, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    // Closing ends the old in-memory copy before the stored path is opened again with "wb+", which
    // starts empty.
    LoadSave_fclose(slot->file);
    slot->file = LoadSave_fopen(slot->name, "wb+");
    // From here on the slot is write-only: reading a byte raises an error even if it was opened in
    // mode 2.
    slot->mode = 1;
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const BinaryFileSlot* slot = OpenBinarySlot(args, "File is not opened.")) Result_SetReal(result, LoadSave_ftell(slot->file));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const BinaryFileSlot* slot = OpenBinarySlot(args, "File is not opened.");
    if (slot == nullptr) return;
    const int32_t position = LoadSave_ftell(slot->file);
    // Whence 2 counts from the end and 0 from the start, as in stdio. At byte 10 of a 100-byte
    // file, this seek returns 100 and the next one goes back to 10, so the script's position is
    // unchanged.
    const int32_t size = LoadSave_fseek(slot->file, 0, 2);
    LoadSave_fseek(slot->file, position, 0);
    Result_SetReal(result, size);
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (const BinaryFileSlot* slot = OpenBinarySlot(args, "File is not opened.")) LoadSave_fseek(slot->file, Arg_GetInt32(args, 1), 0);
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const BinaryFileSlot* slot = OpenBinarySlot(args, "File is not opened.");
    if (slot == nullptr) return;
    // Stored before the check, so a refused read leaves 0 beside the error.
    Result_SetReal(result, 0);
    if ((slot->mode != 0 && slot->mode != 2) || LoadSave_feof(slot->file)) {
        RaiseScriptError("Error reading byte.");
        return;
    }
    Result_SetReal(result, LoadSave_fgetc(slot->file));
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const BinaryFileSlot* slot = OpenBinarySlot(args, "File is not opened.");
    // Writing to a slot opened for reading is ignored without an error, unlike the opposite case.
    if (slot == nullptr || (slot->mode != 1 && slot->mode != 2)) return;
    // Only the low 8 bits are written: 256 becomes 0 and -1 becomes 255.
    const uint8_t byte = uint8_t(Arg_GetInt32(args, 1) & 0xFF);
    LoadSave_fwrite(&byte, 1, 1, slot->file);
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    // Without orNew a missing file gives an empty path, so the open fails here instead of creating
    // the file.
    const std::string path = ExistingPath(name, false);
    if (path.empty()) return FailedTextOpen(result, name);
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
    if (file == nullptr) return FailedTextOpen(result, path.c_str());
    Result_SetReal(result, TakeTextSlot(slot, path, file, kTextRead));
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    OpenTextForWriting(result, SavePath(Arg_GetString(args, 0)), "w");
}

void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const char* name = Arg_GetString(args, 0);
    const std::string path = SavePath(name);
    // Appending to a bundle file appends to its copy in the save area.
    if (!path.empty() && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        int32_t size = 0;
        uint8_t* data = LoadSave_ReadBundleFile(name, &size);
        // Has to happen before the open below, so that "a+" finds the copied text. If the bundle
        // file cannot be read, nothing is copied.
        if (data != nullptr) LoadSave_WriteSaveFile(name, data, size);
        MemoryManager_Free(data);
    }
    OpenTextForWriting(result, path, "a+");
}

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    if (args[0].kind != VALUE_STRING) {
        g_OutputConsole.Output("ERROR!!! :: wrong type for filename\n");
        Result_SetReal(result, -1);
        return;
    }
    const std::string text = Arg_GetString(args, 0);
    // The file is opened over memory and has no path, so the slot's name is null.
    Result_SetReal(result, TakeTextSlot(slot, "", LoadSave_fopenMemory(text.data(), int32_t(text.size())), kTextRead));
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t slot = Arg_GetInt32(args, 0);
    if (!IsValidSlot(slot)) {
        RaiseScriptError("Trying to close text file that has not been opened.");
        return;
    }
    // A valid slot that is not open gives 0 without an error, and so does a failed write-back;
    // only a number out of range raises one.
    Result_SetReal(result, s_textState[slot] != kTextFree && CloseTextSlot(slot) ? 1 : 0);
}

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadSaveFile* file = ReadingFile(args);
    if (file == nullptr) return;
    std::string text;
    while (!LoadSave_feof(file)) {
        const int32_t c = LoadSave_fgetc(file);
        // Either character ends the string. With "ab\ncd" the first call gives "ab", and further
        // calls give an empty string until file_text_readln moves past the line end.
        if (c == '\r' || c == '\n') {
            // The line end stays unread for file_text_readln.
            LoadSave_fseek(file, -1, 1);
            break;
        }
        // 0xFF is the end marker, so it never reaches a result.
        if (c != 0xFF) text += char(c);
    }
    Value_SetStringCopy(&result, text.c_str());
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadSaveFile* file = ReadingFile(args);
    if (file == nullptr) return;
    // Starts at 0, the result when the scan stores no number.
    double value = 0;
    LoadSave_fscanReal(file, &value);
    Result_SetReal(result, value);
}

void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadSaveFile* file = ReadingFile(args);
    if (file == nullptr) return;
    std::string text;
    while (!LoadSave_feof(file)) {
        const int32_t c = LoadSave_fgetc(file);
        // The line end is part of the result, and only '\n' stops the loop, so a '\r' is kept as
        // text. After file_text_read_string has returned "ab" from "ab\ncd", this returns just
        // "\n".
        text += char(c);
        if (c == '\n') break;
    }
    Value_SetStringCopy(&result, text.c_str());
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (LoadSaveFile* file = ReadingFile(args)) Result_SetReal(result, LoadSave_feof(file) ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (LoadSaveFile* file = ReadingFile(args)) Result_SetReal(result, LoadSave_AtLineEnd(file) ? 1 : 0);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (LoadSaveFile* file = WritingFile(args)) LoadSave_fputs(file, Arg_GetString(args, 1));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    LoadSaveFile* file = WritingFile(args);
    if (file == nullptr) return;
    char text[64];
    // Keeps six significant digits, so 1234567 is written as 1.23457e+06. The trailing space
    // separates numbers written one after another.
    std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, 1));
    LoadSave_fputs(file, text);
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (LoadSaveFile* file = WritingFile(args)) LoadSave_fputs(file, "\n");
}

void File_ResetSlots()
{
    // Files are closed before the tables are cleared; clearing first would lose the file pointers
    // and with them the write-back.
    TextFile_CloseAll();
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (s_binaryOpen[slot]) CloseBinarySlot(slot);
        FreeName(&s_binary[slot].name);
        FreeName(&s_text[slot].name);
        s_binary[slot] = {};
        s_text[slot] = {};
        s_binaryOpen[slot] = false;
        s_textState[slot] = kTextFree;
    }
}

void File_CloseAllBinaryFiles()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (s_binaryOpen[slot]) CloseBinarySlot(slot);
    }
    // HTTP state is released here as well, whether or not a binary file was open.
    Http_FreeAll();
}

void TextFile_CloseAll()
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        // Closing marks the slot free, so a second pass finds nothing left to close.
        if (s_textState[slot] != kTextFree) CloseTextSlot(slot);
    }
}
