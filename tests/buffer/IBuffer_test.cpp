// Typed access, bulk operations and digests of the binary buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "platform/MemoryManager.h"

namespace {

RValue Real(double x)
{
    RValue v;
    Value_InitReal(&v, x);
    return v;
}

// Each typed write in these tests starts from a real, so the conversion to the stored type is left
// to Write, whose status is returned.
int32_t WriteReal(IBuffer& buffer, int32_t type, double x)
{
    RValue v = Real(x);
    return buffer.Write(type, &v);
}

// Copies all m_Size bytes, whatever the position or the used size.
std::vector<uint8_t> Bytes(const IBuffer& buffer) { return {buffer.m_pAlignedData, buffer.m_pAlignedData + buffer.m_Size}; }

// Four kinds of end are tried. The fixed buffer is full after the S32, so the U8 is refused and
// the position stays at 4.
TEST(BinaryBuffer, TypedWritesGrowFailOrWrapAtTheEnd)
{
    IBuffer fixed(4, BUFFER_FIXED, 1);
    EXPECT_EQ(WriteReal(fixed, BUFFER_S32, 0), BUFFER_OK);
    EXPECT_EQ(WriteReal(fixed, BUFFER_U8, 1), BUFFER_NO_ROOM);
    EXPECT_EQ(fixed.m_Position, 4u);

    // One byte in an empty buffer makes the size 4. The eight bytes of the F64 then do not fit,
    // the size ends at 16, and the byte written first must survive the move.
    IBuffer grow(0, BUFFER_GROW, 1);
    EXPECT_EQ(WriteReal(grow, BUFFER_U8, 7), BUFFER_OK);
    EXPECT_EQ(grow.m_Size, 4u);
    grow.Seek(0, 5);
    EXPECT_EQ(WriteReal(grow, BUFFER_F64, 1), BUFFER_OK);
    EXPECT_EQ(grow.m_Size, 16u);
    EXPECT_EQ(grow.m_pAlignedData[0], 7);

    // After the U8 the position is 1, so the S32 moves up to 8 and ends at 12. The skipped bytes
    // count as used and read as zero.
    IBuffer aligned(16, BUFFER_FIXED, 8);
    WriteReal(aligned, BUFFER_U8, 1);
    WriteReal(aligned, BUFFER_S32, -1);
    EXPECT_EQ(aligned.m_UsedSize, 12u);
    EXPECT_EQ(aligned.m_pAlignedData[8], 0xFF);
    EXPECT_EQ(aligned.m_pAlignedData[4], 0);

    // The S32 starts at 8 and splits: its two low bytes go to 8 and 9, the others to 0 and 1,
    // leaving the position at 2. In the unbroken stream that is offset 12, a multiple of 4, which
    // is why the next byte lands at 2 without padding.
    IBuffer wrap(10, BUFFER_WRAP, 4);
    wrap.Seek(0, 8);
    EXPECT_EQ(WriteReal(wrap, BUFFER_S32, double(0x04030201)), BUFFER_OK);
    EXPECT_EQ(wrap.m_Position, 2u);
    EXPECT_EQ(wrap.m_UsedSize, 10u);
    const std::vector<uint8_t> bytes = Bytes(wrap);
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 2);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 4);
    // The stream continues as if the buffer were repeated: offset 2 is aligned now.
    WriteReal(wrap, BUFFER_U8, 9);
    EXPECT_EQ(wrap.m_pAlignedData[2], 9);
}

TEST(BinaryBuffer, ReadsOutsideGiveMinusThreeAndKeepThePosition)
{
    // Four bytes from 8 would end at 12 in a buffer of 10. The old value 5 is replaced by -3, so a
    // script sees the failure in the value as well as in the status.
    IBuffer fixed(10, BUFFER_FIXED, 1);
    fixed.Seek(0, 8);
    RValue out = Real(5);
    EXPECT_EQ(fixed.Read(BUFFER_S32, &out), BUFFER_BAD_TYPE);
    EXPECT_EQ(out.real, -3);
    EXPECT_EQ(fixed.m_Position, 8u);

    // With no terminator in the buffer the string ends at the buffer's end: bytes 7, 8 and 9 give
    // "aaa". The position still counts a terminator, so it becomes 11, one past the size.
    std::memset(fixed.m_pAlignedData, 'a', 10);
    fixed.Seek(0, 7);
    EXPECT_EQ(fixed.Read(BUFFER_STRING, &out), BUFFER_OK);
    EXPECT_STREQ(Value_GetStringText(&out), "aaa");
    EXPECT_EQ(fixed.m_Position, 11u);
    Value_Free(&out);
}

