/*
 * Keeps the table of fonts, builds fonts from the data file, from a built-in record, from sprites
 * or from font files, and answers glyph lookups and text measures. A run-time font is fully
 * constructed first and enters the table only if it is still marked valid; otherwise it is
 * deleted. Fonts from the data file point straight into the loaded file, so its extent is checked
 * before a record is read and the buffer must outlive them. Lookups are binary searches over glyph
 * pointers sorted by character, and for fonts with a glyph cache they also trigger the
 * rasterising. A slot's index stays the same while the table lives, even after its font is
 * deleted.
 */
#include "font/Font_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/Text_UTF8.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "form/Form_Data.h"
#include "sprite/Sprite_Main.h"

// The largest side a glyph cache texture can get. LoadFreeType starts from it and halves it for
// fonts with few or small glyphs.
constinit int32_t g_FontTexturePageSize = 1024;
constinit int32_t g_FontDefaultSDFSpread = 8;
// Read when a font file is opened, so a change affects fonts added afterwards. It ends up as an
// m_antiAlias of 3 or 0, and FindGlyph just tests that for non-zero.
constinit bool g_FontAddAntiAlias = false;

namespace {

// Slots grow by this many when a run-time add finds the table full.
constexpr int32_t kTableGrowth = 5;

// fonts and names run in parallel, and a null font marks an empty slot below count. The table owns
// both the fonts and the name strings.
struct FontTable {
    CFontQN** fonts = nullptr;
    char** names = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // Second pointers to the fonts of the data file, kept for Font_Restore. They own nothing:
    // DeleteEverything deletes the fonts through the other array and frees just this array itself.
    CFontQN** loaded = nullptr;
    int32_t loadedCount = 0;
};
FontTable s_table;

// Copies the bytes instead of casting the pointer, because a value in the data need not be aligned
// for its type.
template <typename T> T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Both arrays are resized together, so that the one capacity is true for each of them.
void ResizeTable(int32_t capacity)
{
    MemoryManager_ReallocSlot(reinterpret_cast<void**>(&s_table.fonts), uint64_t(capacity) * sizeof(CFontQN*), __FILE__, __LINE__);
    MemoryManager_ReallocSlot(reinterpret_cast<void**>(&s_table.names), uint64_t(capacity) * sizeof(char*), __FILE__, __LINE__);
    s_table.capacity = capacity;
}

void DeleteEverything()
{
    for (int32_t i = 0; i < s_table.count; ++i) {
        delete s_table.fonts[i];
        MEM_FREE(s_table.names[i]);
    }
    MEM_FREE(s_table.fonts);
    MEM_FREE(s_table.names);
    MEM_FREE(s_table.loaded);
    // Leaves an empty table with null pointers, so the function can run again at any time, as it
    // does on Font_Init, on loading and at the end.
    s_table = FontTable{};
}

// The loaded data and the part of it a record may use.
struct DataExtent {
    const uint8_t* base;
    int64_t size;
    // An offset of 0 stands for nothing and is refused. The sum is taken in 64 bits, as in 32 bits
    // 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and appear to fit.
    bool Holds(uint32_t offset, int64_t bytes) const { return offset != 0 && int64_t(offset) + bytes <= size; }
};
// Set by Font_LoadChunk before any record is looked at. TextAt, the fit checks and LoadFromChunk
// all work from it.
DataExtent s_extent{nullptr, 0};

// A text of the data at an offset, or "" when none ends inside the file.
const char* TextAt(uint32_t offset)
{
    if (offset == 0 || int64_t(offset) >= s_extent.size) return "";
    const char* text = reinterpret_cast<const char*>(s_extent.base + offset);
    // The terminator is searched for within the file, so that no later string function runs past
    // its end. The pointer returned leads into the file data, and the callers here copy the text.
    return std::memchr(text, 0, size_t(s_extent.size - offset)) != nullptr ? text : "";
}

bool FailOutside(const char* what, uint32_t offset)
{
    Error_FailLoad("Error on load\nFONT: %s at %u lies outside the file\n", what, offset);
    return false;
}

bool GlyphFits(uint32_t offset)
{
    // The fixed part is tested first because the number of pairs is read from inside it. With 3
    // pairs the second test asks for another 12 bytes.
    if (!s_extent.Holds(offset, sizeof(FontGlyph))) return false;
    const int16_t pairs = Read<int16_t>(s_extent.base + offset + 16);
    return pairs >= 0 && s_extent.Holds(offset, int64_t(sizeof(FontGlyph)) + int64_t(pairs) * 4);
}

// The glyph image and the glyphs a record names must lie in the file,
// the glyphs with all their pairs.
bool RecordFits(uint32_t offset)
{
    const bool modern = g_FormatVersion >= 17;
    // From format 17 on a record has four more words before its glyph list: 60 bytes instead of
    // 44. In both forms the glyph count is the last word of that head, at 56 or 40.
    const int64_t head = modern ? 60 : 44;
    if (!s_extent.Holds(offset, head)) return FailOutside("a font record", offset);
    const uint32_t entry = Read<uint32_t>(s_extent.base + offset + 28);
    if (entry != 0 && !s_extent.Holds(entry, sizeof(TexturePageEntry))) return FailOutside("a font's glyph image", entry);
    const uint32_t glyphs = Read<uint32_t>(s_extent.base + offset + (modern ? 56 : 40));
    if (!s_extent.Holds(offset, head + int64_t(glyphs) * 4)) return FailOutside("a font record's glyph list", offset);
    for (uint32_t g = 0; g < glyphs; ++g) {
        const uint32_t at = Read<uint32_t>(s_extent.base + offset + head + 4 * g);
        // A zero in the glyph list is allowed and becomes a null pointer in LoadFromChunk. That
        // method makes no checks of its own, so this function has to succeed before it is called.
        if (at != 0 && !GlyphFits(at)) return FailOutside("a glyph", at);
    }
    return true;
}

// Takes over the string, which must come from the memory manager or be null, and frees the one the
// slot had.
void NameSlot(int32_t slot, char* name)
{
    MEM_FREE(s_table.names[slot]);
    s_table.names[slot] = name;
}

char* NewFontName(int32_t slot)
{
    char text[32];
    std::snprintf(text, sizeof text, "__newfont%d", slot);
    return MemoryManager_StrDup(text);
}

// A font built into the next slot enters the table only when valid.
int32_t AddBuilt(CFontQN* font)
{
    // Takes ownership of the font in either case. When the font is not valid, the count goes back
    // and the next font gets the same index, though the table keeps its added room.
    if (s_table.count == s_table.capacity) ResizeTable(s_table.capacity + kTableGrowth);
    const int32_t slot = s_table.count++;
    s_table.fonts[slot] = font;
    if (font->m_valid) {
        NameSlot(slot, NewFontName(slot));
        return slot;
    }
    delete font;
    s_table.fonts[slot] = nullptr;
    --s_table.count;
    return -1;
}

// The data-file font of a slot is forgotten with it, so that a later
// restore never brings back a destroyed font.
void DestroySlotFont(int32_t index)
{
    CFontQN* font = s_table.fonts[index];
    // Slots from loadedCount on were added at run time and have no entry in the second array,
    // hence the test of the index first.
    if (index < s_table.loadedCount && s_table.loaded[index] == font) s_table.loaded[index] = nullptr;
    delete font;
    s_table.fonts[index] = nullptr;
}

bool ReplaceBuilt(int32_t index, CFontQN* font)
{
    // The replacement is already built when the old font is destroyed, so a failure leaves the
    // slot as it was. The slot's name is not changed by a replacement.
    if (!font->m_valid) {
        delete font;
        return false;
    }
    DestroySlotFont(index);
    s_table.fonts[index] = font;
    return true;
}

constexpr int64_t kLastCharacter = 0x10FFFF;

// The characters of a sprite's frames from `first` on; false when a frame
// would fall before the first character or past the last, which no glyph
// can stand for. Kept as code points rather than text, so that a run from
// character 0 keeps every character after it.
bool ConsecutiveCharacters(int32_t sprite, int32_t first, std::vector<uint32_t>& characters)
{
    const CSprite* s = Sprite_Get(sprite);
    // A sprite that does not exist gives an empty list and still succeeds here. The font's
    // constructor then finds no frames and marks the font as not valid.
    const int32_t frames = s != nullptr ? std::max(s->m_numb, 0) : 0;
    // Computed in 64 bits so that a large start cannot overflow. Starting at 0x10FFFE, two frames
    // end exactly on the last character and pass, while three are refused.
    if (first < 0 || int64_t(first) + frames - 1 > kLastCharacter) return false;
    characters.resize(size_t(frames));
    std::iota(characters.begin(), characters.end(), uint32_t(first));
    return true;
}

std::vector<uint32_t> DecodeCharacters(const char* text)
{
    std::vector<uint32_t> characters;
    // UTF8_DecodeChar moves p past what it has read, so the loop has no step of its own. "Aé"
    // yields 65 and 233; repeated characters stay in the list.
    for (const char* p = text; *p != 0;) characters.push_back(UTF8_DecodeChar(&p));
    return characters;
}

bool SpriteHasFrameEntries(const CSprite* sprite)
{
    return sprite != nullptr && sprite->m_numb > 0 && sprite->m_frameEntries != nullptr && sprite->m_frameEntryCount > 0;
}

} // namespace

