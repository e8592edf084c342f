// The start-up sequence, rooms and the game step end to end: data files
// written by tools/datafile run in the wendrake program built with the
// fixture game's module (tools/fixturegame).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "fixturegame/FixtureGame.h"
#include "runner/GameFixture.h"

namespace startup {

using namespace fixturegame;

using datafile::DataFile;
using datafile::ObjectEvent;
using datafile::ObjectRecord;
using datafile::RoomInstance;
using datafile::RoomRecord;

// Run passes this one version to AddGameAssets, so changing it changes the data file of every test
// in this fixture at once.
constexpr int32_t kFormatVersion = 17;

using FixtureGame = GameAssets;

// Each event is written as type, subtype and the code to run. With {7, 4, kLogEvent} on the first
// object, the log line for instance 100001 in the first room reads "event 7,4 0 100001 room 0".
// All records share the name "obj", so tests tell objects apart by their index in game.objects.
ObjectRecord Object(std::vector<ObjectEvent> events, bool persistent = false)
{
    ObjectRecord record;
    record.name = "obj";
    record.persistent = persistent;
    record.events = std::move(events);
    return record;
}

// The object argument is an index into game.objects, so the order of that list matters. The id
// comes back in the log lines, and the tests give every placed instance of a game its own id so
// that a line points to exactly one of them.
RoomInstance Placed(int32_t object, int32_t id)
{
    RoomInstance instance;
    instance.objectIndex = object;
    instance.id = id;
    return instance;
}

// A room's index is its position in game.rooms. Fields not set here keep the record's defaults; a
// test that needs creation code sets it on the returned record before storing it.
RoomRecord Room(std::vector<RoomInstance> instances, bool persistent = false)
{
    RoomRecord room;
    room.instances = std::move(instances);
    room.persistent = persistent;
    return room;
}

// GoogleTest builds a new fixture object for each test, so tests do not share a folder. Several
// runs inside one test do share it, and each writes its data file to the same path.
class Startup : public testing::Test {
protected:
    // The game is written to disk first and then run as a separate process, so a test sees only
    // the exit code, the output and the files left in the folder.
    ProgramRun Run(const FixtureGame& game, std::vector<std::string> options)
    {
        DataFile file;
        datafile::WriteGeneralChunk(file, GeneralOf(game));
        datafile::WriteOptionChunk(file, {});
        AddGameAssets(file, game, kFormatVersion);
        file.WriteTo(folder.File("game.win"));
        // The data file's option goes in front of the test's own, so {"-headless"} becomes -game,
        // the path, -headless.
        options.insert(options.begin(), {"-game", folder.File("game.win")});
        return RunProgram(WENDRAKE_FIXTURE_EXECUTABLE, folder.Path(), options);
    }
    // Only whole lines count: a line that merely contains the wanted text adds nothing, unlike the
    // find calls on the raw output. This makes exact counts such as "once" or "twice" meaningful.
    static size_t Count(const std::string& text, const std::string& line)
    {
        size_t n = 0;
        for (const std::string& l : Lines(text)) n += l == line ? 1 : 0;
        return n;
    }
    TempFolder folder;
};

// One room whose one instance ends the game in its first step.
FixtureGame EndsInItsFirstStep()
{
    FixtureGame game;
    game.objects = {Object({{3, 0, kEndGame}})};
    game.rooms = {Room({Placed(0, 100001)})};
    return game;
}

TEST_F(Startup, StepAndReleaseLinesComeInOrderAndTheBannerIsFramedByStars)
{
    // Both logs are given as bare names and read back through the folder, so the test relies on
    // the program resolving them against the folder path that Run hands to RunProgram.
    const ProgramRun run = Run(EndsInItsFirstStep(), {"-debugoutput", "start.log", "-output", "release.log"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(folder.Read("start.log"),
                             {"Create Error Form", "Get Resolution", "Create Window", "Init Graphics", "GR_D3D_Init()", "Tileset_InitTextures()",
                              "Sprite_InitTextures()", "IO Init", "Process Messages", "Start Frame", "Part Create Textures",
                              "Debug Init Remote Interface", "VM Init", "Create Load Form", "Do The Work", "Run_Start"}));
    const std::string release = folder.Read("release.log");
    // The blanks at the end of several names are part of the expected lines; trimming them here
    // would change what is looked for.
    EXPECT_TRUE(LinesInOrder(release, {"Variable_Global_Init()", "PrepareGame()", "Audio_Init()", "Game_Prepare()", "Script_Prepare() ",
                                       "TimeLine_Prepare() ", "Object_Prepare() ", "Room_Prepare() ", "Finished PrepareGame() ",
                                       "Done g_EffectsManager.Init()", "Done RenderStateManager", "Done ObjectLists",
                                       "Done Extension_Initialize", "About to startroom"}));
    // Searching the raw text with its line breaks requires the three lines to stand directly below
    // each other, with nothing printed in between.
    EXPECT_NE(release.find("**********************************.\nEntering main loop.\n**********************************.\n"), std::string::npos)
        << release;
    EXPECT_EQ(folder.Read("start.log").find("Splash!"), std::string::npos) << "no splash in the data";
    // The offscreen driver draws on llvmpipe: the line names the renderer
    // and the context's version, not a facility of another platform.
    const std::string start = folder.Read("start.log");
    const size_t device = start.find("OpenGL: Using software renderer ");
    ASSERT_NE(device, std::string::npos) << start;
    // The line is cut from the match up to the next line break. If there is none, npos minus the
    // start is still at least the remaining length, so substr takes everything to the end.
    const std::string line = start.substr(device, start.find('\n', device) - device);
    EXPECT_NE(line.find("llvmpipe"), std::string::npos) << line;
    EXPECT_NE(line.find(", OpenGL 4.5 (Core Profile) Mesa"), std::string::npos) << line;
}

TEST_F(Startup, AGlobalScriptThatEndsTheGameEndsItBeforeTheFirstRoom)
{
    FixtureGame game = EndsInItsFirstStep();
    // The room and its instance 100001 stay, but the step event that ended the game is replaced by
    // a create event that logs. Only the global script can now end the game, and entering the room
    // would leave a visible "event 0,0" line.
    game.objects = {Object({{0, 0, kLogEvent}})};
    game.globalScripts = {kEndGame};
    const ProgramRun run = Run(game, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Game ended before loading first room\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("About to startroom"), std::string::npos);
    EXPECT_EQ(run.output.find("event 0,0"), std::string::npos) << "no room was entered";
    // The main loop is still announced, even though the game has already ended by then.
    EXPECT_NE(run.output.find("Entering main loop."), std::string::npos);
}

TEST_F(Startup, FirstRoomEventsComeInTheirOrder)
{
    FixtureGame game;
    game.objects = {Object({{14, 0, kLogEvent}, {0, 0, kLogEvent}, {7, 2, kLogEvent}, {7, 4, kLogEvent}})};
    RoomInstance placed = Placed(0, 100001);
    // Both codes print the same line, so only their places tell them apart: the first must come
    // before the create event "event 0,0", the second after it.
    placed.preCreationCode = kLogCode;
    placed.creationCode = kLogCode;
    RoomRecord room = Room({placed});
    room.creationCode = kRoomCode;
    game.rooms = {room};
    const ProgramRun run = Run(game, {"-headless"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"About to startroom", "event 14,0 0 100001 room 0", "code 100001 room 0", "event 0,0 0 100001 room 0",
                                          "code 100001 room 0", "event 7,2 0 100001 room 0", "room code 0", "event 7,4 0 100001 room 0",
                                          "Entering main loop."}));
    // The exact count adds what the ordered list does not state: neither code runs a second time.
    EXPECT_EQ(Count(run.output, "code 100001 room 0"), 2u);
}

TEST_F(Startup, ThreeRoomsRunInTurnAndTheGameEndsThroughTheEndCode)
{
    FixtureGame game;
    // Object 0 moves on every third step; object 1 ends the game.
    game.objects = {Object({{3, 0, kCountSteps}, {7, 4, kLogEvent}}), Object({{3, 0, kEndGame}, {7, 4, kLogEvent}})};
    // The first two rooms hold object 0 and the last holds object 1. Instance 100002 also has to
    // reach step 3, which shows that its count starts afresh instead of continuing that of 100001.
    game.rooms = {Room({Placed(0, 100001)}), Room({Placed(0, 100002)}), Room({Placed(1, 100003)})};
    const ProgramRun run = Run(game, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"event 7,4 0 100001 room 0", "step 1 of 100001 room 0", "step 3 of 100001 room 0",
                                          "event 7,4 0 100002 room 1", "step 3 of 100002 room 1", "event 7,4 1 100003 room 2"}));
    // The text stops before the room number, so a fourth step of this instance would be found
    // whatever room it was logged in.
    EXPECT_EQ(run.output.find("step 4 of 100001"), std::string::npos) << "room 0 ended with its third step";
}

