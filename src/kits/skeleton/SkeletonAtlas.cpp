// The atlas text reader (grammar in README.md).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kits/skeleton/SkeletonKit.h"

namespace qnskel {

namespace {

// Shared by all atlases: Read calls createPage through it and the destructor calls disposePage, so
// the hooks set when an atlas dies must be able to release the pages made earlier.
AtlasHooks s_hooks;
bool s_yDown = false;

std::string Trim(const std::string& s)
{
    // The carriage return is stripped as well, so text with CRLF line ends reads the same as text
    // with LF.
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// "a, b" into two integers; false unless both are whole numbers.
bool ReadPair(const std::string& value, int32_t* first, int32_t* second)
{
    char* end = nullptr;
    const long a = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ',') return false;
    const char* next = end + 1;
    const long b = std::strtol(next, &end, 10);
    if (end == next || Trim(end) != "") return false;
    // strtol clamps a number it cannot hold to the ends of long, which lie outside these bounds
    // even where long has 32 bits, so an overflow is refused here. The outputs are written only
    // after this last check.
    if (a < -0x40000000L || a > 0x40000000L || b < -0x40000000L || b > 0x40000000L) return false;
    *first = int32_t(a);
    *second = int32_t(b);
    return true;
}

std::vector<std::string> SplitLines(const char* text, size_t length)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        // The end is tested first, so text[length] is not read and the text needs no terminating
        // zero. "a\n" gives "a" and an empty last line.
        if (i == length || text[i] == '\n') {
            lines.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

bool SplitKey(const std::string& line, std::string* key, std::string* value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    *key = Trim(line.substr(0, colon));
    *value = Trim(line.substr(colon + 1));
    return true;
}

bool ReadPageKey(AtlasPage& page, const std::string& key, const std::string& value)
{
    if (key == "size") return ReadPair(value, &page.width, &page.height) && page.width >= 0 && page.height >= 0;
    if (key == "pma") {
        page.premultiplied = value == "true";
        return value == "true" || value == "false";
    }
    return key == "format" || key == "filter" || key == "repeat"; // read and ignored
}

bool ReadRegionKey(AtlasRegion& region, const std::string& key, const std::string& value)
{
    if (key == "xy") return ReadPair(value, &region.x, &region.y);
    if (key == "size") return ReadPair(value, &region.width, &region.height);
    if (key == "orig") return ReadPair(value, &region.originalWidth, &region.originalHeight);
    if (key == "offset") return ReadPair(value, &region.offsetX, &region.offsetY);
    if (key == "rotate") {
        region.rotate = value == "true";
        return value == "true" || value == "false";
    }
    if (key == "index") {
        char* end = nullptr;
        region.index = int32_t(std::strtol(value.c_str(), &end, 10));
        return end != value.c_str() && *end == '\0';
    }
    return false;
}

void ComputeUVs(AtlasRegion& region, const AtlasPage& page)
{
    // A page without a size divides by 1, which leaves the UVs in pixels and avoids a division by
    // zero.
    const float w = page.width > 0 ? float(page.width) : 1.0f;
    const float h = page.height > 0 ? float(page.height) : 1.0f;
    region.u = float(region.x) / w;
    region.v = float(region.y) / h;
    // A rotated region lies on its side in the page, so its sides swap: 32 by 64 at x 0, y 0 on a
    // 128 by 128 page ends at u2 = 64/128 = 0.5 and v2 = 32/128 = 0.25.
    const int32_t across = region.rotate ? region.height : region.width;
    const int32_t down = region.rotate ? region.width : region.height;
    region.u2 = float(region.x + across) / w;
    region.v2 = float(region.y + down) / h;
}

std::string Fail(size_t line, const char* what)
{
    char text[128];
    std::snprintf(text, sizeof text, "atlas line %zu: %s", line + 1, what);
    return text;
}

} // namespace

void SetYDown(bool on) { s_yDown = on; }
bool YDown() { return s_yDown; }
void SetAtlasHooks(const AtlasHooks& hooks) { s_hooks = hooks; }

// Runs for an atlas dropped by a failed Read too, so disposePage can be given a page that
// createPage has not seen.
Atlas::~Atlas()
{
    if (s_hooks.disposePage == nullptr) return;
    for (AtlasPage& page : pages) s_hooks.disposePage(page);
}

// Returns nullptr on the first line that breaks the grammar and writes the reason to error, which
// must then be a valid pointer.
std::unique_ptr<Atlas> Atlas::Read(const char* text, size_t length, const std::string& folder, void* rendererObject, std::string* error)
{
    auto atlas = std::make_unique<Atlas>();
    atlas->rendererObject = rendererObject;
    const std::vector<std::string> lines = SplitLines(text, length);
    // A page's texture is made once its keys are read, so a hook sees the
    // stated size; regions' UVs follow the size the hook leaves.
    bool inPage = false;
    // Differs from inPage, which stays true through the page's regions: this one turns false once
    // the hook has run, so closePage can be called repeatedly and still make the texture once.
    bool pageOpen = false;
    auto closePage = [&]() {
        if (!pageOpen) return;
        pageOpen = false;
        AtlasPage& page = atlas->pages.back();
        // The two strings are joined as they are, so folder must bring its own trailing separator.
        if (s_hooks.createPage != nullptr) s_hooks.createPage(*atlas, page, folder + page.name);
    };
    AtlasRegion* region = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& raw = lines[i];
        const std::string line = Trim(raw);
        // A blank line ends the page, and the next line with text must name a new one. Blank lines
        // at the start or end of the text change nothing.
        if (line.empty()) {
            closePage();
            inPage = false;
            region = nullptr;
            continue;
        }
        // raw[0] exists because a line that is not empty after trimming had characters before it.
        const bool indented = raw[0] == ' ' || raw[0] == '\t';
        std::string key, value;
        if (!inPage) {
            if (indented || line.find(':') != std::string::npos) {
                *error = Fail(i, "a page name was expected");
                return nullptr;
            }
            atlas->pages.emplace_back();
            atlas->pages.back().name = line;
            inPage = pageOpen = true;
        } else if (indented) {
            if (region == nullptr || !SplitKey(line, &key, &value) || !ReadRegionKey(*region, key, value)) {
                *error = Fail(i, "not a region key");
                return nullptr;
            }
        } else if (SplitKey(line, &key, &value)) {
            // Page keys must come before the page's first region; after it, an unindented line
            // with a colon is an error.
            if (region != nullptr || !ReadPageKey(atlas->pages.back(), key, value)) {
                *error = Fail(i, "not a page key");
                return nullptr;
            }
        } else {
            closePage();
            atlas->regions.emplace_back();
            region = &atlas->regions.back();
            region->name = line;
            region->page = int32_t(atlas->pages.size()) - 1;
        }
    }
    closePage();
    for (AtlasRegion& r : atlas->regions) {
        // Without an "orig" key the region counts as untrimmed, so its packed size stands in.
        if (r.originalWidth == 0 && r.originalHeight == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
        ComputeUVs(r, atlas->pages[size_t(r.page)]);
    }
    return atlas;
}

// Linear search in which the first of several equal names wins. The result points into regions, so
// it must not outlive the atlas.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const
{
    for (const AtlasRegion& r : regions) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

} // namespace qnskel
