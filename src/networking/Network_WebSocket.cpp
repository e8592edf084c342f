/*
 * Parses WebSocket URLs and converts between payloads and frames in memory, leaving socket I/O to
 * the caller. A URL is checked completely before anything is allocated, so rejected text leaves
 * nothing to free. Reading takes two steps: the header is decoded first, and the caller unmasks
 * the payload once all of it has arrived. Both encoders end in one routine that reports the needed
 * size or writes the frame, so a caller can ask for the size first and encode second.
 */
#include "networking/Network_WebSocket.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/Base64.h"
#include "base/Digest.h"
#include "linux/net/Net_Stream.h"
#include "networking/Network_Http.h"
#include "platform/MemoryManager.h"

namespace {

// The source need not end at length; the copy gets its own zero. Release it with MEM_FREE.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The scheme's end ("://" after a non-empty scheme), or null.
const char* SchemeEnd(const char* text)
{
    if (std::strlen(text) < 3) return nullptr;
    const char* colon = std::strstr(text, "://");
    return colon != nullptr && colon != text ? colon : nullptr;
}

} // namespace

namespace {

// Null when the text is no URL.
WebSocketUrl* ParseUrl(const char* text, bool secureByDefault)
{
    // A scheme in the text overrides secureByDefault; without one the argument decides both TLS
    // and the default port.
    bool secure = secureByDefault;
    const char* host = text;
    if (const char* scheme = SchemeEnd(text)) {
        const size_t length = size_t(scheme - text);
        if (length == 2 && std::strncmp(text, "ws", 2) == 0) {
            secure = false;
        } else if (length == 3 && std::strncmp(text, "wss", 3) == 0) {
            secure = true;
        } else {
            return nullptr;
        }
        host = scheme + 3;
    }
    const char* rest = nullptr;
    size_t hostLength = 0;
    // Brackets keep the colons of an IPv6 host apart from the port's colon: "[::1]:9000/a" gives
    // host "::1", then rest ":9000/a". The stored host has no brackets, so the ipv6 flag is what
    // lets a Host header put them back.
    const bool ipv6 = host[0] == '[' && std::strchr(host, ']') != nullptr;
    if (ipv6) {
        ++host;
        hostLength = size_t(std::strchr(host, ']') - host);
        rest = host + hostLength + 1;
    } else {
        hostLength = std::strcspn(host, ":/");
        rest = host + hostLength;
    }
    // A host of 255 characters is the longest accepted, which leaves room in the array for the
    // zero.
    if (hostLength == 0 || hostLength >= sizeof(WebSocketUrl::host)) return nullptr;
    int32_t port = secure ? 443 : 80;
    if (*rest == ':') {
        ++rest;
        if (!std::isdigit(static_cast<unsigned char>(*rest))) return nullptr;
        int64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*rest))) {
            value = value * 10 + (*rest++ - '0');
            // Checked after each digit, so a long run of digits is refused before value can
            // overflow.
            if (value > 65535) return nullptr;
        }
        port = int32_t(value);
    }
    // Catches leftovers such as "[::1]x" or ":80x"; after host and port only a path may follow.
    if (*rest != '\0' && *rest != '/') return nullptr;
    // Every refusal lies above this allocation, so returning null leaks nothing.
    WebSocketUrl* url = static_cast<WebSocketUrl*>(MEM_ALLOC(sizeof(WebSocketUrl)));
    url->secure = secure;
    url->ipv6 = ipv6;
    url->port = port;
    std::memcpy(url->host, host, hostLength);
    url->host[hostLength] = '\0';
    url->path = *rest == '\0' ? CopyText("/", 1) : CopyText(rest, std::strlen(rest));
    return url;
}

} // namespace

WebSocketUrl* WebSocketUrl_Parse(const char* text, bool secureByDefault)
{
    WebSocketUrl* url = ParseUrl(text, secureByDefault);
    if (url == nullptr) throw std::runtime_error("Invalid WebSocket URL '" + std::string(text) + "'");
    return url;
}

void WebSocketUrl_Free(WebSocketUrl* url)
{
    if (url == nullptr) return;
    MEM_FREE(url->path);
    MEM_FREE(url);
}

// The struct assignment copies the path pointer too, so the path is duplicated afterwards;
// otherwise freeing both URLs would release it twice.
WebSocketUrl* WebSocketUrl_Copy(const WebSocketUrl* url)
{
    WebSocketUrl* copy = static_cast<WebSocketUrl*>(MEM_ALLOC(sizeof(WebSocketUrl)));
    *copy = *url;
    copy->path = CopyText(url->path, std::strlen(url->path));
    return copy;
}

