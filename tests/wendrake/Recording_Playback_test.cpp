// The recording of tests/wendrake/menu_to_first_level.txt played through
// wendrake's turn in this process on the generated data file, the engine
// clock moved one frame per frame: from the opening through the menu and
// the first level into the cave, and out through the pause menu.
// Screenshots at listed frames match the references in
// tests/wendrake/references (downscaled 4 x 4, a per-channel tolerance, a
// small share of pixels allowed off), two runs give identical pictures, and
// the same recording run by the wendrake program ends the game cleanly. A failure writes the actual picture and the
// difference into the test's working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "wendrake/Turn.h"

namespace recording_playback {

constexpr int32_t kOpening = 11, kMenu = 12, kFirstLevel = 0, kCave = 1;

// A box of the downscaled picture where no pixel may be off: a label whose
// text must read as in its reference, too small for the overall share.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct Shot {
    int32_t frame;
    const char* what; // the reference's name
    Box exact = {};
};
constexpr Shot kShots[] = {
    {40, "opening"},
    {75, "ink"},
    {110, "menu_exit", {30, 180, 104, 204}},
    {260, "menu_volume", {264, 104, 344, 128}},
    {415, "menu_start", {348, 148, 452, 172}},
    {445, "cinema_bokeh"},
    {600, "run"},
    {660, "jumps"},
    {775, "attack"},
    {790, "hint"},
    {850, "pit"},
    {1000, "step"},
    {1185, "checkpoint"},
    {1350, "cave_entrance"},
    {1420, "pattern_wave"},
    {1620, "cave"},
    {1656, "pause"},
    {1666, "exit_confirm"},
};
// The recording ends the game near frame 1675 (of its 1,704 frames); a play
// still going here did not leave through the pause menu.
constexpr int32_t kLastFrame = 1850;
constexpr int kScale = 4;
constexpr int kTolerance = 24;        // per channel, of 255
constexpr double kAllowedShare = 0.01; // of the downscaled pixels

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ShotName(const Shot& shot) { return "recording_" + std::to_string(shot.frame) + "_" + shot.what + ".png"; }

// Writes the data file and the recording into the folder by the generator
// program: its shaders need a GL context of their own, which no child of
// this process could use after a fork.
void Prepare(const TempFolder& folder)
{
    const ProgramRun data = RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), {"data.win"});
    ASSERT_EQ(data.exitCode, 0) << data.output;
    const ProgramRun recording =
        RunProgram(WENDRAKE_GEN_EXECUTABLE, folder.Path(), {"-playback", WENDRAKE_SCRIPTS_DIR "/menu_to_first_level.txt", "input.rec"});
    ASSERT_EQ(recording.exitCode, 0) << recording.output;
}

// Plays the recording in a child process of its own (a turn's state does
// not all reset for a second turn in one process), saving the shots and a
// line "FRAME ROOM" wherever the room changes into rooms.txt.
void PlayHere(const TempFolder& folder)
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    std::ofstream rooms(folder.File("rooms.txt"));
    int32_t room = -1;
    bool cut = false;
    const bool started = wendrakegen::Turn_Run("-game \"" + folder.File("data.win") + "\" -noaudio -playback \"" + folder.File("input.rec") + "\"",
                                               true, [&](int32_t frame) {
                                                   for (const Shot& shot : kShots)
                                                       if (frame == shot.frame) wendrakegen::Turn_SaveScreen(ShotName(shot));
                                                   if (wendrakegen::Turn_Room() != room) rooms << frame << " " << wendrakegen::Turn_Room() << std::endl;
                                                   room = wendrakegen::Turn_Room();
                                                   cut = frame >= kLastFrame;
                                                   return !cut;
                                               });
    if (!cut) rooms << "ended\n";
    rooms.close();
    std::_Exit(started ? 0 : 1);
}

// The folder the run saved its shots in.
std::string Play(const TempFolder& folder)
{
    Prepare(folder);
    const pid_t child = fork();
    if (child == 0) PlayHere(folder);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the play did not start";
    return folder.File("save/Wendrake");
}

Image Downscaled(const Image& image)
{
    Image small;
    small.width = image.width / kScale;
    small.height = image.height / kScale;
    small.rgba.resize(size_t(small.width * small.height) * 4);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < kScale; ++dy)
                    for (int dx = 0; dx < kScale; ++dx) sum += image.rgba[size_t(((y * kScale + dy) * image.width + x * kScale + dx) * 4 + c)];
                small.rgba[size_t((y * small.width + x) * 4 + c)] = uint8_t(sum / (kScale * kScale));
            }
    return small;
}

// The pixels off by more than the tolerance, marked red in the difference.
int CountOff(const Image& actual, const Image& reference, Image* difference)
{
    difference->width = actual.width;
    difference->height = actual.height;
    difference->rgba.assign(size_t(actual.width * actual.height) * 4, 0);
    int off = 0;
    for (int i = 0; i < actual.width * actual.height; ++i) {
        bool beyond = false;
        for (int c = 0; c < 3; ++c) beyond = beyond || std::abs(int(actual.rgba[size_t(i * 4 + c)]) - int(reference.rgba[size_t(i * 4 + c)])) > kTolerance;
        off += beyond ? 1 : 0;
        difference->rgba[size_t(i * 4)] = beyond ? 255 : 0;
        difference->rgba[size_t(i * 4 + 3)] = 255;
    }
    return off;
}

