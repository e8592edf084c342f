/*
 * Keeps an open file wholly in memory: opening loads the bytes into a grow buffer, reads, writes
 * and seeks work at that buffer's position, and closing saves the bytes when the mode allowed
 * writing. Nothing reaches the disk before LoadSave_fclose, which also frees the handle, so each
 * handle needs exactly one close. Apart from the open and close calls, the functions use the
 * handle unchecked and must not get null.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "buffer/IBuffer.h"
#include "io/LoadSave.h"
#include "platform/MemoryManager.h"

namespace {

// Tries the save area only when the bundle gives null; the caller frees the block.
uint8_t* ReadForOpen(const char* path, int32_t* length)
{
    uint8_t* data = LoadSave_ReadBundleFile(path, length);
    return data != nullptr ? data : LoadSave_ReadSaveFile(path, length);
}

LoadSaveFile* NewFile(IBuffer* buffer)
{
    auto* file = static_cast<LoadSaveFile*>(MEM_ALLOC(sizeof(LoadSaveFile)));
    *file = {buffer, false, nullptr, 0};
    return file;
}

// Looks without moving. Bytes come out as 0 to 255, so -1 can only mean the end.
int32_t NextByte(const LoadSaveFile* file)
{
    const IBuffer* b = file->buffer;
    return b->m_Position < b->m_UsedSize ? b->m_pAlignedData[b->m_Position] : -1;
}

} // namespace

LoadSaveFile* LoadSave_fopen(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool read = std::strchr(mode, 'r') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    // "r+" loads the old bytes and is written back, while "w+" has neither 'r' nor 'a' and so
    // starts empty.
    const bool write = std::strchr(mode, 'w') != nullptr || append || std::strchr(mode, '+') != nullptr;
    LoadSaveFile* file = nullptr;
    if (read || append) {
        int32_t length = 0;
        if (uint8_t* data = ReadForOpen(path, &length)) {
            file = LoadSave_fopenMemory(data, length);
            // Text mode skips a UTF-8 byte-order mark.
            if (text && length > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) file->buffer->m_Position = 3;
            MemoryManager_Free(data);
        }
    }
    if (write) {
        // Comes after the byte-order mark skip, so that appending starts at the end and not at
        // position 3.
        if (file != nullptr && append) file->buffer->m_Position = file->buffer->m_UsedSize;
        if (file == nullptr) file = NewFile(new IBuffer(0, BUFFER_GROW, 1));
        file->path = MemoryManager_StrDup(path);
        file->writeBack = 1;
    }
    if (file != nullptr) file->textMode = text;
    return file;
}

LoadSaveFile* LoadSave_fopenMemory(const void* data, int32_t length)
{
    auto* buffer = new IBuffer(uint32_t(std::max(length, 0)), BUFFER_GROW, 1);
    if (length > 0) std::memcpy(buffer->m_pAlignedData, data, size_t(length));
    // The memcpy bypasses WriteBlock, so the file length has to be set by hand. A negative length
    // counts as 0.
    buffer->m_UsedSize = uint32_t(std::max(length, 0));
    return NewFile(buffer);
}

bool LoadSave_fclose(LoadSaveFile* file)
{
    if (file == nullptr) return false;
    // Through the save area's writer: a bundle file comes back as a save-area copy.
    const bool written = file->writeBack == 1 && file->path != nullptr && file->buffer->Save(file->path, 0, int32_t(file->buffer->m_UsedSize));
    MemoryManager_Free(file->path);
    delete file->buffer;
    MEM_FREE(file);
    return written;
}

int32_t LoadSave_fgetc(LoadSaveFile* file)
{
    const int32_t byte = NextByte(file);
    // Moves even at the end: in a 3-byte file the fourth call gives 0xFF and leaves position 4. A
    // real 0xFF byte looks the same, so test LoadSave_feof before reading.
    ++file->buffer->m_Position;
    return byte < 0 ? 0xFF : byte;
}

int32_t LoadSave_fread(void* dest, int32_t elementSize, int32_t count, LoadSaveFile* file)
{
    return file->buffer->ReadBlock(dest, elementSize, count);
}

int32_t LoadSave_fwrite(const void* src, int32_t elementSize, int32_t count, LoadSaveFile* file)
{
    return file->buffer->WriteBlock(src, elementSize, count);
}

int32_t LoadSave_fputs(LoadSaveFile* file, const char* text)
{
    if (text == nullptr || text[0] == '\0') return 0;
    std::string converted;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        // "a\nb\r\n" (5 characters) becomes "a\r\nb\r\n" and gives 6; the existing CR LF is not
        // doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    file->buffer->WriteBlock(converted.data(), 1, int32_t(converted.size()));
    return int32_t(converted.size());
}

// With " 12.5x" the space is skipped uncounted, out gets 12.5, the result is 4 and the position
// rests on 'x'. Without a number both out and the result are 0.
int32_t LoadSave_fscanReal(LoadSaveFile* file, double* out)
{
    IBuffer* b = file->buffer;
    while (NextByte(file) >= 0 && std::isspace(NextByte(file))) ++b->m_Position;
    if (b->m_Position >= b->m_UsedSize) {
        *out = 0;
        return 0;
    }
    // strtod needs a terminated text; the rest of the file is copied once.
    const std::string rest(reinterpret_cast<const char*>(b->m_pAlignedData + b->m_Position), b->m_UsedSize - b->m_Position);
    char* end = nullptr;
    *out = std::strtod(rest.c_str(), &end);
    const int32_t consumed = int32_t(end - rest.c_str());
    b->m_Position += uint32_t(consumed);
    return consumed;
}

int32_t LoadSave_fseek(LoadSaveFile* file, int32_t offset, int32_t origin)
{
    IBuffer* b = file->buffer;
    if (origin == 0) b->m_Position = uint32_t(std::max(offset, 0));
    // 64-bit sums let a negative result show and be clamped: position 3 with offset -5 gives 0
    // instead of wrapping round. Positions past the end are kept.
    if (origin == 1) b->m_Position = uint32_t(std::max<int64_t>(int64_t(b->m_Position) + offset, 0));
    if (origin == 2) b->m_Position = uint32_t(std::max<int64_t>(int64_t(b->m_UsedSize) + offset, 0));
    return int32_t(b->m_Position);
}

int32_t LoadSave_ftell(const LoadSaveFile* file) { return int32_t(file->buffer->m_Position); }

// True as soon as the last byte is consumed, without a failed read first.
bool LoadSave_feof(const LoadSaveFile* file) { return file->buffer->m_Position >= file->buffer->m_UsedSize; }

bool LoadSave_AtLineEnd(const LoadSaveFile* file)
{
    const int32_t next = NextByte(file);
    return next < 0 || next == '\r' || next == '\n';
}
