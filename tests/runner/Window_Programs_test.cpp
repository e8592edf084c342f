// The game's window as a player meets it, end to end: `quarnel` runs in a
// real window on a virtual display (Xvfb) and the test looks at it from
// outside (xdotool, xprop) and through the game's own captures: its size,
// place and title, its limits, a resize by the window manager, the cursor
// setting, the splash, Alt+Enter and the virtual keys drawn over the frame.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
    return value.code + "push.i " + std::to_string(equals) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + body + label + ":\n";
}

const Expr kFrame = Global("n");

// One more in the global.
std::string Increment(const std::string& name)
{
    return "push.g.v $" + name + "$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $" + name + "$ {imm=-5 noindex}\n";
}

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
    const std::string step = Increment("n") + If(kFrame, 3, Show(Str("ready")), "ready") + game.step + "exit.i\n";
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
    // What the window shows, read from the X server (xwd's dump of a
    // 32-bit true-colour window); empty when it cannot be read.
    Image Pixels() const
    {
        Image image;
        const std::string dump = X("xwd -silent -id " + Window());
        auto word = [&dump](size_t at) {
            return at + 4 > dump.size() ? 0u
                                        : uint32_t(uint8_t(dump[at])) << 24 | uint32_t(uint8_t(dump[at + 1])) << 16 |
                                              uint32_t(uint8_t(dump[at + 2])) << 8 | uint32_t(uint8_t(dump[at + 3]));
        };
        constexpr size_t kBitsPerPixel = 11 * 4, kBytesPerLine = 12 * 4, kColours = 19 * 4;
        const uint32_t headerSize = word(0), width = word(16), height = word(20), byteOrder = word(28);
        const uint32_t bytesPerLine = word(kBytesPerLine), pixels = headerSize + 12 * word(kColours);
        if (word(kBitsPerPixel) != 32 || byteOrder != 0 || pixels + size_t(bytesPerLine) * height > dump.size()) return image;
        image.width = int(width);
        image.height = int(height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                // Least significant byte first: blue, green, red.
                const char* p = dump.data() + pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
                image.rgba.insert(image.rgba.end(), {uint8_t(p[2]), uint8_t(p[1]), uint8_t(p[0]), 0xFF});
            }
        }
        return image;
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

// The 64 x 48 room, left half red over green; three frames after its window
// is 128 wide the step runs `atThird` and prints "resized".
WindowGame ResizedGame(uint32_t flags, const std::string& atThird)
{
    WindowGame game;
    game.windowFlags = flags;
    game.create = Store("m", Int(0));
    game.draw = HalvesDraw(64, 48);
    game.step = If(Call("window_get_width", {}), 128, Increment("m") + If(Global("m"), 3, atThird + Show(Str("resized")), "third"), "wide");
    return game;
}

// The room of 64 x 48, left half red over green, fills the window a window
// manager made 128 x 72: stretched, or with keep-aspect letterboxed into
// the middle 96 x 72 between black bars.
uint32_t Stretched(int x, int) { return x < 64 ? kRed : kGreen; }
uint32_t Letterboxed(int x, int)
{
    if (x < 16 || x >= 112) return kBlack;
    return x < 64 ? kRed : kGreen;
}

TEST(WindowProgram, AResizeByTheWindowManagerResizesThePictureToFillTheWindow)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const struct {
        uint32_t flags;
        uint32_t (*expected)(int, int);
    } cases[] = {{kFlagAllowResize, &Stretched}, {kFlagAllowResize | kFlagKeepAspect, &Letterboxed}};
    for (const auto& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        TempFolder folder;
        WriteGame(folder, ResizedGame(c.flags, Do(Call("screen_save_part", {Str("shot.png"), Int(0), Int(0), Int(128), Int(72)}))));
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        run.X("xdotool windowsize " + run.Window() + " 128 72");
        ASSERT_TRUE(run.WaitFor("resized\n")) << run.Run().Output();
        Image shot;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.Run().Output();
        ASSERT_EQ(shot.width, 128);
        ASSERT_EQ(shot.height, 72);
        EXPECT_EQ(Image_CountWrong(shot, c.expected), 0);
        const Image shown = run.Pixels();
        ASSERT_EQ(shown.width, 128);
        ASSERT_EQ(shown.height, 72);
        EXPECT_EQ(Image_CountWrong(shown, c.expected), 0);
    }
}

