// Damaged data files seen from outside: the shipped program refuses each one
// at load with "Error on load" and a line naming the chunk and what is wrong,
// and exits with code 1, instead of reading outside the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Paths.h"
#include "datafile/RoomLayers.h"
#include "datafile/Rooms.h"
#include "datafile/Textures.h"
#include "datafile/TimeLines.h"
#include "datafile/Variables.h"
#include "runner/GameFixture.h"

namespace programs_damaged_data {

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) { return datafile::ReadU32(bytes, at); }

// The offset of the first record of a chunk whose data starts with u32 count
// and u32 record offsets.
uint32_t FirstRecord(const std::vector<uint8_t>& bytes, const char* tag) { return U32At(bytes, datafile::FindChunk(bytes, tag).offset + 4); }

// Overwrites the first instruction word of the first code entry.
void PutFirstCodeWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    const uint32_t entry = FirstRecord(bytes, "CODE");
    PutU32(bytes, entry + 12 + U32At(bytes, entry + 12), word);
}

// A copy of the chunk, header and all, at the end of the file.
// The copy goes in under `copyTag` (null: the same tag).
void AppendCopyOfChunk(std::vector<uint8_t>& bytes, const char* tag, const char* copyTag = nullptr)
{
    const datafile::ChunkSpan chunk = datafile::FindChunk(bytes, tag);
    std::vector<uint8_t> copy(bytes.begin() + chunk.offset - 8, bytes.begin() + chunk.offset + chunk.length);
    if (copyTag != nullptr) std::memcpy(copy.data(), copyTag, 4);
    bytes.insert(bytes.end(), copy.begin(), copy.end());
    PutU32(bytes, 4, uint32_t(bytes.size() - 8));
}

// A sound game with one object (two events), one time line and a script;
// each case damages one field of it.
std::vector<uint8_t> SoundGame()
{
    datafile::DataFile file;
    AddMinimalGame(file);
    WriteAssembledCode(file, {"exit.i\n", "push.i 1\nconv.i.v\nret.v\n"}, {{"qnl_Object_obj_a_Create_0", 0, 1, 0, 0}, {"qnl_Script_scr_one", 1, 1, 0, 0}}, 1);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("scr_one").U32(1);
    datafile::ObjectRecord object;
    object.name = "obj_a";
    object.events = {{0, 0, 0}, {3, 0, -1}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::TimeLines_AddChunk(file, {datafile::TimeLineRecord{"tl_a", {{0, 0}}}});
    for (const char* list : {"GLOB", "QNEN", "FEAT", "TPAG"}) file.Add(list).U32(0);
    datafile::Paths_AddChunk(file, {datafile::PathRecord{"path_a", 0, false, 4, {{0, 0, 100}, {10, 0, 100}}}});
    datafile::TextureGroups_AddChunk(file, {datafile::TextureGroupRecord{}});
    return file.Build();
}

// The report of a chunk whose count says more than it holds.
std::string CountReport(const std::vector<uint8_t>& bytes, const char* tag, uint32_t count, const char* what)
{
    return std::string(tag) + ": " + std::to_string(count) + " " + what + " do not fit the chunk of " +
           std::to_string(datafile::FindChunk(bytes, tag).length) + " bytes";
}

ProgramRun RunGame(const TempFolder& folder, const std::vector<uint8_t>& bytes)
{
    folder.Write("game.win", std::string(bytes.begin(), bytes.end()));
    return RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless"});
}

struct DamageCase {
    const char* title;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string report; // the lines after "Error on load"
};

constexpr uint32_t kFarAway = 0x7FFFFFF0u;

const DamageCase kCases[] = {
    {"object record outside the file",
     [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "OBJT").offset + 4, kFarAway); },
     "Object 0: the object record lies outside the data file"},
    {"object name without its end",
     [](std::vector<uint8_t>& b) {
         b.back() = 'x';
         PutU32(b, FirstRecord(b, "OBJT"), uint32_t(b.size() - 1));
     },
     "Object 0: the name lies outside the data file"},
    {"object event lists outside the file",
     // The event-list count follows the 36 fields and the 48-byte physics block.
     [](std::vector<uint8_t>& b) { PutU32(b, FirstRecord(b, "OBJT") + 36 + 48, kFarAway); },
     "Object 0: the event list table lies outside the data file"},
    {"object count beyond its chunk",
     [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "OBJT").offset, 1000); },
     "OBJT: 1000 objects do not fit the chunk of 336 bytes"},
    {"time line moments beyond the file",
     [](std::vector<uint8_t>& b) { PutU32(b, FirstRecord(b, "TMLN") + 4, kFarAway); },
     "Time line 0: the moment list lies outside the data file"},
    {"script record outside the file",
     [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "SCPT").offset + 4, kFarAway); },
     "Script 0: the script record lies outside the data file"},
    {"path record outside the file",
     [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "PATH").offset + 4, kFarAway); },
     "Path 0: the path record lies outside the data file"},
    {"path points beyond the file",
     [](std::vector<uint8_t>& b) { PutU32(b, FirstRecord(b, "PATH") + 16, kFarAway); },
     "Path 0: the point list lies outside the data file"},
    {"path name outside the file",
     [](std::vector<uint8_t>& b) { PutU32(b, FirstRecord(b, "PATH"), kFarAway); },
     "Path 0: the name lies outside the data file"},
    {"bytecode with an unknown opcode",
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0x01000000u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): an unknown opcode at offset 0"},
    {"bytecode branching out of its entry",
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0xB6000400u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): a branch that lands outside an instruction at offset 0"},
    // Found by fuzzing the load path: the group was deleted at the end of
    // the run as if made by texturegroup_add, freeing the file's own lists.
    {"a texture group of the run-time load type",
     [](std::vector<uint8_t>& b) { PutU32(b, U32At(b, datafile::FindChunk(b, "TGIN").offset + 8) + 12, 3); },
     "TGIN: texture group 0 has load type 3; a data file's groups are 0 (default) or 1 (dynamic)"},
    {"a chunk that appears twice", [](std::vector<uint8_t>& b) { AppendCopyOfChunk(b, "SCPT"); }, "SCPT: the chunk appears twice in the data file"},
    {"bytecode taking a value off an empty stack",
     // A rem as the first instruction: once the interpreter's fatal path.
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0x0A000A00u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): an instruction that takes more than the stack holds at offset 0"},
};

