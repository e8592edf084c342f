// GIF capture: each capture is a giflib encoder writing into a buffer of the
// buffer table; frames stay in the encoder until the capture is saved.
//
// Invariant: a capture slot is null or holds an open encoder whose user
// data is its output buffer's index; saving spews the encoder (which ends
// it), frees what the spew leaves behind and empties the slot.
#include "function/Function_Misc_Gif.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kColours = 256;
// Only the starting size: the buffer is created as a growing one.
constexpr int32_t kOutputBufferSize = 16384;
// The GIF screen and image sizes are 16-bit fields.
constexpr int32_t kMaxSide = 65535;
// A frame's pixels are counted in an int32_t (the quantiser's count).
constexpr int64_t kMaxPixels = INT32_MAX;

// Never destroyed: captures a game never saves live as long as the process.
std::vector<GifFileType*>& s_captures = *new std::vector<GifFileType*>;

// The user data is an integer stored in a pointer, not an address, and must never be dereferenced.
// F_GifOpen does the matching cast.
int32_t OutputBufferOf(const GifFileType* gif) { return int32_t(reinterpret_cast<intptr_t>(gif->UserData)); }

// Called from inside giflib, so it must not raise: a buffer deleted under
// the capture makes the write fail instead.
int Gif_WriteToBuffer(GifFileType* gif, const GifByteType* data, int length)
{
    if (Buffer_Get(OutputBufferOf(gif)) == nullptr) return 0;
    Buffer_WriteBytes(OutputBufferOf(gif), data, length);
    // giflib compares the returned count with the length it asked for, so a full write has to
    // return exactly that length.
    return length;
}

// Negative handles, handles past the end and emptied slots all give null, so callers need one test
// for every bad handle.
GifFileType* CaptureAt(int32_t handle)
{
    return handle >= 0 && size_t(handle) < s_captures.size() ? s_captures[size_t(handle)] : nullptr;
}

// Finds the lowest empty slot, so handles of saved captures are used again. The slot stays null
// until the caller fills it; a second call before that would return the same index.
int32_t TakeSlot()
{
    for (size_t i = 0; i < s_captures.size(); ++i) {
        if (s_captures[i] == nullptr) return int32_t(i);
    }
    const size_t first = s_captures.size();
    // A full table of 4 grows to 8 and index 4 is returned. The new slots are null, which keeps
    // the invariant.
    s_captures.resize(first == 0 ? 1 : first * 2, nullptr);
    return int32_t(first);
}

// ---- the quantiser -------------------------------------------------------------
//
// A Kohonen network of 256 neurons learning the frame's colours from a
// sample of one pixel in 30, with neurons 0, 1 and 2 reserved for black,
// white and the first sampled pixel. Double precision throughout, so every
// machine makes the same palette.

constexpr int32_t kNetSize = 256;
constexpr int32_t kSpecials = 3;
// The neurons left for learning: 256 - 3 = 253.
constexpr int32_t kCutNetSize = kNetSize - kSpecials;
constexpr int32_t kMaxNetPos = kNetSize - 1;
constexpr int32_t kInitRadius = 32;
constexpr int32_t kRadiusBiasShift = 6;
// The radius is kept as an integer with 6 fractional bits, 32 << 6 = 2048, so that it can shrink
// by less than one whole neuron at a time.
constexpr int32_t kInitBiasRadius = kInitRadius << kRadiusBiasShift;
constexpr int32_t kRadiusDecrease = 30;
// The learning rate is an integer in 1024ths; Learn divides by this value to get a fraction that
// starts at 1.
constexpr int32_t kInitAlpha = 1 << 10;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
constexpr int32_t kLearningCycles = 100;
constexpr int32_t kSampleFactor = 30;
// Integer arithmetic: 30 + 29 / 3 = 39, so the rate loses about 1/39 of itself at each step of the
// schedule.
constexpr int32_t kAlphaDecrease = 30 + (kSampleFactor - 1) / 3;
// Candidate strides for walking the frame. The last, 503, is also the smallest frame that
// Gif_QuantiseFrame accepts.
constexpr int32_t kPrimes[] = {499, 491, 487, 503};
constexpr double kFloatMax = 3.4028234663852886e38;

