// The part of sequences that sprites and layer elements read: which key
// holds a head position, and how each playback mode wraps a head past an end.
#include <gtest/gtest.h>

#include <limits>

#include "sequence/Sequence_Main.h"

namespace {

TEST(SequenceKeys, AKeyHoldsItsLengthOrStretchesToTheNextKey)
{
    CSequence sequence;
    // The third value tells whether the key stretches. The first key covers 1 up to but not
    // including 2, so 2 finds nothing. The second stretches from 3 to the next key at 6 despite
    // its length of 1, and the last has no successor and holds to any later position.
    sequence.m_spriteFrameKeys = {{1, 1, false, 4}, {3, 1, true, 5}, {6, 1, true, 6}};
    const struct {
        float position;
        int32_t imageIndex; // -1: no key
    } kCases[] = {{0.5f, -1}, {1, 4}, {1.99f, 4}, {2, -1}, {3, 5}, {5.99f, 5}, {6, 6}, {1e30f, 6}};
    for (const auto& c : kCases) {
        const CSequence::FrameKey* key = sequence.FindSpriteFrameKey(c.position);
        EXPECT_EQ(key != nullptr ? key->imageIndex : -1, c.imageIndex) << c.position;
    }
    EXPECT_EQ(CSequence().FindSpriteFrameKey(0), nullptr);
}

// With a length of 4, a loop turns 4 into 0 and -0.5 into 3.5. A ping-pong head at 5 is mirrored
// to 3 and at 9 comes out at 1, having bounced twice. Playing once, a head at 5 moving backward is
// put on 4 without finishing, as it is leaving that end. An unknown mode changes nothing.
TEST(SequenceHead, EachPlaybackModeWrapsAHeadPastAnEnd)
{
    const struct {
        int32_t mode;
        float head, direction;
        float wrappedHead, newDirection;
        bool finished, wrapped;
    } kCases[] = {
        {SEQUENCE_PLAY_ONCE, 2, 1, 2, 1, false, false},
        {SEQUENCE_PLAY_ONCE, 5, 1, 4, 1, true, true},
        {SEQUENCE_PLAY_ONCE, 5, -1, 4, -1, false, false},
        {SEQUENCE_PLAY_ONCE, -1, -1, 0, -1, true, true},
        {SEQUENCE_PLAY_LOOP, 4, 1, 0, 1, false, true},
        {SEQUENCE_PLAY_LOOP, -0.5f, -1, 3.5f, -1, false, true},
        {SEQUENCE_PLAY_PINGPONG, 5, 1, 3, -1, false, true},
        {SEQUENCE_PLAY_PINGPONG, 9, -1, 1, 1, false, true},
        {SEQUENCE_PLAY_PINGPONG, -1, -1, 1, 1, false, true},
        {7, 9, 1, 9, 1, false, false},
    };
    for (const auto& c : kCases) {
        CSequence sequence;
        sequence.m_loopMode = c.mode;
        sequence.m_length = 4;
        float head = c.head;
        float direction = c.direction;
        // Starts as true so that the cases expecting false prove the call writes it.
        bool finished = true;
        bool wrapped = false;
        sequence.WrapHeadPosition(&head, &direction, &finished, &wrapped);
        EXPECT_EQ(head, c.wrappedHead) << c.mode << " " << c.head;
        EXPECT_EQ(direction, c.newDirection) << c.mode << " " << c.head;
        EXPECT_EQ(finished, c.finished) << c.mode << " " << c.head;
        EXPECT_EQ(wrapped, c.wrapped) << c.mode << " " << c.head;
    }
}

} // namespace
