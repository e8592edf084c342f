#include "sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"

SpriteTable g_SpriteTable = {nullptr, 0};

namespace {

constexpr int32_t kPlainHeadSize = 60;
constexpr int32_t kVersionedFrameCount = -1;
constexpr int32_t kSkeletonFrameCount = 0x7FFFFFFF;

// The table's storage: g_SpriteTable points into s_sprites.
std::vector<CSprite*> s_sprites;
std::vector<char*> s_names;
std::vector<CSprite*> s_loaded;
std::unordered_map<std::string, int32_t> s_nameMap;
int32_t s_skeletonErrors = 0;
std::string s_skeletonLastError;

template <typename T> T Read(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void PublishTable()
{
    g_SpriteTable = {s_sprites.empty() ? nullptr : s_sprites.data(), int32_t(s_sprites.size())};
}

void ReportSkeletonFailure(const char* name)
{
    const std::string bang(77, '!');
    char line[1024];
    std::snprintf(line, sizeof line, "Spine Error Detected: %s - %s\n", name != nullptr ? name : "", s_skeletonLastError.c_str());
    g_OutputConsole.Output("%s\n%s\n", bang.c_str(), bang.c_str());
    g_OutputConsole.Output("%s", line);
    g_OutputConsole.Output("%s\n%s\n", bang.c_str(), bang.c_str());
    s_skeletonLastError = line;
    ++s_skeletonErrors;
}

float CornerDistance(float dx, float dy) { return std::ceil(std::sqrt(dx * dx + dy * dy)); }

} // namespace

int32_t Sprite_WrapFrame(int32_t frame, int32_t count)
{
    if (count <= 0) return 0;
    int32_t f = frame % count;
    if (f < 0) f += count;
    return f;
}

float Math_FModPositive(float a, float b)
{
    if (b <= 0 || (a >= 0 && a < b)) return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

bool Sphere_IsVisible(const float* point, float radius, bool worldMatrix)
{
    float p[3] = {0, 0, 0};
    if (worldMatrix) {
        float m[16];
        GR_Matrix_Get(MATRIX_WORLD, m);
        const float scales[3] = {std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]), std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                                 std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10])};
        radius *= std::max({scales[0], scales[1], scales[2]});
        if (point != nullptr) {
            p[0] = point[0] * m[0] + point[1] * m[4] + point[2] * m[8] + m[12];
            p[1] = point[0] * m[1] + point[1] * m[5] + point[2] * m[9] + m[13];
            p[2] = point[0] * m[2] + point[1] * m[6] + point[2] * m[10] + m[14];
        }
    } else if (point != nullptr) {
        std::copy(point, point + 3, p);
    }
    const float (*planes)[4] = GR_GetFrustumPlanes();
    for (int32_t i = 0; i < 6; ++i)
        if (planes[i][0] * p[0] + planes[i][1] * p[1] + planes[i][2] * p[2] + planes[i][3] < -radius) return false;
    return true;
}

CSprite::~CSprite() { Clear(); }

void CSprite::FreeMasks()
{
    if (m_masksBuilt) {
        for (int32_t i = 0; i < m_maskCount; ++i) MemoryManager_Free(m_masks[i]);
        MemoryManager_Free(m_masks);
    }
    m_masks = nullptr;
    m_maskCount = 0;
    m_masksBuilt = false;
}

void CSprite::Clear()
{
    // A data sprite's entries lie in the data, but their array is ours.
    if (m_ownsEntries || m_fromData) MemoryManager_Free(const_cast<TexturePageEntry**>(m_frameEntries));
    for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_bitmaps[i];
    MemoryManager_Free(m_bitmaps);
    m_bitmaps = nullptr;
    m_bitmapCount = 0;
    m_ownsEntries = false;
    m_frameEntries = nullptr;
    m_frameEntryCount = 0;
    m_bbox = {0, 0, 0, 0};
    m_width = m_height = 1;
    m_xorigin = m_yorigin = 0;
    m_numb = 0;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = 0;
    m_collisionKind = SPRITE_COLLISION_PRECISE;
    FreeMasks();
    m_storedMasks = nullptr;
    m_storedMaskCount = 0;
    m_name = nullptr;
    m_index = 0;
    m_kind = 0;
    m_fromData = false;
}

