// Live wallpapers end to end through the built `quarnel -wallpaper`: the
// game declares its settings and subscriptions, and a companion of the test
// on 127.0.0.1:38183 answers over the link (a 32-bit count, then JSON).
#include <poll.h>

#include <json-c/json.h>

#include <regex>

#include "runner/ChildProcess.h"
#include "runner/CompanionPortLock.h"
#include "runner/NetGames.h"

namespace programs_network {

namespace {

constexpr int kCompanionPort = 38183;

Expr Builtin(const char* name) { return {std::string("push.v $") + name + "$ {imm=-6 noindex}\n"}; }
Expr Json(const Expr& value) { return Call("json_stringify", {value}); }

// Whether two JSON texts hold the same value (struct members come in no
// fixed order).
testing::AssertionResult SameJson(const std::string& actual, const std::string& expected)
{
    json_object* a = json_tokener_parse(actual.c_str());
    json_object* b = json_tokener_parse(expected.c_str());
    const bool same = a != nullptr && b != nullptr && json_object_equal(a, b);
    json_object_put(a);
    json_object_put(b);
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << "\nis not\n" << expected;
}

// One message as the link frames it.
std::string Framed(const std::string& text)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((text.size() >> (8 * i)) & 0xFF);
    return bytes + text;
}

// The companion's end: reads framed messages from the game.
class Companion {
public:
    explicit Companion(int handle) : m_handle(handle) {}
    ~Companion() { close(m_handle); }
    void Send(const std::string& bytes) { send(m_handle, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The next message's text, "" when none came within the wait.
    std::string Next(int waitMs = 15000)
    {
        const std::string count = Take(4, waitMs);
        if (count.size() < 4) return "";
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= uint32_t(uint8_t(count[size_t(i)])) << (8 * i);
        return Take(size, waitMs);
    }
    std::string Take(size_t size, int waitMs)
    {
        std::string bytes;
        char chunk[4096];
        while (bytes.size() < size) {
            pollfd entry{m_handle, POLLIN, 0};
            if (poll(&entry, 1, waitMs) <= 0) break;
            const ssize_t n = recv(m_handle, chunk, std::min(sizeof chunk, size - bytes.size()), 0);
            if (n <= 0) break;
            bytes.append(chunk, size_t(n));
        }
        return bytes;
    }

private:
    int m_handle;
};

// The companion's port, bound but not yet listening (connects are refused);
// -1 when another program has it. The games the test starts must not
// inherit it, or the port would stay held after the test.
int BindCompanionPort()
{
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = Loopback(kCompanionPort);
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

const char kDefinition[] = R"([{"type":"section","name":"look","children":[{"name":"bright","value":true},{"name":"tint","value":"red"}]},)"
                           R"({"name":"speed","value":2.5},{"label":"ignored"}])";

} // namespace

// The companion's port is shared by every wallpaper, so one test holds it
// for all the link's cases: first nobody listens, then the companion does.
TEST_F(ProgramsNetwork, WallpaperTalksToItsCompanion)
{
    const CompanionPortLock lock;
    const int port = BindCompanionPort();
    if (port < 0) GTEST_SKIP() << "port 38183 is taken";
    {
        // Without a companion the ping fails after 10 s; the game goes on.
        // It ends 4 s later, so that a step held up on a loaded machine
        // still tries the ping first.
        NetGame alone;
        alone.step = IfEquals(Global("frames"), 1, Print("running", {})) +
                     Builtin("current_time").code + "push.i 14000\nset.i.v {cmp=gt}\nbf waiting\n" + End() + "waiting: ";
        alone.endFrame = 6000;
        const ProgramRun run = Run("alone", alone, {"-wallpaper"});
        EXPECT_EQ(run.exitCode, 0) << run.output << Errors("alone");
        EXPECT_TRUE(LinesInOrder(run.output, {"Connecting to localhost:38183...", "running",
                                              "Error sending packet. Error code: -1!"}))
            << run.output;
    }
    ASSERT_EQ(listen(port, 1), 0);
    NetGame game;
    game.create = Do(Call("wallpaper_set_config", {Call("json_parse", {Str(kDefinition)})})) +
                  Do(Call("wallpaper_set_subscriptions", {Array({Str("desktop_mouse"), Str("weather")})})) +
                  Do(Call("wallpaper_set_subscriptions", {Array({})})) + Do(Call("wallpaper_set_subscriptions", {Array({Str("desktop_mouse")})}));
    game.others = {{79, Print("config", {Json(Builtin("wallpaper_config"))})},
                   {81, Print("data", {Json(Builtin("wallpaper_subscription_data"))}) +
                            IfEquals(Call("variable_struct_get", {Builtin("wallpaper_subscription_data"), Str("last")}), 1, End())}};
    // The exchange takes about 25 s; the frame limit leaves room for a
    // loaded machine's slower steps.
    game.endFrame = 6000;
    std::future<ProgramRun> run = Start("game", game, {"-wallpaper"});
    const int handle = accept(port, nullptr, nullptr);
    ASSERT_GE(handle, 0);
    Companion companion(handle);
    // What the game says unasked, then after "connected".
    std::vector<std::string> early;
    for (int i = 0; i < 5; ++i) early.push_back(companion.Next());
    companion.Send(Framed(R"({"type":"connected"})"));
    std::vector<std::string> answer;
    for (int i = 0; i < 3; ++i) answer.push_back(companion.Next());
    const std::string ping = companion.Take(20, 15000);
    // A change; a message that is no JSON and one that is no object (both
    // dropped); two in one write; one whose second half comes later.
    companion.Send(Framed(R"({"type":"config_update","value":{"speed":9}})") + Framed(R"({"type":"config_update","value":5})") +
                   Framed(R"({"type":"config_reset"})"));
    // The reset sends the settings the game declared.
    const std::string reset = companion.Next();
    companion.Send(Framed("not json {") + Framed("[1,2]"));
    companion.Send(Framed(R"({"type":"subscription_data","value":{"n":1}})") + Framed(R"({"type":"unknown"})"));
    const std::string split = Framed(R"({"type":"subscription_data","value":{"pad":"....................................................."}})");
    companion.Send(split.substr(0, 50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    companion.Send(split.substr(50) + Framed(R"({"type":"subscription_data","value":{"n":3}})"));
    // A count past 16 MiB ends the link, not the game: the next ping time
    // connects again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    companion.Send(std::string("\xff\xff\xff\xff{", 5));
    const std::string afterOversize = companion.Take(1, 5000);
    pollfd waiting{port, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 30000), 1);
    Companion again(accept(port, nullptr, nullptr));
    EXPECT_EQ(again.Take(20, 5000), Framed(R"({"type": "ping"})"));
    again.Send(Framed(R"({"type":"subscription_data","value":{"last":1}})"));
    const ProgramRun done = run.get();
    close(port);

    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("game");
    EXPECT_EQ(done.output.find("frame limit"), std::string::npos) << done.output;
    const std::string definition = R"({"type":"config_definition","value":)" + std::string(kDefinition) + "}";
    const std::string values = R"({"look":{"bright":1.0,"tint":"red"},"speed":2.5})";
    const std::string config = R"({"type":"config","value":)" + values + "}";
    const auto subscriptions = [](const std::string& names) {
        return R"({"type":"subscriptions","value":{"subscriber":"win_runner","subscriptions":[)" + names + "]}}";
    };
    const std::vector<std::string> expectedEarly = {definition, config, subscriptions(R"("desktop_mouse","weather")"), subscriptions(""),
                                                    subscriptions(R"("desktop_mouse")")};
    ASSERT_EQ(early.size(), expectedEarly.size());
    for (size_t i = 0; i < early.size(); ++i) EXPECT_TRUE(SameJson(early[i], expectedEarly[i])) << "message " << i;
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_TRUE(SameJson(answer[0], definition));
    EXPECT_TRUE(SameJson(answer[1], config));
    EXPECT_TRUE(SameJson(answer[2], expectedEarly[4]));
    EXPECT_EQ(ping, Framed(R"({"type": "ping"})"));
    // The hook is turned off by [] and on again.
    EXPECT_TRUE(LinesInOrder(done.output, {"#######!!!!!####### Hooking Mouse Input", "#######!!!!!####### Hooking Mouse Input"})) << done.output;
    std::smatch first;
    ASSERT_TRUE(std::regex_search(done.output, first, std::regex("\nconfig (.*)\n"))) << done.output;
    EXPECT_TRUE(SameJson(first[1], values));
    EXPECT_TRUE(SameJson(reset, config));
    EXPECT_EQ(afterOversize, "");
    EXPECT_TRUE(LinesInOrder(done.output, {"data {\"n\":3.0}", "NetworkManager::Process, a message of 4294967295 bytes is more than 16777216: closing the link.",
                                           "Connecting to localhost:38183...", "data {\"last\":1.0}"}))
        << done.output;
    EXPECT_TRUE(StartsInOrder(done.output, {"config {\"speed\":9.0}", "Error in LiveWallpaper config update. Expected object as argument.", "config {",
                                           "JSON parse error of packet.", "Unsupported structure of packet.",
                                           "data {\"n\":1.0}", "data {\"pad\":\"" + std::string(53, '.') + "\"}", "data {\"n\":3.0}"}))
        << done.output;
}

// A description at fault is reported where it is met, and the definition
// then fails as a whole; a definition that is no array fails at once.
TEST_F(ProgramsNetwork, WallpaperConfigurationsAreChecked)
{
    const std::string parsing = "Error parsing LiveWallpaper initial config.";
    struct Case {
        const char* title;
        const char* definition;
        std::string fault; // reported on the way, "" for none
        std::string message;
    };
    const Case cases[] = {
        {"an array value", R"([{"name":"list","value":[1,2]}])", "Error in LiveWallpaper config definition. Unsupported value of property 'list' of kind '2'.",
         parsing},
        {"children that are no array", R"([{"type":"section","name":"s","children":5}])",
         "Error in LiveWallpaper config definition. Expected array in children property in section.", parsing},
        {"a member that is no struct, in a section", R"([{"type":"section","name":"s","children":[3]}])",
         "Error in LiveWallpaper config definition. Array members should be objects.", parsing},
        {"no array", R"({"name":"x"})", "", "Error in LiveWallpaper config definition. Expected array."},
    };
    for (const Case& c : cases) {
        NetGame game;
        // The first definition stays when the second fails.
        game.create = Do(Call("wallpaper_set_config", {Call("json_parse", {Str(R"([{"name":"kept","value":1}])")})})) +
                      Print("before", {Json(Builtin("wallpaper_config"))}) + Do(Call("wallpaper_set_config", {Call("json_parse", {Str(c.definition)})})) +
                      Print("after", {});
        game.others = {{79, Print("changed", {})}};
        const ProgramRun run = Run("game", game, {"-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"changed", "before {\"kept\":1.0}"})) << c.title << "\n" << run.output;
        EXPECT_EQ(run.output.find("after"), std::string::npos) << c.title << "\n" << run.output;
        if (!c.fault.empty()) {
            EXPECT_NE(run.output.find(c.fault), std::string::npos) << c.title << "\n" << run.output;
        }
        EXPECT_NE(Errors("game").find("\"message\":\"" + c.message + "\""), std::string::npos) << c.title << "\n" << Errors("game");
    }
    // Outside a wallpaper the subscriptions change nothing (no hook), and
    // reading their data fails.
    NetGame game;
    game.create = Do(Call("wallpaper_set_subscriptions", {Array({Str("desktop_mouse")})})) + Print("subscribed", {}) +
                  Store("d", Builtin("wallpaper_subscription_data")) + Print("data", {Global("d")});
    const ProgramRun run = Run("game", game, {"-headless"});
    EXPECT_EQ(run.output.find("Hooking Mouse Input"), std::string::npos) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"subscribed"})) << run.output;
    EXPECT_EQ(run.output.find("\ndata"), std::string::npos) << run.output;
}

// A game of one width x height room whose step prints "step n" and ends the
// game at step `end`, in the folder's game.win.
void WriteCountingGame(const TempFolder& folder, int32_t width, int32_t height, int end)
{
    datafile::DataFile file;
    AddOneRoomGame(file, width, height);
    const std::string step = Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) + Print("step", {Global("n")}) + IfEquals(Global("n"), end, End());
    AddEventObjectRoom(file, {{0, 0, Store("n", Int(0)) + "exit.i\n"}, {3, 0, step + "exit.i\n"}}, width, height);
    file.WriteTo(folder.File("game.win"));
}

