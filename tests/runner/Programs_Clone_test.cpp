// Copies of values and instances end to end, in the interpreted program:
// variable_clone called by name from bytecode, and a persistent instance
// carried back into a persistent room that still holds an instance of its
// id, which hands that instance its state and variables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ThrowingProgram.h"

namespace programs_clone {

constexpr int32_t kFormatVersion = 17;

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
Expr NewStruct() { return Call("@@NewQNLObject@@", {}); }
Expr Clone(const Expr& value) { return Call("variable_clone", {value}); }
std::string StoreMember(const Expr& object, const std::string& name, const Expr& value)
{
    return object.code + value.code + "pop.v.v $" + name + "$ {imm=-9 noindex}\n";
}
Expr This() { return Call("@@This@@", {}); }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
std::string GoTo(int room) { return "push.i " + std::to_string(room) + "\nconv.i.v\npop.v.v $room$ {imm=-6 noindex}\nexit.i\n"; }

struct RoomGame {
    std::vector<std::string> codes; // code entry i runs codes[i]
    std::vector<std::pair<std::string, int32_t>> scripts; // name, code entry
    std::vector<std::optional<datafile::ObjectRecord>> objects;
    std::vector<std::optional<datafile::RoomRecord>> rooms;
};

// Runs frames under SDL's offscreen window; the time-out bounds a run that
// never ends. The game must end with an uncaught error.
std::string RunToFatalError(const RoomGame& game)
{
    TempFolder folder;
    datafile::DataFile file;
    AddMinimalGame(file, GeneralOf({{}, game.rooms, {}, {}}));
    datafile::Chunk& scripts = file.Add("SCPT").U32(uint32_t(game.scripts.size()));
    std::vector<datafile::Label> labels;
    for (size_t i = 0; i < game.scripts.size(); ++i) scripts.Offset(labels.emplace_back(file.NewLabel()));
    for (size_t i = 0; i < game.scripts.size(); ++i) scripts.Mark(labels[i]).String(game.scripts[i].first).I32(game.scripts[i].second);
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < game.codes.size(); ++i) entries.push_back({"qnl_Code_" + std::to_string(i), int(i), 1, 0, 0});
    WriteAssembledCode(file, game.codes, entries, 1);
    datafile::Objects_AddChunk(file, game.objects, kFormatVersion);
    datafile::Rooms_AddChunk(file, game.rooms);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const size_t at = run.output.find("FATAL ERROR:\n");
    EXPECT_NE(at, std::string::npos) << run.output;
    return at == std::string::npos ? run.output : run.output.substr(at);
}

datafile::RoomInstance Placed(int32_t object, int32_t id, int32_t x)
{
    datafile::RoomInstance instance;
    instance.objectIndex = object;
    instance.id = id;
    instance.x = x;
    return instance;
}

const std::string kInHome = "push.v $room$ {imm=-6 noindex}\npush.i 0\nconv.i.v\nset.v.v {cmp=eq}\nbf done\n";

// rm_home (persistent) holds an obj_plain at x 3 and sends the game to
// rm_away, which holds an obj_keeper (persistent) of the same id at x 7 and
// sends it back. The keeper's create event gives it an array and a method
// bound to itself, of a script that answers self's x. Back in rm_home, the
// room-start event of whichever keeper is there moves it to x 99 and keeps
// what it holds in "results"; an obj_plain still there would leave "plain"
// (room-start events do not run while a room change is pending, so not on
// the first visit); the keeper's first step throws the global object. The
// method answers 99 only when it is bound to the instance that took over,
// not to the carried one.
RoomGame CarriedBackGame()
{
    enum { kHomeCode, kAwayCode, kKeeperCreate, kKeeperRoomStart, kKeeperStep, kPlainRoomStart, kSelfX };
    constexpr int kScriptSelfX = 100000;
    RoomGame game;
    game.codes.resize(7);
    game.scripts = {{"scr_self_x", kSelfX}};
    game.codes[kSelfX] = Self("x").code + "ret.v\n";
    game.codes[kHomeCode] = GoTo(1);
    game.codes[kAwayCode] = GoTo(0);
    game.codes[kKeeperCreate] = SetSelf("list", Array({Int(1), Int(2)})) + SetSelf("speak", Method(This(), Int(kScriptSelfX))) + "exit.i\n";
    const Expr results = Array({Self("seen"), Self("object_index"), Self("id"), Self("list"), Call("method_call", {Self("speak")})});
    game.codes[kKeeperRoomStart] = kInHome + SetSelf("seen", Self("x")) + SetSelf("x", Int(99)) + results.code +
                                   "pop.v.v $results$ {imm=-5 noindex}\ndone:\nexit.i\n";
    game.codes[kKeeperStep] = kInHome + Call("@@throw@@", {Global()}).code + "popz.v\ndone:\nexit.i\n";
    game.codes[kPlainRoomStart] = Int(1).code + "pop.v.v $plain$ {imm=-5 noindex}\nexit.i\n";
    datafile::ObjectRecord plain;
    plain.name = "obj_plain";
    plain.events = {{7, 4, kPlainRoomStart}};
    datafile::ObjectRecord keeper;
    keeper.name = "obj_keeper";
    keeper.persistent = true;
    keeper.events = {{0, 0, kKeeperCreate}, {3, 0, kKeeperStep}, {7, 4, kKeeperRoomStart}};
    game.objects = {plain, keeper};
    datafile::RoomRecord home;
    home.name = "rm_home";
    home.persistent = true;
    home.creationCode = kHomeCode;
    home.instances = {Placed(0, 100001, 3)};
    datafile::RoomRecord away;
    away.name = "rm_away";
    away.creationCode = kAwayCode;
    away.instances = {Placed(1, 100001, 7)};
    game.rooms = {home, away};
    return game;
}

