// The last part of each recording played from the boss arena on, without
// the rooms before it: the offer refused, the boss defeated and the second
// ending's comic; the offer accepted and the first ending's comic. Each
// ends the game by X after its comic's last page; its shots (the talk, the
// rise, the fight, the flyers her lost health brings, every comic page)
// match their references and the engine prints no fault.
#include <gtest/gtest.h>

#include "PlayHarness.h"

namespace endings_playback {

constexpr int32_t kOpening = 11, kArena = 8, kFirstEnding = 9, kSecondEnding = 10;

struct Ending {
    std::vector<std::string> segments;
    std::vector<int32_t> rooms; // started in this order
};
const Ending kFight = {{"boss_fight.txt", "ending_together.txt"}, {kOpening, kArena, kSecondEnding}};
const Ending kOffer = {{"boss_offer.txt", "ending_marry.txt"}, {kOpening, kArena, kFirstEnding}};

void ExpectPlaysToTheEnd(const Ending& ending)
{
    playharness::ExpectPlaysThrough(playharness::Recording_FromTheRoom(ending.segments, true), ending.rooms);
}

TEST(EndingsPlayback, TheRefusedOfferLeadsThroughTheFightToTheSecondEnding) { ExpectPlaysToTheEnd(kFight); }
TEST(EndingsPlayback, TheAcceptedOfferLeadsToTheFirstEnding) { ExpectPlaysToTheEnd(kOffer); }

} // namespace endings_playback
