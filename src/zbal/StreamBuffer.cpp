/*
 * Sets up a decode target over a caller's memory block and translates a sample layout into the
 * format code stored with it.
 */
#include "zbal/StreamBuffer.h"

#include "zbal/ZBAL_Platform.h"

void StreamBuffer::Init(uint8_t* block, uint64_t bytes, int32_t bufferId)
{
    // The block is only borrowed, and format stays -1 until SetFormat finds a code.
    data = block;
    capacity = bytes;
    used = 0;
    markers.clear();
    alBufferId = bufferId;
    sampleRate = 0;
    format = -1;
}

namespace {

int32_t LayoutFormat(int32_t channels, int32_t bytesPerSample)
{
    // Widths 1, 2, 4 and 8 pick columns 0 to 3: six channels of 2 bytes give 0x120B, while four
    // channels of 8 bytes have no code and give -1.
    const int32_t column = bytesPerSample == 1 ? 0 : bytesPerSample == 2 ? 1 : bytesPerSample == 4 ? 2 : bytesPerSample == 8 ? 3 : -1;
    if (column < 0) return -1;
    struct Row {
        int32_t channels;
        int32_t codes[4];
    };
    static constexpr Row kRows[] = {
        {1, {0x1100, 0x1101, 0x10010, 0x10012}}, {2, {0x1102, 0x1103, 0x10011, 0x10013}}, {4, {0x1204, 0x1205, 0x1206, -1}},
        {6, {0x120A, 0x120B, 0x120C, -1}},       {7, {0x120D, 0x120E, 0x120F, -1}},       {8, {0x1210, 0x1211, 0x1212, -1}},
    };
    for (const Row& row : kRows)
        if (row.channels == channels) return row.codes[column];
    return -1;
}

} // namespace

void StreamBuffer::SetFormat(int32_t rate, int32_t channels, int32_t bytesPerSample)
{
    sampleRate = rate;
    format = LayoutFormat(channels, bytesPerSample);
    if (format == -1) ZBAL_Log(2, "Error: Failed to set buffer format\n");
}