int32_t CSprite::MaskRows() const { return int32_t(m_bbox.bottom - m_bbox.top + 1); }

int32_t CSprite::MaskRowBytes() const { return (int32_t(m_bbox.right - m_bbox.left + 1) + 7) >> 3; }

const uint8_t* CSprite::GetStoredMask(int32_t frame) const
{
    if (m_storedMasks == nullptr || m_storedMaskCount <= 0) return nullptr;
    const int32_t mask = m_separateMasks ? Sprite_WrapFrame(frame, m_storedMaskCount) : 0;
    return m_storedMasks + size_t(mask) * size_t(MaskRows()) * size_t(MaskRowBytes());
}

void CSprite::BuildMasks()
{
    if (m_masksBuilt) FreeMasks();
    const bool dataFrames = m_frameEntries != nullptr && !m_ownsEntries;
    if (m_collisionKind != SPRITE_COLLISION_PRECISE || !m_transparent || m_numb == 0 || m_kind != 0 || m_bitmapCount == 0 || dataFrames) return;
    const int32_t rows = MaskRows();
    const int32_t rowBytes = MaskRowBytes();
    // A manual box may stand upside down or outside the frame: it builds no
    // mask rather than a negative allocation.
    if (rows <= 0 || rowBytes <= 0) return;
    const int32_t count = std::min(m_numb, m_bitmapCount);
    m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * size_t(count)));
    m_maskCount = count;
    const int64_t left = int64_t(m_bbox.left);
    const int64_t top = int64_t(m_bbox.top);
    for (int32_t f = 0; f < count; ++f) {
        uint8_t* mask = static_cast<uint8_t*>(MEM_ALLOC(size_t(rows) * size_t(rowBytes)));
        m_masks[f] = mask;
        const CBitmap32* bitmap = m_bitmaps[f];
        const int64_t width = bitmap->GetWidth();
        const int64_t pixels = width * bitmap->GetHeight();
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t k = 0; k < rowBytes; ++k) {
                uint8_t byte = 0;
                for (int32_t b = 7; b >= 0; --b) {
                    const int64_t at = (left + 8 * k + (7 - b)) + (r + top) * width;
                    if (at >= 0 && at < pixels && (bitmap->Pixels()[at] >> 24) > 0) byte |= uint8_t(1u << b);
                }
                mask[size_t(r) * size_t(rowBytes) + size_t(k)] = byte;
            }
        }
    }
    m_masksBuilt = true;
}

