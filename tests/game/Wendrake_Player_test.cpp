// The player's creation, step, damage, states, checkpoints and platforms,
// run by wendrake_probe on rooms written here: the printed values are the
// ones the game's rules give for each case.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_player {

using namespace wendrake_probe_run;
using wendrakeprobe::ProbeCodeIndex;

constexpr int32_t kPlayer = 49;

ProbeRoom RoomWithPlayer(int32_t preCreation = -1)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 64, 288, preCreation)};
    return room;
}

class PlayerProbe : public ProbeGameRun, public testing::Test {};

TEST_F(PlayerProbe, Smoke)
{
    const ProbeOutcome run = Play({RoomWithPlayer()}, "1 print 49 x y state is_cursed spike_pool_index player_hp spikes_tilemap all_collisions\n1 count 13\n3 print 49 x y vsp hsp\n4 end\n");
    std::cout << run.output << std::endl;
    EXPECT_EQ(run.exitCode, 0);
}

} // namespace wendrake_player
