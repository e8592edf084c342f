// The two recordings of tests/wendrake/play (fight.list, offer.list) played
// from the opening: each once through wendrake's turn in this process for
// its rooms, shots and output, and once by the wendrake program. Two runs
// of the recordings' first segment give identical pictures. On the way
// the shadow of room 3's column catches the player, then P lifts the curse.
// Two deaths in the first level's pit show the shatter and the death effect;
// the pause screen over room 0 shows the room once, dimmed; the curse
// banner's title ends above its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PlayHarness.h"

namespace recording_playback {

using playharness::Recording;

constexpr int32_t kOpening = 11, kMenu = 12, kFirstLevel = 0, kCave = 1, kThrone = 2, kCurseBanner = 7, kColumn = 3, kMeadow = 4, kDeck = 5,
                  kLastCursed = 6, kArena = 8, kMarry = 9, kTogether = 10;

constexpr double kMenuVolume = 0.75; // full volume less five steps of 5 %

std::vector<int32_t> Then(std::vector<int32_t> rooms, int32_t last)
{
    rooms.push_back(last);
    return rooms;
}

struct WholeRecording {
    const char* list;
    std::vector<int32_t> rooms;    // entered in this order
    std::vector<int32_t> restarts; // started over after a death with no checkpoint
};
const std::vector<int32_t> kToTheArena = {kOpening, kMenu, kFirstLevel, kCave, kThrone, kCurseBanner, kColumn, kMeadow, kDeck, kLastCursed, kArena};
const WholeRecording kFight = {"fight", Then(kToTheArena, kTogether), {kCave}};
const WholeRecording kOffer = {"offer", Then(kToTheArena, kMarry), {kCave}};

// One controller from the opening on chooses each room's music, so the
// menu's sound plays on into the first level without a restart and changes
// in the cave and the throne hall, which have sounds of their own.
void ExpectOneMusicController(const playharness::Play& play)
{
    const struct {
        const char* shot;
        double sound;
    } rows[] = {{"menu_start", 1}, {"run", 1}, {"cave_wall", 5}, {"pause", 17}};
    const double opening = play.musicAtShot.at("opening").controller;
    for (const auto& row : rows) {
        ASSERT_TRUE(play.musicAtShot.contains(row.shot)) << row.shot;
        const playharness::MusicAtShot& music = play.musicAtShot.at(row.shot);
        EXPECT_EQ(music.controllers, 1) << row.shot;
        EXPECT_EQ(music.controller, opening) << row.shot << ": not the opening's controller";
        EXPECT_EQ(music.sound, row.sound) << row.shot;
    }
}

constexpr double kCheckpointX = 240; // room 3's checkpoint
constexpr double kColumnRight = 624;  // room 3's column ends here

// trace.txt's lines: their frame, room and the values after each "=".
struct TraceLine {
    int32_t frame = 0, room = 0;
    std::vector<std::string> values;
};

std::vector<TraceLine> ReadTraceLines(const std::string& path)
{
    std::vector<TraceLine> trace;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        TraceLine at;
        std::istringstream words(line);
        if (!(words >> at.frame >> at.room)) continue;
        for (std::string word; words >> word;) at.values.push_back(word.substr(word.find('=') + 1));
        trace.push_back(at);
    }
    return trace;
}

// A traced value that is a number (an absent instance's is "undefined").
bool TraceNumber(const std::string& text, double* number)
{
    char* end = nullptr;
    *number = std::strtod(text.c_str(), &end);
    return end != text.c_str();
}

// The player's x and one more traced value, from trace.txt's lines
// "FRAME ROOM x=X NAME=V"; frames without a player are skipped.
struct PlayerAt {
    int32_t frame = 0, room = 0;
    double x = 0;
    std::string beside;
};

std::vector<PlayerAt> PlayerTrace(const std::vector<TraceLine>& lines)
{
    std::vector<PlayerAt> trace;
    for (const TraceLine& line : lines) {
        double x = 0;
        if (line.values.size() != 2 || !TraceNumber(line.values[0], &x)) continue;
        trace.push_back({line.frame, line.room, x, line.values[1]});
    }
    return trace;
}

