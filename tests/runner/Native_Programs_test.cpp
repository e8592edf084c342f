// Native extensions end to end: `quarnel` runs games whose EXTN chunk names
// "qnext.dll", with the test extension libqnext.so copied beside the data
// file (or elsewhere), and the tests read what the extension and the
// scripts print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/LoopbackHttpServer.h"
#include "datafile/Code.h"
#include "datafile/Extensions.h"
#include "datafile/Objects.h"
#include "runner/CompanionPortLock.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"
#include "runner/ThrowingGame.h"

namespace native_programs {

// These codes fill argKinds and returnType: a number is 2, a text is 1. Other places count
// differently, so don't compare them directly: the call shapes in the labels of
// EachDeclarationTakesItsCallShape use 1 for a number and 2 for a text, and the binder's "argument
// types" message prints a text as 1 and a number as 0.
constexpr int32_t kReal = 2;
constexpr int32_t kText = 1;

// An empty exportName means that the export has the script name. Giving both lets one export carry
// two script names: qe_add_std has id 25 and calling kind 11, but binds to the export qe_add.
datafile::ExtensionFunctionRecord Function(const std::string& name, int32_t id, std::vector<int32_t> args, int32_t result,
                                           const std::string& exportName = "", int32_t callingKind = 12)
{
    datafile::ExtensionFunctionRecord function;
    function.name = name;
    function.id = id;
    function.callingKind = callingKind;
    function.returnType = result;
    function.externalName = exportName.empty() ? name : exportName;
    function.argKinds = std::move(args);
    return function;
}

// Every export of the test extension, declared as a game would declare it.
std::vector<std::optional<datafile::ExtensionFunctionRecord>> QnextFunctions()
{
    const std::vector<int32_t> sixteen(16, kReal);
    // An empty argument list does not mean that scripts pass nothing: qe_builtin, qe_length,
    // qe_pointer, qe_names and qe_options are declared empty here and called with arguments. The
    // ids matter to other tests too, as the method value test relies on qe_add having id 1.
    return {Function("qe_add", 1, {kReal, kReal}, kReal),
            Function("qe_concat", 2, {kText, kText}, kText),
            Function("qe_tag", 3, {kReal, kText}, kText),
            Function("qe_mix", 4, {kText, kReal, kText}, kReal),
            Function("qe_sum16", 5, sixteen, kReal),
            Function("qe_null", 6, {}, kText),
            Function("qe_echo", 7, {kReal}, kReal),
            Function("qe_isnull", 8, {kText}, kReal),
            Function("qe_four", 9, {kReal, kReal, kReal, kReal}, kReal),
            Function("qe_calls", 10, {}, kReal),
            Function("qe_builtin", 11, {}, kReal),
            Function("qe_raise", 12, {}, kReal),
            Function("qe_post", 13, {kReal}, kReal),
            Function("qe_init", 14, {}, kReal),
            Function("qe_final", 15, {}, kReal),
            Function("qe_RegisterCallbacksX", 16, {}, kReal),
            Function("qe_debug", 17, {kReal}, kReal),
            Function("qe_table_size", 18, {}, kReal),
            Function("qe_base64", 19, {kReal, kReal}, kReal),
            Function("qe_length", 20, {}, kReal),
            Function("qe_pointer", 21, {}, kReal),
            Function("qe_names", 22, {}, kReal),
            Function("qe_allow", 23, {kText}, kReal),
            Function("qe_buffer", 24, {kReal}, kReal),
            Function("qe_add_std", 25, {kReal, kReal}, kReal, "qe_add", 11),
            Function("qe_http_get", 26, {kText}, kReal),
            Function("qe_http_file", 27, {kText, kText}, kReal),
            Function("qe_options", 28, {}, kReal)};
}

// firstId shifts the ids, so that several files can stand in one game without sharing them: with
// 100, qe_add becomes 101. Script names are not shifted; a test that declares the functions twice
// must rename them itself.
datafile::ExtensionFileRecord QnextFile(const std::string& fileName, int32_t firstId = 0)
{
    datafile::ExtensionFileRecord file;
    file.fileName = fileName;
    file.kind = 1;
    // Both names are exports of the library. Tests whose file is not meant to load, or is a second
    // name for a loaded one, clear them.
    file.initFunction = "qe_init";
    file.finalFunction = "qe_final";
    file.functions = QnextFunctions();
    // The entries are optionals and are dereferenced unchecked, so each one in QnextFunctions must
    // hold a record.
    for (auto& function : file.functions) function->id += firstId;
    return file;
}

// The two names have different uses in the tests: internal is what
// ScriptFilesAndTheMakersPackagesLoadNothing varies, while the option lookups find the package by
// its name "QnExt".
datafile::ExtensionPackageRecord Package(std::vector<std::optional<datafile::ExtensionFileRecord>> files, const std::string& internal = "qnext_ext")
{
    datafile::ExtensionPackageRecord package;
    package.internalName = internal;
    package.name = "QnExt";
    package.version = "1.0.0";
    package.files = std::move(files);
    return package;
}

struct NativeGame {
    // Must not end in exit.i, because WriteNativeGame appends the store to n and the exit itself.
    std::string create;                  // the instance's create event (n = 0 is set after it)
    // Unlike create, this text is used as it stands, so a replacement has to bring its own exit.i.
    // The script texts do as well.
    std::string asyncEvent = "exit.i\n"; // its asynchronous event 70
    std::vector<std::optional<datafile::ExtensionPackageRecord>> packages = {Package({QnextFile("qnext.dll")})};
    std::vector<GlobalScript> scripts;   // script assets, before the events' code
    // Tests that wait for a network answer need more frames than this; the HTTP test takes 120.
    int endFrame = 3;
};

// Script i is code entry i (the SCPT chunk's order), the events follow.
void WriteNativeGame(const std::string& path, const NativeGame& game)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 16, 16);
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    std::vector<std::string> names;
    for (const GlobalScript& script : game.scripts) {
        // The entry takes its code index from the size of texts, so it has to be added before the
        // text is.
        entries.push_back({script.name, int(texts.size()), 1, 0, 0});
        texts.push_back(script.text);
        names.push_back(script.name);
    }
    // The events' code starts after the scripts. With two scripts, they are codes 0 and 1, first
    // is 2, and create, step and the asynchronous event are 2, 3 and 4. Both the entries and the
    // object's events count from here and must stay in step.
    const int first = int(texts.size());
    texts.insert(texts.end(), {game.create + Store("n", Int(0)) + "exit.i\n", ShotsThenEndStep({}, game.endFrame), game.asyncEvent});
    entries.insert(entries.end(), {{"qnl_Object_obj_Create_0", first, 0, 0, 0},
                                   {"qnl_Object_obj_Step_0", first + 1, 0, 0, 0},
                                   {"qnl_Object_obj_Other_70", first + 2, 0, 0, 0}});
    WriteAssembledCode(file, texts, entries, 1);
    if (!names.empty()) datafile::WriteScriptChunk(file, names);
    datafile::ObjectRecord object;
    object.name = "obj";
    // Each row is event type, subtype and code index: 0 is create, 3 is step, and 7 with 70 is the
    // asynchronous event that the entry list calls Other_70.
    object.events = {{0, 0, first}, {3, 0, first + 1}, {7, 70, first + 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, 16, 16);
    datafile::Extensions_AddChunk(file, game.packages);
    file.WriteTo(path);
}

