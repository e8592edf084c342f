// The texture page table: every texture the engine draws with is a page
// index or the address of a TexturePageEntry (the placement of one image on
// a page), resolved at draw time by TexturePage_Get, which makes the page
// resident on demand and lends it a fallback texture while it is not.
//
// Invariants: records are allocated one by one and never move, so a
// TexturePage* stays valid for the life of the table; a slot is free
// exactly when its inUse is 0. A borrowed texture belongs to another page
// and is never freed through the borrower. A number at or above the table
// capacity is a texture only when it is the address of a known entry (one
// of the TPAG entries or one the engine made); any other number names no
// texture, so a script can never make the engine read an arbitrary address.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "graphics_api/opengl/TexturesM.h"

class CBitmap32;

struct TexturePage {
    GRTexture* texture;
    uint16_t width;
    uint16_t height;
    float texelWidth;
    float texelHeight;
    uint16_t textureWidth;
    uint16_t textureHeight;
    int32_t mipCount;
    int32_t dataIndex; // TXTR entry; -1 made at run time; -2 a run-time group's
    int32_t groupSlot;
    int32_t group;
    int32_t loadFailed;
    uint8_t inUse;
    uint8_t borrowed;
    uint8_t internalGroup;
};

// The TPAG item, used in place inside the game data (22 bytes).
#pragma pack(push, 1)
struct TexturePageEntry {
    int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    int16_t targetX, targetY, targetWidth, targetHeight;
    int16_t boundingWidth, boundingHeight;
    int16_t page;
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22);

int32_t TexturePage_Alloc();
int32_t TexturePage_CreateFromImage(uint8_t* data, int32_t size, bool scalable);
int32_t TexturePage_CreateFromPixels(int32_t width, int32_t height, const void* data, int32_t size, int32_t format, int32_t flags);
int32_t TexturePage_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
int32_t TexturePage_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget, bool secondFlag, int32_t format);
int32_t TexturePage_CreateFromFileData(uint8_t* data, int32_t size);
bool TexturePage_EnsureResident(int32_t page, bool metadataOnly, bool force, bool synchronous, bool viaGroup);
TexturePage* TexturePage_Get(int32_t page, bool metadataOnly, bool force, bool synchronous, bool viaGroup);
TexturePage* TexturePage_GetRecord(int32_t page);
GRTexture* TexturePage_GetTexture(int32_t page);
void TexturePage_Release(int32_t page);
void TexturePage_Prefetch(int32_t page);
void TexturePage_SetPriority(int32_t page, int32_t priority);
bool TexturePage_FormatSupport(int32_t format);
void TexturePage_UpdateGroupState(int32_t page);
void TexturePage_ClearTable();
void TexturePage_FreeAll();
int32_t TexturePage_Count();
// Installs a loaded texture into its page (the load manager's last step).
void TexturePage_Install(int32_t page, GRTexture* texture);

// The TXTR reader and the fallback of the embedded images.
bool Texture_Load(uint8_t* data, uint32_t length);
void Texture_CreateFallback();
// The page index of each TXTR entry, kept for the life of the game.
int32_t Texture_RemapCount();
int32_t Texture_Remap(int32_t txtrIndex);
double Texture_GetUVWidth(int64_t value);
double Texture_GetUVHeight(int64_t value);

// Texture values. An entry the engine makes at run time is made known here.
void TexturePage_RegisterEntry(const TexturePageEntry* entry);
void TexturePage_ForgetEntry(const TexturePageEntry* entry);
// The page a value names: -1 for none, -2 for a value that names nothing.
int32_t TexturePage_PageOfValue(int64_t value);
// The entry a texture handle names: null for a page index or a number the
// runtime never gave out.
const TexturePageEntry* TexturePage_EntryOfValue(int64_t value);
// Where an entry lies on its page: the u and v of its edges (single
// precision), its target x and y, and its target size as fractions of the
// untrimmed frame; [0, 0, 1, 1, 0, 0, 1, 1] without an entry or a page.
void TexturePage_EntryUVs(const TexturePageEntry* entry, double uvs[8]);
// The page index of a texture argument: -1 without arguments; a handle's
// page; a number at or above the page count that is no handle gives -1;
// any other value unchanged.
int32_t Resource_IndexFromArg(const RValue* args);
// The resident texture a value names, resolved as a draw does; false when
// the value names no texture (-1 gives true and null).
bool GR_Texture_FromValue(int64_t value, GRTexture** texture);
