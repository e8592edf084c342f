// Text end to end: `quarnel` runs a data file whose object draws text in
// its Draw event, without -headless under the offscreen video driver, and
// saves the screen at frame 3. A data-file font whose glyph page holds two
// flat blocks makes the picture exact; the built-in font and a TrueType
// face from the fonts folder are checked by the boxes their ink stays in.
// The measures are printed by the Create event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Fonts.h"
#include "datafile/SdfShaders.h"
#include "datafile/Shaders.h"
#include "datafile/Textures.h"
#include "font/Font_Main.h"
#include "shaderblob/ShaderBlob.h"
#include "runner/GameFixture.h"
#include "runner/VertexBufferProgram.h"

namespace fonts_programs {

// The string-building forms, over the expression forms of the same names.
using vbprogram::Call;
using vbprogram::Int;
using vbprogram::Real;
using vbprogram::Text;
using vbprogram::WriteGame;

constexpr const char* kFontsFolder = "/usr/share/fonts/truetype/dejavu/";

// The glyph page: 'A' a 3 x 4 red block at (2, 2), 'B' a 2 x 4 green block
// at (8, 2), clear elsewhere, so the one-texel border a quad samples is clear.
std::vector<uint32_t> GlyphPage()
{
    std::vector<uint32_t> pixels(16 * 8, 0x00000000u);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 5; ++x) pixels[size_t(y * 16 + x)] = kRed;
        for (int x = 8; x < 10; ++x) pixels[size_t(y * 16 + x)] = kGreen;
    }
    return pixels;
}

void AddBlockFont(datafile::DataFile& file)
{
    datafile::PageEntryRecord page;
    page.sourceWidth = page.targetWidth = page.boundingWidth = 16;
    page.sourceHeight = page.targetHeight = page.boundingHeight = 8;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {page});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(16, 8, GlyphPage()), 16, 8, 0}});
    datafile::FontRecord font;
    font.name = "fnt_blocks";
    font.entry = 0;
    datafile::GlyphRecord a{'A', 2, 2, 3, 4, 5, 0, 1, {}};
    datafile::GlyphRecord b{'B', 8, 2, 2, 4, 4, 1, 0, {{'A', 2}}};
    font.glyphs = {a, b};
    datafile::Fonts_AddChunk(file, {font}, entries);
}

std::string Print(const std::string& value) { return value + Call("show_debug_message", 1); }
std::string Measure(const std::string& builtin, const std::string& text) { return Text(text) + "call.i " + builtin + " {imm=1}\n"; }

// Create: the widths and heights of the data font, then a TrueType face is
// added as font 1 by its name without ".ttf" (whether it exists printed).
const std::string kCreate = Int(0) + "pop.v.v $n$ {imm=-5 noindex}\n" + Int(0) + Call("draw_set_font", 1) + Print(Measure("string_width", "AB")) +
                            Print(Measure("string_width", "A\\nAB")) + Print(Measure("string_height", "A\\nAB")) +
                            Int(255) + Int(32) + Int(0) + Int(0) + Real(16) + Text("DejaVuSans") +
                            "call.i font_add {imm=6}\npop.v.v $tt$ {imm=-5 noindex}\n" +
                            Print("push.g.v $tt$ {imm=-5}\ncall.i font_exists {imm=1}\n") + "exit.i\n";

std::string DrawText(int x, int y, const std::string& text) { return Text(text) + Int(y) + Int(x) + Call("draw_text", 3); }

// Draw: "AB" at (10, 10) left-aligned, "A" right-aligned at (60, 30), the
// built-in font's "I" at (4, 24) and the TrueType "H" at (30, 2).
const std::string kDraw = Int(0) + Call("draw_set_font", 1) + DrawText(10, 10, "AB") + Int(2) + Call("draw_set_halign", 1) +
                          DrawText(60, 30, "A") + Int(0) + Call("draw_set_halign", 1) + Int(-1) + Call("draw_set_font", 1) +
                          DrawText(4, 24, "I") + "push.g.v $tt$ {imm=-5}\n" + Call("draw_set_font", 1) + DrawText(30, 2, "H") +
                          "exit.i\n";

