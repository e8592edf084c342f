// The text and font built-ins end to end: `quarnel` runs a data file with a
// FONT chunk whose global script calls them by name and throws what they
// gave uncaught; failures are the reports' messages, console lines are read
// from the output. TrueType faces come from DejaVu's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PngImage.h"
#include "datafile/Fonts.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingGame.h"

namespace programs_fonts {

const std::vector<std::string> kFontsFolder = {"-fontsdir", "/usr/share/fonts/truetype/dejavu/"};

// Font 0: 'A' and 'B' (three pairs before B) on an 8 x 4 entry at (4, 2) of
// a 16 x 8 page.
void AddDataFont(datafile::DataFile& file)
{
    datafile::PageEntryRecord entry;
    entry.sourceX = 4;
    entry.sourceY = 2;
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = 8;
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = 4;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {entry});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(16, 8, 0xFFFFFFFF), 16, 8, 0}});
    datafile::FontRecord font;
    font.name = "fnt_data";
    font.family = "Blocks";
    font.entry = 0;
    font.glyphs = {{'A', 1, 1, 3, 4, 5, 0, 0, {}}, {'B', 4, 0, 2, 4, 4, 1, 0, {{'!', -1}, {'A', 2}, {'a', 3}}}};
    datafile::Fonts_AddChunk(file, {font}, entries);
}

ProgramRun RunFonts(const std::string& code)
{
    ThrowingGame game;
    game.global = code;
    game.addChunks = AddDataFont;
    return RunThrowingGame(game, kFontsFolder);
}

std::string Message(const std::string& code) { return MessageOf(ReportOf(RunFonts(code))); }

Expr Get(const Expr& s, const std::string& member) { return Call("variable_struct_get", {s, Str(member)}); }
std::string Discard(const Expr& value) { return value.code + "popz.v\n"; }

TEST(FontBuiltinsProgram, TextStateAndMeasuresOfTheBuiltinFont)
{
    const std::string code = ThrowValues({
        Call("draw_get_font", {}),
        Call("draw_set_halign", {Int(7)}), Call("draw_get_halign", {}),
        Call("draw_set_valign", {Int(2)}), Call("draw_get_valign", {}),
        // Nine pixels a character, 21 a line.
        Call("string_width", {Str("abc")}), Call("string_height", {Str("abc")}),
        Call("string_width_ext", {Str("abc"), Real(1e12), Int(-1)}),
        Call("string_height_ext", {Str("a\\nb"), Int(30), Int(-1)}),
        Call("string_height_ext", {Str("a\\nb"), Real(1e12), Int(-1)}),
        Call("draw_set_font", {Int(5)}), Call("draw_get_font", {}),
        Call("draw_set_font", {Int(0)}), Call("draw_get_font", {}), Call("string_width", {Str("AB")}),
    });
    EXPECT_EQ(Message(code), Report("ref font -1,undefined,0,undefined,2,27,21,27,51,2147483647,undefined,ref font -1,undefined,"
                                    "ref font fnt_data,11"));
}

TEST(FontBuiltinsProgram, FontQueriesReportTheDataFontsRecord)
{
    const Expr info = Call("font_get_info", {Int(0)});
    const Expr glyphs = Get(info, "glyphs");
    const std::string code = ThrowValues({
        Call("font_get_uvs", {Int(0), Int(0)}),
        Get(Get(glyphs, "B"), "kerning"),
        Call("variable_struct_exists", {Get(glyphs, "A"), Str("kerning")}),
        Get(Get(glyphs, "A"), "x"), // 1 + the entry's x
        Get(Get(glyphs, "A"), "y"), // 1 + the entry's y
        Get(info, "name"), Get(info, "freetype"), Get(info, "spriteIndex"), Get(info, "sdfSpread"),
        Get(Get(info, "effectParams"), "dropShadowColour"),
        Call("font_get_name", {Int(0)}), Call("font_get_fontname", {Int(0)}), Call("font_get_name", {Int(9)}),
        Call("font_exists", {Int(0)}), Call("font_exists", {Int(9)}), Call("font_get_first", {Int(0)}),
        Call("asset_get_index", {Str("fnt_data")}),
    });
    EXPECT_EQ(Message(code), Report("[ 0.25,0.25,0.75,0.75 ],[ 33,-1,65,2,97,3 ],0,5,3,\"Blocks\",0,ref sprite -1,0,4278190080,"
                                    "\"fnt_data\",\"Blocks\",\"<undefined>\",1,0,32,ref font fnt_data"));
}