// A game the player may not resize keeps its picture's size when the window
// manager resizes the window anyway: the window shows it at its top-left
// corner.
TEST(WindowProgram, AWindowLargerThanItsPictureShowsItAtTheTopLeft)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    TempFolder folder;
    WriteGame(folder, ResizedGame(0, ""));
    WindowRun run(display, folder);
    ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
    run.X("xdotool windowsize " + run.Window() + " 128 72");
    ASSERT_TRUE(run.WaitFor("resized\n")) << run.Run().Output();
    const Image shown = run.Pixels();
    ASSERT_EQ(shown.width, 128);
    Image corner;
    corner.width = 64;
    corner.height = 48;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t pixel = shown.At(x, y);
            corner.rgba.insert(corner.rgba.end(), {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)});
        }
    EXPECT_EQ(Image_CountWrong(corner, [](int x, int) { return x < 32 ? kRed : kGreen; }), 0);
}

// The game's border and resize settings reach the window: a window the
// player may not resize has its size as both limits for the window manager
// (a borderless one has no frame to resize it by either); the border shows
// in window_get_showborder.
TEST(WindowProgram, TheGamesBorderAndResizeSettingsReachTheWindow)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const struct {
        uint32_t flags;
        bool fixedSize;
        std::string border;
    } cases[] = {
        {0, true, "1"},
        {kFlagBorderless, true, "0"},
        {kFlagAllowResize, false, "1"},
        {kFlagAllowResize | kFlagBorderless, true, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TempFolder folder;
        WindowGame game;
        game.windowFlags = c.flags;
        game.step = If(kFrame, 2, Show(Call("window_get_showborder", {})), "border");
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        const std::string hints = run.X("xprop -id " + run.Window() + " WM_NORMAL_HINTS");
        EXPECT_EQ(hints.find("program specified minimum size: 64 by 48\n") != std::string::npos, c.fixedSize) << hints;
        EXPECT_EQ(hints.find("program specified maximum size: 64 by 48\n") != std::string::npos, c.fixedSize) << hints;
        EXPECT_TRUE(LinesInOrder(run.Run().Output(), {c.border, "ready"})) << run.Run().Output();
    }
}

// The size limits reach the window manager as the window's size hints; a
// limit of 0 or below is none.
TEST(WindowProgram, SizeLimitsReachTheWindowManager)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const struct {
        int minWidth, minHeight, maxWidth, maxHeight;
        std::string minimum, maximum;
    } cases[] = {
        {40, 30, 300, 200, "minimum size: 40 by 30", "maximum size: 300 by 200"},
        {50, 0, -1, 0, "minimum size: 50 by 1", "maximum size: 32767 by 32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        TempFolder folder;
        WindowGame game;
        game.windowFlags = kFlagAllowResize;
        game.create = Do(Call("window_set_min_width", {Int(c.minWidth)})) + Do(Call("window_set_min_height", {Int(c.minHeight)})) +
                      Do(Call("window_set_max_width", {Int(c.maxWidth)})) + Do(Call("window_set_max_height", {Int(c.maxHeight)}));
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        const std::string hints = run.X("xprop -id " + run.Window() + " WM_NORMAL_HINTS");
        EXPECT_NE(hints.find("program specified " + c.minimum + "\n"), std::string::npos) << hints;
        EXPECT_NE(hints.find("program specified " + c.maximum + "\n"), std::string::npos) << hints;
    }
}