// ---- glyph records --------------------------------------------------------------

int32_t FontGlyph::KerningAfter(int32_t preceding) const
{
    // Needs the pairs in ascending order of their first word. Without pairs hi starts at -1, the
    // loop is skipped and the adjustment is 0.
    int32_t lo = 0, hi = kerningCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t other = PairWord(mid * 2);
        if (other == preceding) return PairWord(mid * 2 + 1);
        if (preceding < other) hi = mid - 1;
        else lo = mid + 1;
    }
    return 0;
}

FontEffectParams FontEffect_Defaults()
{
    // Value initialisation zeroes whatever is not set below, so the glow, outline and shadow flags
    // start off and their values apply once a script enables them.
    FontEffectParams p{};
    p.coreColour = 0xFFFFFFFF;
    p.coreAlpha = 1.0f;
    p.glowEnd = 32.0f;
    p.glowColour = 0xFFFFFFFF;
    p.glowAlpha = 1.0f;
    p.outlineDistance = 1.0f;
    p.outlineColour = 0xFFFFFFFF;
    p.outlineAlpha = 1.0f;
    p.dropShadowColour = 0xFF000000;
    p.dropShadowAlpha = 1.0f;
    return p;
}

// ---- construction ---------------------------------------------------------------

void CFontQN::InitCommon()
{
    // Each constructor runs this first, so the later steps can override the defaults, and a
    // construction that is abandoned still leaves members the destructor can handle.
    m_sdfSpread = g_FontDefaultSDFSpread;
    m_effects = FontEffect_Defaults();
    m_cache.cellWidth = m_cache.cellHeight = -1;
    m_cache.marginX = m_cache.marginY = 2;
    m_cache.page = -1;
}

