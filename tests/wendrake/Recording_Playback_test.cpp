// The two recordings of tests/wendrake/play (fight.list, offer.list) played
// from the opening: each once through wendrake's turn in this process for
// its rooms, shots and output, and once by the wendrake program. Two runs
// of the recordings' first segment give identical pictures, and a segment
// played alone starts in its room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "PlayHarness.h"

namespace recording_playback {

using playharness::Recording;

constexpr int32_t kOpening = 11, kMenu = 12, kFirstLevel = 0, kCave = 1;

struct WholeRecording {
    const char* list;
    std::vector<int32_t> rooms; // started in this order
};
const WholeRecording kFight = {"fight", {kOpening, kMenu, kFirstLevel, kCave}};
const WholeRecording kOffer = {"offer", {kOpening, kMenu, kFirstLevel, kCave}};

// Rooms, shots and what the engine printed, from one play.
void ExpectPlaysThrough(const WholeRecording& whole)
{
    playharness::ExpectPlaysThrough(playharness::Recording_FromList(whole.list), whole.rooms);
}

void ExpectProcessEndsTheGame(const WholeRecording& whole)
{
    TempFolder folder;
    const ProgramRun run = playharness::Play_AsProcess(folder, playharness::Recording_FromList(whole.list));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0"), std::string::npos) << run.output;
    playharness::ExpectCleanOutput(run.output);
}

TEST(RecordingPlayback, TheFightPlaysThroughItsRooms) { ExpectPlaysThrough(kFight); }
TEST(RecordingPlayback, TheOfferPlaysThroughItsRooms) { ExpectPlaysThrough(kOffer); }
TEST(RecordingProcess, TheFightEndsTheGameWithExitCodeZero) { ExpectProcessEndsTheGame(kFight); }
TEST(RecordingProcess, TheOfferEndsTheGameWithExitCodeZero) { ExpectProcessEndsTheGame(kOffer); }

// The frame clock makes time, delta_time and randomise repeat, so nothing
// of the machine or the moment reaches the pictures.
TEST(RecordingPlayback, TwoRunsOfTheFirstSegmentGiveIdenticalPictures)
{
    const Recording recording = playharness::Recording_Prefix("fight", 1);
    ASSERT_FALSE(recording.script.shots.empty());
    TempFolder first, second;
    const playharness::Play one = playharness::Play_InProcess(first, recording);
    const playharness::Play two = playharness::Play_InProcess(second, recording);
    EXPECT_EQ(one.rooms, two.rooms);
    for (const wendrakegen::PlayShot& shot : recording.script.shots) {
        Image a, b;
        ASSERT_TRUE(ReadPng(one.shots + "/" + shot.name + ".png", &a)) << shot.name;
        ASSERT_TRUE(ReadPng(two.shots + "/" + shot.name + ".png", &b)) << shot.name;
        EXPECT_EQ(a.width, b.width);
        EXPECT_TRUE(a.rgba == b.rgba) << shot.name << " differs between the runs";
    }
}

// The game starts, goes straight to the segment's room and plays its input
// there. WENDRAKE_SEGMENT=NAME.txt plays that segment of tests/wendrake/play
// instead, its shots copied into the working folder as alone-NAME.png (and
// WENDRAKE_TRACE's lines as alone-trace.txt): one room developed without
// playing the rooms before it.
TEST(PlayHarness, ASegmentPlaysAloneInItsRoom)
{
    const char* chosen = std::getenv("WENDRAKE_SEGMENT");
    const Recording recording = playharness::Recording_Alone({chosen != nullptr ? chosen : "cave.txt"});
    const int32_t room = recording.script.segments.front().room;
    TempFolder folder;
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    ASSERT_GE(play.rooms.size(), 2u) << playharness::Play_Describe(play, recording);
    EXPECT_EQ(play.rooms[0], (playharness::RoomStart{0, kOpening}));
    EXPECT_EQ(play.rooms[1], (playharness::RoomStart{1, room})) << playharness::Play_Describe(play, recording);
    playharness::ExpectSegmentsInTheirRooms(play, recording);
    playharness::ExpectCleanOutput(play.output);
    std::error_code error;
    if (std::getenv("WENDRAKE_TRACE") != nullptr)
        std::filesystem::copy_file(folder.File("trace.txt"), "alone-trace.txt", std::filesystem::copy_options::overwrite_existing, error);
    for (const wendrakegen::PlayShot& shot : recording.script.shots) {
        std::filesystem::copy_file(play.shots + "/" + shot.name + ".png", "alone-" + shot.name + ".png",
                                   std::filesystem::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << "shot " << shot.name << " was not saved";
    }
}

} // namespace recording_playback