TEST_F(Startup, PersistentInstancesTravelAndAPersistentRoomKeepsItsInstances)
{
    FixtureGame game;
    game.objects = {
        Object({{0, 0, kLogEvent}, {3, 0, kCountSteps}, {7, 4, kLogEvent}}), // counts to 3, then to 6 after coming back
        Object({{3, 0, kFirstRoom}}),                                       // sends the game back to room 0
        Object({{0, 0, kLogEvent}, {7, 4, kLogEvent}}, true),               // persistent
    };
    // Room 0 is persistent and holds the counting object 0 and the persistent object 2. After step
    // 3 instance 100002 moves to room 1 with the game, object 1 sends both back, and 100001 goes
    // on with step 4 because its room kept it.
    game.rooms = {Room({Placed(0, 100001), Placed(2, 100002)}, true), Room({Placed(1, 100003)})};
    const ProgramRun run = Run(game, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"event 7,4 2 100002 room 0", "step 3 of 100001 room 0", "event 7,4 2 100002 room 1",
                                          // carried in at the head of the active list, so first
                                          "event 7,4 2 100002 room 0", "event 7,4 0 100001 room 0", "step 4 of 100001 room 0",
                                          "step 6 of 100001 room 0"}));
    EXPECT_EQ(Count(run.output, "event 0,0 0 100001 room 0"), 1u) << "entering a persistent room again creates nothing";
    // Room 0's record still lists 100002 when the game returns, so a single create event shows
    // that the instance carried back is not made a second time.
    EXPECT_EQ(Count(run.output, "event 0,0 2 100002 room 0"), 1u);
    // Two room starts against one create event prove that the room really was entered again.
    EXPECT_EQ(Count(run.output, "event 7,4 0 100001 room 0"), 2u);
}