// The number of the last "step n" line of an output.
int LastStep(const std::string& output)
{
    int last = 0;
    for (const std::string& line : Lines(output))
        if (line.rfind("step ", 0) == 0) last = std::atoi(line.c_str() + 5);
    return last;
}

// A live wallpaper runs no frame body while other windows cover it: it
// finds out within 60 frames and looks again every 10. Another game's
// window over the whole screen holds it while that game runs its 240
// steps; once that window is gone it goes on to its own end.
TEST(WallpaperProgram, ACoveredWallpaperRunsNoStepsUntilItIsUncovered)
{
    const child_process::VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb on this machine: covering needs a display";
    const CompanionPortLock lock;
    const std::vector<child_process::Setting> settings = {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}};
    TempFolder wallpaperFolder, coverFolder;
    WriteCountingGame(wallpaperFolder, 64, 64, 400);
    WriteCountingGame(coverFolder, 800, 600, 240);
    child_process::ChildRun wallpaper(wallpaperFolder, {"-wallpaper", "-noaudio"}, settings);
    ASSERT_TRUE(wallpaper.WaitForOutput("step 20\n", std::chrono::seconds(30))) << wallpaper.Output() << wallpaper.Errors();
    child_process::ChildRun cover(coverFolder, {"-noaudio"}, settings);
    ASSERT_TRUE(cover.WaitForOutput("step 1\n", std::chrono::seconds(30))) << cover.Output() << cover.Errors();
    const int before = LastStep(wallpaper.Output());
    ASSERT_TRUE(cover.WaitFor(std::chrono::seconds(60)).has_value()) << cover.Output();
    const int during = LastStep(wallpaper.Output()) - before;
    // Uncovered it would have gone on at the other game's pace, 240 steps.
    EXPECT_LT(during, 120) << wallpaper.Output();
    const std::optional<int> status = wallpaper.WaitFor(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the wallpaper never went on: " << wallpaper.Output();
    EXPECT_EQ(child_process::ExitCodeOf(*status), 0) << wallpaper.Output() << wallpaper.Errors();
    EXPECT_EQ(LastStep(wallpaper.Output()), 400);
}

} // namespace programs_network