CFontQN::CFontQN() { InitCommon(); }

CFontQN::CFontQN(const BuiltinFontRecord& record)
{
    InitCommon();
    const int32_t pageIndex = TexturePage_CreateFromPixels(256, 128, record.image, record.imageSize, SURFACE_RGBA8, 0);
    const TexturePage* page = TexturePage_GetRecord(pageIndex);
    // The font owns the entry, and through it the page (released with it).
    m_entry = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
    m_ownsEntry = true;
    const int16_t w = int16_t(page != nullptr ? page->width : 0);
    const int16_t h = int16_t(page != nullptr ? page->height : 0);
    *m_entry = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(pageIndex)};
    // Registering is paired with TexturePage_ForgetEntry in the destructor, which has to happen
    // before the entry's memory is freed.
    TexturePage_RegisterEntry(m_entry);
    m_size = record.size;
    m_bold = record.bold;
    m_italic = record.italic;
    ReadRange(record.range);
    m_last = int32_t(record.last);
    m_scaleX = record.scaleX;
    m_scaleY = record.scaleY;
    m_textureWidth = w;
    m_textureHeight = h;
    int64_t pairs = 0;
    // The pairs are totalled beforehand because everything goes into one allocation. The steps of
    // the fill loop must add up to exactly this size: with 0 and 3 pairs that is two pointers, two
    // records and 12 bytes.
    for (int32_t i = 0; i < record.glyphCount; ++i) pairs += record.glyphs[i].kerningCount;
    // One block: the pointers, then each record with its pairs.
    const size_t pointerBytes = size_t(record.glyphCount) * sizeof(FontGlyph*);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(pointerBytes + size_t(record.glyphCount) * sizeof(FontGlyph) + size_t(pairs) * 4));
    m_glyphs = reinterpret_cast<FontGlyph**>(block);
    uint8_t* at = block + pointerBytes;
    for (int32_t i = 0; i < record.glyphCount; ++i) {
        const BuiltinFontGlyph& from = record.glyphs[i];
        auto* g = reinterpret_cast<FontGlyph*>(at);
        *g = FontGlyph{from.ch, from.x, from.y, from.w, from.h, from.shift, from.offset, 0, from.kerningCount};
        if (from.kerningCount > 0) std::memcpy(g->PairBytes(), from.kerning, size_t(from.kerningCount) * 4);
        m_glyphs[i] = g;
        at += sizeof(FontGlyph) + size_t(from.kerningCount) * 4;
    }
    m_glyphCount = record.glyphCount;
    m_name = MemoryManager_StrDup(record.family);
    // The built-in record carries no line height, so the tallest glyph supplies it.
    SetLineHeightFromGlyphs();
}

