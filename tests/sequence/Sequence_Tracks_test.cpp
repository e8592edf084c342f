// What the track drawing relies on of sequences: the head wrapped by the
// playback mode, and the key that the head lies in.
#include <gtest/gtest.h>

#include <cfloat>

#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Tracks.h"

namespace {

// The wrapped head is worked out from the length of 10. Looping takes 12 to 12 - 10 = 2 and -1 to
// 9. Ping-pong mirrors at the end, so 12 becomes 10 - 2 = 8 with the direction turned, while 23 is
// two whole lengths plus 3 and moves forward again. Playing once clamps to 0 or 10, and lying
// exactly on the end already counts as finished.
TEST(SequenceHead, TheHeadWrapsByThePlaybackMode)
{
    const struct {
        const char* title;
        int32_t mode;
        float length, head, direction;
        float wantHead, wantDirection;
        bool finished, wrapped;
    } cases[] = {
        {"a loop inside stays", SEQUENCE_PLAY_LOOP, 10, 5, 1, 5, 1, false, false},
        {"a loop past its end comes round", SEQUENCE_PLAY_LOOP, 10, 12, 1, 2, 1, false, true},
        {"a loop before its start counts back", SEQUENCE_PLAY_LOOP, 10, -1, -1, 9, -1, false, true},
        {"once past its end stops at the end", SEQUENCE_PLAY_ONCE, 10, 12, 1, 10, 1, true, true},
        {"once before its start stops at 0", SEQUENCE_PLAY_ONCE, 10, -3, -1, 0, -1, true, true},
        {"once reaching its end finishes", SEQUENCE_PLAY_ONCE, 10, 10, 1, 10, 1, true, true},
        {"once at its start running forward plays on", SEQUENCE_PLAY_ONCE, 10, 0, 1, 0, 1, false, false},
        {"ping-pong past its end turns back", SEQUENCE_PLAY_PINGPONG, 10, 12, 1, 8, -1, false, true},
        {"ping-pong before its start turns forward", SEQUENCE_PLAY_PINGPONG, 10, -2, -1, 2, 1, false, true},
        {"ping-pong two lengths on moves forward again", SEQUENCE_PLAY_PINGPONG, 10, 23, 1, 3, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CSequence sequence;
        sequence.m_length = c.length;
        sequence.m_loopMode = c.mode;
        float head = c.head;
        float direction = c.direction;
        // finished starts as true, so a row that expects false passes only if the call writes the
        // flag; wrapped starts as false and is tested the same way by the rows that expect true.
        bool finished = true, wrapped = false;
        sequence.WrapHeadPosition(&head, &direction, &finished, &wrapped);
        EXPECT_FLOAT_EQ(head, c.wantHead);
        EXPECT_EQ(direction, c.wantDirection);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(wrapped, c.wrapped);
    }
}

TEST(SequenceKeys, TheActiveKeyIsTheOneTheHeadLiesIn)
{
    CSequence sequence;
    sequence.m_length = 30;
    // Key 0 covers 0 up to but not including 5, key 1 covers 10 up to 15, and the gaps between
    // them belong to no key. Key 2 is stretched with nothing after it, so it is still active at
    // 1e9, far past the sequence's length of 30.
    CSequenceKey keys[3];
    keys[0].start = 0;
    keys[0].length = 5;
    keys[1].start = 10;
    keys[1].length = 5;
    keys[2].start = 20;
    keys[2].stretch = true;
    CSequenceTrack track;
    track.m_keys = keys;
    track.m_keyCount = 3;
    track.m_owner = &sequence;
    const struct {
        float head;
        int32_t key; // -1: none
    } cases[] = {{0, 0}, {4.9f, 0}, {5, -1}, {12, 1}, {15, -1}, {20, 2}, {1e9f, 2}, {-1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const CSequenceKey* active = track.ActiveKey(c.head);
        // The subtraction gives an index only because the active key is a pointer into this very
        // array.
        EXPECT_EQ(active == nullptr ? -1 : int32_t(active - keys), c.key);
    }
    EXPECT_EQ(track.KeyLength(2), FLT_MAX) << "the last stretched key lasts for ever";
    keys[1].stretch = true;
    // The next key starts at 20, so the stretched length is 20 - 10 = 10 and the key's own length
    // of 5 no longer counts.
    EXPECT_FLOAT_EQ(track.KeyLength(1), 10) << "a stretched key lasts until the next starts";
}

} // namespace
