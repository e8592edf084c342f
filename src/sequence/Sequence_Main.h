// Sequences: the part the instances read.
//
// Least form until sequences load from the data file: a sequence's
// sprite-frames track (track type 13) as the positions of its keys, and the
// data map of the event a sequence delivers.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t SEQUENCE_TRACK_SPRITE_FRAMES = 13;

class CSequenceTrack;

class CSequence {
public:
    struct FrameKey {
        float position;
        float length;
    };
    std::vector<FrameKey> m_spriteFrameKeys; // the sprite-frames track, in key order

    // What drawing reads: the origin the sequence is drawn about, its
    // length in frames, playback speed and mode, and its tracks.
    float m_xorigin = 0, m_yorigin = 0;
    float m_length = 0;
    float m_playbackSpeed = 60;
    int32_t m_playbackSpeedType = 0; // SEQUENCE_SPEED_PER_SECOND or _PER_FRAME
    int32_t m_playbackMode = 0;      // SEQUENCE_PLAY_ONCE, _LOOP or _PINGPONG
    CSequenceTrack* m_firstTrack = nullptr;

    // Wraps or clamps the head over the length by the playback mode.
    void WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const;
};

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
