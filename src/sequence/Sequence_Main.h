// Sequences: the part the sprites, instances and layer elements read.
//
// Least form until sequences load from their own chunk: a sequence record's
// fixed fields (playback mode, speed, length, origin) and the keys of its
// first track when that is a sprite-frames track (track type 13), each with
// the image index of its first channel; and the data map of the event a
// sequence delivers.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t SEQUENCE_TRACK_SPRITE_FRAMES = 13;

enum : int32_t {
    SEQUENCE_PLAY_ONCE = 0,
    SEQUENCE_PLAY_LOOP = 1,
    SEQUENCE_PLAY_PINGPONG = 2,
};

class CSequenceTrack;

class CSequence {
public:
    struct FrameKey {
        float position;
        float length;
        bool stretch = false;
        int32_t imageIndex = -1; // the first channel's image index
    };
    // The key whose range holds the position; null for none. A key's range
    // is its length, or up to the next key's start when it stretches (to
    // 3.4028235e38 for the last).
    const FrameKey* FindSpriteFrameKey(float position) const;
    // Applies the playback mode to a head that passed an end: a loop wraps
    // it by the length, ping-pong turns it back and flips the direction,
    // once holds it at the end and marks the sequence finished.
    void WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const;

    int32_t m_loopMode = SEQUENCE_PLAY_ONCE;
    float m_playbackSpeed = 0;
    int32_t m_playbackSpeedType = 0;
    float m_length = 0;
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    std::vector<FrameKey> m_spriteFrameKeys; // the sprite-frames track, in key order
    bool m_firstTrackIsSpriteFrames = false;
    // The tracks drawing walks.
    CSequenceTrack* m_firstTrack = nullptr;
};

// Fills a sequence from a sequence record inside [record, end): false, with
// what was read kept, when a part of the record lies past end.
bool Sequence_LoadRecord(CSequence* sequence, const uint8_t* record, const uint8_t* dataBase, const uint8_t* end);

// The position of the sprite-frames track's first key; false when the
// sequence has no such track or the track has no keys.
bool Sequence_FirstSpriteFrameKey(const CSequence* sequence, float* position);

// The id of the data map of the broadcast or moment event being delivered;
// -1 otherwise.
extern int32_t g_EventData;

class CRoom;
// Makes the layer "Sequence" at depth 0 of a room that lists sequences and
// raises the loaded layer id counter to it; an element per listed index
// that names a sequence asset (none are loaded yet, so every index is
// skipped).
void Sequence_LoadRoomSequences(CRoom* room, const uint8_t* indices, uint32_t count);
