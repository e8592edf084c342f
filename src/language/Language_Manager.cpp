#include "language/Language_Manager.h"

#include <cstring>

#include "code/Code_Error.h"
#include "platform/MemoryManager.h"

LanguageTable g_LanguageTable;

namespace {

bool Fail(const char* what)
{
    Error_FailLoad("Error on load\nLANG: %s lies outside the data file\n", what);
    return false;
}

uint32_t WordAt(const uint8_t* chunk, uint64_t position)
{
    uint32_t word;
    std::memcpy(&word, chunk + position, 4);
    return word;
}

// The text at a file offset (null for 0); false for one not inside the file.
bool TextAt(const uint8_t* file, int64_t size, uint32_t offset, const char** out)
{
    *out = nullptr;
    if (offset == 0) return true;
    if (offset >= size || std::memchr(file + offset, 0, size_t(size - offset)) == nullptr) return Fail("a text");
    *out = reinterpret_cast<const char*>(file + offset);
    return true;
}

bool TextsAt(const uint8_t* chunk, uint64_t position, int32_t count, const uint8_t* file, int64_t size, const char** out)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!TextAt(file, size, WordAt(chunk, position + 4 * uint64_t(i)), &out[i])) return false;
    }
    return true;
}

// The table's arrays go back; the texts themselves lie in the game data.
void FreeTable(LanguageTable& table)
{
    for (int32_t i = 0; i < table.languageCount; ++i) MEM_FREE(table.languages[i].texts);
    MEM_FREE(table.languages);
    MEM_FREE(table.entryNames);
    table = LanguageTable{};
}

// A damaged table fails the load and leaves nothing behind for a restart.
bool FailAndFree(LanguageTable& table)
{
    FreeTable(table);
    return false;
}

} // namespace

bool Language_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    // A game started again in the same process reads its table again.
    LanguageTable& table = g_LanguageTable;
    FreeTable(table);
    if (length < 12) return Fail("the counts");
    const int32_t languages = int32_t(WordAt(chunk, 4));
    const int32_t entries = int32_t(WordAt(chunk, 8));
    if (languages <= 0 || entries <= 0) return true;
    // Entry names, then one record of 2 + E words a language.
    if (12 + 4 * uint64_t(entries) + 4 * uint64_t(languages) * (2 + uint64_t(entries)) > length) return Fail("a language record");
    table.entryNames = static_cast<const char**>(MEM_ALLOC(sizeof(const char*) * size_t(entries)));
    table.languages = static_cast<LanguageRecord*>(MEM_ALLOC(sizeof(LanguageRecord) * size_t(languages)));
    table.languageCount = languages;
    table.entryCount = entries;
    if (!TextsAt(chunk, 12, entries, dataFile, fileSize, table.entryNames)) return FailAndFree(table);
    for (int32_t i = 0; i < languages; ++i) {
        const uint64_t record = 12 + 4 * uint64_t(entries) + 4 * uint64_t(i) * (2 + uint64_t(entries));
        LanguageRecord& language = table.languages[i];
        language.texts = static_cast<const char**>(MEM_ALLOC(sizeof(const char*) * size_t(entries)));
        if (!TextAt(dataFile, fileSize, WordAt(chunk, record), &language.name) || !TextAt(dataFile, fileSize, WordAt(chunk, record + 4), &language.label) ||
            !TextsAt(chunk, record + 8, entries, dataFile, fileSize, language.texts)) {
            return FailAndFree(table);
        }
    }
    table.current = 0;
    return true;
}
