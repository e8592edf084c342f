/*
 * Keeps tile sets in a table by asset index, filled by Background_LoadChunk, which checks where
 * each record lies and hands it to CBackground::LoadFromChunk. s_tilesets owns the objects and
 * s_names holds their names at the same index, while s_loaded only repeats the pointers. An absent
 * or deleted tile set is a null slot, so the other indices do not shift. Frame tables and entries
 * read from the data file point into it, so it must outlive the table.
 */
#include "background/Background_Main.h"

#include <cstring>
#include <vector>

#include "code/Code_Error.h"
#include "platform/MemoryManager.h"
#include "form/Form_Data.h"

namespace {

std::vector<CBackground*> s_tilesets;
std::vector<char*> s_names;
std::vector<CBackground*> s_loaded;

// Six 32-bit words make the short record. The long one adds ten more and a 64-bit value, 24 + 40 +
// 8 = 72, and its frame table follows directly.
constexpr uint32_t kVersion1Size = 24;
constexpr uint32_t kVersion2Size = 72;

template <typename T> T Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool Inside(const uint8_t* begin, const uint8_t* end, uint32_t offset, uint64_t bytes)
{
    // The sum is taken in 64 bits: in 32, offset 0xFFFFFFF0 plus 24 would wrap to 8 and pass.
    return offset != 0 && uint64_t(offset) + bytes <= uint64_t(end - begin);
}

void DeleteAt(size_t index)
{
    delete s_tilesets[index];
    s_tilesets[index] = nullptr;
    MEM_FREE(s_names[index]);
    s_names[index] = nullptr;
}

} // namespace

CBackground::~CBackground() { Clear(); }

void CBackground::Clear()
{
    m_width = m_height = 0;
    m_flag1 = m_flag2 = m_preload = false;
    m_spriteIndex = -1;
    if (m_ownsEntry) MEM_FREE(const_cast<TexturePageEntry*>(m_entry));
    m_ownsEntry = false;
    m_entry = nullptr;
    ReleaseTexture();
    m_tileWidth = m_tileHeight = m_separatorH = m_separatorV = m_borderX = m_borderY = m_columns = 0;
}

bool CBackground::LoadFromChunk(const uint8_t* record, const uint8_t* dataBegin, const uint8_t* dataEnd)
{
    // Must come first, since it frees an owned entry and m_entry is overwritten below without a
    // look at m_ownsEntry.
    Clear();
    m_flag1 = Read<uint32_t>(record + 4) != 0;
    m_flag2 = Read<uint32_t>(record + 8) != 0;
    m_preload = Read<uint32_t>(record + 12) != 0;
    const uint32_t entry = Read<uint32_t>(record + 16);
    if (entry != 0) {
        if (!Inside(dataBegin, dataEnd, entry, sizeof(TexturePageEntry))) return false;
        m_entry = reinterpret_cast<const TexturePageEntry*>(dataBegin + entry);
        m_width = Read<int16_t>(dataBegin + entry + 16);
        m_height = Read<int16_t>(dataBegin + entry + 18);
    }
    if (Read<int32_t>(record + 20) < 2) return true;
    // The caller checked 24 bytes only, so the long form is measured before its fields are read.
    if (dataEnd - record < int64_t(kVersion2Size)) return false;
    m_tileWidth = Read<int32_t>(record + 24);
    m_tileHeight = Read<int32_t>(record + 28);
    m_separatorH = Read<int32_t>(record + 32);
    m_separatorV = Read<int32_t>(record + 36);
    m_borderX = Read<int32_t>(record + 40);
    m_borderY = Read<int32_t>(record + 44);
    m_columns = Read<int32_t>(record + 48);
    m_frameCount = Read<int32_t>(record + 52);
    m_tileCount = Read<int32_t>(record + 56);
    m_spriteIndex = Read<int32_t>(record + 60);
    m_frameLength = Read<int64_t>(record + 64);
    // The casts keep a negative count from sign-extending, and two non-negative counts times 4
    // stay below 2^64. Three tiles of two frames need 24 bytes after the 72.
    const uint64_t tableBytes = uint64_t(uint32_t(m_tileCount)) * uint64_t(uint32_t(m_frameCount)) * 4;
    if (m_tileCount < 0 || m_frameCount < 0 || uint64_t(dataEnd - (record + kVersion2Size)) < tableBytes) return false;
    m_frameTable = reinterpret_cast<const uint32_t*>(record + kVersion2Size);
    return true;
}