// A read first moves to the alignment as a write does, and a wrapping
// buffer reads on from its start; the bytes hold 1, 2, 3, ...
TEST(BinaryBuffer, ReadsAlignAndWrapAsTheStreamDoes)
{
    // The last row starts at 9 with alignment 4: it moves to 12, which wraps to 2, reads the value
    // 3 and stops at 3. The U16 row at 9 takes 10 from the last byte and 1 from byte 0, giving 10
    // + 256. In the row that fails, 9 is aligned to 16, the end, and the position keeps that move
    // although nothing is read.
    struct Case {
        int32_t kind, size, alignment;
        uint32_t from;
        int32_t type;
        int32_t status;
        double read; // -3 for outside
        uint32_t to;
    };
    const Case cases[] = {
        {BUFFER_FIXED, 16, 1, 3, BUFFER_U8, BUFFER_OK, 4, 4},          {BUFFER_FIXED, 16, 4, 1, BUFFER_U8, BUFFER_OK, 5, 5},
        {BUFFER_FIXED, 16, 8, 9, BUFFER_U8, BUFFER_BAD_TYPE, -3, 16},  {BUFFER_GROW, 8, 2, 3, BUFFER_U8, BUFFER_OK, 5, 5},
        {BUFFER_WRAP, 10, 1, 10, BUFFER_U8, BUFFER_OK, 1, 1},          {BUFFER_WRAP, 10, 1, 9, BUFFER_U16, BUFFER_OK, 10 + 256, 1},
        {BUFFER_WRAP, 10, 4, 9, BUFFER_U8, BUFFER_OK, 3, 3},
    };
    for (const Case& c : cases) {
        IBuffer buffer(c.size, c.kind, c.alignment);
        for (int32_t i = 0; i < c.size; ++i) buffer.m_pAlignedData[i] = uint8_t(i + 1);
        buffer.m_Position = c.from;
        RValue out = Real(7);
        EXPECT_EQ(buffer.Read(c.type, &out), c.status) << c.kind << " " << c.alignment << " " << c.from;
        // A successful byte or word read gives an int32, a failed one the real -3, so the kind
        // decides which member of the value is compared.
        EXPECT_EQ(Value_Kind(&out) == VALUE_INT32 ? double(out.i32) : out.real, c.read) << c.kind << " " << c.alignment << " " << c.from;
        EXPECT_EQ(buffer.m_Position, c.to) << c.kind << " " << c.alignment << " " << c.from;
    }
}