bool Inside(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

// The exact part: everything outside the boxes of the two fonts drawn from
// images of their own is the data font's picture.
uint32_t DataFontPixel(int x, int y)
{
    if (Inside(x, y, 10, 11, 13, 15)) return kRed;   // A: pen 10, offset 0, yoffset 1
    if (Inside(x, y, 18, 10, 20, 14)) return kGreen; // B: pen 10 + 5 + kerning 2, offset 1
    if (Inside(x, y, 55, 31, 58, 35)) return kRed;   // A right-aligned: 60 - width 5
    return kBlack;
}

class FontsProgram : public testing::Test {
protected:
    ProgramRun Run(const std::string& create = kCreate, const std::string& draw = kDraw,
                   const std::function<void(datafile::DataFile&)>& addChunks = AddBlockFont)
    {
        WriteGame(folder.File("game.win"), {create, draw, ShotThenEndStep(3, 5)}, addChunks);
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio", "-fontsdir", kFontsFolder});
    }
    TempFolder folder;
};

TEST_F(FontsProgram, DataBuiltinAndTrueTypeTextIsDrawnWhereTheFontsPlaceIt)
{
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // "AB": 5 + (4 + 2 of kerning); a line of "A" and one of "AB"; two lines of 4.
    EXPECT_TRUE(LinesInOrder(run.output, {"11", "11", "8", "1"})) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    int builtinInk = 0, trueTypeInk = 0;
    const int wrong = Image_CountWrong(image, [&](int x, int y) {
        const uint32_t got = image.At(x, y);
        // The built-in font's cell: 21 high from the line top, with the
        // one-texel border its quad samples.
        if (Inside(x, y, 2, 22, 15, 46)) return builtinInk += got != kBlack, got;
        // The TrueType "H" of 16 points at 96 dpi stays within its advance and line.
        if (Inside(x, y, 29, 2, 48, 30)) return trueTypeInk += got != kBlack, got;
        return DataFontPixel(x, y);
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(builtinInk, 10);
    EXPECT_GT(trueTypeInk, 20);
}

// The first row of the built-in font's image that holds ink in the box of
// any of the characters, counted from the box's top.
int FirstInkRow(const std::string& characters)
{
    Image page;
    EXPECT_TRUE(ReadPngMemory(g_BuiltinFontRecord.image, size_t(g_BuiltinFontRecord.imageSize), &page));
    int first = 1000;
    for (int i = 0; i < g_BuiltinFontRecord.glyphCount; ++i) {
        const BuiltinFontGlyph& g = g_BuiltinFontRecord.glyphs[i];
        if (characters.find(char(g.ch)) == std::string::npos) continue;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if ((page.At(g.x + x, g.y + y) >> 24) != 0) first = std::min(first, y);
    }
    return first;
}

// The built-in font's glyphs drawn twice their size, upright and upside
// down: the rows that the clear top of each glyph's box covers stay black,
// whatever the glyph image holds next to the boxes. "o", "w" and "z" lie
// below the "_", "g" and "j" of the image.
TEST_F(FontsProgram, ScaledAndTurnedBuiltinGlyphsShowNothingOfTheirNeighbours)
{
    const std::string text = "owz";
    const int firstInk = FirstInkRow(text);
    ASSERT_GT(firstInk, 2);
    const struct {
        const char* what;
        float x, y;
        int scale, angle;
    } rows[] = {
        {"twice, upright", 4, 4, 2, 0},
        {"three times, upright", 4, 4, 3, 0},
        {"three times, upright, off the pixel grid", 4.4f, 4.4f, 3, 0},
        {"three times, upright, off the grid the other way", 4.6f, 4.6f, 3, 0},
        {"twice, upside down", 60, 44, 2, 180},
        {"three times, upside down", 60, 44, 3, 180},
    };
    for (const auto& row : rows) {
        // The rows from the glyphs' top edge to their first ink, and the
        // two rows beyond the edge, that the clear top of each box covers.
        const int clear = row.scale * firstInk - 1;
        const int top = int(row.y);
        const int bandTop = row.angle == 0 ? top - 2 : top - clear + 1;
        const int bandBottom = row.angle == 0 ? top + clear : top + 3;
        const std::string draw = Int(-1) + Call("draw_set_font", 1) + Real(row.angle) + Real(row.scale) + Real(row.scale) + Text(text) +
                                 Real(row.y) + Real(row.x) + Call("draw_text_transformed", 6) + "exit.i\n";
        const ProgramRun run = Run(Int(0) + "pop.v.v $n$ {imm=-5 noindex}\nexit.i\n", draw);
        ASSERT_EQ(run.exitCode, 0) << row.what << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << row.what << run.output;
        int ink = 0;
        const int wrong = Image_CountWrong(image, [&](int x, int y) {
            ink += image.At(x, y) != kBlack;
            return y >= bandTop && y < bandBottom ? kBlack : image.At(x, y);
        });
        EXPECT_EQ(wrong, 0) << row.what << ": rows " << bandTop << " to " << bandBottom;
        EXPECT_GT(ink, 50) << row.what;
    }
}

// The three SDF shaders linked into blobs and written to SHDR.
void AddSdfShaders(datafile::DataFile& file)
{
    std::vector<datafile::ShaderRecord> shaders;
    shaderblob::Linker linker;
    for (const datafile::SdfShaderText& text : datafile::SdfShaders_Texts()) {
        shaderblob::Pair pair;
        std::string error;
        EXPECT_TRUE(linker.Link(text.vertex, text.pixel, &pair, &error)) << text.name << ": " << error;
        shaders.push_back({false, text.name, 1, pair.vertex, pair.pixel, {"in_Position", "in_Colour", "in_TextureCoord"}});
    }
    datafile::Shaders_AddChunk(file, shaders);
}

std::string SetMember(const std::string& member, const std::string& value)
{
    return value + Text(member) + "push.g.v $fx$ {imm=-5}\n" + Call("struct_set", 3);
}

// Create: DejaVu Sans at 32 points as a distance field, with a blue outline
// 3 pixels out and a white core.
const std::string kSdfCreate = Int(0) + "pop.v.v $n$ {imm=-5 noindex}\n" + Int(127) + Int(32) + Int(0) + Int(0) + Real(32) +
                               Text("DejaVuSans.ttf") + "call.i font_add {imm=6}\npop.v.v $tt$ {imm=-5 noindex}\n" + Real(1) +
                               "push.g.v $tt$ {imm=-5}\n" + Call("font_enable_sdf", 2) +
                               "call.i @@NewQNLObject@@ {imm=0}\npop.v.v $fx$ {imm=-5 noindex}\n" + SetMember("outlineEnable", Real(1)) +
                               SetMember("outlineDistance", Real(3)) + SetMember("outlineColour", Int(0xFF0000)) +
                               "push.g.v $fx$ {imm=-5}\n" + Real(1) + "push.g.v $tt$ {imm=-5}\n" + Call("font_enable_effects", 3) + "exit.i\n";

const std::string kSdfDraw = "push.g.v $tt$ {imm=-5}\n" + Call("draw_set_font", 1) + DrawText(8, 0, "H") + "exit.i\n";

TEST_F(FontsProgram, DistanceFieldTextDrawsItsOutlineAroundAWhiteCore)
{
    const ProgramRun run = Run(kSdfCreate, kSdfDraw, AddSdfShaders);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    int white = 0, blue = 0, outside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.At(x, y);
            const int r = int(p & 0xFF), g = int(p >> 8 & 0xFF), b = int(p >> 16 & 0xFF);
            // The "H" of 32 points (43 pixels a line) stays within its
            // advance and the line, outline included.
            if (!Inside(x, y, 4, 0, 44, 48)) outside += p != kBlack;
            white += r > 230 && g > 230 && b > 230;
            blue += b > 200 && r < 60 && g < 60;
        }
    }
    EXPECT_GT(white, 40);
    EXPECT_GT(blue, 40);
    EXPECT_EQ(outside, 0);
}

// Font sprite 0: two white 8 x 4 frames side by side on one page, origin
// (2, 1), so the picture is the corner colours alone.
void AddWhiteSpriteFont(datafile::DataFile& file)
{
    std::vector<datafile::PageEntryRecord> entries(2);
    for (int i = 0; i < 2; ++i) {
        entries[size_t(i)].sourceX = int16_t(8 * i);
        entries[size_t(i)].sourceWidth = entries[size_t(i)].targetWidth = entries[size_t(i)].boundingWidth = 8;
        entries[size_t(i)].sourceHeight = entries[size_t(i)].targetHeight = entries[size_t(i)].boundingHeight = 4;
    }
    const std::vector<datafile::Label> labels = datafile::PageEntries_AddChunk(file, entries);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(16, 4, kWhite), 16, 4, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_glyphs";
    sprite.width = 8;
    sprite.height = 4;
    sprite.bboxRight = 7;
    sprite.bboxBottom = 3;
    sprite.originX = 2;
    sprite.originY = 1;
    sprite.frames = {0, 1};
    datafile::Sprites_AddChunk(file, {sprite}, labels);
}

// Colours as the scripts give them: 0xBBGGRR.
constexpr int kScriptRed = 0x0000FF, kScriptGreen = 0x00FF00, kScriptBlue = 0xFF0000;

std::string Corners(int c1, int c2, int c3, int c4) { return Real(1) + Int(c4) + Int(c3) + Int(c2) + Int(c1); }

// Create: "A" and "B" from the sprite's frames, monospaced (shift 8).
const std::string kSpriteFontCreate = Int(0) + "pop.v.v $n$ {imm=-5 noindex}\n" + Int(0) + Int(0) + Int('A') + Int(0) +
                                      "call.i font_add_sprite {imm=4}\npop.v.v $sf$ {imm=-5 noindex}\n" + "exit.i\n";

// Draw: "AB" at (10, 10) red to blue along the line; "AB" at (10, 30) green
// on top, red below (draw_text_ext_colour); "A" at (10, 45) twice as wide,
// red to blue across its one glyph (draw_text_transformed_colour); "A" at
// (40, 40) turned a quarter anticlockwise, its origin turned with it.
const std::string kSpriteFontDraw =
    "push.g.v $sf$ {imm=-5}\n" + Call("draw_set_font", 1) + Corners(kScriptRed, kScriptBlue, kScriptBlue, kScriptRed) + Text("AB") +
    Int(10) + Int(10) + Call("draw_text_colour", 8) + Corners(kScriptGreen, kScriptGreen, kScriptRed, kScriptRed) + Int(-1) + Int(-1) +
    Text("AB") + Int(30) + Int(10) + Call("draw_text_ext_colour", 10) + Corners(kScriptRed, kScriptBlue, kScriptBlue, kScriptRed) +
    Real(0) + Real(1) + Real(2) + Text("A") + Int(45) + Int(10) + Call("draw_text_transformed_colour", 11) +
    Corners(kScriptRed, kScriptBlue, kScriptBlue, kScriptRed) + Real(90) + Real(1) + Real(1) + Text("A") + Int(40) + Int(40) +
    Call("draw_text_transformed_colour", 11) + "exit.i\n";

// A colour a fraction t of the way from one to the other, as a pixel word.
uint32_t Between(uint32_t from, uint32_t to, double t)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = double(from >> shift & 0xFF), b = double(to >> shift & 0xFF);
        out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

// The rasteriser interpolates the corner colours in its own fixed point.
bool Near(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 3) return false;
    return true;
}

