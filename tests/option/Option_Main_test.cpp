/*
 * Feeds Option_ReadWindowsSection sections held in memory and checks the globals it sets and the
 * libraries it asks to load. Tests of the command line parse it first and read the sections
 * afterwards, since the reader has to respect settings already made. The loader callback records
 * its calls in a list that the test clears before use.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "option/Option_Main.h"
#include "runner/OptionsFixture.h"
#include "runner/Quarnel.h"

namespace {

// An "options.ini" held as sorted sections, as the INI reader keeps them.
class FakeIni final : public IOptionsIni {
public:
    // The names are copied out of the map in key order, so an index always means the same section.
    // SectionName and FindKey return pointers into this object, which must outlive their use; a
    // temporary lasts until the call it is passed to returns.
    explicit FakeIni(std::map<std::string, std::map<std::string, std::string>> sections) : m_sections(std::move(sections))
    {
        for (const auto& entry : m_sections) m_names.push_back(entry.first);
    }
    int32_t SectionCount() const override { return int32_t(m_names.size()); }
    const char* SectionName(int32_t index) const override { return m_names[index].c_str(); }
    const char* FindKey(const char* section, const char* key) const override
    {
        auto s = m_sections.find(section);
        if (s == m_sections.end()) return nullptr;
        auto k = s->second.find(key);
        return k == s->second.end() ? nullptr : k->second.c_str();
    }

private:
    std::map<std::string, std::map<std::string, std::string>> m_sections;
    std::vector<std::string> m_names;
};

// RecordLoad is a plain function without a context argument, so its results go to this shared
// list.
std::vector<std::string> s_loaded;
void RecordLoad(const char* file, const char* entry, const char* argument)
{
    s_loaded.push_back(std::string(file) + "|" + entry + "|" + argument);
}

using OptionsIni = StartupOptions;

TEST_F(OptionsIni, SleepMarginFromTheWindowsSection)
{
    const struct {
        const char* value;
        int32_t margin;
    } rows[] = {{"20", 20}, {"-5", 0}, {"0", 0}, {"abc", 0}, {"7x", 7}};
    for (const auto& row : rows) {
        // Three rows in succession expect 0; without the reset, a value that was never stored
        // would pass on the previous row's result.
        g_SleepMargin = kDefaultSleepMargin;
        Option_ReadWindowsSection(FakeIni({{"Windows", {{"SleepMargin", row.value}}}}), nullptr);
        EXPECT_EQ(g_SleepMargin, row.margin) << row.value;
    }
}

TEST_F(OptionsIni, MissingSleepMarginKeepsTheDefault)
{
    Option_ReadWindowsSection(FakeIni({{"DEFAULT", {{"SleepMargin", "3"}}}}), nullptr);
    EXPECT_EQ(g_SleepMargin, kDefaultSleepMargin);
}

TEST_F(OptionsIni, CommandLineSleepMarginWins)
{
    Run_ParseCommandLine("w -sleepmargin 3");
    Option_ReadWindowsSection(FakeIni({{"Windows", {{"SleepMargin", "20"}}}}), nullptr);
    EXPECT_EQ(g_SleepMargin, 3);
}

TEST_F(OptionsIni, VertexBufferAndSyncKeysUnlessTheCommandLineSettledThem)
{
    const FakeIni ini({{"Windows", {{"VertexBufferMethod", "2"}, {"AlternateSyncMethod", "1"}}}});
    Option_ReadWindowsSection(ini, nullptr);
    EXPECT_EQ(g_Options.vertexBufferMethod, 2);
    EXPECT_TRUE(g_Options.alternateSync);

    // The first read left method 2 and alternate sync set, which would hide what the command line
    // does.
    g_Options = OptionSettings{};
    Run_ParseCommandLine("w -novb -manualvsync");
    Option_ReadWindowsSection(ini, nullptr);
    EXPECT_EQ(g_Options.vertexBufferMethod, 0);
    EXPECT_FALSE(g_Options.alternateSync);

    g_Options = OptionSettings{};
    Option_ReadWindowsSection(FakeIni({{"Windows", {{"VertexBufferMethod", "3"}}}}), nullptr);
    EXPECT_EQ(g_Options.vertexBufferMethod, 0) << "only 0, 1 and 2 are methods";
}

TEST_F(OptionsIni, PreGraphicsLibrariesOfEverySectionInNameOrder)
{
    s_loaded.clear();
    // Zeta is written first, but alpha.so must load first. Mid has an argument and no file, so it
    // loads nothing; Alpha has no argument and passes an empty string.
    Option_ReadWindowsSection(FakeIni({
                                  {"Zeta", {{"PreGraphicsInitFile", "zeta.so"}, {"PreGraphicsInitArg", "z-arg"}}},
                                  {"Alpha", {{"PreGraphicsInitFile", "alpha.so"}}},
                                  {"Mid", {{"PreGraphicsInitArg", "no file"}}},
                              }),
                              RecordLoad);
    EXPECT_EQ(s_loaded, (std::vector<std::string>{"alpha.so|PreGraphicsInitialisation|", "zeta.so|PreGraphicsInitialisation|z-arg"}));
}

} // namespace