// The in-place byte read takes only what the general read would answer with
// an unsigned byte, and then answers the same, kind and position included;
// every other case (another type, an alignment, a wrap, the fast kind, the
// end) is left to the general read. The bytes hold 1, 2, 3, ...
TEST(BinaryBuffer, ByteReadsInPlaceAnswerAsTheGeneralRead)
{
    // inPlace says whether the shortcut should take the read. The rows at 8 and 20 lie at and
    // beyond the end of the eight bytes.
    struct Case {
        int32_t kind, alignment;
        uint32_t from;
        int32_t type;
        bool inPlace;
    };
    const Case cases[] = {
        {BUFFER_FIXED, 1, 0, BUFFER_U8, true},   {BUFFER_GROW, 1, 7, BUFFER_U8, true},    {BUFFER_VBUFFER, 1, 3, BUFFER_U8, true},
        {BUFFER_FIXED, 1, 8, BUFFER_U8, false},  {BUFFER_FIXED, 1, 20, BUFFER_U8, false}, {BUFFER_FIXED, 4, 1, BUFFER_U8, false},
        {BUFFER_WRAP, 1, 2, BUFFER_U8, false},   {BUFFER_FAST, 1, 2, BUFFER_U8, false},   {BUFFER_FIXED, 1, 2, BUFFER_S8, false},
        {BUFFER_FIXED, 1, 2, BUFFER_BOOL, false}, {BUFFER_FIXED, 1, 2, BUFFER_U16, false},
    };
    for (const Case& c : cases) {
        const auto made = [&c] {
            // The fast kind has a class of its own, so it cannot be made through the plain
            // constructor here.
            IBuffer* buffer = c.kind == BUFFER_FAST ? new Buffer_Fast(8, c.alignment) : new IBuffer(8, c.kind, c.alignment);
            for (uint8_t i = 0; i < 8; ++i) buffer->m_pAlignedData[i] = uint8_t(i + 1);
            buffer->m_Position = c.from;
            return buffer;
        };
        // Both reads move the position, so each gets its own buffer with the same bytes and start.
        IBuffer* fast = made();
        IBuffer* general = made();
        RValue inPlace = Real(0), read = Real(0);
        ASSERT_EQ(fast->ReadByteInPlace(c.type, &inPlace), c.inPlace) << c.kind << " " << c.alignment << " " << c.from << " " << c.type;
        if (c.inPlace) {
            EXPECT_EQ(general->Read(c.type, &read), BUFFER_OK);
            EXPECT_EQ(inPlace.kind, read.kind) << c.kind << " " << c.from;
            EXPECT_EQ(inPlace.payload, read.payload) << c.kind << " " << c.from;
            EXPECT_EQ(inPlace.flags, read.flags) << c.kind << " " << c.from;
            EXPECT_EQ(fast->m_Position, general->m_Position) << c.kind << " " << c.from;
        } else {
            // A refused shortcut has to leave the output and the position untouched, because the
            // general read then starts from that same state.
            EXPECT_EQ(inPlace.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(inPlace.real, 0);
            EXPECT_EQ(fast->m_Position, c.from);
        }
        delete fast;
        delete general;
    }
}

// Integers keep their low bits: 300 as U8 is 300 - 256 = 44, and 255 as S8 is -1. A U32 reads back
// as int64, since 4e9 is beyond the int32 range, while the narrower integers and the bool come
// back as int32. The bool stores 3 as 1.
TEST(BinaryBuffer, ValuesReadBackWithTheirKinds)
{
    struct Case {
        int32_t type;
        double written;
        uint32_t kind;
        double read;
    };
    const Case cases[] = {
        {BUFFER_U8, 300, VALUE_INT32, 44},   {BUFFER_S8, 255, VALUE_INT32, -1},     {BUFFER_U16, 65537, VALUE_INT32, 1},
        {BUFFER_S16, 65535, VALUE_INT32, -1}, {BUFFER_U32, 4e9, VALUE_INT64, 4e9},  {BUFFER_F16, 0.5, VALUE_REAL, 0.5},
        {BUFFER_BOOL, 3, VALUE_INT32, 1},     {BUFFER_F32, 0.25, VALUE_REAL, 0.25}, {BUFFER_U64, 1e12, VALUE_INT64, 1e12},
    };
    for (const Case& c : cases) {
        IBuffer buffer(0, BUFFER_GROW, 1);
        ASSERT_EQ(WriteReal(buffer, c.type, c.written), BUFFER_OK) << c.type;
        buffer.Seek(0, 0);
        RValue out = Real(0);
        ASSERT_EQ(buffer.Read(c.type, &out), BUFFER_OK) << c.type;
        EXPECT_EQ(Value_Kind(&out), c.kind) << c.type;
        const double value = c.kind == VALUE_INT32 ? out.i32 : c.kind == VALUE_INT64 ? double(out.i64) : out.real;
        EXPECT_EQ(value, c.read) << c.type;
    }
}

// 1.00048828125 is 1 + 2^-11, halfway between the halves 0x3C00 and 0x3C01, and goes to the
// larger. 65520 is halfway between 65504, the largest finite half, and 65536, so it becomes
// infinity. 1e-14 is too small and becomes a zero that keeps its sign, while 2^-24 is the smallest
// half above zero.
TEST(BinaryBuffer, HalfFloatsRoundTiesAwayAndSaturate)
{
    struct Case {
        double value;
        uint16_t half;
    };
    const Case cases[] = {{1.00048828125, 0x3C01}, {65520, 0x7C00}, {1e-14, 0x0000}, {-1e-14, 0x8000},
                          {65504, 0x7BFF},         {-2, 0xC000},    {0x1p-24, 0x0001}, {NAN, 0x7E00}};
    for (const Case& c : cases) EXPECT_EQ(Half_FromDouble(c.value), c.half) << c.value;
    EXPECT_EQ(Half_ToFloat(0x3C01), 1.0009765625f);
}

TEST(BinaryBuffer, PeekPokeAndSeekEdges)
{
    IBuffer buffer(4, BUFFER_FIXED, 1);
    RValue out = Real(9);
    // A U16 at 3 would need byte 4 of a four-byte buffer. Peek then leaves the output as it was,
    // unlike Read, which stores -3.
    buffer.Peek(3, BUFFER_U16, &out);
    EXPECT_EQ(out.real, 9);
    RValue one = Real(1);
    buffer.Poke(3, BUFFER_U16, &one);
    EXPECT_EQ(buffer.m_UsedSize, 0u);
    // At offset 2 the value fits exactly. The poke raises the used size to 4 but does not move the
    // position.
    buffer.Poke(2, BUFFER_U16, &one);
    EXPECT_EQ(buffer.m_UsedSize, 4u);
    EXPECT_EQ(buffer.m_Position, 0u);
    // Seeks do not go below the start. Mode 1 counts from the current position, so 1 - 3 is held
    // at 0, and mode 2 with 100 also ends at 0 in four bytes.
    EXPECT_EQ(buffer.Seek(2, 100), 0);
    buffer.Seek(0, 1);
    EXPECT_EQ(buffer.Seek(1, -3), 0);

    // The fast kind reports differently: it refuses S8 outright, and a read at its end gives
    // BUFFER_NO_ROOM where the general read gives BUFFER_BAD_TYPE.
    Buffer_Fast fast(2, 1);
    EXPECT_EQ(WriteReal(fast, BUFFER_S8, 1), BUFFER_UNSUPPORTED);
    fast.Seek(0, 2);
    EXPECT_EQ(fast.Read(BUFFER_U8, &out), BUFFER_NO_ROOM);
}

TEST(BinaryBuffer, ShrinkingPastThePositionResetsIt)
{
    // Twelve bytes are written, so the position is 12. After the resize to 6 the position returns
    // to 0 and is not held at the new end, whereas the used size is cut to 6. The bytes below 6
    // are kept.
    IBuffer buffer(16, BUFFER_GROW, 1);
    for (int i = 0; i < 12; ++i) WriteReal(buffer, BUFFER_U8, i);
    buffer.Resize(6);
    EXPECT_EQ(buffer.m_Position, 0u);
    EXPECT_EQ(buffer.m_UsedSize, 6u);
    EXPECT_EQ(buffer.m_pAlignedData[5], 5);
}

TEST(BinaryBuffer, BlockCopiesWrapOrClip)
{
    // From 3 the block puts x in the last byte and y and z in bytes 0 and 1. The used size covers
    // the whole ring because its last byte was written. The read from 3 follows the same path.
    IBuffer ring(4, BUFFER_WRAP, 1);
    ring.Seek(0, 3);
    EXPECT_EQ(ring.WriteBlock("xyz", 1, 3), 3);
    EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{'y', 'z', 0, 'x'}));
    EXPECT_EQ(ring.m_Position, 2u);
    EXPECT_EQ(ring.m_UsedSize, 4u);
    char back[3] = {};
    ring.Seek(0, 3);
    EXPECT_EQ(ring.ReadBlock(back, 1, 3), 3);
    EXPECT_EQ(std::string(back, 3), "xyz");

    // Only two of the three bytes fit, and the return value tells the caller so. The position is
    // then at the end, which makes the following read return 0.
    IBuffer fixed(4, BUFFER_FIXED, 1);
    fixed.Seek(0, 2);
    EXPECT_EQ(fixed.WriteBlock("xyz", 1, 3), 2);
    EXPECT_EQ(fixed.ReadBlock(back, 1, 3), 0);
}

