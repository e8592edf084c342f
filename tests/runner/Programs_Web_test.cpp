// JSON, machine-bound map files, HTTP and saved games end to end through
// the built `quarnel`: bytecode events call the built-ins by name and print
// what they answer; HTTP requests go to a server the test runs on the
// loopback interface, and their events arrive in later frames. The save
// area is a temporary XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/AssembledCode.h"
#include "common/LoopbackHttpServer.h"
#include "runner/CompanionPortLock.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace programs_web {

namespace fs = std::filesystem;

Expr Field(const std::string& key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }

// The events of the test object: Create, asynchronous HTTP (other 62) and
// Step. The step counts frames in "frames" and, at frame endFrame, runs
// `last` and ends the game.
struct WebGame {
    uint64_t optionFlags = 0;
    std::string create;
    std::string http;
    std::string step;
    std::string last;
    int endFrame = 3;
};

void WriteWebGame(const std::string& path, const WebGame& game)
{
    const std::string stepCode = "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n" + game.step +
                                 "push.g.v $frames$ {imm=-5}\npush.i " + std::to_string(game.endFrame) + "\nset.i.v {cmp=eq}\nbf done\n" +
                                 game.last + Do(Call("game_end", {})) + "done: exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::OptionChunk options;
    options.flags = game.optionFlags;
    AddMinimalGame(file, general, options);
    WriteAssembledCode(file, {Store("frames", Int(0)) + game.create + "exit.i\n", game.http + "exit.i\n", stepCode},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_62", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {7, 62, 1}, {3, 0, 2}};
    // Object 1, "thing", has no events.
    datafile::ObjectRecord thing;
    thing.name = "thing";
    datafile::Objects_AddChunk(file, {object, thing}, 17);
    datafile::RoomRecord room;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ProgramsWeb : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("game"));
        fs::create_directories(folder.File("cwd"));
        fs::create_directories(folder.File("data"));
    }
    ProgramRun Run(const WebGame& game, bool frames = true, const std::vector<std::string>& extra = {})
    {
        WriteWebGame(folder.File("game/game.win"), game);
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + folder.File("data"), "timeout", "30", QUARNEL_EXECUTABLE, "-game",
                                              folder.File("game/game.win"), "-noaudio", "-jsonErrors"};
        if (!frames) arguments.push_back("-headless");
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram("env", folder.File("cwd"), arguments, folder.File("errors.txt"));
    }
    std::string SaveArea() const { return folder.File("data/TestGame/"); }
    TempFolder folder;
};

// ---- JSON ---------------------------------------------------------------------

Expr Stringify(const Expr& value) { return Call("json_stringify", {value}); }
Expr Parse(const std::string& text) { return Call("json_parse", {Str(text)}); }

