// Writes the program's table of embedded images as a C++ source: a 32-bit
// image count, then per image its 32-bit size and offset from the table's
// start, zero bytes up to offset 256, then the images. Images 0 to 14 are
// raw images ("RAW ", width 64, height 64, format 0, then RGBA rows from
// the top), white, with their picture in the alpha channel: image 0 a plain
// opaque square, images 1 to 14 the particle shapes in shape order (pixel,
// disk, square, line, star, circle, ring, sphere, flare, spark, explosion,
// cloud, smoke, snow). Image 15 is a raw 256 x 128 opaque white image (the
// debug overlay's), image 16 a 64 x 64 PNG of a soft white glow.
//
// Usage: embeddedimages_gen OUT.cpp
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <png.h>

namespace {

constexpr int kSide = 64;
constexpr int kShapeImageCount = 15;
constexpr int kWhiteWidth = 256;
constexpr int kWhiteHeight = 128;
constexpr uint32_t kFirstImageOffset = 256;
constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// A smooth value noise in [0, 1] over a grid of `cell` pixels.
double Hash(int x, int y)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double Noise(double x, double y, double cell)
{
    const double gx = x / cell, gy = y / cell;
    const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    const double fx = gx - ix, fy = gy - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * sx;
    const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The alpha (0 to 1) of shape `shape` at pixel (x, y); (dx, dy) is the
// pixel centre's offset from the image centre and r its distance.
double Alpha(int shape, int x, int y)
{
    const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
    const double r = std::hypot(dx, dy);
    const double theta = std::atan2(-dy, dx);
    switch (shape) {
    case 0: return (x == 32 && y == 32) ? 1.0 : (std::abs(x - 32) + std::abs(y - 32) == 1 ? 0.5 : 0.0);
    case 1: return Clamp01(28.5 - r);
    case 2: return x >= 3 && x <= 60 && y >= 3 && y <= 60 ? 1.0 : 0.0;
    case 3: return x >= 4 && x <= 59 ? (y >= 28 && y <= 35 ? 1.0 : (y == 27 || y == 36 ? 0.5 : 0.0)) : 0.0;
    case 4: {
        // Five points, the first straight up: the rim runs between the
        // outer and inner radii by the angle to the nearest point.
        const double sector = 2 * kPi / 5;
        const double phase = std::fmod(theta - kPi / 2 + 2 * kPi * 4, sector);
        const double toPoint = std::min(phase, sector - phase) / (sector / 2);
        const double rim = 29 - toPoint * 17;
        return Clamp01((rim - r) / 2.5) * (222.0 / 255.0);
    }
    case 5: return Clamp01(1 - std::fabs(r - 28) / 1.5) * (206.0 / 255.0);
    case 6: return (r <= 10 ? 0.0 : r <= 28 ? (r - 10) / 18 : Clamp01(1 - (r - 28) / 1.5)) * (239.0 / 255.0);
    case 7: return Clamp01(1 - r / 30) * (238.0 / 255.0);
    case 8: return r < 4 ? 1.0 : std::pow(Clamp01(1 - (r - 4) / 42), 2) * 0.8;
    case 9: {
        if (r < 3) return 1.0;
        const double ray = std::fabs(std::remainder(theta, kPi / 4)) * r;
        return Clamp01(1 - ray / 1.2) * Clamp01(1 - r / 31);
    }
    case 10: return r > 29 ? 0.0 : (150 + 50 * Noise(x, y, 6)) / 255.0 * Clamp01((29 - r) / 4);
    case 11: return Clamp01(1 - r / 30) * (0.55 + 0.45 * Noise(x, y, 9)) * (92.0 / 255.0);
    case 12: return Clamp01(1 - (r / 30) * (r / 30)) * (205.0 / 255.0);
    case 13: {
        double d = 1e9;
        for (int arm = 0; arm < 6; ++arm) {
            const double a = arm * kPi / 3, ca = std::cos(a), sa = std::sin(a);
            d = std::min(d, SegmentDistance(dx, -dy, 0, 0, 26 * ca, 26 * sa));
            // Two twigs on each arm, at two thirds of its length.
            for (int side = -1; side <= 1; side += 2) {
                const double b = a + side * kPi / 4;
                d = std::min(d, SegmentDistance(dx, -dy, 16 * ca, 16 * sa, 16 * ca + 8 * std::cos(b), 16 * sa + 8 * std::sin(b)));
            }
        }
        return Clamp01(2.2 - d);
    }
    default: return 1.0; // image 0: the plain square
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> RawHeader(int width, int height)
{
    std::vector<uint8_t> image = {'R', 'A', 'W', ' '};
    PutU32(image, uint32_t(width));
    PutU32(image, uint32_t(height));
    PutU32(image, 0);
    return image;
}

std::vector<uint8_t> RawImage(int shape)
{
    std::vector<uint8_t> image = RawHeader(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            image.insert(image.end(), {255, 255, 255});
            image.push_back(uint8_t(std::lround(Alpha(shape, x, y) * 255)));
        }
    }
    return image;
}

std::vector<uint8_t> WhiteImage()
{
    std::vector<uint8_t> image = RawHeader(kWhiteWidth, kWhiteHeight);
    image.resize(image.size() + size_t(kWhiteWidth) * kWhiteHeight * 4, 255);
    return image;
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// White, its alpha falling off with the square of the distance from the
// centre.
std::vector<uint8_t> GlowPng()
{
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double r = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 32;
            pixels.insert(pixels.end(), {255, 255, 255, uint8_t(std::lround(Clamp01(1 - r * r) * 255))});
        }
    }
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fprintf(stderr, "embeddedimages_gen: cannot encode the PNG image\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, &AppendPngBytes, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; ++y) png_write_row(png, pixels.data() + size_t(y) * kSide * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> Table()
{
    std::vector<std::vector<uint8_t>> images;
    images.push_back(RawImage(-1));
    for (int shape = 0; shape < kShapeImageCount - 1; ++shape) images.push_back(RawImage(shape));
    images.push_back(WhiteImage());
    images.push_back(GlowPng());
    std::vector<uint8_t> table;
    PutU32(table, uint32_t(images.size()));
    uint32_t offset = kFirstImageOffset;
    for (const auto& image : images) {
        PutU32(table, uint32_t(image.size()));
        PutU32(table, offset);
        offset += uint32_t(image.size());
    }
    table.resize(kFirstImageOffset, 0);
    for (const auto& image : images) table.insert(table.end(), image.begin(), image.end());
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: embeddedimages_gen OUT.cpp\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "embeddedimages_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> table = Table();
    std::fprintf(out, "// Generated by embeddedimages_gen.\n#include \"extension/Extension_EmbeddedImages.h\"\n\n");
    std::fprintf(out, "alignas(4) const uint8_t g_EmbeddedImageTable[%zu] = {", table.size());
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n    " : "", table[i]);
    std::fprintf(out, "\n};\n\nconst uint32_t g_EmbeddedImageTableSize = %zuu;\n", table.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
