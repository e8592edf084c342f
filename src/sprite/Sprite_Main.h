// Sprites: the sprite table, the records of the SPRT chunk and their draws.
//
// Invariants: a sprite read from the data keeps its name, frame entries and
// stored masks inside the loaded data (never freed, never copied); only
// what a sprite allocated itself (m_ownsEntries, its bitmaps and own pages)
// is released by CSprite::Clear.
//
// A mask covers the collision box only: MaskRows() rows of MaskRowBytes()
// bytes, the most significant bit the leftmost pixel, one mask after the
// other. Run-time masks, while they exist, hide the stored ones. A frame
// without mask bytes is solid over its box.
#pragma once

#include <cstdint>

class CBitmap32;
class CInstance;
class IBitmap;
struct SpriteLoadRequest;
class CNineSliceData;
class CSequence;
class ZBObjectBase;
struct TexturePageEntry;
struct GRMatrix;
struct SWFDisplayObject;
struct VectorShape;
struct VectorSprite;

// The sprite's collision kind (values other than these: a plain box).
enum : int32_t {
    SPRITE_COLLISION_RECTANGLE = 0,
    SPRITE_COLLISION_PRECISE = 1,
    SPRITE_COLLISION_ROTATED = 2,
    SPRITE_COLLISION_SKELETON = 3,
};
// Sprite kinds.
inline constexpr int32_t SPRITE_KIND_BITMAP = 0;
inline constexpr int32_t SPRITE_KIND_SHAPE = 1;
inline constexpr int32_t SPRITE_KIND_SKELETON = 2;
inline constexpr int32_t SPRITE_KIND_VECTOR = 3;

struct SpriteRect {
    float left;
    float top;
    float right;
    float bottom;
};

// One tile's four corners, top-left, top-right, bottom-right, bottom-left:
// its square in the room, or the same corners in the tile set's image.
struct TileQuad {
    struct Point {
        float x;
        float y;
    } p[4];
};

// The shapes sprite_collision_mask builds masks of.
enum : int32_t {
    SPRITE_SHAPE_PRECISE = 0,
    SPRITE_SHAPE_RECTANGLE = 1,
    SPRITE_SHAPE_ELLIPSE = 2,
    SPRITE_SHAPE_DIAMOND = 3,
};
// Bounding-box modes.
enum : int32_t {
    SPRITE_BBOX_AUTOMATIC = 0,
    SPRITE_BBOX_FULL_IMAGE = 1,
    SPRITE_BBOX_MANUAL = 2,
};

// How a sprite's playback speed counts.
enum : int32_t {
    SPRITE_SPEED_PER_SECOND = 0,
    SPRITE_SPEED_PER_FRAME = 1,
};

// A file's bytes, from the save area when it is there, else the bundle; null
// when neither has it.
uint8_t* Sprite_ReadAreaFile(const char* name, int32_t* size);

class CSkeletonSprite;
namespace qnskel {
class Skeleton;
}

class CSprite {
public:
    CSprite() = default;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite();

    // Releases what the sprite owns and resets it.
    void Clear();
    // chunkEnd bounds the stored masks, which carry no length of their own;
    // fileEnd the embedded sequence, which may lie anywhere in the file.
    // recordEnd (the next record, or chunkEnd) bounds a shape or vector
    // payload. Null once loaded; else what is wrong with the record (a part
    // of it outside the chunk, a collision box past 2^24 pixels).
    const char* LoadFromChunk(const uint8_t* record, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd,
                              const uint8_t* recordEnd);
    void FreeMasks();
    void BuildMasks();
    // The ten values of the nine-slice settings of a record.
    void LoadNineSlice(const uint8_t* at, const uint8_t* chunkEnd, const char* name);
    // The embedded sequence of a record, owned; the sprite takes its origin.
    // Kinds 1 and 3: the version word, the frame entries when that version
    // stores them (from 8 for shapes, from 1 for vectors), then the data.
    void LoadShapeData(const uint8_t* at, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd, int32_t firstVersionWithEntries);
    bool LoadSequence(uint32_t at, const uint8_t* dataFile, const uint8_t* fileEnd);
    // Kind 2: the skeleton payload after the frame count (Sprite_Main.cpp).
    void LoadSkeleton(const uint8_t* at, int32_t count, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd);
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

    // The collision box relative to the instance position of an unrotated
    // instance, scaled, ordered for negative scales, through the nine-slice
    // layout when that is on; right and bottom inclusive in compatibility mode.
    SpriteRect ComputeBoundingBox(float xscale, float yscale) const;