void CSprite::LoadFromChunk(const uint8_t* record, const uint8_t* dataFile, const uint8_t* chunkEnd)
{
    Clear();
    m_width = Read<int32_t>(record + 4);
    m_height = Read<int32_t>(record + 8);
    m_bbox.left = float(Read<int32_t>(record + 12));
    m_bbox.right = float(Read<int32_t>(record + 16));
    m_bbox.bottom = float(Read<int32_t>(record + 20));
    m_bbox.top = float(Read<int32_t>(record + 24));
    m_transparent = Read<uint32_t>(record + 28) != 0;
    m_smooth = Read<uint32_t>(record + 32) != 0;
    m_preload = Read<uint32_t>(record + 36) != 0;
    m_bboxMode = Read<int32_t>(record + 40);
    m_collisionKind = Read<int32_t>(record + 44);
    m_xorigin = Read<int32_t>(record + 48);
    m_yorigin = Read<int32_t>(record + 52);
    const int32_t frames = Read<int32_t>(record + 56);
    m_fromData = true;
    m_playbackSpeed = 30.0f;
    m_playbackSpeedType = SPRITE_SPEED_PER_SECOND;
    const uint8_t* kindData = record + kPlainHeadSize;
    int32_t count = frames;
    if (frames == kVersionedFrameCount) {
        const int32_t version = Read<int32_t>(record + 60);
        m_kind = Read<int32_t>(record + 64);
        m_playbackSpeed = Read<float>(record + 68);
        m_playbackSpeedType = Read<int32_t>(record + 72);
        // The sequence (76) and nine-slice (80) offsets push the kind data on.
        kindData = record + (version <= 1 ? 76 : version == 2 ? 80 : 84);
        count = Read<int32_t>(kindData);
        kindData += 4;
    } else if (frames == 0) {
        count = Read<int32_t>(kindData);
        kindData += 4;
    }
    m_numb = 0;
    if (m_kind == 0) {
        m_numb = std::max(count, 0);
        auto** entries = static_cast<TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(std::max(m_numb, 1))));
        for (int32_t i = 0; i < m_numb; ++i) {
            const uint32_t at = Read<uint32_t>(kindData + 4 * i);
            entries[i] = at != 0 ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(dataFile) + at) : nullptr;
        }
        m_frameEntries = entries;
        m_frameEntryCount = m_numb;
        const uint8_t* masks = kindData + 4 * size_t(m_numb);
        const int32_t maskCount = Read<int32_t>(masks);
        masks += 4;
        const int64_t maskBytes = int64_t(std::max(MaskRows(), 0)) * int64_t(std::max(MaskRowBytes(), 0));
        if (maskCount > 0 && (maskBytes <= 0 || int64_t(maskCount) * maskBytes > chunkEnd - masks)) {
            // The masks carry no length: ones that do not fit the chunk
            // would make every precise test read past it.
            g_DebugConsole.Output("Sprite %s: %d stored masks do not fit the chunk; ignored\n", Runner_GetString(Read<uint32_t>(record)),
                                  maskCount);
        } else if (maskCount > 0) {
            m_separateMasks = maskCount == m_numb;
            m_storedMasks = masks;
            m_storedMaskCount = maskCount;
        }
        const float ox = float(m_xorigin), oy = float(m_yorigin), w = float(m_width), h = float(m_height);
        m_boundingRadius = int32_t(std::max({CornerDistance(ox, oy), CornerDistance(w - ox, oy), CornerDistance(ox, h - oy),
                                             CornerDistance(w - ox, h - oy)}));
    } else if (m_kind == SPRITE_KIND_SKELETON) {
        m_numb = kSkeletonFrameCount;
        // No skeleton kit yet: every skeleton takes the failure path.
        ReportSkeletonFailure(Runner_GetString(Read<uint32_t>(record)));
    }
}

void Sprite_Init()
{
    for (CSprite* sprite : s_sprites) delete sprite;
    for (char* name : s_names) MemoryManager_Free(name);
    s_sprites.clear();
    s_names.clear();
    s_loaded.clear();
    s_nameMap.clear();
    s_skeletonErrors = 0;
    s_skeletonLastError.clear();
    PublishTable();
}

bool Sprite_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t)
{
    Sprite_Init();
    if (length < 4) return true;
    const uint32_t count = std::min(Read<uint32_t>(chunk), (length - 4) / 4);
    s_sprites.assign(count, nullptr);
    s_names.assign(count, nullptr);
    const uint8_t* chunkEnd = chunk + length;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(chunk + 4 + 4 * i);
        if (at == 0) continue;
        const uint8_t* record = dataFile + at;
        const char* name = Runner_GetString(Read<uint32_t>(record));
        s_names[i] = MemoryManager_StrDup(name != nullptr ? name : "");
        s_nameMap.emplace(s_names[i], int32_t(i));
        auto* sprite = new CSprite;
        sprite->LoadFromChunk(record, dataFile, chunkEnd);
        sprite->m_index = int32_t(i);
        sprite->m_name = s_names[i];
        s_sprites[i] = sprite;
    }
    s_loaded = s_sprites;
    PublishTable();
    return true;
}

void Sprite_InitTextures()
{
    // Data sprites draw from their entries; only run-time sprites (none yet)
    // would make pages here.
    for (CSprite* sprite : s_sprites)
        if (sprite != nullptr && sprite->m_bitmapCount > 0) sprite->BuildMasks();
}