// Runs a damaged copy of the game per case: each fails the load with its
// report and exit code 1.
template <size_t N> void ExpectEachDamageFails(const std::vector<uint8_t>& game, const DamageCase (&cases)[N])
{
    for (const DamageCase& row : cases) {
        TempFolder folder;
        std::vector<uint8_t> bytes = game;
        row.damage(bytes);
        const ProgramRun run = RunGame(folder, bytes);
        EXPECT_EQ(run.exitCode, 1) << row.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", row.report})) << row.title << "\n" << run.output;
    }
}

TEST(DamagedDataFile, EachDamageFailsTheLoadWithItsReportAndExitCodeOne) { ExpectEachDamageFails(SoundGame(), kCases); }

// A second chunk of a kind the pre-pass reads is refused there, before it is
// read again and before the window and graphics start: a second general
// chunk registered every built-in twice, each with its report, before the
// chunk loop refused the file. GEN7 is read as the general chunk too.
TEST(DamagedDataFile, AChunkThePrePassReadsTwiceFailsBeforeItIsReadAgain)
{
    struct TwiceCase {
        const char* tag;
        const char* copyTag;
        std::string report;
    };
    const TwiceCase cases[] = {
        {"GEN8", nullptr, "GEN8: the chunk appears twice in the data file"},
        {"STRG", nullptr, "STRG: the chunk appears twice in the data file"},
        {"CODE", nullptr, "CODE: the chunk appears twice in the data file"},
        {"VARI", nullptr, "VARI: the chunk appears twice in the data file"},
        {"GEN8", "GEN7", "GEN7: the data file already holds the general chunk GEN8"},
    };
    for (const TwiceCase& row : cases) {
        TempFolder folder;
        std::vector<uint8_t> bytes = SoundGame();
        AppendCopyOfChunk(bytes, row.tag, row.copyTag);
        const ProgramRun run = RunGame(folder, bytes);
        EXPECT_EQ(run.exitCode, 1) << row.report << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", row.report})) << row.report << "\n" << run.output;
        EXPECT_EQ(run.output.find("Function_Add being called twice"), std::string::npos) << row.report << "\n" << run.output;
        EXPECT_EQ(run.output.find("OpenGL: Using "), std::string::npos) << row.report << "\n" << run.output;
    }
}

