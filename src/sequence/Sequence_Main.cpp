#include "sequence/Sequence_Main.h"

#include <algorithm>

#include "room/Room_Layers.h"

bool Sequence_FirstSpriteFrameKey(const CSequence* sequence, float* position)
{
    if (sequence == nullptr || sequence->m_spriteFrameKeys.empty()) return false;
    *position = sequence->m_spriteFrameKeys.front().position;
    return true;
}

int32_t g_EventData = -1;

void Sequence_LoadRoomSequences(CRoom* room, const uint8_t*, uint32_t count)
{
    if (count == 0) return;
    CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_KIND_ROOM);
    Layer_SetMaxLoadedId(std::max(Layer_GetMaxLoadedId(), layer->m_id));
}
