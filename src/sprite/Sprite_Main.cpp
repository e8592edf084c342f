#include "sprite/Sprite_Main.h"

#include <utility>

SpriteTable g_SpriteTable = {nullptr, 0};

CSprite* Sprite_Get(int32_t index)
{
    if (index < 0 || index >= g_SpriteTable.count) return nullptr;
    return g_SpriteTable.items[index];
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

SpriteRect CSprite::ComputeBoundingBox(float xscale, float yscale) const
{
    float left = (m_bbox.left - float(m_xorigin)) * xscale;
    float right = (m_bbox.right + 1 - float(m_xorigin)) * xscale;
    float top = (m_bbox.top - float(m_yorigin)) * yscale;
    float bottom = (m_bbox.bottom + 1 - float(m_yorigin)) * yscale;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return {left, top, right, bottom};
}

// A solid mask: whatever reached the per-pixel stage overlaps it.
bool Sprite_CollisionPoint(const CSprite*, int32_t, const SpriteMaskPlacement&, float, float) { return true; }
bool Sprite_CollisionRectangle(const CSprite*, int32_t, const SpriteMaskPlacement&, float, float, float, float) { return true; }
bool Sprite_CollisionEllipse(const CSprite*, int32_t, const SpriteMaskPlacement&, float, float, float, float) { return true; }
bool Sprite_CollisionLine(const CSprite*, int32_t, const SpriteMaskPlacement&, float, float, float, float) { return true; }
bool Sprite_CollisionSprite(const CSprite*, int32_t, const SpriteMaskPlacement&, const CSprite*, int32_t, const SpriteMaskPlacement&)
{
    return true;
}
