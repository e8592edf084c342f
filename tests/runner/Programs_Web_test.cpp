// JSON, machine-bound map files, HTTP and saved games end to end through
// the built `quarnel`: bytecode events call the built-ins by name and print
// what they answer; HTTP requests go to a server the test runs on the
// loopback interface, and their events arrive in later frames. The save
// area is a temporary XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace {

namespace fs = std::filesystem;

Expr Global(const std::string& name) { return {"push.g.v $" + name + "$ {imm=-5}\n"}; }
Expr AsyncLoad() { return {"push.v $async_load$ {imm=-6 noindex}\n"}; }
std::string Store(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-5 noindex}\n"; }
std::string Do(const Expr& call) { return call.code + "popz.v\n"; }
// Prints the label, a space, each value space-separated and a line end.
std::string Print(const std::string& label, const std::vector<Expr>& values)
{
    std::string code = Do(Call("$PRINT", {Str(label)}));
    for (const Expr& value : values) code += Do(Call("$PRINT", {Str(" ")})) + Do(Call("$PRINT", {value}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}

// The events of the test object: Create, asynchronous HTTP (other 62) and
// Step. The step counts frames in "frames" and, at frame endFrame, runs
// `last` and ends the game.
struct WebGame {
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
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {Store("frames", Int(0)) + game.create + "exit.i\n", game.http + "exit.i\n", stepCode},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Other_62", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {7, 62, 1}, {3, 0, 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

class ProgramsWeb : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.File("game"));
        fs::create_directories(folder.File("cwd"));
        fs::create_directories(folder.File("data"));
    }
    ProgramRun Run(const WebGame& game, bool frames = true)
    {
        WriteWebGame(folder.File("game/game.win"), game);
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + folder.File("data"), "timeout", "30", QUARNEL_EXECUTABLE, "-game",
                                              folder.File("game/game.win"), "-noaudio", "-jsonErrors"};
        if (!frames) arguments.push_back("-headless");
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
        Print("j13", {Call("json_encode", {Int(999)})});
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
    };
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

} // namespace