// A count the file gives that says more than its chunk holds is refused
// rather than cut to what fits.
TEST(DamagedDataFile, ACountBeyondItsChunkFailsTheLoad)
{
    struct CountCase {
        const char* tag;
        uint32_t countAt; // inside the chunk
        const char* what;
    };
    const CountCase cases[] = {
        {"GEN8", 128, "rooms of the room order"}, {"OPTN", 60, "constants"}, {"STRG", 0, "entries"},
        {"GLOB", 0, "entries"}, {"QNEN", 0, "entries"}, {"FEAT", 0, "entries"}, {"TPAG", 0, "entries"}, {"CODE", 0, "entries"},
        {"VARI", 0, "variables"}, {"VARI", 4, "variables"}, {"FUNC", 0, "functions"}, {"PATH", 0, "paths"},
    };
    constexpr uint32_t kCount = 100000;
    for (const CountCase& c : cases) {
        TempFolder folder;
        std::vector<uint8_t> bytes = SoundGame();
        PutU32(bytes, datafile::FindChunk(bytes, c.tag).offset + c.countAt, kCount);
        const ProgramRun run = RunGame(folder, bytes);
        EXPECT_EQ(run.exitCode, 1) << c.tag << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", CountReport(bytes, c.tag, kCount, c.what)})) << c.tag << "\n"
                                                                                                                      << run.output;
    }
}

// The debug information beside the game is input too: a damaged one fails
// the load before the game runs, rather than being read past its end.
TEST(DamagedDataFile, ADamagedDebugFileFailsTheLoad)
{
    struct DebugCase {
        const char* title;
        std::vector<uint8_t> file;
        const char* report;
    };
    datafile::DataFile map;
    map.Add("DBGI").U32(1000);
    datafile::DataFile sources;
    sources.Add("SCPT").U32(2).U32(0);
    std::vector<uint8_t> cut = sources.Build();
    // One more chunk header whose length runs on; the container's size still matches.
    cut.resize(cut.size() + 8);
    PutU32(cut, cut.size() - 4, 1000);
    PutU32(cut, 4, uint32_t(cut.size()) - 8);
    const DebugCase cases[] = {
        {"code map count", map.Build(), ".zbdebug DBGI: 1000 entries do not fit the chunk of 4 bytes"},
        {"source count", sources.Build(), ".zbdebug SCPT: 2 entries do not fit the chunk of 8 bytes"},
        {"chunk past the end", cut, ".zbdebug: a chunk runs past the end of the file"},
    };
    for (const DebugCase& c : cases) {
        TempFolder folder;
        folder.Write("game.zbdebug", std::string(c.file.begin(), c.file.end()));
        const ProgramRun run = RunGame(folder, SoundGame());
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", c.report})) << c.title << "\n" << run.output;
    }
}

// A one-room game whose room has every list the record version 4 gives:
// views, an instance, a creation order, layers (one of instances, one of
// assets with a sprite) and sequences.
std::vector<uint8_t> RoomGame()
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::RoomRecord room;
    room.instances = {PlacedInstance(-1, 100001, 0)};
    room.creationOrder = std::vector<int32_t>{100001};
    room.layerList = true;
    datafile::LayerRecord instances;
    instances.instances = {100001};
    datafile::LayerRecord assets;
    assets.id = 2;
    assets.type = 3;
    assets.sprites = {datafile::LayerSprite{}};
    room.layers = {instances, assets};
    room.sequences = std::vector<int32_t>{};
    datafile::Rooms_AddChunk(file, {room});
    return file.Build();
}

// Room record fields the damage cases point elsewhere.
void PutRoomWord(std::vector<uint8_t>& b, uint32_t field, uint32_t value) { PutU32(b, FirstRecord(b, "ROOM") + field, value); }

// Where layer n's record lies; its payload follows the 48-byte head (no
// effect parameters here).
uint32_t LayerAt(const std::vector<uint8_t>& b, uint32_t n) { return U32At(b, U32At(b, FirstRecord(b, "ROOM") + 92) + 4 + 4 * n); }
constexpr uint32_t kLayerPayload = 48;