// Builds a 256-colour palette and finds the nearest entry for a pixel. The order of calls is
// fixed: Learn trains the network, Unbias rounds it to bytes, BuildIndex sorts the map, and only
// then does Search give valid answers. Channel c0 is bits 16 to 23 of a pixel, c1 bits 8 to 15 and
// c2 the low byte. The pixels are borrowed and must outlive Learn.
class Quantiser {
public:
    Quantiser(const uint32_t* pixels, int32_t count) : m_pixels(pixels), m_count(count)
    {
        for (int32_t i = 0; i < kNetSize; ++i) {
            // Neuron 1 starts white and 0 and 2 black; the others form a grey ramp from 0 at
            // neuron 3 to 252 * 255 / 253, about 254, at neuron 255.
            const double grey = i < kSpecials ? (i == 1 ? 255.0 : 0.0) : double((i - kSpecials) * 255) / double(kCutNetSize);
            m_network[i][0] = m_network[i][1] = m_network[i][2] = grey;
            m_freq[i] = 1.0 / kNetSize;
            m_bias[i] = 0;
        }
    }

    void Learn();
    void Unbias();
    void BuildIndex();
    int32_t Search(int32_t c0, int32_t c1, int32_t c2) const;
    // Entry i: c0, c1, c2 and the neuron it came from.
    const int32_t (&ColourMap() const)[kNetSize][4] { return m_colourMap; }

private:
    int32_t SpecialFind(int32_t c0, int32_t c1, int32_t c2) const;
    int32_t Contest(int32_t c0, int32_t c1, int32_t c2);
    void AlterSingle(double alpha, int32_t i, int32_t c0, int32_t c1, int32_t c2);
    void AlterNeighbours(double alpha, int32_t radius, int32_t i, int32_t c0, int32_t c1, int32_t c2);

    const uint32_t* m_pixels;
    int32_t m_count;
    // The neurons' colours, kept as fractions while learning; m_colourMap gets the rounded copy.
    double m_network[kNetSize][3];
    // The handicap that evens out the wins: the lower a neuron's bias, the farther away it seems
    // in Contest.
    double m_bias[kNetSize];
    double m_freq[kNetSize];
    int32_t m_colourMap[kNetSize][4] = {};
    // For each c1 value, the position in the sorted map where Search starts.
    int32_t m_index[256] = {};
};

// Looks for an exact match among the reserved neurons. Comparing doubles with integers is exact
// here, because these neurons hold whole numbers and are never moved by the training.
int32_t Quantiser::SpecialFind(int32_t c0, int32_t c1, int32_t c2) const
{
    for (int32_t i = 0; i < kSpecials; ++i) {
        if (m_network[i][0] == c0 && m_network[i][1] == c1 && m_network[i][2] == c2) return i;
    }
    return -1;
}

// Picks the neuron that learns a sample. The distance is the sum of the three channel differences.
// The truly nearest neuron is charged for its win, but the one returned is nearest after the bias
// is applied, so neurons that seldom win get their turn. The scan starts after the reserved
// neurons, so the result is at least 3.
int32_t Quantiser::Contest(int32_t c0, int32_t c1, int32_t c2)
{
    double bestDistance = kFloatMax;
    double bestBiasDistance = kFloatMax;
    int32_t best = -1;
    int32_t bestBiased = -1;
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
        const double* n = m_network[i];
        double distance = n[0] - c0;
        if (distance < 0) distance = -distance;
        double a = n[1] - c1;
        if (a < 0) a = -a;
        distance += a;
        a = n[2] - c2;
        if (a < 0) a = -a;
        distance += a;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        const double biasDistance = distance - m_bias[i];
        if (biasDistance < bestBiasDistance) {
            bestBiasDistance = biasDistance;
            bestBiased = i;
        }
        // Each neuron's win frequency decays by 1/1024 per sample, and its bias rises by the
        // remaining frequency; this is how a neuron that does not win slowly becomes more
        // attractive.
        m_freq[i] -= kBeta * m_freq[i];
        m_bias[i] += kBetaGamma * m_freq[i];
    }
    // The win raises the frequency by 1/1024 and lowers the bias by 1, which makes this neuron
    // seem farther away next time.
    m_freq[best] += kBeta;
    m_bias[best] -= kBetaGamma;
    return bestBiased;
}

