#include "sequence/Sequence_Main.h"

bool Sequence_FirstSpriteFrameKey(const CSequence* sequence, float* position)
{
    if (sequence == nullptr || sequence->m_spriteFrameKeys.empty()) return false;
    *position = sequence->m_spriteFrameKeys.front().position;
    return true;
}

int32_t g_EventData = -1;
