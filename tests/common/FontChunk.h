// Fonts loaded from a FONT chunk written by tools/datafile, for the font
// and text tests; the file's bytes live as long as the loader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "datafile/Fonts.h"
#include "datafile/Textures.h"
#include "font/Font_Main.h"
#include "runner/Runner_Form.h"

class FontChunkLoader {
public:
    ~FontChunkLoader() { Font_FreeAll(); }

    // Every font's glyph image is the one TPAG entry (16 x 8 at 0, 0).
    bool Load(const std::vector<std::optional<datafile::FontRecord>>& fonts, uint8_t formatVersion = 17)
    {
        datafile::DataFile file;
        datafile::PageEntryRecord page;
        page.sourceWidth = page.targetWidth = page.boundingWidth = 16;
        page.sourceHeight = page.targetHeight = page.boundingHeight = 8;
        const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {page});
        datafile::Fonts_AddChunk(file, fonts, entries, formatVersion);
        m_bytes = file.Build();
        g_FormatVersion = formatVersion;
        const uint8_t* chunk = Find("FONT");
        const bool ok = chunk != nullptr && Font_LoadChunk(chunk + 8, datafile::ReadU32(m_bytes, size_t(chunk - m_bytes.data()) + 4),
                                                           m_bytes.data(), int64_t(m_bytes.size()));
        g_FormatVersion = 0;
        return ok;
    }
    // The TPAG entry every font points at (after the tag, length, count and offset).
    TexturePageEntry* Entry() { return reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(Find("TPAG")) + 16); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    const uint8_t* Find(const char* tag) const
    {
        for (size_t at = 8; at + 8 <= m_bytes.size(); at += 8 + datafile::ReadU32(m_bytes, at + 4)) {
            if (std::memcmp(m_bytes.data() + at, tag, 4) == 0) return m_bytes.data() + at;
        }
        return nullptr;
    }
    std::vector<uint8_t> m_bytes;
};

inline datafile::GlyphRecord Glyph(uint16_t ch, int16_t w, int16_t h, int16_t shift, std::vector<std::pair<int16_t, int16_t>> kerning = {})
{
    datafile::GlyphRecord g;
    g.ch = ch;
    g.w = w;
    g.h = h;
    g.shift = shift;
    g.kerning = std::move(kerning);
    return g;
}
