/*
 * Decodes, encodes, measures, searches and compares zero-terminated UTF-8, and fills numbered
 * placeholders in a format text. Reading goes through CharBytes, which takes the length from the
 * lead byte and stops early at the terminator; the decode, peek, step and compare routines build
 * on it. UTF8_Length and UTF8_FindLastOf instead look for continuation bytes, so on malformed text
 * their idea of a character can differ from the decoder's.
 */
#include "base/Text_UTF8.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/MemoryManager.h"

namespace {

// Stray continuation bytes get a length as well: 0x85 counts as a two-byte lead, and 0xA5, having
// bit 0x20 set, as a three-byte one.
int LeadByteLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) != 0 ? 3 : 2;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character's bytes up to its length or the terminator, whichever
// comes first; answers how many were taken.
int CharBytes(const unsigned char* p, uint32_t* codePoint)
{
    const int length = LeadByteLength(p[0]);
    // Indexed by length, these keep the payload bits of the lead byte. For C3 A9 the lead gives 3,
    // and 3 << 6 | 0x29 is 0xE9.
    static constexpr unsigned char kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = p[0] & kLeadMask[length];
    int taken = 1;
    while (taken < length && p[taken] != 0) value = value << 6 | (p[taken++] & 0x3F);
    *codePoint = value;
    return taken;
}

} // namespace

uint32_t UTF8_ToLower(uint32_t codePoint)
{
    return codePoint <= 0xFFFF && std::iswupper(wint_t(codePoint)) ? uint32_t(std::towlower(wint_t(codePoint))) : codePoint;
}

uint32_t UTF8_ToUpper(uint32_t codePoint)
{
    return codePoint <= 0xFFFF && std::iswlower(wint_t(codePoint)) ? uint32_t(std::towupper(wint_t(codePoint))) : codePoint;
}

const char* UTF8_Next(const char* text)
{
    // CharBytes takes at least one byte, so without this test the terminator would be stepped
    // over.
    if (*text == '\0') return text;
    uint32_t ignored;
    return text + CharBytes(reinterpret_cast<const unsigned char*>(text), &ignored);
}

uint32_t UTF8_DecodeChar(const char** text)
{
    uint32_t codePoint;
    *text += CharBytes(reinterpret_cast<const unsigned char*>(*text), &codePoint);
    return codePoint;
}

uint32_t UTF8_PeekChar(const char* text)
{
    uint32_t codePoint;
    CharBytes(reinterpret_cast<const unsigned char*>(text), &codePoint);
    return codePoint;
}

int UTF8_EncodeToBuffer(char* out, uint32_t cp)
{
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | ((cp >> 6) & 0x1F));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = char(0xE0 | ((cp >> 12) & 0x0F));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((cp >> 18) & 0x07));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

void UTF8_EncodeChar(UTF8Cursor* cursor, uint32_t codePoint) { cursor->position += UTF8_EncodeToBuffer(cursor->position, codePoint); }

// The aligned word reads may look at bytes past the terminator inside the
// terminator's own word: never past a page, but the address checker would
// flag them, so it does not watch this function.
__attribute__((no_sanitize_address)) int32_t UTF8_Length(const char* text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    int32_t bytes = 0;
    int32_t continuations = 0;
    // Byte by byte up to a word boundary, then a word at a time while the
    // word holds no zero byte.
    while ((reinterpret_cast<uintptr_t>(p) & 3) != 0) {
        if (*p == 0) return bytes - continuations;
        continuations += IsContinuation(*p) ? 1 : 0;
        ++bytes;
        ++p;
    }
    for (;;) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        // Subtracting 1 from a zero byte borrows into its top bit, and ~w rules out bytes whose
        // top bit was already set. The result is nonzero exactly when the word holds a zero byte.
        if (((w - 0x01010101u) & ~w & 0x80808080u) != 0) break;
        // Leaves a 1 in the lowest bit of each byte that has bit 7 set and bit 6 clear; the
        // multiplication adds the four into the top byte. The bytes E2 82 AC 41 give 2.
        continuations += int32_t((((~w >> 6) & (w >> 7) & 0x01010101u) * 0x01010101u) >> 24);
        bytes += 4;
        p += 4;
    }
    // The last word holds the terminator somewhere, so its bytes are counted singly.
    for (; *p != 0; ++p, ++bytes) continuations += IsContinuation(*p) ? 1 : 0;
    return bytes - continuations;
}

