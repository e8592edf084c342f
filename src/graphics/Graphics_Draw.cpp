#include "graphics/Graphics_Draw.h"

#include "code/Code_Error.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "object/Instance.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_DrawState.h"
#include "object/Object_Class.h"
#include "room/Room_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kDrawEventType = 8;
constexpr int32_t kDrawEvent = 0;
constexpr uint32_t kNotDrawn = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_QUEUED;

void DrawInstance(CInstance* instance, void*)
{
    if ((instance->m_Instflags & (kNotDrawn | INSTANCE_VISIBLE)) != INSTANCE_VISIBLE) return;
    PerformEvent_Safe(instance, instance, kDrawEventType, kDrawEvent);
}

// Instances whose object has no Draw event show their sprite.
void DrawInstancesByDefault()
{
    if (g_RunRoom == nullptr) return;
    for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_Instflags & (kNotDrawn | INSTANCE_VISIBLE)) != INSTANCE_VISIBLE) continue;
        if (Object_HasEvent(Object_Get(instance->i_objectindex), kDrawEventType, kDrawEvent)) continue;
        CSprite* sprite = Sprite_Get(instance->i_spriteindex);
        if (sprite == nullptr) continue;
        g_DrawDepth = instance->i_depth;
        if ((instance->m_Instflags & INSTANCE_SIMPLE_DRAW) != 0) sprite->DrawInstanceSimple(instance);
        else sprite->DrawInstance(instance);
    }
}

} // namespace

void DrawRoom()
{
    const float width = float(g_BackBufferWidth);
    const float height = float(g_BackBufferHeight);
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_SetView2D(0, 0, width, height, 0);
    // The window colour word is 0xAABBGGRR, the clear's colour word too.
    GR_D3D_Clear(g_OptionChunk.windowColour | 0xFF000000u, 1.0f, 0, 7);
    DrawInstancesByDefault();
    ObjectLists_Walk(kDrawEventType, kDrawEvent, ObjectLists_BeginPass(), kNotDrawn, &DrawInstance, nullptr);
    // Every set of the frame must have been reset by now.
    if (Surface_StackDepth() != 0) RaiseScriptError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", Surface_StackDepth());
}
