// Tile sets: the records of the BGND chunk, the tile-set table by asset
// index, and their textures.
//
// Invariants: a tile set read from the data keeps its texture entry and its
// frame table inside the loaded data, unchecked copies never; an entry the
// tile set made itself is owned (m_ownsEntry) and freed with it. The loaded
// copy of the table keeps what the data file gave for each index.
#pragma once

#include <cstdint>

#include "graphics/Graphics_Texture.h"

class CBackground {
public:
    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // False when the record or its frame table lies outside the data.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* dataBegin, const uint8_t* dataEnd);
    void Clear();
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The entry when there is one, else the page index in the same slot.
    const void* GetTexture() const;
    // A page from the tile set's bitmap; -1 for tile sets of the data, which
    // draw from their entry.
    void CreateTexture();
    void ReleaseTexture();

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_flag1 = false, m_flag2 = false; // kept, not used
    bool m_preload = false;
    int32_t m_page = -1;
    const TexturePageEntry* m_entry = nullptr;
    bool m_ownsEntry = false;
    int32_t m_tileWidth = 0, m_tileHeight = 0;
    int32_t m_separatorH = 0, m_separatorV = 0;
    int32_t m_borderX = 0, m_borderY = 0;
    int32_t m_columns = 0;
    int32_t m_frameCount = 0;
    int32_t m_tileCount = 0;
    int32_t m_spriteIndex = -1;
    int64_t m_frameLength = 0; // microseconds
    const uint32_t* m_frameTable = nullptr; // tile count x frame count, in the data
};

void Background_Init();
// False with the load error reported when a record lies outside the data.
bool Background_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
int32_t Background_Find(const char* name);
const char* Background_GetName(int32_t index);
int32_t Background_Count();
bool Background_Delete(int32_t index);
int32_t Background_GetLoadedCount();
void Background_Restore(int32_t index);
void Tileset_InitTextures();
void Background_Free();
