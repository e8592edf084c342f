#include "sprite/Sprite_Main.h"

SpriteTable g_SpriteTable = {nullptr, 0};

CSprite* Sprite_Get(int32_t index)
{
    if (index < 0 || index >= g_SpriteTable.count) return nullptr;
    return g_SpriteTable.items[index];
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }
