/*
 * Keeps typed values, hex text and zlib output in byte buffers with one position for reading and
 * writing, so data just written has to be sought back to before it can be read. Writes pass
 * through MakeRoom, which grows the buffer when the position is too near its end; reads pass
 * through ReadRaw, which takes no more than is left. Capacity serves as the size, so reads and
 * Seek measure against it and not against the last byte written. ZDecompressStream sets up an
 * input and an output stream, and ZInflate pumps the bytes from one to the other.
 */
#include "support/Support_Stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int kInflateChunk = 16384;
const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The two 32-bit factors are widened before multiplying: 65536 items of 65536 bytes would
// otherwise wrap to 0.
voidpf Inflate_Alloc(voidpf, uInt items, uInt size)
{
    return MemoryManager_Alloc(uint64_t(items) * size, __FILE__, __LINE__, true);
}

void Inflate_Free(voidpf, voidpf address) { MemoryManager_Free(address); }

} // namespace

CStream::CStream(int initialCapacity)
{
    if (initialCapacity > 0) {
        m_capacity = initialCapacity;
        m_buffer = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(initialCapacity), __FILE__, __LINE__, true));
    }
}

CStream::~CStream()
{
    if (m_external) return;
    MemoryManager_Free(m_buffer);
    m_capacity = 0;
}

int64_t CStream::Remaining() const
{
    // A position outside the buffer, on either side, counts as nothing left, which keeps ReadRaw
    // from copying there.
    return (m_position < 0 || m_position >= m_capacity) ? 0 : m_capacity - m_position;
}

bool CStream::Grow(int64_t needed)
{
    // The second test keeps m_position + needed from overflowing in the next line.
    if (m_external || m_position > INT64_MAX - needed) return false;
    // Doubling keeps a run of small writes cheap, and the sum covers an empty buffer or a long
    // write. With capacity 16, position 14 and 4 bytes needed this gives max(32, 18) = 32; from
    // capacity 0 and position 0 it gives 4.
    const int64_t newCapacity = std::max(2 * m_capacity, m_position + needed);
    void* grown = MemoryManager_Realloc(m_buffer, uint64_t(newCapacity), __FILE__, __LINE__, true);
    if (grown == nullptr) return false;
    m_buffer = static_cast<uint8_t*>(grown);
    m_capacity = newCapacity;
    return true;
}

bool CStream::MakeRoom(int64_t n)
{
    if (m_capacity - m_position < n && !Grow(n)) return false;
    // Still needed after the growth test: a negative position makes the difference above large, so
    // Grow is skipped and the write is refused here.
    return m_position >= 0 && m_position <= m_capacity - n;
}

void CStream::WriteRaw(const void* bytes, int64_t n)
{
    // A write without room is dropped whole, never in part.
    if (!MakeRoom(n)) return;
    std::memcpy(m_buffer + m_position, bytes, size_t(n));
    m_position += n;
}

// Values are stored in the host's byte order, which is little-endian on
// every platform the engine runs on.
void CStream::WriteInt32(int32_t value) { WriteRaw(&value, 4); }
void CStream::WriteInt64(int64_t value) { WriteRaw(&value, 8); }
void CStream::WriteDouble(double value) { WriteRaw(&value, 8); }

void CStream::WriteString(const char* text)
{
    const int n = text ? int(std::strlen(text)) : 0;
    WriteInt32(n);
    AppendBytes(text, n);
}

int CStream::AppendBytes(const void* bytes, int n)
{
    if (n <= 0 || bytes == nullptr || !MakeRoom(n)) return 0;
    std::memcpy(m_buffer + m_position, bytes, size_t(n));
    m_position += n;
    return n;
}

int64_t CStream::ReadRaw(void* destination, int64_t n)
{
    const int64_t taken = std::min(n, Remaining());
    if (taken <= 0) return 0;
    std::memcpy(destination, m_buffer + m_position, size_t(taken));
    m_position += taken;
    return taken;
}

int32_t CStream::ReadInt32()
{
    // Starts at 0 because ReadRaw may fill only some of the bytes: with just 34 12 left, the
    // result is 0x1234.
    int32_t value = 0;
    ReadRaw(&value, 4);
    return value;
}

int64_t CStream::ReadInt64()
{
    int64_t value = 0;
    ReadRaw(&value, 8);
    return value;
}

double CStream::ReadDouble()
{
    double value = 0.0;
    ReadRaw(&value, 8);
    return value;
}

void CStream::ReadString(char** out)
{
    const int32_t count = ReadInt32();
    // A negative count only comes from corrupt data: no text.
    if (count <= 0) {
        *out = nullptr;
        return;
    }
    // Sized by the bytes actually there, so a corrupt count cannot ask for
    // a huge block; the text is the same.
    const int64_t taken = std::min<int64_t>(count, Remaining());
    // The extra byte is the terminator. Nothing here writes it, so it has to come zeroed from the
    // allocator.
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(taken) + 1, __FILE__, __LINE__, true));
    ReadRaw(text, taken);
    *out = text;
}

int CStream::ReadBytes(void* destination, int n)
{
    return n <= 0 ? 0 : int(ReadRaw(destination, n));
}

