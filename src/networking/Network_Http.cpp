#include "networking/Network_Http.h"

#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void Trim(const char*& begin, const char*& end)
{
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
}

// The end of the line that starts at `at`, and where the next one starts.
const char* LineEnd(const char* at, const char* end, const char** next)
{
    const char* stop = at;
    while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
    const char* after = stop;
    if (after < end && *after == '\r') ++after;
    if (after < end && *after == '\n') ++after;
    *next = after;
    return stop;
}

} // namespace

int64_t Http_HeadSize(const uint8_t* data, int64_t length)
{
    for (int64_t i = 0; i + 4 <= length; ++i) {
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) return i + 4;
    }
    return -1;
}

bool Http_FindHeader(const char* head, int64_t length, const char* name, const char** value, int64_t* valueLength)
{
    const char* end = head + length;
    const char* next = nullptr;
    LineEnd(head, end, &next);
    const size_t nameLength = std::strlen(name);
    for (const char* line = next; line < end; line = next) {
        const char* stop = LineEnd(line, end, &next);
        const char* colon = static_cast<const char*>(std::memchr(line, ':', size_t(stop - line)));
        if (colon == nullptr) continue;
        const char* nameBegin = line;
        const char* nameEnd = colon;
        Trim(nameBegin, nameEnd);
        if (size_t(nameEnd - nameBegin) != nameLength || strncasecmp(nameBegin, name, nameLength) != 0) continue;
        const char* valueBegin = colon + 1;
        const char* valueEnd = stop;
        Trim(valueBegin, valueEnd);
        *value = valueBegin;
        *valueLength = valueEnd - valueBegin;
        return true;
    }
    return false;
}

bool Http_HasToken(const char* value, int64_t length, const char* token)
{
    const char* end = value + length;
    const size_t tokenLength = std::strlen(token);
    for (const char* item = value; item < end;) {
        const char* comma = static_cast<const char*>(std::memchr(item, ',', size_t(end - item)));
        const char* itemEnd = comma != nullptr ? comma : end;
        const char* begin = item;
        const char* stop = itemEnd;
        Trim(begin, stop);
        if (size_t(stop - begin) == tokenLength && strncasecmp(begin, token, tokenLength) == 0) return true;
        item = itemEnd + 1;
    }
    return false;
}

bool Http_StartsWith(const char* value, int64_t length, const char* text)
{
    const size_t textLength = std::strlen(text);
    return size_t(length) >= textLength && strncasecmp(value, text, textLength) == 0;
}