// Only sprites made at run time own texture pages, and none are made yet:
// freeing the table is all there is.
void Sprite_Free() { Sprite_Init(); }

CSprite* Sprite_Get(int32_t index)
{
    if (index < 0 || index >= g_SpriteTable.count) return nullptr;
    return g_SpriteTable.items[index];
}

bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    const auto found = s_nameMap.find(name);
    return found != s_nameMap.end() ? found->second : -1;
}

const char* Sprite_GetName(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr && sprite->m_name != nullptr ? sprite->m_name : "<undefined>";
}

int32_t Sprite_CountExisting()
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) n += g_SpriteTable.items[i] != nullptr ? 1 : 0;
    return n;
}

int32_t Sprite_SkeletonErrorCount() { return s_skeletonErrors; }

const char* Sprite_SkeletonLastError() { return s_skeletonLastError.c_str(); }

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

int32_t Sprite_GetLoopFrameCount(int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return 0;
    // Without the skeleton kit no skeleton sprite has skeleton data.
    if (sprite->m_kind == SPRITE_KIND_SKELETON) return 1;
    return sprite->m_numb;
}

// ---- tiles of tile maps ----------------------------------------------------------------

const uint8_t* CSprite::GetMaskData(int32_t frame) const
{
    if (m_masksBuilt && m_masks != nullptr && m_maskCount > 0) return m_masks[m_separateMasks ? Sprite_WrapFrame(frame, m_maskCount) : 0];
    return GetStoredMask(frame);
}

bool CSprite::TestMaskPoint(float lx, float ly, const uint8_t* mask, float, float, bool floorFirst) const
{
    if (mask == nullptr) return true;
    if (floorFirst) {
        lx = std::floor(lx);
        ly = std::floor(ly);
    }
    const int32_t x = int32_t(lx), y = int32_t(ly);
    if (float(x) < m_bbox.left || float(x) > m_bbox.right || float(y) < m_bbox.top || float(y) > m_bbox.bottom) return false;
    const int32_t column = x - int32_t(m_bbox.left);
    const size_t at = size_t(column >> 3) + size_t(y - int32_t(m_bbox.top)) * size_t(MaskRowBytes());
    return (mask[at] & (0x80u >> (column & 7))) != 0;
}

// Per-pixel placement against a tile is the mask developer's; until then
// the instance's box decides, as for a sprite without mask bytes.
bool CSprite::PreciseTile(int32_t, const SpriteMaskPlacement&, const TileQuad&, const TileQuad&, const uint8_t*, const CSprite*) const { return true; }

namespace {

// The affine map from a room point of the tile's square into the image.
struct QuadMap {
    const TileQuad& room;
    const TileQuad& source;
    float minX, minY, maxX, maxY; // source bounds over corners 0, 1, 2

