// A writer of game data files for tests and tools.
//
// The container is "FORM", a u32 length of everything after it, then chunks
// of a four-character tag, a u32 length and the data. Integers are
// little-endian. Strings are u32 offsets from the start of the file to a
// zero-terminated text; the texts live in the "STRG" chunk, each as a u32
// length, the bytes and a zero, and the chunk itself lists them as u32 count
// plus one u32 offset per text (pointing at its length word).
//
// Chunk writers for particular assets are free functions over DataFile kept
// in files of their own beside this one (Objects.cpp, Code.cpp, ...): they add
// a chunk and fill it with the typed writes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datafile {

class DataFile;

// A position in the file that other data refers to by absolute offset; bound
// with Chunk::Mark and written with Chunk::Offset, in any order.
using Label = int;

class Chunk {
public:
    Chunk(DataFile& file, std::string_view tag);

    const std::string& Tag() const { return m_tag; }
    size_t Size() const { return m_data.size(); }
    const std::vector<uint8_t>& Data() const { return m_data; }

    Chunk& U8(uint8_t v);
    Chunk& U16(uint16_t v);
    Chunk& U32(uint32_t v);
    Chunk& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Chunk& U64(uint64_t v);
    Chunk& I64(int64_t v) { return U64(static_cast<uint64_t>(v)); }
    Chunk& F32(float v);
    Chunk& F64(double v);
    Chunk& Bool32(bool v) { return U32(v ? 1 : 0); }
    Chunk& Bytes(const void* data, size_t size);
    Chunk& Zeros(size_t count);
    Chunk& Align(size_t alignment);

    // u32 offset of the text in the string area.
    Chunk& String(std::string_view text);
    // u32 0: no string.
    Chunk& NoString() { return U32(0); }
    // The text's offset, or 0 without one.
    Chunk& OptionalString(const std::optional<std::string>& text) { return text ? String(*text) : NoString(); }

    // Binds the label to the current position of this chunk.
    Chunk& Mark(Label label);
    // Binds the label to a position already written.
    Chunk& MarkAt(Label label, size_t position);
    // u32 absolute file offset of the label, resolved when the file is built.
    Chunk& Offset(Label label);

    // Rewrites a u32 already written at a position of this chunk.
    void PatchU32(size_t position, uint32_t v);

private:
    friend class DataFile;
    DataFile& m_file;
    std::string m_tag;
    std::vector<uint8_t> m_data;
};

class DataFile {
public:
    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    // Chunks are written in the order they are added.
    Chunk& Add(std::string_view tag);
    Label NewLabel();

    // The index of a text in the string area's list (the game's string
    // table), adding it when new.
    int StringIndex(std::string_view text) { return InternString(text); }

    // Where the string area goes; without a call it is appended as the last
    // chunk whenever some string was written.
    void PlaceStrings();

    // The whole file, with every string and label offset resolved.
    std::vector<uint8_t> Build() const;
    // Writes Build() to a file; false when it cannot be written.
    bool WriteTo(const std::string& path) const;

private:
    friend class Chunk;
    struct Fixup {
        size_t position;
        bool isString;
        int target; // string index or label
    };
    struct Placement {
        const Chunk* chunk;
        size_t position;
    };

    int InternString(std::string_view text);
    void AddFixup(const Chunk& chunk, Fixup fixup);
    void BindLabel(Label label, const Chunk& chunk, size_t position);
    std::vector<uint8_t> BuildStrings(std::vector<uint32_t>& textOffsets, size_t chunkStart) const;

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::map<const Chunk*, std::vector<Fixup>> m_fixups;
    std::vector<std::string> m_strings;
    std::map<std::string, int, std::less<>> m_stringIndex;
    std::map<Label, Placement> m_labels;
    int m_nextLabel = 0;
    int m_stringsAt = -1; // chunk position of the string area, -1 = at the end
};

// A table of optional records after its count: one u32 offset per record (0
// for an absent one), then each present record, written by `write` where
// its offset points.
template <typename Record, typename Write>
void WriteRecordTable(DataFile& file, Chunk& chunk, const std::vector<std::optional<Record>>& records, Write write)
{
    std::vector<Label> labels;
    for (const std::optional<Record>& record : records) {
        if (!record) {
            chunk.U32(0);
            continue;
        }
        labels.push_back(file.NewLabel());
        chunk.Offset(labels.back());
    }
    size_t next = 0;
    for (const std::optional<Record>& record : records) {
        if (!record) continue;
        chunk.Mark(labels[next++]);
        write(*record);
    }
}

// Reads a little-endian u32 at an offset of a built file (for tests).
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset);
// The zero-terminated text at an offset of a built file (for tests).
std::string ReadText(const std::vector<uint8_t>& bytes, size_t offset);

} // namespace datafile