// The message of an uncaught global object with these members shown.
std::string Thrown(const std::string& members) { return "Unable to find a handler for exception { " + members + " }\n"; }

struct CloneCase {
    const char* title;
    std::string setUp; // global-script code run before the values
    std::vector<Expr> values;
    std::string message;
};

TEST(CloneProgram, VariableCloneCopiesValueGraphs)
{
    const Expr s = Global("s"), c = Global("c"), a = Global("a"), b = Global("b");
    const CloneCase cases[] = {
        {"a self-referencing struct copies into one that refers to itself",
         Store("s", NewStruct()) + StoreMember(s, "me", s) + Store("c", Clone(s)),
         {Distinct(Member(c, "me"), c), Distinct(c, s), Distinct(Member(s, "me"), s)},
         Thrown(R"(s : { me : "Warning: recursive struct found" }, c : { me : "Warning: recursive struct found" }, results : [ 1,2,1 ])")},
        {"a method bound to the copied struct is bound to the copy",
         Store("s", NewStruct()) + StoreMember(s, "m", Method(s, Int(kArrayLength))) + Store("c", Clone(s)),
         {Distinct(Call("method_get_self", {Member(c, "m")}), c), Distinct(Call("method_get_self", {Member(s, "m")}), s)},
         Thrown("s : { m : function array_length }, c : { m : function array_length }, results : [ 1,1 ]")},
        {"depth 0 copies the array and shares what it holds",
         Store("a", Array({Array({Int(1)}), NewStruct()})) + Store("b", Call("variable_clone", {a, Int(0)})),
         {Distinct(a, b), Distinct(Call("array_get", {a, Int(0)}), Call("array_get", {b, Int(0)})),
          Distinct(Call("array_get", {a, Int(1)}), Call("array_get", {b, Int(1)}))},
         Thrown("a : [ [ 1 ],{  } ], b : [ [ 1 ],{  } ], results : [ 2,1,1 ]")},
        {"plain values come back equal", "", {Clone(Int(5)), Clone(Str("text")), Clone(Undefined())}, Report(R"(5,"text",undefined)")},
    };
    for (const CloneCase& c : cases) EXPECT_EQ(MessageOf(RunThrowing(c.setUp + ThrowValues(c.values))), c.message) << c.title;
}

TEST(CloneProgram, CloningAnInstanceGivesTheInstanceWithTheShallowCopyLine)
{
    TempFolder folder;
    datafile::DataFile file;
    datafile::RoomRecord room;
    room.instances = {Placed(0, 100001, 0)};
    AddMinimalGame(file, GeneralOf({{}, {room}, {}, {}}));
    WriteAssembledCode(file, {Store("results", Array({Distinct(Clone(This()), This())})) + Call("@@throw@@", {Global()}).code + "popz.v\nexit.i\n"},
                       {{"qnl_Code_0", 0, 1, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj_cloned";
    object.events = {{0, 0, 0}};
    datafile::Objects_AddChunk(file, {object}, kFormatVersion);
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n"), std::string::npos)
        << run.output;
    const size_t at = run.output.find("FATAL ERROR:\n");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(MessageOf(run.output.substr(at)), Report("1"));
}

TEST(CloneProgram, AnInstanceOfACarriedIdTakesOverTheCarriedState)
{
    // One keeper, no obj_plain: x, object index and id are the keeper's, the
    // list came along, and the method is bound to the instance that took over.
    EXPECT_EQ(MessageOf(RunToFatalError(CarriedBackGame())), Report("7,ref object obj_keeper,ref instance 100001,[ 1,2 ],99"));
}

} // namespace programs_clone