// Moves a neuron the fraction alpha of the way to the sample: a channel at 100 with a sample of
// 200 and alpha 0.5 becomes 150.
void Quantiser::AlterSingle(double alpha, int32_t i, int32_t c0, int32_t c1, int32_t c2)
{
    double* n = m_network[i];
    n[0] -= alpha * (n[0] - c0);
    n[1] -= alpha * (n[1] - c1);
    n[2] -= alpha * (n[2] - c2);
}

// Pulls the neurons on both sides of i towards the sample, more weakly with distance; i itself has
// already been moved by the caller. With radius 32 the nearest pair moves with the full alpha and
// the 31st, at q = 30, with (1024 - 900) / 1024, about 0.12 of it.
void Quantiser::AlterNeighbours(double alpha, int32_t radius, int32_t i, int32_t c0, int32_t c1, int32_t c2)
{
    // Both bounds are exclusive. The lower one is never below 2, so the reserved neurons 0 to 2
    // stay as they are.
    const int32_t lo = i - radius < kSpecials - 1 ? kSpecials - 1 : i - radius;
    const int32_t hi = i + radius > kNetSize ? kNetSize : i + radius;
    const int32_t square = radius * radius;
    int32_t up = i + 1;
    int32_t down = i - 1;
    // Near an end of the network one side runs out first, and the loop goes on for the other.
    for (int32_t q = 0; up < hi || down > lo; ++q) {
        const double a = (alpha * double(square - q * q)) / double(square);
        if (up < hi) AlterSingle(a, up++, c0, c1, c2);
        if (down > lo) AlterSingle(a, down--, c0, c1, c2);
    }
}

void Quantiser::Learn()
{
    // A frame of 640 by 480 has 307200 pixels and gives 10240 samples; the schedule then steps
    // every 102 samples, 100 times in all.
    const int32_t samples = m_count / kSampleFactor;
    // Frames of fewer than 3000 pixels still learn: the schedule steps at
    // least once per sample instead of dividing by zero.
    const int32_t delta = samples / kLearningCycles > 1 ? samples / kLearningCycles : 1;
    int32_t alpha = kInitAlpha;
    int32_t biasRadius = kInitBiasRadius;
    int32_t radius = biasRadius >> kRadiusBiasShift;
    // Radius 0 turns the neighbour pass off, so late samples move just the winning neuron.
    if (radius <= 1) radius = 0;
    // Takes the first prime that does not divide the pixel count. Such a stride shares no factor
    // with the count, so the walk reaches every position before it repeats one. For 307200 pixels
    // 499 already fits; the fourth prime is the fallback when the first three all divide the
    // count.
    int32_t step = kPrimes[3];
    for (int32_t k = 0; k < 3; ++k) {
        if (m_count % kPrimes[k] != 0) {
            step = kPrimes[k];
            break;
        }
    }
    int32_t position = 0;
    for (int32_t i = 0; i < samples;) {
        const uint32_t pixel = m_pixels[position];
        const int32_t c0 = int32_t((pixel >> 16) & 0xFF);
        const int32_t c1 = int32_t((pixel >> 8) & 0xFF);
        const int32_t c2 = int32_t(pixel & 0xFF);
        // The first sample becomes reserved neuron 2. SpecialFind then matches it, or an equal
        // black or white, so this sample trains nothing.
        if (i == 0) {
            m_network[2][0] = c0;
            m_network[2][1] = c1;
            m_network[2][2] = c2;
        }
        int32_t j = SpecialFind(c0, c1, c2);
        if (j < 0) j = Contest(c0, c1, c2);
        // A pixel equal to a reserved colour is already represented exactly and is left out of the
        // training.
        if (j >= kSpecials) {
            const double a = double(alpha) / double(kInitAlpha);
            AlterSingle(a, j, c0, c1, c2);
            if (radius > 0) AlterNeighbours(a, radius, j, c0, c1, c2);
        }
        position += step;
        while (position >= m_count) position -= m_count;
        if (++i % delta == 0) {
            // The first step takes the rate from 1024 to 1024 - 26 = 998 and the scaled radius
            // from 2048 to 2048 - 68 = 1980, which is a radius of 30.
            alpha -= alpha / kAlphaDecrease;
            biasRadius -= biasRadius / kRadiusDecrease;
            radius = biasRadius >> kRadiusBiasShift;
            if (radius <= 1) radius = 0;
        }
    }
}

