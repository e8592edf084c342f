#include "sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation/Skeleton_Instance.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TextureLoadManager.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"
#include "sequence/Sequence_Load.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_NineSlice.h"
#include "sprite/Sprite_Skeleton.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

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

// The entries of `count` frames, used in place in the game data, from the
// offsets at `offsets` (0: a frame without one); null, and nothing kept,
// where one would reach past the file's end.
TexturePageEntry** FrameEntriesAt(const uint8_t* offsets, int32_t count, const uint8_t* dataFile, const uint8_t* fileEnd)
{
    auto** entries = static_cast<TexturePageEntry**>(MEM_ALLOC(sizeof(TexturePageEntry*) * size_t(std::max(count, 1))));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(offsets + 4 * i);
        if (at != 0 && int64_t(at) + int64_t(sizeof(TexturePageEntry)) > fileEnd - dataFile) {
            MemoryManager_Free(entries);
            return nullptr;
        }
        entries[i] = at != 0 ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(dataFile) + at) : nullptr;
    }
    return entries;
}

constexpr const char* kEntryOutsideTheFile = "a frame's texture entry lies outside the file";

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

namespace {

GRLanes LoadLanes(const float* from)
{
    GRLanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// The point through the world matrix, x, y and z in the first three lanes:
// each lane sums its row's products in the order of a single float's sum.
GRLanes ThroughWorld(const float* point)
{
    const float* m = GR_Matrix_GetPointer(MATRIX_WORLD)->m;
    return point[0] * LoadLanes(m) + point[1] * LoadLanes(m + 4) + point[2] * LoadLanes(m + 8) + LoadLanes(m + 12);
}

} // namespace

bool Sphere_IsVisible(const float* point, float radius, bool worldMatrix)
{
    const GRFrustumLanes& planes = GR_GetFrustumLanes();
    GRLanes p = {0, 0, 0, 0};
    if (worldMatrix) {
        radius *= GR_Matrix_WorldScale();
        if (point != nullptr) p = ThroughWorld(point);
    } else if (point != nullptr) {
        p = GRLanes{point[0], point[1], point[2], 0};
    }
    const auto distance = [&](int g) {
        return planes.component[0][g] * p[0] + planes.component[1][g] * p[1] + planes.component[2][g] * p[2] + planes.component[3][g];
    };
    // A NaN distance compares false, as it would plane by plane.
    const auto beyond = (distance(0) < -radius) | (distance(1) < -radius);
    return (beyond[0] | beyond[1] | beyond[2] | beyond[3]) == 0;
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
    if (m_ownsEntries) FreeOwnEntries();
    else if (m_fromData) MemoryManager_Free(const_cast<TexturePageEntry**>(m_frameEntries));
    ReleaseTextures();
    delete m_skeletonSprite;
    m_skeletonSprite = nullptr;
    MemoryManager_Free(m_frameTextures);
    m_frameTextures = nullptr;
    m_frameTextureCount = 0;
    m_compressedFormat = 0;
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
    // Without the collector the object goes; with it, the proxy lets it go.
    SetNineSlice(nullptr);
    if (g_GCEnabled && m_sequence != nullptr) GC_ReleaseObject(m_sequence);
    else delete m_sequence;
    m_sequence = nullptr;
    VectorSprite_Free(m_vector);
    m_vector = nullptr;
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
    const SpriteRect& b = m_storedMaskBox;
    if (b.left != m_bbox.left || b.top != m_bbox.top || b.right != m_bbox.right || b.bottom != m_bbox.bottom) return nullptr;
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
    for (int32_t f = 0; f < count; ++f) {
        m_masks[f] = static_cast<uint8_t*>(MEM_ALLOC(size_t(rows) * size_t(rowBytes)));
        BuildFrameMask(m_masks[f], m_bitmaps[f], SPRITE_SHAPE_PRECISE, 0, nullptr);
    }
    m_masksBuilt = true;
}

const char* CSprite::LoadFromChunk(const uint8_t* record, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd,
                                   const uint8_t* recordEnd)
{
    Clear();
    // Every word read lies in the chunk (the caller made sure of the plain head).
    auto holds = [chunkEnd](const uint8_t* at, int64_t bytes) { return bytes >= 0 && bytes <= chunkEnd - at; };
    m_width = Read<int32_t>(record + 4);
    m_height = Read<int32_t>(record + 8);
    // The box is kept in floats, which hold every whole pixel only up to
    // 2^24; the mask sizes and collision tests take its spans as int32.
    constexpr int32_t kBoxLimit = 1 << 24;
    int32_t box[4];
    for (int32_t i = 0; i < 4; ++i) {
        box[i] = Read<int32_t>(record + 12 + 4 * i);
        if (box[i] < -kBoxLimit || box[i] > kBoxLimit) return "its collision box reaches past 16777216 pixels";
    }
    m_bbox.left = float(box[0]);
    m_bbox.right = float(box[1]);
    m_bbox.bottom = float(box[2]);
    m_bbox.top = float(box[3]);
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
    uint32_t nineSliceAt = 0;
    uint32_t sequenceAt = 0;
    bool countFollows = frames == 0;
    if (frames == kVersionedFrameCount) {
        if (!holds(record, 64)) return "its versioned head lies outside its chunk";
        const int32_t version = Read<int32_t>(record + 60);
        // The sequence (76) and nine-slice (80) offsets push the kind data on.
        kindData = record + (version <= 1 ? 76 : version == 2 ? 80 : 84);
        if (!holds(record, kindData - record)) return "its versioned head lies outside its chunk";
        if (version >= 2) sequenceAt = Read<uint32_t>(record + 76);
        if (version >= 3) nineSliceAt = Read<uint32_t>(record + 80);
        m_kind = Read<int32_t>(record + 64);
        m_playbackSpeed = Read<float>(record + 68);
        m_playbackSpeedType = Read<int32_t>(record + 72);
        countFollows = true;
    }
    // A version 3 head ends where its count begins: the count is checked
    // on its own.
    if (countFollows) {
        if (!holds(kindData, 4)) return "its frame count lies outside its chunk";
        count = Read<int32_t>(kindData);
        kindData += 4;
    }
    m_numb = 0;
    if (m_kind == 0) {
        // The frame entries and the mask count after them.
        if (!holds(kindData, 4 * int64_t(std::max(count, 0)) + 4)) return "its frame list lies outside its chunk";
        TexturePageEntry** entries = FrameEntriesAt(kindData, std::max(count, 0), dataFile, fileEnd);
        if (entries == nullptr) return kEntryOutsideTheFile;
        m_numb = std::max(count, 0);
        m_frameEntries = entries;
        m_frameEntryCount = m_numb;
        const uint8_t* masks = kindData + 4 * size_t(m_numb);
        const int32_t maskCount = Read<int32_t>(masks);
        masks += 4;
        const int64_t maskBytes = int64_t(std::max(MaskRows(), 0)) * int64_t(std::max(MaskRowBytes(), 0));
        // Divided, not multiplied: a box of 2^24 pixels has masks of 2^47 bytes.
        if (maskCount > 0 && (maskBytes <= 0 || maskCount > (chunkEnd - masks) / maskBytes)) {
            // The masks carry no length: ones that do not fit the chunk
            // would make every precise test read past it.
            g_DebugConsole.Output("Sprite %s: %d stored masks do not fit the chunk; ignored\n", Runner_GetString(Read<uint32_t>(record)),
                                  maskCount);
        } else if (maskCount > 0) {
            m_separateMasks = maskCount == m_numb;
            m_storedMasks = masks;
            m_storedMaskCount = maskCount;
            m_storedMaskBox = m_bbox;
        }
        CalcBoundingRadius();
    } else if (m_kind == SPRITE_KIND_SHAPE || m_kind == SPRITE_KIND_VECTOR) {
        // The kind data has no count of its own: the version word is read
        // where the count of kind 0 stands.
        LoadShapeData(kindData - 4, dataFile, recordEnd, fileEnd, m_kind == SPRITE_KIND_SHAPE ? 8 : 1);
    } else if (m_kind == SPRITE_KIND_SKELETON) {
        LoadSkeleton(kindData, count, dataFile, chunkEnd, fileEnd);
        m_numb = kSkeletonFrameCount;
        if (m_skeletonSprite == nullptr || !m_skeletonSprite->IsValid()) ReportSkeletonFailure(Runner_GetString(Read<uint32_t>(record)));
    }
    if (sequenceAt != 0 && !LoadSequence(sequenceAt, dataFile, fileEnd)) {
        static std::string problem;
        problem = std::string("its sequence ") + Sequence_LoadFailure();
        return problem.c_str();
    }
    if (nineSliceAt != 0) LoadNineSlice(dataFile + nineSliceAt, chunkEnd, Runner_GetString(Read<uint32_t>(record)));
    return nullptr;
}

// The payload after the frame count: entries, version, a reserved word, J,
// A, then the page count (versions 2, 3) or three words (0, 1), the texts
// and the page records. Every length is checked against the chunk before a
// text is unscrambled in place.
void CSprite::LoadSkeleton(const uint8_t* at, int32_t count, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd)
{
    const int64_t room = chunkEnd - at;
    const int64_t entryBytes = 4 * int64_t(std::max(count, 0));
    s_skeletonLastError = "the skeleton payload lies outside its chunk";
    if (count < 0 || entryBytes + 16 > room) return;
    TexturePageEntry** entries = FrameEntriesAt(at, count, dataFile, fileEnd);
    if (entries == nullptr) {
        s_skeletonLastError = kEntryOutsideTheFile;
        return;
    }
    m_frameEntries = entries;
    m_frameEntryCount = count;
    const uint8_t* p = at + entryBytes;
    const uint32_t version = Read<uint32_t>(p);
    const uint32_t jsonLength = Read<uint32_t>(p + 8);
    const uint32_t atlasLength = Read<uint32_t>(p + 12);
    p += 16;
    const int64_t left = chunkEnd - p;
    if (version > 3) {
        s_skeletonLastError = "unknown skeleton version";
        return;
    }
    const int64_t wordBytes = version >= 2 ? 4 : 12;
    if (wordBytes > left) return;
    const uint32_t pageCount = version >= 2 ? Read<uint32_t>(p) : 1;
    const int64_t pageBytes = version >= 2 ? 12 * int64_t(pageCount) : 0;
    if (int64_t(jsonLength) + int64_t(atlasLength) + pageBytes > left - wordBytes) return;
    uint8_t* text = const_cast<uint8_t*>(p + wordBytes);
    m_skeletonSprite = new CSkeletonSprite;
    const bool made = version >= 2 ? m_skeletonSprite->LoadFromChunk(text, jsonLength, atlasLength, pageCount, this)
                                   : m_skeletonSprite->LoadFromChunkV1(text, jsonLength, atlasLength, reinterpret_cast<const uint32_t*>(p));
    s_skeletonLastError = made ? "" : m_skeletonSprite->LastError();
}

void CSprite::LoadShapeData(const uint8_t* at, const uint8_t* dataFile, const uint8_t* chunkEnd, const uint8_t* fileEnd,
                            int32_t firstVersionWithEntries)
{
    if (at + 4 > chunkEnd) return;
    const int32_t version = Read<int32_t>(at);
    at += 4;
    if (version >= firstVersionWithEntries) {
        const int32_t count = at + 4 <= chunkEnd ? Read<int32_t>(at) : -1;
        // Entries that do not fit the chunk would be read past it.
        if (count < 0 || int64_t(count) * 4 > chunkEnd - (at + 4)) return;
        at += 4;
        TexturePageEntry** entries = FrameEntriesAt(at, count, dataFile, fileEnd);
        if (entries == nullptr) return;
        m_frameEntries = entries;
        m_frameEntryCount = count;
        at += 4 * size_t(count);
    }
    // The payload has no length of its own: it may use the rest of the chunk.
    if (m_kind == SPRITE_KIND_SHAPE) LoadSWF(at, chunkEnd - at, m_xorigin, m_yorigin);
    else LoadVector(at, chunkEnd - at, m_xorigin, m_yorigin, version);
}

bool CSprite::LoadSequence(uint32_t at, const uint8_t* dataFile, const uint8_t* fileEnd)
{
    auto* sequence = new CSequence;
    m_sequence = sequence;
    // The sequence is in no table: the root container holds it for the
    // sprite while the collector runs.
    if (g_GCEnabled) GC_AddToRootContainer(sequence);
    // A word the sprite does not read comes before the record; the record
    // is checked against the file as it is read.
    const auto fileSize = uint64_t(fileEnd - dataFile);
    if (!Sequence_LoadRecord(sequence, dataFile + std::min<uint64_t>(uint64_t(at) + 4, fileSize), dataFile, int64_t(fileSize))) return false;
    m_xorigin = int32_t(sequence->m_xorigin);
    m_yorigin = int32_t(sequence->m_yorigin);
    return true;
}

void CSprite::LoadNineSlice(const uint8_t* at, const uint8_t* chunkEnd, const char* name)
{
    constexpr int32_t kNineSliceBytes = 40;
    if (at + kNineSliceBytes > chunkEnd) {
        g_DebugConsole.Output("Sprite %s: nine-slice settings lie outside the chunk; ignored\n", name != nullptr ? name : "");
        return;
    }
    auto* n = new CNineSliceData;
    n->m_left = Read<int32_t>(at);
    n->m_top = Read<int32_t>(at + 4);
    n->m_right = Read<int32_t>(at + 8);
    n->m_bottom = Read<int32_t>(at + 12);
    n->m_enabled = Read<uint32_t>(at + 16) != 0;
    // Stored as they stand: drawing and hit tests read unknown modes as stretch.
    for (int32_t i = 0; i < NINESLICE_REGION_COUNT; ++i) n->m_tileModes[i] = Read<int32_t>(at + 20 + 4 * i);
    SetNineSlice(n);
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

namespace {

// A record that reaches past its chunk fails the load; what was read so far
// goes with the table.
bool FailRecord(uint32_t index, const char* problem)
{
    Error_FailLoad("Error on load\nSprite %u: %s\n", index, problem);
    Sprite_Init();
    return false;
}

} // namespace

bool Sprite_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    Sprite_Init();
    if (length < 4) return true;
    const uint32_t count = std::min(Read<uint32_t>(chunk), (length - 4) / 4);
    s_sprites.assign(count, nullptr);
    s_names.assign(count, nullptr);
    const uint8_t* chunkEnd = chunk + length;
    // Shape and vector payloads carry no length: the next record bounds them.
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < count; ++i) starts.push_back(Read<uint32_t>(chunk + 4 + 4 * i));
    std::sort(starts.begin(), starts.end());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(chunk + 4 + 4 * i);
        if (at == 0) continue;
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        const uint8_t* recordEnd = next != starts.end() && dataFile + *next < chunkEnd ? dataFile + *next : chunkEnd;
        const uint8_t* record = dataFile + at;
        if (record < chunk || chunkEnd - record < kPlainHeadSize) return FailRecord(i, "its record lies outside its chunk");
        const char* name = Runner_GetString(Read<uint32_t>(record));
        s_names[i] = MemoryManager_StrDup(name != nullptr ? name : "");
        s_nameMap.emplace(s_names[i], int32_t(i));
        auto* sprite = new CSprite;
        s_sprites[i] = sprite;
        const char* problem = sprite->LoadFromChunk(record, dataFile, chunkEnd, dataFile + fileSize, recordEnd);
        sprite->m_index = int32_t(i);
        sprite->m_name = s_names[i];
        if (problem != nullptr) return FailRecord(i, problem);
    }
    s_loaded = s_sprites;
    PublishTable();
    return true;
}

