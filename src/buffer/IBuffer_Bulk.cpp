// The range operations of IBuffer: copies, fill, files, base64, digests and
// zlib. None raises a script error; they answer false, null or -1.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Base64.h"
#include "base/Digest.h"
#include "buffer/IBuffer.h"
#include "code/Code_Value.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// As UsedRange makes it, offset + size does not pass the used size, so the span can be read from
// the aligned data directly.
struct Range {
    uint32_t offset;
    uint32_t size;
};

// A range of the used bytes: offset clamped to 0..u-1, a negative size
// meaning all, size clipped to what is left.
Range UsedRange(const IBuffer* buffer, int32_t offset, int32_t size)
{
    // Worked in 64 bits, so a used size of 0 does not underflow in used - 1. With 10 bytes used,
    // offset 12 and size 5 the start is 9 and the count 1: an offset past the end still yields the
    // last byte. With nothing used the result is 0, 0.
    const int64_t used = buffer->m_UsedSize;
    const int64_t start = used == 0 ? 0 : std::clamp<int64_t>(offset, 0, used - 1);
    const int64_t count = std::min<int64_t>(size < 0 ? used : size, used - start);
    return {uint32_t(start), uint32_t(std::max<int64_t>(count, 0))};
}

// Visits a range of the whole size in contiguous pieces: a wrap buffer
// treats its bytes as a ring, the others are clamped.
template <typename Visit> void ForEachPiece(const IBuffer* buffer, int32_t offset, int32_t size, Visit visit)
{
    // The callers return early on size 0, as the modulo and the clamp below need a total of at
    // least 1.
    const int64_t total = buffer->m_Size;
    int64_t count = size < 0 ? total : size;
    int64_t at;
    if (buffer->m_Type == BUFFER_WRAP) {
        // The second modulo makes a negative offset count back from the end. In a ring of 8 bytes,
        // offset -2 with size 4 starts at 6 and is visited as bytes 6 to 7, then 0 to 1. A size
        // above the total goes round again.
        at = ((offset % total) + total) % total;
    } else {
        at = std::clamp<int64_t>(offset, 0, total - 1);
        count = std::min(count, total - at);
    }
    // An empty range is still visited once, with a count of 0.
    if (count == 0) visit(buffer->m_pAlignedData, 0u);
    while (count > 0) {
        const int64_t piece = std::min(count, total - at);
        visit(buffer->m_pAlignedData + at, uint32_t(piece));
        count -= piece;
        at = 0;
    }
}

// Needs a live value in out, as its old content is released first. The 41 characters fit the
// longest digest used here, 20 bytes as 40 digits and the terminator. Each snprintf overwrites the
// terminator of the one before.
void SetHexText(RValue* out, const uint8_t* bytes, int32_t count)
{
    char text[41];
    for (int32_t i = 0; i < count; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    Value_Free(out);
    Value_InitStringCopy(out, text);
}

// One side of a copy: the offset after the clamp or wrap rules, or -1.
struct Side {
    // Kept in 64 bits so that offset + count cannot overflow while the copy is planned.
    int64_t offset;
    int64_t size;
    bool wrap;
};

// The shared rules of the copies; the count of bytes to move, or -1.
int64_t PlanCopy(Side* src, Side* dest, int64_t count)
{
    // A source offset at or past the end is refused even for a wrapping source; negative offsets
    // are reduced into the ring or clamped to 0 below.
    if (src->size <= 0 || src->offset >= src->size) return -1;
    if (count < 0) count = src->size;
    if (src->wrap) {
        if (src->offset < 0) src->offset = ((src->offset % src->size) + src->size) % src->size;
    } else {
        src->offset = std::clamp<int64_t>(src->offset, 0, src->size - 1);
        // A source that does not wrap limits the count to the bytes left, while a wrapping one
        // leaves it alone and its bytes repeat.
        count = std::min(count, src->size - src->offset);
    }
    if (dest->size <= 0) return -1;
    if (dest->wrap) {
        // Any destination offset is valid in a ring. Without wrap a negative one becomes 0, one
        // past the end fails, and the count is clipped to the room left. MoveBytes relies on this
        // clipping, as it does not check a side that has no wrap.
        dest->offset = ((dest->offset % dest->size) + dest->size) % dest->size;
    } else {
        dest->offset = std::max<int64_t>(dest->offset, 0);
        if (dest->offset >= dest->size) return -1;
        count = std::min(count, dest->size - dest->offset);
    }
    return count;
}

// Copies in pieces that stop at the end of a wrapping side; `written`
// hears of each piece's end in dest.
template <typename Written> int64_t MoveBytes(uint8_t* dest, const Side& d, const uint8_t* src, const Side& s, int64_t count, Written written)
{
    int64_t at = d.offset;
    int64_t from = s.offset;
    while (count > 0) {
        // A piece ends at whichever side ends first. Six bytes into a ring of 4 from offset 3 move
        // as 1, 4 and 1 bytes; the last piece overwrites the first byte of the second, and the
        // answer is 1.
        int64_t piece = std::min(count, d.size - at);
        piece = std::min(piece, s.size - from);
        std::memmove(dest + at, src + from, size_t(piece));
        at += piece;
        from += piece;
        count -= piece;
        // Called before the wrap to 0, so a piece that reaches the end reports the full size and
        // not 0.
        written(at);
        if (at >= d.size && d.wrap) at = 0;
        if (from >= s.size && s.wrap) from = 0;
    }
    return d.wrap ? at % d.size : at;
}

} // namespace