// A room change asked for by a create event stops the pre-creation and
// creation codes of the instances after it; in a persistent room they run.
// (The events of a plain room's later instances are held back by the event
// filter of a pending room change.)
TEST_F(Startup, ARoomChangeInACreateEventStopsTheLaterCreationCodes)
{
    const struct {
        const char* title;
        bool persistentRoom;
        size_t codes; // "code 100002 room 0" lines
    } cases[] = {
        {"a plain room", false, 0},
        {"a persistent room", true, 2},
    };
    for (const auto& c : cases) {
        FixtureGame game;
        // Object 0 asks for the next room while it is being created, object 1 is the later
        // instance under observation, and object 2 ends the game once room 1 runs.
        game.objects = {Object({{0, 0, kNextRoom}}), Object({{14, 0, kLogEvent}, {0, 0, kLogEvent}}), Object({{3, 0, kEndGame}})};
        RoomInstance later = Placed(1, 100002);
        later.preCreationCode = kLogCode;
        later.creationCode = kLogCode;
        // The order in the list matters: 100001 must be created before the later instance, or its
        // room change would come too late to hold anything back.
        game.rooms = {Room({Placed(0, 100001), later}, c.persistentRoom), Room({Placed(2, 100003)})};
        const ProgramRun run = Run(game, {});
        ASSERT_EQ(run.exitCode, 0) << c.title << "\n" << run.output;
        // The pre-creation and creation codes log the same line, so the count is 2 when both run
        // and 0 when both are held back.
        EXPECT_EQ(Count(run.output, "code 100002 room 0"), c.codes) << c.title << "\n" << run.output;
        if (c.persistentRoom) {
            EXPECT_TRUE(LinesInOrder(run.output, {"event 14,0 1 100002 room 0", "code 100002 room 0", "event 0,0 1 100002 room 0", "code 100002 room 0"}))
                << run.output;
        }
    }
}

