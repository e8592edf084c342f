// The platform built-ins end to end: `quarnel` runs a game from a bundle
// folder of its own, with a save area and a recording `xdg-open` first on
// PATH; the global script throws what the built-ins gave, or the error one
// of them raised, and the test reads the report and the console.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/ScriptPrint.h"
#include "runner/ThrowingGame.h"

namespace programs_platform {

Expr BuiltinVariable(const std::string& name) { return {"push.v $" + name + "$ {imm=-6 noindex}\n"}; }

struct ValuesCase {
    const char* title;
    std::vector<Expr> values;
    std::string results; // the report's results
};

class PlatformProgram : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(save.File("TestGame"));
        tools.Write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + tools.File("opened.txt") + "'\n");
        chmod(tools.File("xdg-open").c_str(), 0755);
    }
    // The command line of the run; `wrapper` goes before it.
    ProgramRun Run(const std::string& global, const datafile::GeneralChunk& general = {}, std::vector<std::string> wrapper = {})
    {
        WriteThrowingGame(bundle.File("game.win"), {global, {}, {}, {}, {}}, general);
        const std::vector<std::string> command = {"env", "XDG_DATA_HOME=" + save.Path(), "PATH=" + tools.Path() + ":" + std::getenv("PATH"),
                                                  QUARNEL_EXECUTABLE, "-game", bundle.File("game.win"), "-headless", "-jsonErrors"};
        wrapper.insert(wrapper.end(), command.begin(), command.end());
        return RunProgram(wrapper.front(), bundle.Path(), std::vector<std::string>(wrapper.begin() + 1, wrapper.end()));
    }
    // The report's message of a game that throws the values.
    std::string Values(const std::vector<Expr>& values, const datafile::GeneralChunk& general = {})
    {
        return MessageOf(ReportOf(Run(ThrowValues(values), general)));
    }
    void ExpectValues(const std::vector<ValuesCase>& cases)
    {
        for (const ValuesCase& c : cases) EXPECT_EQ(Values(c.values), Report(c.results)) << c.title;
    }
    std::string Opened() const { return tools.Read("opened.txt"); }
    TempFolder bundle;
    TempFolder save;
    TempFolder tools;
};

TEST_F(PlatformProgram, TheQueriesAndFixedNamesAnswerThisPlatformsValues)
{
    ExpectValues({
        {"the read-only variables", {BuiltinVariable("os_type"), BuiltinVariable("os_device"), BuiltinVariable("os_browser")}, "0,-1,-1"},
        {"an interpreted run is not compiled code", {Call("code_is_compiled", {})}, "0"},
        {"fixed texts", {Call("url_get_domain", {}), Call("extension_stubfunc_string", {}), Call("os_get_config", {})},
         R"("localhost","","Default")"},
        {"devices outside 0..9 have no position; no tilt or keypad here",
         {Call("device_mouse_raw_x", {Int(10)}), Call("device_mouse_raw_y", {Int(-1)}), Call("device_mouse_x_to_gui", {Int(10)}),
          Call("device_get_tilt_z", {}), Call("Zebbo_IsKeypadOpen", {})},
         "0,0,undefined,0,0"},
        {"permissions and orientation answer 0, power saving nothing",
         {Call("os_check_permission", {Str("camera")}), Call("os_set_orientation_lock", {Bool(true), Bool(false)}),
          Call("os_powersave_enable", {Bool(true)})},
         "0,0,undefined"},
        {"each fixed-value list answers its value",
         {Call("push_local_notification", {}), Call("qh_share", {}), Call("xboxone_get_user", {Int(0)}), Call("uwp_suspend", {}),
          Call("switch_mask_profanity", {Str("x")})},
         "0,0,-1,-1,-1"},
        {"the Windows 8 and UWP names answer 0", {Call("win8_share_url", {Str("x")}), Call("uwp_appbar_enable", {Bool(true)})}, "0,0"},
    });
}

