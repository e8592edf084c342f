// The language table of the data file's LANG chunk: texts in several
// languages, each under an entry name. Read at each load of the game and
// kept until the next; the texts point into the loaded game data.
#pragma once

#include <cstdint>

struct LanguageRecord {
    const char* name;
    const char* label;
    const char** texts; // one per entry, null for none
};

struct LanguageTable {
    int32_t languageCount = 0;
    int32_t entryCount = 0;
    const char** entryNames = nullptr;
    LanguageRecord* languages = nullptr;
    int32_t current = -1; // 0 once a table with languages and entries is read
};
extern LanguageTable g_LanguageTable;

// The chunk loop's reader of LANG. Counts, records and texts outside the
// chunk or the file fail the load ("Error on load\n...").
bool Language_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