int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* src, int32_t srcSize, int32_t srcOffset, int32_t size, int32_t destOffset,
                              bool grow, bool destWrap, bool srcWrap)
{
    if (dest == nullptr || src == nullptr || srcSize <= 0 || srcOffset >= srcSize) return -1;
    Side s{srcOffset, srcSize, srcWrap};
    // The count is cut to what the source has before any growth, so the destination is not
    // enlarged for bytes that do not exist. From 10 bytes at offset 6 with size 20, 4 remain;
    // written at 100 they need a size of 104.
    int64_t count = size < 0 ? srcSize : size;
    if (!srcWrap) {
        s.offset = std::clamp<int64_t>(s.offset, 0, srcSize - 1);
        count = std::min<int64_t>(count, srcSize - s.offset);
    }
    if (grow && dest->m_Type == BUFFER_GROW) {
        const int64_t start = std::max<int64_t>(destOffset, 0);
        if (start + count > BUFFER_MAX_SIZE) return -1;
        if (start + count > dest->m_Size) dest->Resize(int32_t(start + count));
        // The size is tested again because Resize gives no answer of its own.
        if (start + count > dest->m_Size) return -1;
        destOffset = int32_t(start);
        destWrap = false;
    }
    Side d{destOffset, dest->m_Size, destWrap};
    count = PlanCopy(&s, &d, count);
    if (count < 0) return -1;
    // The used size is raised to the end of each piece and capped at the size; it is not lowered
    // by a copy that ends earlier.
    return int32_t(MoveBytes(dest->m_pAlignedData, d, static_cast<const uint8_t*>(src), s, count, [dest](int64_t end) {
        dest->m_UsedSize = uint32_t(std::min<int64_t>(std::max<int64_t>(dest->m_UsedSize, end), dest->m_Size));
    }));
}

int32_t Buffer_CopyMemoryWrapped(void* dest, int32_t destSize, const void* src, int32_t srcSize, int32_t srcOffset, int32_t size,
                                 int32_t destOffset, bool destWrap, bool srcWrap)
{
    if (dest == nullptr || src == nullptr) return -1;
    Side s{srcOffset, srcSize, srcWrap};
    Side d{destOffset, destSize, destWrap};
    // Plain memory has no used size and cannot grow, so the plan only clips or wraps, and the
    // callback has nothing to record.
    const int64_t count = PlanCopy(&s, &d, size);
    if (count < 0) return -1;
    return int32_t(MoveBytes(static_cast<uint8_t*>(dest), d, static_cast<const uint8_t*>(src), s, count, [](int64_t) {}));
}

