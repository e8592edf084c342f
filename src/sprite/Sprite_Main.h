// Sprites: the part the instances read.
//
// Least form until sprites load from the data file: the sprite table and the
// few fields of a sprite that instances read.
#pragma once

#include <cstdint>

class CSequence;

// The sprite's collision kind (values other than these: a plain box).
enum : int32_t {
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED = 2,
    SPRITE_COLLISION_SKELETON = 3,
};
// The sprite kind of a skeleton sprite.
inline constexpr int32_t SPRITE_KIND_SKELETON = 2;

// How a sprite's playback speed counts.
enum : int32_t {
    SPRITE_SPEED_PER_SECOND = 0,
    SPRITE_SPEED_PER_FRAME = 1,
};

class CSprite {
public:
    int32_t m_numb = 0; // frame count
    float m_playbackSpeed = 1;     // frames per game frame, or per second
    int32_t m_playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    int32_t m_collisionKind = 0;
    int32_t m_kind = 0;
    CSequence* m_sequence = nullptr; // the sequence that drives a sequence-based sprite
};

// Slots may be null (deleted sprites).
struct SpriteTable {
    CSprite** items;
    int32_t count;
};
extern SpriteTable g_SpriteTable;

bool Sprite_Exists(int32_t index);
// Null out of range or for a deleted sprite.
CSprite* Sprite_Get(int32_t index);
