// The machine token of secure ds_map data: bound to the machine id and to
// the key setting, never stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "function/Function_Data_Structures_Secure.h"
#include "linux/MachineId.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"

namespace {

// Gives each test a folder of its own and points the machine id look-up there, so the results do
// not depend on the machine the tests run on.
class SecureToken : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char name[] = "/tmp/quarnel-machine-XXXXXX";
        m_folder = mkdtemp(name);
    }
    void TearDown() override
    {
        // Drops the look-up's pointers into this fixture first. The file then goes before the
        // folder, because a folder that is not empty cannot be removed.
        OS_SetMachineIdFiles(nullptr, 0);
        std::remove((m_folder + "/id").c_str());
        std::remove(m_folder.c_str());
    }
    // Points the look-up at one file holding the id (none for an empty id).
    void UseMachineId(const std::string& id)
    {
        // The path is a member because m_files keeps a pointer into its text, which must stay
        // valid after this method returns.
        m_path = m_folder + "/id";
        std::remove(m_path.c_str());
        if (!id.empty()) std::ofstream(m_path) << id << "\n";
        m_files[0] = m_path.c_str();
        OS_SetMachineIdFiles(m_files, 1);
    }
    static std::string Token()
    {
        // The caller owns the built text, so it is copied before it is released.
        char* token = DsSecure_BuildToken();
        std::string text = token;
        MEM_FREE(token);
        return text;
    }

    std::string m_folder;
    std::string m_path;
    const char* m_files[1] = {};
};

TEST_F(SecureToken, IsEightyHexDigitsOfThisMachineOnly)
{
    UseMachineId("0123456789abcdef0123456789abcdef");
    const std::string token = Token();
    ASSERT_EQ(token.size(), 80u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(Token(), token);
    EXPECT_TRUE(DsSecure_CheckToken(token.c_str()));
    EXPECT_FALSE(DsSecure_CheckToken(token.substr(0, 79).c_str()));

    // The id changes within one process, so a remembered id would let the old token pass.
    UseMachineId("fedcba9876543210fedcba9876543210");
    EXPECT_FALSE(DsSecure_CheckToken(token.c_str()));
}

TEST_F(SecureToken, WithoutAMachineIdTheIdIsNotSupported)
{
    UseMachineId("");
    EXPECT_STREQ(OS_GetMachineGuid(), "NOT SUPPORTED");
    EXPECT_TRUE(DsSecure_CheckToken(Token().c_str()));
}

TEST_F(SecureToken, TheKeySettingChangesTheToken)
{
    UseMachineId("0123456789abcdef0123456789abcdef");
    const std::string builtIn = Token();
    g_Options.secureMapKey = MemoryManager_StrDup("another key");
    const std::string keyed = Token();
    MEM_FREE(g_Options.secureMapKey);
    // Null selects the built-in key again; the freed text must not be read by the next Token().
    g_Options.secureMapKey = nullptr;
    EXPECT_NE(keyed, builtIn);
    EXPECT_EQ(Token(), builtIn);
}

} // namespace