TEST_F(PlatformProgram, TextsEncodeAndDigestAsTheirBytesOrSixteenBitUnits)
{
    // U+1F600 hashes as its low 16 bits and then 0x0001.
    ExpectValues({
        {"base64 both ways", {Call("base64_encode", {Str("h\xC3\xA9!")}), Call("base64_decode", {Str("aMOpIQ==")}), Call("base64_encode", {Str("")})},
         "\"aMOpIQ==\",\"h\xC3\xA9!\",\"\""},
        {"digests of the UTF-8 bytes",
         {Call("md5_string_utf8", {Str("abc")}), Call("sha1_string_utf8", {Str("abc")}), Call("md5_string_utf8", {Str("")})},
         R"("900150983cd24fb0d6963f7d28e17f72","a9993e364706816aba3e25717850c26c9cd0d89d","d41d8cd98f00b204e9800998ecf8427e")"},
        {"digests of the 16-bit units",
         {Call("md5_string_unicode", {Str("abc")}), Call("md5_string_unicode", {Str("h\xC3\xA9 \xF0\x9F\x98\x80")}),
          Call("sha1_string_unicode", {Str("h\xC3\xA9 \xF0\x9F\x98\x80")})},
         R"("ce1473cf80c6b3fda8e3dfc006adc315","cd4157c0806df7131c6b783faf4af12d","bff429d6780982b0d63e0d2b8f47446828f444fb")"},
    });
}

TEST_F(PlatformProgram, FileDigestsReadTheSaveAreaBeforeTheBundle)
{
    save.Write("TestGame/both.txt", "file body\n");
    bundle.Write("both.txt", "the bundle's copy\n");
    bundle.Write("long.bin", std::string(5000, 'x'));
    EXPECT_EQ(Values({Call("md5_file", {Str("both.txt")}), Call("sha1_file", {Str("both.txt")}), Call("md5_file", {Str("long.bin")}),
                      Call("sha1_file", {Str("long.bin")}), Call("md5_file", {Str("missing.txt")})}),
              Report(R"("d315c128674114287c5f1aeed4309e2e","9a9cdc1cb21afd8ae39893ee53487ceef6a7607f",)"
                     R"("a6bb7bde3251ca2d810d32dadd9e8ae7","c068a1f54d77965b428a7969125313ce29abb93b","")"));
}

// 127 keys before the values: the last record, then none, then the record
// a delete freed.
TEST_F(PlatformProgram, VirtualKeysTakeFreeRecordsUntilTheTableIsFull)
{
    std::string fill;
    for (int i = 0; i < 127; ++i) fill += Do(Call("virtual_key_add", {Int(0), Int(0), Int(8), Int(8), Int(65)}));
    const Expr add = Call("virtual_key_add", {Int(0), Int(0), Int(8), Int(8), Int(65)});
    const std::string values = ThrowValues({add, add, Call("virtual_key_delete", {Int(5)}), Call("virtual_key_show", {Int(5)}), add});
    EXPECT_EQ(MessageOf(ReportOf(Run(fill + values))), Report("128,-1,undefined,undefined,5"));
}

// The cloud service is empty on this platform: the calls answer the id the
// next request takes (the HTTP request took 0), and no request takes it.
TEST_F(PlatformProgram, CloudCallsAnswerTheNextRequestIdWithoutTakingIt)
{
    save.Write("TestGame/slot.sav", "saved");
    const ProgramRun run = Run(ThrowValues({Call("http_get", {Str("http://127.0.0.1:9/")}), Call("cloud_synchronise", {}),
                                            Call("cloud_string_save", {Str("text"), Str("a description")}),
                                            Call("cloud_file_save", {Str("slot.sav"), Str("a description")}),
                                            Call("cloud_file_save", {Str("missing.sav"), Str("a description")})}));
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0,1,1,1,0"));
    EXPECT_NE(run.output.find("ERROR!!! :: Failed to open file: missing.sav\n"), std::string::npos) << run.output;
}

struct ErrorCase {
    const char* title;
    Expr call;
    std::string message;
};

