// The game's window as a player meets it, end to end: `quarnel` runs in a
// real window on a virtual display (Xvfb) and the test looks at it from
// outside (xdotool, xprop) and through the game's own captures: its size,
// place and title, its limits, a resize by the window manager, the cursor
// setting, the splash, Alt+Enter and the virtual keys drawn over the frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngEncode.h"
#include "common/PngImage.h"
#include "option/Option_Main.h"
#include "runner/ChildProcess.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace window_programs {

using child_process::ChildRun;
using child_process::VirtualDisplay;
using namespace std::chrono_literals;

// The window and info flags of the general settings that the window reads.
constexpr uint32_t kFlagKeepAspect = 1u << 4;
constexpr uint32_t kFlagBorderless = 1u << 5;
constexpr uint32_t kFlagAllowResize = 1u << 6;

// value == equals runs the body; the label names the jump past it.
std::string If(const Expr& value, int equals, const std::string& body, const std::string& label)
{
    return value.code + "push.i " + std::to_string(equals) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + body + label + ": ";
}

const Expr kFrame = Global("n");

std::string CountFrame() { return "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"; }

// A room of width x height: its left half red (the block sprite
// stretched) over green.
std::string HalvesDraw(int width, int height)
{
    return Do(Call("draw_clear", {Int(0x00FF00)})) + Do(Call("draw_sprite_stretched", {Int(0), Int(0), Int(0), Int(0), Int(width / 2), Int(height)}));
}

struct WindowGame {
    int32_t width = 64;
    int32_t height = 48;
    uint32_t windowFlags = 0;
    uint64_t optionFlags = 0;
    std::string displayName;
    std::string create;
    std::string draw;
    std::string step;
};

void WriteGame(const TempFolder& folder, const WindowGame& game)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = uint32_t(game.width);
    general.windowHeight = uint32_t(game.height);
    general.windowFlags = game.windowFlags;
    general.displayName = game.displayName;
    general.roomOrder = {0};
    datafile::OptionChunk options;
    options.flags = game.optionFlags;
    AddMinimalGame(file, general, options);
    AddBlockSprite(file, kRed);
    const std::string step = CountFrame() + If(kFrame, 3, Show(Str("ready")), "ready") + game.step + "exit.i\n";
    AddOneObjectRoom(file, {Store("n", Int(0)) + game.create + "exit.i\n", game.draw + "exit.i\n", step}, game.width, game.height);
    file.WriteTo(folder.File("game.win"));
}

// What a command printed on its standard output.
std::string Command(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The game in a window of the display, until the test is done with it.
class WindowRun {
public:
    WindowRun(const VirtualDisplay& display, const TempFolder& folder, const std::vector<std::string>& options = {})
        : m_display(display),
          m_run(folder, WithNoAudio(options), {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}, {"XDG_DATA_HOME", folder.File("save")}})
    {
    }
    ~WindowRun()
    {
        m_run.Signal(SIGTERM);
        m_run.WaitFor(5s);
    }
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    ChildRun& Run() { return m_run; }
    bool WaitFor(const std::string& text) { return m_run.WaitForOutput(text, 30s); }
    std::string X(const std::string& command) const { return Command("DISPLAY=" + m_display.Name() + " " + command + " 2>/dev/null"); }
    // The game's window: the one window of the display that has a name.
    std::string Window() const
    {
        std::istringstream lines(X("xdotool search --class quarnel"));
        std::string id;
        std::getline(lines, id);
        return id;
    }
    // X, Y, WIDTH and HEIGHT of the window.
    std::map<std::string, int> Geometry() const
    {
        std::map<std::string, int> values;
        std::istringstream lines(X("xdotool getwindowgeometry --shell " + Window()));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        return values;
    }

private:
    static std::vector<std::string> WithNoAudio(std::vector<std::string> options)
    {
        options.insert(options.begin(), "-noaudio");
        return options;
    }
    const VirtualDisplay& m_display;
    ChildRun m_run;
};

#define NEED_DISPLAY(display)                                                                                                             \
    if ((display).Name().empty()) GTEST_SKIP() << "no Xvfb on this machine: the window needs a display"

TEST(WindowProgram, OpensAtTheGamesSizeCentredOnTheScreenWithTheDisplayNameAsItsTitle)
{
    const VirtualDisplay display("1920x1080x24");
    NEED_DISPLAY(display);
    const struct {
        int width, height;
        uint32_t flags;
        std::string displayName;
        int x, y, clientWidth, clientHeight;
        std::string title;
    } cases[] = {
        {800, 600, 0, "Window Test", 560, 240, 800, 600, "Window Test"},
        {1920, 1080, 0, "", 0, 0, 1920, 1080, "Made with Quarnel"},
        // Larger than the screen: the overlong side is clipped, and with
        // keep-aspect the other side shrinks in proportion.
        {2400, 1200, 0, "Wide", 0, 0, 1920, 1080, "Wide"},
        {2400, 1200, kFlagKeepAspect, "Wide", 0, 60, 1920, 960, "Wide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " flags " + std::to_string(c.flags));
        TempFolder folder;
        WriteGame(folder, {c.width, c.height, c.flags, 0, c.displayName, Show(Call("window_get_caption", {})), "",
                           If(kFrame, 2, Show(Call("window_get_width", {})) + Show(Call("window_get_height", {})), "sizes")});
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        const std::map<std::string, int> geometry = run.Geometry();
        EXPECT_EQ(geometry.at("X"), c.x);
        EXPECT_EQ(geometry.at("Y"), c.y);
        EXPECT_EQ(geometry.at("WIDTH"), c.clientWidth);
        EXPECT_EQ(geometry.at("HEIGHT"), c.clientHeight);
        EXPECT_EQ(run.X("xdotool getwindowname " + run.Window()), c.title + "\n");
        EXPECT_TRUE(LinesInOrder(run.Run().Output(), {c.title, std::to_string(c.clientWidth), std::to_string(c.clientHeight), "ready"}))
            << run.Run().Output();
    }
}

} // namespace window_programs
