// INI documents: what the reader keeps of a text, and the one form it writes.
#include <gtest/gtest.h>

#include <string>

#include "io/IniFile.h"

namespace {

// The text a document parsed from `text` writes back.
std::string Rewritten(const char* text)
{
    IniFile ini(nullptr);
    ini.ParseText(text);
    return ini.Serialise();
}

TEST(IniFileRead, KeepsWhatTheFormatHoldsAndDropsTheRest)
{
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        // Quoted values keep their blanks; the comment after them is gone.
        {"[a]\r\nx=1\r\n[b]\r\ny = ' two ' ; c\r\n", "[a]\r\nx=\"1\"\r\n[b]\r\ny=\" two \"\r\n"},
        // A byte-order mark and what stands before the first header are skipped.
        {"\xEF\xBB\xBFjunk\n[s]\nk=v\n", "[s]\r\nk=\"v\"\r\n"},
        // A comment ended by a bare LF leaves the next line whole.
        {"[s]\n; note\nk=v\n", "[s]\r\nk=\"v\"\r\n"},
        // A key whose '=' ends its line stores nothing; two quotes store "".
        {"[s]\nk=   # gone\nq=\"\"\n", "[s]\r\nq=\"\"\r\n"},
        {"[s]\nk=\nnext=1\n", "[s]\r\nnext=\"1\"\r\n"},
        // An '=' that is the text's last character gives the empty value.
        {"[s]\nk=", "[s]\r\nk=\"\"\r\n"},
        // Unquoted values end at a comment and lose their trailing blanks.
        {"[s]\nk = v w \t; c\n", "[s]\r\nk=\"v w\"\r\n"},
        // Names differ by case; the first of a repeated key stays.
        {"[s]\nKey=1\nkey=2\nkey=3\n", "[s]\r\nKey=\"1\"\r\nkey=\"2\"\r\n"},
        // A repeated section is dropped with its keys.
        {"[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", "[s]\r\na=\"1\"\r\n[t]\r\nb=\"2\"\r\n"},
        // The header name is taken as it stands.
        {"[ spaced ]\nk=v\n", "[ spaced ]\r\nk=\"v\"\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Rewritten(c.text), c.written) << c.text;
}

TEST(IniFileRead, FindsSectionsAndKeysByExactName)
{
    IniFile ini(nullptr);
    ini.ParseText("[DEFAULT]\nOrientLandscape=True\n");
    ASSERT_NE(ini.FindKey("DEFAULT", "OrientLandscape"), nullptr);
    EXPECT_EQ(ini.FindKey("DEFAULT", "OrientLandscape")->value, "True");
    EXPECT_EQ(ini.FindKey("DEFAULT", "orientlandscape"), nullptr);
    EXPECT_EQ(ini.FindKey("default", "OrientLandscape"), nullptr);
    EXPECT_NE(ini.FindSection("DEFAULT"), nullptr);
    EXPECT_EQ(ini.FindSection("Windows"), nullptr);
}

TEST(IniFileWrite, NewKeysAndSectionsFollowTheOlderOnes)
{
    IniFile ini(nullptr);
    ini.ParseText("[b]\nz=1\n[a]\ny=2\n");
    EXPECT_TRUE(ini.SetValue("b", "a", "3"));
    EXPECT_TRUE(ini.SetValue("0", "k", "4"));
    EXPECT_TRUE(ini.SetValue("b", "z", "changed"));
    EXPECT_EQ(ini.Serialise(), "[b]\r\nz=\"changed\"\r\na=\"3\"\r\n[a]\r\ny=\"2\"\r\n[0]\r\nk=\"4\"\r\n");
}

TEST(IniFileWrite, RefusesWhatWouldReadBackAsOtherKeysOrSections)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case refused[] = {
        {"s", "k", "a\r\n[evil]"}, {"s", "k", "line\nbreak"}, {"s[", "k", "v"}, {"s]", "k", "v"},
        {"s", "k=v", "v"},          {"s", "k\n", "v"},          {"s\r", "k", "v"},
    };
    for (const Case& c : refused) {
        IniFile ini(nullptr);
        EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value)) << c.section << " " << c.key << " " << c.value;
        EXPECT_EQ(ini.Serialise(), "") << c.value;
    }
    IniFile ini(nullptr);
    EXPECT_FALSE(ini.SetValue(nullptr, "k", "v"));
    EXPECT_FALSE(ini.SetValue("s", nullptr, "v"));
    // A single quote and the comment characters are plain text inside quotes.
    EXPECT_TRUE(ini.SetValue("s", "k", "it's ; # fine"));
    const std::string text = ini.Serialise();
    EXPECT_EQ(Rewritten(text.c_str()), text);
}

TEST(IniFileWrite, TheCommandSectionStoresNothing)
{
    IniFile ini(nullptr);
    EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_TRUE(ini.SetValue("SYSTEM_COMMAND", "other", "x"));
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_EQ(ini.Serialise(), "");
}

TEST(IniFileWrite, DeletesReportWhetherSomethingWent)
{
    IniFile ini(nullptr);
    ini.ParseText("[s]\na=1\nb=2\n[t]\nc=3\n");
    EXPECT_TRUE(ini.DeleteKey("s", "a"));
    EXPECT_FALSE(ini.DeleteKey("s", "a"));
    EXPECT_FALSE(ini.DeleteKey("none", "b"));
    EXPECT_TRUE(ini.DeleteSection("t"));
    EXPECT_FALSE(ini.DeleteSection("t"));
    EXPECT_EQ(ini.Serialise(), "[s]\r\nb=\"2\"\r\n");
}

} // namespace