TEST_F(PlatformProgram, BadArgumentsRaiseTheirErrors)
{
    const ErrorCase cases[] = {
        {"virtual key handle 0", Call("virtual_key_delete", {Int(0)}), "Illegal virtual key handle"},
        {"a virtual key handle past the table", Call("virtual_key_hide", {Int(129)}), "Illegal virtual key handle"},
        {"an unknown connection-attempt mode", Call("os_is_network_connected", {Int(4)}),
         "os_is_network_connected called with unsupported attempt_connection parameter (4)\n"},
        {"a cloud save of two numbers", Call("cloud_string_save", {Int(1), Int(2)}), "Illegal argument type"},
        {"a URL that is not text", Call("url_open", {Int(12)}), "Illegal argument type"},
        {"a negative game speed", Call("game_set_speed", {Int(-1), Int(0)}), "game_set_speed() - game time can't run backwards"},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(MessageOf(ReportOf(Run(Do(c.call)))), c.message) << c.title;
}

// In a network namespace of the test's own: loopback only, then a pair of
// virtual interfaces up with an address.
TEST_F(PlatformProgram, TheNetworkCountsAsConnectedWhileAnInterfaceBesideLoopbackIsUp)
{
    if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespaces here";
    const std::string veth = "PATH=$PATH:/sbin:/usr/sbin; ip link add v0 type veth peer name v1 && ip link set v0 up && ip link set v1 up && "
                             "ip addr add 10.9.9.9/24 dev v0 || exit 99; exec \"$@\"";
    const std::string values = ThrowValues({Call("os_is_network_connected", {}), Call("os_is_network_connected", {Int(0)}),
                                            Call("os_is_network_connected", {Int(3)})});
    EXPECT_EQ(MessageOf(ReportOf(Run(values, {}, {"unshare", "-rn"}))), Report("0,0,0"));
    const ProgramRun connected = Run(values, {}, {"unshare", "-rn", "sh", "-c", veth, "sh"});
    if (connected.exitCode == 99) GTEST_SKIP() << "no virtual interfaces here: " << connected.output;
    EXPECT_EQ(MessageOf(ReportOf(connected)), Report("1,1,1"));
}

// Web and mail links go to the opener as they are; a bare name that the
// save area or the bundle holds opens as a file URL of its absolute path.
TEST_F(PlatformProgram, UrlOpenHandsWebMailAndGameFileUrlsToTheOpener)
{
    save.Write("TestGame/notes.txt", "saved");
    bundle.Write("readme.txt", "bundled");
    EXPECT_EQ(Values({Call("url_open", {Str("https://example.com/a?b=1")}), Call("url_open", {Str("HTTP://example.com")}),
                      Call("url_open", {Str("mailto:someone@example.com")}), Call("url_open", {Str("notes.txt")}),
                      Call("url_open_ext", {Str("readme.txt"), Str("_blank")}),
                      Call("url_open_full", {Str("https://b.example"), Str("_blank"), Str("")})}),
              Report("0,0,0,0,0,0"));
    EXPECT_EQ(Opened(), "https://example.com/a?b=1\nHTTP://example.com\nmailto:someone@example.com\nfile:" + save.File("TestGame/notes.txt") +
                            "\nfile:" + bundle.File("readme.txt") + "\nhttps://b.example\n");
}

// Any other scheme could start whatever program the desktop binds to it.
TEST_F(PlatformProgram, UrlOpenRefusesOtherSchemesAndNamesOfNoFile)
{
    const char* const kUnsupported = "Requested URI protocol is not supported.";
    const char* const kNoFile = "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
    const ErrorCase cases[] = {
        {"script", Call("url_open", {Str("javascript:alert(1)")}), kUnsupported},
        {"a file URL of the script's own", Call("url_open", {Str("FILE:/etc/passwd")}), kUnsupported},
        {"file without a slash", Call("url_open", {Str("file:etc/passwd")}), kUnsupported},
        {"another network scheme", Call("url_open", {Str("ftp://example.com/x")}), kUnsupported},
        {"a custom handler", Call("url_open", {Str("steam://run/1")}), kUnsupported},
        {"a name of no file", Call("url_open", {Str("missing.txt")}), kNoFile},
        {"a drive-letter name of no file", Call("url_open", {Str("C:missing.txt")}), kNoFile},
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(MessageOf(ReportOf(Run(Do(c.call)))), c.message) << c.title;
    EXPECT_EQ(Opened(), "") << "nothing reached the opener";
}

size_t CountOf(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
}

TEST_F(PlatformProgram, EveryCallOfAWindows8OrUwpNameSaysItIsUnsupported)
{
    const ProgramRun run = Run(ThrowValues({Call("uwp_appbar_enable", {Bool(true)}), Call("uwp_livetile_tile_clear", {}),
                                            Call("uwp_appbar_enable", {Bool(false)}), Call("win8_share_url", {Str("x")})}));
    EXPECT_EQ(CountOf(run.output, "Windows UWP functionality not supported\n"), 3u) << run.output;
    EXPECT_EQ(CountOf(run.output, "Windows8 functionality not supported\n"), 1u) << run.output;
}

// The first line of the first machine-id file there is; "" when none.
std::string MachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
    }
    return "";
}

