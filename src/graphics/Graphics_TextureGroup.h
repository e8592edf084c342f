// Texture groups (sets of pages loaded and unloaded as a unit) and the
// table of embedded images, from which the engine takes its fallback.
//
// Invariants: a group is valid from the TGIN read (or TextureGroup_Add)
// until TextureGroup_Delete; a Default group is always loaded; loaded means
// every page has its own texture, fetched that each texture also has its
// device objects, and both are recomputed by TextureGroup_UpdateState
// whenever a page gains or loses either.
#pragma once

#include <cstdint>

class IBuffer;
struct TexturePageEntry;

inline constexpr int32_t TEXTURE_GROUP_DEFAULT = 0;
inline constexpr int32_t TEXTURE_GROUP_DYNAMIC = 1;
inline constexpr int32_t TEXTURE_GROUP_RUNTIME = 3;

struct TextureGroup {
    const char* name;
    union {
        const char* directory; // TGIN groups
        char** paths;          // run-time groups: one path per page, or null
    };
    IBuffer** buffers; // run-time groups: one buffer per page, or null
    const char* extension;
    int32_t loadType;
    uint8_t valid;
    uint8_t loaded;
    uint8_t fetched;
    uint8_t failed;
    int32_t pageCount, spriteCount, fontCount, tilesetCount;
    int32_t* pages; // owned
    const int32_t* sprites;
    const int32_t* fonts;
    const int32_t* tilesets;
};

bool TextureGroup_Load(const uint8_t* data, uint32_t length);
void TextureGroup_RemapPages();
void TextureGroup_AssignPages();
TextureGroup* TextureGroup_Get(int32_t group);
// The slots of the group table, empty ones included.
int32_t TextureGroup_SlotCount();
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index);
TextureGroup* TextureGroup_FindByPage(int32_t page);
void TextureGroup_UpdateState(int32_t group);
int32_t TextureGroup_GetStatus(int32_t group);
// A free slot for a run-time group: its id, or -1.
TextureGroup* TextureGroup_Add(int32_t* id);
bool TextureGroup_Delete(int32_t group);
void TextureGroup_FreeAll();

struct EmbeddedImage {
    const char* name;
    TexturePageEntry* entry;
};

bool EmbeddedImage_Load(const uint8_t* data, uint32_t length);
EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
// The "fallbacktexture" image picked after the chunks, or null.
EmbeddedImage* EmbeddedImage_GetFallback();
void EmbeddedImage_SetFallback(EmbeddedImage* image);
void EmbeddedImage_FreeAll();
