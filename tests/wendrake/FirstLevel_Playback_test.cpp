// The first level played by a -playback recording through wendrake's turn
// in this process, on the generated data file: screenshots at listed frames
// match the references in tests/wendrake/references (downscaled 4 x 4, a
// per-channel tolerance, a small share of pixels allowed off), in two runs.
// A failure writes the actual picture and the difference into the test's
// working folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "wendrake/Generator.h"
#include "wendrake/Playback.h"
#include "wendrake/Turn.h"

namespace first_level_playback {

constexpr int32_t kFirstLevel = 0;
constexpr int32_t kShots[] = {20, 75, 110, 175};
constexpr int32_t kLastFrame = 200;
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

std::string ShotName(int32_t frame) { return "first_level_" + std::to_string(frame) + ".png"; }

// Generates the data file and the recording and plays, in a child process
// of its own: a turn's state does not all reset for a second turn in one
// process. Answers the folder the shots were saved in.
void PlayHere(const TempFolder& folder)
{
    wendrakegen::GenerateOptions options;
    options.roomsDir = WENDRAKE_ROOMS_DIR;
    std::string error;
    wendrakegen::WriteAtomically(folder.File("data.win"), wendrakegen::Generate(options), &error);
    const std::vector<uint8_t> recording =
        wendrakegen::Playback_Record(wendrakegen::Playback_ReadScript(ReadAll(WENDRAKE_SCRIPTS_DIR "/first_level.txt")));
    folder.Write("input.rec", std::string(recording.begin(), recording.end()));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    int32_t room = -1;
    const bool started = wendrakegen::Turn_Run("-game \"" + folder.File("data.win") + "\" -noaudio -playback \"" + folder.File("input.rec") + "\"",
                                               true, [&room](int32_t frame) {
                                                   // The opening and the menu lead here once their objects exist.
                                                   if (frame == 0) wendrakegen::Turn_GotoRoom(kFirstLevel);
                                                   for (int32_t shot : kShots)
                                                       if (frame == shot) wendrakegen::Turn_SaveScreen(ShotName(frame));
                                                   room = wendrakegen::Turn_Room();
                                                   return frame < kLastFrame;
                                               });
    std::_Exit(started && room == kFirstLevel && error.empty() ? 0 : 1);
}

std::string Play(const TempFolder& folder)
{
    const pid_t child = fork();
    if (child == 0) PlayHere(folder);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the play did not start or did not stay in the first level";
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
void ExpectMatchesReferences(const std::string& shots, const std::string& run)
{
    for (int32_t frame : kShots) {
        const std::string name = ShotName(frame);
        Image actual, reference;
        ASSERT_TRUE(ReadPng(shots + "/" + name, &actual)) << run << " " << name;
        const Image small = Downscaled(actual);
        const std::string actualPath = "wendrake-actual-" + run + "-" + name;
        if (!ReadPng(WENDRAKE_SCRIPTS_DIR "/references/" + name, &reference) || reference.width != small.width || reference.height != small.height) {
            WritePng(actualPath, small);
            ADD_FAILURE() << "no reference " << name << " of " << small.width << " x " << small.height << "; the picture is in " << actualPath;
            continue;
        }
        Image difference;
        const int off = CountOff(small, reference, &difference);
        const int allowed = int(kAllowedShare * small.width * small.height);
        EXPECT_LE(off, allowed) << run << " " << name << ": " << off << " pixels off";
        if (off <= allowed) continue;
        WritePng(actualPath, small);
        WritePng("wendrake-difference-" + run + "-" + name, difference);
    }
}

// Two runs, each within the tolerance of the same references.
TEST(FirstLevelPlayback, ScreenshotsOfTwoRunsMatchTheReferences)
{
    TempFolder first, second;
    ExpectMatchesReferences(Play(first), "first");
    ExpectMatchesReferences(Play(second), "second");
}

} // namespace first_level_playback