    // ---- masks and precise tests (Sprite_Collision.cpp) ----
    void CalcBoundingBox();
    // The box of the skeleton's attachments in its pose, or of the first
    // skin that shows any; false when nothing shows.
    static bool CalcSkeletonBoundingBox(qnskel::Skeleton& skeleton, float box[4]);
    // The size of that box, rounded; false when nothing shows.
    static bool GetSkeletonSize(qnskel::Skeleton& skeleton, int32_t* width, int32_t* height);
    void CalcSkeletonBox();
    void CalcBoundingRadius();
    // tolerance is the alpha byte shifted left by 24.
    void BuildCollisionMasks(bool separate, int32_t bboxMode, SpriteRect manual, int32_t shape, uint32_t tolerance);
    // The mask bytes of a frame, or null (solid).
    const uint8_t* GetMaskData(int32_t frame) const;
    bool TestMaskPoint(float lx, float ly, const uint8_t* mask, float xscale, float yscale, bool floorFirst) const;
    bool NineSliceEnabled() const;
    // One frame's mask for the current box: from the image (precise, alpha
    // above the tolerance) or a shape; OR-ed with unionWith when given.
    void BuildFrameMask(uint8_t* mask, const CBitmap32* image, int32_t shape, uint32_t tolerance, const uint8_t* unionWith) const;
    void SetNineSlice(CNineSliceData* nineSlice);