    QuadMap(const TileQuad& r, const TileQuad& s) : room(r), source(s)
    {
        minX = std::min({s.p[0].x, s.p[1].x, s.p[2].x});
        maxX = std::max({s.p[0].x, s.p[1].x, s.p[2].x});
        minY = std::min({s.p[0].y, s.p[1].y, s.p[2].y});
        maxY = std::max({s.p[0].y, s.p[1].y, s.p[2].y});
    }
    void Map(float px, float py, float* sx, float* sy) const
    {
        const float u = (px - room.p[0].x) / (room.p[1].x - room.p[0].x);
        const float v = (py - room.p[0].y) / (room.p[3].y - room.p[0].y);
        *sx = source.p[0].x + u * (source.p[1].x - source.p[0].x) + v * (source.p[3].x - source.p[0].x);
        *sy = source.p[0].y + u * (source.p[1].y - source.p[0].y) + v * (source.p[3].y - source.p[0].y);
    }
    bool InsideHalfOpen(float sx, float sy) const { return sx >= minX && sx < maxX && sy >= minY && sy < maxY; }
};

bool InsideEllipse(float px, float py, float x1, float y1, float x2, float y2)
{
    const float ex = (px - (x1 + x2) / 2) / ((x2 - x1) / 2);
    const float ey = (py - (y1 + y2) / 2) / ((y2 - y1) / 2);
    return ex * ex + ey * ey <= 1;
}

// Pixel centres of the rectangle's part of the tile's square, columns outer.
template <typename Hit> bool SampleCentres(const TileQuad& room, float x1, float y1, float x2, float y2, Hit hit)
{
    const float right = std::ceil(std::min(x2, room.p[2].x)), bottom = std::ceil(std::min(y2, room.p[2].y));
    for (float px = std::floor(std::max(x1, room.p[0].x)) + 0.5f; px < right; px += 1) {
        for (float py = std::floor(std::max(y1, room.p[0].y)) + 0.5f; py < bottom; py += 1) {
            if (hit(px, py)) return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Samples whose source point lies in the half-open source bounds and whose
// tile-set mask bit is set; `admits` filters the room samples first.
template <typename Admits>
bool MaskSamplesHit(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1, float x2,
                    float y2, Admits admits)
{
    const QuadMap map(room, source);
    return SampleCentres(room, x1, y1, x2, y2, [&](float px, float py) {
        if (!admits(px, py)) return false;
        float sx, sy;
        map.Map(px, py, &sx, &sy);
        return map.InsideHalfOpen(sx, sy) && tileSprite->TestMaskPoint(sx, sy, mask, 1, 1, false);
    });
}

} // namespace

bool Sprite_TileMaskRect(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                         float x2, float y2)
{
    return MaskSamplesHit(tileSprite, mask, room, source, x1, y1, x2, y2, [](float, float) { return true; });
}

bool Sprite_TileMaskEllipse(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                            float x2, float y2)
{
    return MaskSamplesHit(tileSprite, mask, room, source, x1, y1, x2, y2,
                          [&](float px, float py) { return InsideEllipse(px, py, x1, y1, x2, y2); });
}

// The per-pixel line walk is the mask developer's; until then the tile's
// square decides.
bool Sprite_TileMaskLine(const CSprite*, const uint8_t*, const TileQuad& room, const TileQuad&, float x1, float y1, float x2, float y2)
{
    return Sprite_TileBoxLine(room, x1, y1, x2, y2);
}

bool Sprite_TileBoxEllipse(const TileQuad& room, float x1, float y1, float x2, float y2)
{
    const float right = std::ceil(std::min(x2, room.p[2].x)), bottom = std::ceil(std::min(y2, room.p[2].y));
    // The starts are truncated toward zero: a negative one moves a pixel on.
    for (int32_t px = int32_t(std::floor(std::max(x1, room.p[0].x)) + 0.5f); float(px) <= right; ++px) {
        for (int32_t py = int32_t(std::floor(std::max(y1, room.p[0].y)) + 0.5f); float(py) <= bottom; ++py) {
            if (InsideEllipse(float(px), float(py), x1, y1, x2, y2)) return true;
        }
    }
    return false;
}

bool Sprite_TileBoxLine(const TileQuad& room, float x1, float y1, float x2, float y2)
{
    const float left = room.p[0].x, right = room.p[1].x, top = room.p[0].y, bottom = room.p[2].y;
    if (x1 == x2 && y1 == y2) return left <= x1 && x1 < right && top <= y1 && y1 < bottom;
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        const int32_t first = int32_t(std::max(left, x1)), last = int32_t(std::min(right, x2));
        const float slope = (y2 - y1) / (x2 - x1);
        float y = (float(first) - x1) / (x2 - x1) * (y2 - y1) + y1;
        for (int32_t i = first; i <= last; ++i, y += slope) {
            if (left <= float(i) && float(i) <= right && top <= y && y <= bottom) return true;
        }
        return false;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t first = int32_t(std::max(top, y1)), last = int32_t(std::min(bottom, y2));
    const float slope = (x2 - x1) / (y2 - y1);
    float x = (float(first) - y1) / (y2 - y1) * (x2 - x1) + x1;
    for (int32_t j = first; j <= last; ++j, x += slope) {
        if (top <= float(j) && float(j) <= bottom && left <= x && x <= right) return true;
    }
    return false;
}
