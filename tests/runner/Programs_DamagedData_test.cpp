// Damaged data files seen from outside: the shipped program refuses each one
// at load with "Error on load" and a line naming the chunk and what is wrong,
// and exits with code 1, instead of reading outside the data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/TimeLines.h"
#include "datafile/Variables.h"
#include "runner/GameFixture.h"

namespace {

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
    return file.Build();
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
    {"bytecode with an unknown opcode",
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0x01000000u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): an unknown opcode at offset 0"},
    {"bytecode branching out of its entry",
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0xB6000400u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): a branch that lands outside an instruction at offset 0"},
    {"bytecode taking a value off an empty stack",
     // A rem as the first instruction: once the interpreter's fatal path.
     [](std::vector<uint8_t>& b) { PutFirstCodeWord(b, 0x0A000A00u); },
     "Code entry 0 (qnl_Object_obj_a_Create_0): an instruction that takes more than the stack holds at offset 0"},
};

TEST(DamagedDataFile, EachDamageFailsTheLoadWithItsReportAndExitCodeOne)
{
    for (const DamageCase& row : kCases) {
        TempFolder folder;
        std::vector<uint8_t> bytes = SoundGame();
        row.damage(bytes);
        folder.Write("game.win", std::string(bytes.begin(), bytes.end()));
        const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << row.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", row.report})) << row.title;
    }
}

TEST(DamagedDataFile, TheSoundGameLoads)
{
    TempFolder folder;
    const std::vector<uint8_t> bytes = SoundGame();
    folder.Write("game.win", std::string(bytes.begin(), bytes.end()));
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Error on load"), std::string::npos) << run.output;
}

} // namespace