    // box: the instance's bounding box, left, top, right, bottom.
    bool PreciseCollision(int32_t frame1, const float* box1, float x1, float y1, float xscale1, float yscale1, float angle1,
                          const CSprite* sprite2, int32_t frame2, const float* box2, float x2, float y2, float xscale2, float yscale2,
                          float angle2) const;
    bool PreciseCollisionCompat(int32_t frame1, const float* box1, float x1, float y1, float xscale1, float yscale1, float angle1,
                                const CSprite* sprite2, int32_t frame2, const float* box2, float x2, float y2, float xscale2,
                                float yscale2, float angle2) const;
    bool PrecisePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py) const;
    bool PrecisePointCompat(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py) const;
    bool PreciseRect(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, SpriteRect rect) const;
    bool PreciseRectCompat(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, SpriteRect rect) const;
    bool PreciseLine(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, float x1, float y1, float x2,
                     float y2) const;
    // x1 <= x2, whole numbers.
    bool PreciseLineCompat(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                           float x2, float y2) const;
    // Whole numbers for the position and the ellipse's box; both modes.
    bool PreciseEllipse(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, SpriteRect ellipse) const;
    // This sprite placed at an instance against one tile; tileMask is the
    // tile set's mask (null: solid), tileSprite the sprite of its image.
    bool PreciseTile(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, const TileQuad& room,
                     const TileQuad& source, const uint8_t* tileMask, const CSprite* tileSprite) const;

    int32_t m_numb = 0; // frame count
    float m_playbackSpeed = 30;    // frames per second, or per game frame
    int32_t m_playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    int32_t m_collisionKind = SPRITE_COLLISION_PRECISE;
    int32_t m_kind = 0;
    CSequence* m_sequence = nullptr; // the sequence that drives a sequence-based sprite; owned
    // Kinds 1 and 3: the records their readers built; owned.
    VectorSprite* m_vector = nullptr;
    SpriteRect m_bbox = {0, 0, 0, 0}; // collision box in sprite pixels, right and bottom inclusive
    int32_t m_xorigin = 0;
    int32_t m_yorigin = 0;
    int32_t m_width = 1;
    int32_t m_height = 1;
    CNineSliceData* m_nineSlice = nullptr;
    CSkeletonSprite* m_skeletonSprite = nullptr; // kind 2; owned
    // Keeps m_nineSlice alive for the collector while the sprite holds it.
    ZBObjectBase* m_gcProxy = nullptr;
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
    // The box the stored masks are laid out over: under another box (the
    // settings built-ins may change it) they would be read out of place
    // and past their bytes, so they count as absent.
    SpriteRect m_storedMaskBox = {0, 0, 0, 0};
    // Run-time masks, one per frame, each MaskRows() x MaskRowBytes().
    uint8_t** m_masks = nullptr;
    int32_t m_maskCount = 0;
    CBitmap32** m_bitmaps = nullptr;
    int32_t m_bitmapCount = 0;
    // The sprite's own texture pages (one per frame bitmap), -1 once released.
    int32_t* m_frameTextures = nullptr;
    int32_t m_frameTextureCount = 0;
    // Block-compressed frame data (DDS and ASTC images): its surface format,
    // 0 while the pages hold rgba8 frames. Such a sprite has one frame on one
    // own page made from the blocks; its bitmap, when it has one, holds the
    // decoded pixels, and without a decoder for the format it has none.
    int32_t m_compressedFormat = 0;
    // The blocks the next CreateFrameTextures(true, ...) makes the page from;
    // set only while a load or copy runs (not owned).
    const uint8_t* m_compressedData = nullptr;
    int32_t m_compressedSize = 0;

    // ---- frames made at run time (Sprite_Class.cpp) ----
    void ReleaseTextures();
    // compressed: the one page from m_compressedData in m_compressedFormat
    // (dds marks DDS blocks); otherwise one rgba8 page per bitmap.
    void CreateFrameTextures(bool compressed, bool dds);
    void BuildFrameEntries();
    // A new bitmap of the frame read back from its page, or null.
    CBitmap32* GenerateBitmapDataForFrame(int32_t frame) const;
    bool GenerateBitmaps();
    bool LoadFromFile(const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth,
                      int32_t xorigin, int32_t yorigin, bool keepAlpha);
    bool LoadFromImageData(const uint8_t* data, int32_t size, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth,
                           int32_t xorigin, int32_t yorigin, bool keepAlpha);
    bool LoadFromPixels(const uint8_t* pixels, int32_t width, int32_t height, int32_t frames, int32_t collisionKind, bool removeBackground,
                        bool smooth, int32_t xorigin, int32_t yorigin, bool keepAlpha);
    void LoadStrip(IBitmap* image, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha);
    // A skeleton from the path's atlas and JSON pair; on success the sprite is kind 2.
    bool LoadSkeletonFile(const char* path);
    // Makes the sprite kind 2 around valid skeleton data, which it takes.
    void AdoptSkeleton(CSkeletonSprite* skeleton);
    // The whole file (save area first, then the bundle) as shape data; on
    // success the sprite is kind 1.
    bool LoadShapeFile(const char* path, int32_t xorigin, int32_t yorigin);
    // The readers of kind-1 and kind-3 payloads of `size` bytes
    // (Sprite_VectorLoad.cpp); false, the sprite untouched, when a payload
    // is missing or does not hold what its counts claim.
    bool LoadSWF(const uint8_t* payload, int64_t size, int32_t xorigin, int32_t yorigin);
    bool LoadVector(const uint8_t* payload, int64_t size, int32_t xorigin, int32_t yorigin, int32_t version);
    // The run-time masks of a kind-1 or kind-3 sprite from run-length blobs.
    void DecodeShapeMasks(const uint8_t* const* data, const int32_t* sizes, int32_t count);
    // ---- kinds 1 and 3 drawn (Sprite_VectorDraw.cpp) ----
    void DrawSWF(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha);
    void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                    float alpha);
    void DrawSWFObject(const SWFDisplayObject& object, const GRMatrix& frameMatrix, const GRMatrix& gradientMatrix, uint32_t colour,
                       bool fringe);
    void DrawVectorShape(VectorShape* shape, const GRMatrix& matrix, const GRMatrix& gradientMatrix, uint32_t colour, bool fringe);
    // An ASTC file whose header gave the size; false for blocks other than
    // 4 x 4 or data shorter than they need.
    bool LoadFromASTC(const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t collisionKind, int32_t xorigin, int32_t yorigin);
    // False when the header cannot be read.
    bool LoadFromDDS(const uint8_t* data, int32_t size, int32_t collisionKind, int32_t xorigin, int32_t yorigin);
    // True when the frames are compressed blocks with no pixels to read.
    bool FramesWithoutPixels() const { return m_compressedFormat != 0 && m_bitmapCount == 0; }
    // Starts the asynchronous load of a file (from the bundle on a worker
    // when fromBundle, else from the save area now).
    bool LoadFromFileAsync(const char* name, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch, bool fromBundle);
    // The loader's last step on the main thread: the decoded request becomes
    // the sprite's frames, one own page holding the encoded image.
    bool FinishAsyncLoad(SpriteLoadRequest* request);
    void CopyFrom(const CSprite& source);
    void AddFrame(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
    void SetFromBitmap(IBitmap* image, int32_t collisionKind, bool transparent, bool smooth, bool preload, int32_t xorigin, int32_t yorigin,
                       bool keepAlpha);
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    void SetBoundingBox(float left, float top, float right, float bottom);
    void SetBoundingBoxMode(int32_t mode);

private:
    void AppendBitmap(CBitmap32* bitmap);
    // One frame of block data in a surface format: the page from the
    // blocks, the bitmap from their decoded pixels when there is a decoder.
    bool LoadCompressedFrame(const uint8_t* blocks, int32_t size, int32_t width, int32_t height, int32_t format, bool dds,
                             int32_t collisionKind, int32_t xorigin, int32_t yorigin);
    // One frame of the given size, automatic box, kind and origin as given.
    void SetOneFrame(int32_t width, int32_t height, int32_t collisionKind, int32_t xorigin, int32_t yorigin);
    // Frames that lie on own pages only become bitmaps read back from them
    // (a runtime error for pages that cannot be read), before a merge.
    void ReadFramesBack();
    void FreeOwnEntries();
};