TEST(BufferBulk, FillPadsToTheAlignment)
{
    IBuffer buffer(10, BUFFER_FIXED, 4);
    std::memset(buffer.m_pAlignedData, 0xEE, 10);
    RValue value = Real(0x0102);
    // Each S16 takes a slot of four bytes, its padding written as zero. Slots start at 0, 4 and 8,
    // but a value at 8 would end at 10, past the nine bytes asked for, so bytes 8 and 9 keep 0xEE.
    // With ten bytes the third value fits.
    buffer.Fill(0, 9, BUFFER_S16, &value, -1, true);
    const std::vector<uint8_t> expected = {2, 1, 0, 0, 2, 1, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(Bytes(buffer), expected);
    buffer.Fill(0, 10, BUFFER_S16, &value, -1, true);
    EXPECT_EQ(buffer.m_pAlignedData[8], 2);
}

TEST(BufferBulk, CopiesWrapAndClamp)
{
    IBuffer ring(8, BUFFER_WRAP, 1);
    for (int i = 0; i < 8; ++i) WriteReal(ring, BUFFER_U8, i);
    IBuffer fixed(4, BUFFER_FIXED, 1);
    ring.CopyTo(6, 4, &fixed, 0, true);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{6, 7, 0, 1}));

    IBuffer small(3, BUFFER_FIXED, 1);
    // The result is the destination offset where the copy ended, not a byte count: two bytes fit
    // from offset 1, so it is 3. An offset equal to the size is refused with -1.
    EXPECT_EQ(Buffer_CopyFromMemory(&small, ring.m_pAlignedData, 8, 2, 10, 1, false, false, false), 3);
    EXPECT_EQ(Bytes(small), (std::vector<uint8_t>{0, 2, 3}));
    EXPECT_EQ(Buffer_CopyFromMemory(&small, ring.m_pAlignedData, 8, 0, 1, 3, false, false, false), -1);
    // The growing destination is enlarged to just what the copy needs, 4 + 8 = 12.
    IBuffer grow(0, BUFFER_GROW, 1);
    EXPECT_EQ(Buffer_CopyFromMemory(&grow, ring.m_pAlignedData, 8, 0, 8, 4, true, false, false), 12);
    EXPECT_EQ(grow.m_Size, 12u);
}

