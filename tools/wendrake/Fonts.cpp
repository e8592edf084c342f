// Fonts 0 to 3 from DejaVu Sans by the data-file font builder, sized for
// the 720 x 405 GUI, with the characters the game's texts use (ASCII,
// Cyrillic to U+045F, Russian punctuation), each on a glyph page of its own.
#include <filesystem>

#include "datafile/FontBuilder.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

struct FontRow {
    const char* name;
    int32_t pixels;
};
// 0 dialogue, banner text and hints; 1 prompts, titles and smoke text;
// 2 the pause menu; 3 the start menu's labels.
constexpr FontRow kFonts[] = {{"fnt_dialogue", 14}, {"fnt_title", 16}, {"fnt_pause", 20}, {"fnt_menu", 16}};

} // namespace

std::vector<std::optional<datafile::FontRecord>> Fonts_Draw(Images& images, const std::string& fontFile)
{
    if (!std::filesystem::exists(fontFile))
        throw GenerateError("font file " + fontFile + " is missing: install the package fonts-dejavu-core (bash scripts/deps.sh)");
    std::vector<std::optional<datafile::FontRecord>> fonts;
    for (const FontRow& row : kFonts) {
        datafile::BuiltFont built;
        std::string error;
        if (!datafile::Fonts_Build({fontFile, row.pixels, row.name, datafile::Fonts_GameCharacters()}, &built, &error))
            throw GenerateError("font " + std::string(row.name) + ": " + error);
        built.record.entry = images.AddPage(built.entry, std::move(built.page));
        fonts.push_back(std::move(built.record));
    }
    return fonts;
}

} // namespace wendrakegen
