/*
 * Builds data files in memory with a LANG chunk, loads that chunk into the global language table
 * and checks what the table then holds. Load writes and loads a file in one step and hands back
 * its bytes, because the table's language names and texts point straight into them. The tests
 * cover a full table, chunks that give an empty one, and a second load that replaces the first and
 * is then damaged. They share one global table, so each loads its own data before it looks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ScriptErrorCapture.h"
#include "datafile/Tags.h"
#include "datafile/Variables.h"
#include "language/Language_Manager.h"

namespace {

// The built file and the LANG chunk's place in it.
struct LoadedLanguages {
    // Must stay alive while texts are read from the table. Returning the struct by value moves the
    // buffer at most, so the pointers taken during the load still hold.
    std::vector<uint8_t> bytes;
    datafile::ChunkSpan chunk;
    bool loaded;
};

LoadedLanguages Load(const datafile::LanguageChunk& language)
{
    datafile::DataFile file;
    datafile::WriteLanguageChunk(file, language);
    LoadedLanguages out{file.Build(), {}, false};
    out.chunk = datafile::FindChunk(out.bytes, "LANG");
    // The loader gets the chunk and also the whole file with its size, because text offsets count
    // from the start of the file.
    out.loaded = Language_LoadChunk(out.bytes.data() + out.chunk.offset, uint32_t(out.chunk.length), out.bytes.data(), int64_t(out.bytes.size()));
    return out;
}

// A missing text is a null pointer, which a std::string can't be built from.
std::string TextOrNone(const char* text) { return text != nullptr ? text : "<none>"; }

// The position counts from the start of the chunk; the copy avoids reading a word through a
// pointer that may not be aligned.
uint32_t WordAt(const LoadedLanguages& file, size_t position)
{
    uint32_t word;
    std::memcpy(&word, file.bytes.data() + file.chunk.offset + position, 4);
    return word;
}

TEST(LanguageTable, EachLanguageHasItsNameLabelAndOneTextAnEntry)
{
    datafile::LanguageChunk language;
    language.entries = {"hello", "bye", "yes"};
    // English has no third text; it must come out as null, not as an empty string.
    language.languages = {{"en", "English", {"Hello", "Bye", std::nullopt}}, {"de", "Deutsch", {"Hallo", "Tschuess", "Ja"}}};
    const LoadedLanguages file = Load(language);
    ASSERT_TRUE(file.loaded);
    const LanguageTable& table = g_LanguageTable;
    ASSERT_EQ(table.languageCount, 2);
    ASSERT_EQ(table.entryCount, 3);
    EXPECT_EQ(table.current, 0);
    EXPECT_EQ(TextOrNone(table.entryNames[2]), "yes");
    EXPECT_EQ(TextOrNone(table.languages[0].label), "English");
    EXPECT_EQ(TextOrNone(table.languages[0].texts[2]), "<none>");
    // Language 1's record starts 44 bytes into the chunk, its texts at 52.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table.languages[1].name), file.bytes.data() + WordAt(file, 44));
    // 12 bytes of header and three entry names of 4 make 24. A language record is name, label and
    // three texts, 20 bytes, so the second starts at 44 and its texts 8 bytes later.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(table.languages[1].texts[0]), file.bytes.data() + WordAt(file, 52));
    EXPECT_EQ(TextOrNone(table.languages[1].texts[1]), "Tschuess");
}

TEST(LanguageTable, NoLanguagesOrNoEntriesLeaveAnEmptyTable)
{
    const struct {
        const char* title;
        std::vector<std::optional<std::string>> entries;
        size_t languages;
    } cases[] = {{"no languages", {"hello"}, 0}, {"no entries", {}, 2}};
    for (const auto& c : cases) {
        datafile::LanguageChunk language;
        language.entries = c.entries;
        // Makes languages without name, label or texts; two of them still give a count of 0 when
        // there are no entries.
        language.languages.resize(c.languages);
        ASSERT_TRUE(Load(language).loaded) << c.title;
        EXPECT_EQ(g_LanguageTable.languageCount, 0) << c.title;
        EXPECT_EQ(g_LanguageTable.entryCount, 0) << c.title;
        EXPECT_EQ(g_LanguageTable.current, -1) << c.title;
    }
}

// A game started again in the same process reads its table again: the
// earlier table is let go (the sanitized suite saw it leak), and a damaged
// one fails the load with nothing of it kept.
TEST(LanguageTable, ALaterLoadReplacesTheTableAndADamagedOneLeavesNone)
{
    datafile::LanguageChunk first;
    first.entries = {"hello", "bye"};
    first.languages = {{"en", "English", {"Hello", "Bye"}}, {"fr", "Francais", {"Salut", std::nullopt}}};
    ASSERT_TRUE(Load(first).loaded);
    datafile::LanguageChunk second;
    second.entries = {"yes"};
    second.languages = {{"de", "Deutsch", {"Ja"}}};
    LoadedLanguages file = Load(second);
    ASSERT_TRUE(file.loaded);
    EXPECT_EQ(g_LanguageTable.languageCount, 1);
    EXPECT_EQ(TextOrNone(g_LanguageTable.languages[0].texts[0]), "Ja");

    // The language's first text points past the end of the file.
    const uint32_t outside = 0xFFFFFFF0u;
    // 12 bytes of header, 4 for the one entry name and 8 for the language's name and label lead to
    // its first text.
    std::memcpy(file.bytes.data() + file.chunk.offset + 12 + 4 + 8, &outside, 4);
    // Starts as true so that the check below passes only if the load really ran and answered
    // false.
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] {
        loaded = Language_LoadChunk(file.bytes.data() + file.chunk.offset, uint32_t(file.chunk.length), file.bytes.data(), int64_t(file.bytes.size()));
    });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("LANG: a text lies outside the data file"), std::string::npos) << error;
    // The good table from the load before must be gone too, not left standing.
    EXPECT_EQ(g_LanguageTable.languageCount, 0);
    EXPECT_EQ(g_LanguageTable.languages, nullptr);
    EXPECT_EQ(g_LanguageTable.entryNames, nullptr);
}

} // namespace