// Each glyph's corners take the gradient at its own place on the line, so
// the picture is one smooth ramp: across the line's 16 pixels from the
// origin-shifted start (8, 9) for the first line; down the 4 rows of the
// second; across the 16 doubled pixels of the third's one glyph; up the
// turned glyph, whose baseline runs from (39, 42) to (39, 34).
uint32_t GradientPixel(int x, int y)
{
    if (Inside(x, y, 39, 34, 43, 42)) return Between(kRed, kBlue, (42 - (y + 0.5)) / 8);
    if (Inside(x, y, 8, 9, 24, 13)) return Between(kRed, kBlue, (x - 8 + 0.5) / 16);
    if (Inside(x, y, 8, 29, 24, 33)) return Between(kGreen, kRed, (y - 29 + 0.5) / 4);
    if (Inside(x, y, 6, 44, 22, 48)) return Between(kRed, kBlue, (x - 6 + 0.5) / 16);
    return kBlack;
}

TEST_F(FontsProgram, SpriteFontGlyphsTakeTheGradientsCornerColours)
{
    const ProgramRun run = Run(kSpriteFontCreate, kSpriteFontDraw, AddWhiteSpriteFont);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    const int wrong = Image_CountWrong(image, [&](int x, int y) {
        const uint32_t want = GradientPixel(x, y);
        return Near(image.At(x, y), want) ? image.At(x, y) : want;
    });
    EXPECT_EQ(wrong, 0);
}

} // namespace fonts_programs
