// TrueType fonts through FreeType: finding and opening the font file, the
// glyph list with its kerning, the glyph cache texture with its grid of
// least-recently-used slots, rasterising (anti-aliased, monochrome, signed
// distance field) and the effect parameters of the SDF shaders.
//
// Invariant: a cached glyph's x and y are its slot's, and its cache-slot
// entry is valid exactly while they are not -1; every slot reuse and grid
// rebuild sets the evicted glyphs back to -1 first. The batch is flushed
// before a slot drawn from in this frame is overwritten.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Effect_Instance.h"

// FontFreeType_Init overwrites this 8 with the value FreeType reports, and FontFreeType_SetSpread
// changes it after the renderer has accepted a new one. If reading the property fails, the 8
// stays.
constinit int32_t g_FontRendererSpread = 8;

namespace {

// Null means FreeType is not running: LoadFreeType and FontFreeType_SetSpread both test it and
// fail early. Shutdown puts it back to null, so a later Init starts the library again.
FT_Library s_library = nullptr;
std::string s_systemFolder = kDefaultFontsFolder;
// White with zero alpha. CopyBitmap changes nothing but the alpha byte, so a filtered sample at a
// glyph's edge blends white with white and gets no dark fringe.
constexpr uint32_t kClearTexel = 0x00FFFFFFu;
constexpr size_t kPathBound = 2048;

// Turns FreeType's 26.6 fixed point into whole pixels, rounding towards plus infinity: 64 gives 1,
// 65 gives 2 and -65 gives -1.
int32_t Ceil26(FT_Pos v) { return int32_t((v + 63) >> 6); }

// The glyph list's view of the face: the mapped characters in order.
struct CharMapEntry {
    uint32_t ch;
    FT_UInt glyph;
};

// FreeType walks a character map in ascending order of code, so the result is already sorted and
// its last entry is the highest character. LoadFreeType relies on that for m_last.
std::vector<CharMapEntry> ReadCharMap(FT_Face face, int32_t* allCount)
{
    std::vector<CharMapEntry> map;
    *allCount = 0;
    FT_UInt glyph = 0;
    // A glyph index of 0 is how FreeType reports that no further character is mapped. The
    // character code itself cannot serve as the end mark, because 0 is a possible code.
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
        ++*allCount;
        // FontGlyph keeps its character in 16 bits, so 0x1F600 is counted in allCount but gets no
        // entry. The count still influences the texture size chosen in LoadFreeType.
        if (c < 0x10000) map.push_back({uint32_t(c), glyph});
    }
    return map;
}

// left and right are glyph indices of the face, not characters, and value is in unscaled font
// units. LoadFreeType translates both when it fills the glyph records.
struct KernPair {
    uint16_t left, right;
    int16_t value;
};