TEST_F(ProgramsWeb, JsonTextsRoundTripWithTheirMarkers)
{
    const Expr m = Global("m"), n = Global("n"), d = Global("d");
    WebGame game;
    game.create =
        // NaN and the largest int64 travel as marker strings and come back.
        Print("j1", {Stringify(Parse(R"({"n":"@@nan$$","i":"@i64@7fffffffffffffff$i64$"})"))}) +
        Print("j2", {Call("typeof", {Parse(R"("@i64@7fffffffffffffff$i64$")")})}) +
        Print("j3", {Call("is_nan", {Parse(R"("@@nan$$")")}), Call("json_parse", {Str(R"("@@nan$$")"), Undefined(), Bool(true)})}) +
        // Integers beyond the int32 range parse as int64 and are written as
        // doubles when a double holds them.
        Print("j4", {Call("typeof", {Parse("3000000000")}), Stringify(Parse("[3000000000,2147483647,1.5]"))}) +
        // Too short or without the suffix, an int64 marker is a plain string.
        Print("j5", {Call("typeof", {Parse(R"("@i64@ff")")}), Call("typeof", {Parse(R"("@i64@7fffffffffff")")})}) +
        // An asset reference carries its name; a name that is gone gives -1.
        Print("j6", {Stringify(Call("asset_get_index", {Str("obj")}))}) +
        Print("j7", {Parse(R"x("@ref object(obj)")x"), Parse(R"x("@ref object(obj_gone)")x"), Parse(R"x("@ref nothing(obj)")x")}) +
        // json-c's own text forms: escapes and the pretty layout.
        Print("j8", {Stringify(Str("a/b"))}) +
        // ds_map texts: a map holding itself through a nested map writes null there.
        Store("m", Call("ds_map_create", {})) + Store("n", Call("ds_map_create", {})) + Do(Call("ds_map_add", {m, Str("k"), Int(1)})) +
        Do(Call("ds_map_add_map", {m, Str("n"), n})) + Do(Call("ds_map_add_map", {n, Str("m"), m})) + Print("j9", {Call("json_encode", {m})}) +
        Do(Call("ds_map_delete", {n, Str("m")})) +
        // json_decode wraps what is no object under "default".
        Store("d", Call("json_decode", {Str("[1,2]")})) + Print("j10", {Call("ds_map_is_list", {d, Str("default")})}) +
        Print("j11", {Call("ds_map_find_value", {Call("json_decode", {Str("hello")}), Str("default")}),
                      Call("ds_map_find_value", {Call("json_decode", {Str("null")}), Str("default")})}) +
        Print("j12", {Call("json_encode", {Call("json_decode", {Str(R"({"a":[1,{"b":true}]})")})})}) +
        Print("j13", {Call("json_encode", {Int(999)})}) +
        // A filter's answer replaces the value: json_stringify filters the
        // outermost value first, json_parse the children before their container.
        Store("filter", Call("method", {Undefined(), Call("asset_get_index", {Str("is_string")})})) +
        Print("j14", {Call("json_stringify", {Array({Int(1)}), Bool(false), Global("filter")}),
                      Call("typeof", {Call("json_parse", {Str("[1,2]"), Global("filter")})})}) +
        // json-c's pretty layout.
        Print("j15", {Call("json_stringify", {Parse(R"({"a":[1,"b"]})"), Bool(true)})});
    const ProgramRun run = Run(game, false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::vector<std::string> expected = {
                                             R"(j1 {"i":"@i64@7fffffffffffffff$i64$","n":"@@nan$$"})",
                                             "j2 int64",
                                             "j3 1 @@nan$$",
                                             "j4 int64 [3000000000.0,2147483647.0,1.5]",
                                             "j5 string string",
                                             R"x(j6 "@ref object(obj)")x",
                                             "j7 ref object obj ref object -1 undefined",
                                             R"(j8 "a\/b")",
                                             R"(j9 {"n":{"m":null},"k":1.0})",
                                             "j10 1",
                                             "j11 hello null",
                                             R"(j12 {"a":[1.0,{"b":1.0}]})",
                                             "j13 ",
                                             "j14 true bool",
                                             "j15 {",
                                             R"(  "a":[)",
                                             "    1.0,",
                                             R"(    "b")",
                                             "  ]",
                                             "}",
    };
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

// A reference text of each reference type with a table, decoded by
// json_parse ("@ref type(index)", an asset by its name) and by
// handle_parse ("ref type index"): the first index, the last one the
// type's rule accepts and the first it refuses, which decodes to the type's
// no-reference index.
TEST_F(ProgramsWeb, ReferenceTextsDecodeWhileTheirIndexIsValid)
{
    struct RefCase {
        const char* type;
        const char* index;
        const char* jsonName; // what json_parse is given, when not the index
        const char* decoded;
    };
    WebGame game;
    // Lists 0 and 1, maps 0 and 1, one buffer (32 slots), two vertex buffers
    // (32 slots), two vertex formats, surfaces 0 and 1 (no application
    // surface without frames), the room's instance 100000, time source 3
    // after the engine's own; objects 0 and 1 and the internal object 2.
    game.create = Do(Call("ds_list_create", {})) + Do(Call("ds_list_create", {})) + Do(Call("ds_map_create", {})) +
                  Do(Call("ds_map_create", {})) + Do(Call("buffer_create", {Int(4), Int(1), Int(1)})) + Do(Call("vertex_create_buffer", {})) +
                  Do(Call("vertex_create_buffer", {})) + Do(Call("vertex_format_begin", {})) + Do(Call("vertex_format_add_position", {})) +
                  Do(Call("vertex_format_end", {})) + Do(Call("vertex_format_begin", {})) + Do(Call("vertex_format_add_colour", {})) +
                  Do(Call("vertex_format_end", {})) + Do(Call("surface_create", {Int(4), Int(4)})) + Do(Call("surface_create", {Int(4), Int(4)})) +
                  Do(Call("time_source_create", {Int(0), Int(1), Int(1), Call("method", {Undefined(), Call("asset_get_index", {Str("is_string")})})}));
    const RefCase cases[] = {
        {"object", "0", "obj", "ref object obj"},
        {"object", "1", "thing", "ref object thing"},
        {"object", "3", "obj_gone", "ref object -1"},
        {"ds_list", "0", nullptr, "ref ds_list 0"},
        {"ds_list", "1", nullptr, "ref ds_list 1"},
        {"ds_list", "2", nullptr, "ref ds_list -1"},
        {"ds_map", "0", nullptr, "ref ds_map 0"},
        {"ds_map", "1", nullptr, "ref ds_map 1"},
        {"ds_map", "2", nullptr, "ref ds_map -1"},
        {"instance", "-4", nullptr, "ref instance -4"},
        {"instance", "99999", nullptr, "ref instance -4"},
        {"instance", "100000", nullptr, "ref instance 100000"},
        {"instance", "100001", nullptr, "ref instance -4"},
        {"buffer", "0", nullptr, "ref buffer 0"},
        {"buffer", "31", nullptr, "ref buffer 31"},
        {"buffer", "32", nullptr, "ref buffer -1"},
        {"vertex_buffer", "0", nullptr, "ref vertex_buffer 0"},
        {"vertex_buffer", "31", nullptr, "ref vertex_buffer 31"},
        {"vertex_buffer", "32", nullptr, "ref vertex_buffer -1"},
        {"vertex_format", "16777216", nullptr, "ref vertex_format 16777216"},
        {"vertex_format", "16777217", nullptr, "ref vertex_format 16777217"},
        {"vertex_format", "16777218", nullptr, "ref vertex_format -1"},
        {"surface", "0", nullptr, "ref surface 0"},
        {"surface", "1", nullptr, "ref surface 1"},
        {"surface", "2", nullptr, "ref surface -1"},
        {"dbgref", "-1", nullptr, "ref dbgref -1"},
        {"dbgref", "0", nullptr, "ref dbgref -1"},
        {"time_source", "0", nullptr, "ref time_source 0"},
        {"time_source", "3", nullptr, "ref time_source 3"},
        {"time_source", "4", nullptr, "ref time_source -1"},
        {"layer", "12345", nullptr, "ref layer 12345"},
    };
    std::vector<std::string> expected;
    for (const RefCase& c : cases) {
        const std::string json = std::string("\"@ref ") + c.type + "(" + (c.jsonName != nullptr ? c.jsonName : c.index) + ")\"";
        const std::string label = std::string(c.type) + " " + c.index;
        game.create += Print(label, {Parse(json), Call("handle_parse", {Str(std::string("ref ") + c.type + " " + c.index)})});
        expected.push_back(label + " " + c.decoded + " " + c.decoded);
    }
    const ProgramRun run = Run(game, false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

struct JsonErrorCase {
    const char* title;
    Expr call;
    const char* message;
};

TEST_F(ProgramsWeb, JsonMisuseIsAnUncaughtError)
{
    const JsonErrorCase cases[] = {
        {"number", Call("json_parse", {Int(5)}), "json_parse : expects a string argument"},
        {"trailing text", Parse("{} x"), "JSON parse error : extra characters at the end of JSON"},
        {"no argument", Call("json_stringify", {}), "json_stringify expects a parameter"},
    };
    for (const JsonErrorCase& c : cases) {
        WebGame game;
        game.create = Print("before", {}) + Do(c.call) + Print("after", {});
        const ProgramRun run = Run(game, false);
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_EQ(run.output.find("after"), std::string::npos) << c.title << "\n" << run.output;
        const std::string errors = folder.Read("errors.txt");
        EXPECT_NE(errors.find(std::string("FATAL ERROR:\n{\n  \"message\":\"") + c.message + "\""), std::string::npos) << c.title << "\n" << errors;
    }
}

TEST_F(ProgramsWeb, HttpIsRefusedInALiveWallpaper)
{
    WebGame game;
    game.create = Do(Call("http_get", {Str("http://127.0.0.1/")})) + Print("after", {});
    const CompanionPortLock lock;
    const ProgramRun run = Run(game, false, {"-wallpaper"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.find("after"), std::string::npos) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find(R"(FATAL ERROR:
{
  "message":"Error :: http_get invalid in a Live Wallpaper\n")"),
              std::string::npos)
        << errors;
}

TEST_F(ProgramsWeb, TheOldParserOptionAllowsTextAfterTheValue)
{
    WebGame game;
    game.optionFlags = 1ull << 30;
    game.create = Print("lenient", {Call("json_stringify", {Parse("{} x")})});
    const ProgramRun run = Run(game, false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"lenient {}"})) << run.output;
}

// ---- machine-bound map files ---------------------------------------------------

constexpr int kFixedBuffer = 0, kGrowBuffer = 1;

TEST_F(ProgramsWeb, SecureMapsLoadOnlyUntouchedOnTheMachineThatSavedThem)
{
    const Expr m = Global("m"), l = Global("l"), r = Global("r"), g = Global("g");
    WebGame save;
    save.create = Store("m", Call("ds_map_create", {})) + Do(Call("ds_map_add", {m, Str("a"), Int(1)})) +
                  Do(Call("ds_map_add", {m, Str("s"), Str("text")})) + Store("l", Call("ds_list_create", {})) +
                  Do(Call("ds_list_add", {l, Int(5)})) + Do(Call("ds_map_add_list", {m, Str("l"), l})) +
                  Do(Call("ds_map_secure_save", {m, Str("secure.dat")})) + Do(Call("ds_map_secure_save", {m, Str("touched.dat")})) +
                  Do(Call("ds_map_secure_save", {Call("ds_map_create", {}), Str("empty.dat")})) +
                  Store("r", Call("ds_map_secure_load", {Str("secure.dat")})) +
                  Print("loaded", {Call("ds_map_find_value", {r, Str("a")}), Call("ds_map_find_value", {r, Str("s")}),
                                   Call("ds_map_is_list", {r, Str("l")}),
                                   Call("ds_list_find_value", {Call("ds_map_find_value", {r, Str("l")}), Int(0)})}) +
                  // The buffer forms: a fixed buffer too small for the text, then a grow buffer read back from 0.
                  Print("fixed", {Call("ds_map_secure_save_buffer", {m, Call("buffer_create", {Int(8), Int(kFixedBuffer), Int(1)})})}) +
                  Store("g", Call("buffer_create", {Int(0), Int(kGrowBuffer), Int(1)})) +
                  Print("grow", {Call("ds_map_secure_save_buffer", {m, g})}) + Do(Call("buffer_seek", {g, Int(0), Int(0)})) +
                  Print("buffer", {Call("ds_map_find_value", {Call("ds_map_secure_load_buffer", {g}), Str("s")})});
    ProgramRun run = Run(save, false);
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"loaded 1 text 1 5", "fixed -2", "grow 0", "buffer text"})) << run.output;

    // Token, then base64 of "{ }" and its zero byte.
    const std::string empty = ReadFile(SaveArea() + "empty.dat");
    ASSERT_EQ(empty.size(), 88u) << empty;
    EXPECT_EQ(empty.substr(0, 80).find_first_not_of("0123456789abcdef"), std::string::npos) << empty;
    EXPECT_EQ(empty.substr(80), "eyB9AA==");
    const std::string secure = ReadFile(SaveArea() + "secure.dat");
    EXPECT_EQ(secure.substr(0, 80), empty.substr(0, 80));

    // One changed token character, or a file shorter than the token, loads as -1.
    std::string touched = ReadFile(SaveArea() + "touched.dat");
    touched[79] = touched[79] == '0' ? '1' : '0';
    WriteFile(SaveArea() + "touched.dat", touched);
    WriteFile(SaveArea() + "short.dat", secure.substr(0, 79));
    WebGame load;
    load.create = Print("again", {Call("ds_map_find_value", {Call("ds_map_secure_load", {Str("secure.dat")}), Str("a")})}) +
                  Print("refused", {Call("ds_map_secure_load", {Str("touched.dat")}), Call("ds_map_secure_load", {Str("short.dat")}),
                                    Call("ds_map_secure_load", {Str("missing.dat")})}) +
                  // A name the sandbox refuses opens nothing.
                  Store("o", Call("ds_map_secure_load", {Str("../outside.dat")})) + Print("outside", {Global("o")});
    WriteFile(folder.File("data/outside.dat"), secure);
    run = Run(load, false);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"again 1", "refused ref ds_map -1 ref ds_map -1 ref ds_map -1", "outside ref ds_map -1"})) << run.output;
}

