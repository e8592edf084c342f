#include "base/Base64.h"

#include <cstring>

#include "platform/ErrorReport.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kFill = '=';

// The alphabet value of a character, -1 for any other (the fill included).
int32_t AlphabetValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Writes the decoded bytes that fit below the limit; the decoding goes on
// past it, writing nothing more.
class DecodeSink {
public:
    DecodeSink(uint8_t* out, int32_t size, bool terminate)
        : m_out(out), m_limit(terminate ? size - 1 : size), m_size(size) {}
    void Put(uint8_t byte)
    {
        if (m_position < m_limit) m_out[m_position++] = byte;
    }
    // The zero byte goes at the write position whenever that lies inside
    // the buffer, so a full or cut output still ends in zero.
    void Terminate()
    {
        if (m_position < m_size) m_out[m_position] = 0;
    }

private:
    uint8_t* m_out;
    int32_t m_limit;
    int32_t m_size;
    int32_t m_position = 0;
};

} // namespace

bool Base64_Encode(const uint8_t* bytes, int32_t count, char* out, int32_t size)
{
    const int32_t encodedLength = 4 * ((count + 2) / 3);
    if (size < encodedLength + 1) {
        Platform_RaiseError("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                         encodedLength, size);
        return false;
    }
    char* p = out;
    for (int32_t i = 0; i < count; i += 3) {
        const int32_t left = count - i;
        const uint8_t b0 = bytes[i];
        const uint8_t b1 = left > 1 ? bytes[i + 1] : 0;
        const uint8_t b2 = left > 2 ? bytes[i + 2] : 0;
        const char group[4] = {kAlphabet[b0 >> 2], kAlphabet[(b0 & 3) << 4 | b1 >> 4], kAlphabet[(b1 & 15) << 2 | b2 >> 6],
                               kAlphabet[b2 & 63]};
        const int32_t written = left >= 3 ? 4 : left + 1;
        for (int32_t k = 0; k < 4; ++k) *p++ = k < written ? group[k] : kFill;
    }
    *p = '\0';
    return true;
}

int32_t Base64_DecodedLength(const char* text)
{
    const int32_t n = static_cast<int32_t>(std::strlen(text));
    if (n == 0) return 0;
    const int32_t a = (n + 3) / 4 * 4;
    int32_t count = 0;
    for (int32_t i = a - 3; i < n && AlphabetValue(text[i]) >= 0; ++i) ++count;
    return count + (a - 4) / 4 * 3;
}

void Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate)
{
    DecodeSink sink(out, size, terminate);
    int32_t group[4] = {};
    int32_t k = 0;
    // A group of k characters, completed with zeros, gives its first k - 1 bytes.
    auto putGroup = [&] {
        const uint8_t decoded[3] = {static_cast<uint8_t>(group[0] << 2 | (group[1] >> 4 & 3)),
                                    static_cast<uint8_t>(group[1] << 4 | (group[2] >> 2 & 15)),
                                    static_cast<uint8_t>(group[2] << 6 | group[3])};
        for (int32_t i = 0; i < k - 1; ++i) sink.Put(decoded[i]);
        group[0] = group[1] = group[2] = group[3] = 0;
        k = 0;
    };
    for (const char* p = text; *p != '\0'; ++p) {
        const int32_t value = AlphabetValue(*p);
        if (value < 0) break;
        group[k++] = value;
        if (k == 4) putGroup();
    }
    if (k > 0) putGroup();
    if (terminate) sink.Terminate();
}
