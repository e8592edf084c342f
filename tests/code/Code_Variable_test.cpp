/*
 * Checks how names of variables and functions become numeric ids, first through direct lookups and
 * then through the VARI and FUNC chunks that bind bytecode to those ids. The lookup tests call the
 * name functions on tables that the fixture has just reset. The chunk tests assemble a data file
 * in memory, load one binding chunk from it, and read the code words back to see which bits the
 * loader replaced and which it kept. Both groups work on process-wide state such as
 * g_VariableNewFormat, g_StructMemberCapacity and g_ExitCode, so the format has to be chosen
 * before the chunk is loaded and an earlier failure cleared before the next is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/ObjectBase.h"
#include "common/ConsoleCapture.h"
#include "datafile/Variables.h"
#include "TestModule.h"
#include "common/BuiltinCall.h"

namespace {

using datafile::Bytecode;
using datafile::DataFile;
using datafile::FindChunk;
using datafile::ReadU32;

// Gives each test freshly reset name tables with the built-in variables registered and the new
// chunk format selected.
class VariableNames : public testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, because the built-in variables registered next have to survive
        // into the test.
        TestRun_Reset(true);
        Variable_BuiltIn_Init();
        g_VariableNewFormat = true;
    }
    void TearDown() override
    {
        // Some tests switch to the old format and leave it on; setting the flag here keeps that
        // from reaching the next test.
        g_VariableNewFormat = true;
        TestRun_Reset(false);
    }
};

TEST_F(VariableNames, RunTimeNamesAreFoundOrAddedAndBuiltinsGiveTheirIndex)
{
    // A run-time name gets an id at or above kVariableIdBase, while a built-in answers with its
    // small table index, so the number itself tells the two apart. Asking again returns the same
    // id, and the next new name takes the following one.
    const int32_t id = Variable_FindOrAddSlot("run_time_member_a");
    EXPECT_GE(id, kVariableIdBase);
    EXPECT_EQ(Variable_FindOrAddSlot("run_time_member_a"), id);
    EXPECT_EQ(Variable_FindSlot("run_time_member_a"), id);
    EXPECT_EQ(Variable_FindOrAddSlot("run_time_member_b"), id + 1);
    EXPECT_EQ(Variable_FindOrAddSlot("x"), 0);
    EXPECT_EQ(Variable_FindOrAddSlot("argument_relative"), g_FirstGlobalBuiltin);
    // This lookup adds nothing: it falls back to the built-in table, and a name in neither place
    // gives -1.
    EXPECT_EQ(Variable_FindSlotOrBuiltin("y"), 1);
    EXPECT_EQ(Variable_FindSlotOrBuiltin("never_named_anywhere"), -1);
    EXPECT_EQ(Variable_FindSlot("x"), -1) << "built-in variables are not in the name map";
}

TEST_F(VariableNames, NamesOfIds)
{
    const int32_t id = Variable_FindOrAddSlot("named_for_messages");
    EXPECT_STREQ(Variable_GetName(id), "named_for_messages");
    EXPECT_STREQ(Variable_GetName(0), "x");
    EXPECT_STREQ(Variable_GetName(-1), "<unknown built-in variable>");
    // The count is one past the last valid index, so together with -1 this checks both ends of the
    // built-in range.
    EXPECT_STREQ(Variable_GetName(g_BuiltinVariableCount), "<unknown built-in variable>");
    // An id above the base that belongs to no name gets the other placeholder text, so a caller
    // can print the result without testing for null.
    EXPECT_STREQ(Variable_GetName(kVariableIdBase + 5000000), "<unknown variable>");
    // An id only the map knows (inserted beyond the list) is found by search.
    Variable_MapInsert("mapped_only", kVariableIdBase + 4000000);
    EXPECT_STREQ(Variable_GetName(kVariableIdBase + 4000000), "mapped_only");
}

TEST_F(VariableNames, RunTimeNamesKeepTheirIdsThroughTheLoadResets)
{
    // A struct made before the game data loads, as the shared prototypes are.
    RValue early;
    // The struct must exist before Variable_InitNames runs. Its member is looked up again after
    // the resets, which works only if the name still leads to the id it was stored under.
    Value_NewStruct(&early);
    early.obj->SetMemberReal("made_before_load", 7.0, VALUE_FLAGS_ALL);
    const int32_t id = Variable_FindSlot("made_before_load");
    ASSERT_GE(id, kVariableIdBase);
    // A run-time name exists by now and the answer is still false: this reports whether a load has
    // set up its names, not whether any name is known.
    EXPECT_FALSE(Variable_NamesExist());

    Variable_InitNames(3, 10);
    EXPECT_TRUE(Variable_NamesExist());
    EXPECT_EQ(Variable_FindSlot("made_before_load"), id);
    const int32_t loaded = Variable_Instance_FindOrAdd("load_hp");
    EXPECT_GT(loaded, id) << "the load's names come after the kept ones";
    // A second initialisation stands for loading again. It drops load_hp, which came from the
    // load, but keeps the name that was there before the first one.
    Variable_InitNames(0, 0);
    EXPECT_EQ(Variable_FindSlot("load_hp"), -1) << "the load's own names are reset";
    ASSERT_NE(early.obj->FindMember("made_before_load"), nullptr);
    EXPECT_EQ(early.obj->FindMember("made_before_load")->real, 7.0);

    // Freeing ends the load's names only; the early name still resolves in both directions, from
    // name to id and from id to name.
    Variable_FreeNames();
    EXPECT_FALSE(Variable_NamesExist());
    EXPECT_EQ(Variable_FindSlot("made_before_load"), id);
    EXPECT_STREQ(Variable_GetName(id), "made_before_load");
}

TEST_F(VariableNames, LoadTimeLookups)
{
    Variable_InitNames(2, 4);
    Variable_AddPreRegistered("speed_bonus");
    Variable_AddPreRegistered("hp_max");
    Variable_AddPreRegistered("speed_bonus");
    // The pre-registered list answers positions, the first of a doubled name.
    EXPECT_EQ(Variable_Instance_FindOrAdd("speed_bonus"), 0);
    EXPECT_EQ(Variable_Instance_FindOrAdd("hp_max"), 1);
    // The built-in index of x is 0, the same number speed_bonus gave as a list position, so the
    // result alone doesn't say which table answered.
    EXPECT_EQ(Variable_Instance_FindOrAdd("x"), 0);
    const int32_t added = Variable_Instance_FindOrAdd("ammo");
    EXPECT_EQ(Variable_Instance_FindOrAdd("ammo"), added);
    EXPECT_EQ(Variable_Instance_FindOrAdd(""), -1);

    // Globals have their own lookup: a new name gets an id from the base upwards, a repeated one
    // gets the same id, and a built-in such as room keeps its built-in index.
    const int32_t global = Variable_Global_FindOrAdd("g_score");
    EXPECT_GE(global, kVariableIdBase);
    EXPECT_EQ(Variable_Global_FindOrAdd("g_score"), global);
    EXPECT_EQ(Variable_Global_FindOrAdd("room"), Variable_BuiltIn_Find("room"));
    EXPECT_EQ(Variable_FindSlot("g_score"), -1) << "global names stay out of the map";
    // With the old format selected, Variable_GetName turns the id of a global back into its name,
    // although the map doesn't hold that name.
    g_VariableNewFormat = false;
    EXPECT_STREQ(Variable_GetName(global), "g_score");
}

TEST_F(VariableNames, DebuggerLookupByKind)
{
    Variable_InitNames(0, 0);
    const int32_t hp = Variable_Instance_FindOrAdd("load_hp");
    // Kinds 0, 1, 2 and 4 find the loaded name, while 3 and 5 give -1 for the same name. The
    // built-in x is found even under kind 7.
    const struct {
        const char* name;
        int32_t kind;
        int32_t expected;
    } rows[] = {
        {"x", 7, 0}, {"load_hp", 0, hp}, {"load_hp", 1, hp}, {"load_hp", 2, hp}, {"load_hp", 4, hp}, {"load_hp", 3, -1}, {"load_hp", 5, -1}, {"nothing_here", 0, -1},
    };
    for (const auto& row : rows) EXPECT_EQ(Variable_FindByKind(row.name, row.kind), row.expected) << row.name << " " << row.kind;
}

// ---- the name-binding chunks -------------------------------------------------------------------


constexpr uint32_t kPushInstruction = 0xC0DEFFF5; // low half 0xfff5: the push-reference form
// The low half is 0x0002, not 0xfff5, so a reference behind this word gets the plain function id.
constexpr uint32_t kCallInstruction = 0xD9000002;

// A data file with a code chunk and its binding chunks, loaded into memory.
struct LoadedFile {
    // The code member holds a pointer into this buffer, so the vector must not grow or be
    // reassigned once Build has filled it in. Moving the struct keeps the buffer; a copy would
    // still point at the buffer of its source.
    std::vector<uint8_t> bytes;
    LoadedCode code;
    uint8_t* Chunk(const char* tag) { return bytes.data() + FindChunk(bytes, tag).offset; }
    uint32_t Length(const char* tag) { return uint32_t(FindChunk(bytes, tag).length); }
    // Positions count from the start of the CODE chunk, as Bytecode::ArgumentPosition gives them,
    // not from the start of the file.
    uint32_t CodeWord(size_t chunkPosition) { return ReadU32(bytes, code.codeBegin + chunkPosition); }
    bool LoadVariables() { return Variable_LoadChunk(Chunk("VARI"), Length("VARI"), code); }
    bool LoadFunctions() { return Function_LoadChunk(Chunk("FUNC"), Length("FUNC"), code); }
};

// Turns the described chunks into bytes and records where the code lies, which the loaders need to
// patch it in place.
LoadedFile Build(DataFile& file)
{
    LoadedFile loaded;
    loaded.bytes = file.Build();
    const datafile::ChunkSpan span = FindChunk(loaded.bytes, "CODE");
    // The code range is half open: its end is the chunk's offset plus its length, the first byte
    // that no longer belongs to the code.
    loaded.code = {loaded.bytes.data(), loaded.bytes.size(), span.offset, span.offset + span.length};
    return loaded;
}

class BindingChunks : public VariableNames {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since its reset would otherwise remove the two functions
        // registered here.
        VariableNames::SetUp();
        Function_Add("draw_sprite", F_Nothing, -1, false);
        Function_Add("instance_create", F_Nothing, -1, false);
    }
};

TEST_F(BindingChunks, VariableReferencesTakeTheIdUnderTheirTopBits)
{
    DataFile file;
    Bytecode code(file, file.Add("CODE"), true);
    // The second argument is the instruction word and the third the top bits of the reference word
    // behind it. The three uses of load_hp share one record and are chained, so one id has to
    // reach all of them while each keeps its own top bits.
    code.UseVariable("load_hp", 0x11111111, 0xA0000000);
    code.UseVariable("x", 0x22222222, 0x50000000);
    code.UseVariable("load_hp", 0x33333333, 0xF0000000);
    code.UseVariable("load_hp", 0x44444444, 0x10000000);
    code.UseVariable("load_mp", 0x55555555, 0x10000000);
    // The header counts may not say more than the three records.
    code.WriteVariables(3, 3, 12);
    LoadedFile loaded = Build(file);
    // Loading overwrites this global with the header's count, so the old value is kept and put
    // back at the end.
    const int32_t structCapacity = g_StructMemberCapacity;

    ConsoleCapture capture;
    ASSERT_TRUE(loaded.LoadVariables()) << capture.Output();
    const int32_t hp = Variable_FindSlot("load_hp");
    ASSERT_GE(hp, kVariableIdBase);
    // The id replaces the distance in the low bits and leaves the top ones alone. With an id of
    // 100000, which is 0x186A0, this word would read 0xA00186A0.
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("load_hp", 0)), 0xA0000000u | uint32_t(hp));
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("load_hp", 1)), 0xF0000000u | uint32_t(hp));
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("load_hp", 2)), 0x10000000u | uint32_t(hp));
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("x", 0)), 0x50000000u) << "x is built-in variable 0";
    EXPECT_EQ(loaded.CodeWord(0), 0x11111111u) << "instruction words stay";
    EXPECT_EQ(g_StructMemberCapacity, 3);
    EXPECT_EQ(g_VariableMaxLocals, 12);
    g_StructMemberCapacity = structCapacity;
}

TEST_F(BindingChunks, AnInstanceCountOfZeroMeansTwoMembersAndAShortChunkResetsTheNames)
{
    {
        // The inner scope loads one complete file first, so that load_hp is known when the short
        // chunk of the second file arrives.
        DataFile file;
        Bytecode code(file, file.Add("CODE"), true);
        code.UseVariable("load_hp", 0, 0);
        code.WriteVariables(0, 0, 0);
        LoadedFile loaded = Build(file);
        ASSERT_TRUE(loaded.LoadVariables());
        EXPECT_EQ(g_StructMemberCapacity, 2);
        EXPECT_GE(Variable_FindSlot("load_hp"), kVariableIdBase);
    }
    DataFile file;
    Bytecode code(file, file.Add("CODE"), true);
    file.Add("VARI").U32(5).U32(5).U32(5); // header only, under 32 bytes
    LoadedFile loaded = Build(file);
    ASSERT_TRUE(loaded.LoadVariables());
    EXPECT_TRUE(Variable_NamesExist());
    // The short chunk binds nothing but still starts the names afresh, so load_hp is gone. Its
    // header values of 5 aren't used either: the capacity stays at 2.
    EXPECT_EQ(Variable_FindSlot("load_hp"), -1);
    EXPECT_EQ(g_StructMemberCapacity, 2);
}

TEST_F(BindingChunks, OldVariableRecordsTakeGlobalIdsAndTwentyNineBitDistances)
{
    // Set before building and loading, and matched by the false given to Bytecode, so that records
    // are written and read in the same layout.
    g_VariableNewFormat = false;
    DataFile file;
    Bytecode code(file, file.Add("CODE"), false);
    code.UseVariable("score_total", 1, 0x80000000);
    code.UseVariable("lives_left", 2, 0);
    // 0x60000000 sets bits 29 and 30, just above a 29-bit distance. They must survive the
    // patching, which shows that only the low 29 bits are replaced.
    code.UseVariable("score_total", 3, 0x60000000);
    code.UseVariable("room", 4, 0);
    code.WriteVariables(0, 0, 0);
    LoadedFile loaded = Build(file);

    ASSERT_TRUE(loaded.LoadVariables());
    // New globals are numbered in order of their records: score_total gets 100000 and lives_left
    // 100001. The first word becomes 0x800186A0. The built-in room takes no number from this
    // sequence.
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("score_total", 0)), 0x80000000u | 100000u);
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("score_total", 1)), 0x60000000u | 100000u);
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("lives_left", 0)), 100001u);
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("room", 0)), uint32_t(Variable_BuiltIn_Find("room")));
    EXPECT_STREQ(Variable_GetName(100001), "lives_left");
}

TEST_F(BindingChunks, FunctionReferencesTakeTheCallableIdAndThePushMark)
{
    DataFile file;
    Bytecode code(file, file.Add("CODE"), true);
    code.UseFunction("instance_create", kCallInstruction);
    code.UseFunction("draw_sprite", kCallInstruction);
    code.UseFunction("instance_create", kPushInstruction);
    code.WriteFunctions();
    LoadedFile loaded = Build(file);

    ASSERT_TRUE(loaded.LoadFunctions());
    const uint32_t create = uint32_t(Function_Find("instance_create"));
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("instance_create", 0)), create);
    // The second use follows a push instruction, so its word also carries the mark: an id of 1
    // would be stored as 0x05000001. The index 1 counts the uses of this name, not the uses in the
    // whole file.
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("instance_create", 1)), create | 0x5000000u);
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("draw_sprite", 0)), uint32_t(Function_Find("draw_sprite")));
}

TEST_F(BindingChunks, OldFunctionRecordsWriteThePlainId)
{
    // In the old format the instruction makes no difference: the push reference and the call
    // reference below get the same unmarked id.
    g_VariableNewFormat = false;
    DataFile file;
    Bytecode code(file, file.Add("CODE"), false);
    code.UseFunction("draw_sprite", kPushInstruction);
    code.UseFunction("draw_sprite", kCallInstruction);
    code.WriteFunctions();
    LoadedFile loaded = Build(file);

    ASSERT_TRUE(loaded.LoadFunctions());
    const uint32_t id = uint32_t(Function_Find("draw_sprite"));
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("draw_sprite", 0)), id);
    EXPECT_EQ(loaded.CodeWord(code.ArgumentPosition("draw_sprite", 1)), id);
}

TEST_F(BindingChunks, UnresolvableNamesStopTheLoad)
{
    {
        DataFile file;
        Bytecode code(file, file.Add("CODE"), true);
        code.UseFunction("no_such_function", kCallInstruction);
        code.WriteFunctions();
        LoadedFile loaded = Build(file);
        ConsoleCapture capture;
        EXPECT_FALSE(loaded.LoadFunctions());
        EXPECT_NE(capture.Output().find("Error on load\nUnable to find function no_such_function\n"), std::string::npos)
            << capture.Output();
        EXPECT_EQ(g_ExitCode, 1);
    }
    // The first failure has set the exit code to 1. Unless it is cleared, the check at the end
    // would pass whether or not the second load reported anything.
    g_ExitCode = 0;
    g_ErrorQuitting = false;
    DataFile file;
    Bytecode code(file, file.Add("CODE"), true);
    code.UseVariable("", 0, 0); // an empty name names no variable
    code.WriteVariables(0, 0, 0);
    LoadedFile loaded = Build(file);
    ConsoleCapture capture;
    EXPECT_FALSE(loaded.LoadVariables());
    EXPECT_NE(capture.Output().find("Error on load\nUnable to find variable \n"), std::string::npos) << capture.Output();
    EXPECT_EQ(g_ExitCode, 1);
}

// A chain whose distances lead outside the code must not write there.
TEST_F(BindingChunks, ReferenceChainsMayNotLeaveTheCode)
{
    // The distances cover both directions, past the end of the code and before its start, for
    // variables and functions and for both record formats. A row expects the message to name the
    // kind and the name whose chain went wrong.
    const struct {
        bool isFunction;
        bool newFormat;
        int32_t distance;
        const char* message;
    } rows[] = {
        {false, true, 64, "Error on load\nA reference to variable load_hp at offset "},
        {false, true, -64, "Error on load\nA reference to variable load_hp at offset "},
        {false, false, 4096, "Error on load\nA reference to variable load_hp at offset "},
        {true, true, 64, "Error on load\nA reference to function draw_sprite at offset "},
        {true, false, -4096, "Error on load\nA reference to function draw_sprite at offset "},
    };
    for (const auto& row : rows) {
        // Each row starts with no error recorded, so the exit code checked below belongs to that
        // row alone.
        g_VariableNewFormat = row.newFormat;
        g_ExitCode = 0;
        g_ErrorQuitting = false;
        DataFile file;
        Bytecode code(file, file.Add("CODE"), row.newFormat);
        const char* name = row.isFunction ? "draw_sprite" : "load_hp";
        if (row.isFunction) code.UseFunction(name, kCallInstruction);
        else code.UseVariable(name, 0, 0);
        // Old variable chunks under 32 bytes bind nothing: two more records.
        code.UseVariable("mp", 0, 0);
        code.UseVariable("sp", 0, 0);
        // Extends the chain of the tested name by one reference that no instruction in the code
        // backs; following it is what leads outside.
        code.AddDanglingReference(name, row.distance);
        if (row.isFunction) code.WriteFunctions();
        else code.WriteVariables(0, 0, 0);
        // These zero bytes lie behind the code and give a stray write somewhere to show up.
        file.Add("TAIL").Zeros(256);
        LoadedFile loaded = Build(file);
        // The loader patches the buffer in place, so the comparison needs a copy taken before the
        // load.
        const std::vector<uint8_t> before = loaded.bytes;

        ConsoleCapture capture;
        EXPECT_FALSE(row.isFunction ? loaded.LoadFunctions() : loaded.LoadVariables()) << row.distance;
        EXPECT_NE(capture.Output().find(row.message), std::string::npos) << capture.Output();
        EXPECT_EQ(g_ExitCode, 1);
        const datafile::ChunkSpan tail = FindChunk(loaded.bytes, "TAIL");
        EXPECT_TRUE(std::equal(before.begin() + long(tail.offset), before.end(), loaded.bytes.begin() + long(tail.offset)))
            << "nothing past the code was written";
    }
}

// A chain that comes back to its own word, with a count near 2^32, ran the
// load for minutes (found by fuzzing the load path).
TEST_F(BindingChunks, AChainCountingMoreReferencesThanTheCodeHasWordsStopsTheLoad)
{
    g_VariableNewFormat = true;
    g_ExitCode = 0;
    g_ErrorQuitting = false;
    DataFile file;
    Bytecode code(file, file.Add("CODE"), true);
    code.UseVariable("load_hp", 0, 0);
    // A distance of 0 makes the reference its own successor. It never leaves the code, so a range
    // check on the position can't end the walk and only the count can.
    code.AddDanglingReference("load_hp", 0);
    code.WriteVariables(0, 0, 0);
    LoadedFile loaded = Build(file);
    // The first record's count follows the 12-byte header and its name, type and id.
    const size_t countAt = FindChunk(loaded.bytes, "VARI").offset + 12 + 12;
    // Four bytes of 0xFF make the count 4294967295, the number the message repeats.
    std::fill_n(loaded.bytes.begin() + long(countAt), 4, uint8_t(0xFF));
    ConsoleCapture capture;
    EXPECT_FALSE(loaded.LoadVariables());
    EXPECT_NE(capture.Output().find("Error on load\nThe variable load_hp counts 4294967295 references, more than the code holds\n"), std::string::npos)
        << capture.Output();
    EXPECT_EQ(g_ExitCode, 1);
}

TEST_F(BindingChunks, ANameOutsideTheFileStopsTheLoad)
{
    DataFile file;
    file.Add("CODE").U32(0).U32(0);
    // The name offset 0x7FFFFFF0 is 2147483632, far beyond the end of this small file, so the load
    // has to stop before it reads a name there.
    file.Add("FUNC").U32(1).U32(0x7FFFFFF0).U32(0).U32(0);
    LoadedFile loaded = Build(file);
    ConsoleCapture capture;
    EXPECT_FALSE(loaded.LoadFunctions());
    EXPECT_NE(capture.Output().find("Error on load\nA function name lies outside the data file (offset 2147483632)\n"),
              std::string::npos)
        << capture.Output();
}

} // namespace
