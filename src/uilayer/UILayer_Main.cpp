#include "uilayer/UILayer_Main.h"

#include <cstring>

#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "platform/MemoryManager.h"
#include "room/Layer_Record.h"
#include "room/Room_Main.h"

cOwningArrayDelete<CUILayer*> g_UILayers;

CUILayer::CUILayer(const char* name) : m_name(MemoryManager_StrDup(name)) {}

CUILayer::~CUILayer() { MemoryManager_Free(m_name); }

void CUILayer::Layout(const UILayerRect& rect, int32_t mode)
{
    if (m_roomLayer != nullptr && ((!m_roomLayer->m_visible && m_laidOut) || mode != m_roomLayer->m_kind)) return;
    m_layoutRect = rect;
    m_layoutMode = mode;
    m_laidOut = true;
}

CUILayer* UILayer_FindByName(const char* name)
{
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) {
        if (std::strcmp(g_UILayers[i]->m_name, name) == 0) return g_UILayers[i];
    }
    return nullptr;
}

CUILayer* UILayer_FindForLayer(const CLayer* layer)
{
    for (int64_t i = 0; i < g_UILayers.Length(); ++i) {
        if (g_UILayers[i]->m_roomLayer == layer) return g_UILayers[i];
    }
    return nullptr;
}

void UILayer_Relayout(CUILayer* layer)
{
    if (layer != nullptr) layer->Layout(layer->m_layoutRect, layer->m_layoutMode);
}

namespace {

// The first visible view decides: its target surface's size, else its port
// size; its camera's view size over either.
UILayerRect ViewRect(const CView& view)
{
    float width = float(view.wport), height = float(view.hport);
    if (Surface_Exists(view.surfaceId)) {
        width = float(Surface_GetWidth(view.surfaceId));
        height = float(Surface_GetHeight(view.surfaceId));
    }
    if (const CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) {
        width = camera->m_viewWidth;
        height = camera->m_viewHeight;
    }
    return {0, 0, width, height};
}

} // namespace

UILayerRect UILayer_GetViewRect()
{
    if (g_RunRoom == nullptr) return {};
    if (g_RunRoom->m_viewsEnabled) {
        for (const CView& view : g_RunRoom->m_views) {
            if (view.visible) return ViewRect(view);
        }
    }
    return {0, 0, float(g_RunRoom->m_width), float(g_RunRoom->m_height)};
}