// The device id is the machine's hashed with the game's: stable for one
// game, different for another, never the machine id itself.
TEST_F(PlatformProgram, TheDeviceIdIsOwnToEachGame)
{
    const std::string machine = MachineId();
    if (machine.empty()) GTEST_SKIP() << "no machine id on this system";
    const Expr udid = Call("ds_map_find_value", {Call("os_get_info", {}), Str("udid")});
    datafile::GeneralChunk first;
    first.gameId = 1;
    datafile::GeneralChunk second;
    second.gameId = 2;
    const std::string a = Values({udid}, first);
    EXPECT_EQ(Values({udid}, first), a);
    EXPECT_NE(Values({udid}, second), a);
    const std::string id = a.substr(Report("").find("[ ") + 2, 42);
    EXPECT_TRUE(id.front() == '"' && id.back() == '"' && id.find_first_not_of("0123456789abcdef", 1) == 41) << a;
    EXPECT_EQ(a.find(machine), std::string::npos) << a;
}

// A 1280 x 720 client area, all of it the application surface's: the
// maximised GUI divides it by the scales. The window takes its size in the
// frame after the call.
TEST(PlatformWindow, AMaximisedGuiIsTheClientAreaOverItsScales)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 1280, 720);
    const std::string create = Store("n", Int(0)) + Do(Call("window_set_size", {Int(1280), Int(720)})) + "exit.i\n";
    const std::string measure = Do(Call("display_set_gui_maximise", {Real(4), Real(2)})) +
                                Print("gui", {Call("application_get_position", {}), Call("display_get_gui_width", {}), Call("display_get_gui_height", {})}) +
                                Do(Call("display_set_gui_size", {Int(800), Int(600)})) + Print("sized", {Call("display_get_gui_width", {})}) +
                                Do(Call("game_end", {}));
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                             "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf done\n" +
                             measure + "done: exit.i\n";
    AddOneObjectRoom(file, {create, "exit.i\n", step}, 1280, 720);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run =
        RunProgram("env", folder.Path(), {"XDG_DATA_HOME=" + folder.File("save"), QUARNEL_EXECUTABLE, "-game", folder.File("game.win")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("gui [ 0,0,1280,720 ] 320 360\nsized 800\n"), std::string::npos) << run.output;
}

// Release mode takes the bounds warning out of the grid access built-ins
// and leaving it brings the warning back.
TEST_F(PlatformProgram, ReleaseModeSwitchesTheGridAccessToItsUncheckedForm)
{
    const Expr grid = Global("g");
    const std::string code = Store("g", Call("ds_grid_create", {Int(2), Int(2)})) + Do(Call("ds_grid_get", {grid, Int(5), Int(0)})) +
                             Do(Call("qnl_release_mode", {Bool(true)})) + Do(Call("ds_grid_get", {grid, Int(6), Int(0)})) +
                             Do(Call("qnl_release_mode", {Bool(false)})) + Do(Call("ds_grid_get", {grid, Int(7), Int(0)}));
    const ProgramRun run = Run(code + ThrowValues({}));
    for (const char* line : {"index out of bounds reading [5,0]", "index out of bounds reading [7,0]"}) {
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("index out of bounds reading [6,0]"), std::string::npos) << run.output;
}

} // namespace programs_platform