// ---- saved games ---------------------------------------------------------------------

Expr BuiltIn(const std::string& name) { return {"push.v $" + name + "$ {imm=-6 noindex}\n"}; }
std::string SetBuiltIn(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-6 noindex}\n"; }
Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
// The code runs in the step of frame n only.
std::string OnFrame(int n, const std::string& code)
{
    const std::string skip = "notframe" + std::to_string(n);
    return "push.g.v $frames$ {imm=-5}\npush.i " + std::to_string(n) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}
const Expr kThing = Int(1);

TEST_F(ProgramsWeb, ASavedGameComesBackAtTheNextFrame)
{
    WebGame save;
    // The globals a snapshot holds exist from the start in every run; a
    // second run of the same game loads the file before its first step.
    save.create = Store("keep", Int(0)) + Store("bad", Int(0)) + Store("whole", Int(0)) +
                  Do(Call("game_load", {Str("save.dat")}));
    // Frame 1: the state is set and saved, then changed, and the load queued.
    save.step = OnFrame(1, SetBuiltIn("score", Int(7)) + SetBuiltIn("lives", Int(3)) + SetBuiltIn("health", Int(55)) +
                               SetBuiltIn("caption_score", Str("Pts:")) + Store("keep", Int(42)) + SetSelf("mine", Int(5)) +
                               Do(Call("instance_create_depth", {Int(30), Int(40), Int(0), kThing})) + Do(Call("game_save", {Str("save.dat")})) +
                               SetBuiltIn("score", Int(1)) + SetBuiltIn("lives", Int(0)) + SetBuiltIn("caption_score", Str("changed")) +
                               Store("keep", Int(0)) + SetSelf("mine", Int(0)) + Do(Call("instance_create_depth", {Int(0), Int(0), Int(0), kThing})) +
                               Print("before", {BuiltIn("score"), Call("instance_number", {kThing})}) +
                               // Of two loads in one step the first is restored.
                               Do(Call("game_save", {Str("other.dat")})) + Do(Call("game_load", {Str("save.dat")})) +
                               Do(Call("game_load", {Str("other.dat")}))) +
                // Frame 2: restored before the step ran. A snapshot whose magic is not 854 restores nothing.
                OnFrame(2, Print("restored", {BuiltIn("score"), BuiltIn("lives"), BuiltIn("health"), BuiltIn("caption_score"), Global("keep"),
                                              Self("mine"), Call("instance_number", {kThing})}) +
                               Store("bad", Call("buffer_create", {Int(16), Int(kGrowBuffer), Int(1)})) +
                               Do(Call("buffer_write", {Global("bad"), Int(6), Int(853)})) + SetBuiltIn("score", Int(9)) +
                               Do(Call("game_load_buffer", {Global("bad")})));
    // Frame 3: a snapshot whose running room is not among its rooms is
    // refused before anything changes.
    const Expr whole = Global("whole");
    save.step += OnFrame(3, Print("after", {BuiltIn("score")}) + Store("whole", Call("buffer_create", {Int(0), Int(kGrowBuffer), Int(1)})) +
                                Do(Call("game_save_buffer", {whole})) + SetBuiltIn("score", Int(11)) +
                                Do(Call("instance_create_depth", {Int(0), Int(0), Int(0), kThing})) +
                                Do(Call("buffer_poke", {whole, Int(8), Int(6), Int(5)})) + Do(Call("game_load_buffer", {whole})));
    save.last = Print("refused", {BuiltIn("score"), Call("instance_number", {kThing})});
    save.endFrame = 4;
    ProgramRun run = Run(save);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"before 1 2", "restored 7 3 55 Pts: 42 5 1", "after 9", "refused 11 2"})) << run.output;
    const std::string snapshot = ReadFile(SaveArea() + "save.dat");
    ASSERT_GE(snapshot.size(), 4u);
    EXPECT_EQ(snapshot.substr(0, 4), std::string("\x56\x03\0\0", 4));

    // A second run restores the file before its first step: with the
    // frame counter at 1 again, the first frame's code is skipped.
    run = Run(save);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"restored 7 3 55 Pts: 42 5 1", "after 9", "refused 11 2"})) << run.output;
    EXPECT_EQ(run.output.find("before"), std::string::npos) << run.output;
}

