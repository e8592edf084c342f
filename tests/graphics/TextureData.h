// Texture data for the graphics tests: a data file loaded through the
// pre-pass and the chunk loop, and everything it made freed again.
#pragma once

#include <cstring>
#include <vector>

#include "datafile/DataFile.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"

inline bool TextureData_Load(const datafile::DataFile& file)
{
    const std::vector<uint8_t> bytes = file.Build();
    g_GameFileLength = int64_t(bytes.size());
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
    std::memcpy(g_pGameFileBuffer, bytes.data(), bytes.size());
    return Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) && LoadGameData(g_pGameFileBuffer, g_GameFileLength);
}

// Requests, pages, groups and images, as the shutdown frees them, with the
// manager back in its start-up modes.
inline void TextureData_Free()
{
    g_TextureLoadManager.Reset();
    g_TextureLoadManager.m_automatic = true;
    g_TextureLoadManager.m_asynchronous = true;
    g_TextureLoadManager.m_defaultSprite = -1;
    TexturePage_FreeAll();
    TextureGroup_FreeAll();
    EmbeddedImage_FreeAll();
}