// In room 3: the player past the column, then at the checkpoint from one
// frame to the next (the shadow's catch), and uncursed (P) no earlier.
void ExpectTheShadowsCatchThenTheSwitch(const std::string& tracePath)
{
    const std::vector<PlayerAt> trace = PlayerTrace(ReadTraceLines(tracePath)); // beside the x, is_cursed
    int32_t caught = -1, uncursed = -1;
    for (size_t i = 1; i < trace.size(); ++i) {
        const PlayerAt &before = trace[i - 1], &now = trace[i];
        if (now.room != kColumn || before.room != kColumn) continue;
        if (caught < 0 && before.x > kColumnRight && now.x == kCheckpointX) caught = now.frame;
        if (uncursed < 0 && before.beside == "1" && now.beside == "0") uncursed = now.frame;
    }
    EXPECT_GE(caught, 0) << "the shadow never sent the player back to the checkpoint";
    // The catch may fall on the very frame of the press.
    EXPECT_GE(uncursed, caught) << "P did not switch the curse off after the catch";
}

// Rooms, shots and what the engine printed, from one play, with the
// player's place and curse traced each frame.
void ExpectPlaysThrough(const WholeRecording& whole)
{
    TempFolder folder;
    const Recording recording = playharness::Recording_FromList(whole.list);
    setenv("WENDRAKE_TRACE", "obj_player x is_cursed", 1);
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    unsetenv("WENDRAKE_TRACE");
    playharness::ExpectEndedByItself(play, recording);
    playharness::ExpectRoomsInOrder(play, recording, whole.rooms);
    playharness::ExpectRestartsOf(play, recording, whole.restarts);
    playharness::ExpectSegmentsInTheirRooms(play, recording);
    playharness::ExpectShotsMatchReferences(recording, play.shots);
    playharness::ExpectCleanOutput(play.output);
    // The menu's volume, five presses of Down, is what the pause menu shows
    // (its shot) and what the mix is heard at there.
    ASSERT_TRUE(play.gainAtShot.contains("menu_volume") && play.gainAtShot.contains("pause"));
    EXPECT_NEAR(play.gainAtShot.at("menu_volume"), kMenuVolume, 1e-6);
    EXPECT_NEAR(play.gainAtShot.at("pause"), kMenuVolume, 1e-6);
    ExpectOneMusicController(play);
    ExpectTheShadowsCatchThenTheSwitch(folder.File("trace.txt"));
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

// Two deaths in room 0's spiked pit: before the checkpoint the level starts
// over through "shatter", after it the death effect breaks the last picture
// apart over the player put back at the checkpoint; the shots of each are
// held against their references.
TEST(RecordingPlayback, PitDeathsShowTheShatterAndTheDeathEffect)
{
    const Recording recording = playharness::Recording_FromTheRoom({"pit_deaths.txt"}, false);
    TempFolder folder;
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    playharness::ExpectRestartsOf(play, recording, {kFirstLevel});
    playharness::ExpectShotsMatchReferences(recording, play.shots);
    playharness::ExpectCleanOutput(play.output);
}

// The named shots of one segment played from its room, whose output is
// clean; a shot not saved is left empty.
std::vector<Image> ShotsPlayedFromTheRoom(const std::string& segment, const std::vector<std::string>& names)
{
    const Recording recording = playharness::Recording_FromTheRoom({segment}, false);
    TempFolder folder;
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    playharness::ExpectCleanOutput(play.output);
    std::vector<Image> shots(names.size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(ReadPng(play.shots + "/" + names[i] + ".png", &shots[i])) << names[i] << " was not saved";
    return shots;
}

// One segment played from its room with the variables traced, its output
// clean: the trace, and the frame at which the segment's input began.
struct TracedPlay {
    std::vector<TraceLine> lines;
    int32_t firstFrame = 0;
};

TracedPlay PlayTracedFromTheRoom(const std::string& segment, const char* traced)
{
    const Recording recording = playharness::Recording_FromTheRoom({segment}, false);
    TempFolder folder;
    setenv("WENDRAKE_TRACE", traced, 1);
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    unsetenv("WENDRAKE_TRACE");
    playharness::ExpectCleanOutput(play.output);
    return {ReadTraceLines(folder.File("trace.txt")), recording.script.segments.front().firstFrame};
}

// Room 3 alone: the shadow catches the player, who stands five seconds
// more at the checkpoint and then holds Right. Standing there it is caught
// again every 2.5 s (the shadow waits two seconds for the path after the
// catch, then has its 30 steps of grace), never on two steps in a row;
// walking, it gets clear of the checkpoint and through the column, whose
// second crossing lays the shadow.
TEST(RecordingPlayback, AfterTheShadowsCatchThePlayerWalksAwayAndLaysTheShadow)
{
    constexpr int32_t kStandUntil = 10 + 250 + 120 + 300; // the segment's frames before Right is held
    const TracedPlay play = PlayTracedFromTheRoom("shadow_catch.txt", "obj_player x;obj_shadow_enemy is_moving");
    // Beside the player's x, the shadow's is_moving: "undefined" while
    // there is no shadow.
    const std::vector<PlayerAt> trace = PlayerTrace(play.lines);
    const int32_t walk = play.firstFrame + kStandUntil;
    int32_t caught = -1, clear = -1, past = -1;
    std::vector<int32_t> catches; // the shadow waits anew
    for (size_t i = 1; i < trace.size(); ++i) {
        const PlayerAt &before = trace[i - 1], &now = trace[i];
        if (now.room != kColumn || before.room != kColumn) continue;
        if (caught < 0 && before.x > kColumnRight && now.x == kCheckpointX) caught = now.frame;
        if (caught < 0) continue;
        if (now.frame <= walk && before.beside == "1" && now.beside == "0") catches.push_back(now.frame);
        if (now.frame > walk && clear < 0 && now.x > kCheckpointX + 32) clear = now.frame;
        if (clear > 0 && now.x == kCheckpointX) ADD_FAILURE() << "sent back to the checkpoint on frame " << now.frame << " after getting clear";
        if (clear > 0 && past < 0 && now.x > kColumnRight) past = now.frame;
    }
    ASSERT_GE(caught, 0) << "the shadow never sent the player back to the checkpoint";
    ASSERT_GE(clear, 0) << "the player never got clear of the checkpoint";
    ASSERT_GE(past, 0) << "the player never got through the column again";
    // The first catch, then two at the checkpoint in the five seconds.
    ASSERT_EQ(catches.size(), 3u) << "caught on frames " << testing::PrintToString(catches);
    EXPECT_EQ(catches[0], caught);
    for (size_t i = 1; i < catches.size(); ++i) EXPECT_EQ(catches[i] - catches[i - 1], 150) << testing::PrintToString(catches);
    const auto shadowAt = [&trace](int32_t frame) {
        for (const PlayerAt& at : trace)
            if (at.frame == frame) return at.beside;
        return std::string("<no frame>");
    };
    EXPECT_NE(shadowAt(walk), "undefined") << "no shadow while the player stood at the checkpoint";
    EXPECT_EQ(shadowAt(trace.back().frame), "undefined") << "the second crossing left the shadow";
}

// The ink reveals the menu with the figure standing between the items, out
// of their reach: no label shows over the reveal until the figure walks.
TEST(RecordingPlayback, TheMenuRevealShowsNoLabelWhileTheFigureStands)
{
    const TracedPlay play =
        PlayTracedFromTheRoom("opening_and_menu.txt", "obj_player_menu x;obj_menu_exit alpha;obj_menu_volume alpha;obj_menu_start alpha");
    int32_t standing = 0, labelled = -1;
    std::string startX, alphas;
    for (const TraceLine& at : play.lines) {
        if (at.room != kMenu || at.values.size() != 4) continue;
        if (startX.empty()) startX = at.values[0];
        if (at.values[0] != startX) break;
        ++standing;
        if (labelled < 0 && (at.values[1] != "0" || at.values[2] != "0" || at.values[3] != "0"))
            labelled = at.frame, alphas = at.values[1] + " " + at.values[2] + " " + at.values[3];
    }
    EXPECT_GE(standing, 30) << "the figure walked before the reveal was well under way";
    EXPECT_EQ(labelled, -1) << "the labels' alphas (exit, volume, start) " << alphas << " with the figure standing";
}

// The pause menu's dimming: black at 0.7 over the view, so each colour
// keeps 0.3 of itself.
constexpr double kDimmedShare = 0.3;
constexpr int kCell = 48;           // pixels a side of a compared region
constexpr int kMenuBright = 100;    // no dimmed pixel of the room is brighter
constexpr double kRegionSlack = 4;  // a camera still easing, a platform moving

struct Regions {
    int across = 0, down = 0;
    std::vector<std::array<double, 3>> mean; // per region, its mean colour
    std::vector<bool> bright;                // holds a pixel of the menu or the GUI
};

Regions Regions_Of(const Image& image)
{
    Regions regions;
    regions.across = image.width / kCell, regions.down = image.height / kCell;
    regions.mean.assign(size_t(regions.across * regions.down), {0, 0, 0});
    regions.bright.assign(regions.mean.size(), false);
    for (int y = 0; y < regions.down * kCell; ++y)
        for (int x = 0; x < regions.across * kCell; ++x) {
            const size_t at = size_t(y / kCell * regions.across + x / kCell);
            const uint8_t* p = &image.rgba[size_t(y * image.width + x) * 4];
            for (size_t c = 0; c < 3; ++c) regions.mean[at][c] += p[c] / double(kCell * kCell);
            if (std::max({p[0], p[1], p[2]}) > kMenuBright) regions.bright[at] = true;
        }
    return regions;
}

// Next to a region of the menu's text its black outline reaches in.
bool NearBright(const Regions& regions, int rx, int ry)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = rx + dx, y = ry + dy;
            if (x >= 0 && y >= 0 && x < regions.across && y < regions.down && regions.bright[size_t(y * regions.across + x)]) return true;
        }
    return false;
}