void IBuffer::CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset, bool skipIfEmpty)
{
    if (dest == nullptr) return;
    // The test looks at the used bytes, while the copy below takes its range from the whole size.
    // A negative size turns into a huge unsigned number, so only the bytes left after the offset
    // decide: with 10 used and offset 10, nothing is left and the copy is skipped.
    if (skipIfEmpty && std::min<uint32_t>(uint32_t(size), m_UsedSize - std::min<uint32_t>(uint32_t(std::max(srcOffset, 0)), m_UsedSize)) == 0)
        return;
    Buffer_CopyFromMemory(dest, m_pAlignedData, int32_t(m_Size), srcOffset, size, destOffset, dest->m_Type == BUFFER_GROW || dest->m_Size == 0,
                          dest->m_Type == BUFFER_WRAP, m_Type == BUFFER_WRAP);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t valueLength, bool zeroPad)
{
    if (m_Size == 0 || type < BUFFER_U8 || type > BUFFER_TEXT) return;
    // Converted through a one-value buffer so strings and numbers share the image rules.
    IBuffer image(16, BUFFER_GROW, 1);
    if (image.Write(type, value) != 0) return;
    // The used size of the one-value buffer is the number of bytes the value takes once written.
    int64_t length = image.m_UsedSize;
    const int64_t total = m_Size;
    int64_t count = size < 0 ? total : size;
    int64_t at = offset;
    const bool wrap = m_Type == BUFFER_WRAP;
    if (wrap) {
        // In a wrap buffer the count is not clipped, so a size above the total overwrites earlier
        // bytes on the next round. Elsewhere an offset outside the buffer ends the fill, where the
        // copies would clamp a negative one.
        at = ((at % total) + total) % total;
    } else {
        if (at < 0 || at >= total) return;
        count = std::min(count, total - at);
    }
    if (length == 0) return;
    int64_t stride = m_Alignment;
    int64_t next = at;
    // With a valueLength, values start right at the offset, one every valueLength bytes, and
    // longer ones are cut to it. Without one, each value starts at a multiple of the alignment: at
    // alignment 4 and offset 2, single bytes go to 4, 8, 12 and so on.
    if (valueLength > 0) {
        length = std::min<int64_t>(length, valueLength);
        stride = valueLength;
    } else {
        next = (at + stride - 1) / stride * stride;
    }
    const int64_t end = at + count;
    // Positions run on past the end of a ring and are reduced only here, which keeps the loops
    // below free of wrap cases. Once a position passes the end, the used size becomes the full
    // size.
    auto put = [&](int64_t position, uint8_t byte) {
        m_pAlignedData[wrap ? position % total : position] = byte;
        RaiseUsedSize(uint64_t(wrap ? std::min(position + 1, total) : position + 1));
    };
    // Without zeroPad the skipped bytes keep their old content, here and between values.
    for (int64_t p = at; p < next && p < end; ++p) {
        if (zeroPad) put(p, 0);
    }
    // A value is written only if all of it fits. Four-byte values over 10 bytes at alignment 1 go
    // to 0 and 4; bytes 8 and 9 stay as they were, even with zeroPad.
    for (int64_t p = next; end - p >= length; p = next) {
        for (int64_t i = 0; i < length; ++i) put(p + i, image.m_pAlignedData[i]);
        next = valueLength > 0 ? p + stride : (p + length + stride - 1) / stride * stride;
        for (int64_t q = p + length; q < next && q < end; ++q) {
            if (zeroPad) put(q, 0);
        }
    }
}

bool IBuffer::Save(const char* name, int32_t offset, int32_t size)
{
    const Range range = UsedRange(this, offset, size);
    return LoadSave_WriteSaveFile(name, m_pAlignedData + range.offset, int64_t(range.size));
}

bool IBuffer::Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset)
{
    // Web addresses are refused here before any file lookup.
    if (name == nullptr || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
    int32_t length = 0;
    // A save file hides a bundle file of the same name; the bundle is tried when there is no save
    // file or reading it gave nothing.
    uint8_t* data = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &length) : nullptr;
    if (data == nullptr && LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &length);
    if (data == nullptr) return false;
    // A source offset past the end of the file copies nothing, yet the answer is still true: it
    // tells that the file was read, not that bytes were stored.
    if (length > 0 && srcOffset < length) {
        const int64_t from = std::max(srcOffset, 0);
        int64_t count = size < 0 ? length : size;
        count = std::min<int64_t>(count, length - from);
        const int64_t to = std::max(destOffset, 0);
        // Only a grow buffer is enlarged, before the plan is made; in other types PlanCopy clips
        // to the room there is.
        if (m_Type == BUFFER_GROW && to + count > m_Size && to + count <= BUFFER_MAX_SIZE) Resize(int32_t(to + count));
        if (m_Size > 0) {
            Side s{from, length, false};
            Side d{to, m_Size, m_Type == BUFFER_WRAP};
            count = PlanCopy(&s, &d, count);
            if (count > 0) MoveBytes(m_pAlignedData, d, data, s, count, [this](int64_t end) { RaiseUsedSize(uint64_t(end)); });
        }
    }
    MemoryManager_Free(data);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size)
{
    const Range range = UsedRange(this, offset, size);
    // Four characters for every three bytes begun, plus the terminator: 10 bytes give 4 * 4 + 1 =
    // 17.
    const int64_t length = 4 * ((int64_t(range.size) + 2) / 3) + 1;
    char* text = static_cast<char*>(MEM_ALLOC(size_t(length)));
    // Gives an empty text when the range is empty and the encoder is not called.
    text[0] = '\0';
    if (range.size > 0) Base64_Encode(m_pAlignedData + range.offset, int32_t(range.size), text, int32_t(length));
    Value_Free(out);
    Value_InitStringCopy(out, text);
    MemoryManager_Free(text);
}