// The options' show-cursor flag decides the cursor a game starts with: the
// arrow (0) or none (-1); a number set later is kept either way.
TEST(WindowProgram, TheShowCursorOptionGivesTheStartingCursor)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const struct {
        uint64_t options;
        std::string cursor;
    } cases[] = {{0, "-1"}, {kOptionShowCursor, "0"}, {kOptionShowCursor | kOptionAltEnterToggles, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TempFolder folder;
        WindowGame game;
        game.optionFlags = c.options;
        game.create = Show(Call("window_get_cursor", {})) + Do(Call("window_set_cursor", {Int(-3)})) + Show(Call("window_get_cursor", {}));
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        EXPECT_TRUE(LinesInOrder(run.Run().Output(), {"About to startroom", c.cursor, "-3", "Entering main loop."})) << run.Run().Output();
    }
}

// A "splash.png" beside the data file is shown before the game starts,
// unless there are no frames at all ("-headless"); one that is no image
// shows nothing and the game starts all the same.
TEST(WindowProgram, ASplashBesideTheDataFileIsShownAtStart)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const std::vector<uint8_t> png = EncodeFlatPng(8, 4, kBlue);
    const std::string image(png.begin(), png.end());
    const struct {
        std::optional<std::string> splash;
        bool headless;
        bool shown;
    } cases[] = {{image, false, true}, {std::nullopt, false, false}, {image, true, false}, {"\x89PNG\r\n\x1a\nno image", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.splash.has_value()) + " " + std::to_string(c.headless));
        TempFolder folder;
        WindowGame game;
        game.step = If(kFrame, 3, Do(Call("game_end", {})), "end");
        WriteGame(folder, game);
        if (c.splash) folder.Write("splash.png", *c.splash);
        std::vector<std::string> options = {"-debugoutput", folder.File("debug.txt")};
        if (c.headless) options.push_back("-headless");
        WindowRun run(display, folder, options);
        if (c.shown && c.splash == image) {
            // Its frames hold it up for two seconds: the 8 x 4 image spans
            // the 64 x 48 window's width, 8 rows of black above and below.
            // A loaded machine may present it a while after the line, so
            // the window is read until it shows or the two seconds are
            // nearly over.
            ASSERT_TRUE(run.WaitFor("Splash!\n")) << run.Run().Output();
            const auto splashed = [](int, int y) { return y >= 8 && y < 40 ? kBlue : kBlack; };
            const auto until = std::chrono::steady_clock::now() + 1800ms;
            Image shown = run.Pixels();
            while (!Image_Matches(shown, 64, splashed) && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(100ms);
                shown = run.Pixels();
            }
            ASSERT_EQ(shown.width, 64) << run.Run().Output();
            EXPECT_EQ(Image_CountWrong(shown, splashed), 0);
        }
        const std::optional<int> status = run.Run().WaitFor(60s);
        ASSERT_TRUE(status.has_value()) << run.Run().Output();
        EXPECT_EQ(child_process::ExitCodeOf(*status), 0) << run.Run().Output();
        const std::string output = run.Run().Output();
        EXPECT_EQ(output.find("Splash!\n") != std::string::npos, c.shown) << output;
        EXPECT_NE(output.find("Start Frame\n"), std::string::npos) << output;
    }
}

// Alt+Enter switches to full screen where the options allow it; two frames
// after the key that follows it the game shows what it saw. (Without a
// window manager the virtual display keeps the window's size either way.)
TEST(WindowProgram, AltEnterSwitchesFullScreenWhereTheOptionsAllowIt)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    constexpr int kKeyX = 88;
    const struct {
        uint64_t options;
        std::string fullScreen;
    } cases[] = {{kOptionAltEnterToggles, "1"}, {0, "0"}, {kOptionShowCursor, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        TempFolder folder;
        WindowGame game;
        game.optionFlags = c.options;
        // $x$ steps 1, 2, 3 from the key's frame on; at 3 the game shows.
        game.create = Store("x", Int(0));
        game.step = If(Call("keyboard_check_pressed", {Int(kKeyX)}), 1, Store("x", Int(1)), "x") +
                    If(Global("x"), 3, Show(Call("window_get_fullscreen", {})) + Show(Str("shown")) + Store("x", Int(4)), "three") +
                    If(Global("x"), 2, Store("x", Int(3)), "two") + If(Global("x"), 1, Store("x", Int(2)), "one");
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        run.X("xdotool windowfocus --sync " + run.Window() + " key alt+Return x");
        ASSERT_TRUE(run.WaitFor("shown\n")) << run.Run().Output();
        EXPECT_TRUE(LinesInOrder(run.Run().Output(), {"ready", c.fullScreen, "shown"})) << run.Run().Output();
    }
}