// A file that cannot be opened reads as an empty text, so a test looking for a line in it fails in
// its own check instead of throwing.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so each has its own folder, data file and save
// area. A test puts its libraries in place first, then fills a NativeGame and calls Run, which
// writes the data file and starts the program.
class NativeProgram : public testing::Test {
protected:
    // The program inherits this variable when it is started, so it must be set before Run; it
    // keeps saved files inside the test's folder.
    void SetUp() override { setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1); }

    // The extension as the game ships it, beside the data file.
    void ShipExtension(const std::string& name = "libqnext.so") { std::filesystem::copy_file(QNEXT_MODULE, folder.File(name)); }

    // Only names the folder. A test that needs it before the game has run must create it.
    std::string SaveArea() const { return folder.File("save/TestGame"); }

    // The game is ended after 60 seconds by the timeout command, which then exits with 124, so a
    // hang shows up as a wrong exit code. The extra options go last, after the program's own.
    ProgramRun Run(const NativeGame& game, const std::vector<std::string>& options = {})
    {
        WriteNativeGame(folder.File("game.win"), game);
        std::vector<std::string> arguments = {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram("timeout", folder.Path(), arguments);
    }

    TempFolder folder;
};

// Reads one key of the map that belongs to the asynchronous event, so it is for use in asyncEvent
// code.
Expr Async(const std::string& key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }

