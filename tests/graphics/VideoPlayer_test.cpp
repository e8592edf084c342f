// The video player on small files written by the test: pacing by the frame
// clock, skipping of late frames, pause, loop and close, and the events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "code/Code_Value.h"
#include "common/ConsoleCapture.h"
#include "graphics/VideoPlayer.h"
#include "io/LoadSaveFOpen.h"
#include "run/Run_Main.h"
#include "support/Support_Data_Structures.h"
#include "videofile/VideoFile.h"

namespace {

// Written as 0xRRGGBB; Pixel turns them into the byte order of the frame buffer.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
constexpr int32_t kWidth = 32, kHeight = 16;
// Ten frames a second: one video frame is 100,000 microseconds of clock.
constexpr int64_t kFrame = 100000;

// The frame buffer's word of a 0xRRGGBB colour: red in the low byte, opaque.
uint32_t Pixel(uint32_t rgb) { return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u; }

// The "type" texts of the video events waiting for the asynchronous pass.
std::vector<std::string> QueuedEvents()
{
    std::vector<std::string> types;
    // Walks the list without unlinking anything, so a second call would report the same events
    // again. TearDown frees the entries.
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) {
        int32_t map = -1;
        EXPECT_EQ(entry->m_pProcess(entry, entry->m_pUserData, &map), 70);
        RValue key;
        Value_InitStringCopy(&key, "type");
        const CDS_MapEntry* found = DsMap_Get(map)->Find(&key);
        // The text is copied into the vector before the map that holds it is destroyed below.
        types.push_back(found != nullptr ? Value_GetStringText(&found->value) : "(none)");
        Value_Free(&key);
        // Each processed entry makes a new map, which belongs to the caller.
        DestroyDsMap(map, true);
    }
    return types;
}

class VideoPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/quarnel-video-XXXXXX";
        m_folder = mkdtemp(name);
    }
    void TearDown() override
    {
        // The player is freed before its folder is removed, and the interval goes back to 0 so
        // that the next test's clock does not start with this one's last frame.
        VideoPlayer_Free();
        Http_FreeAll();
        g_FrameInterval = 0;
        std::filesystem::remove_all(m_folder);
    }

    // Writes a clip with one video frame for each colour, so three colours last 300 milliseconds.
    // The default codec is lossless, which lets tests compare exact pixels.
    std::string Write(const std::vector<uint32_t>& colours, double audioSeconds = 0, VideoCodec codec = VideoCodec::FFV1)
    {
        VideoClip clip;
        clip.colours = colours;
        clip.audioSeconds = audioSeconds;
        clip.codec = codec;
        // The counter gives each clip of a test its own file, so a second one does not overwrite a
        // clip that is still open.
        const std::string path = m_folder + "/clip" + std::to_string(m_count++) + ".mkv";
        EXPECT_TRUE(VideoFile_Write(path, clip));
        return path;
    }

    // One frame of the frame loop that lasted the given microseconds.
    static void Frame(int64_t microseconds)
    {
        // The interval has to be set before the update, which moves the video clock on by it.
        g_FrameInterval = microseconds;
        VideoPlayer_Update();
    }

    // Gives 1 when a new frame was copied into m_pixels, 2 when the current one is still due, and
    // 0 when there is nothing to show.
    int32_t Read() { return VideoPlayer_ReadFrame(m_pixels.data(), kWidth, kHeight); }

    std::vector<uint32_t> m_pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);
    std::string m_folder;
    int m_count = 0;
};

TEST_F(VideoPlayerTest, WithoutAPlayerEveryQueryGivesItsDefault)
{
    EXPECT_EQ(VideoPlayer_GetStatus(), 0);
    EXPECT_EQ(VideoPlayer_IsClosed(), -1);
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(VideoPlayer_GetVolume(), 1.0);
    EXPECT_EQ(VideoPlayer_GetWidth(), 0);
    EXPECT_EQ(VideoPlayer_IsLooping(), 0);
}

