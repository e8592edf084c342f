#include <algorithm>
#include <cmath>

#include "code/Code_Operators.h"

#include "object/Instance.h"
#include "object/Object_Main.h"
#include "platform/Timing.h"
#include "sequence/Sequence_Instance.h"
#include "sprite/Sprite_Main.h"

namespace {

// The head of a sequence-timed sprite where a script's image index puts it:
// the image index's place in the frame cycle picks the key and the point
// within it.
float HeadForImageIndex(const IKeyframeStore* frames, float imageIndex, float imageNumber)
{
    const int32_t keys = frames->m_keyframeCount;
    float cycle = imageNumber > 0 ? imageIndex / imageNumber : 0;
    cycle -= std::floor(cycle);
    const float h = float(keys) * cycle;
    int32_t key = int32_t(h);
    float fraction = h - float(key);
    if (1 - fraction < float(g_MathEpsilon)) {
        ++key;
        fraction = 0;
    }
    key = std::clamp(key, 0, keys - 1);
    const CKeyframe* keyframe = frames->At(key);
    return keyframe->m_frame + fraction * keyframe->m_length;
}

} // namespace

// A sprite whose sequence times its frames animates by that sequence's
// head: the head follows an image index a script set, advances at the
// sequence's speed, wraps by its playback mode and passes the sequence's
// message keys on as "sprite event" messages. False for other sprites.
bool CInstance::AdvanceSequenceAnimation(const CSprite* sprite)
{
    CSequence* sequence = sprite->m_sequence;
    CSequenceBaseTrack* track = sequence != nullptr ? sequence->m_firstTrack : nullptr;
    if (track == nullptr || track->m_type != TRACK_SPRITE_FRAMES) return false;
    const IKeyframeStore* frames = track->GetKeyframeStore();
    if (frames != nullptr && frames->m_keyframeCount > 0 && std::fabs(i_imageindex - track->ImageIndexAt(i_sequencePos)) > float(g_MathEpsilon))
        i_sequencePos = HeadForImageIndex(frames, i_imageindex, GetImageNumber());
    const double fps = Timing_GetFPS(&g_GameTiming);
    float rate = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) rate = fps != 0 ? float(double(rate) / fps) : 0;
    i_lastSequencePos = i_sequencePos;
    i_sequencePos += i_imagespeed * rate * i_sequenceDir;
    bool finished = false, wrapped = false;
    sequence->WrapHeadPosition(&i_sequencePos, &i_sequenceDir, &finished, &wrapped);
    if (const float index = track->ImageIndexAt(i_sequencePos); index >= 0) i_imageindex = index;
    if (sequence->m_playbackSpeed != 0 && sequence->m_messageEventKeyframes->m_keyframeCount > 0)
        Sprite_CollectMessageEvents(sequence, i_id, fps, i_imagespeed, i_sequenceDir, i_lastSequencePos, i_sequencePos);
    if (wrapped) PerformEvent_Safe(this, this, EVENT_OTHER, kOtherAnimationEnd);
    return true;
}

void CInstance::AdvanceAnimation()
{
    if (const CSprite* sprite = Sprite_Get(i_spriteindex)) {
        if (AdvanceSequenceAnimation(sprite)) return;
        if (sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME) {
            i_imageindex += i_imagespeed * sprite->m_playbackSpeed;
        } else {
            const double fps = Timing_GetFPS(&g_GameTiming);
            if (fps != 0) i_imageindex += float(i_imagespeed * sprite->m_playbackSpeed / fps);
        }
    } else {
        i_imageindex += i_imagespeed;
    }
    const float frames = GetImageNumber();
    // Without frames there is nothing to wrap over (and fmod by 0 is NaN).
    if (frames <= 0) return;
    const float old = i_imageindex;
    if (i_imageindex >= frames) {
        i_imageindex = std::fmod(i_imageindex, frames);
    } else if (i_imageindex < 0) {
        i_imageindex = std::fmod(i_imageindex, frames);
        if (i_imageindex < 0) i_imageindex += frames;
    } else {
        return;
    }
    i_imageWrapCarry += old - i_imageindex;
    PerformEvent_Safe(this, this, EVENT_OTHER, kOtherAnimationEnd);
}