// Rounds the network to whole values and holds them within 0 to 255, so that they fit the
// palette's bytes.
void Quantiser::Unbias()
{
    for (int32_t i = 0; i < kNetSize; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            int32_t x = int32_t(0.5 + m_network[i][k]);
            m_colourMap[i][k] = x < 0 ? 0 : (x > 255 ? 255 : x);
        }
        // Records the neuron's number before BuildIndex moves the entries about.
        m_colourMap[i][3] = i;
    }
}

// Sorts the colour map by c1 and fills m_index, so that Search can start close to its target.
// Sorting changes the positions, so a palette must be read from the map after this call and not
// before.
void Quantiser::BuildIndex()
{
    int32_t previous = 0;
    int32_t start = 0;
    for (int32_t i = 0; i < kNetSize; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kNetSize; ++j) {
            if (m_colourMap[j][1] < m_colourMap[smallest][1]) smallest = j;
        }
        if (smallest != i) {
            // All four columns move together, to keep each colour whole.
            for (int32_t k = 0; k < 4; ++k) std::swap(m_colourMap[i][k], m_colourMap[smallest][k]);
        }
        const int32_t value = m_colourMap[i][1];
        if (value != previous) {
            // A value that occurs points to the middle of its run, and the gap up to the next
            // value points to that next run's first entry. With c1 = 10 in entries 0 to 3 and 20
            // in entry 4, m_index[10] is (0 + 4) >> 1 = 2 and m_index[11] to m_index[19] are 4.
            m_index[previous] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < value; ++j) m_index[j] = i;
            previous = value;
            start = i;
        }
    }
    // The largest value has no successor to close its run, so it is finished here, and the values
    // above it point to the last entry.
    m_index[previous] = (start + kMaxNetPos) >> 1;
    for (int32_t j = previous + 1; j < 256; ++j) m_index[j] = kMaxNetPos;
}

// Finds the nearest entry by walking up and down from the start position in turn. The result is a
// position in the sorted map, which is also the palette index that the raster needs.
int32_t Quantiser::Search(int32_t c0, int32_t c1, int32_t c2) const
{
    // Greater than the largest possible distance, 3 * 255 = 765, so the first entry looked at
    // always becomes the best.
    int32_t bestDistance = 1000;
    int32_t best = -1;
    int32_t up = m_index[c1];
    int32_t down = up - 1;
    // The distance of entry p when it beats the best so far, else -1.
    const auto closer = [&](const int32_t* p, int32_t middle) {
        int32_t distance = middle < 0 ? -middle : middle;
        distance += p[0] > c0 ? p[0] - c0 : c0 - p[0];
        // Gives up before the third channel when two channels already reach the best distance.
        if (distance >= bestDistance) return -1;
        distance += p[2] > c2 ? p[2] - c2 : c2 - p[2];
        return distance < bestDistance ? distance : -1;
    };
    while (up < kNetSize || down >= 0) {
        if (up < kNetSize) {
            const int32_t* p = m_colourMap[up];
            const int32_t middle = p[1] - c1;
            // The map is sorted by c1, so all entries farther up differ at least this much in that
            // channel alone, and this side is finished.
            if (middle >= bestDistance) {
                up = kNetSize;
            } else {
                if (const int32_t d = closer(p, middle); d >= 0) bestDistance = d, best = up;
                ++up;
            }
        }
        if (down >= 0) {
            const int32_t* p = m_colourMap[down];
            const int32_t middle = c1 - p[1];
            if (middle >= bestDistance) {
                down = -1;
            } else {
                if (const int32_t d = closer(p, middle); d >= 0) bestDistance = d, best = down;
                --down;
            }
        }
    }
    return best;
}

