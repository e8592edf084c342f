/*
 * Keeps the high score table in memory and moves it to and from its file. The entries own their
 * name strings, so code that shifts or replaces an entry must settle who frees the name. Adding a
 * score sets the changed flag, and saving does nothing without it. Loading overwrites the entries
 * in place, one after another, and stops at the first that does not fit.
 */
#include "run/Run_Score.h"

#include <cstring>
#include <string>

#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "run/Run_Globals.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";

struct HighScoreEntry {
    char* name; // null: no name
    int32_t score;
};

HighScoreEntry s_entries[kHighScoreCount];
bool s_changed = false;

// Frees the old name before copying, so name must not point into the entry's own string. A null
// name leaves the entry without one; a length of zero with a non-null name stores an empty string.
void SetName(HighScoreEntry* entry, const char* name, size_t length)
{
    MemoryManager_Free(entry->name);
    entry->name = nullptr;
    if (name == nullptr) return;
    entry->name = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(entry->name, name, length);
    entry->name[length] = '\0';
}

// The length of a name in the file: the table keeps names whole, but the
// file holds at most kHighScoreMaxName bytes of one (a longer length would
// stop the next load there), cut before a UTF-8 character that would not
// fit.
size_t StoredLength(const char* name)
{
    size_t length = std::strlen(name);
    if (length <= size_t(kHighScoreMaxName)) return length;
    // With a three-byte character at bytes 255 to 257, byte 256 is a continuation byte, so the
    // length steps back to 255 and the character is dropped whole.
    length = kHighScoreMaxName;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return length;
}

int32_t ReadS32(const uint8_t* at)
{
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void PutS32(std::string* out, int32_t value) { out->append(reinterpret_cast<const char*>(&value), 4); }

} // namespace

void HighScore_Reset()
{
    const char* name = g_HighScoreDefaultName != nullptr ? g_HighScoreDefaultName : "";
    for (HighScoreEntry& entry : s_entries) {
        SetName(&entry, name, std::strlen(name));
        entry.score = 0;
    }
}

void HighScore_Clear() { HighScore_Reset(); }

void HighScore_Load()
{
    s_changed = false;
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadSaveFile(kFileName, &size);
    if (data == nullptr) return;
    // A file shorter than its recorded length is refused before any entry changes.
    if (size >= 8 && std::memcmp(data, "HISC", 4) == 0 && size >= ReadS32(data + 4)) {
        int32_t at = 8;
        for (HighScoreEntry& entry : s_entries) {
            if (size - at < 4) break;
            const int32_t length = ReadS32(data + at);
            // Rounds up to a multiple of four: a length of 5 takes 8 bytes, and its entry 16 with
            // the length and the score.
            const int32_t padded = (length + 3) & ~3;
            if (length < 0 || length > kHighScoreMaxName || size - at - 4 < padded + 4) break;
            SetName(&entry, length > 0 ? reinterpret_cast<const char*>(data + at + 4) : nullptr, size_t(length));
            entry.score = ReadS32(data + at + 4 + padded);
            at += 8 + padded;
        }
    }
    MemoryManager_Free(data);
}

void HighScore_Save()
{
    if (!s_changed) return;
    s_changed = false;
    std::string file = "HISC";
    // Holds the place of the file length, which is known and patched in after the entries.
    PutS32(&file, 0);
    for (const HighScoreEntry& entry : s_entries) {
        const int32_t length = entry.name != nullptr ? int32_t(StoredLength(entry.name)) : 0;
        PutS32(&file, length);
        if (length > 0) {
            file.append(entry.name, size_t(length));
            file.append(size_t((4 - length % 4) % 4), '\xF0');
        }
        PutS32(&file, entry.score);
    }
    const int32_t total = int32_t(file.size());
    std::memcpy(file.data() + 4, &total, 4);
    if (!LoadSave_WriteSaveFile(kFileName, file.data(), total)) g_DebugConsole.Output("Unable to write %s\n", kFileName);
}

void HighScore_Add(const char* name, int32_t score)
{
    // Equal scores are passed over: 30 added to 50, 30, 30, 10 lands at place 3.
    int32_t place = 0;
    while (place < kHighScoreCount && s_entries[place].score >= score) ++place;
    if (place == kHighScoreCount) return;
    MemoryManager_Free(s_entries[kHighScoreCount - 1].name);
    for (int32_t i = kHighScoreCount - 1; i > place; --i) s_entries[i] = s_entries[i - 1];
    // The shift copied name pointers, so this slot still holds one that the next entry owns or
    // that was just freed. It must become null before SetName, which frees what it finds.
    s_entries[place] = {nullptr, score};
    if (name != nullptr) SetName(&s_entries[place], name, std::strlen(name));
    s_changed = true;
}

void HighScore_GetName(const char** out, int32_t i) { *out = i >= 0 && i < kHighScoreCount ? s_entries[i].name : nullptr; }

int32_t HighScore_GetScore(int32_t i) { return i >= 0 && i < kHighScoreCount ? s_entries[i].score : 0; }