CFontQN::CFontQN(int32_t sprite, const std::vector<uint32_t>& characters, bool proportional, int32_t separation)
{
    InitCommon();
    const CSprite* s = Sprite_Get(sprite);
    if (!SpriteHasFrameEntries(s)) {
        // A constructor cannot return a failure, so this flag carries it. AddBuilt and
        // ReplaceBuilt test it and delete the font.
        m_valid = false;
        return;
    }
    m_name = MemoryManager_StrDup(Sprite_GetName(sprite));
    m_sprite = sprite;
    BuildSpriteGlyphs(s, characters, proportional, separation);
}

CFontQN::CFontQN(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    InitCommon();
    // The name must be set before LoadFreeType runs, which uses it as the file to look for.
    m_name = MemoryManager_StrDup(fileName);
    m_size = size;
    m_bold = bold;
    m_italic = italic;
    m_first = std::max(first, 0);
    m_last = std::min(last, 255);
    m_antiAlias = g_FontAddAntiAlias ? 3 : 0;
    LoadFreeType();
}

CFontQN::~CFontQN()
{
    Clear();
    // Clear has already emptied the cache, so this second call finds null pointers and does
    // nothing.
    FontGlyphCache_Free(&m_cache);
    if (m_ownsEntry) {
        TexturePage_ForgetEntry(m_entry);
        // The page of an owned entry is released here and not by ReleaseTexture, which handles
        // m_texturePage, the page of the glyph cache.
        if (m_entry->page >= 0) TexturePage_Release(m_entry->page);
        MEM_FREE(m_entry);
    }
}

void CFontQN::ReadRange(uint32_t range)
{
    // Three values share the word: the low 16 bits are the first character, the next 8 the
    // character set, the top 8 the anti-aliasing plus one. 0x02010020 means 32, 1 and 1. A zero in
    // either upper part leaves the member unchanged.
    m_first = int32_t(range & 0xFFFF);
    if (((range >> 16) & 0xFF) != 0) m_charset = int32_t((range >> 16) & 0xFF);
    if ((range >> 24) != 0) m_antiAlias = int32_t(range >> 24) - 1;
}

void CFontQN::SetLineHeightFromGlyphs()
{
    // Null glyphs, which a data-file font may contain, are skipped. With no glyph at all the
    // height is 0.
    int32_t tallest = 0;
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        if (m_glyphs[i] != nullptr) tallest = std::max<int32_t>(tallest, m_glyphs[i]->h);
    }
    m_lineHeight = tallest;
}