// Moves the display's input focus to the window, then away from it (to the
// root), watching what the window asks of a window manager meanwhile: a
// minimise is a WM_CHANGE_STATE message to the root window.
std::string FocusInAndOut(const WindowRun& run)
{
    const std::string root = run.X("xwininfo -root | awk '/Window id/ {print $4}'");
    return run.X("sh -c '(timeout 4 xev -root -event substructure &) ; sleep 1; xdotool windowfocus --sync " + run.Window() +
                 "; sleep 1; xdotool windowfocus " + root.substr(0, root.find('\n')) + "; sleep 2'");
}

// A game in full screen is minimised when the player switches to another
// window, unless its full screen is the borderless kind; a windowed game
// stays as it is.
TEST(WindowProgram, LosingTheFocusMinimisesAFullScreenGame)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    constexpr uint32_t kFlagStartFullScreen = 1u << 0;
    const struct {
        const char* name;
        uint32_t windowFlags;
        std::string create;
        bool minimised;
    } cases[] = {
        {"full screen", kFlagStartFullScreen, "", true},
        {"windowed", 0, "", false},
        {"borderless full screen", 0,
         Do(Call("window_enable_borderless_fullscreen", {Int(1)})) + Do(Call("window_set_fullscreen", {Int(1)})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WindowGame game;
        game.windowFlags = c.windowFlags;
        game.create = c.create;
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        const std::string events = FocusInAndOut(run);
        EXPECT_EQ(events.find("WM_CHANGE_STATE") != std::string::npos, c.minimised) << events;
    }
}

// A game that should be full screen but whose display is not (here: it
// left borderless full screen for the ordinary kind, which the display has
// not switched to) retries the switch when it is activated again.
TEST(WindowProgram, ActivationRetriesAFullScreenTheDisplayIsNotIn)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    const struct {
        const char* name;
        std::string create;
        bool retried;
    } cases[] = {
        {"borderless left while full screen",
         Do(Call("window_enable_borderless_fullscreen", {Int(1)})) + Do(Call("window_set_fullscreen", {Int(1)})), true},
        {"borderless full screen", Do(Call("window_enable_borderless_fullscreen", {Int(1)})) + Do(Call("window_set_fullscreen", {Int(1)})),
         false},
        {"windowed", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WindowGame game;
        game.create = Do(Call("debug_event", {Str("DebugActivation")})) + c.create;
        // Borderless full screen is switched off once the display is in it.
        if (c.retried) game.step = If(kFrame, 2, Do(Call("window_enable_borderless_fullscreen", {Int(0)})), "leave");
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        FocusInAndOut(run);
        run.X("xdotool windowfocus --sync " + run.Window());
        std::this_thread::sleep_for(1s);
        const std::string line = "Trying to reset display as we're not in fullscreen but should be";
        EXPECT_EQ(run.Run().Output().find(line) != std::string::npos, c.retried) << run.Run().Output();
    }
}

// A live wallpaper covers the monitor the "-monitor" option chooses (the
// primary one for "main" or a number past the list), whatever size the game
// asks for, without a frame, and lies on the desktop beneath other windows;
// the game cannot move it off its monitor.
TEST(WindowProgram, ALiveWallpaperCoversItsMonitorOnTheDesktop)
{
    const VirtualDisplay display("800x600x24");
    NEED_DISPLAY(display);
    const struct {
        std::vector<std::string> options;
        int x, y, width, height;
        bool desktop;
    } cases[] = {
        {{"-wallpaper"}, 0, 0, 800, 600, true},
        {{"-wallpaper", "-monitor", "7"}, 0, 0, 800, 600, true},
        {{"-wallpaper", "-monitor", "span"}, 0, 0, 800, 600, true},
        {{}, 100, 90, 64, 48, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "windowed" : c.options.back());
        TempFolder folder;
        WindowGame game;
        game.create = Do(Call("window_set_position", {Int(100), Int(90)}));
        WriteGame(folder, game);
        WindowRun run(display, folder, c.options);
        ASSERT_TRUE(run.WaitFor("ready\n")) << run.Run().Output();
        const auto geometry = run.Geometry();
        EXPECT_EQ(geometry.at("X"), c.x);
        EXPECT_EQ(geometry.at("Y"), c.y);
        EXPECT_EQ(geometry.at("WIDTH"), c.width);
        EXPECT_EQ(geometry.at("HEIGHT"), c.height);
        EXPECT_EQ(run.X("xprop -id " + run.Window() + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DESKTOP") != std::string::npos,
                  c.desktop);
    }
}

// A shown virtual key is drawn over the frame as an opaque white rectangle;
// one not shown is not drawn.
TEST(WindowProgram, ShownVirtualKeysAreDrawnOverTheFrame)
{
    const VirtualDisplay display;
    NEED_DISPLAY(display);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        TempFolder folder;
        WindowGame game;
        game.create = Store("k", Call("virtual_key_add", {Int(8), Int(8), Int(16), Int(16), Int(65)}));
        if (shown) game.create += Do(Call("virtual_key_show", {Global("k")}));
        game.step = If(kFrame, 4, Do(Call("screen_save", {Str("shot.png")})) + Show(Str("saved")), "save");
        WriteGame(folder, game);
        WindowRun run(display, folder);
        ASSERT_TRUE(run.WaitFor("saved\n")) << run.Run().Output();
        Image shot;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.Run().Output();
        ASSERT_EQ(shot.width, 64);
        EXPECT_EQ(Image_CountWrong(shot, [shown](int x, int y) { return shown && x >= 8 && x < 24 && y >= 8 && y < 24 ? kWhite : kBlack; }), 0);
    }
}

// Sprite 0: four 1 x 1 frames, red, green, blue and white.
void AddColourFrames(datafile::DataFile& file)
{
    std::vector<datafile::PageEntryRecord> frames(4);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].sourceX = int16_t(i);
        frames[i].boundingWidth = frames[i].boundingHeight = 1;
    }
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, frames);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(4, 1, {kRed, kGreen, kBlue, kWhite}), 4, 1, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_frames";
    sprite.frames = {0, 1, 2, 3};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
}