TEST_F(VideoPlayerTest, OpenReadsTheSizeAndTheFirstFrameOpaque)
{
    VideoPlayer_Open(Write({kRed, kGreen, kBlue}).c_str());
    // Status 2 means playing, 3 paused and 0 no running video.
    EXPECT_EQ(VideoPlayer_GetStatus(), 2);
    EXPECT_EQ(VideoPlayer_IsClosed(), 0);
    EXPECT_EQ(VideoPlayer_GetWidth(), kWidth);
    EXPECT_EQ(VideoPlayer_GetHeight(), kHeight);
    EXPECT_EQ(VideoPlayer_GetDuration(), 300);
    EXPECT_EQ(QueuedEvents(), std::vector<std::string>{"video_start"});
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels.front(), Pixel(kRed));
    EXPECT_EQ(m_pixels.back(), Pixel(kRed));
    // The position is the end of the frame shown, so the first one already gives 100 milliseconds.
    EXPECT_EQ(VideoPlayer_GetPosition(), 100);
    // The clock has not reached the frame's end: the frame stays.
    EXPECT_EQ(Read(), 2);
}

TEST_F(VideoPlayerTest, FramesFollowTheClockAndLateOnesAreSkipped)
{
    // The clock runs 0, 50, 100, 300 milliseconds. Red is due until 100 and green from there; blue
    // covers 200 to 300 and has ended when the last read comes, so the fourth frame is shown and
    // the position is 400.
    VideoPlayer_Open(Write({kRed, kGreen, kBlue, kRed}).c_str());
    ASSERT_EQ(Read(), 1);
    Frame(kFrame / 2);
    EXPECT_EQ(Read(), 2) << "half a video frame later the first frame is still due";
    Frame(kFrame / 2);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kGreen));
    // The game fell behind by two video frames: the blue one is passed over.
    Frame(2 * kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
    EXPECT_EQ(VideoPlayer_GetPosition(), 400);
}

TEST_F(VideoPlayerTest, PausedTheClockStandsAndTheFrameStays)
{
    VideoPlayer_Open(Write({kRed, kGreen, kBlue}).c_str());
    ASSERT_EQ(Read(), 1);
    VideoPlayer_Pause();
    EXPECT_EQ(VideoPlayer_GetStatus(), 3);
    // Half a second passes, longer than the whole clip, yet the clock stays at 0. One video frame
    // after the resume it is at 100, where green is due.
    Frame(5 * kFrame);
    EXPECT_EQ(Read(), 2);
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
    VideoPlayer_Resume();
    EXPECT_EQ(VideoPlayer_GetStatus(), 2);
    Frame(kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kGreen)) << "playback goes on where it stopped";
}

TEST_F(VideoPlayerTest, TheEndClosesAtTheNextFrameWithOneEndEvent)
{
    VideoPlayer_Open(Write({kRed, kGreen}).c_str());
    ASSERT_EQ(Read(), 1);
    // Moves the clock to 300 milliseconds, past the clip's end at 200. The read that finds no more
    // frames only requests the close.
    Frame(3 * kFrame);
    Read();
    EXPECT_EQ(VideoPlayer_GetStatus(), 0) << "closing requested";
    EXPECT_EQ(VideoPlayer_IsClosed(), 0);
    // The next update carries the close out, so IsClosed changes from 0 to -1 here and not at the
    // request.
    Frame(kFrame);
    EXPECT_EQ(VideoPlayer_IsClosed(), -1);
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(QueuedEvents(), (std::vector<std::string>{"video_start", "video_end"}));
}