const void* CBackground::GetTexture() const
{
    if (m_entry != nullptr) return m_entry;
    // Without an entry the page number itself is cast to a pointer, so page -1 comes back as all
    // ones, not as null, and must not be dereferenced.
    return reinterpret_cast<const void*>(intptr_t(m_page));
}

void CBackground::CreateTexture()
{
    ReleaseTexture();
    // Pages are made from bitmaps, which only tile sets made at run time have.
    m_page = -1;
}

void CBackground::ReleaseTexture() { m_page = -1; }

void Background_Init()
{
    // Only s_tilesets is walked, because s_loaded names the same objects and deleting through both
    // would free them twice.
    for (size_t i = 0; i < s_tilesets.size(); ++i) DeleteAt(i);
    s_tilesets.clear();
    s_names.clear();
    s_loaded.clear();
}

bool Background_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    Background_Init();
    if (length < 4) return true;
    // The stored count is cut to the offsets that fit the chunk: length 12 with a count of 5 gives
    // (12 - 4) / 4 = 2.
    const uint32_t count = std::min(Read<uint32_t>(chunk), (length - 4) / 4);
    s_tilesets.assign(count, nullptr);
    s_names.assign(count, nullptr);
    const uint8_t* end = dataFile + fileSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(chunk + 4 + 4 * i);
        if (at == 0) continue;
        auto* tileset = new CBackground;
        // Stored before loading, so a tile set whose record fails still belongs to the table and
        // is deleted by the next Background_Init.
        s_tilesets[i] = tileset;
        if (!Inside(dataFile, end, at, kVersion1Size) || !tileset->LoadFromChunk(dataFile + at, dataFile, end)) {
            Error_FailLoad("Error on load\nTile set %d lies outside the data file\n", int32_t(i));
            return false;
        }
        const char* name = Runner_GetString(Read<uint32_t>(dataFile + at));
        s_names[i] = MemoryManager_StrDup(name != nullptr ? name : "");
    }
    s_loaded = s_tilesets;
    return true;
}

int32_t Background_Count() { return int32_t(s_tilesets.size()); }

CBackground* Background_Get(int32_t index) { return index >= 0 && index < Background_Count() ? s_tilesets[size_t(index)] : nullptr; }

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

int32_t Background_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_tilesets.size(); ++i) {
        if (s_tilesets[i] != nullptr && s_names[i] != nullptr && std::strcmp(s_names[i], name) == 0) return int32_t(i);
    }
    return -1;
}

const char* Background_GetName(int32_t index) { return Background_Exists(index) ? s_names[size_t(index)] : "<undefined>"; }

bool Background_Delete(int32_t index)
{
    if (!Background_Exists(index)) return false;
    // The loaded copy must not keep a pointer to the deleted record.
    if (size_t(index) < s_loaded.size() && s_loaded[size_t(index)] == s_tilesets[size_t(index)]) s_loaded[size_t(index)] = nullptr;
    DeleteAt(size_t(index));
    return true;
}

int32_t Background_GetLoadedCount() { return int32_t(s_loaded.size()); }

void Background_Restore(int32_t index)
{
    // Both bounds are needed: after a failed load s_loaded is empty while s_tilesets is not.
    if (index >= 0 && index < Background_GetLoadedCount() && index < Background_Count()) s_tilesets[size_t(index)] = s_loaded[size_t(index)];
}

void Tileset_InitTextures()
{
    for (CBackground* tileset : s_tilesets) {
        if (tileset == nullptr) continue;
        // Every tile set comes from the data and keeps the entry it gave; an
        // entry of its own is only built for a bitmap made at run time.
        tileset->CreateTexture();
    }
}

void Background_Free()
{
    for (CBackground* tileset : s_tilesets) {
        if (tileset != nullptr) tileset->ReleaseTexture();
    }
    Background_Init();
}