// The order of the lines is the point: initialisation comes before the create event, qe_post
// returns 1 before its event arrives, and finalisation comes last. The event must arrive within
// the default three frames.
TEST_F(NativeProgram, AGameCallsItsExtensionFromInitialisationToFinalisation)
{
    ShipExtension();
    NativeGame game;
    game.create = Print("add", {Call("qe_add", {Real(1.5), Real(2)})}) + Print("concat", {Call("qe_concat", {Str("ab"), Str("cd")})}) +
                  Print("post", {Call("qe_post", {Int(5)})});
    game.asyncEvent = Print("event", {Async("qe_event"), Async("value"), Async("from")}) + "exit.i\n";
    const ProgramRun run = Run(game, {"-debugoutput", folder.File("debug.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"qe_init ran", "add 3.50", "concat ab+cd", "post 1", "event posted 5 thread", "qe_final ran"}))
        << run.output;
    EXPECT_NE(ReadText(folder.File("debug.txt")).find("qnext got a table of 800 bytes\n"), std::string::npos) << run.output;
}

// All rows run in one create event, and each label is also the start of the line that is searched
// for, so labels must differ.
TEST_F(NativeProgram, EachDeclarationTakesItsCallShape)
{
    ShipExtension();
    struct Case {
        const char* label;
        Expr call;
        const char* printed;
    };
    // 1496 is 1*1 + 2*2 + ... + 16*16, each argument weighted by its place. A plain sum would be
    // 136 whatever the order, so it could not show two arguments swapped.
    std::vector<Expr> sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.push_back(Int(i));
    // Row order matters: qe_calls expects 1 from the single qe_add at the top, so it must stay
    // above qe_add_std, which uses the same export. Some results pack their arguments: 304.02 is 3
    // letters * 100 + 4 + 2 letters / 100, and 2007 is 2 arguments * 1000 + 7.
    const Case cases[] = {
        {"number, number -> number (111)", Call("qe_add", {Int(2), Real(0.25)}), "2.25"},
        {"text, number, text -> number (2121)", Call("qe_mix", {Str("abc"), Int(4), Str("de")}), "304.02"},
        {"text, text -> text (222)", Call("qe_concat", {Str("x"), Str("y")}), "x+y"},
        {"number, text -> text (212)", Call("qe_tag", {Int(9), Str("t")}), "t#9"},
        {"sixteen numbers in their order", Call("qe_sum16", sixteen), "1496"},
        {"true reaches a number as 1", Call("qe_echo", {Bool(true)}), "1"},
        {"an array declared as text is a null text", Call("qe_isnull", {Array({Int(1)})}), "1"},
        {"a text is no null text", Call("qe_isnull", {Str("")}), "0"},
        {"a null text result reads as empty", Call("string_length", {Call("qe_null", {})}), "0"},
        {"one argument of four calls nothing", Call("qe_four", {Int(1)}), "0"},
        {"so only qe_add counted", Call("qe_calls", {}), "1"},
        {"a stdcall declaration finds the plain name", Call("qe_add_std", {Int(1), Int(2)}), "3"},
        {"the built-in form gets the arguments as they are", Call("qe_builtin", {Int(7), Str("x")}), "2007"},
    };
    NativeGame game;
    for (const Case& c : cases) game.create += Print(c.label, {c.call});
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The newline in the searched text keeps an expected 1 from matching the start of a longer
    // number such as 1496.
    for (const Case& c : cases) EXPECT_NE(run.output.find(std::string(c.label) + " " + c.printed + "\n"), std::string::npos) << c.label << "\n" << run.output;
}

// A method value made from the function's callable id calls it as well.
TEST_F(NativeProgram, AMethodValueOfAnExtensionFunctionCallsIt)
{
    ShipExtension();
    NativeGame game;
    // The last digits of 500001 are the id 1 of qe_add, whose 4 + 5 gives the expected 9.
    // Renumbering QnextFunctions would make this call another function.
    const Expr method = Call("method", {Undefined(), Int(500001)});
    game.create = Print("method", {Call("method_call", {method, Array({Int(4), Int(5)})})});
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("method 9\n"), std::string::npos) << run.output;
}

TEST_F(NativeProgram, ALiveWallpaperLoadsNoLibrary)
{
    ShipExtension();
    NativeGame game;
    game.create = Print("add", {Call("qe_add", {Int(1), Int(2)})});
    // Held until the end of the test, so it covers the whole run.
    const CompanionPortLock lock;
    const ProgramRun run = Run(game, {"-wallpaper"});
    EXPECT_NE(run.output.find("Unable to load DLL qnext.dll in Live Wallpaper\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("qe_init ran"), std::string::npos) << run.output;
}

// qe_add (kind 12) and qe_add_std (kind 11) are stopped and answer 0 instead of 3. qe_builtin
// still runs: one argument * 1000 + 5 is 1005.
TEST_F(NativeProgram, TheExtOptionStopsPlainAndDecoratedFormsOnly)
{
    ShipExtension();
    NativeGame game;
    game.create = Print("forms", {Call("qe_add", {Int(1), Int(2)}), Call("qe_add_std", {Int(1), Int(2)}), Call("qe_builtin", {Int(5)})});
    const ProgramRun run = Run(game, {"-ext"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("forms 0 0 1005\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("qe_init ran"), std::string::npos) << "the initialisation export is of form 0 too\n" << run.output;
}

TEST_F(NativeProgram, ExternalDefineCallAndFree)
{
    ShipExtension();
    NativeGame game;
    // With no package, the library can only come in through external_define.
    game.packages = {};
    const Expr handle = Global("h");
    // After the library and function names come the calling kind, the result type, the argument
    // count and one type per argument, where 1 is a text. Freeing the library makes the old handle
    // answer 0, so h has to be defined again before the last call; the handle -1 answers -1.
    game.create = Store("h", Call("external_define", {Str("libqnext.so"), Str("qe_concat"), Int(0), Int(1), Int(2), Int(1), Int(1)})) +
                  Print("called", {Call("external_call", {handle, Str("p"), Str("q")})}) +
                  Print("negative", {Call("external_call", {Int(-1)})}) + Do(Call("external_free", {Str("libqnext.so")})) +
                  Print("freed", {Call("external_call", {handle, Str("p"), Str("q")})}) +
                  Store("h", Call("external_define", {Str("libqnext.so"), Str("qe_concat"), Int(0), Int(1), Int(2), Int(1), Int(1)})) +
                  Print("again", {Call("external_call", {handle, Str("r"), Str("s")})});
    // The count says two arguments but only one type follows, six values in all, which raises the
    // error. The earlier code runs first, so its lines come before the caught message.
    game.create = PrintCaughtMessage(game.create, Do(Call("external_define", {Str("libqnext.so"), Str("qe_add"), Int(0), Int(0), Int(2), Int(0)})),
                                     "six", "sixdone");
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"called p+q", "negative -1", "freed 0", "again r+s", "six Wrong number of arguments to external_define()"}))
        << run.output;
}

TEST_F(NativeProgram, TheRunnerInterfaceAnswersTheExtension)
{
    ShipExtension();
    NativeGame game;
    const Expr st = Global("st");
    // qe_names and qe_allow store their result in a global before it is printed, so anything they
    // print themselves is out before the result's line begins. 502 carries the struct's five
    // members as 500 and the 2 passed in.
    const std::string plain =
        Print("size", {Call("qe_table_size", {})}) + Print("length", {Call("qe_length", {Real(3)}), Call("qe_length", {Array({})})}) +
        Print("base64", {Call("qe_base64", {Int(3), Int(7)}), Call("qe_base64", {Int(3), Int(8)})}) +
        Store("st", Call("@@NewObject@@", {Str("a"), Int(1), Str("b"), Int(2), Str("c"), Int(3), Str("d"), Int(4), Str("e"), Int(5)})) +
        Store("names", Call("qe_names", {st, Int(2)})) + Print("names", {Global("names")}) + Do(Call("qe_debug", {Int(2000)})) +
        Store("allowed", Call("qe_allow", {Str("/tmp/qnext-allowed")})) + Print("allowed", {Global("allowed")});
    const std::string pointer = PrintCaughtMessage(plain, Do(Call("qe_pointer", {Real(1)})), "pointer", "pointerdone");
    // The pointer test's code becomes the opening part of this one, so the raise happens only
    // after the pointer error was caught and printed.
    game.create = PrintCaughtMessage(pointer, Do(Call("qe_raise", {})), "raise", "raisedone");
    const ProgramRun run = Run(game, {"-debugoutput", folder.File("debug.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"size 800", "length -1 0", "base64 0 1", "names 502", "allowed 5",
                                          "pointer Unknown Function argument 1 incorrect type (number) expecting a Pointer", "raise boom 7"}))
        << run.output;
    const std::string debug = ReadText(folder.File("debug.txt"));
    // qe_debug is asked for 2000 characters; 1023 and the newline make 1 KB. Both checks are
    // needed, since an uncut line also ends in 1023 of them and a newline; the second rules that
    // out.
    EXPECT_NE(debug.find(std::string(1023, 'x') + "\n"), std::string::npos) << "cut at 1 KB";
    EXPECT_EQ(debug.find(std::string(1024, 'x')), std::string::npos) << "cut at 1 KB";
    // qe_allow answers 5 for the five notices before it. Reading the directory is reported twice,
    // so the repeated line is intended.
    EXPECT_TRUE(LinesInOrder(run.output, {"Extension allows reading file \"/tmp/qnext-allowed\"", "Extension allows writing file \"/tmp/qnext-allowed\"",
                                          "Extension allows reading directory \"/tmp/qnext-allowed\"",
                                          "Extension allows writing directory \"/tmp/qnext-allowed\"",
                                          "Extension allows reading directory \"/tmp/qnext-allowed\"", "allowed 5"}))
        << run.output;
}

// An extension's own requests through slots 33 and 34: its callbacks make
// the events, the file download lands in the save area first.
// The lookups the interface gives an extension for its package's version
// and options: a text option reads as its text and no real, a number
// option as both, a missing option or package as undefined.
TEST_F(NativeProgram, TheInterfaceLooksUpPackagesAndOptionsByName)
{
    ShipExtension();
    NativeGame game;
    // Option values are stored as Base64 whatever their kind; the last field is 2 for the text
    // option and 1 for the number.
    datafile::ExtensionPackageRecord package = Package({QnextFile("qnext.dll")});
    package.options = {datafile::ExtensionOptionRecord{"greeting", datafile::Extensions_Base64("hello there"), 2},
                       datafile::ExtensionOptionRecord{"volume", datafile::Extensions_Base64("12"), 1}};
    game.packages = {package};
    // The printed line gives the version, the option as text, the option as a number and the
    // status of the number lookup: 0 for a number, 1 for a text, 5 when nothing is found. Asking
    // "none" for volume shows that options belong to their package.
    const struct {
        const char* package;
        const char* option;
        const char* line;
    } cases[] = {
        {"QnExt", "greeting", "options: 1.0.0|hello there|0|1"},
        {"QnExt", "volume", "options: 1.0.0|12|12|0"},
        {"QnExt", "missing", "options: 1.0.0|undefined|0|5"},
        {"none", "volume", "options: undefined|undefined|0|5"},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        game.create += Do(Call("qe_options", {Str(c.package), Str(c.option)}));
        lines.push_back(c.line);
    }
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, lines)) << run.output;
}

TEST_F(NativeProgram, AnExtensionsRequestsComeBackThroughItsCallbacks)
{
    ShipExtension();
    // The server must exist before the create code is built, because that code contains its
    // address, and must outlive Run. It answers each path with the same body.
    LoopbackHttpServer server([](const HttpTestRequest&, int socket) { LoopbackHttpServer::Send(socket, LoopbackHttpServer::Response("hello")); });
    NativeGame game;
    game.endFrame = 120;
    game.create = Do(Call("qe_http_get", {Str(server.Base() + "/page")})) + Do(Call("qe_http_file", {Str(server.Base() + "/file"), Str("got.txt")}));
    game.asyncEvent = Print("http", {Async("qe_http")}) + "exit.i\n";
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The two requests may finish in either order, so each line is searched for on its own.
    for (const char* line : {"http get\n", "http file\n"}) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(ReadText(SaveArea() + "/got.txt"), "hello");
}

TEST_F(NativeProgram, ARaiseOutsideATryEndsTheGame)
{
    ShipExtension();
    NativeGame game;
    game.create = Do(Call("qe_raise", {}));
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("boom 7"), std::string::npos) << run.output;
}

TEST_F(NativeProgram, AMissingInitialisationFunctionStopsTheStart)
{
    ShipExtension();
    NativeGame game;
    datafile::ExtensionFileRecord file = QnextFile("qnext.dll");
    // The library itself loads; only this name is not among its exports. That is fatal, while a
    // function that cannot be bound merely answers 0, as the binder test shows.
    file.initFunction = "qe_nowhere";
    game.packages = {Package({file})};
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Could not locate initialization function qe_nowhere"), std::string::npos) << run.output;
}

// A game whose code fails to load never started its extensions, so their
// finalisation is not called either.
TEST_F(NativeProgram, AGameThatFailedToLoadIsNotFinalised)
{
    ShipExtension();
    NativeGame game;
    // The branch reaches over with an empty stack, while the path that falls through leaves a
    // value on it. This disagreement is what makes the code fail to load; the label then stands
    // before the code WriteNativeGame appends.
    game.create = "push.i 1\nconv.i.v\nbf over\npush.i 1\nconv.i.v\nover: ";
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Failed to load the game"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("qe_final ran"), std::string::npos) << run.output;
}

TEST_F(NativeProgram, TheBinderRefusesDeclarationsItCannotCall)
{
    ShipExtension();
    NativeGame game;
    datafile::ExtensionFileRecord file = QnextFile("qnext.dll");
    const std::vector<int32_t> twenty(20, kReal);
    // Both functions of twenty arguments must get the limit message, not the one for a missing
    // export. The ids go on from 30 to stay clear of the 28 in QnextFunctions.
    file.functions.push_back(Function("qe_twenty", 30, twenty, kReal));
    file.functions.push_back(Function("qe_absent", 31, twenty, kReal));
    // More than four arguments are allowed only if all are numbers, as in qe_sum16; one text among
    // five is enough to be refused.
    file.functions.push_back(Function("qe_five", 32, {kReal, kText, kReal, kReal, kReal}, kReal));
    file.functions.push_back(Function("qe_missing", 33, {kText, kReal}, kReal));
    game.packages = {Package({file})};
    // Refused functions can still be called: they answer 0 and the game runs on to a normal exit.
    game.create = Print("refused", {Call("qe_twenty", {}), Call("qe_five", {})});
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The message prints the resolved path, so links in the temporary folder's path must be
    // resolved here too. canonical throws if the file is not there.
    const std::string path = std::filesystem::canonical(folder.File("libqnext.so")).string();
    const std::string lines[] = {"ERROR :: Extension function qe_twenty has too many parameters (limit 16) - has 20\n",
                                   "ERROR :: Extension function qe_absent has too many parameters (limit 16) - has 20\n",
                                   "ERROR :: Extension function qe_five has more than 4 parameters and they are not all numbers\n",
                                   "Could not find function \"qe_missing\" in \"" + path + "\" with argument types [1, 0].\n", "refused 0 0\n"};
    for (const std::string& line : lines) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

TEST_F(NativeProgram, ScriptFilesAndTheMakersPackagesLoadNothing)
{
    ShipExtension();
    NativeGame game;
    // Three reasons to load nothing: a file name without an extension, a script file, and a
    // package known by its internal name. Their ids start at 100, 200 and 300.
    datafile::ExtensionFileRecord noDot = QnextFile("qnext", 100);
    noDot.initFunction = noDot.finalFunction = "";
    datafile::ExtensionFileRecord script = QnextFile("qnext.qnl", 200);
    script.initFunction = "script_init";
    script.finalFunction = "";
    datafile::ExtensionFileRecord maker = QnextFile("qnext.dll", 300);
    maker.initFunction = "maker_init";
    maker.finalFunction = "";
    // Only the script name gets the suffix, as in qe_add_101; the export name stays qe_add and
    // would still be found if the library were loaded.
    for (auto* file : {&noDot, &script, &maker})
        for (auto& function : file->functions) *function->name += "_" + std::to_string(function->id);
    game.packages = {Package({noDot, script}), Package({maker}, "Zebbosoft")};
    // The initialisation functions of files that are not loaded run as scripts, found by their
    // name after the qnl_Script_ prefix.
    game.scripts = {{"qnl_Script_script_init", Print("script init", {}) + "exit.i\n"},
                    {"qnl_Script_maker_init", Print("maker init", {}) + "exit.i\n"}};
    // These calls give undefined, not the 0 of a function that failed to bind.
    game.create = Print("unbound", {Call("qe_add_101", {Int(1), Int(2)}), Call("qe_add_201", {Int(1), Int(2)}), Call("qe_add_301", {Int(1), Int(2)})});
    const ProgramRun run = Run(game, {"-debugoutput", folder.File("debug.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"script init", "maker init", "unbound undefined undefined undefined"})) << run.output;
    EXPECT_EQ(run.output.find("LoadLibraryW"), std::string::npos) << run.output;
    EXPECT_EQ(ReadText(folder.File("debug.txt")).find("qnext got a table"), std::string::npos) << "nothing was loaded";
}

TEST_F(NativeProgram, TwoNamesOfOneFileShareItsModule)
{
    ShipExtension();
    NativeGame game;
    datafile::ExtensionFileRecord second = QnextFile("libqnext.so", 100);
    // Cleared so that the shared module is initialised and finalised through the first file only.
    second.initFunction = second.finalFunction = "";
    for (auto& function : second.functions) *function->name += "_again";
    game.packages = {Package({QnextFile("qnext.dll"), second})};
    // One call goes through each name, and the count is read through the second. Separate modules
    // would each have counted 1.
    game.create = Do(Call("qe_add", {Int(1), Int(1)})) + Do(Call("qe_add_again", {Int(1), Int(1)})) + Print("calls", {Call("qe_calls_again", {})});
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("calls 2\n"), std::string::npos) << "both names count in one module\n" << run.output;
}

// Native code never comes from the save area, where scripts and downloads
// write: the library there is not loaded, and the failure line says so.
TEST_F(NativeProgram, ALibraryOnlyInTheSaveAreaIsNotLoaded)
{
    // The game has not run yet, so the folder has to be made first. The library goes in under both
    // names, so neither spelling is found there.
    std::filesystem::create_directories(SaveArea());
    std::filesystem::copy_file(QNEXT_MODULE, SaveArea() + "/libqnext.so");
    std::filesystem::copy_file(QNEXT_MODULE, SaveArea() + "/qnext.dll");
    NativeGame game;
    game.packages = {Package({[] {
        datafile::ExtensionFileRecord file = QnextFile("qnext.dll");
        // An initialisation function that cannot be located would end the game; here the start has
        // to go on to the create event.
        file.initFunction = file.finalFunction = "";
        return file;
    }()})};
    game.create = Print("add", {Call("qe_add", {Int(1), Int(2)})}) +
                  Print("define", {Call("external_define", {Str("libqnext.so"), Str("qe_add"), Int(0), Int(0), Int(2), Int(0), Int(0)})});
    const ProgramRun run = Run(game);
    EXPECT_NE(run.output.find("LoadLibraryW(\"qnext.dll\") failed with error code 0 (\"no such file in the game bundle\"). File doesn't exist.\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("add 0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Error defining an external function."), std::string::npos) << run.output;
}

TEST_F(NativeProgram, ABadLibraryIsExplainedOncePerPath)
{
    // A directory with the library's name exists but cannot be loaded, which leads to a different
    // explanation from that of an absent file.
    std::filesystem::create_directory(folder.File("libqnext.so"));
    NativeGame game;
    datafile::ExtensionFileRecord file = QnextFile("libqnext.so");
    file.initFunction = file.finalFunction = "";
    game.packages = {Package({file, file})};
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string path = std::filesystem::canonical(folder.File("libqnext.so")).string();
    // Stops where the system's own error text begins, as its wording is not fixed.
    const std::string line = "LoadLibraryW(\"" + path + "\") failed with error code 0 (\"";
    const size_t first = run.output.find(line);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("). Path points to a directory, not a file.\n", first), std::string::npos) << run.output;
    // Starting one past the first match finds the failure of the second, identical file entry.
    EXPECT_NE(run.output.find(line, first + 1), std::string::npos) << "each file's load fails\n" << run.output;
}

// A built-in-shaped pre-graphics entry gets a result and one text value,
// the form its signature declares.
TEST_F(NativeProgram, ThePreGraphicsEntryGetsItsTextAsAValue)
{
    ShipExtension();
    // The two file names are separated by two bars; the first does not exist, so the entry has to
    // come from the second. The unnamed stream closes at the end of the statement, so the file is
    // complete before the program starts.
    std::ofstream(folder.File("options.ini")) << "[Windows]\r\nPreGraphicsInitFile=\"missing.so||libqnext.so\"\r\nPreGraphicsInitArg=\"hello\"\r\n";
    NativeGame game;
    game.packages = {};
    const ProgramRun run = Run(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("pre-graphics: hello\n"), std::string::npos) << run.output;
}

} // namespace native_programs
