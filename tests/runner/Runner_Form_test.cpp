/*
 * Loads data files built in memory through the loader's two steps, the pre-pass and then
 * LoadGameData, and checks what they leave in the runtime's globals. The GameData tests place the
 * bytes in the global data block themselves and cover the file's length, the chunk loop, general
 * and option chunks, old bytecode and scripts. The GameFiles tests write the game to disk and load
 * it by path, which brings in options.ini and the debug file beside it. Because the results are
 * globals, a test that loads several files releases the data and clears the functions between
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "buffer/IBuffer.h"
#include "code/Code_Main.h"
#include "code/Code_NumberText.h"
#include "code/Code_Value.h"
#include "code/Code_Variable.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/UILayers.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"
#include "run/Run_Globals.h"
#include "runner/GameFixture.h"
#include "runner/OptionsFixture.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"
#include "script/Script_Main.h"
#include "sound/Audio_StaticState.h"
#include "uilayer/UILayer_Main.h"

namespace runner_form {

using datafile::DataFile;
using datafile::GeneralChunk;

// Loads built data files in this process, as the start-up does.
class GameData : public StartupOptions {
protected:
    void SetUp() override
    {
        StartupOptions::SetUp();
        g_NoErrors = true;
        Console_EnableLoaderOutput(true);
    }
    // Gives back what a load may have filled, also after one that failed halfway. The game's own
    // data goes first and the base class's options last. The quitting flag is cleared so that an
    // error raised in one test does not mark the next as ending.
    void TearDown() override
    {
        Runner_ReleaseGameData();
        Function_Clear();
        Script_Free();
        Options_FreeChunk();
        Variable_FreeNames();
        g_ErrorQuitting = false;
        StartupOptions::TearDown();
    }

    // The file's bytes become the loaded data block.
    void Place(std::vector<uint8_t> bytes)
    {
        g_GameFileLength = int64_t(bytes.size());
        // The block comes from the memory manager and is a copy, so the caller's vector may go out
        // of scope, or serve later to compare with what the load did to the block.
        g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(g_pGameFileBuffer, bytes.data(), bytes.size());
    }
    // Works on the global block and its length, so Place has to run first. It is kept apart from
    // Load for tests that look at the pre-pass alone.
    bool PrePass() { return Runner_PrePass(g_pGameFileBuffer, g_GameFileLength); }
    // LoadGameData runs only if the pre-pass accepted the file, and false means that either step
    // refused it. Log lines of both steps are seen only when a ConsoleCapture exists before this
    // call.
    bool Load(const DataFile& file)
    {
        Place(file.Build());
        return PrePass() && LoadGameData(g_pGameFileBuffer, g_GameFileLength);
    }
};

TEST_F(GameData, ASizeOtherThanTheLengthFieldPlusEightIsRefused)
{
    DataFile file;
    AddMinimalGame(file);
    std::vector<uint8_t> bytes = file.Build();
    // The length field sits at byte 4, after the file's tag, and counts what follows the first 8
    // bytes. Lowering it by one makes the file one byte longer than the field plus 8, and the
    // message must show both numbers as they are.
    const uint32_t length = datafile::ReadU32(bytes, 4) - 1;
    std::memcpy(bytes.data() + 4, &length, 4);
    Place(bytes);
    bool passed = true;
    const std::string error = ScriptError_Capture([&] { passed = PrePass(); });
    EXPECT_FALSE(passed);
    const std::string message = "Error attempting to load wad file with unexpected size " + std::to_string(bytes.size()) + " szFORM " +
                                std::to_string(length) + "\n";
    EXPECT_NE(error.find(message), std::string::npos) << error;
}

TEST_F(GameData, AChunkOfLengthZeroIsLoggedAndSkipped)
{
    DataFile file;
    AddMinimalGame(file);
    // An unknown tag is no error while its chunk is empty: the length is checked before the tag.
    // OBJT is a known tag, but without content it is not kept either, so looking it up must fail.
    file.Add("ABCD");
    file.Add("OBJT");
    ConsoleCapture console;
    ASSERT_TRUE(Load(file));
    EXPECT_NE(console.Debug().find("Process Chunk: ABCD   0  (0.00MB)\n"), std::string::npos);
    EXPECT_EQ(console.Debug().find("unknown Chunk"), std::string::npos);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(Runner_FindKeptChunk(Form_Tag("OBJT"), &data, &length));
}

// The load goes on past the unknown chunk and reports the failure only at its end. The two chunks
// after ABCD prove it: QNEN gives its count of 2, and UILR is kept with a length of 4, the payload
// without its tag and length field.
TEST_F(GameData, AnUnknownTagFailsTheLoadButEveryOtherChunkIsRead)
{
    DataFile file;
    AddMinimalGame(file);
    file.Add("ABCD").U32(7);
    file.Add("QNEN").U32(2).U32(4).U32(9);
    file.Add("UILR").U32(0);
    ConsoleCapture console;
    EXPECT_FALSE(Load(file));
    EXPECT_NE(console.Debug().find("unknown Chunk ABCD:1145258561\n"), std::string::npos);
    EXPECT_EQ(g_GameEndList.count, 2u);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(Runner_FindKeptChunk(Form_Tag("UILR"), &data, &length));
    EXPECT_EQ(length, 4u);
}

TEST_F(GameData, ChunkLoopLogsEveryChunkWithItsSize)
{
    DataFile file;
    AddMinimalGame(file);
    // The payload is a count and one string reference, 4 bytes each, which is the 8 in the log
    // line. The text itself is stored elsewhere in the file.
    file.Add("FEAT").U32(1).String("feature");
    ConsoleCapture console;
    ASSERT_TRUE(Load(file));
    EXPECT_TRUE(LinesInOrder(WithoutSavePrefixLine(console.Debug()), {"Get Header Information", "InitQNLFunctions",
                                               "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound.."
                                               "Physics..Gamepad..Buffers..Networking..Shaders..Zebbo..Multiplayer..Fini",
                                               "LoadGameData()", "Process Chunk: OPTN   64  (0.00MB)",
                                               "Process Chunk: FEAT   8  (0.00MB)"}));
    ASSERT_EQ(g_FeatureList.count, 1u);
    uint32_t name;
    // The entry holds the string's reference and not its characters. It is copied out with memcpy,
    // which makes no demand on the alignment of the chunk's data, and then resolved through
    // Runner_GetString.
    std::memcpy(&name, g_FeatureList.entries, 4);
    EXPECT_STREQ(Runner_GetString(name), "feature");
}

// One bytecode version and which fields of the general chunk a file of that version is expected to
// supply.
struct GeneralRow {
    int version;
    uint32_t roomOrderCount;
    bool hasGameSpeed;
    bool windowRead;
    bool displayNameRead;
};

TEST_F(GameData, GeneralChunkFieldsFollowTheBytecodeVersion)
{
    // The versions stand on both sides of the steps: the window size is read at 8 but not at 7,
    // the display name at 10 but not at 8, the game speed at 14 but not at 13. The new format
    // starts at 15.
    const GeneralRow rows[] = {
        {7, 2, false, false, false}, {8, 2, false, true, false},  {10, 2, false, true, true}, {13, 2, false, true, true},
        {14, 2, true, true, true},   {15, 2, true, true, true},   {17, 2, true, true, true},
    };
    for (const GeneralRow& row : rows) {
        DataFile file;
        GeneralChunk general;
        general.bytecodeVersion = uint8_t(row.version);
        general.roomOrder = {3, 1};
        general.windowWidth = 320;
        general.windowHeight = 200;
        general.displayName = "Wendrake";
        general.gameSpeed = 50.0f;
        AddMinimalGame(file, general);
        // The rate is set to 0 before each load, so that a version without a game speed shows 0
        // afterwards and not the 50 of an earlier row.
        Timing_SetFPS(&g_GameTiming, 0.0);
        ASSERT_TRUE(Load(file)) << row.version;
        const GeneralInfo& info = g_GeneralInfo;
        EXPECT_EQ(info.bytecodeVersion, row.version);
        EXPECT_EQ(g_FormatVersion, row.version);
        EXPECT_EQ(info.newFormat, row.version >= 15);
        ASSERT_EQ(info.roomOrderCount, row.roomOrderCount) << row.version;
        uint32_t first;
        std::memcpy(&first, info.roomOrder, 4);
        EXPECT_EQ(first, 3u) << row.version;
        EXPECT_EQ(info.hasGameSpeed, row.hasGameSpeed) << row.version;
        EXPECT_EQ(g_GameTiming.fps.load(), row.hasGameSpeed ? 50.0 : 0.0) << row.version;
        EXPECT_EQ(info.windowWidth, row.windowRead ? 320 : 0) << row.version;
        EXPECT_STREQ(info.displayName, row.displayNameRead ? "Wendrake" : kDefaultDisplayName) << row.version;
        // Below version 12 the file has no usage flags, and the loader sets all 64 bits instead of
        // none.
        EXPECT_EQ(info.functionUsageFlags, row.version >= 12 ? 0u : ~uint64_t(0)) << row.version;
        EXPECT_STREQ(info.configName, "Default");
        EXPECT_STREQ(info.gameName, "TestGame");
        EXPECT_TRUE(info.read);
        // TearDown runs once for the whole test, so each row has to clear its own load before the
        // next file is placed over the same globals.
        Runner_ReleaseGameData();
        Function_Clear();
    }
    Timing_SetFPS(&g_GameTiming, 0.0);
}

TEST_F(GameData, InAWindowClearsTheFullScreenBit)
{
    g_Options.inAWindow = true;
    DataFile file;
    GeneralChunk general;
    // Bit 0 is the full-screen bit and 0x2000 another flag. The option must clear the first and
    // leave the second: 0x2001 becomes 0x2000.
    general.windowFlags = 0x2001;
    AddMinimalGame(file, general);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(g_GeneralInfo.windowFlags, 0x2000u);
    EXPECT_TRUE(g_GeneralInfo.roamingSaveArea);
}

TEST_F(GameData, OlderAndNewerGeneralChunkTagsLoadLikeGen8)
{
    for (const char* tag : {"GEN7", "GENL"}) {
        DataFile file;
        GeneralChunk general;
        general.tag = tag;
        // A value unlike a default shows that the fields were really read under the older or newer
        // tag, and not just that the tag was accepted.
        general.lastObjectId = 123456;
        AddMinimalGame(file, general);
        ConsoleCapture console;
        EXPECT_TRUE(Load(file)) << tag;
        EXPECT_EQ(console.Debug().find("unknown Chunk"), std::string::npos) << tag;
        EXPECT_TRUE(g_GeneralInfo.read) << tag;
        EXPECT_EQ(g_GeneralInfo.lastObjectId, 123456u) << tag;
        Runner_ReleaseGameData();
        Function_Clear();
    }
}

// One code entry: name, length, locals and arguments, (bytecode 15 and
// later) the relative offset and start of the words, then the words.
std::vector<uint8_t> ConvertOldCode(int version, const std::vector<uint32_t>& words)
{
    DataFile file;
    GeneralChunk general;
    general.bytecodeVersion = uint8_t(version);
    datafile::WriteGeneralChunk(file, general);
    const datafile::Label entry = file.NewLabel();
    datafile::Chunk& code = file.Add("CODE");
    // The chunk holds a count of 1 and the offset of its single entry, which follows at once. The
    // entry gives the code's length in bytes, so 10 words are written as 40.
    code.U32(1).Offset(entry).Mark(entry).String("gml_Object_obj_a_Create_0").U32(uint32_t(words.size() * 4));
    code.U16(0).U16(0); // locals and arguments
    // The offset counts from its own field: 4 bytes for itself and 4 for the start value make 8,
    // which lands on the first word.
    if (version >= 15) code.U32(8).U32(0); // the words right after the entry, run from their start
    for (uint32_t word : words) code.U32(word);
    return file.Build();
}

TEST_F(GameData, CodeOlderThanBytecode15IsRenumbered)
{
    // {old word, new word}: push with an int operand (skipped), a compare
    // (kind from the old opcode), a plain opcode and the last one (with its
    // form bits, so that the renumbered code passes the load's bytecode check).
    const uint32_t pushInt = 0xC0u << 24 | 0x02u << 16;  // old 0x00 + form bits and operand flag, type 2 (4 bytes)
    // The old format has a separate opcode for each kind of comparison. This one, 0x13, becomes
    // the common opcode 0x15 with the kind, 3, in bits 8 to 15.
    const uint32_t compareLe = 0x13u << 24 | 0x0022u << 16;
    // The pushes keep the stack deep enough for the compare and the add.
    const uint32_t add = 0x04u << 24 | 0x0022u << 16;
    // An exit ends the code before the last one, which no path reaches.
    const uint32_t exit = 0x9Eu << 24;
    const uint32_t last = 0xFFu << 24 | 0x0Fu << 16;
    // The operand 0x12345678 is there to be skipped: taken for an instruction its top byte, 0x12,
    // would look like an opcode and be changed. The operands 7 and 9 must also stay as they are.
    const std::vector<uint32_t> old = {pushInt | 0x01, 0x12345678, pushInt | 0x01, 7, compareLe, pushInt | 0x01, 9, add, exit, last};
    // The pushes and the last word keep their opcodes, the compare goes from 0x13 to 0x15, the add
    // from 0x04 to 0x08 and the exit from 0x9E to 0x9D.
    const std::vector<uint32_t> expected = {pushInt | 0x01, 0x12345678, pushInt | 0x01, 7, 0x15u << 24 | 0x0022u << 16 | 0x03u << 8,
                                            pushInt | 0x01, 9, 0x08u << 24 | 0x0022u << 16, 0x9Du << 24, last};

    const std::vector<uint8_t> bytes = ConvertOldCode(14, old);
    Place(bytes);
    ASSERT_TRUE(PrePass());
    ASSERT_TRUE(LoadGameData(g_pGameFileBuffer, g_GameFileLength));
    const uint8_t* code = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(Runner_FindKeptChunk(Form_Tag("CODE"), &code, &length));
    uint32_t entry;
    // The chunk starts with the count, so the first entry's offset is at byte 4. That offset
    // counts from the start of the file, which is why the words are read from the whole block and
    // not from the chunk.
    std::memcpy(&entry, code + 4, 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        uint32_t word;
        // An entry before version 15 has 12 bytes ahead of its words: name and length with 4 each,
        // then locals and arguments with 2 each.
        std::memcpy(&word, g_pGameFileBuffer + entry + 12 + 4 * i, 4);
        EXPECT_EQ(word, expected[i]) << i;
    }
}

TEST_F(GameData, CodeOfBytecode15IsLeftAsItIs)
{
    // push.i 7, push.i 8, add.i.i, exit.i: the add and the exit would change if renumbered.
    const std::vector<uint32_t> words = {0xC0020000u, 7, 0xC0020000u, 8, 0x0C220000u, 0x9D000000u};
    const std::vector<uint8_t> bytes = ConvertOldCode(15, words);
    Place(bytes);
    ASSERT_TRUE(PrePass());
    ASSERT_TRUE(LoadGameData(g_pGameFileBuffer, g_GameFileLength));
    // The whole file is compared and not only its code, so a change that either step makes
    // anywhere in the block fails the test.
    EXPECT_EQ(std::memcmp(g_pGameFileBuffer, bytes.data(), bytes.size()), 0);
}

// One value of the option chunk's flags and the state each runtime switch must have after the
// load.
struct FlagRow {
    uint64_t flags;
    bool copyOnWrite;
    bool strictNumbers;
    bool callerAsOther;
    bool alwaysFatal;
    bool collisionCompat;
};

TEST_F(GameData, OptionFlagsSetTheRuntimeSwitches)
{
    const bool saved[] = {g_ArrayCopyOnWrite, g_StrictNumberParsing, g_MethodCallerAsOther, g_ErrorsAlwaysFatal};
    // The first row gives the state with no flag set; each later one sets a single bit and must
    // change a single switch. Bits 29, 21 and 27 turn theirs on. Bits 31 and 32 work the other way
    // round: strict numbers and caller-as-other are on until their bit is set.
    const FlagRow rows[] = {
        {0, false, true, true, false, false},
        {1ull << 29, true, true, true, false, false},
        {1ull << 31, false, false, true, false, false},
        {1ull << 32, false, true, false, false, false},
        {1ull << 21, false, true, true, true, false},
        {1ull << 27, false, true, true, false, true},
    };
    for (const FlagRow& row : rows) {
        DataFile file;
        datafile::WriteGeneralChunk(file, {});
        datafile::OptionChunk options;
        options.flags = row.flags;
        datafile::WriteOptionChunk(file, options);
        ASSERT_TRUE(Load(file));
        EXPECT_EQ(g_OptionChunk.flags, row.flags);
        EXPECT_EQ(g_ArrayCopyOnWrite, row.copyOnWrite) << std::hex << row.flags;
        EXPECT_EQ(g_StrictNumberParsing, row.strictNumbers) << std::hex << row.flags;
        EXPECT_EQ(g_MethodCallerAsOther, row.callerAsOther) << std::hex << row.flags;
        EXPECT_EQ(g_ErrorsAlwaysFatal, row.alwaysFatal) << std::hex << row.flags;
        EXPECT_EQ(g_CollisionCompatMode, row.collisionCompat) << std::hex << row.flags;
        Runner_ReleaseGameData();
        Function_Clear();
    }
    // The switches outlive the loaded data, so the values found at the start are put back; the
    // collision switch is simply set to false.
    g_ArrayCopyOnWrite = saved[0];
    g_StrictNumberParsing = saved[1];
    g_MethodCallerAsOther = saved[2];
    g_ErrorsAlwaysFatal = saved[3];
    g_CollisionCompatMode = false;
}

// Names starting with "@@" set runtime values here, and the game's own constants are kept. Of the
// four given, three are consumed and level_name alone remains, moving up to index 0.
TEST_F(GameData, OptionConstantsTheRuntimeConsumesAreNotKept)
{
    DataFile file;
    datafile::WriteGeneralChunk(file, {});
    datafile::OptionChunk options;
    options.windowColour = 0x804020;
    options.constants = {{"@@SleepMargin", "4"}, {"@@DrawColour", "0xFF8000"}, {"@@VersionMajor", "3"}, {"level_name", "cave"}};
    datafile::WriteOptionChunk(file, options);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(g_SleepMargin, 4);
    EXPECT_EQ(g_OptionChunk.drawColour, 0xFF8000u);
    EXPECT_EQ(g_OptionChunk.version[0], 3);
    // The file gives the window colour as 0x804020, and the loader fills the top byte with 0xFF.
    // The draw colour, parsed from its text as hexadecimal, keeps its top byte at zero.
    EXPECT_EQ(g_OptionChunk.windowColour, 0xFF804020u);
    ASSERT_EQ(g_OptionChunk.constantCount, 1);
    EXPECT_STREQ(g_OptionChunk.constantNames[0], "level_name");
    EXPECT_STREQ(g_OptionChunk.constantValues[0], "cave");
}

TEST_F(GameData, AnOptionChunkOfAnotherVersionIsIgnored)
{
    // One pair for the marker and one for the version. The load still succeeds in both cases, and
    // the unchanged sleep margin shows that the constant in the chunk was not applied.
    for (const auto& [marker, version] : {std::pair{-1, 1u}, std::pair{0, 2u}}) {
        DataFile file;
        datafile::WriteGeneralChunk(file, {});
        datafile::OptionChunk options;
        options.marker = marker;
        options.version = version;
        options.constants = {{"@@SleepMargin", "4"}};
        datafile::WriteOptionChunk(file, options);
        ASSERT_TRUE(Load(file));
        EXPECT_EQ(g_SleepMargin, kDefaultSleepMargin) << marker << " " << version;
        Runner_ReleaseGameData();
        Function_Clear();
    }
}

TEST_F(GameData, ScriptsAndGlobalInitialisationListsReachTheScriptTable)
{
    DataFile file;
    AddMinimalGame(file);
    const datafile::Label record = file.NewLabel();
    file.Add("SCPT").U32(1).Offset(record).Mark(record).String("qnl_Script_draw_health").U32(0);
    file.Add("GLOB").U32(0);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(Script_Count(), 1);
    int32_t id = -1;
    EXPECT_TRUE(Script_FindIdByName("qnl_Script_draw_health", &id));
    // Script ids do not start at 0: the first script of the table has the id 100000.
    EXPECT_EQ(id, 100000);
}

// ---- the files beside the game file ------------------------------------------------

class GameFiles : public GameData {
protected:
    void Write(const DataFile& file) { ASSERT_TRUE(file.WriteTo(folder.File("game.win"))); }
    // The path has to be set first, since RunnerLoadGame takes none. It reads the file into the
    // global block along with options.ini and the debug file, but a test that needs the chunks
    // processed must call PrePass and LoadGameData itself.
    void LoadFromDisk()
    {
        Runner_SetGameFilePath(folder.File("game.win").c_str());
        RunnerLoadGame();
    }
    TempFolder folder;
};

TEST_F(GameFiles, OptionsIniBesideTheGameIsRead)
{
    DataFile file;
    AddMinimalGame(file);
    Write(file);
    // The orientation keys use three spellings on purpose: "True" counts as 1, a number is taken
    // as it is, and "TrueTrue" is not accepted as true. The sleep margin is read from a different
    // section than the others.
    folder.Write("options.ini", "[DEFAULT]\nDebug=1\nOrientPortrait=True\nOrientLandscape=2\nOrientLandscapeFlipped=TrueTrue\n"
                                "[Windows]\nSleepMargin=20\n");
    const uint32_t audioFlags = g_AudioDebugFlags;
    ConsoleCapture console;
    LoadFromDisk();
    EXPECT_TRUE(g_DebugFlag);
    EXPECT_EQ(g_AudioDebugFlags, 0x40000002u);
    // The slots do not follow the order of the lines in the file: the 2 given for OrientLandscape,
    // the second orientation line, is expected in slot 0.
    EXPECT_EQ(g_OrientationFlags[0], 2);
    EXPECT_EQ(g_OrientationFlags[1], 0);
    EXPECT_EQ(g_OrientationFlags[2], 1);
    EXPECT_EQ(g_SleepMargin, 20);
    const std::string ini = folder.File("options.ini");
    EXPECT_TRUE(LinesInOrder(console.Debug(), {"RunnerLoadGame: " + folder.File("game.win"), "RunnerLoadGame() - " + folder.File("game.win"),
                                               "ZBK Game launching. Game file: " + folder.File("game.win"),
                                               "Checking if INIFile exists at " + ini, "INIFile " + ini + " Exists, loading....",
                                               "Loaded File " + folder.File("game.win") + "(" + std::to_string(file.Build().size()) + ")"}));
    g_AudioDebugFlags = audioFlags;
    g_DebugFlag = false;
}

TEST_F(GameFiles, SleepMarginOnTheCommandLineWinsOverOptionsIni)
{
    DataFile file;
    AddMinimalGame(file);
    Write(file);
    folder.Write("options.ini", "[Windows]\nSleepMargin=20\n");
    // The command line is parsed before the file is read, as in a real start. The later reading of
    // options.ini must therefore not replace the 3 with its 20.
    Run_ParseCommandLine("wendrake -sleepmargin 3");
    LoadFromDisk();
    EXPECT_EQ(g_SleepMargin, 3);
}

TEST_F(GameFiles, DebugInformationBesideTheGameIsWalked)
{
    DataFile file;
    AddMinimalGame(file);
    Write(file);
    // Code index 1 maps to record 0, at offset 40 of the debug file.
    DataFile debug;
    // The words are a map of 2 entries, 5 and 0, and then 1 record with its offset. Code 0 asks
    // for record 5, which does not exist; code 1 finds record 0; code 2 lies beyond the map. Five
    // words make the 20 bytes in the log.
    debug.Add("DBGI").U32(2).U32(5).U32(0).U32(1).U32(40);
    debug.Add("NONE");
    // Two placed instances, the second without a name.
    const datafile::Label door = debug.NewLabel();
    // The count and two name offsets take 12 bytes and the name with its closing zero 10. Padding
    // to a multiple of 4 raises the 22 to the logged 24. An offset of 0 means that the instance
    // has no name.
    debug.Add("INST").U32(2).Offset(door).U32(0).Mark(door).Bytes("inst_door", 10).Align(4);
    ASSERT_TRUE(debug.WriteTo(folder.File("game.zbdebug")));
    ConsoleCapture console;
    LoadFromDisk();
    EXPECT_TRUE(LinesInOrder(console.Debug(), {"Process Chunk: DBGI   20", "Process Chunk: NONE   0", "Process Chunk: INST   24"}));
    ASSERT_NE(Runner_GetDebugRecord(1), nullptr);
    EXPECT_EQ(Runner_GetDebugRecord(0), nullptr); // map entry 5 names no record
    EXPECT_EQ(Runner_GetDebugRecord(2), nullptr);
    ASSERT_NE(Runner_GetDebugInstanceName(0), nullptr);
    EXPECT_STREQ(Runner_GetDebugInstanceName(0), "inst_door");
    EXPECT_EQ(Runner_GetDebugInstanceName(1), nullptr);
    EXPECT_EQ(Runner_GetDebugInstanceName(2), nullptr);
}

// The debugger's list of UI-layer instances with creation code: only
// instance records of an object with an existing code, depth first through
// the panels, named from the debug information's instance names onwards.
TEST_F(GameFiles, UILayerInstancesWithCreationCodeAreListedForTheDebugger)
{
    DataFile file;
    AddMinimalGame(file);
    WriteAssembledCode(file, {"exit.i\n", "exit.i\n"}, {{"qnl_Object_dot_Create_0", 0, 0, 0, 0}, {"qnl_UILayer_code_1", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord dot;
    dot.name = "dot";
    datafile::Objects_AddChunk(file, {dot}, 17);
    // Builds an instance record, kind 3. An object or code of -1 stands for none, and a record
    // with either is left out of the list.
    const auto instance = [](int32_t object, int32_t code) {
        datafile::UINode node;
        node.kind = 3;
        node.asset = object;
        node.creationCode = code;
        return node;
    };
    datafile::UINode root;
    root.kind = 0;
    root.name = "hud";
    datafile::UINode panel;
    panel.kind = 1;
    panel.children = {instance(0, 1), instance(-1, 1)};
    // Going depth first, the first child is dropped for its missing code, the panel then yields
    // its instance with code 1 and drops the one without an object, and the last child gives code
    // 0. The list is therefore code 1 followed by code 0.
    root.children = {instance(0, -1), panel, instance(0, 0)};
    datafile::UILayers_AddChunk(file, {root});
    Write(file);
    DataFile debug;
    const datafile::Label second = debug.NewLabel();
    debug.Add("INST").U32(3).U32(0).U32(0).Offset(second).Mark(second).Bytes("inst_second", 12);
    ASSERT_TRUE(debug.WriteTo(folder.File("game.zbdebug")));
    LoadFromDisk();
    // Loading by path has only read the files, so the code, object and layer chunks are processed
    // here before the list can be written.
    ASSERT_TRUE(PrePass() && LoadGameData(g_pGameFileBuffer, g_GameFileLength));
    IBuffer buffer(64, BUFFER_GROW, 1);
    // The 1 is the index of the first instance name to use, and only listed instances take one.
    // The first gets name 1, whose offset is 0 and which is written as "<null>"; the second gets
    // name 2, "inst_second".
    UILayer_WriteCreationCodes(&buffer, 1);
    // The end of the written data is remembered before the position goes back to 0. After both
    // records are read the position must equal it, which proves that nothing more was written.
    const uint32_t size = buffer.m_Position;
    buffer.m_Position = 0;
    ASSERT_EQ(Buffer_ReadU32(&buffer), 2u);
    const struct {
        uint32_t code;
        const char* name;
    } expected[] = {{1, "<null>"}, {0, "inst_second"}};
    for (const auto& e : expected) {
        EXPECT_EQ(Buffer_ReadU32(&buffer), e.code);
        EXPECT_EQ(Buffer_ReadU64(&buffer), Code_Identity(Code_FindByIndex(int32_t(e.code))));
        EXPECT_NE(Code_Identity(Code_FindByIndex(int32_t(e.code))), 0u);
        // The stored length includes the closing zero: 7 for "<null>" and 12 for "inst_second". A
        // wrong length stops the test here, as the fields after it would be read from the wrong
        // place.
        ASSERT_EQ(Buffer_ReadU32(&buffer), std::strlen(e.name) + 1);
        std::vector<char> name(std::strlen(e.name) + 1);
        buffer.ReadBlock(name.data(), 1, int32_t(name.size()));
        EXPECT_STREQ(name.data(), e.name);
        EXPECT_EQ(Buffer_ReadU32(&buffer), 0u); // the object
    }
    EXPECT_EQ(buffer.m_Position, size);
    // The layers are detached and the chunk pointer dropped before TearDown releases the game
    // data.
    UILayer_DetachAll();
    g_UILayerChunk = nullptr;
}

} // namespace runner_form