TEST(DamagedDataFile, EachDamagedRoomRecordFailsTheLoadNamingTheRoomAndWhatIsWrong)
{
    const DamageCase cases[] = {
        {"room record outside the file", [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "ROOM").offset + 4, kFarAway); },
         "Room 0: the room record lies outside the data file"},
        {"room count beyond its chunk", [](std::vector<uint8_t>& b) { PutU32(b, datafile::FindChunk(b, "ROOM").offset, 1000); },
         CountReport(RoomGame(), "ROOM", 1000, "rooms")},
        {"name without its end",
         [](std::vector<uint8_t>& b) {
             b.back() = 'x';
             PutRoomWord(b, 0, uint32_t(b.size() - 1));
         },
         "Room 0: the name lies outside the data file"},
        {"caption outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 4, kFarAway); }, "Room 0: the caption lies outside the data file"},
        {"background list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 40, kFarAway); },
         "Room 0: the background list lies outside the data file"},
        {"view list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 44, kFarAway); }, "Room 0: the view list lies outside the data file"},
        {"view count beyond the file",
         [](std::vector<uint8_t>& b) { PutU32(b, U32At(b, FirstRecord(b, "ROOM") + 44), 0x10000000u); },
         "Room 0: the view list lies outside the data file"},
        {"instance list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 48, kFarAway); },
         "Room 0: the instance list lies outside the data file"},
        {"instance record outside the file",
         [](std::vector<uint8_t>& b) { PutU32(b, U32At(b, FirstRecord(b, "ROOM") + 48) + 4, kFarAway); },
         "Room 0: an instance record lies outside the data file"},
        {"tile list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 52, kFarAway); }, "Room 0: the tile list lies outside the data file"},
        {"creation order outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 56, kFarAway); },
         "Room 0: the creation order lies outside the data file"},
        {"layer list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 92, kFarAway); }, "Room 0: the layer list lies outside the data file"},
        {"layer record outside the file", [](std::vector<uint8_t>& b) { PutU32(b, U32At(b, FirstRecord(b, "ROOM") + 92) + 4, kFarAway); },
         "Room 0: a layer record lies outside the data file"},
        {"layer instance count beyond the file", [](std::vector<uint8_t>& b) { PutU32(b, LayerAt(b, 0) + kLayerPayload, 0x10000000u); },
         "Room 0: a layer's instance list lies outside the data file"},
        {"layer sprite list outside the file", [](std::vector<uint8_t>& b) { PutU32(b, LayerAt(b, 1) + kLayerPayload + 4, kFarAway); },
         "Room 0: a layer's asset list lies outside the data file"},
        {"layer sprite record outside the file",
         [](std::vector<uint8_t>& b) { PutU32(b, U32At(b, LayerAt(b, 1) + kLayerPayload + 4) + 4, kFarAway); },
         "Room 0: a layer's asset record lies outside the data file"},
        {"sequence list outside the file", [](std::vector<uint8_t>& b) { PutRoomWord(b, 96, kFarAway); },
         "Room 0: the sequence list lies outside the data file"},
    };
    ExpectEachDamageFails(RoomGame(), cases);
}

TEST(DamagedDataFile, TheRoomGameLoads)
{
    TempFolder folder;
    const ProgramRun run = RunGame(folder, RoomGame());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << run.output;
}

// Found by fuzzing the load: a layer's effect type is a text offset, and one
// that leads outside the file reads as no text instead of being copied.
TEST(DamagedDataFile, ALayerEffectTypeOutsideTheFileReadsAsNone)
{
    TempFolder folder;
    std::vector<uint8_t> bytes = RoomGame();
    PutU32(bytes, LayerAt(bytes, 0) + 40, kFarAway);
    const ProgramRun run = RunGame(folder, bytes);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << run.output;
}

// A game whose every kind of record names one of its three code entries:
// the script, the global script and game-end lists, an object's event, a
// time line's moment, a room's creation code and its instance's creation
// and pre-creation codes.
std::vector<uint8_t> CodeGame()
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {"exit.i\n", "push.i 1\nconv.i.v\nret.v\n", "exit.i\n"},
                       {{"qnl_Object_obj_a_Create_0", 0, 1, 0, 0}, {"qnl_Script_scr_filt", 1, 1, 0, 0}, {"qnl_GlobalScript_setup", 2, 1, 0, 0}}, 1);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("scr_filt").U32(1);
    file.Add("GLOB").U32(1).U32(2);
    file.Add("QNEN").U32(1).U32(2);
    datafile::ObjectRecord object;
    object.name = "obj_a";
    object.events = {{0, 0, 0}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::TimeLines_AddChunk(file, {datafile::TimeLineRecord{"tl_a", {{0, 0}}}});
    datafile::RoomRecord room;
    room.name = "rm_a";
    room.creationCode = 0;
    datafile::RoomInstance placed = PlacedInstance(0, 100001, 0);
    placed.creationCode = 0;
    placed.preCreationCode = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    return file.Build();
}

// Where each record of the code game keeps its code index: the first word
// of an action record after its 32 bytes.
uint32_t ActionCodeAt(const std::vector<uint8_t>& b, uint32_t actionList) { return U32At(b, actionList + 4) + 32; }
uint32_t EventCodeAt(const std::vector<uint8_t>& b)
{
    // The event-list table follows the 36 fields and the 48-byte physics
    // block: its count, then the offset of each type's list.
    const uint32_t createList = U32At(b, FirstRecord(b, "OBJT") + 36 + 48 + 4);
    return ActionCodeAt(b, U32At(b, createList + 4) + 4);
}
// The moment count, then (time, action list) pairs.
uint32_t MomentCodeAt(const std::vector<uint8_t>& b) { return ActionCodeAt(b, U32At(b, FirstRecord(b, "TMLN") + 12)); }
uint32_t InstanceAt(const std::vector<uint8_t>& b) { return U32At(b, U32At(b, FirstRecord(b, "ROOM") + 48) + 4); }

// Each record kind with a code index past the code table fails the load
// naming the chunk, the record and the index; with -1, "no code", the game
// runs as before.
TEST(DamagedDataFile, ACodeIndexPastTheCodeTableFailsTheLoadAndMinusOneNamesNoCode)
{
    struct CodeField {
        const char* title;
        std::function<uint32_t(const std::vector<uint8_t>&)> at;
        uint32_t original; // what the record names before the damage
        std::string record;
    };
    const CodeField fields[] = {
        {"script", [](const std::vector<uint8_t>& b) { return FirstRecord(b, "SCPT") + 4; }, 1, "SCPT: script 0 (scr_filt)"},
        {"global script", [](const std::vector<uint8_t>& b) { return datafile::FindChunk(b, "GLOB").offset + 4; }, 2, "GLOB: entry 0"},
        {"game-end script", [](const std::vector<uint8_t>& b) { return datafile::FindChunk(b, "QNEN").offset + 4; }, 2, "QNEN: entry 0"},
        {"object event", EventCodeAt, 0, "OBJT: object 0 (obj_a) event 0/0"},
        {"time line moment", MomentCodeAt, 0, "TMLN: time line 0 moment 0"},
        {"room creation code", [](const std::vector<uint8_t>& b) { return FirstRecord(b, "ROOM") + 32; }, 0, "ROOM: room 0 (rm_a) creation code"},
        {"instance creation code", [](const std::vector<uint8_t>& b) { return InstanceAt(b) + 16; }, 0,
         "ROOM: room 0 (rm_a) instance 100001 creation code"},
        {"instance pre-creation code", [](const std::vector<uint8_t>& b) { return InstanceAt(b) + 44; }, 0,
         "ROOM: room 0 (rm_a) instance 100001 pre-creation code"},
    };
    const std::vector<uint8_t> game = CodeGame();
    for (const CodeField& field : fields) {
        ASSERT_EQ(U32At(game, field.at(game)), field.original) << field.title << ": the offset reads the record's code index";
        for (const uint32_t index : {kFarAway, 0xFFFFFFFFu}) {
            TempFolder folder;
            std::vector<uint8_t> bytes = game;
            PutU32(bytes, field.at(bytes), index);
            const ProgramRun run = RunGame(folder, bytes);
            if (index == kFarAway) {
                EXPECT_EQ(run.exitCode, 1) << field.title << "\n" << run.output;
                EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", field.record + " names code entry 2147483632 of 3"}))
                    << field.title << "\n" << run.output;
            } else {
                EXPECT_EQ(run.exitCode, 0) << field.title << " -1\n" << run.output;
                EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << field.title << " -1\n" << run.output;
            }
        }
    }
}

// A window side of zero or less, or past the largest texture the device
// makes (the application surface is one of the window's size), never
// reaches the window, the device or the overlay: the load fails naming the
// side and its value. The sound game opens its window at 640 x 480, and
// llvmpipe makes textures up to 16384 on a side. Both with frames and
// without: the device starts in either.
TEST(DamagedDataFile, AWindowSizeNoDeviceCanMakeFailsTheLoadNamingTheSide)
{
    const struct {
        int32_t width, height;
        const char* report;
    } rows[] = {
        {-16, 480, "GEN8: the window width -16 is not a size a window can have"},
        {INT32_MIN, 480, "GEN8: the window width -2147483648 is not a size a window can have"},
        {640, 0, "GEN8: the window height 0 is not a size a window can have"},
        {640, -1, "GEN8: the window height -1 is not a size a window can have"},
        {INT32_MAX, 480, "GEN8: the window width 2147483647 is past the largest the device can make (16384)"},
        {640, 16385, "GEN8: the window height 16385 is past the largest the device can make (16384)"},
    };
    for (const auto& row : rows) {
        for (const bool headless : {true, false}) {
            TempFolder folder;
            std::vector<uint8_t> bytes = SoundGame();
            const uint32_t general = datafile::FindChunk(bytes, "GEN8").offset;
            PutU32(bytes, general + 60, uint32_t(row.width));
            PutU32(bytes, general + 64, uint32_t(row.height));
            folder.Write("game.win", std::string(bytes.begin(), bytes.end()));
            std::vector<std::string> arguments = {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win")};
            if (headless) arguments.push_back("-headless");
            const ProgramRun run = RunProgram("timeout", folder.Path(), arguments);
            EXPECT_EQ(run.exitCode, 1) << row.report << "\n" << run.output;
            EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", row.report})) << row.report << "\n" << run.output;
            EXPECT_EQ(run.output.find("Exception detected"), std::string::npos) << row.report << "\n" << run.output;
        }
    }
}

TEST(DamagedDataFile, TheSoundGameLoads)
{
    TempFolder folder;
    const ProgramRun run = RunGame(folder, SoundGame());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << run.output;
}

// Entries that share one block of code words are run over one set of
// prepared tables, and each start is checked once: an entry that reads the
// block at another length than the others would run words no check walked
// (here raw bits released as a string) past tables built for a shorter
// code, and a start another entry's start does not stand for must be walked
// itself, whichever entry comes first. The load refuses such a file;
// entries that agree on the length still share.
TEST(DamagedDataFile, EntriesThatShareABlockAreEachCheckedFromTheirStart)
{
    struct SharedCase {
        const char* title;
        std::string block;
        uint32_t lengths[2]; // 0: the block's own length
        uint32_t starts[2];
        std::string report; // empty: the game loads and runs
    };
    const std::string kRawAsString = "b tail\ntail: push.i 1\npush.i 0\npush.l 71748523475264\npopz.v\nexit.i\n";
    const std::string kSound = "b tail\ntail: exit.i\n";
    const SharedCase cases[] = {
        {"the second entry reads past what the first was checked for", kRawAsString, {4, 0}, {0, 0},
         "Code entry 1 (qnl_GlobalScript_b): a block of code that another entry reads at another length at offset 0"},
        {"the second entry reads less of a sound block", kSound, {0, 4}, {0, 0},
         "Code entry 1 (qnl_GlobalScript_b): a block of code that another entry reads at another length at offset 0"},
        // From offset 36 the block is a lone exit.
        {"the block's start comes after a later start", "push.i 1\npush.i 0\npush.l 71748523475264\npopz.v\nb tail\ntail: exit.i\n",
         {0, 0}, {36, 0}, "Code entry 1 (qnl_GlobalScript_b): an instruction that takes an entry of another kind at offset 28"},
        {"entries that agree on the length", kSound, {0, 0}, {0, 0}, ""},
        {"entries that start apart", kSound, {0, 0}, {4, 0}, ""},
    };
    for (const SharedCase& c : cases) {
        datafile::DataFile file;
        AddMinimalGame(file);
        WriteAssembledCode(file, {c.block}, {{"qnl_GlobalScript_a", 0, 1, 0, c.starts[0]}, {"qnl_GlobalScript_b", 0, 1, 0, c.starts[1]}}, 1);
        file.Add("GLOB").U32(2).U32(0).U32(1);
        std::vector<uint8_t> bytes = file.Build();
        const uint32_t table = datafile::FindChunk(bytes, "CODE").offset + 4;
        for (uint32_t i = 0; i < 2; ++i)
            if (c.lengths[i] != 0) PutU32(bytes, U32At(bytes, table + 4 * i) + 4, c.lengths[i]);
        TempFolder folder;
        const ProgramRun run = RunGame(folder, bytes);
        if (c.report.empty()) {
            EXPECT_EQ(run.exitCode, 0) << c.title << "\n" << run.output;
            EXPECT_NE(run.output.find("Entering main loop.\n"), std::string::npos) << c.title << "\n" << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
            EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", c.report})) << c.title << "\n" << run.output;
        }
    }
}

} // namespace programs_damaged_data
