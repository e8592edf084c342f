// Sprites: the sprite table, the records of the SPRT chunk and their draws.
//
// Invariants: a sprite read from the data keeps its name, frame entries and
// stored masks inside the loaded data (never freed, never copied); only
// what a sprite allocated itself (m_ownsEntries, its bitmaps and own pages)
// is released by CSprite::Clear. The precise tests still treat a mask as
// solid over the collision box.
#pragma once

#include <cstdint>

class CBitmap32;
class CInstance;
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
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite();

    // Releases what the sprite owns and resets it.
    void Clear();
    // chunkEnd bounds the stored masks, which carry no length of their own.
    void LoadFromChunk(const uint8_t* record, const uint8_t* dataFile, const uint8_t* chunkEnd);
    void FreeMasks();
    void BuildMasks();
    // The stored mask of a frame, or null.
    const uint8_t* GetStoredMask(int32_t frame) const;
    int32_t MaskRowBytes() const;
    int32_t MaskRows() const;

    void Draw(float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawSimple(float subImage, float x, float y);
    void DrawInstance(CInstance* instance);
    void DrawInstanceSimple(CInstance* instance);
    void DrawPart(float subImage, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    void DrawTiled(float subImage, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float regionLeft, float regionTop,
                   float regionWidth, float regionHeight, uint32_t colour, float alpha);
    void DrawStretched(float subImage, float x, float y, float width, float height, uint32_t colour, float alpha);
    // Angle in degrees; corner colours top-left, top-right, bottom-right,
    // bottom-left.
    void DrawGeneral(float subImage, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, const uint32_t corners[4], float alpha);
    // The placed frame (frame wrapped into the count) of a sprite drawn from
    // entries; null for other sprites and kinds.
    const TexturePageEntry* GetTexture(int32_t frame) const;
    // Corners as x, y pairs: top-left, top-right, bottom-right, bottom-left.
    void DrawPos(float subImage, const float corners[8], uint32_t colour, float alpha);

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

    const char* m_name = nullptr; // shared with the sprite table
    int32_t m_index = 0;
    int32_t m_bboxMode = 0;
    int32_t m_boundingRadius = 0;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_fromData = false;
    bool m_ownsEntries = false;
    bool m_separateMasks = true;
    bool m_masksBuilt = false;
    const uint8_t* m_storedMasks = nullptr;
    int32_t m_storedMaskCount = 0;
    // Run-time masks, one per frame, each MaskRows() x MaskRowBytes().
    uint8_t** m_masks = nullptr;
    int32_t m_maskCount = 0;
    CBitmap32** m_bitmaps = nullptr;
    int32_t m_bitmapCount = 0;
};

// Frame selection: floor, then wrapped into the frame count (-1 the last).
int32_t Sprite_WrapFrame(int32_t frame, int32_t count);
// Float a wrapped into [0, b).
float Math_FModPositive(float a, float b);
// The view test of sprite draws: false when the sphere lies behind one of
// the six frustum planes. With the world flag the point and radius are
// taken through the world matrix; with no point the origin is tested.
bool Sphere_IsVisible(const float* point, float radius, bool worldMatrix);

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
// The start of loading: every sprite and name goes.
void Sprite_Init();
bool Sprite_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Graphics start: sprites made at run time get their pages (data sprites
// draw from their entries).
void Sprite_InitTextures();
void Sprite_Free();
int32_t Sprite_Find(const char* name);
// "<undefined>" out of range or for an empty index.
const char* Sprite_GetName(int32_t index);
int32_t Sprite_CountExisting();
// Skeleton sprites that failed to load, and the last failure's text.
int32_t Sprite_SkeletonErrorCount();
// The frames room-element image indices wrap over: 0 for no sprite, 1 for a
// skeleton sprite (no skeleton data without the skeleton kit), else the
// frame count.
int32_t Sprite_GetLoopFrameCount(int32_t spriteIndex);
const char* Sprite_SkeletonLastError();