// The pixels marked off in the difference within the box.
int CountOffIn(const Image& difference, const Box& box)
{
    int off = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) off += difference.rgba[size_t((y * difference.width + x) * 4)] != 0 ? 1 : 0;
    return off;
}

void WritePng(const std::string& path, const Image& image)
{
    std::vector<uint32_t> pixels(size_t(image.width * image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) pixels[size_t(y * image.width + x)] = image.At(x, y);
    const std::vector<uint8_t> png = EncodePng(image.width, image.height, pixels);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Each shot of a run against its reference; a failure writes the downscaled
// picture (to take as the reference once checked by eye) and the difference.
void ExpectMatchesReferences(const std::string& shots)
{
    for (const Shot& shot : kShots) {
        const std::string name = ShotName(shot);
        Image actual, reference;
        ASSERT_TRUE(ReadPng(shots + "/" + name, &actual)) << name;
        const Image small = Downscaled(actual);
        const std::string actualPath = "wendrake-actual-" + name;
        if (!ReadPng(WENDRAKE_SCRIPTS_DIR "/references/" + name, &reference) || reference.width != small.width || reference.height != small.height) {
            WritePng(actualPath, small);
            ADD_FAILURE() << "no reference " << name << " of " << small.width << " x " << small.height << "; the picture is in " << actualPath;
            continue;
        }
        Image difference;
        const int off = CountOff(small, reference, &difference);
        const int allowed = int(kAllowedShare * small.width * small.height);
        EXPECT_LE(off, allowed) << name << ": " << off << " pixels off";
        const int offInBox = CountOffIn(difference, shot.exact);
        EXPECT_EQ(offInBox, 0) << name << ": its label differs";
        if (off <= allowed && offInBox == 0) continue;
        WritePng(actualPath, small);
        WritePng("wendrake-difference-" + name, difference);
    }
}

// The recording played once for all the tests of the suite, and a second
// time only for the one that compares two runs (ctest runs each test in a
// process of its own).
class RecordingPlayback : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_first = new TempFolder;
        s_firstShots = Play(*s_first);
    }
    static void TearDownTestSuite()
    {
        delete s_first;
        delete s_second;
        s_second = nullptr;
    }
    static std::string SecondShots()
    {
        if (s_second == nullptr) {
            s_second = new TempFolder;
            s_secondShots = Play(*s_second);
        }
        return s_secondShots;
    }
    static TempFolder *s_first, *s_second;
    static std::string s_firstShots, s_secondShots;
};
TempFolder *RecordingPlayback::s_first = nullptr, *RecordingPlayback::s_second = nullptr;
std::string RecordingPlayback::s_firstShots, RecordingPlayback::s_secondShots;

// The opening hands over to the menu through its "ink" transition, the menu
// to the first level through "cinema_bokeh", the cave entrance to the cave
// through "pattern_wave".
TEST_F(RecordingPlayback, GoesFromTheOpeningThroughTheMenuAndTheFirstLevelIntoTheCave)
{
    const std::string log = ReadAll(s_first->File("rooms.txt"));
    std::istringstream lines(log);
    std::vector<std::pair<int32_t, int32_t>> changes;
    for (int32_t frame, room; lines >> frame >> room;) changes.emplace_back(frame, room);
    lines.clear();
    std::string last;
    lines >> last;
    EXPECT_EQ(last, "ended") << "the game did not end by the pause menu within " << kLastFrame << " frames";
    ASSERT_EQ(changes.size(), 4u) << log;
    EXPECT_EQ(changes[0], std::make_pair(0, kOpening));
    EXPECT_EQ(changes[1].second, kMenu);
    EXPECT_GE(changes[1].first, 60) << "the opening's 60 steps come first";
    EXPECT_EQ(changes[2].second, kFirstLevel);
    EXPECT_GT(changes[2].first, 420) << "the start item was chosen at frame 420";
    EXPECT_EQ(changes[3].second, kCave);
    EXPECT_GT(changes[3].first, 1356) << "the cave entrance was taken at frame 1356";
}

TEST_F(RecordingPlayback, ScreenshotsMatchTheReferences) { ExpectMatchesReferences(s_firstShots); }

// The frame clock makes time, delta_time and randomise repeat, so nothing
// of the machine or the moment reaches the pictures.
TEST_F(RecordingPlayback, TwoRunsGiveIdenticalPictures)
{
    const std::string secondShots = SecondShots();
    for (const Shot& shot : kShots) {
        Image first, second;
        ASSERT_TRUE(ReadPng(s_firstShots + "/" + ShotName(shot), &first)) << ShotName(shot);
        ASSERT_TRUE(ReadPng(secondShots + "/" + ShotName(shot), &second)) << ShotName(shot);
        EXPECT_EQ(first.width, second.width);
        EXPECT_TRUE(first.rgba == second.rgba) << ShotName(shot) << " differs between the runs";
    }
}

// The wendrake program on the same recording: the pause menu's "Выход",
// then "Да", ends the game with exit code 0.
TEST(RecordingProcess, LeavesThroughThePauseMenuWithExitCodeZero)
{
    TempFolder folder;
    Prepare(folder);
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunWendrake(folder, {"-game", folder.File("data.win"), "-noaudio", "-playback", folder.File("input.rec")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
}

} // namespace recording_playback