// A false answer consumes nothing, but some fields may already be written, so use the frame only
// after true. For bytes 81 FE 01 00 and a 4-byte key, the short length 126 announces two length
// bytes: length is 256 and headerSize 2 + 2 + 4 = 8. The length comes from the peer unchecked;
// callers must bound it before converting it to a signed type.
bool WebSocket_ReadFrameHeader(const uint8_t* data, int64_t available, WebSocketFrame* frame)
{
    if (available < 2) return false;
    frame->first = data[0];
    frame->opcode = data[0] & 0x0F;
    frame->fin = (data[0] & 0x80) != 0;
    frame->masked = (data[1] & 0x80) != 0;
    const uint8_t shortLength = data[1] & 0x7F;
    int64_t at = 2;
    const int extended = shortLength == 126 ? 2 : shortLength == 127 ? 8 : 0;
    // The full header size is known from the second byte, so this one test covers the length bytes
    // and key read below.
    if (available < at + extended + (frame->masked ? 4 : 0)) return false;
    frame->length = shortLength;
    if (extended != 0) {
        frame->length = 0;
        for (int i = 0; i < extended; ++i) frame->length = (frame->length << 8) | data[at + i];
        at += extended;
    }
    if (frame->masked) {
        std::memcpy(frame->key, data + at, 4);
        at += 4;
    }
    frame->headerSize = at;
    return true;
}

// XOR is its own inverse, so the same call masks and unmasks. The key index starts at 0, so
// payload must point at the payload's first byte.
void WebSocket_Unmask(uint8_t* payload, int64_t length, const uint8_t key[4])
{
    for (int64_t i = 0; i < length; ++i) payload[i] ^= key[i & 3];
}

// A masked payload of 200 bytes takes 4 + 4 + 200 = 208; one of 125 bytes needs only a 2-byte
// header.
int64_t WebSocket_FrameSize(int64_t length, bool mask)
{
    const int64_t header = length <= 125 ? 2 : length < 65536 ? 4 : 10;
    return header + (mask ? 4 : 0) + length;
}

bool WebSocket_EncodeControl(uint8_t* destination, int64_t* size, const void* data, int64_t length, bool mask, uint8_t opcode)
{
    const int64_t frameSize = WebSocket_FrameSize(length, mask);
    if (*size < frameSize) {
        *size = frameSize;
        return false;
    }
    uint8_t* at = destination;
    *at++ = uint8_t(0x80 | opcode);
    const uint8_t maskBit = mask ? 0x80 : 0;
    if (length <= 125) {
        *at++ = uint8_t(maskBit | length);
    } else {
        const int bytes = length < 65536 ? 2 : 8;
        *at++ = uint8_t(maskBit | (bytes == 2 ? 126 : 127));
        // Network byte order, high byte first: 300 is sent as 01 2C.
        for (int i = bytes - 1; i >= 0; --i) *at++ = uint8_t(uint64_t(length) >> (8 * i));
    }
    // The payload is placed after the gap for the key and then masked in place, so the caller's
    // data stays unchanged.
    if (length > 0) std::memcpy(at + (mask ? 4 : 0), data, size_t(length));
    if (mask) {
        uint8_t key[4];
        Net_RandomBytes(key, sizeof key);
        std::memcpy(at, key, 4);
        WebSocket_Unmask(at + 4, length, key);
    }
    *size = frameSize;
    return true;
}

bool WebSocket_EncodeFrame(uint8_t* destination, int64_t* size, const void* data, int64_t length, bool mask, bool text)
{
    return WebSocket_EncodeControl(destination, size, data, length, mask, text ? kWsText : kWsBinary);
}

void WebSocket_AcceptValue(const char* key, int32_t keyLength, char out[29])
{
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    Sha1Context sha;
    Sha1_Init(&sha);
    Sha1_Update(&sha, key, uint32_t(keyLength));
    // The terminating zero of the GUID must stay out of the hash, or the value would not match the
    // peer's.
    Sha1_Update(&sha, kGuid, uint32_t(sizeof kGuid - 1));
    Sha1_Final(&sha);
    uint8_t digest[20];
    for (int word = 0; word < 5; ++word) {
        // Each hash word is unpacked high byte first, giving the 20 digest bytes that Base64 turns
        // into 28 characters.
        for (int i = 0; i < 4; ++i) digest[word * 4 + i] = uint8_t(sha.hash[word] >> (24 - 8 * i));
    }
    Base64_Encode(digest, 20, out, 29);
}