// The cursor sprite plays its frames, one per frame drawn: the pixel under
// the mouse (at the window's corner) steps through them.
TEST(CursorSpriteProgram, PlaysOneSubimagePerFrame)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 16, 16);
    AddColourFrames(file);
    const std::string create = Store("n", Int(0)) + Int(0).code + "pop.v.v $cursor_sprite$ {imm=-6 noindex}\n";
    AddOneObjectRoom(file, {create + "exit.i\n", "exit.i\n", ShotsThenEndStep({{3, "a.png"}, {4, "b.png"}, {5, "c.png"}}, 6)}, 16, 16);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const uint32_t order[] = {kRed, kGreen, kBlue, kWhite};
    std::vector<int> frames;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        Image shot;
        ASSERT_TRUE(ReadPng(folder.File(std::string("save/TestGame/") + name), &shot)) << run.output;
        const uint32_t corner = shot.At(0, 0);
        const int frame = int(std::find(std::begin(order), std::end(order), corner) - std::begin(order));
        ASSERT_LT(frame, 4) << name << std::hex << corner;
        frames.push_back(frame);
    }
    EXPECT_EQ(frames[1], (frames[0] + 1) % 4);
    EXPECT_EQ(frames[2], (frames[0] + 2) % 4);
}

} // namespace window_programs