// Frame selection: floor, then wrapped into the frame count (-1 the last).
int32_t Sprite_WrapFrame(int32_t frame, int32_t count);
// Float a wrapped into [0, b).
float Math_FModPositive(float a, float b);
// The view test of sprite draws: false when the sphere lies behind one of
// the six frustum planes. With the world flag the point and radius are
// taken through the world matrix; with no point the origin is tested.
bool Sphere_IsVisible(const float* point, float radius, bool worldMatrix);

// The floor and ceiling of sample bounds: exact for |v| < 32768, and the
// same on every path that samples. Far values are held where the casts
// stay defined (every mask misses there anyway).
inline float Sprite_HoldSample(float v) { return v > -1e9f ? (v < 1e9f ? v : 1e9f) : -1e9f; }
inline int32_t Sprite_FloorSample(float v) { return int32_t(Sprite_HoldSample(v) + 32768.0f) - 32768; }
inline int32_t Sprite_CeilSample(float v) { return 32768 - int32_t(32768.0f - Sprite_HoldSample(v)); }

// The tile tests of tile-map collisions: a rectangle, an ellipse (by its
// box) or a line (x1 <= x2) against one tile's mask, or against its square.
bool Sprite_TileMaskRect(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                         float x2, float y2);
bool Sprite_TileMaskEllipse(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1,
                            float y1, float x2, float y2);
bool Sprite_TileMaskLine(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                         float x2, float y2);
bool Sprite_TileBoxEllipse(const TileQuad& room, float x1, float y1, float x2, float y2);
bool Sprite_TileBoxLine(const TileQuad& room, float x1, float y1, float x2, float y2);

// Slots may be null (deleted sprites).
struct SpriteTable {
    CSprite** items;
    int32_t count;
};
extern SpriteTable g_SpriteTable;

// The instance on whose behalf a sprite is being drawn (draw_self, and
// draw_sprite_ext of self's own sprite), or null: a skeleton sprite drawn
// then shows that instance's skeleton state.
extern CInstance* g_DrawingInstance;

bool Sprite_Exists(int32_t index);
// A new index holding an empty sprite, named as given or "__newsprite" and
// the index; the name enters the name map unless mapName is false.
int32_t Sprite_CreateNew(const char* name, bool mapName = true);
// A sprite loaded from a URL: the request's process callback (decodes a 200
// response into the sprite and makes the image-loaded event's map), its
// cleanup, and a new empty sprite with the request record the two read.
class HTTP_REQ_CONTEXT;
int32_t Sprite_UrlLoaded(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* map);
void Sprite_UrlRequestFree(HTTP_REQ_CONTEXT* entry);
void* Sprite_NewUrlRequest(int32_t* sprite, int32_t xorigin, int32_t yorigin, int32_t frames, int32_t options);
// Gives the sprite one 64 x 64 frame: a filled circle of radius 32 centred
// at (32, 32) in the current drawing colour, clear around it. Gives the
// index, -1 when there is no sprite there.
int32_t Sprite_MakePlaceholder(int32_t index);
// The sprite at an index inside the table; an empty slot first gets an
// empty sprite and, when it has none, the name "__newsprite" and the index.
CSprite* Sprite_EnsureSlot(int32_t index);
// Enters the index's table name into the name map (again).
void Sprite_MapName(int32_t index);
// Gives back the last index (a run-time sprite whose load failed).
void Sprite_Withdraw(int32_t index);
// False out of range or for an empty index; else the sprite and its name go.
bool Sprite_Delete(int32_t index);
// The sprites that came from the game data.
int32_t Sprite_LoadedCount();
const char* Sprite_TableName(int32_t index);
// The script-facing loads: files (save area first, then the bundle),
// "data:" texts and addresses.
int32_t Sprite_Add(const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth, int32_t xorigin,
                   int32_t yorigin);
bool Sprite_Replace(int32_t index, const char* text, int32_t frames, int32_t collisionKind, bool removeBackground, bool smooth, bool fourth,
                    int32_t xorigin, int32_t yorigin);
// The map of the sprite-loaded event (60): "filename", "id", "http_status"
// and "status".
int32_t Sprite_LoadedEventMap(const char* fileName, int32_t sprite, int32_t httpStatus, int32_t status);
// Gives the index at once; the sprite arrives with event 60.
int32_t Sprite_AddExt(const char* text, int32_t frames, int32_t xorigin, int32_t yorigin, bool prefetch);
int32_t Sprite_Duplicate(int32_t index);
bool Sprite_Assign(int32_t destination, int32_t source);
// Null out of range or for a deleted sprite. Inline: every sprite drawn
// by index asks for it.
inline CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < g_SpriteTable.count ? g_SpriteTable.items[index] : nullptr; }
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