void CFontQN::Clear()
{
    MEM_FREE(m_name);
    m_name = nullptr;
    MEM_FREE(m_fileData);
    m_fileData = nullptr;
    m_fileSize = 0;
    m_scaleX = m_scaleY = 1.0f;
    m_size = 12.0f;
    m_ascenderOffset = m_ascender = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_valid = true;
    m_sprite = -1;
    // Taken before m_cacheSlots is freed further down. In FreeType fonts each glyph record is its
    // own allocation; elsewhere the records share the block of m_glyphs or lie in the data file,
    // and freeing them one by one would corrupt memory.
    const bool ownGlyphRecords = m_cacheSlots != nullptr;
    if (ownGlyphRecords) {
        for (int32_t i = 0; i < m_glyphCount; ++i) MEM_FREE(m_glyphs[i]);
    }
    FontGlyphCache_Free(&m_cache);
    MEM_FREE(m_glyphs);
    m_glyphs = nullptr;
    // Points into the same block as m_glyphs, so it is dropped and not freed.
    m_glyphChars = nullptr;
    m_glyphCount = 0;
    MEM_FREE(m_cacheSlots);
    m_cacheSlots = nullptr;
    ReleaseTexture();
    m_lineHeight = 0;
    m_effects.outlineColour = 0xFFFFFFFF;
}

void CFontQN::ReleaseTexture()
{
    if (m_texturePage >= 0) TexturePage_Release(m_texturePage);
    // The index is reset so that the page is released once: Font_FreeAll calls this before
    // deleting, and Clear calls it again from the destructor.
    m_texturePage = -1;
}

bool CFontQN::LoadFromChunk(const uint8_t* record)
{
    Clear();
    const bool modern = g_FormatVersion >= 17;
    const uint32_t entryAt = Read<uint32_t>(record + 28);
    // The entry stays inside the file data and m_ownsEntry remains false, so the destructor leaves
    // it alone.
    m_entry = entryAt != 0 ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(s_extent.base) + entryAt) : nullptr;
    // Newer formats store the size as a float whose sign is dropped here, so -12.0 is read as 12.
    // Older ones store an integer.
    m_size = modern ? std::fabs(Read<float>(record + 8)) : float(Read<int32_t>(record + 8));
    m_bold = Read<uint32_t>(record + 12) != 0;
    m_italic = Read<uint32_t>(record + 16) != 0;
    ReadRange(Read<uint32_t>(record + 20));
    m_last = int32_t(Read<uint32_t>(record + 24));
    m_scaleX = Read<float>(record + 32);
    m_scaleY = Read<float>(record + 36);
    uint32_t glyphListAt = 44;
    if (modern) {
        m_ascenderOffset = Read<int32_t>(record + 40);
        m_ascender = Read<int32_t>(record + 44);
        m_sdfSpread = Read<int32_t>(record + 48);
        // There is no separate flag in the record: a spread above 0 is what marks the glyph image
        // as a distance field.
        m_sdf = m_sdfSpread > 0;
        m_lineHeight = Read<int32_t>(record + 52);
        glyphListAt = 60;
    }
    m_glyphCount = int32_t(Read<uint32_t>(record + glyphListAt - 4));
    m_textureWidth = m_entry != nullptr ? m_entry->sourceWidth : 0;
    m_textureHeight = m_entry != nullptr ? m_entry->sourceHeight : 0;
    m_glyphs = static_cast<FontGlyph**>(MEM_ALLOC(size_t(std::max(m_glyphCount, 1)) * sizeof(FontGlyph*)));
    for (int32_t g = 0; g < m_glyphCount; ++g) {
        const uint32_t at = Read<uint32_t>(record + glyphListAt + 4 * uint32_t(g));
        // The glyph records are used where they lie, without a copy, so the loaded data must stay
        // in memory as long as the font.
        m_glyphs[g] = at != 0 ? reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(s_extent.base) + at) : nullptr;
    }
    m_name = MemoryManager_StrDup(TextAt(Read<uint32_t>(record + 4)));
    // Older records have no line height, and newer ones may store 0. In both cases the tallest
    // glyph takes its place.
    if (!modern || (m_lineHeight == 0 && m_glyphCount > 0)) SetLineHeightFromGlyphs();
    return true;
}