TEST(FontBuiltinsProgram, TrueTypeFontsAddedAtRunTime)
{
    // The data font is slot 0, so the face becomes slot 1.
    const Expr tt = Int(1);
    const std::string code = ThrowValues({
        Call("font_add", {Str("DejaVuSans"), Int(12), Int(0), Int(0), Int(32), Int(127)}),
        Call("font_add", {Str("NoSuchFace"), Int(12), Int(0), Int(0), Int(32), Int(127)}),
        Call("font_exists", {Int(2)}),
        Call("font_get_name", {tt}), Call("font_get_fontname", {tt}), Call("font_get_size", {tt}), Call("font_get_first", {tt}),
        Get(Call("font_get_info", {tt}), "freetype"),
        Call("font_sdf_spread", {tt, Int(33)}), Call("font_get_sdf_spread", {tt}),
        Call("font_sdf_spread", {tt, Int(2)}), Call("font_get_sdf_spread", {tt}),
        Call("font_enable_sdf", {tt, Bool(true)}), Call("font_get_sdf_enabled", {tt}),
        Call("font_enable_effects", {tt, Bool(true), Int(5)}), Get(Call("font_get_info", {tt}), "effectsEnabled"),
        Call("font_add_get_enable_aa", {}), Call("font_add_enable_aa", {Bool(true)}), Call("font_add_get_enable_aa", {}),
        Call("font_delete", {tt}), Call("font_exists", {tt}),
    });
    const ProgramRun run = RunFonts(code);
    // FreeType's own default spread is 8.
    // Deleted by the end, the first font prints by its index.
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("ref font 1,ref font -1,0,\"__newfont1\",\"DejaVuSans\",12,32,1,undefined,8,undefined,"
                                               "2,undefined,1,undefined,1,0,undefined,1,1,0"));
    EXPECT_NE(run.output.find("font_sdf_spread() - specified spread value 33 out of range (must be between 2 and 32)\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("FreeType :: unable to find font file NoSuchFace\n"), std::string::npos) << run.output;
}

// The fonts folder from options.ini, and the command line over it.
TEST(FontBuiltinsProgram, TheFontsFolderIsASetting)
{
    ThrowingGame game;
    game.global = ThrowValues({Call("font_add", {Str("DejaVuSans"), Int(12), Int(0), Int(0), Int(32), Int(127)})});
    const struct {
        std::vector<std::string> options;
        const char* results;
    } cases[] = {{{}, "ref font __newfont0"}, {{"-fontsdir", "/nowhere"}, "ref font -1"}};
    for (const auto& c : cases) {
        TempFolder folder;
        WriteThrowingGame(folder.File("game.win"), game);
        folder.Write("options.ini", "[Windows]\nFontsDirectory=/usr/share/fonts/truetype/dejavu\n");
        std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-headless", "-jsonErrors"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(MessageOf(ReportOf(RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments))), Report(c.results)) << c.results;
    }
}

TEST(FontBuiltinsProgram, FailuresRaiseTheirOwnMessages)
{
    const struct {
        Expr call;
        const char* message;
    } cases[] = {
        {Call("font_enable_sdf", {Int(0), Bool(true)}),
         "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype fonts added using font_add()"},
        {Call("font_sdf_spread", {Int(0), Int(4)}),
         "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using font_add()"},
        {Call("font_enable_effects", {Int(4), Bool(true)}), "font_enable_effects() - font not found"},
        {Call("font_add_sprite", {Int(9), Int(32), Bool(true), Int(0)}), "Trying to create font from non-existing sprite."},
        {Call("font_replace_sprite", {Int(0), Int(9), Int(32), Bool(true), Int(0)}), "Trying to replace font from non-existing sprite."},
        {Call("font_get_texture", {Int(3)}), "font_get_texture argument 1 invalid reference to (font) - requested 3 max is 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Message(Discard(c.call) + "exit.i\n"), c.message) << c.message;
    // A deleted slot passes the reader but names no font.
    EXPECT_EQ(Message(Discard(Call("font_delete", {Int(0)})) + Discard(Call("font_delete", {Int(0)})) + "exit.i\n"),
              "Trying to delete non-existing font.");
    EXPECT_EQ(Message(Discard(Call("font_delete", {Int(0)})) + Discard(Call("font_get_sdf_spread", {Int(0)})) + "exit.i\n"),
              "font_get_sdf_spread() - font not found");
}

// Sprite 0 has four frames, so a font from it needs four characters from
// `first` on. Past the last Unicode character, or before the first, there
// are none: no font is made, nor a font replaced, rather than characters
// wrapped into others.
ProgramRun RunWithFourFrames(const std::string& code)
{
    ThrowingGame game;
    game.global = code;
    game.addChunks = [](datafile::DataFile& file) { AddFourFrameSprite(file); };
    return RunThrowingGame(game, kFontsFolder);
}

const int kCharacterRanges[] = {65, 0x10FFFC, 0x10FFFD, 2147483645, 2147483647, -1, -2147483647 - 1};

TEST(FontBuiltinsProgram, SpriteFontsHoldOnlyCharactersUnicodeHas)
{
    for (size_t i = 0; i < std::size(kCharacterRanges); ++i) {
        const int first = kCharacterRanges[i];
        const std::string code = ThrowValues({Call("font_add_sprite", {Int(0), Int(first), Bool(true), Int(0)}), Call("font_exists", {Int(0)}),
                                              Call("font_get_name", {Int(0)})});
        const char* made = i < 2 ? R"(ref font __newfont0,1,"__newfont0")" : R"(ref font -1,0,"<undefined>")";
        EXPECT_EQ(MessageOf(ReportOf(RunWithFourFrames(code))), Report(made)) << first;
    }
}

TEST(FontBuiltinsProgram, ASpriteFontIsReplacedOnlyByCharactersUnicodeHas)
{
    // The font from 65 on holds "A"; one from 0x10FFFC on does not.
    const char* replaced[] = {"1,1", "1,0"};
    for (size_t i = 0; i < std::size(kCharacterRanges); ++i) {
        const int first = kCharacterRanges[i];
        const std::string code = Do(Call("font_add_sprite", {Int(0), Int(65), Bool(true), Int(0)})) +
                                 ThrowValues({Call("font_replace_sprite", {Int(0), Int(0), Int(first), Bool(true), Int(0)}),
                                              Call("variable_struct_exists", {Get(Call("font_get_info", {Int(0)}), "glyphs"), Str("A")})});
        EXPECT_EQ(MessageOf(ReportOf(RunWithFourFrames(code))), Report(i < std::size(replaced) ? replaced[i] : "0,1")) << first;
    }
}

// A sprite font keeps each character whole: one past 0xFFFF is measured
// and listed as itself, never as the character its low 16 bits would name,
// and a font whose first character is 0 keeps every glyph after it. Not
// proportional with a separation of 6, each glyph of the 1-pixel frames is
// 7 wide.
TEST(FontBuiltinsProgram, SpriteFontsKeepEveryCharacterWhole)
{
    const struct {
        Expr font;
        std::vector<int> held, missing;
    } cases[] = {
        {Call("font_add_sprite", {Int(0), Int(0x10041), Bool(false), Int(6)}), {0x10041, 0x10044}, {0x41, 0x44}},
        {Call("font_add_sprite", {Int(0), Int(0x10FFFC), Bool(false), Int(6)}), {0x10FFFC, 0x10FFFF}, {0xFFFC, 0xFFFF}},
        {Call("font_add_sprite_ext", {Int(0), Call("chr", {Int(0x1F600)}), Bool(false), Int(6)}), {0x1F600}, {0xF600}},
        {Call("font_add_sprite", {Int(0), Int(0), Bool(false), Int(6)}), {1, 2, 3}, {4}},
        {Call("font_add_sprite", {Int(0), Int(0xFFFE), Bool(false), Int(6)}), {0xFFFE, 0xFFFF, 0x10000, 0x10001}, {0, 1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::vector<Expr> values;
        std::string expected;
        const auto measure = [&](int ch, const char* result) {
            values.push_back(Call("string_width", {Call("chr", {Int(ch)})}));
            values.push_back(Call("variable_struct_exists", {Get(Call("font_get_info", {Global("f")}), "glyphs"), Call("chr", {Int(ch)})}));
            expected += std::string(expected.empty() ? "" : ",") + result;
        };
        for (int ch : c.held) measure(ch, "7,1");
        for (int ch : c.missing) measure(ch, "0,0");
        const std::string code = Store("f", c.font) + Do(Call("draw_set_font", {Global("f")})) + ThrowValues(values);
        EXPECT_EQ(MessageOf(ReportOf(RunWithFourFrames(code))),
                  "Unable to find a handler for exception { f : ref font __newfont0, results : [ " + expected + " ] }\n")
            << i;
    }
}

Expr Count(const char* key) { return Call("variable_struct_get", {Call("debug_event", {Str("ResourceCounts"), Bool(true)}), Str(key)}); }

// The resource counts read the buffer, audio emitter, surface and font
// tables: what exists, the highest live index and the table's slots.
TEST(FontBuiltinsProgram, TheResourceCountsCountBuffersEmittersSurfacesAndFonts)
{
    const std::string code = Store("b0", Call("buffer_create", {Int(16), Int(0), Int(1)})) + Do(Call("buffer_create", {Int(16), Int(0), Int(1)})) +
                             Do(Call("buffer_delete", {Global("b0")})) + Store("e0", Call("audio_emitter_create", {})) +
                             Do(Call("audio_emitter_create", {})) + Do(Call("audio_emitter_create", {})) +
                             Do(Call("audio_emitter_free", {Global("e0")})) + Do(Call("surface_create", {Int(8), Int(8)})) +
                             Do(Call("font_add", {Str("DejaVuSans"), Int(12), Int(0), Int(0), Int(32), Int(127)})) +
                             ThrowValues({Count("bufferCount"), Count("bufferMaxIndex"), Count("audioEmitterCount"), Count("audioEmitterMaxIndex"),
                                          Count("audioEmitterArrayAllocatedSize"), Count("surfaceCount"), Count("fontCount")});
    EXPECT_EQ(Message(code), "Unable to find a handler for exception { b0 : ref buffer 0, e0 : 0, results : [ 1,1,2,2,3,1,2 ] }\n");
}

} // namespace programs_fonts