// ---- frames ---------------------------------------------------------------------

struct FrameSource {
    std::vector<uint32_t> pixels; // the surface, rows top first
    int32_t width, height;
    int32_t x, y;                 // the frame's origin in the surface
};

// The surface pixel at frame position (j, i), or null when it lies outside
// the surface; the sums are wide, as an offset may be any integer.
const uint32_t* SourcePixel(const FrameSource& s, int32_t j, int32_t i)
{
    const int64_t column = int64_t(s.x) + j, row = int64_t(s.y) + i;
    if (column < 0 || row < 0 || column >= s.width || row >= s.height) return nullptr;
    return &s.pixels[size_t(row) * size_t(s.width) + size_t(column)];
}

// Maps pixels to the fixed colour cube. Positions outside the surface are skipped, so they keep
// the background entry that the caller filled the raster with.
void MapToCube(const FrameSource& source, int32_t width, int32_t height, uint8_t* raster)
{
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            if (const uint32_t* pixel = SourcePixel(source, j, i)) raster[size_t(i) * size_t(width) + size_t(j)] = Gif_CubeEntry(*pixel);
        }
    }
}

// Gives the frame a palette of its own and writes both the map and the raster.
void Quantise(const FrameSource& source, int32_t width, int32_t height, ColorMapObject* map, uint8_t* raster)
{
    // Positions outside the surface stay 0 here, so they take part in the learning as black; the
    // raster's background fill is overwritten.
    std::vector<uint32_t> frame(size_t(width) * size_t(height), 0);
    for (int32_t i = 0; i < height; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            if (const uint32_t* pixel = SourcePixel(source, j, i)) frame[size_t(i) * size_t(width) + size_t(j)] = *pixel;
        }
    }
    // Cleared: a frame too small to learn from raises, and where errors are
    // being suppressed the raise returns and this palette is used as it is.
    uint8_t palette[256][3] = {};
    // The product fits an int32_t because F_GifOpen refuses larger captures.
    Gif_QuantiseFrame(frame.data(), width * height, palette, raster);
    for (int32_t k = 0; k < kColours; ++k) map->Colors[k] = {palette[k][0], palette[k][1], palette[k][2]};
}

// Attaches the loop and timing blocks to a frame. The NETSCAPE2.0 block and its data block have to
// be adjacent and in this order, since the second continues the first.
void AddLoopAndDelay(SavedImage* image, int32_t delay)
{
    // Sub-block number 1, followed by a 16-bit loop count with the low byte first; a count of 0
    // repeats without end.
    static const GifByteType kLoopForever[3] = {1, 0, 0};
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                         reinterpret_cast<GifByteType*>(const_cast<char*>("NETSCAPE2.0")));
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, const_cast<GifByteType*>(kLoopForever));
    // GIF delays are in hundredths of a second, so 10 shows the frame for a tenth of a second.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, extension);
}

// The encoder's frame: the raster handed over (giflib frees it with free).
void AddFrame(GifFileType* gif, const uint8_t* raster, ColorMapObject* map, int32_t delay)
{
    // The map's ownership passes to this function: it is freed at once when no image can be made,
    // and otherwise belongs to the image and is freed with it in Spew.
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    if (image == nullptr) {
        GifFreeMapObject(map);
        return;
    }
    const size_t bytes = size_t(gif->SWidth) * size_t(gif->SHeight);
    image->ImageDesc = {0, 0, gif->SWidth, gif->SHeight, false, map};
    image->RasterBits = static_cast<GifByteType*>(std::malloc(bytes));
    if (image->RasterBits != nullptr) std::memcpy(image->RasterBits, raster, bytes);
    AddLoopAndDelay(image, delay);
}

