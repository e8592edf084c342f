#include "sequence/Sequence_Main.h"

#include <algorithm>
#include <cmath>

#include "room/Room_Layers.h"

bool Sequence_FirstSpriteFrameKey(const CSequence* sequence, float* position)
{
    if (sequence == nullptr || sequence->m_spriteFrameKeys.empty()) return false;
    *position = sequence->m_spriteFrameKeys.front().position;
    return true;
}

void CSequence::WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const
{
    const float length = m_length;
    *finished = false;
    if (length <= 0) {
        *head = 0;
        return;
    }
    switch (m_loopMode) {
    case SEQUENCE_PLAY_ONCE:
        // Only an end reached in the way the head runs finishes the play.
        if (*head <= 0) {
            *head = 0;
            if (*direction < 0) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0) *finished = *wrapped = true;
        }
        break;
    case SEQUENCE_PLAY_LOOP:
        if (*head < 0 || *head >= length) {
            *head = std::fmod(std::fmod(*head, length) + length, length);
            *wrapped = true;
        }
        break;
    case SEQUENCE_PLAY_PINGPONG:
        if (*head < 0 || *head >= length) {
            // A head before the start is mirrored onto it; then every pass
            // over the length turns it, so an odd pass runs backwards.
            const float period = 2 * length;
            const float at = std::fmod(std::fabs(*head), period);
            const bool odd = at >= length;
            *head = odd ? period - at : at;
            *direction = odd ? -1.0f : 1.0f;
            *wrapped = true;
        }
        break;
    default: break;
    }
}

int32_t g_EventData = -1;

void Sequence_LoadRoomSequences(CRoom* room, const uint8_t*, uint32_t count)
{
    if (count == 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    Layer_SetMaxLoadedId(std::max(Layer_GetMaxLoadedId(), layer->m_id));
}