// TrueType tables are stored big-endian whatever the host is, so the bytes 0x01 0x02 give 0x0102.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The usable pairs of the TrueType "kern" table: format 0, horizontal,
// not minimum; pairs cut to what lies inside both the sub-table and table.
std::vector<KernPair> ReadKernTable(FT_Face face)
{
    std::vector<KernPair> pairs;
    // The table is loaded in two calls: with a null buffer FreeType reports just the length, then
    // the second call fills a buffer of that size. A table too short for its own 4-byte header
    // counts as no kerning.
    FT_ULong length = 0;
    if (!FT_HAS_KERNING(face) || FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return pairs;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return pairs;
    const uint8_t* base = table.data();
    const uint16_t subTables = Be16(base + 2);
    size_t at = 4;
    for (uint16_t t = 0; t < subTables && at + 6 <= length; ++t) {
        const uint16_t subLength = Be16(base + at + 2);
        const uint16_t coverage = Be16(base + at + 4);
        // A sub-table may claim more bytes than the table has. One at offset 4 with a stated
        // length of 200 in a table of 100 bytes ends at 100 here, and the pair loop stops there.
        const size_t subEnd = std::min<size_t>(at + subLength, length);
        // The high byte of the coverage word is the format; bit 0 marks horizontal kerning and bit
        // 1 marks minimum values instead of adjustments.
        const bool usable = (coverage >> 8) == 0 && (coverage & 1) != 0 && (coverage & 2) == 0;
        // The pairs begin 14 bytes in: a 6-byte sub-table header, the pair count, and three search
        // words that this reader skips. Each pair then takes 6 bytes.
        if (usable && at + 14 <= subEnd) {
            const uint16_t count = Be16(base + at + 6);
            size_t p = at + 14;
            for (uint16_t i = 0; i < count && p + 6 <= subEnd; ++i, p += 6)
                pairs.push_back({Be16(base + p), Be16(base + p + 2), int16_t(Be16(base + p + 4))});
        }
        // A length of zero would leave the offset where it is, and the same header would be read
        // again for every remaining sub-table.
        if (subLength == 0) break;
        at += subLength;
    }
    return pairs;
}

// Allocates the fixed record plus 4 bytes per pair, which hold two 16-bit words: the preceding
// character and its adjustment. The contents are left for the caller to set.
FontGlyph* NewGlyph(int32_t pairCount)
{
    return static_cast<FontGlyph*>(MEM_ALLOC(sizeof(FontGlyph) + size_t(std::max(pairCount, 0)) * 4));
}

void PrintError(const char* what, FT_Error error) { g_DebugConsole.Output("FreeType :: error = %08x(%d) :: %s\n", error, error, what); }

// These are the texels in main memory. A change made here shows on screen after
// GR_Texture_UploadRect has sent the rectangle on, as Rasterise does at its end.
uint32_t* CpuTexels(FontGlyphCache* cache) { return reinterpret_cast<uint32_t*>(cache->texture->pixels); }

// Does no bounds check of its own. Rasterise tests the whole box against the texture before
// calling.
void FillBox(FontGlyphCache* cache, int32_t left, int32_t top, int32_t width, int32_t height)
{
    uint32_t* texels = CpuTexels(cache);
    for (int32_t y = top; y < top + height; ++y)
        std::fill_n(texels + size_t(y) * size_t(cache->textureWidth) + size_t(left), size_t(width), kClearTexel);
}

// The head is the slot handed out last and the tail is the one Rasterise takes next. The slot must
// already be in the list, since the code relinks its neighbours and assumes that a head exists.
void MoveToHead(FontGlyphCache* cache, FontCacheSlot* slot)
{
    if (cache->head == slot) return;
    if (slot->prev != nullptr) slot->prev->next = slot->next;
    if (slot->next != nullptr) slot->next->prev = slot->prev;
    // This has to run before slot->prev is cleared. The new tail cannot be null, because a slot
    // that is not the head has a predecessor.
    if (cache->tail == slot) cache->tail = slot->prev;
    slot->prev = nullptr;
    slot->next = cache->head;
    cache->head->prev = slot;
    cache->head = slot;
}

// Renders the loaded glyph as the cache needs it; false on any failure.
bool RenderSlot(FT_GlyphSlot slot, bool antiAliased, bool sdf)
{
    // A distance field takes two passes. The first turns the outline into a bitmap, and the second
    // finds a bitmap in the slot, so FreeType's bitmap-based "bsdf" renderer computes the
    // distances from it.
    if (FT_Render_Glyph(slot, antiAliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
    return !sdf || FT_Render_Glyph(slot, FT_RENDER_MODE_SDF) == 0;
}

void CopyBitmap(FontGlyphCache* cache, const FT_Bitmap& bitmap, int32_t x, int32_t y, int32_t rows)
{
    uint32_t* texels = CpuTexels(cache);
    const uint8_t* source = bitmap.buffer;
    // Rows are stepped by pitch and not by width, because FreeType may pad each row of a bitmap.
    for (int32_t r = 0; r < rows; ++r, source += bitmap.pitch) {
        uint32_t* row = texels + size_t(y + r) * size_t(cache->textureWidth) + size_t(x);
        for (uint32_t c = 0; c < bitmap.width; ++c) {
            // Monochrome bitmaps pack eight pixels to a byte, leftmost in the highest bit: column
            // 10 is bit 5 of byte 1, and becomes 0 or 255. In the other modes the byte is used as
            // it is, as coverage or as distance.
            const uint32_t alpha = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((source[c >> 3] >> (7 - (c & 7))) & 1) * 255u : source[c];
            row[c] = kClearTexel | alpha << 24;
        }
    }
}

float Clamp(float v, float lo, float hi)
{
    // The comparisons are negated so that a NaN, for which every comparison is false, comes out as
    // hi instead of passing through to the shader parameters.
    if (!(v < hi)) return hi;
    if (!(v > lo)) return lo;
    return v;
}

} // namespace

void Font_SetSystemFolder(const char* folder)
{
    s_systemFolder = folder != nullptr ? folder : "";
    // SystemFontPath joins folder and name with nothing in between, so the separator must be here:
    // "fonts" is stored as "fonts/".
    if (!s_systemFolder.empty() && s_systemFolder.back() != '/') s_systemFolder += '/';
}

// ---- FreeType start and the renderer spread --------------------------------------

void FontFreeType_Init()
{
    // Calling this again is harmless: the library is started once, and after that just the spread
    // is read anew.
    if (s_library == nullptr) {
        const FT_Error error = FT_Init_FreeType(&s_library);
        if (error != 0) {
            g_DebugConsole.Output("Error while initialising FreeType %d\n", error);
            s_library = nullptr;
            return;
        }
    }
    FT_Int spread = 0;
    const FT_Error error = FT_Property_Get(s_library, "bsdf", "spread", &spread);
    if (error != 0) {
        g_DebugConsole.Output("Couldn't get SDF spread value from FreeType %d\n", error);
        return;
    }
    // Both values follow the renderer. The default is copied into each font by InitCommon, so
    // fonts that already exist keep the spread they were built with.
    g_FontDefaultSDFSpread = g_FontRendererSpread = spread;
}

void FontFreeType_Shutdown()
{
    // FT_Done_FreeType also closes the faces that are still open, which would leave fonts with
    // dangling face pointers. Font_FreeAll therefore deletes the fonts first.
    if (s_library != nullptr) FT_Done_FreeType(s_library);
    s_library = nullptr;
}

// The bitmap renderer is what the cache uses; the outline renderer is kept
// in step so that both agree on the spread.
bool FontFreeType_SetSpread(int32_t spread)
{
    if (s_library == nullptr) return false;
    FT_Int value = spread;
    // The spread belongs to the library and not to a font, so it affects whatever is rendered from
    // now on, while texels already cached stay as they are. The result of this call alone decides
    // success.
    if (FT_Property_Set(s_library, "bsdf", "spread", &value) != 0) return false;
    FT_Property_Set(s_library, "sdf", "spread", &value);
    g_FontRendererSpread = spread;
    return true;
}

// ---- the fonts folder -------------------------------------------------------------

namespace {

// stat follows symbolic links, so a link to a font file counts, while a folder or a device does
// not.
bool IsRegularFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The path of the name in the fonts folder, or with ".ttf" added; empty
// when neither is a file or the path does not fit the bound.
std::string SystemFontPath(const char* fileName)
{
    char path[kPathBound];
    const int n = std::snprintf(path, sizeof path, "%s%s", s_systemFolder.c_str(), fileName);
    // snprintf returns the length the whole text would have had, so a value of 2048 or more means
    // that the path was cut.
    if (n < 0 || size_t(n) >= sizeof path) return {};
    if (IsRegularFile(path)) return path;
    // Leaves room for the four characters of ".ttf" and the terminator: the longest path that can
    // still be extended has 2043 characters.
    if (size_t(n) + 4 >= sizeof path) return {};
    std::strcat(path, ".ttf");
    return IsRegularFile(path) ? path : std::string();
}

} // namespace

bool SystemFont_Exists(const char* fileName) { return !SystemFontPath(fileName).empty(); }

uint8_t* SystemFont_Read(const char* fileName, int32_t* size)
{
    *size = 0;
    const std::string path = SystemFontPath(fileName);
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

// ---- loading a TrueType font ----------------------------------------------------------

void CFontQN::LoadFreeType()
{
    // Any failure below clears m_valid and returns, leaving the font partly built. AddBuilt and
    // ReplaceBuilt look at the flag and delete such a font, so what has been stored in members by
    // then is left to the destructor.
    const char* name = m_name;
    int32_t size = 0;
    uint8_t* data = nullptr;
    // The first place that has the name wins: a file in the save area hides one of the same name
    // in the bundle, and both hide the fonts folder.
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    else if (SystemFont_Exists(name)) data = SystemFont_Read(name, &size);
    if (data == nullptr || s_library == nullptr) {
        MEM_FREE(data);
        g_DebugConsole.Output("FreeType :: unable to find font file %s\n", name);
        m_valid = false;
        return;
    }
    // FreeType reads from this buffer without copying it, and glyphs are loaded from the face long
    // after this method ends, so the buffer is kept in the font.
    m_fileData = data;
    m_fileSize = size;
    FT_Face face = nullptr;
    FT_Error error = FT_New_Memory_Face(s_library, m_fileData, m_fileSize, 0, &face);
    if (error != 0) {
        g_DebugConsole.Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", error, error, name);
        m_valid = false;
        return;
    }
    // From here the face belongs to the cache record, which Clear closes.
    m_cache.face = face;
    // A size that has no 26.6 form (negative, not a number, too large) asks
    // for 0 points, FreeType's smallest face, rather than an undefined
    // conversion.
    const float points = m_size > 0 && m_size < 33554431.0f ? m_size : 0.0f;
    // The size is given in 1/64 point at 96 dots per inch: 12 points become 768 units, which is a
    // glyph size of 16 pixels.
    if ((error = FT_Set_Char_Size(face, 0, FT_F26Dot6(points * 64.0f), 96, 96)) != 0) {
        PrintError("Unable to set font pixel size", error);
        m_valid = false;
        return;
    }
    if ((error = FT_Select_Charmap(face, FT_ENCODING_UNICODE)) != 0) {
        PrintError("Unable to select unicode font character map", error);
        m_valid = false;
        return;
    }
    int32_t allCharacters = 0;
    const std::vector<CharMapEntry> map = ReadCharMap(face, &allCharacters);
    // The glyph list covers everything ReadCharMap returned, and m_last now replaces the limit set
    // by the constructor. The first..last range decides below which characters receive kerning.
    m_last = map.empty() ? 0 : int32_t(map.back().ch);
    const FT_Pos ascender = face->size->metrics.ascender;
    // The first character of the first..last range whose glyph is g.
    std::vector<std::pair<FT_UInt, uint32_t>> firstOfGlyph;
    for (const CharMapEntry& e : map) {
        if (int32_t(e.ch) >= m_first && int32_t(e.ch) <= m_last) firstOfGlyph.emplace_back(e.glyph, e.ch);
    }
    // Several characters may share a glyph. The stable sort keeps them in character order, so if
    // 65 and 913 both use glyph 36, the search for 36 finds 65.
    std::stable_sort(firstOfGlyph.begin(), firstOfGlyph.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto precedingOf = [&](FT_UInt glyph) -> int32_t {
        auto it = std::lower_bound(firstOfGlyph.begin(), firstOfGlyph.end(), glyph, [](const auto& a, FT_UInt g) { return a.first < g; });
        return it != firstOfGlyph.end() && it->first == glyph ? int32_t(it->second) : -1;
    };
    const std::vector<KernPair> kern = ReadKernTable(face);
    m_glyphCount = int32_t(map.size()) + 1;
    m_glyphs = static_cast<FontGlyph**>(MEM_ALLOC(size_t(m_glyphCount) * sizeof(FontGlyph*)));
    // Slot 0: a space that only advances.
    m_glyphs[0] = NewGlyph(0);
    *m_glyphs[0] = FontGlyph{32, 0, 0, 0, 0, int16_t(FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0 ? Ceil26(face->glyph->advance.x) : 0), 0, 0, 0};
    for (size_t i = 0; i < map.size(); ++i) {
        const CharMapEntry& e = map[i];
        std::vector<std::pair<int32_t, int32_t>> pairs;
        if (int32_t(e.ch) >= m_first && int32_t(e.ch) <= m_last) {
            for (const KernPair& k : kern) {
                // A record stores the pairs in which its own glyph is the right-hand one, because
                // drawing and measuring ask for the adjustment after a preceding character.
                if (k.right != e.glyph) continue;
                const int32_t preceding = precedingOf(k.left);
                // x_scale turns font units into 26.6, and adding 32 rounds to the nearest pixel.
                // At a scale of 0.5, -100 units become -50, and (-50 + 32) >> 6 is -1 pixel.
                if (preceding >= 0) pairs.emplace_back(preceding, int32_t((FT_MulFix(k.value, face->size->metrics.x_scale) + 32) >> 6));
            }
            // KerningAfter does a binary search on the preceding character, so the pairs have to
            // be in ascending order.
            std::sort(pairs.begin(), pairs.end());
        }
        FontGlyph* g = NewGlyph(int32_t(pairs.size()));
        FT_Load_Glyph(face, e.glyph, FT_LOAD_DEFAULT);
        // The record starts with measures taken from the outline, so text can be measured before
        // anything is rasterised. x and y of -1 mark it as not cached, and Rasterise later
        // replaces the measures with those of the bitmap.
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        *g = FontGlyph{uint16_t(e.ch), -1, -1, int16_t(Ceil26(m.width)), int16_t(Ceil26(ascender + m.height - m.horiBearingY)),
                       int16_t(Ceil26(m.horiAdvance)), int16_t(Ceil26(m.horiBearingX)), 0, int16_t(pairs.size())};
        for (size_t p = 0; p < pairs.size(); ++p) {
            g->SetPairWord(int32_t(p * 2), int16_t(pairs[p].first));
            g->SetPairWord(int32_t(p * 2 + 1), int16_t(pairs[p].second));
        }
        m_glyphs[i + 1] = g;
    }
    // SearchIndex needs ascending characters, and the space put in slot 0 may not belong first.
    // The sort must come before m_cacheSlots is used, since that array shares its index with this
    // one.
    std::stable_sort(m_glyphs, m_glyphs + m_glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    m_lineHeight = Ceil26(face->size->metrics.height);

    const int32_t cellWidth = Ceil26(face->size->metrics.max_advance) + 4;
    const int32_t cellHeight = Ceil26(face->size->metrics.height) + 4;
    // The side is halved while the texture would hold more than four cells per character. With
    // 1024, cells of 20 by 20 and 100 characters the limit is 404: 2621 cells, then 655, then 163,
    // so the side becomes 256.
    int32_t side = g_FontTexturePageSize;
    while (side > 1 && int64_t(side) * side / (int64_t(cellWidth) * cellHeight) > 4 * (1 + int64_t(allCharacters))) side /= 2;
    m_cache.spread = m_sdfSpread;
    m_cache.page = TexturePage_CreateRenderTarget(side, side, false, false, SURFACE_RGBA8);
    const TexturePage* page = TexturePage_GetRecord(m_cache.page);
    // Glyphs are composed in main memory first, so a page without a pixel buffer is of no use to
    // the cache.
    if (page == nullptr || page->texture == nullptr || page->texture->pixels == nullptr) {
        RaiseScriptError("Couldn't initialise glyph cache due to missing texture");
        m_valid = false;
        return;
    }
    m_cache.texture = page->texture;
    m_cache.textureWidth = m_cache.textureHeight = side;
    // No grid exists yet. The first rendered glyph is larger than -1 in both directions, which
    // makes Rasterise set the cell size and build the grid.
    m_cache.cellWidth = m_cache.cellHeight = -1;
    std::fill_n(CpuTexels(&m_cache), size_t(side) * size_t(side), kClearTexel);
    // One entry per glyph index. That the array exists at all also marks the font as a FreeType
    // one: FindGlyph, EnableSDF, SetSDFSpread and Clear all test it for null.
    m_cacheSlots = static_cast<FontCacheSlot**>(MEM_ALLOC(size_t(m_glyphCount) * sizeof(FontCacheSlot*)));
    m_texturePage = m_cache.page;
    m_texelInset = 0;
}

// ---- the glyph cache ------------------------------------------------------------------

void FontGlyphCache_Reset(FontGlyphCache* cache)
{
    // Quads of cached glyphs may still be waiting in the batch.
    VertexBuilder_Flush();
    // The glyphs must be released before the slots are freed, as the slots are the only link to
    // them. Each is rasterised again when it is next needed.
    for (FontCacheSlot* s = cache->head; s != nullptr; s = s->next) {
        if (s->glyph != nullptr) s->glyph->x = s->glyph->y = -1;
    }
    MEM_FREE(cache->head != nullptr ? cache->slotBlock : nullptr);
    cache->slotBlock = nullptr;
    cache->head = cache->tail = nullptr;
    cache->slotCount = 0;
    // Before the first glyph there is no cell size, hence no grid. EnableSDF can therefore reset a
    // new font without harm.
    if (cache->cellWidth <= 0 || cache->cellHeight <= 0) return;
    const int32_t stepX = cache->cellWidth + 2 * cache->marginX;
    const int32_t stepY = cache->cellHeight + 2 * cache->marginY;
    // A cell larger than the texture still yields one slot, and Rasterise then reports it and
    // leaves the glyph uncached. With a side of 256, cells of 20 by 24 and margins of 2, the steps
    // are 24 and 28, giving 10 columns, 9 rows and 90 slots.
    const int32_t count = std::max(1, (cache->textureHeight / stepY) * (cache->textureWidth / stepX));
    auto* slots = static_cast<FontCacheSlot*>(MEM_ALLOC(size_t(count) * sizeof(FontCacheSlot)));
    int32_t x = cache->marginX, y = cache->marginY;
    for (int32_t i = 0; i < count; ++i) {
        slots[i] = FontCacheSlot{i + 1 < count ? &slots[i + 1] : nullptr, i > 0 ? &slots[i - 1] : nullptr, nullptr, x, y, -1};
        x += stepX;
        // Wraps when the next cell and its right margin would cross the edge. With a side of 256,
        // a cell width of 20 and a margin of 2 the limit is 234: x = 218 is the tenth column, and
        // 242 starts a new row.
        if (cache->textureWidth - cache->marginX - cache->cellWidth < x) {
            x = cache->marginX;
            y += stepY;
        }
    }
    cache->slotBlock = slots;
    cache->head = &slots[0];
    cache->tail = &slots[count - 1];
    cache->slotCount = count;
}

void FontGlyphCache_Free(FontGlyphCache* cache)
{
    // The slots' glyphs are not touched, unlike in Reset, because Clear has already freed the
    // glyph records when it calls this. The pointers are set to null, so the second call from the
    // destructor does nothing.
    MEM_FREE(cache->slotBlock);
    cache->slotBlock = nullptr;
    cache->head = cache->tail = nullptr;
    cache->slotCount = 0;
    if (cache->face != nullptr) FT_Done_Face(cache->face);
    cache->face = nullptr;
    cache->texture = nullptr;
}

FontCacheSlot* FontGlyphCache_Rasterise(CFontQN* font, FontGlyph* glyph, int32_t frame, bool antiAliased)
{
    FontGlyphCache* cache = &font->m_cache;
    FT_Face face = cache->face;
    if (face == nullptr || cache->texture == nullptr) return nullptr;
    // Rendering comes before any slot is chosen, because only the finished bitmap tells whether
    // the cell is large enough.
    const bool rendered = FT_Load_Char(face, glyph->ch, FT_LOAD_DEFAULT) == 0 && RenderSlot(face->glyph, antiAliased, cache->sdf);
    const FT_Pos ascender = face->size->metrics.ascender;
    const FT_GlyphSlot slotData = face->glyph;
    if (rendered) {
        const int32_t needWidth = int32_t(slotData->bitmap.width);
        // The needed height runs from the ascender line, which is the top of the cell, to the
        // bottom of the bitmap: the gap above the glyph plus its rows.
        const int32_t needHeight = std::max(0, Ceil26(ascender - slotData->metrics.horiBearingY)) + int32_t(slotData->bitmap.rows);
        // Cells grow but do not shrink: 10 by 20 meeting a glyph of 14 by 18 becomes 14 by 20. The
        // rebuild evicts every cached glyph, so each growth costs rasterising them again.
        if (needWidth > cache->cellWidth || needHeight > cache->cellHeight) {
            cache->cellWidth = std::max(cache->cellWidth, needWidth);
            cache->cellHeight = std::max(cache->cellHeight, needHeight);
            FontGlyphCache_Reset(cache);
        }
    }
    // A glyph that fails before the grid exists has no slot to take: it
    // stays uncached and is tried again on its next use.
    FontCacheSlot* slot = cache->tail;
    if (slot == nullptr) return nullptr;
    MoveToHead(cache, slot);
    if (slot->glyph != nullptr) {
        // A stamp of this frame means that quads waiting in the batch may still sample these
        // texels, so they are drawn before the texels change.
        if (slot->stamp == frame) VertexBuilder_Flush();
        slot->glyph->x = slot->glyph->y = -1;
    }
    slot->glyph = glyph;
    glyph->x = int16_t(slot->x);
    glyph->y = int16_t(slot->y);
    // A slot's position is that of the glyph itself. The box cleared and uploaded begins one
    // margin further left and up.
    const int32_t left = slot->x - cache->marginX, top = slot->y - cache->marginY;
    const int32_t boxWidth = cache->cellWidth + 2 * cache->marginX, boxHeight = cache->cellHeight + 2 * cache->marginY;
    if (left < 0 || top < 0 || left + boxWidth > cache->textureWidth || top + boxHeight > cache->textureHeight) {
        g_DebugConsole.Output("ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to %d,%d\n",
                              cache->textureWidth, cache->textureHeight, left, top, left + boxWidth, top + boxHeight);
        glyph->x = glyph->y = -1;
        return slot;
    }
    // Clearing includes the margins, so that nothing of the slot's former glyph is picked up by
    // filtering at the edges.
    FillBox(cache, left, top, boxWidth, boxHeight);
    // A glyph that failed to render keeps its slot with a blank box. It then counts as cached and
    // is not tried again at each use.
    if (rendered) {
        glyph->w = int16_t(slotData->bitmap.width);
        glyph->shift = int16_t(Ceil26(slotData->advance.x));
        glyph->offset = int16_t(Ceil26(slotData->metrics.horiBearingX));
        int32_t t = Ceil26(ascender - slotData->metrics.horiBearingY);
        glyph->yoffset = 0;
        // A glyph reaching above the ascender line is copied from the top row of the cell, and the
        // excess is kept in yoffset: with an ascender of 14 pixels and a bearing of 17, t is -3
        // and yoffset becomes -3.
        if (t < 0) {
            glyph->yoffset = int16_t(t);
            t = 0;
        }
        glyph->h = int16_t(t + int32_t(slotData->bitmap.rows));
        const int32_t rows = std::min<int32_t>(int32_t(slotData->bitmap.rows), cache->cellHeight - t);
        CopyBitmap(cache, slotData->bitmap, slot->x, slot->y + t, rows);
    }
    GR_Texture_UploadRect(cache->texture, left, top, boxWidth, boxHeight);
    return slot;
}

// ---- SDF and effects ------------------------------------------------------------------

void CFontQN::EnableSDF(bool on)
{
    if (m_cacheSlots == nullptr) return;
    m_sdf = on;
    // Cached texels hold either coverage or distances, and the two cannot be mixed in one texture,
    // so a change of mode empties the cache.
    if (m_cache.sdf != on) {
        m_cache.sdf = on;
        FontGlyphCache_Reset(&m_cache);
    }
}

void CFontQN::SetSDFSpread(int32_t spread)
{
    if (m_cacheSlots == nullptr) return;
    m_sdfSpread = spread;
    if (m_cache.spread != spread) {
        m_cache.spread = spread;
        // Without SDF the cached texels do not depend on the spread, so there is nothing to
        // rebuild.
        if (m_cache.sdf) FontGlyphCache_Reset(&m_cache);
    }
}

namespace {

enum class EffectKind { Real, Colour, Flag };

// Describes one effect parameter for both directions: SetEffects and GetEffects walk the same
// rows. The kind must match the type of the field at that offset: a float, a 32-bit colour or a
// single byte.
struct EffectRow {
    const char* name;
    const char* otherName; // the colour members' second spelling
    EffectKind kind;
    size_t field;
    float lo, hi; // lo > hi: not clamped
};

#define EFFECT_FIELD(f) offsetof(FontEffectParams, f)
const EffectRow kEffectRows[] = {
    {"thickness", nullptr, EffectKind::Real, EFFECT_FIELD(thickness), -32, 32},
    {"coreColour", "coreColor", EffectKind::Colour, EFFECT_FIELD(coreColour), 0, 0},
    {"coreAlpha", nullptr, EffectKind::Real, EFFECT_FIELD(coreAlpha), 0, 1},
    {"glowEnable", nullptr, EffectKind::Flag, EFFECT_FIELD(glowEnable), 0, 0},
    {"glowStart", nullptr, EffectKind::Real, EFFECT_FIELD(glowStart), 0, 64},
    {"glowEnd", nullptr, EffectKind::Real, EFFECT_FIELD(glowEnd), 0, 64},
    {"glowColour", "glowColor", EffectKind::Colour, EFFECT_FIELD(glowColour), 0, 0},
    {"glowAlpha", nullptr, EffectKind::Real, EFFECT_FIELD(glowAlpha), 0, 1},
    {"outlineEnable", nullptr, EffectKind::Flag, EFFECT_FIELD(outlineEnable), 0, 0},
    {"outlineDistance", nullptr, EffectKind::Real, EFFECT_FIELD(outlineDistance), 0, 64},
    {"outlineColour", "outlineColor", EffectKind::Colour, EFFECT_FIELD(outlineColour), 0, 0},
    {"outlineAlpha", nullptr, EffectKind::Real, EFFECT_FIELD(outlineAlpha), 0, 1},
    {"dropShadowEnable", nullptr, EffectKind::Flag, EFFECT_FIELD(dropShadowEnable), 0, 0},
    {"dropShadowSoftness", nullptr, EffectKind::Real, EFFECT_FIELD(dropShadowSoftness), 0, 64},
    {"dropShadowOffsetX", nullptr, EffectKind::Real, EFFECT_FIELD(dropShadowOffsetX), 1, 0},
    {"dropShadowOffsetY", nullptr, EffectKind::Real, EFFECT_FIELD(dropShadowOffsetY), 1, 0},
    {"dropShadowColour", "dropShadowColor", EffectKind::Colour, EFFECT_FIELD(dropShadowColour), 0, 0},
    {"dropShadowAlpha", nullptr, EffectKind::Real, EFFECT_FIELD(dropShadowAlpha), 0, 1},
};
#undef EFFECT_FIELD

} // namespace

void CFontQN::SetEffects(ZBObjectBase* params)
{
    if (params == nullptr) return;
    auto* base = reinterpret_cast<uint8_t*>(&m_effects);
    // A member missing from the struct leaves its parameter as it was, so a script can change one
    // effect without repeating the others.
    for (const EffectRow& row : kEffectRows) {
        bool found = false;
        const RValue* member = Object_FindMemberFlag(params, row.name, &found);
        if (!found && row.otherName != nullptr) member = Object_FindMemberFlag(params, row.otherName, &found);
        if (member == nullptr) continue;
        switch (row.kind) {
        case EffectKind::Real: {
            float v = Arg_GetFloat(member, 0);
            // A thickness of 50 is stored as 32. The two shadow offsets have lo above hi in the
            // table and pass unchanged, negative values included.
            if (row.lo <= row.hi) v = Clamp(v, row.lo, row.hi);
            std::memcpy(base + row.field, &v, sizeof v);
            break;
        }
        case EffectKind::Colour: {
            const uint32_t v = Arg_GetUInt32(member, 0);
            std::memcpy(base + row.field, &v, sizeof v);
            break;
        }
        case EffectKind::Flag: base[row.field] = Arg_GetBool(member, 0) ? 1 : 0; break;
        }
    }
}

void CFontQN::GetEffects(RValue* out) const
{
    // The old value is released before the new struct is stored, since out may already hold
    // something that owns memory.
    Value_Free(out);
    Value_NewStruct(out);
    Struct_MakePlain(out);
    const auto* base = reinterpret_cast<const uint8_t*>(&m_effects);
    for (const EffectRow& row : kEffectRows) {
        switch (row.kind) {
        case EffectKind::Real: {
            float v;
            std::memcpy(&v, base + row.field, sizeof v);
            out->obj->SetMemberReal(row.name, double(v), VALUE_FLAGS_ALL);
            break;
        }
        case EffectKind::Colour: {
            uint32_t v;
            std::memcpy(&v, base + row.field, sizeof v);
            // A double holds every 32-bit value exactly, so 0xFFFFFFFF reads back as 4294967295.
            // Members are written under the first spelling of the name only.
            out->obj->SetMemberReal(row.name, double(v), VALUE_FLAGS_ALL);
            break;
        }
        case EffectKind::Flag: out->obj->SetMemberBool(row.name, base[row.field] != 0, VALUE_FLAGS_ALL); break;
        }
    }
}