// Room 0 paused at the checkpoint: outside the menu's text and the GUI,
// every region of the paused picture is the unpaused one under the
// dimming, so the figure, the flag and the hint are there once and no
// second copy of the room shows through.
TEST(RecordingPlayback, ThePauseScreenDimsTheRoomOnce)
{
    const std::vector<Image> shots = ShotsPlayedFromTheRoom("pause_at_checkpoint.txt", {"checkpoint_unpaused", "checkpoint_paused"});
    const Image &unpaused = shots[0], &paused = shots[1];
    ASSERT_GT(unpaused.width, 0);
    ASSERT_EQ(unpaused.width, paused.width);
    ASSERT_EQ(unpaused.height, paused.height);
    const Regions before = Regions_Of(unpaused), after = Regions_Of(paused);
    size_t compared = 0;
    for (int ry = 0; ry < after.down; ++ry)
        for (int rx = 0; rx < after.across; ++rx) {
            if (NearBright(after, rx, ry)) continue;
            ++compared;
            const size_t at = size_t(ry * after.across + rx);
            for (size_t c = 0; c < 3; ++c)
                EXPECT_NEAR(after.mean[at][c], before.mean[at][c] * kDimmedShare, kRegionSlack)
                    << "region (" << rx * kCell << ", " << ry * kCell << "), channel " << c;
        }
    // The menu covers the middle; the rest of the view, with the room's
    // figures and texts beside it, is compared.
    EXPECT_GT(compared, after.mean.size() / 2);
}