TEST_F(VideoPlayerTest, LoopingStartsAgainFromTheFirstFrameWithoutAnEndEvent)
{
    VideoPlayer_Open(Write({kRed, kGreen}).c_str());
    VideoPlayer_SetLoop(1);
    EXPECT_EQ(VideoPlayer_IsLooping(), 1);
    ASSERT_EQ(Read(), 1);
    Frame(kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kGreen));
    // The clock reaches 200 milliseconds, the end of the clip, and the read starts again with red
    // where it would otherwise request a close.
    Frame(kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kRed)) << "the restart sets the clock back to 0";
    Frame(kFrame);
    EXPECT_EQ(VideoPlayer_GetStatus(), 2);
    // The restart queues neither an end event nor a second start event.
    EXPECT_EQ(QueuedEvents(), std::vector<std::string>{"video_start"});
}

TEST_F(VideoPlayerTest, OpeningWhileOnePlaysKeepsTheCurrentOne)
{
    VideoPlayer_Open(Write({kRed, kGreen}).c_str());
    // Made after the first open, so it holds just what the second one prints.
    ConsoleCapture console;
    VideoPlayer_Open(Write({kBlue}).c_str());
    EXPECT_EQ(console.Output(), "Please close video player before attempting to play a new one\n");
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
}

TEST_F(VideoPlayerTest, AClosedPlayerOpensTheNextFileAtOnce)
{
    VideoPlayer_Open(Write({kRed}).c_str());
    VideoPlayer_RequestClose();
    EXPECT_EQ(VideoPlayer_GetStatus(), 0);
    // The request alone does not free the player. This update finishes the close, and without it
    // the next open would be refused.
    Frame(kFrame);
    VideoPlayer_Open(Write({kBlue}).c_str());
    EXPECT_EQ(VideoPlayer_GetStatus(), 2);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kBlue));
}

TEST_F(VideoPlayerTest, AFileThatCannotBeReadIsReportedAndKeepsThePlayerIdle)
{
    ConsoleCapture console;
    VideoPlayer_Open((m_folder + "/missing.mkv").c_str());
    // FFFFFFFE is -2 printed as an unsigned 32-bit number, the negated Linux error for a missing
    // file.
    EXPECT_EQ(console.Output(), "Failed to create media source resolver for file. Error: FFFFFFFE.\n"
                                "Failed to get file video source. Error: FFFFFFFE.\n");
    EXPECT_EQ(VideoPlayer_GetStatus(), 0);
    console.Clear();
    // A player left idle by a failed open refuses until it has been closed.
    VideoPlayer_Open(Write({kRed}).c_str());
    EXPECT_EQ(console.Output(), "Please close video player before attempting to play a new one\n");
    VideoPlayer_RequestClose();
    Frame(kFrame);
    VideoPlayer_Open(Write({kRed}).c_str());
    EXPECT_EQ(VideoPlayer_GetStatus(), 2);
}

TEST_F(VideoPlayerTest, ASoundTrackIsReadAlongWithoutDisturbingTheFrames)
{
    // 0.3 seconds of sound match the three video frames of 100 milliseconds.
    VideoPlayer_Open(Write({kRed, kGreen, kBlue}, 0.3).c_str());
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
    // Two frames of clock at once: green is passed over and blue, due from 200 milliseconds, is
    // shown.
    Frame(2 * kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kBlue));
    // No audio engine plays the track here, so no voice holds its gain.
    EXPECT_EQ(VideoPlayer_GetVolume(), 0.0);
}

TEST_F(VideoPlayerTest, AFrameBufferWiderThanTheVideoIsRefused)
{
    VideoPlayer_Open(Write({kRed}).c_str());
    // The buffer really has room for 33 x 16 pixels, so the refusal comes from comparing the
    // widths and not from missing memory.
    std::vector<uint32_t> wide(size_t(kWidth + 1) * kHeight);
    EXPECT_EQ(VideoPlayer_ReadFrame(wide.data(), kWidth + 1, kHeight), 0);
}

