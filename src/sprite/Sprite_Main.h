// Sprites: the part the instances read.
//
// Least form until sprites load from the data file: the sprite table, the
// few fields of a sprite that instances read, and the precise collision
// tests. A least-form sprite carries no per-pixel mask: its mask is solid
// over the whole collision box, so a precise test that passed the box tests
// answers true.
#pragma once

#include <cstdint>

class CSequence;
struct TexturePageEntry;

// The sprite's collision kind (values other than these: a plain box).
enum : int32_t {
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED = 2,
    SPRITE_COLLISION_SKELETON = 3,
};
// The sprite kind of a skeleton sprite.
inline constexpr int32_t SPRITE_KIND_SKELETON = 2;

struct SpriteRect {
    float left;
    float top;
    float right;
    float bottom;
};

// How a sprite's playback speed counts.
enum : int32_t {
    SPRITE_SPEED_PER_SECOND = 0,
    SPRITE_SPEED_PER_FRAME = 1,
};

class CSprite {
public:
    // The collision box relative to the origin, scaled, and flipped so that
    // left <= right and top <= bottom for negative scales.
    SpriteRect ComputeBoundingBox(float xscale, float yscale) const;

    int32_t m_numb = 0; // frame count
    float m_playbackSpeed = 1;     // frames per game frame, or per second
    int32_t m_playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    int32_t m_collisionKind = 0;
    int32_t m_kind = 0;
    CSequence* m_sequence = nullptr; // the sequence that drives a sequence-based sprite
    SpriteRect m_bbox = {0, 0, 0, 0}; // collision box in sprite pixels, right and bottom inclusive
    int32_t m_xorigin = 0;
    int32_t m_yorigin = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_nineSliceEnabled = false;
    // The frames' placements on texture pages, or, for sprites without
    // entries, their page indices.
    const TexturePageEntry* const* m_frameEntries = nullptr;
    int32_t m_frameEntryCount = 0;
    const int32_t* m_framePages = nullptr;
    int32_t m_framePageCount = 0;
};

// The placement of an instance's mask for the precise tests: its box,
// position, scale and angle.
struct SpriteMaskPlacement {
    const float* bbox; // left, top, right, bottom in room coordinates
    float x;
    float y;
    float xscale;
    float yscale;
    float angle;
};

// Per-pixel tests of a sprite's frame placed as given. The compatibility
// mode passes the coordinates rounded.
bool Sprite_CollisionPoint(const CSprite* sprite, int32_t frame, const SpriteMaskPlacement& at, float px, float py);
bool Sprite_CollisionRectangle(const CSprite* sprite, int32_t frame, const SpriteMaskPlacement& at, float x1, float y1, float x2, float y2);
bool Sprite_CollisionEllipse(const CSprite* sprite, int32_t frame, const SpriteMaskPlacement& at, float x1, float y1, float x2, float y2);
bool Sprite_CollisionLine(const CSprite* sprite, int32_t frame, const SpriteMaskPlacement& at, float x1, float y1, float x2, float y2);
bool Sprite_CollisionSprite(const CSprite* sprite, int32_t frame, const SpriteMaskPlacement& at, const CSprite* other,
                            int32_t otherFrame, const SpriteMaskPlacement& otherAt);

// Slots may be null (deleted sprites).
struct SpriteTable {
    CSprite** items;
    int32_t count;
};
extern SpriteTable g_SpriteTable;

bool Sprite_Exists(int32_t index);
// Null out of range or for a deleted sprite.
CSprite* Sprite_Get(int32_t index);
