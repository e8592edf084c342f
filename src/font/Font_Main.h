// Fonts: the font table indexed by font asset index, the font class with
// its glyph records, the FONT chunk reader, the built-in default font,
// fonts made from sprites and from TrueType files, glyph lookup with its
// fallback glyph, kerning, and the advance and width measures.
//
// Invariants:
//   - A font's glyph pointers are sorted by character, ascending, so that
//     lookup is a binary search; so are each glyph's kerning pairs by
//     preceding character.
//   - Data-file glyphs and names point into the loaded data and are never
//     freed; everything else belongs to its font or to the table.
//   - A font is a TrueType font exactly when it has cache slots; only then
//     are its glyph records owned one by one, and only then do a glyph's x
//     and y change (-1 while the glyph is not in the glyph cache).
//   - A font that failed to construct (valid 0) never enters the table.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "code/Code_Value.h"

struct TexturePageEntry;
struct GRTexture;
struct FT_FaceRec_;

inline constexpr int32_t REFTYPE_FONT = 0x1000006;
// The glyph a missing character falls back to (U+25AF).
inline constexpr uint32_t kFallbackGlyph = 9647;

// A glyph record as stored in the data file (18 bytes, then the pairs).
#pragma pack(push, 1)
struct FontGlyph {
    uint16_t ch;
    int16_t x, y;
    int16_t w; // sprite fonts: the sprite frame index
    int16_t h;
    int16_t shift;
    int16_t offset;
    int16_t yoffset;
    int16_t kerningCount;

    // {preceding character, amount} pairs follow the record, word 2n the
    // character and 2n + 1 the amount; read and written by bytes, since a
    // record in the data file may start at any byte.
    uint8_t* PairBytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    int32_t PairWord(int32_t i) const
    {
        int16_t word;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(this + 1) + 2 * size_t(i), sizeof word);
        return word;
    }
    void SetPairWord(int32_t i, int16_t word) { std::memcpy(PairBytes() + 2 * size_t(i), &word, sizeof word); }
    // The amount to add before this glyph after `preceding`; 0 without a pair.
    int32_t KerningAfter(int32_t preceding) const;
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 18);

// The effect parameters the SDF shaders read.
struct FontEffectParams {
    float thickness;
    uint32_t coreColour;
    float coreAlpha;
    uint8_t glowEnable;
    float glowStart;
    float glowEnd;
    uint32_t glowColour;
    float glowAlpha;
    uint8_t outlineEnable;
    float outlineDistance;
    uint32_t outlineColour;
    float outlineAlpha;
    uint8_t dropShadowEnable;
    float dropShadowSoftness;
    float dropShadowOffsetX;
    float dropShadowOffsetY;
    uint32_t dropShadowColour;
    float dropShadowAlpha;
};
FontEffectParams FontEffect_Defaults();

// A node of the glyph cache's slot list: the most recently used at the head.
struct FontCacheSlot {
    FontCacheSlot* next; // towards the tail
    FontCacheSlot* prev; // towards the head
    FontGlyph* glyph;
    int32_t x, y; // the cell's inner top-left in the texture
    int32_t stamp; // frame number of the last use
};

struct FontGlyphCache {
    FontCacheSlot* head;
    FontCacheSlot* tail;
    GRTexture* texture;
    FT_FaceRec_* face;
    int32_t page;
    int32_t slotCount;
    int32_t cellWidth, cellHeight; // -1 before the first glyph
    int32_t textureWidth, textureHeight;
    int32_t marginX, marginY;
    bool sdf;
    int32_t spread;
    FontCacheSlot* slotBlock; // every slot, in grid order
};

// The built-in default font's record, compiled into the program.
struct BuiltinFontGlyph {
    uint16_t ch;
    int16_t x, y, w, h, shift, offset;
    int16_t kerningCount;
    const int16_t* kerning;
};
struct BuiltinFontRecord {
    const char* name;
    const char* family;
    float size;
    bool bold;
    bool italic;
    uint32_t range; // first | charset << 16 | (anti-alias + 1) << 24
    uint32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const BuiltinFontGlyph* glyphs;
    const uint8_t* image; // a PNG
    int32_t imageSize;
};
extern const BuiltinFontRecord g_BuiltinFontRecord;

class CSprite;