TEST_F(VideoPlayerTest, SeekingShowsTheFrameDueAtThePlace)
{
    VideoPlayer_Open(Write({kRed, kGreen, kBlue, kRed}).c_str());
    ASSERT_EQ(Read(), 1);
    // 250 milliseconds lies inside the third frame, which covers 200 to 300, so blue is expected.
    VideoPlayer_SeekTo(250);
    // Read from a key frame before the place, the earlier frames are late.
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kBlue));
    Frame(kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
    VideoPlayer_SeekTo(0);
    ASSERT_EQ(Read(), 1);
    // The first and the fourth frame are both red, so this alone does not prove the seek; the
    // green frame that follows does.
    EXPECT_EQ(m_pixels[0], Pixel(kRed));
    Frame(kFrame);
    ASSERT_EQ(Read(), 1);
    EXPECT_EQ(m_pixels[0], Pixel(kGreen)) << "back at the start the second frame follows";
    ConsoleCapture console;
    VideoPlayer_RequestClose();
    Frame(kFrame);
    // The player is closed by now, so the seek prints its error.
    VideoPlayer_SeekTo(0);
    EXPECT_EQ(console.Output(), "Error seeking video (No capability)\n");
}

TEST_F(VideoPlayerTest, Mpeg4FramesDecodeToTheirColour)
{
    VideoPlayer_Open(Write({kRed, kBlue}, 0, VideoCodec::MPEG4).c_str());
    ASSERT_EQ(Read(), 1);
    // Lossy: each channel within a few steps of the colour.
    const uint32_t p = m_pixels[size_t(kWidth) * 8 + 16];
    EXPECT_GE(p & 0xFF, 0xF0u);
    EXPECT_LE(p >> 8 & 0xFF, 0x10u);
    EXPECT_LE(p >> 16 & 0xFF, 0x10u);
    EXPECT_EQ(p >> 24, 0xFFu);
}

// The stride comes from the decoder: whatever it says, no row is read from
// outside the frame. Frames are exactly their size, so a read past the end
// shows under the sanitizers too.
TEST(VideoFrameCopy, ReadsOnlyRowsTheFrameHolds)
{
    // Two pixels a row: blue, green, red, unused.
    const std::vector<uint8_t> rows = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0, 0x77, 0x88, 0x99, 0, 0xAA, 0xBB, 0xCC, 0};
    // The same two rows with four bytes of 9 after each. A copy that ignored the stride would take
    // them for pixels.
    const std::vector<uint8_t> padded = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0, 9, 9, 9, 9, 0x77, 0x88, 0x99, 0, 0xAA, 0xBB, 0xCC, 0, 9, 9, 9, 9};
    // The first pixel's bytes 11 22 33 become 0xFF112233: blue goes to the third byte, red to the
    // lowest, and the unused byte is replaced by full opacity.
    const std::vector<uint32_t> picture = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    // A row is 8 bytes, so two rows at stride 8 need 16. The 12-byte frame ends in the middle of
    // its second row, and a stride of -8 would put that row before the buffer.
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        int32_t stride;
        bool copied;
    } kCases[] = {
        {"rows a row apart", rows, 8, true},
        {"rows with padding after each", padded, 12, true},
        {"a stride not known yet", std::vector<uint8_t>(rows.begin(), rows.begin() + 4), 0, false},
        {"a stride shorter than a row", std::vector<uint8_t>(rows.begin(), rows.begin() + 8), 4, false},
        {"a negative stride", rows, -8, false},
        {"a frame shorter than its rows", std::vector<uint8_t>(rows.begin(), rows.begin() + 12), 8, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels(4, 0);
        EXPECT_EQ(VideoPlayer_CopyFrame(c.frame.data(), int32_t(c.frame.size()), c.stride, pixels.data(), 2, 2), c.copied);
        // A refused frame leaves the target untouched: all four pixels keep their 0, the first row
        // included.
        EXPECT_EQ(pixels, c.copied ? picture : std::vector<uint32_t>(4, 0));
    }
}

} // namespace