void CFontQN::BuildSpriteGlyphs(const CSprite* sprite, std::vector<uint32_t> chars, bool proportional, int32_t separation)
{
    const bool appendSpace = std::find(chars.begin(), chars.end(), 32u) == chars.end();
    // Characters and frames are paired from the start and the surplus of either is ignored: ten
    // frames with "ABC" give three glyphs, plus a space if one is appended.
    int32_t n = std::min<int32_t>(sprite->m_numb, int32_t(chars.size()));
    chars.resize(size_t(n));
    if (appendSpace) {
        chars.push_back(32);
        ++n;
    }
    // One block: the pointers, the whole characters in the pointers' order
    // (a glyph record keeps only 16 bits of its character), the records.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(n) * (sizeof(FontGlyph*) + sizeof(uint32_t) + sizeof(FontGlyph)) + 1));
    m_glyphs = reinterpret_cast<FontGlyph**>(block);
    m_glyphChars = reinterpret_cast<uint32_t*>(block + size_t(n) * sizeof(FontGlyph*));
    auto* records = reinterpret_cast<FontGlyph*>(block + size_t(n) * (sizeof(FontGlyph*) + sizeof(uint32_t)));
    int32_t widest = -999;
    for (int32_t j = 0; j < n; ++j) {
        float left = 0, right = float(sprite->m_width);
        const bool ownFrame = j < sprite->m_numb && proportional;
        // Proportional glyphs take their width from the trimmed image of their own frame. Sprites
        // of kind 1 or 3, and frames without an entry, use the sprite's bounding box instead,
        // whose right edge is inclusive, hence the + 1.
        if (ownFrame && j < sprite->m_frameEntryCount && sprite->m_kind != 1 && sprite->m_kind != 3 && sprite->m_frameEntries[j] != nullptr) {
            const TexturePageEntry* e = sprite->m_frameEntries[j];
            left = float(e->targetX);
            right = float(e->targetX + e->targetWidth);
        } else if (ownFrame) {
            left = sprite->m_bbox.left;
            right = sprite->m_bbox.right + 1;
        }
        FontGlyph& g = records[j];
        // The width field holds the frame number j here, not a width. An image starting at 3 and
        // 10 wide with a separation of 2 gets an advance of 13 - 3 + 2 = 12 and an offset of -3.
        g = FontGlyph{uint16_t(chars[size_t(j)]), 0, 0, int16_t(j), int16_t(sprite->m_height), int16_t(int32_t(right - left + float(separation))),
                      int16_t(-int32_t(left)), 0, 0};
        m_lineHeight = std::max<int32_t>(m_lineHeight, g.h);
        if (g.ch != 32) widest = std::max<int32_t>(widest, g.shift);
    }
    // The added space has no picture, so it advances as far as the widest of the other characters.
    if (appendSpace) records[n - 1].shift = int16_t(widest);
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted and the records stay in frame order, so the characters and the pointers
    // can be rearranged alike. Whole code points are compared, since in 16 bits 0x10041 would look
    // the same as 0x41.
    std::stable_sort(order.begin(), order.end(), [&chars](int32_t a, int32_t b) { return chars[size_t(a)] < chars[size_t(b)]; });
    for (int32_t k = 0; k < n; ++k) {
        m_glyphs[k] = &records[order[size_t(k)]];
        m_glyphChars[k] = chars[size_t(order[size_t(k)])];
    }
    m_glyphCount = n;
    m_first = n > 0 ? int32_t(m_glyphChars[0]) : 0;
    m_last = m_first + n;
}

// ---- lookup and measures --------------------------------------------------------

