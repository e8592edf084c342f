/*
 * Paints the comic pages, a glyph grid and a metal texture onto canvases the caller supplies. A
 * comic page is data: Pictures_DrawComicPage looks up the row for a sprite index, fills sky and
 * ground, passes the strokes in order to Draw, and closes with the border. Draw sends each stroke
 * to a helper that builds it from rectangles and ellipses. No state is kept between calls and
 * nothing is random, so the same call on an equal canvas repeats the same picture.
 */
#include "wendrake/Pictures.h"

#include <string>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

// What a comic page is made of: figures stand on the ground line with
// their feet at y; the other marks are centred on (x, y).
enum class Mark { Figure, Crowned, Kneeling, Seated, Throne, Moon, Glow, Beam, Heart, Castle, CaveMouth, Hill, Fallen };

// What size means depends on the mark: the unit that body parts are multiples of for figures,
// thrones and castles, the radius for a moon or glow, the ray length for a beam, half the width
// for a heart.
struct Stroke {
    Mark mark;
    int16_t x, y, size;
    Ink ink;
};

// Raise this before giving a page more strokes; a longer list doesn't compile.
constexpr int32_t kMaxStrokes = 7;
// strokeCount is kept by hand and must equal the strokes listed. Slots beyond the list are
// zero-filled, so without the count they would be drawn as figures of size 0.
struct Page {
    int32_t sprite;
    Ink sky[3]; // top to bottom
    Ink ground;
    int32_t strokeCount;
    Stroke strokes[kMaxStrokes];
};

constexpr int16_t kFeet = 160; // the ground line of every page

// The offer accepted: he kneels, her touch fills him with her power, he
// rises changed, they sit on two thrones, her castle under a violet moon.
// The boss defeated: she falls, the curse leaves her in a burst of light,
// she is herself again, they leave the cave together, sunrise on the hills.
constexpr Page kPages[] = {
    {25, {kNight, kDeep, kViolet}, kStone, 3,
     {{Mark::Throne, 280, kFeet, 5, kViolet}, {Mark::Crowned, 250, kFeet, 4, kViolet}, {Mark::Kneeling, 120, kFeet, 4, kRust}}},
    {26, {kNight, kViolet, kDeep}, kStone, 4,
     {{Mark::Crowned, 230, kFeet, 4, kViolet}, {Mark::Beam, 175, 110, 40, kViolet}, {Mark::Glow, 130, 120, 30, kViolet}, {Mark::Kneeling, 130, kFeet, 4, kRust}}},
    {27, {kNight, kNight, kViolet}, kStone, 3,
     {{Mark::Glow, 180, 100, 60, kViolet}, {Mark::Figure, 180, kFeet, 5, kRust}, {Mark::Moon, 60, 40, 14, kMist}}},
    {28, {kNight, kDeep, kViolet}, kStone, 4,
     {{Mark::Throne, 130, kFeet, 5, kViolet}, {Mark::Seated, 130, kFeet, 4, kRust}, {Mark::Throne, 230, kFeet, 5, kViolet}, {Mark::Seated, 230, kFeet, 4, kViolet}}},
    {29, {kNight, kNight, kDeep}, kNight, 2, {{Mark::Moon, 270, 45, 24, kViolet}, {Mark::Castle, 150, kFeet, 6, kOutline}}},
    {31, {kNight, kDeep, kEmber}, kStone, 3,
     {{Mark::Fallen, 200, kFeet, 5, kViolet}, {Mark::Beam, 200, 100, 50, kGold}, {Mark::Figure, 90, kFeet, 4, kRust}}},
    {32, {kRust, kEmber, kGold}, kStone, 3,
     {{Mark::Glow, 200, 100, 70, kWhite}, {Mark::Figure, 200, kFeet, 4, kSky}, {Mark::Figure, 90, kFeet, 4, kRust}}},
    {33, {kEmber, kGold, kMist}, kLeaf, 3,
     {{Mark::Figure, 150, kFeet, 4, kRust}, {Mark::Heart, 180, 70, 10, kEmber}, {Mark::Figure, 210, kFeet, 4, kSky}}},
    {34, {kSky, kMist, kWhite}, kLeaf, 3,
     {{Mark::CaveMouth, 70, kFeet, 7, kNight}, {Mark::Figure, 180, kFeet, 3, kRust}, {Mark::Figure, 205, kFeet, 3, kSky}}},
    {35, {kSky, kGold, kEmber}, kLeaf, 4,
     {{Mark::Moon, 280, 60, 24, kWhite}, {Mark::Hill, 180, 200, 70, kMoss}, {Mark::Figure, 170, 132, 2, kRust}, {Mark::Figure, 186, 132, 2, kSky}}},
};

