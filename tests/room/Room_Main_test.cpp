#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "../code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Rooms.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "runner/Runner_Form.h"

TestModule* TestModule::s_current = nullptr;

namespace {

using datafile::DataFile;

void NoCode(CInstance*, CInstance*) {}

// Rooms loaded through the chunk loop, with a compiled module of two
// functions so that code entries 0 and 1 exist.
class RoomAssets : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        module.AddFunction("qnl_RoomCC_a", Compiled_FromEvent(NoCode));
        module.AddFunction("qnl_RoomCC_b", Compiled_FromEvent(NoCode));
        module.Load();
        datafile::WriteGeneralChunk(file, {});
        datafile::WriteOptionChunk(file, {});
    }
    void TearDown() override
    {
        Room_FreeAll();
        Runner_ReleaseGameData();
        TestRun_Reset(false);
    }
    bool Load()
    {
        const std::vector<uint8_t> bytes = file.Build();
        g_GameFileLength = int64_t(bytes.size());
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(g_pGameFileBuffer, bytes.data(), bytes.size());
        return Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && LoadGameData(g_pGameFileBuffer, g_GameFileLength);
    }
    TestModule module;
    DataFile file;
};

TEST_F(RoomAssets, RecordsGiveNamesSettingsInstancesAndCreationOrder)
{
    datafile::RoomRecord first;
    first.name = "rm_first";
    first.width = 800;
    first.height = 600;
    first.speed = 30;
    first.persistent = true;
    first.creationCode = 1;
    datafile::RoomInstance placed;
    placed.x = 16;
    placed.y = -8;
    placed.objectIndex = 3;
    placed.id = 100007;
    placed.creationCode = 0;
    placed.colour = 0x80FF0000;
    first.instances = {placed};
    first.creationOrder = std::vector<int32_t>{100007};
    datafile::RoomRecord old;
    old.name = "rm_old";
    old.version = 3; // no creation order before version 4
    old.creationOrder = std::vector<int32_t>{5};
    datafile::Rooms_AddChunk(file, {first, std::nullopt, old});
    ASSERT_TRUE(Load());

    ASSERT_EQ(Room_Count(), 3);
    EXPECT_STREQ(Room_GetName(0), "rm_first");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(-1));
    EXPECT_FALSE(Room_Exists(3));
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->m_width, 800);
    EXPECT_EQ(room->m_height, 600);
    EXPECT_EQ(room->m_speed, 30);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_TRUE(room->HasCreationCode());
    EXPECT_EQ(room->m_creationOrder, std::vector<int32_t>{100007});
    EXPECT_TRUE(Room_Get(2)->m_creationOrder.empty());
    EXPECT_FALSE(Room_Get(2)->HasCreationCode());

    CRoom running;
    running.CopyFrom(room, false, false);
    ASSERT_EQ(running.m_instanceRecordCount, 1);
    const RoomInstanceRecord* record = running.m_instanceRecords[0];
    EXPECT_EQ(record->x, 16);
    EXPECT_EQ(record->y, -8);
    EXPECT_EQ(record->id, 100007);
    EXPECT_GE(record->preCreationCode, 0) << "every code word becomes a code-table slot";
    EXPECT_NE(Code_Get(record->creationCode), nullptr);
    EXPECT_EQ(Code_Get(record->preCreationCode), nullptr) << "entry -1 gives an empty slot";
}

TEST_F(RoomAssets, ARecordOrListOutsideTheFileFailsTheLoad)
{
    file.Add("ROOM").U32(1).U32(0x7FFFFFF0);
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] { loaded = Load(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("Room 0: the room record lies outside the data file"), std::string::npos) << error;
}

TEST_F(RoomAssets, ACodeEntryBeyondTheCompiledFunctionsFailsTheLoad)
{
    datafile::RoomRecord room;
    room.creationCode = 9;
    datafile::Rooms_AddChunk(file, {room});
    bool loaded = true;
    const std::string error = ScriptError_Capture([&] { loaded = Load(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("Code index 9 is beyond the 2 compiled functions"), std::string::npos) << error;
}

} // namespace
