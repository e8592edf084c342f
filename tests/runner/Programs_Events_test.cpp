// Object events, built-in variables, targets, scripts, with-blocks and
// uncaught errors end to end, in both modes: one data file holds the bytecode
// of every code entry (run by `quarnel`) and names by code index the fixture
// module's functions that do the same (run by `wendrake_fixture`), so the
// same console text is expected of both programs. What the code did is seen
// from outside: the trail it prints on the console, the error report on the
// error stream and the exit code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "fixturegame/FixtureBytecode.h"
#include "runner/GameFixture.h"

namespace programs_events {

using namespace fixturegame;

using datafile::ObjectEvent;
using datafile::ObjectRecord;
using datafile::RoomInstance;
using datafile::RoomRecord;

constexpr int32_t kFormatVersion = 17;

struct Mode {
    const char* name;
    const char* program;
    bool compiled;
};
const Mode kModes[] = {{"bytecode", QUARNEL_EXECUTABLE, false}, {"compiled", WENDRAKE_FIXTURE_EXECUTABLE, true}};

using Game = GameAssets;

ObjectRecord Object(const char* name, std::vector<ObjectEvent> events, int32_t parent = -1)
{
    ObjectRecord record;
    record.name = name;
    record.parent = parent;
    record.events = std::move(events);
    return record;
}

RoomInstance Placed(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0)
{
    RoomInstance instance;
    instance.objectIndex = object;
    instance.id = id;
    instance.x = x;
    instance.y = y;
    return instance;
}

RoomRecord Room(const char* name, std::vector<RoomInstance> instances)
{
    RoomRecord room;
    room.name = name;
    room.instances = std::move(instances);
    return room;
}

// The scripts come before the code so that compiled mode, which binds the
// function names as the chunks come, finds them.
void AddScripts(datafile::DataFile& file)
{
    datafile::Chunk& chunk = file.Add("SCPT");
    chunk.U32(uint32_t(std::size(kFixtureScripts)));
    std::vector<datafile::Label> labels;
    for (size_t i = 0; i < std::size(kFixtureScripts); ++i) chunk.Offset(labels.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < std::size(kFixtureScripts); ++i) chunk.Mark(labels[i]).String(kFixtureScripts[i].name).I32(kFixtureScripts[i].code);
}

// Code entry i is block i. The fixture's functions without a twin get an
// empty body: the games here name none of them.
void AddCode(datafile::DataFile& file)
{
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    for (int32_t i = 0; i < kCodeCount; ++i) {
        const std::string text = Bytecode(Code(i));
        texts.push_back(text.empty() ? "exit.i\n" : text);
        entries.push_back({CodeName(Code(i)), i, 0, DeclaredArguments(Code(i)), 0});
    }
    WriteAssembledCode(file, texts, entries, 1);
}

struct Outcome {
    int exitCode;
    std::string console; // the standard output
    std::string errors;  // the error stream
};

class ProgramsEvents : public testing::Test {
protected:
    // frames: run without "-headless", bounded by a time-out.
    Outcome Play(const Mode& mode, const Game& game, bool frames)
    {
        datafile::DataFile file;
        datafile::WriteGeneralChunk(file, GeneralOf(game));
        datafile::WriteOptionChunk(file, {});
        AddScripts(file);
        AddCode(file);
        AddGameAssets(file, game, kFormatVersion);
        file.WriteTo(folder.File("game.win"));
        std::vector<std::string> arguments = {"20", mode.program, "-game", folder.File("game.win"), "-jsonErrors"};
        if (!frames) arguments.push_back("-headless");
        const ProgramRun run = RunProgram("timeout", folder.Path(), arguments, folder.File("errors.txt"));
        return {run.exitCode, run.output, folder.Read("errors.txt")};
    }
    TempFolder folder;
};

// Instance references print their id, asset references their asset's name.
std::string Ref(const std::string& type, int32_t index) { return "ref " + type + " " + std::to_string(index); }
std::string Ref(const std::string& type, const std::string& name) { return "ref " + type + " " + name; }

// The trail line of an event: event_type,event_number object_index id
// event_object.
std::string Trail(int32_t type, int32_t number, const std::string& object, int32_t id, const std::string& owner)
{
    return std::to_string(type) + "," + std::to_string(number) + " " + Ref("object", object) + " " + Ref("instance", id) + " " +
           Ref("object", owner);
}
std::string Trail(int32_t type, int32_t number, const std::string& object, int32_t id) { return Trail(type, number, object, id, object); }

// The console lines the code printed: those after the room's start-up line,
// without the engine's own lines.
std::vector<std::string> Printed(const std::string& console)
{
    const std::string kEngine[] = {"Total memory used", "Free memory",         "Peak memory used",
                                   "*****",             "Entering main loop.", "Unsetting previous scheduler resolution",
                                   "Attempting to set gamepadcount"};
    std::vector<std::string> lines;
    bool started = false;
    for (const std::string& line : Lines(console)) {
        if (line == "About to startroom") {
            started = true;
            continue;
        }
        bool engine = false;
        for (const std::string& prefix : kEngine) engine = engine || line.starts_with(prefix);
        if (started && !engine) lines.push_back(line);
    }
    return lines;
}

std::string Json(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Where an error was raised and what the report says of it in each mode.
struct Report {
    std::string message;
    std::string header;                       // the report text's first part, the message included
    std::string interpretedCode;              // the innermost bytecode's code entry: "at <name>"
    std::vector<std::string> bytecodeFrames;  // the interpreter pushes frames for built-ins only
    std::vector<std::string> compiledFrames;  // the compiled functions' frames, innermost first
};

std::string StackNames(const std::vector<std::string>& frames)
{
    std::string text = "[\n";
    for (size_t i = 0; i < frames.size(); ++i) text += "    \"" + frames[i] + "\"" + (i + 1 < frames.size() ? ",\n" : "\n");
    return text + "  ]";
}

// The uncaught error under "-jsonErrors": the exception struct as pretty JSON.
std::string FatalError(const Mode& mode, const Report& r)
{
    const std::vector<std::string>& frames = mode.compiled ? r.compiledFrames : r.bytecodeFrames;
    const std::string longMessage = r.header + "\n" + (mode.compiled ? "" : "at " + r.interpretedCode + "\n");
    // The innermost frame names the script; without frames, the running bytecode.
    std::string script = frames.empty() ? r.interpretedCode : frames.front();
    script = script.substr(0, script.find(" (line "));
    return "FATAL ERROR:\n{\n  \"message\":\"" + Json(r.message) + "\",\n  \"longMessage\":\"" + Json(longMessage) + "\",\n  \"script\":\"" +
           script + "\",\n  \"line\":0.0,\n  \"stacktrace\":" + StackNames(frames) + "\n}\n";
}

std::string EventHeader(const std::string& event, const std::string& object, const std::string& message)
{
    return "ERROR in action number 1\nof " + event + " for object " + object + ":\n" + message;
}

// "stop" raised by the code of kFail (or another fixture code that ends so).
Report Stopped(const std::string& header, Code code = kFail, int32_t line = 1)
{
    return {"stop", header, CodeName(code), {"$FAIL"}, {std::string(CodeName(code)) + " (line " + std::to_string(line) + ")"}};
}

TEST_F(ProgramsEvents, EventsOfEveryStepPassRunInTheirOrderAcrossFrames)
{
    Game game;
    // Room 0's instance counts three frames by its alarm, whose event moves
    // the game on to room 1, where the begin step ends it with an error.
    game.objects = {Object("obj_trail", {{14, 0, kTrailEvent}, {0, 0, kTrailCreate}, {7, 2, kTrailEvent}, {7, 4, kTrailEvent},
                                         {3, 1, kTrailEvent}, {2, 0, kTrailRoomChange}, {3, 0, kTrailEvent}, {3, 2, kTrailEvent},
                                         {7, 5, kTrailEvent}, {7, 3, kTrailEvent}}),
                    Object("obj_stop", {{3, 1, kTrailFail}, {3, 0, kTrailEvent}})};
    game.rooms = {Room("rm_trail", {Placed(0, 100001)}), Room("rm_stop", {Placed(1, 100002)})};
    const std::vector<std::string> trail = {
        Trail(14, 0, "obj_trail", 100001), Trail(0, 0, "obj_trail", 100001), "alarm 3", Trail(7, 2, "obj_trail", 100001), Trail(7, 4, "obj_trail", 100001),
        // frames 1 and 2
        Trail(3, 1, "obj_trail", 100001), Trail(3, 0, "obj_trail", 100001), Trail(3, 2, "obj_trail", 100001),
        Trail(3, 1, "obj_trail", 100001), Trail(3, 0, "obj_trail", 100001), Trail(3, 2, "obj_trail", 100001),
        // frame 3: the alarm's room change ends the step after the alarms
        Trail(3, 1, "obj_trail", 100001), Trail(2, 0, "obj_trail", 100001), Trail(7, 5, "obj_trail", 100001),
        // room 1, frame 1
        Trail(3, 1, "obj_stop", 100002),
    };
    const Report stop = Stopped(EventHeader(" Step Event1", "obj_stop", "stop"), kTrailFail, 2);
    for (const Mode& mode : kModes) {
        const Outcome run = Play(mode, game, true);
        EXPECT_EQ(run.exitCode, 1) << mode.name << "\n" << run.console;
        EXPECT_EQ(Printed(run.console), trail) << mode.name << "\n" << run.console;
        EXPECT_EQ(run.errors, FatalError(mode, stop)) << mode.name;
    }
}

TEST_F(ProgramsEvents, AChildRunsTheEventOfItsNearestAncestorAndAHeadlessRunNeverEndsTheGame)
{
    Game game;
    // obj_mid has its own room start; obj_leaf has no events at all. The
    // headless run never runs the frame loop, so the game never ends itself
    // and no game-end event runs.
    game.objects = {Object("obj_base", {{0, 0, kTrailEvent}, {7, 4, kTrailEvent}, {7, 3, kTrailEvent}}),
                    Object("obj_mid", {{7, 4, kTrailOwn}}, 0), Object("obj_leaf", {}, 1)};
    game.rooms = {Room("rm_family", {Placed(0, 100001), Placed(1, 100002), Placed(2, 100003)})};
    for (const Mode& mode : kModes) {
        const Outcome run = Play(mode, game, false);
        EXPECT_EQ(run.exitCode, 0) << mode.name << "\n" << run.console << run.errors;
        EXPECT_EQ(Printed(run.console), (std::vector<std::string>{Trail(0, 0, "obj_base", 100001), Trail(0, 0, "obj_mid", 100002, "obj_base"), Trail(0, 0, "obj_leaf", 100003, "obj_base"),
                                                                  Trail(7, 4, "obj_base", 100001), "own " + Trail(7, 4, "obj_mid", 100002),
                                                                  "own " + Trail(7, 4, "obj_leaf", 100003, "obj_mid")}))
            << mode.name << "\n" << run.console;
        EXPECT_EQ(run.errors, "") << mode.name;
    }
}

TEST_F(ProgramsEvents, SpeedAndDirectionMoveTheInstanceOutOfTheRoom)
{
    Game game;
    game.objects = {Object("obj_mover", {{0, 0, kMoverCreate}, {3, 0, kMoverStep}, {7, 0, kTrailEvent}, {7, 1, kTrailFail}})};
    game.rooms = {Room("rm_field", {Placed(0, 100001, 632, 16)})};
    const Report stop = Stopped(EventHeader("Other Event: Intersect Boundary", "obj_mover", "stop"), kTrailFail, 2);
    for (const Mode& mode : kModes) {
        const Outcome run = Play(mode, game, true);
        EXPECT_EQ(run.exitCode, 1) << mode.name << "\n" << run.console;
        // The room is 640 wide: at 644 the instance has left it, and its
        // outside-room event comes before the boundary event.
        EXPECT_EQ(Printed(run.console), (std::vector<std::string>{"hspeed -3", "speed 4 direction 0", "at 632 16", "at 636 16", "at 640 16",
                                                                  Trail(7, 0, "obj_mover", 100001), Trail(7, 1, "obj_mover", 100001)}))
            << mode.name << "\n" << run.console;
        EXPECT_EQ(run.errors, FatalError(mode, stop)) << mode.name;
    }
}

TEST_F(ProgramsEvents, VariablesByTargetWithBlocksGlobalsAndScripts)
{
    Game game;
    game.objects = {Object("obj_a", {{7, 4, kTargets}}), Object("obj_b", {})};
    game.rooms = {Room("rm_targets", {Placed(0, 100001), Placed(1, 100002)})};
    for (const Mode& mode : kModes) {
        const Outcome run = Play(mode, game, false);
        EXPECT_EQ(run.exitCode, 0) << mode.name << "\n" << run.console << run.errors;
        // hp: 7 through the object, read back through the instance id; the
        // with-block adds global.count to it and tells its other who it was.
        EXPECT_EQ(Printed(run.console), (std::vector<std::string>{"hp by id 7", "seen " + Ref("instance", 100002) + " hp 12",
                                                                  "room_speed 30 room " + Ref("room", "rm_targets"), "subtract 7"}))
            << mode.name << "\n" << run.console;
        EXPECT_EQ(run.errors, "") << mode.name;
    }
}

TEST_F(ProgramsEvents, AnUncaughtErrorFromAnyKindOfCodeEndsTheRunWithItsReport)
{
    struct ErrorCase {
        const char* title;
        std::vector<ObjectEvent> events; // of obj_fail
        int32_t preCreationCode;         // of its instance
        int32_t creationCode;
        int32_t roomCode;
        std::vector<int32_t> globalScripts;
        Report report;
    };
    const std::string kInCreate = "Create Event";
    const ErrorCase cases[] = {
        {"create event", {{0, 0, kFail}}, -1, -1, -1, {}, Stopped(EventHeader(kInCreate, "obj_fail", "stop"))},
        {"pre-create event", {{14, 0, kFail}}, -1, -1, -1, {}, Stopped(EventHeader("PreCreate Event", "obj_fail", "stop"))},
        {"game start event", {{7, 2, kFail}}, -1, -1, -1, {}, Stopped(EventHeader("Other Event: Game Start", "obj_fail", "stop"))},
        {"room start event", {{7, 4, kFail}}, -1, -1, -1, {}, Stopped(EventHeader("Other Event: Room Start", "obj_fail", "stop"))},
        // The pre-creation code runs as the pre-create event; the creation
        // code in the event of its caller, here none.
        {"instance pre-creation code", {}, kFail, -1, -1, {}, Stopped(EventHeader("PreCreate Event", "obj_fail", "stop"))},
        {"instance creation code", {}, -1, kFail, -1, {}, Stopped(EventHeader(kInCreate, "<undefined>", "stop"))},
        {"room creation code", {}, -1, -1, kFail, {}, Stopped("FATAL ERROR in Room Creation Code for room rm_fail\n\n\nstop\n")},
        {"global script", {}, -1, -1, -1, {kFail}, Stopped(EventHeader(kInCreate, "<undefined>", "stop"))},
        {"script called from an event",
         {{0, 0, kCallFailingScript}},
         -1,
         -1,
         -1,
         {},
         {"stop in script",
          EventHeader(kInCreate, "obj_fail", "stop in script"),
          CodeName(kFailScript),
          {"$FAIL"},
          {std::string(CodeName(kFailScript)) + " (line 1)", std::string(CodeName(kCallFailingScript)) + " (line 2)"}}},
        {"built-in variable refusing a value",
         {{0, 0, kZeroRoomSpeed}},
         -1,
         -1,
         -1,
         {},
         {"Trying to set the room speed to a value <= 0.",
          EventHeader(kInCreate, "obj_fail", "Trying to set the room speed to a value <= 0."),
          CodeName(kZeroRoomSpeed),
          {},
          {std::string(CodeName(kZeroRoomSpeed)) + " (line 1)"}}},
    };
    for (const ErrorCase& c : cases) {
        Game game;
        game.objects = {Object("obj_fail", c.events)};
        RoomInstance placed = Placed(0, 100001);
        placed.preCreationCode = c.preCreationCode;
        placed.creationCode = c.creationCode;
        RoomRecord room = Room("rm_fail", {placed});
        room.creationCode = c.roomCode;
        game.rooms = {room};
        game.globalScripts = c.globalScripts;
        for (const Mode& mode : kModes) {
            const Outcome run = Play(mode, game, false);
            EXPECT_EQ(run.exitCode, 1) << c.title << ", " << mode.name << "\n" << run.console;
            EXPECT_EQ(run.errors, FatalError(mode, c.report)) << c.title << ", " << mode.name;
            EXPECT_EQ(run.console.find("Entering main loop."), std::string::npos) << c.title << ", " << mode.name;
        }
    }
}

} // namespace programs_events