bool IBuffer::Base64Decode(const char* text, int32_t destOffset, int32_t size)
{
    if (text == nullptr) return false;
    const int32_t length = Base64_DecodedLength(text);
    if (length <= 0) return false;
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size_t(length)));
    Base64_Decode(text, length, bytes, false);
    // The size limits how many decoded bytes are stored, a negative one meaning all. The result of
    // the copy does not affect the answer.
    Buffer_CopyFromMemory(this, bytes, length, 0, size, destOffset, m_Type == BUFFER_GROW || m_Size == 0, m_Type == BUFFER_WRAP, false);
    MemoryManager_Free(bytes);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size)
{
    // An empty buffer leaves out as it was. The digests and the CRC run over the whole size,
    // including bytes not yet used, unlike Save, Base64Encode and Compress, which stop at the used
    // size.
    if (m_Size == 0) return;
    Md5Context context;
    Md5_Init(&context);
    ForEachPiece(this, offset, size, [&](const uint8_t* bytes, uint32_t count) { Md5_Update(&context, bytes, count); });
    Md5_Final(&context);
    SetHexText(out, context.digest, 16);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size)
{
    if (m_Size == 0) return;
    Sha1Context context;
    Sha1_Init(&context);
    ForEachPiece(this, offset, size, [&](const uint8_t* bytes, uint32_t count) { Sha1_Update(&context, bytes, count); });
    Sha1_Final(&context);
    uint8_t digest[20];
    for (int32_t i = 0; i < 5; ++i) {
        // Each hash word is laid out with its highest byte first, whatever the machine's byte
        // order: 0x01020304 becomes 01 02 03 04.
        for (int32_t b = 0; b < 4; ++b) digest[4 * i + b] = uint8_t(context.hash[i] >> (24 - 8 * b));
    }
    SetHexText(out, digest, 20);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size)
{
    if (m_Size == 0) return;
    // The engine's CRC is zlib's without the final inversion; zlib's running
    // value is the inverted register, so each piece continues from it.
    uLong running = 0;
    ForEachPiece(this, offset, size, [&](const uint8_t* bytes, uint32_t count) { running = crc32(running, bytes, count); });
    Value_Free(out);
    // uLong can be 64 bits wide, so the inverted value is cut to 32 bits before it becomes a real,
    // which holds it exactly. An empty range gives 4294967295.
    Value_InitReal(out, double(uint32_t(~running)));
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outSize)
{
    const Range range = UsedRange(this, offset, size);
    if (range.size == 0) return nullptr;
    // The engine's usual room (size + 1% + 12), widened to zlib's own bound so
    // incompressible input fits.
    uLongf room = std::max<uLong>(range.size + range.size / 100 + 12, compressBound(range.size));
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(room));
    // On success compress2 replaces room with the real compressed length, which the reallocation
    // below shrinks the block to.
    if (compress2(block, &room, m_pAlignedData + range.offset, range.size, Z_DEFAULT_COMPRESSION) != Z_OK) {
        MemoryManager_Free(block);
        return nullptr;
    }
    *outSize = int32_t(room);
    return static_cast<uint8_t*>(MEM_REALLOC(block, room));
}

uint8_t* IBuffer::Decompress(int32_t* outSize)
{
    *outSize = 0;
    // Input is the used bytes from the start of the buffer; the position plays no part.
    if (m_pAlignedData == nullptr || m_UsedSize == 0) return nullptr;
    z_stream stream{};
    if (const int error = inflateInit(&stream); error != Z_OK) {
        g_DummyConsole.Output("inflateInit failed with error:%d\n", error);
        return nullptr;
    }
    // The first guess and each growth step are twice the input, at least 8192: 100 bytes used give
    // 8192, 10000 give 20000.
    const int64_t chunk = std::max<int64_t>(8192, 2 * int64_t(m_UsedSize));
    int64_t capacity = chunk;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
    stream.next_in = m_pAlignedData;
    stream.avail_in = m_UsedSize;
    int result = Z_OK;
    // Z_OK means more may follow. Input that stops short ends the loop too, as inflate answers
    // Z_BUF_ERROR once it can make no progress.
    while (result == Z_OK) {
        if (int64_t(stream.total_out) == capacity) {
            // Output beyond an int32 length cannot become a buffer.
            if (capacity + chunk > BUFFER_MAX_SIZE) {
                result = Z_BUF_ERROR;
                break;
            }
            capacity += chunk;
            block = static_cast<uint8_t*>(MEM_REALLOC(block, size_t(capacity)));
        }
        // Set anew on each round, since the reallocation may have moved the block.
        stream.next_out = block + stream.total_out;
        stream.avail_out = uInt(capacity - int64_t(stream.total_out));
        result = inflate(&stream, Z_NO_FLUSH);
    }
    // Partial output is discarded: only a stream that reached its end gives a block to the caller.
    if (result != Z_STREAM_END) {
        g_DummyConsole.Output("inflate failed with error:%d %s\n", result, stream.msg != nullptr ? stream.msg : "");
        inflateEnd(&stream);
        MemoryManager_Free(block);
        return nullptr;
    }
    *outSize = int32_t(stream.total_out);
    inflateEnd(&stream);
    return block;
}
