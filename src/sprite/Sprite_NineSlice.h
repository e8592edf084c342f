// Nine-slice settings: the script object (class "NineSlice") that cuts a
// sprite frame by four insets into corners, edges and a centre, and the
// drawing of such a frame at any size.
//
// Invariants: the geometry cache holds the triangles of the last tiled
// draw for its key (target size, sprite, frame); any change of an inset or
// a tile mode marks it stale, "enabled" does not. A stored tile mode outside
// 0..4 stays stored, but draws and hit-tests as stretch (TileMode()).
#pragma once

#include <cstdint>

#include "code/ObjectBase.h"

class CSprite;

// Regions in the order of the tile modes.
enum : int32_t {
    NINESLICE_LEFT = 0,
    NINESLICE_TOP = 1,
    NINESLICE_RIGHT = 2,
    NINESLICE_BOTTOM = 3,
    NINESLICE_CENTRE = 4,
    NINESLICE_REGION_COUNT = 5,
};

enum : int32_t {
    NINESLICE_STRETCH = 0,
    NINESLICE_REPEAT = 1,
    NINESLICE_MIRROR = 2,
    NINESLICE_SINGLE = 3,
    NINESLICE_HIDE = 4,
};

class CNineSliceData : public ZBObjectBase {
public:
    CNineSliceData();
    ~CNineSliceData() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    // The mode a region is drawn and hit-tested with.
    int32_t TileMode(int32_t region) const;

    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame, const CSprite* sprite,
              bool ignoreOrigin);
    void BuildTiledGeometry(float width, float height, int32_t frame, const CSprite* sprite);
    void DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite, bool ignoreOrigin);
    void AddCachedVertex(float x, float y, float u, float v);

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    bool m_enabled = false;
    int32_t m_tileModes[NINESLICE_REGION_COUNT] = {};

    // The geometry cache of the tiled path.
    struct Cache {
        bool stale = true;
        float width = 0;
        float height = 0;
        int32_t spriteIndex = -1;
        int32_t frame = -1;
        float originX = 0;
        float originY = 0;
        int32_t count = 0;
        int32_t capacity = 0;
        float* positions = nullptr; // x, y pairs
        float* uvs = nullptr;       // u, v pairs
    } m_cache;
};

// The collector-visible stand-in of a sprite: while the sprite holds a
// nine-slice object, marking the proxy marks that object.
class Sprite_GCProxy : public ZBObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    CSprite* m_sprite;
};