class CFontQN {
public:
    CFontQN();
    explicit CFontQN(const BuiltinFontRecord& record);
    CFontQN(int32_t sprite, const std::vector<uint32_t>& characters, bool proportional, int32_t separation);
    CFontQN(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
    CFontQN(const CFontQN&) = delete;
    CFontQN& operator=(const CFontQN&) = delete;
    virtual ~CFontQN();

    bool LoadFromChunk(const uint8_t* record);
    void Clear();

    FontGlyph* FindGlyph(uint32_t ch, bool rasterise);
    // The whole character of the glyph at a place of the sorted list.
    uint32_t GlyphChar(int32_t index) const { return m_glyphChars != nullptr ? m_glyphChars[index] : m_glyphs[index]->ch; }
    int32_t GetAdvance(uint32_t ch);
    int32_t GetAdvanceKerned(int32_t preceding, uint32_t ch);
    int32_t GetStringWidth(const uint32_t* text, float spacing);
    float GetSpanWidth(const uint32_t* text, int32_t count, float spacing);
    int32_t GetLineHeight() const { return int32_t(float(m_lineHeight) * m_scaleY); }
    void ReleaseTexture();

    const char* GetName() const { return m_name; }
    float GetSize() const { return m_size; }
    bool IsBold() const { return m_bold; }
    bool IsItalic() const { return m_italic; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    int32_t GetSDFSpread() const { return m_sdfSpread; }
    bool IsSDFEnabled() const { return m_sdf; }
    bool IsFreeType() const { return m_cacheSlots != nullptr; }
    // The texture page entry's address, else the texture page index.
    int64_t GetTexture() const;
    // The page glyphs draw from: the entry's page, else the font's own.
    int32_t DrawPage() const;

    // TrueType fonts (the glyph cache).
    void LoadFreeType();
    void EnableSDF(bool on);
    void SetSDFSpread(int32_t spread);
    void SetEffects(ZBObjectBase* params);
    void GetEffects(RValue* out) const;

    // One line of glyphs with the pen at its top-left (Graphics_Text.cpp).
    void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawLineSpaced(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float spacing, float gap,
                        const FontEffectParams* effects, bool top);
    void DrawLineTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawLineTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t c1,
                                   uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    char* m_name = nullptr;
    TexturePageEntry* m_entry = nullptr;
    FontGlyph** m_glyphs = nullptr;
    // Sprite fonts: each glyph's character in the glyphs' order, part of
    // the glyphs' block; characters past 0xFFFF have no room in a record.
    uint32_t* m_glyphChars = nullptr;
    uint8_t* m_fileData = nullptr;
    FontGlyphCache m_cache{};
    FontCacheSlot** m_cacheSlots = nullptr;
    int32_t m_fileSize = 0;
    float m_size = 12.0f;
    int32_t m_ascenderOffset = 0;
    int32_t m_ascender = 0;
    int32_t m_sdfSpread = 0;
    bool m_effectsEnabled = false;
    FontEffectParams m_effects{};
    int32_t m_charset = 0;
    int32_t m_antiAlias = 0;
    int32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_sprite = -1;
    int32_t m_textureWidth = 0;
    int32_t m_textureHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_texturePage = -1;
    int32_t m_glyphCount = 0;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_texelInset = 0.5f;
    bool m_bold = false;
    bool m_italic = false;
    bool m_valid = true;
    bool m_sdf = false;
    bool m_ownsEntry = false;

private:
    void InitCommon();
    int32_t SearchIndex(uint32_t ch) const;
    void ReadRange(uint32_t range);
    void SetLineHeightFromGlyphs();
    void BuildSpriteGlyphs(const CSprite* sprite, std::vector<uint32_t> chars, bool proportional, int32_t separation);
    void DrawSpriteLine(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                        float spacing);
    void DrawSpriteLineColour(float x, float y, const uint32_t* text, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                              uint32_t c3, uint32_t c4, float alpha);
};

// The default SDF spread of new fonts (FreeType's own once initialised).
extern int32_t g_FontDefaultSDFSpread;
// The add-with-anti-aliasing switch of font_add_enable_aa.
extern bool g_FontAddAntiAlias;
// The glyph cache texture size of TrueType fonts ("font_texture_page_size").
extern int32_t g_FontTexturePageSize;
// Where TrueType fonts not in the save area or bundle are looked for (a
// setting: "-fontsdir" or options.ini's FontsDirectory); a separator is
// added when the folder does not end in one.
inline constexpr const char* kDefaultFontsFolder = "/usr/share/fonts/truetype/";
void Font_SetSystemFolder(const char* folder);

// The font table.
void Font_Init();
bool Font_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
void Font_FreeAll();
CFontQN* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Count();
int32_t Font_CountExisting();
int32_t Font_LoadedCount();
const char* Font_GetName(int32_t index);
int32_t Font_FindByName(const char* name);
void Font_ListIds(std::vector<int32_t>& ids);
int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
void Font_Restore(int32_t index);

// FreeType (Font_FreeType.cpp).
void FontFreeType_Init();
void FontFreeType_Shutdown();
// Sets the spread of FreeType's SDF renderers; false when refused.
bool FontFreeType_SetSpread(int32_t spread);
extern int32_t g_FontRendererSpread;
FontCacheSlot* FontGlyphCache_Rasterise(CFontQN* font, FontGlyph* glyph, int32_t frame, bool antiAliased);
void FontGlyphCache_Reset(FontGlyphCache* cache);
void FontGlyphCache_Free(FontGlyphCache* cache);
bool SystemFont_Exists(const char* fileName);
uint8_t* SystemFont_Read(const char* fileName, int32_t* size);