void Sprite_InitTextures()
{
    // Data sprites draw from their entries (both calls leave them alone);
    // sprites made before graphics start get their pages now.
    for (CSprite* sprite : s_sprites) {
        if (sprite == nullptr || sprite->m_bitmapCount == 0) continue;
        sprite->CreateFrameTextures(false, false);
        sprite->BuildFrameEntries();
        sprite->BuildMasks();
    }
}

// Destroying the sprites releases the pages and entries of run-time ones.
// Cached vector shapes outlive their sprites until evicted; at the end
// they go with them.
void Sprite_Free()
{
    Sprite_Init();
    VectorCache_Reset();
}

int32_t Sprite_CreateNew(const char* name, bool mapName)
{
    const int32_t index = int32_t(s_sprites.size());
    s_names.push_back(nullptr);
    s_sprites.push_back(nullptr);
    if (name != nullptr) s_names.back() = MemoryManager_StrDup(name);
    Sprite_EnsureSlot(index);
    if (mapName) Sprite_MapName(index);
    return index;
}

CSprite* Sprite_EnsureSlot(int32_t index)
{
    if (index < 0 || index >= int32_t(s_sprites.size())) return nullptr;
    if (s_names[size_t(index)] == nullptr) {
        char name[32];
        std::snprintf(name, sizeof name, "__newsprite%d", index);
        s_names[size_t(index)] = MemoryManager_StrDup(name);
    }
    if (s_sprites[size_t(index)] == nullptr) {
        auto* sprite = new CSprite;
        // A run-time sprite starts as a cleared one: no frames, 1 x 1.
        sprite->Clear();
        sprite->m_index = index;
        sprite->m_name = s_names[size_t(index)];
        s_sprites[size_t(index)] = sprite;
        PublishTable();
    }
    return s_sprites[size_t(index)];
}