int32_t CFontQN::SearchIndex(uint32_t ch) const
{
    if (m_glyphs == nullptr) return -1;
    int32_t lo = 0, hi = m_glyphCount - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        // A data-file font may have null entries. There is no character to compare at such a
        // place, so the search gives up and the caller sees the character as missing.
        if (m_glyphs[mid] == nullptr) return -1;
        const uint32_t at = GlyphChar(mid);
        if (at == ch) return mid;
        if (ch < at) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

FontGlyph* CFontQN::FindGlyph(uint32_t ch, bool rasterise)
{
    int32_t index = SearchIndex(ch);
    if (index < 0) {
        // The fallback is looked up as if asked for, but never falls back itself.
        if (ch == kFallbackGlyph) return nullptr;
        index = SearchIndex(kFallbackGlyph);
        if (index < 0) return nullptr;
    }
    FontGlyph* g = m_glyphs[index];
    // Glyphs without an area, such as the added space, take no slot, and fonts without a cache
    // skip this altogether. A later call may evict the glyph returned now, so its x and y have to
    // be used before the next lookup that rasterises.
    if (rasterise && m_cacheSlots != nullptr && g->w > 0 && g->h > 0) {
        const int32_t frame = int32_t(g_FrameNumber);
        if (g->x == -1 && g->y == -1) m_cacheSlots[index] = FontGlyphCache_Rasterise(this, g, frame, m_antiAlias != 0);
        // A glyph left uncached has no slot of its own to protect.
        if (m_cacheSlots[index] != nullptr && (g->x != -1 || g->y != -1)) m_cacheSlots[index]->stamp = frame;
    }
    return g;
}

int32_t CFontQN::GetAdvance(uint32_t ch)
{
    // Measuring passes false, so asking for a width neither rasterises a glyph nor evicts one.
    const FontGlyph* g = FindGlyph(ch, false);
    return g != nullptr ? g->shift : 0;
}

int32_t CFontQN::GetAdvanceKerned(int32_t preceding, uint32_t ch)
{
    const FontGlyph* g = FindGlyph(ch, false);
    return g != nullptr ? g->shift + g->KerningAfter(preceding) : 0;
}

int32_t CFontQN::GetStringWidth(const uint32_t* text, float spacing)
{
    if (text == nullptr || text[0] == 0) return 0;
    int32_t width = 0;
    int32_t previous = -1;
    for (const uint32_t* p = text; *p != 0; ++p) {
        const int32_t advance = GetAdvanceKerned(previous, *p);
        // The sum is cut to a whole number after every character. With a scale of 0.5, two
        // advances of 5 give 2 and then 4, whereas GetSpanWidth, which keeps fractions, gives 5.
        width = int32_t(float(width) + float(advance) * m_scaleX);
        previous = int32_t(*p);
        // Spacing goes between characters, so none follows the last one.
        if (p[1] != 0) width = int32_t(float(width) + spacing);
    }
    return width;
}

float CFontQN::GetSpanWidth(const uint32_t* text, int32_t count, float spacing)
{
    if (text == nullptr || count <= 0) return 0;
    float width = 0;
    int32_t previous = -1;
    // Ends at count or at the terminator, whichever comes first, so a count beyond the end of the
    // text does no harm.
    for (int32_t i = 0; i < count && text[i] != 0; ++i) {
        width += float(GetAdvanceKerned(previous, text[i])) * m_scaleX;
        previous = int32_t(text[i]);
        if (i + 1 < count && text[i + 1] != 0) width += spacing;
    }
    return width;
}

int64_t CFontQN::GetTexture() const
{
    // The result is one of two things: the address of the entry as a number, for fonts that have
    // one, or else the index of the cache's texture page, which is -1 when there is none.
    if (m_entry != nullptr) return int64_t(reinterpret_cast<intptr_t>(m_entry));
    return m_texturePage;
}

int32_t CFontQN::DrawPage() const { return m_entry != nullptr ? m_entry->page : m_texturePage; }

// ---- the font table -------------------------------------------------------------

void Font_Init()
{
    FontFreeType_Init();
    DeleteEverything();
}

bool Font_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    DeleteEverything();
    if (length < 4) return true;
    const uint32_t count = Read<uint32_t>(chunk);
    // Dividing the length instead of multiplying the count avoids an overflow. A chunk of 20 bytes
    // has room for four offsets, so a count of 5 is refused.
    if (count > (length - 4) / 4) return Runner_FailChunkCount("FONT", count, "font records", length);
    s_extent = {dataFile, fileSize};
    ResizeTable(int32_t(count));
    s_table.loaded = static_cast<CFontQN**>(MEM_ALLOC(size_t(std::max<uint32_t>(count, 1)) * sizeof(CFontQN*)));
    s_table.count = s_table.loadedCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = Read<uint32_t>(chunk + 4 + 4 * i);
        // A missing record leaves its slot empty and does not move the later ones, so fonts keep
        // the indices the data gives them.
        if (at == 0) continue;
        if (!RecordFits(at)) return false;
        auto* font = new CFontQN;
        font->LoadFromChunk(dataFile + at);
        s_table.fonts[i] = s_table.loaded[i] = font;
        // The first word of a record names the slot, which is what Font_FindByName compares. The
        // second word is the font's own m_name, read in LoadFromChunk.
        NameSlot(int32_t(i), MemoryManager_StrDup(TextAt(Read<uint32_t>(dataFile + at))));
    }
    return true;
}