// Encodes everything and empties the slot; the output buffer's index, or -1
// for a handle that names no capture. The spew ends the encoder but leaves
// the global map and the frames, which go here.
int32_t Spew(int32_t handle)
{
    GifFileType* gif = CaptureAt(handle);
    if (gif == nullptr) return -1;
    // The slot is emptied before encoding, so the handle no longer names a capture whatever
    // happens next, and a second save with it gives -1.
    s_captures[size_t(handle)] = nullptr;
    // The buffer index, the global map and the frame list are all copied out before EGifSpew,
    // because gif must not be touched after that call.
    const int32_t buffer = OutputBufferOf(gif);
    ColorMapObject* global = gif->SColorMap;
    GifFileType frames;
    // A blank stand-alone record that carries just the frame list and its count, since
    // GifFreeSavedImages takes its frames from a GifFileType.
    std::memset(&frames, 0, sizeof frames);
    frames.SavedImages = gif->SavedImages;
    frames.ImageCount = gif->ImageCount;
    EGifSpew(gif);
    GifFreeMapObject(global);
    GifFreeSavedImages(&frames);
    return buffer;
}

} // namespace

// Out of line (here and below) although the capture is their one caller in
// the program: their benchmark and tests call them too.
[[gnu::noinline]] void Gif_QuantiseFrame(const uint32_t* pixels, int32_t count, uint8_t palette[256][3], uint8_t* raster)
{
    // Below 503 pixels the error is raised and neither the palette nor the raster is written.
    if (count < kPrimes[3]) {
        RaiseScriptError("Gif too small");
        return;
    }
    Quantiser quantiser(pixels, count);
    quantiser.Learn();
    quantiser.Unbias();
    quantiser.BuildIndex();
    const auto& map = quantiser.ColourMap();
    for (int32_t k = 0; k < kColours; ++k) {
        // The map's columns run from the high channel to the low one, while the palette wants red
        // first, and red is the low byte of a pixel; hence the reversed order.
        palette[k][0] = uint8_t(map[k][2]);
        palette[k][1] = uint8_t(map[k][1]);
        palette[k][2] = uint8_t(map[k][0]);
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        raster[i] = uint8_t(quantiser.Search(int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)));
    }
}

// Packs a pixel into 3 bits of red, 3 of green and 2 of blue, ignoring the top byte. Red 200,
// green 100 and blue 50 give 6 * 32 + 3 * 4 + 0 = 204.
[[gnu::noinline]] uint8_t Gif_CubeEntry(uint32_t pixel)
{
    const uint32_t red = pixel & 0xFF, green = (pixel >> 8) & 0xFF, blue = (pixel >> 16) & 0xFF;
    return uint8_t((red * 8 / 256) * 32 + (green * 8 / 256) * 4 + blue * 4 / 256);
}

// The way back from Gif_CubeEntry, giving the middle of each cell: entry 204 becomes red 207,
// green 111 and blue 31. The two functions must keep the same bit layout.
void Gif_CubeColour(int32_t entry, uint8_t rgb[3])
{
    rgb[0] = uint8_t((double(entry >> 5) + 0.5) * 255.0 / 8.0);
    rgb[1] = uint8_t((double((entry >> 2) & 7) + 0.5) * 255.0 / 8.0);
    rgb[2] = uint8_t((double(entry & 3) + 0.5) * 255.0 / 4.0);
}