void Sprite_MapName(int32_t index)
{
    if (index < 0 || index >= int32_t(s_names.size()) || s_names[size_t(index)] == nullptr) return;
    s_nameMap[s_names[size_t(index)]] = index;
}

const char* Sprite_TableName(int32_t index)
{
    return index >= 0 && index < int32_t(s_names.size()) ? s_names[size_t(index)] : nullptr;
}

void Sprite_Withdraw(int32_t index)
{
    if (index != int32_t(s_sprites.size()) - 1 || index < int32_t(s_loaded.size())) return;
    delete s_sprites.back();
    const auto mapped = s_nameMap.find(s_names.back());
    if (mapped != s_nameMap.end() && mapped->second == index) s_nameMap.erase(mapped);
    MemoryManager_Free(s_names.back());
    s_sprites.pop_back();
    s_names.pop_back();
    PublishTable();
}

bool Sprite_Delete(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return false;
    g_TextureLoadManager.CancelSpriteRequests(index);
    delete sprite;
    s_sprites[size_t(index)] = nullptr;
    if (char* name = s_names[size_t(index)]; name != nullptr) {
        const auto mapped = s_nameMap.find(name);
        if (mapped != s_nameMap.end() && mapped->second == index) s_nameMap.erase(mapped);
        MemoryManager_Free(name);
        s_names[size_t(index)] = nullptr;
    }
    PublishTable();
    return true;
}

int32_t Sprite_LoadedCount() { return int32_t(s_loaded.size()); }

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

int32_t Sprite_GetLoopFrameCount(int32_t spriteIndex)
{
    const CSprite* sprite = Sprite_Get(spriteIndex);
    if (sprite == nullptr) return 0;
    if (sprite->m_kind != SPRITE_KIND_SKELETON) return sprite->m_numb;
    if (sprite->m_skeletonSprite == nullptr || sprite->m_skeletonSprite->Data() == nullptr) return 1;
    // The first animation's length, measured on a temporary record.
    CSkeletonInstance measure(sprite->m_skeletonSprite);
    measure.SetAnimation(nullptr, true, nullptr);
    return int32_t(measure.GetAnimationLength(sprite, 0));
}