// ---- whole-file writes -----------------------------------------------------------------

// Starts the game in the background with its output thrown away.
pid_t StartGame(const std::string& cwd, const std::string& dataHome, const std::string& game)
{
    AddToFuzzCorpus(cwd, game);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(127);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(QUARNEL_EXECUTABLE, QUARNEL_EXECUTABLE, "-game", game.c_str(), "-noaudio", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// True while a write of the file is under way: a temporary of its name lies
// beside it, or the file itself has neither its old size nor its new one.
bool WriteUnderWay(const std::string& folder, const std::string& name, uintmax_t oldSize, uintmax_t newSize)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(name + ".", 0) == 0) return true;
    const uintmax_t size = fs::file_size(folder + name, error);
    return !error && size != oldSize && size != newSize;
}

TEST_F(ProgramsWeb, AProcessKilledWhileSavingLeavesTheOldOrTheNewFileWhole)
{
    constexpr int kSize = 32 << 20;
    const Expr b = Global("b");
    WebGame game;
    game.create = Store("b", Call("buffer_create", {Int(kSize), Int(kFixedBuffer), Int(1)})) +
                  Do(Call("buffer_fill", {b, Int(0), Int(1), Int(7), Int(kSize)}));
    game.step = Do(Call("buffer_save", {b, Str("big.bin")}));
    game.endFrame = 600;
    WriteWebGame(folder.File("game/game.win"), game);
    fs::create_directories(SaveArea());
    const std::string old = "the old save";
    WriteFile(SaveArea() + "big.bin", old);

    const pid_t pid = StartGame(folder.File("cwd"), folder.File("data"), folder.File("game/game.win"));
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!WriteUnderWay(SaveArea(), "big.bin", old.size(), kSize) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    const std::string kept = ReadFile(SaveArea() + "big.bin");
    if (kept != old) {
        ASSERT_EQ(kept.size(), size_t(kSize));
        EXPECT_EQ(kept.find_first_not_of('\x07'), std::string::npos);
    }
}