int64_t CStream::Seek(int64_t offset, int origin)
{
    switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    // No origin clamps the result; capacity 16 and offset -4 give 12, and offset 4 gives 20, where
    // reads return nothing.
    case 2: m_position = m_capacity + offset; break;
    default: break;
    }
    return m_position;
}

void CStream::ToHex(char** out) const
{
    if (m_position <= 0) {
        *out = nullptr;
        return;
    }
    // A position sought past the end has no bytes behind it to spell.
    const int64_t n = std::min(m_position, m_capacity);
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(2 * n + 1), __FILE__, __LINE__, true));
    for (int64_t k = 0; k < n; ++k) {
        text[2 * k] = kHexDigits[m_buffer[k] >> 4];
        text[2 * k + 1] = kHexDigits[m_buffer[k] & 15];
    }
    *out = text;
}

void CStream::FromHex(const char* text)
{
    if (text == nullptr || text[0] == '\0') return;
    // The zero terminator is no hex digit and the test stops at the first failure, so the scan
    // never passes the end of the text. "1A2" counts as one pair.
    int64_t pairs = 0;
    while (HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0) ++pairs;

    // A borrowed buffer must not be reallocated or freed, so the stream starts from null and owns
    // its new block.
    uint8_t* old = m_external ? nullptr : m_buffer;
    m_external = false;
    if (pairs == 0) {
        MemoryManager_Free(old);
        m_buffer = nullptr;
    } else {
        m_buffer = static_cast<uint8_t*>(MemoryManager_Realloc(old, uint64_t(pairs), __FILE__, __LINE__, true));
    }
    // A failed allocation leaves an empty stream, and the loop below does not run.
    m_capacity = m_buffer ? pairs : 0;
    m_position = 0;
    for (int64_t k = 0; k < m_capacity; ++k) {
        m_buffer[k] = uint8_t(HexValue(text[2 * k]) << 4 | HexValue(text[2 * k + 1]));
    }
}

int ZInflate(CStream* input, CStream* output)
{
    z_stream stream{};
    stream.zalloc = Inflate_Alloc;
    stream.zfree = Inflate_Free;
    int result = inflateInit(&stream);
    if (result != Z_OK) return result;

    uint8_t window[kInflateChunk];
    while (result != Z_STREAM_END) {
        const int64_t chunk = std::min<int64_t>(kInflateChunk, input->Remaining());
        if (chunk <= 0) {
            result = Z_DATA_ERROR; // the data ended before the stream did
            break;
        }
        stream.next_in = input->m_buffer + input->m_position;
        stream.avail_in = uInt(chunk);
        // The whole chunk counts as read, so the position can end up past the last byte of the
        // zlib stream.
        input->m_position += chunk;
        // Repeats on the same input while the window comes back full: 40000 bytes of output leave
        // as 16384, 16384 and 7232, and the last, partly filled window ends the loop.
        do {
            stream.next_out = window;
            stream.avail_out = kInflateChunk;
            result = inflate(&stream, Z_NO_FLUSH);
            // No dictionary is ever supplied, and this code is positive, so it would not stop the
            // loops by itself.
            if (result == Z_NEED_DICT) result = Z_DATA_ERROR;
            if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) break;
            const int produced = kInflateChunk - int(stream.avail_out);
            // A failed append turns into a negative result, which ends both loops even if the
            // stream had just finished.
            if (produced > 0 && output->AppendBytes(window, produced) != produced) result = -1;
        } while (result >= 0 && result != Z_STREAM_END && stream.avail_out == 0);
        // Z_BUF_ERROR only means no progress was possible, as after output that exactly filled the
        // window; the next chunk may go on.
        if (result < 0 && result != Z_BUF_ERROR) break;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? 0 : result;
}

CStream* ZDecompressStream(CStream* source)
{
    CStream* output = new CStream(0);
    CStream* input = new CStream(0);

    const int32_t length = source->m_position < source->m_capacity ? source->ReadInt32() : 0;
    if (length != 0) {
        // A length past the end of the source (corrupt data) borrows only
        // the bytes that are there.
        const int64_t borrowed = std::clamp<int64_t>(length, 0, source->Remaining());
        // Borrowing avoids a copy, and deleting input then leaves the source's buffer alone.
        input->m_external = true;
        input->m_buffer = borrowed > 0 ? source->m_buffer + source->m_position : nullptr;
        input->m_capacity = borrowed;
        source->m_position += borrowed;
    } else {
        // Also reached with the position at or past the end, where no length is read. The append
        // leaves input's position at its end, hence the rewind.
        source->m_position = 0;
        input->AppendBytes(source->m_buffer, int(source->m_capacity));
        input->m_position = 0;
        source->m_position = source->m_capacity;
    }

    g_DebugConsole.Output("ZDecompressStream %d\n", length);
    if (ZInflate(input, output) != 0) {
        delete output;
        delete input;
        return nullptr;
    }
    g_DebugConsole.Output("Done ZDecompressStream\n");
    delete input;
    output->m_position = 0;
    return output;
}
