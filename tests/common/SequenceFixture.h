// Sequences built in memory for tests: tracks appended to their holder in
// order, each key in a keyframe of its own on channel 0.
#pragma once

#include <cstdint>

#include "sequence/Sequence_Main.h"

template <typename K> K* Sequence_AddKey(CSequenceBaseTrack* track, float frame, float length, bool stretch = false)
{
    auto* key = new K;
    key->m_channel = 0;
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    channels->Insert(0, key);
    track->GetKeyframeStore()->AddKeyframe(frame, length, stretch, false, channels);
    return key;
}

inline CSequenceBaseTrack* Sequence_AddTrack(CSequence* sequence, int32_t type, int32_t tag = -1)
{
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    if (tag >= 0) track->AddTag(new TrackTag(tag));
    Sequence_AttachTrack(sequence, track, true);
    return track;
}

inline CSequenceBaseTrack* Sequence_AddSubTrack(CSequenceBaseTrack* parent, int32_t type, int32_t tag = -1)
{
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    if (tag >= 0) track->AddTag(new TrackTag(tag));
    SequenceTrack_AttachSubTrack(parent, track, true);
    return track;
}