void Font_FreeAll()
{
    for (int32_t i = 0; i < s_table.count; ++i) {
        if (s_table.fonts[i] != nullptr) s_table.fonts[i]->ReleaseTexture();
    }
    DeleteEverything();
    // FreeType goes last, because deleting a font closes its face, and that needs the library
    // still running.
    FontFreeType_Shutdown();
}

CFontQN* Font_Get(int32_t index) { return index >= 0 && index < s_table.count ? s_table.fonts[index] : nullptr; }

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

// Counts slots, empty ones included, so it is the upper bound for a loop over indices.
// Font_CountExisting gives the number of fonts.
int32_t Font_Count() { return s_table.count; }

int32_t Font_CountExisting()
{
    int32_t n = 0;
    for (int32_t i = 0; i < s_table.count; ++i) n += s_table.fonts[i] != nullptr;
    return n;
}

int32_t Font_LoadedCount() { return s_table.loadedCount; }

const char* Font_GetName(int32_t index)
{
    if (!Font_Exists(index) || s_table.names[index] == nullptr) return "<undefined>";
    return s_table.names[index];
}

int32_t Font_FindByName(const char* name)
{
    for (int32_t i = 0; i < s_table.count; ++i) {
        // Compares case and all, and the lowest slot wins if two fonts share a name.
        if (s_table.fonts[i] != nullptr && s_table.names[i] != nullptr && std::strcmp(s_table.names[i], name) == 0) return i;
    }
    return -1;
}

void Font_ListIds(std::vector<int32_t>& ids)
{
    for (int32_t i = 0; i < s_table.count; ++i) {
        // Appends to the vector without clearing it, so whatever the caller had in it stays in
        // front.
        if (s_table.fonts[i] != nullptr) ids.push_back(i);
    }
}

int32_t Font_Add(const char* fileName, float size, bool bold, bool italic, int32_t first, int32_t last)
{
    return AddBuilt(new CFontQN(fileName, size, bold, italic, first, last));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    std::vector<uint32_t> characters;
    if (!ConsecutiveCharacters(sprite, first, characters)) return -1;
    return AddBuilt(new CFontQN(sprite, characters, proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    return AddBuilt(new CFontQN(sprite, DecodeCharacters(characters), proportional, separation));
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    std::vector<uint32_t> characters;
    // The range is tested before the characters are built, and an empty slot inside the range is
    // accepted, so a deleted font's index can be filled again.
    if (index < 0 || index >= s_table.count || !ConsecutiveCharacters(sprite, first, characters)) return false;
    return ReplaceBuilt(index, new CFontQN(sprite, characters, proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    if (index < 0 || index >= s_table.count) return false;
    return ReplaceBuilt(index, new CFontQN(sprite, DecodeCharacters(characters), proportional, separation));
}

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    DestroySlotFont(index);
    // The slot stays in the table without font or name. The count is not lowered, so other indices
    // remain right, and AddBuilt does not reuse the gap.
    NameSlot(index, nullptr);
    return true;
}

// A data-file font destroyed by a replacement or a delete is gone: the
// slot then keeps what it holds.
void Font_Restore(int32_t index)
{
    if (index >= 0 && index < s_table.loadedCount && s_table.loaded[index] != nullptr) s_table.fonts[index] = s_table.loaded[index];
}