// The raw-block copy keeps the buffer copy's source and destination rules:
// a wrapping side is a ring, a clamped source is cut at its end, and a
// destination offset at or past the end refuses the copy.
TEST(BufferBulk, RawBlockCopiesWrapOrClampEachSide)
{
    // end is the destination offset after the last byte, or -1 for a refused copy. Four bytes to
    // offset 4 of a wrapping six-byte destination fill 4, 5, 0 and 1 and end at 2. One byte to
    // offset -1 fills byte 5, so its end wraps to 0. A source offset equal to the source size is
    // refused even when the source wraps, though a copy that starts inside may run past that end.
    const uint8_t source[4] = {1, 2, 3, 4};
    const struct {
        const char* what;
        int32_t srcOffset, size, destOffset;
        bool destWrap, srcWrap;
        int32_t end;
        std::vector<uint8_t> dest;
    } cases[] = {
        {"plain", 0, 4, 1, false, false, 5, {0, 1, 2, 3, 4, 0}},
        {"a negative size is the whole source", 2, -1, 0, false, false, 2, {3, 4, 0, 0, 0, 0}},
        {"clipped at the destination's end", 0, 4, 4, false, false, 6, {0, 0, 0, 0, 1, 2}},
        {"a negative destination offset is clamped", 0, 2, -3, false, false, 2, {1, 2, 0, 0, 0, 0}},
        {"a destination offset at the end", 0, 4, 6, false, false, -1, {0, 0, 0, 0, 0, 0}},
        {"a wrapping destination", 0, 4, 4, true, false, 2, {3, 4, 0, 0, 1, 2}},
        {"a wrapping destination, negative offset", 0, 1, -1, true, false, 0, {0, 0, 0, 0, 0, 1}},
        {"a wrapping source past its end", 3, 3, 0, false, true, 3, {4, 1, 2, 0, 0, 0}},
        {"a wrapping source, negative offset", -1, 2, 0, false, true, 2, {4, 1, 0, 0, 0, 0}},
        {"a source offset at its end", 4, 1, 0, false, true, -1, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // A zeroed destination for each row, so bytes the copy should not touch must still be 0.
        std::vector<uint8_t> dest(6, 0);
        EXPECT_EQ(Buffer_CopyMemoryWrapped(dest.data(), 6, source, 4, c.srcOffset, c.size, c.destOffset, c.destWrap, c.srcWrap), c.end) << c.what;
        EXPECT_EQ(dest, c.dest) << c.what;
    }
    uint8_t one = 0;
    EXPECT_EQ(Buffer_CopyMemoryWrapped(&one, 0, source, 4, 0, 1, 0, false, false), -1) << "an empty destination";
    EXPECT_EQ(Buffer_CopyMemoryWrapped(nullptr, 6, source, 4, 0, 1, 0, false, false), -1) << "no destination";
}

TEST(BufferBulk, DigestsOverTheWholeSize)
{
    IBuffer buffer(3, BUFFER_FIXED, 1);
    // memcpy does not change m_UsedSize, which shows that the length -1 below goes by m_Size.
    std::memcpy(buffer.m_pAlignedData, "abc", 3);
    RValue out = Real(0);
    buffer.CRC32(&out, 0, -1);
    // This is the bitwise complement of the common CRC-32 of "abc": 4294967295 - 891568578. The
    // digest has to stay in this form, as stored values may be compared with it.
    EXPECT_EQ(out.real, 3403398717.0);
    // A length of 0 means no bytes, giving the MD5 of empty input. Only -1 stands for the whole
    // size here.
    buffer.MD5(&out, 0, 0);
    EXPECT_STREQ(Value_GetStringText(&out), "d41d8cd98f00b204e9800998ecf8427e");
    buffer.SHA1(&out, 0, -1);
    EXPECT_STREQ(Value_GetStringText(&out), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A wrap buffer's range continues from byte 0: "bca".
    IBuffer ring(3, BUFFER_WRAP, 1);
    std::memcpy(ring.m_pAlignedData, "cab", 3);
    // Offset 1 of "cab" gives a and b, then c from byte 0, so the digest must equal that of a
    // plain "abc".
    ring.MD5(&out, 1, 3);
    IBuffer plain(3, BUFFER_FIXED, 1);
    std::memcpy(plain.m_pAlignedData, "abc", 3);
    RValue expected = Real(0);
    plain.MD5(&expected, 0, 3);
    EXPECT_STREQ(Value_GetStringText(&out), Value_GetStringText(&expected));
    Value_Free(&out);
    Value_Free(&expected);
}

TEST(BufferBulk, CompressionRoundTripsAndRefusesOtherData)
{
    IBuffer buffer(0, BUFFER_GROW, 1);
    for (int i = 0; i < 1000; ++i) WriteReal(buffer, BUFFER_U8, i % 7);
    int32_t length = 0;
    uint8_t* packed = buffer.Compress(0, -1, &length);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(length, 1000);
    // The packed block is handed to this buffer and not freed by the test, whereas the unpacked
    // block belongs to the caller and is freed below.
    IBuffer compressed(packed, length, BUFFER_FIXED, 1, true);
    compressed.m_UsedSize = uint32_t(length);
    int32_t unpackedLength = 0;
    uint8_t* unpacked = compressed.Decompress(&unpackedLength);
    ASSERT_EQ(unpackedLength, 1000);
    EXPECT_EQ(std::memcmp(unpacked, buffer.m_pAlignedData, 1000), 0);
    MemoryManager_Free(unpacked);

    IBuffer noise(4, BUFFER_FIXED, 1);
    std::memcpy(noise.m_pAlignedData, "nope", 4);
    // The bytes came in by memcpy, so the used size is set by hand; otherwise the buffer would
    // count as empty and the refusal would prove nothing about the data.
    noise.m_UsedSize = 4;
    EXPECT_EQ(noise.Decompress(&unpackedLength), nullptr);
    // The length still held 1000 from the first half, so this shows that a refusal resets it.
    EXPECT_EQ(unpackedLength, 0);
}

TEST(BufferBulk, Base64OfTheUsedBytes)
{
    IBuffer buffer(8, BUFFER_FIXED, 1);
    RValue out = Real(0);
    // The length -1 follows the used size here, unlike the digests: eight bytes exist but none are
    // used, so the text is empty.
    buffer.Base64Encode(&out, 0, -1);
    EXPECT_STREQ(Value_GetStringText(&out), "");
    std::memcpy(buffer.m_pAlignedData, "abc", 3);
    buffer.m_UsedSize = 3;
    buffer.Base64Encode(&out, 0, -1);
    EXPECT_STREQ(Value_GetStringText(&out), "YWJj");
    // A default-made buffer has no room prepared, so decoding has to provide the storage itself as
    // well as the used size.
    IBuffer decoded;
    EXPECT_TRUE(decoded.Base64Decode("YWJj", 0, -1));
    EXPECT_EQ(decoded.m_UsedSize, 3u);
    EXPECT_EQ(std::memcmp(decoded.m_pAlignedData, "abc", 3), 0);
    Value_Free(&out);
}

} // namespace