// Built upwards from the feet in units of s: legs to 5, body to 13, a head of radius 3 centred at
// 16, so 19 units in all. With s = 4 and feet at 160 the head's top is at 84.
void Figure(Canvas& c, int32_t x, int32_t feet, int32_t s, Ink ink)
{
    c.Rect(x - 3 * s, feet - 5 * s, 2 * s, 5 * s, kNight);
    c.Rect(x + s, feet - 5 * s, 2 * s, 5 * s, kNight);
    c.Rect(x - 3 * s, feet - 13 * s, 6 * s, 8 * s, ink);
    c.Ellipse(x, feet - 16 * s, 3 * s, 3 * s, kSkin);
}

// top is the line the band rests on; three points at -2s, 0 and 2s stand above it, which makes the
// crown 2s high.
void Crown(Canvas& c, int32_t x, int32_t top, int32_t s)
{
    c.Rect(x - 3 * s, top - s, 6 * s, s, kGold);
    for (int32_t i = -1; i <= 1; ++i) c.Rect(x + i * 2 * s - s / 2, top - 2 * s, s, s, kGold);
}

// 14 units high against the 19 of a standing figure. The head sits one unit to the right, towards
// the crowned figure on the pages that use it.
void Kneeling(Canvas& c, int32_t x, int32_t feet, int32_t s, Ink ink)
{
    c.Rect(x - 4 * s, feet - 2 * s, 8 * s, 2 * s, kNight);
    c.Rect(x - 3 * s, feet - 9 * s, 6 * s, 7 * s, ink);
    c.Ellipse(x + s, feet - 11 * s, 3 * s, 3 * s, kSkin);
}

void Seated(Canvas& c, int32_t x, int32_t feet, int32_t s, Ink ink)
{
    c.Rect(x - 3 * s, feet - 4 * s, 2 * s, 4 * s, kNight);
    c.Rect(x + s, feet - 4 * s, 2 * s, 4 * s, kNight);
    c.Rect(x - 3 * s, feet - 11 * s, 6 * s, 7 * s, ink);
    c.Ellipse(x, feet - 14 * s, 3 * s, 3 * s, kSkin);
}

// The inner panel is one unit narrower on each side, leaving a frame of ink, and the seat
// overhangs the back by one unit. A page must list the throne before its sitter, or the throne
// covers them.
void Throne(Canvas& c, int32_t x, int32_t feet, int32_t s, Ink ink)
{
    c.Rect(x - 5 * s, feet - 20 * s, 10 * s, 20 * s, ink);
    c.Rect(x - 4 * s, feet - 19 * s, 8 * s, 14 * s, kDeep);
    c.Rect(x - 6 * s, feet - 5 * s, 12 * s, 2 * s, kGold);
}

void Castle(Canvas& c, int32_t x, int32_t feet, int32_t s, Ink ink)
{
    c.Rect(x - 12 * s, feet - 10 * s, 24 * s, 10 * s, ink);
    // The middle tower is 4s taller, and its top moves up by the same amount, so all three towers
    // end at feet - 10s, where the wall's top edge is.
    for (int32_t i = -1; i <= 1; ++i) c.Rect(x + i * 9 * s - 2 * s, feet - 18 * s - (i == 0 ? 4 * s : 0), 4 * s, 8 * s + (i == 0 ? 4 * s : 0), ink);
    c.Rect(x - s, feet - 8 * s, 2 * s, 3 * s, kGold);
}

// Rays from the centre, every 30 degrees.
void Beam(Canvas& c, int32_t x, int32_t y, int32_t length, Ink ink)
{
    for (int32_t ray = 0; ray < 12; ++ray) {
        const double angle = ray * 3.14159265358979 / 6;
        // Starts at a quarter of the length to leave the centre open: length 40 draws r from 10 to
        // 39. Steps of one with 2 x 2 dots leave no holes in a ray, and rounding rather than
        // truncating keeps opposite rays alike.
        for (int32_t r = length / 4; r < length; ++r)
            c.Rect(x + int32_t(std::lround(r * std::cos(angle))), y + int32_t(std::lround(r * std::sin(angle))), 2, 2, ink);
    }
}

// Two round lobes above a triangle whose rows lose a pixel on each side: for s = 10, row 0 is 20
// wide and row 9 is 2 wide.
void Heart(Canvas& c, int32_t x, int32_t y, int32_t s, Ink ink)
{
    c.Ellipse(x - s / 2, y, s / 2 + 1, s / 2 + 1, ink);
    c.Ellipse(x + s / 2, y, s / 2 + 1, s / 2 + 1, ink);
    for (int32_t row = 0; row < s; ++row) c.Rect(x - s + row, y + row, 2 * (s - row), 1, ink);
}