void F_GifOpen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (argc < 2) {
        RaiseScriptError("gif_open: must specify dimensions for gif");
        return;
    }
    const int32_t width = Arg_GetInt32(args, 0);
    const int32_t height = Arg_GetInt32(args, 1);
    // Bad sizes give -1 without an error. Each side may be allowed and the product still too
    // large: 65535 by 65535 is refused, 32768 by 65535 passes.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels) return;
    const int32_t buffer = Buffer_Create(kOutputBufferSize, BUFFER_GROW, 1);
    if (buffer < 0) return;
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), Gif_WriteToBuffer, &error);
    if (gif == nullptr) {
        // Without an encoder nothing else would refer to the buffer, so it is released here.
        Buffer_Free(buffer);
        return;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->ExtensionBlockCount = 0;
    gif->ExtensionBlocks = nullptr;
    gif->SColorMap = GifMakeMapObject(kColours, nullptr);
    for (int32_t k = 0; k < kColours; ++k) {
        uint8_t rgb[3];
        Gif_CubeColour(k, rgb);
        gif->SColorMap->Colors[k] = {rgb[0], rgb[1], rgb[2]};
    }
    // The background is stored as an index into the cube palette, not as a colour; F_GifAddSurface
    // fills new rasters with it.
    gif->SBackGroundColor = argc > 2 ? Gif_CubeEntry(uint32_t(Arg_GetInt32(args, 2))) : 0;
    // The slot is taken last, so a failed opening never uses one up.
    const int32_t handle = TakeSlot();
    s_captures[size_t(handle)] = gif;
    Result_SetReal(result, handle);
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    GifFileType* gif = CaptureAt(Arg_GetInt32(args, 0));
    const int32_t surface = Arg_GetRefChecked(args, 1, REFTYPE_SURFACE, nullptr, true, false);
    const int32_t delay = Arg_GetInt32(args, 2);
    // The offsets count only when both are given.
    FrameSource source{{}, 0, 0, argc >= 5 ? Arg_GetInt32(args, 3) : 0, argc >= 5 ? Arg_GetInt32(args, 4) : 0};
    // A palette per frame is the default; an explicit 0 chooses the shared colour cube.
    const bool quantise = argc >= 6 ? Arg_GetInt32(args, 5) != 0 : true;
    if (gif == nullptr || !Surface_Exists(surface)) return;
    GRTexture* texture = TexturePage_GetTexture(Surface_GetTexturePage(surface));
    if (texture == nullptr) return;
    // The pixels are read below as 32-bit values with one byte per channel, so other formats are
    // turned down.
    if (texture->format != SURFACE_RGBA8) {
        g_DebugConsole.Output("gif_add_surface - can't add surface with format %s, must be %s\n", Surface_FormatName(texture->format),
                              Surface_FormatName(SURFACE_RGBA8));
        return;
    }
    const int32_t width = gif->SWidth, height = gif->SHeight;
    std::vector<uint8_t> raster(size_t(width) * size_t(height), uint8_t(gif->SBackGroundColor));
    source.width = Surface_GetWidth(surface);
    source.height = Surface_GetHeight(surface);
    Result_SetReal(result, 0);
    uint8_t* read = GR_Texture_ReadRect(texture, 0, 0, source.width, source.height);
    if (read == nullptr) return;
    // The pixels are copied into the vector so that the read-back memory can be released at once,
    // before any later step can raise an error.
    source.pixels.assign(reinterpret_cast<const uint32_t*>(read), reinterpret_cast<const uint32_t*>(read) + size_t(source.width) * size_t(source.height));
    MEM_FREE(read);
    // Without quantising, the frame gets its own copy of the cube colours; otherwise the map
    // starts without colours and Quantise fills it.
    ColorMapObject* map = GifMakeMapObject(kColours, quantise ? nullptr : gif->SColorMap->Colors);
    if (quantise) {
        // Quantise can raise an error for a very small frame; the guard frees the map if the call
        // is left that way.
        struct MapGuard {
            ColorMapObject* map;
            ~MapGuard()
            {
                if (map != nullptr) GifFreeMapObject(map);
            }
        } guard{map};
        Quantise(source, width, height, map, raster.data());
        // Disarms the guard, because AddFrame takes the map over and a second free would follow
        // otherwise.
        guard.map = nullptr;
    } else {
        MapToCube(source, width, height, raster.data());
    }
    AddFrame(gif, raster.data(), map, delay);
}

// Ends the capture, writes the encoded bytes to the named file and frees the buffer. The handle
// cannot be used again afterwards.
void F_GifSave(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t buffer = Spew(Arg_GetInt32(args, 0));
    Result_SetReal(result, buffer < 0 ? -1 : 0);
    if (buffer < 0) return;
    // The lookup gives null when a script has deleted the buffer during the capture.
    if (IBuffer* output = Buffer_Get(buffer)) output->Save(Arg_GetString(args, 1), 0, -1);
    Buffer_Free(buffer);
}

// Unlike F_GifSave, the buffer is kept and its index returned, so releasing it falls to the
// script; a bad handle gives -1.
void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { Result_SetReal(result, Spew(Arg_GetInt32(args, 0))); }
