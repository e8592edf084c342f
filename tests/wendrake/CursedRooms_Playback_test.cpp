// The four cursed rooms of the third act played from room 3, as the
// recordings play them, each segment in its room: on through each room's
// trigger and "fire_vortex" to the boss's arena. On the way, P switches
// the curse off, and the shadow the column lets out catches the player
// standing still and sends it back to the checkpoint.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "PlayHarness.h"

namespace cursed_rooms {

constexpr int32_t kOpening = 11, kAct3First = 3, kAct3Second = 4, kAct3Third = 5, kAct3Last = 6, kArena = 8;
constexpr double kCheckpointX = 240; // room 3's checkpoint
constexpr double kColumnRight = 624;  // room 3's column ends here

struct PlayerAt {
    int32_t frame = 0, room = 0;
    double x = 0;
    bool cursed = false;
};

// trace.txt's lines "FRAME ROOM x=X is_cursed=C" of the player; frames
// without a player are skipped.
std::vector<PlayerAt> ReadTrace(const std::string& path)
{
    std::vector<PlayerAt> trace;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        PlayerAt at;
        std::istringstream words(line);
        std::string x, cursed;
        if (!(words >> at.frame >> at.room >> x >> cursed) || x.rfind("x=", 0) != 0 || cursed.rfind("is_cursed=", 0) != 0) continue;
        char* end = nullptr;
        at.x = std::strtod(x.c_str() + 2, &end);
        if (end == x.c_str() + 2) continue;
        at.cursed = cursed.substr(10) == "1";
        trace.push_back(at);
    }
    return trace;
}

TEST(CursedRoomsPlayback, GoFromRoom3ThroughTheColumnAndTheShadowToTheArena)
{
    const playharness::Recording recording = playharness::Recording_FromTheRoom({"act3_1.txt", "act3_2.txt", "act3_3.txt", "act3_4.txt"}, false);
    setenv("WENDRAKE_TRACE", "obj_player x is_cursed", 1);
    TempFolder folder;
    const playharness::Play play = playharness::Play_InProcess(folder, recording);
    unsetenv("WENDRAKE_TRACE");
    playharness::ExpectRoomsInOrder(play, recording, {kOpening, kAct3First, kAct3Second, kAct3Third, kAct3Last, kArena});
    playharness::ExpectSegmentsInTheirRooms(play, recording);
    playharness::ExpectCleanOutput(play.output);

    // In room 3: the player past the column, then at the checkpoint from
    // one frame to the next (the catch), and only later uncursed (P).
    const std::vector<PlayerAt> trace = ReadTrace(folder.File("trace.txt"));
    int32_t caught = -1, uncursed = -1;
    for (size_t i = 1; i < trace.size(); ++i) {
        const PlayerAt &before = trace[i - 1], &now = trace[i];
        if (now.room != kAct3First || before.room != kAct3First) continue;
        if (caught < 0 && before.x > kColumnRight && now.x == kCheckpointX) caught = now.frame;
        if (uncursed < 0 && before.cursed && !now.cursed) uncursed = now.frame;
    }
    EXPECT_GE(caught, 0) << "the shadow never sent the player back to the checkpoint";
    EXPECT_GT(uncursed, caught) << "P did not switch the curse off after the catch";
}

} // namespace cursed_rooms