void Draw(Canvas& c, const Stroke& s)
{
    switch (s.mark) {
    case Mark::Figure: Figure(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Crowned:
        Figure(c, s.x, s.y, s.size, s.ink);
        // 19 units is the height of Figure, so the crown rests on the head; change both together.
        Crown(c, s.x, s.y - 19 * s.size, s.size);
        break;
    case Mark::Kneeling: Kneeling(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Seated: Seated(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Throne: Throne(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Moon:
    case Mark::Glow: c.Ellipse(s.x, s.y, s.size, s.size, s.ink); break;
    case Mark::Beam: Beam(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Heart: Heart(c, s.x, s.y, s.size, s.ink); break;
    case Mark::Castle: Castle(c, s.x, s.y, s.size, s.ink); break;
    case Mark::CaveMouth: c.Ellipse(s.x, s.y, 8 * s.size, 12 * s.size, s.ink); break;
    // Three times as wide as high. Size 70 at y 200 puts the top at 130, which is why that page's
    // figures have their feet at 132 and not at kFeet.
    case Mark::Hill: c.Ellipse(s.x, s.y, 3 * s.size, s.size, s.ink); break;
    case Mark::Fallen:
        c.Ellipse(s.x, s.y - 3 * s.size, 10 * s.size, 3 * s.size, s.ink);
        c.Rect(s.x - 9 * s.size, s.y - s.size, 18 * s.size, s.size, kNight);
        break;
    }
}

} // namespace

void Pictures_DrawComicPage(Canvas& canvas, int32_t sprite)
{
    // Searched by sprite index because the rows have a gap: 30 has no page and ends in the error
    // below.
    const Page* page = std::find_if(std::begin(kPages), std::end(kPages), [sprite](const Page& p) { return p.sprite == sprite; });
    if (page == std::end(kPages)) throw GenerateError("sprite " + std::to_string(sprite) + " has no comic page");
    canvas.Bands({page->sky[0], page->sky[1], page->sky[2]});
    canvas.Rect(0, kFeet, canvas.Width(), canvas.Height() - kFeet, page->ground);
    // Later strokes cover earlier ones, so a row lists its marks from back to front, as with the
    // glow behind the kneeling figure on page 26.
    for (int32_t i = 0; i < page->strokeCount; ++i) Draw(canvas, page->strokes[i]);
    // A panel border, as printed comics have.
    canvas.Rect(0, 0, canvas.Width(), 3, kOutline);
    // The border comes after the strokes so that it trims shapes running over the edge, such as
    // the hill, which reaches 210 pixels to either side of x 180.
    canvas.Rect(0, canvas.Height() - 3, canvas.Width(), 3, kOutline);
    canvas.Rect(0, 0, 3, canvas.Height(), kOutline);
    canvas.Rect(canvas.Width() - 3, 0, 3, canvas.Height(), kOutline);
}

// A grid of 16-pixel cells, each a glyph of bars picked by its cell.
void Pictures_DrawGlyphAtlas(Canvas& canvas)
{
    constexpr int32_t kCell = 16;
    // Only whole cells are drawn; a strip narrower than 16 at the right or bottom keeps what it
    // held.
    for (int32_t cy = 0; cy + kCell <= canvas.Height(); cy += kCell)
        for (int32_t cx = 0; cx + kCell <= canvas.Width(); cx += kCell) {
            // A multiplicative hash of the cell's place, with the low 8 bits dropped; five of the
            // rest pick the bars. Cell (0, 0) hashes to 0 and stays blank. The cell to its right
            // ends in binary 11101: left upright, no right one, and all three crossbars, much like
            // an E.
            const uint32_t bits = uint32_t(cx * 7 + cy * 13 + (cx / kCell) * (cy / kCell)) * 2654435761u >> 8;
            canvas.Rect(cx + 3, cy + 2, 2, 12, (bits & 1) ? kWhite : kClear);
            canvas.Rect(cx + 11, cy + 2, 2, 12, (bits & 2) ? kWhite : kClear);
            // Crossbars are skipped rather than painted clear, since they span both uprights and
            // would cut them.
            for (int32_t row = 0; row < 3; ++row)
                if (bits >> (2 + row) & 1) canvas.Rect(cx + 3, cy + 2 + row * 5, 10, 2, kWhite);
        }
}

// Plates of brushed noise parted by seams, a rivet at each plate corner.
void Pictures_DrawMetal(Canvas& canvas)
{
    // The noise wraps and the seams lie only on the top and left edges and the middles, so in a
    // repeated tile the next copy's seam closes the last plates.
    canvas.TilingNoise(55, kStone, kMist);
    const int32_t w = canvas.Width(), h = canvas.Height();
    // The brush lines go before the seams, which have to overwrite the one at row 0.
    for (int32_t y = 0; y < h; y += 4) canvas.Rect(0, y, w, 1, kSlate);
    canvas.Rect(0, 0, w, 1, kNight);
    canvas.Rect(0, h / 2, w, 1, kNight);
    canvas.Rect(0, 0, 1, h, kNight);
    canvas.Rect(w / 2, 0, 1, h, kNight);
    // One rivet per plate, 4 pixels in from its top and left seams: at 4 and 36 on a side of 64.
    for (const int32_t x : {4, w / 2 + 4})
        for (const int32_t y : {4, h / 2 + 4}) canvas.Ellipse(x, y, 2, 2, kWhite);
}

} // namespace wendrakegen