// The rows that hold pixels of one colour, the text's own ink: the title's
// red, the description's orange.
struct Rows {
    int first = -1, last = -1;
};

Rows RowsOfColour(const Image& image, const std::array<int, 3>& colour)
{
    constexpr int kInk = 12; // inside a glyph, away from its edges and its outline
    Rows rows;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[size_t(y * image.width + x) * 4];
            bool ink = true;
            for (size_t c = 0; c < 3; ++c) ink = ink && std::abs(int(p[c]) - colour[c]) <= kInk;
            if (!ink) continue;
            if (rows.first < 0) rows.first = y;
            rows.last = y;
        }
    return rows;
}

// The banner whole: the title's two lines end above the description, with
// room for both texts' black outlines between them.
TEST(RecordingPlayback, TheBannersTitleEndsAboveItsDescription)
{
    const Image banner = ShotsPlayedFromTheRoom("banner_texts.txt", {"banner_whole"}).front();
    const Rows title = RowsOfColour(banner, {172, 50, 50}), description = RowsOfColour(banner, {255, 160, 64});
    ASSERT_GE(title.first, 0) << "no title drawn";
    ASSERT_GE(description.first, 0) << "no description drawn";
    EXPECT_LT(title.last + 2, description.first) << "the title's rows " << title.first << "-" << title.last << ", the description's "
                                                 << description.first << "-" << description.last;
}

// For designing a room, run on demand (--gtest_also_run_disabled_tests):
// WENDRAKE_SEGMENT=a.txt[,b.txt...] plays those segments of
// tests/wendrake/play alone from the first one's room, and copies their
// shots into the working folder as alone-NAME.png (with WENDRAKE_TRACE,
// the trace as alone-trace.txt).
TEST(PlayHarness, DISABLED_PlaysSegmentsAlone)
{
    const char* chosen = std::getenv("WENDRAKE_SEGMENT");
    ASSERT_NE(chosen, nullptr) << "WENDRAKE_SEGMENT names no segment";
    std::vector<std::string> names;
    std::istringstream list(chosen);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    const Recording recording = playharness::Recording_FromTheRoom(names, false);
    TempFolder folder;
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    std::printf("%s", playharness::Play_Describe(play, recording).c_str());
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