const char* UTF8_FindLastOf(const char* text, char c1, char c2)
{
    const char* p = text + std::strlen(text);
    while (p > text) {
        --p;
        while (p > text && IsContinuation(static_cast<unsigned char>(*p))) --p;
        // Here p is at the start of a character or of the text, so an ASCII argument cannot match
        // in the middle of a well-formed sequence.
        if (*p == c1 || *p == c2) return p;
    }
    return nullptr;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n)
{
    if (n < 1) n = 1;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t x = UTF8_DecodeChar(&a);
        const uint32_t y = UTF8_DecodeChar(&b);
        // When one text is shorter, its 0 differs from the other's code point and the compare ends
        // here, before either pointer is used beyond its terminator.
        if (x != y) return int32_t(x - y);
        if (x == 0) return 0;
    }
    return 0;
}

int32_t UTF8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        const uint32_t x = UTF8_DecodeChar(&a);
        const uint32_t y = UTF8_DecodeChar(&b);
        if (UTF8_ToLower(x) != UTF8_ToLower(y)) return int32_t(x - y);
        if (x == 0) return 0;
    }
}

bool UTF8_IsWhitespace(const char* text)
{
    const uint32_t c = UTF8_PeekChar(text);
    // The second range takes in the zero-width characters 0x200B to 0x200D as well as the spaces.
    // The terminator's 0 is not whitespace, so a loop skipping whitespace stops at the end of the
    // text.
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200D)) return true;
    switch (c) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF: return true;
    default: return false;
    }
}

namespace {

// "{0}", "{1}", ... made once and kept for the run (main thread only).
const std::vector<std::string>& Placeholders(int32_t count)
{
    // The cache grows and is not trimmed, so it may hold more entries than count; callers must
    // bound their own loops by count.
    static std::vector<std::string> cache;
    while (int32_t(cache.size()) < count) {
        char text[16];
        std::snprintf(text, sizeof text, "{%d}", int(cache.size()));
        cache.emplace_back(text);
    }
    return cache;
}

char* CopyToBlock(const std::string& text)
{
    char* block = static_cast<char*>(MEM_ALLOC(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

} // namespace

char* String_ExpandPlaceholders(const char* format, const char* const* arguments, int32_t count, bool escapes)
{
    if (format == nullptr) return CopyToBlock("");
    if (count <= 0) return CopyToBlock(format);
    const std::vector<std::string>& placeholders = Placeholders(count);
    std::string out;
    out.reserve(128);
    const char* p = format;
    while (*p != 0) {
        if (*p == '{' || *p == '}') {
            bool replaced = false;
            // The closing brace is part of the comparison, so "{1}" does not match the start of
            // "{10}".
            for (int32_t i = 0; i < count && !replaced; ++i) {
                const std::string& placeholder = placeholders[size_t(i)];
                if (std::strncmp(p, placeholder.c_str(), placeholder.size()) != 0) continue;
                // A null argument is replaced by nothing. The text goes to out while p moves on in
                // format, which is why braces inside an argument are not expanded.
                out += arguments[i] != nullptr ? arguments[i] : "";
                p += placeholder.size();
                replaced = true;
            }
            if (replaced) continue;
            // A doubled brace is one unit: with escapes it gives one brace,
            // without them it stays as it is, and its inner brace never
            // starts a placeholder.
            if (p[1] == p[0]) {
                out.append(p, escapes ? 1 : 2);
                p += 2;
                continue;
            }
        }
        // The original bytes are copied rather than encoded again, so malformed sequences come
        // through unchanged.
        const char* start = p;
        UTF8_DecodeChar(&p);
        out.append(start, size_t(p - start));
    }
    return CopyToBlock(out);
}