TEST_F(Startup, ARoomChangeInTheBeginStepStopsTheRestOfTheStep)
{
    FixtureGame game;
    game.objects = {Object({{3, 1, kNextRoom}, {3, 0, kLogEvent}, {3, 2, kLogEvent}, {2, 0, kLogEvent}}),
                    Object({{3, 0, kEndGame}, {7, 4, kLogEvent}})};
    game.rooms = {Room({Placed(0, 100001)}), Room({Placed(1, 100002)})};
    const ProgramRun run = Run(game, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Reaching room 1 has to be shown first; otherwise the two absence checks below would also
    // pass for a game that never ran a step.
    EXPECT_NE(run.output.find("event 7,4 1 100002 room 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("event 3,0 0"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("event 3,2 0"), std::string::npos) << run.output;
}

TEST_F(Startup, RestartStartsPlayAgainAndQuitEndsTheGame)
{
    FixtureGame game;
    game.objects = {Object({{0, 0, kLogEvent}, {3, 0, kRestartOnce}})};
    game.rooms = {Room({Placed(0, 100001)})};
    ProgramRun run = Run(game, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "event 0,0 0 100001 room 0"), 2u) << run.output;
    // The second occurrence shows that a restart goes through the preparation again, not just
    // through the first room.
    EXPECT_EQ(Count(run.output, "Done ObjectLists"), 2u);
    // The start of play, also the restarted one, pops the GPU state that
    // the preparation pushed.
    EXPECT_EQ(run.output.find("Attempting to drop below bottom of GPU state stack"), std::string::npos) << run.output;

    // The second run keeps the same room and replaces only the object, so instance 100001 now
    // quits in its step.
    game.objects = {Object({{3, 0, kQuit}, {7, 3, kLogEvent}})};
    run = Run(game, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("event 7,3 0 100001 room 0"), std::string::npos) << "the game-end event runs: " << run.output;
}

TEST_F(Startup, ANextRoomIndexWithoutARoomIsRefusedBeforeTheRoomEnds)
{
    FixtureGame game;
    game.objects = {Object({{3, 0, kNextRoom}, {7, 5, kLogEvent}})};
    // The only room has index 0, so asking for the next one gives index 1, the number in the
    // expected error.
    game.rooms = {Room({Placed(0, 100001)})};
    const ProgramRun run = Run(game, {});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Room index 1 does not exist"), std::string::npos) << run.output;
    // The room ends once, with the game after the error, not before it.
    EXPECT_EQ(Count(run.output, "event 7,5 0 100001 room 0"), 1u) << run.output;
    // This compares positions in the output. A missing event would give npos and pass as "later",
    // which is why the count above must hold as well.
    EXPECT_GT(run.output.find("event 7,5 0 100001 room 0"), run.output.find("Room index 1 does not exist")) << "the running room was ended: "
                                                                                                          << run.output;
}

TEST_F(Startup, ScriptsBuildEveryDataStructureAndAListKeepsAnArrayAcrossCollections)
{
    FixtureGame game;
    // The create event builds the structures once, while the step event prints the kept array
    // again on each of the five steps counted below.
    game.objects = {Object({{0, 0, kDsBuild}, {3, 0, kDsKeepStep}})};
    game.rooms = {Room({Placed(0, 100001)})};
    const ProgramRun run = Run(game, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {
                                             "2|3|10|1|0|1|",
                                             // the list's text read into a new list and written again
                                             "2F0100000300000000000000000000000000004000000000000000000000084001000000020000003130|",
                                             // the map's: "l" -> list 0 as a reference (its mark is not
                                             // written), then "a" -> 1, in bucket order
                                             "930100000200000001000000010000006C0F00000000000000010000020100000001000000610000000000000000"
                                             "0000F03F|",
                                             "ds_list_read :: corrupt text: count 70000 exceeds the data",
                                             "3|5B0200000200000001000000000000000000000000001440000000000000000000000000|2|a|a|b|",
                                         }))
        << run.output;
    size_t kept = 0;
    for (const std::string& line : Lines(run.output)) kept += line == "[ 7,8 ]|" ? 1 : 0;
    EXPECT_EQ(kept, 5u) << "the array held only by a list outlives every step's collection:\n" << run.output;
}

TEST_F(Startup, ClosingTheWindowEndsTheRunNormally)
{
    FixtureGame game;
    game.objects = {Object({{3, 0, kCloseWindow}, {7, 3, kLogEvent}})};
    game.rooms = {Room({Placed(0, 100001)})};
    const ProgramRun run = Run(game, {});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The code in the game's end line and the exit code of the process are separate: closing the
    // window gives 254 in the line but 0 from the process.
    EXPECT_NE(run.output.find("###game_end###254\n"), std::string::npos) << run.output;
}

// The report goes directly into the folder given, with or without its
// trailing "/", and the folders missing on the way to it are made.
TEST_F(Startup, ACrashUnderHeadlessPrintsTheScriptStackWritesAReportAndExitsOne)
{
    // The first field is what the option receives, the second the folder in which the report is
    // then expected.
    struct Case {
        const char* given;
        const char* folder;
    };
    for (const Case c : {Case{"dumps", "dumps"}, Case{"dumps/", "dumps"}, Case{"not/yet/made", "not/yet/made"}}) {
        FixtureGame game = EndsInItsFirstStep();
        game.globalScripts = {kCrash};
        const std::string dumps = folder.File(c.folder);
        // The first two cases use the same folder, so a report left by the first would make the
        // second find two. Removing it also means that the program has to create the folder each
        // time.
        std::filesystem::remove_all(dumps);
        const ProgramRun run = Run(game, {"-headless", "-minidumpdir", folder.File(c.given)});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("\nException detected during headless!\nQNL stack frame is!\ngml_GlobalScript_fixture_crash:3\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Failing function is\ngml_GlobalScript_fixture_crash\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Minidump created.\n"), std::string::npos) << run.output;
        // The code is printed in hexadecimal: 0000000b is 11, the same signal number the report is
        // searched for below.
        EXPECT_NE(run.output.find("Exception happened code=0000000b address="), std::string::npos) << run.output;
        std::vector<std::filesystem::path> reports;
        // The iterator does not descend, so a report placed in a subfolder would not be found as a
        // report here. It throws if the folder is missing, which fails the test.
        for (const auto& entry : std::filesystem::directory_iterator(dumps)) reports.push_back(entry.path());
        // This has to stop the test on failure, because the lines below read the first entry.
        ASSERT_EQ(reports.size(), 1u) << "one report directly in the folder, given as \"" << c.given << "\"";
        EXPECT_EQ(reports[0].extension(), ".dmp");
        // The stem leaves out ".dmp", and a UUID in text form has 32 hexadecimal digits and 4
        // hyphens, 36 characters together.
        EXPECT_EQ(reports[0].stem().string().size(), 36u) << "named by a UUID";
        EXPECT_NE(folder.Read(std::string(c.folder) + "/" + reports[0].filename().string()).find("Signal 11"), std::string::npos);
    }
}

} // namespace startup