// ---- HTTP ----------------------------------------------------------------------------

// The test server's answers by path: a fixed body with repeated headers,
// a body in slow chunks, an echo of the request, and a body cut short.
void AnswerByPath(const HttpTestRequest& request, int socket)
{
    using Server = LoopbackHttpServer;
    if (request.path == "/fixed") {
        Server::Send(socket, Server::Response("hello", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nX-Test: yes\r\n"));
    } else if (request.path == "/slow") {
        Server::Send(socket, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
        for (int i = 0; i < 4; ++i) {
            Server::Send(socket, "3e8\r\n" + std::string(1000, 'x') + "\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        Server::Send(socket, "0\r\n\r\n");
    } else if (request.path == "/echo") {
        Server::Send(socket, Server::Response(request.method + " " + std::to_string(request.body.size()) + " " + request.body));
    } else if (request.path == "/cut") {
        Server::Send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789");
    } else {
        Server::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
}

// The values of the "progress" lines of one URL, in order.
std::vector<int> ProgressOf(const std::string& output, const std::string& url)
{
    std::vector<int> sizes;
    for (const std::string& line : Lines(output)) {
        const std::string prefix = "progress " + url + " ";
        if (line.rfind(prefix, 0) == 0) sizes.push_back(std::atoi(line.c_str() + prefix.size()));
    }
    return sizes;
}

TEST_F(ProgramsWeb, HttpRequestsEndAsAsynchronousEvents)
{
    LoopbackHttpServer server(&AnswerByPath);
    const std::string base = server.Base();
    const Expr h = Global("h"), b = Global("b"), e = Global("e");
    WebGame game;
    game.create =
        Print("refused", {Call("http_get", {Str("ftp://127.0.0.1/")}), Call("http_get", {Str("HTTP://127.0.0.1/")})}) +
        Do(Call("http_set_connect_timeout", {Int(0)})) + Print("timeout", {Call("http_get_connect_timeout", {})}) +
        Do(Call("http_set_connect_timeout", {Int(10000000)})) + Print("timeout", {Call("http_get_connect_timeout", {})}) +
        Do(Call("http_set_connect_timeout", {Int(5000)})) + Do(Call("http_get", {Str(base + "/fixed")})) +
        Do(Call("http_get_file", {Str(base + "/fixed"), Str("down/page.txt")})) +
        Do(Call("http_get_file", {Str(base + "/cut"), Str("cut.txt")})) +
        Do(Call("http_post_string", {Str(base + "/echo"), Str("a=1&b=2")})) +
        // A script's Content-Length may only shorten the body.
        Store("h", Call("ds_map_create", {})) + Do(Call("ds_map_add", {h, Str("content-length"), Str("5")})) +
        Store("b", Call("buffer_create", {Int(0), Int(kGrowBuffer), Int(1)})) + Do(Call("buffer_write", {b, Int(13), Str("0123456789")})) +
        Do(Call("http_request", {Str(base + "/echo"), Str("PUT"), h, b})) +
        // An empty buffer receives the body.
        Store("e", Call("buffer_create", {Int(0), Int(kGrowBuffer), Int(1)})) +
        Do(Call("http_request", {Str(base + "/fixed"), Str("GET"), Call("ds_map_create", {}), e})) +
        Do(Call("http_get", {Str(base + "/slow")})) + Store("finals", Int(0));
    const Expr headers = Field("response_headers");
    game.http = Field("status").code + "push.i 1\nset.i.v {cmp=eq}\nbf final\n" +
                Print("progress", {Field("url"), Field("sizeDownloaded")}) + "exit.i\nfinal: " +
                Print("ev", {Field("url"), Field("status"), Field("http_status"), Call("string_length", {Field("result")}),
                             Call("string_copy", {Field("result"), Int(1), Int(40)}), Call("ds_map_find_value", {headers, Str("Set-Cookie")})}) +
                "push.g.v $finals$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $finals$ {imm=-5 noindex}\n";
    game.step = "push.g.v $finals$ {imm=-5}\npush.i 7\nset.i.v {cmp=eq}\nbf going\n" +
                Print("received", {Call("buffer_peek", {e, Int(0), Int(11)})}) + Do(Call("game_end", {})) + "going: ";
    game.endFrame = 600;
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    const std::string page = SaveArea() + "down/page.txt";
    const std::vector<std::string> expected = {
        "refused -1 -1",
        "timeout 1",
        "timeout 600000",
    };
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
    const std::vector<std::string> finals = {
        "ev " + base + "/fixed 0 200 5 hello a=1",
        "ev " + base + "/fixed 0 200 " + std::to_string(page.size()) + " " + page.substr(0, 40) + " a=1",
        "ev " + base + "/cut -1 200 " + std::to_string((SaveArea() + "cut.txt").size()) + " " + (SaveArea() + "cut.txt").substr(0, 40) + " undefined",
        "ev " + base + "/echo 0 200 14 POST 7 a=1&b=2 undefined",
        "ev " + base + "/echo 0 200 11 PUT 5 01234 undefined",
        // The body landed in the buffer at its position; "result" is the new position.
        "ev " + base + "/fixed 0 200 1 5 a=1",
        "ev " + base + "/slow 0 200 4000 " + std::string(40, 'x') + " undefined",
        "received hello",
    };
    for (const std::string& line : finals) EXPECT_NE(run.output.find(line + "\n"), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(ReadFile(page), "hello");
    // A download cut short is no file, and its error is printed.
    EXPECT_FALSE(fs::exists(SaveArea() + "cut.txt"));
    EXPECT_NE(run.output.find("HttpError:InternetReadFile: "), std::string::npos) << run.output;
    // The slow body showed its progress while it came.
    const std::vector<int> progress = ProgressOf(run.output, base + "/slow");
    ASSERT_FALSE(progress.empty()) << run.output;
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LT(progress.front(), progress.back()) << run.output;
}

// ---- the whole file side in one game ----------------------------------------------------

// One run uses every part of the file side together: a text file, an INI
// document, a CSV table from the bundle, JSON, a machine-bound map, a high
// score, a saved game and an HTTP request whose event ends the game; a
// second run of the same game restores the saved score before its step.
TEST_F(ProgramsWeb, FilesSettingsTablesJsonMapsScoresSavesAndRequestsWorkInOneGame)
{
    LoopbackHttpServer server(&AnswerByPath);
    WriteFile(folder.File("game/t.csv"), "p,q\r\nr,\"s,t\"\r\nu\r\n");
    const Expr f = Global("f"), m = Global("m"), g = Global("g");
    WebGame game;
    game.create =
        Store("f", Call("file_text_open_write", {Str("notes.txt")})) + Do(Call("file_text_write_string", {f, Str("12 apples")})) +
        Do(Call("file_text_writeln", {f})) + Do(Call("file_text_close", {f})) + Store("f", Call("file_text_open_read", {Str("notes.txt")})) +
        Print("file", {Call("file_text_read_real", {f}), Call("file_text_eoln", {f})}) + Do(Call("file_text_close", {f})) +
        Do(Call("ini_open", {Str("cfg.ini")})) + Do(Call("ini_write_real", {Str("video"), Str("scale"), Int(3)})) + Do(Call("ini_close", {})) +
        Do(Call("ini_open", {Str("cfg.ini")})) + Print("ini", {Call("ini_read_real", {Str("video"), Str("scale"), Int(1)})}) +
        Do(Call("ini_close", {})) + Store("g", Call("load_csv", {Str("t.csv")})) +
        Print("csv", {Call("ds_grid_width", {g}), Call("ds_grid_height", {g}), Call("ds_grid_get", {g, Int(1), Int(1)})}) +
        Print("json", {Call("json_stringify", {Call("json_parse", {Str(R"({"a":[1,2]})")})})}) + Store("m", Call("ds_map_create", {})) +
        Do(Call("ds_map_add", {m, Str("k"), Str("v")})) + Do(Call("ds_map_secure_save", {m, Str("map.dat")})) +
        Print("secure", {Call("ds_map_find_value", {Call("ds_map_secure_load", {Str("map.dat")}), Str("k")})}) +
        Do(Call("highscore_add", {Str("ann"), Int(10)})) + Store("got", Int(0)) + Do(Call("game_load", {Str("save.dat")}));
    game.step = OnFrame(1, SetBuiltIn("score", Int(77)) + Do(Call("game_save", {Str("save.dat")})) +
                               Do(Call("http_get", {Str(server.Base() + "/fixed")}))) +
                OnFrame(2, Print("score", {BuiltIn("score")}));
    game.http = Field("status").code + "push.i 0\nset.i.v {cmp=eq}\nbf wait\n" +
                Print("http", {Field("status"), Field("http_status"), Field("result")}) + Do(Call("game_end", {})) + "wait: ";
    game.endFrame = 600;
    ProgramRun run = Run(game);
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"file 12 0", "ini 3", "csv 2 3 s,t", "json {\"a\":[1.0,2.0]}", "secure v", "http 0 200 hello"}))
        << run.output;
    EXPECT_EQ(ReadFile(SaveArea() + "notes.txt"), "12 apples\r\n");
    EXPECT_EQ(ReadFile(SaveArea() + "cfg.ini"), "[video]\r\nscale=\"3.000000\"\r\n");
    for (const char* name : {"save.dat", "hiscore.dat", "map.dat"}) EXPECT_TRUE(fs::exists(SaveArea() + name)) << name;

    // The second run loads the snapshot before its first step, so its first
    // frame's code is skipped and the saved score is there at frame 2.
    game.http = "";
    game.endFrame = 3;
    run = Run(game);
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"score 77"})) << run.output;
}

} // namespace programs_web
