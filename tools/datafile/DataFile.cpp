/*
 * Assembles a chunked container whose offsets are unknown while its chunks are being filled.
 * Chunks append little-endian bytes and leave a zero word for each string or label offset, noting
 * its position as a fixup in the DataFile. Build lays out the chunks and the string table, then
 * overwrites those words with absolute file offsets. Labels may therefore be used before they are
 * bound, but must be bound by the time Build runs.
 */
#include "datafile/DataFile.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace datafile {

namespace {

// Lowest byte first whatever the host's order: 0x11223344 is stored as 44 33 22 11. The four bytes
// must already exist.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.resize(out.size() + 4);
    PutU32(out, out.size() - 4, v);
}

void AppendTag(std::vector<uint8_t>& out, const std::string& tag)
{
    out.insert(out.end(), tag.begin(), tag.end());
}

constexpr const char* kStringTag = "STRG";

} // namespace

Chunk::Chunk(DataFile& file, std::string_view tag) : m_file(file), m_tag(tag)
{
    if (m_tag.size() != 4) throw std::invalid_argument("chunk tags have four characters: " + m_tag);
}

Chunk& Chunk::U8(uint8_t v)
{
    m_data.push_back(v);
    return *this;
}

Chunk& Chunk::U16(uint16_t v)
{
    m_data.push_back(static_cast<uint8_t>(v));
    m_data.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

Chunk& Chunk::U32(uint32_t v)
{
    AppendU32(m_data, v);
    return *this;
}

Chunk& Chunk::U64(uint64_t v)
{
    // The low word goes first, which keeps all eight bytes little-endian.
    U32(static_cast<uint32_t>(v));
    return U32(static_cast<uint32_t>(v >> 32));
}

Chunk& Chunk::F32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
}

Chunk& Chunk::F64(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return U64(bits);
}

Chunk& Chunk::Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + size);
    return *this;
}

Chunk& Chunk::Zeros(size_t count)
{
    m_data.resize(m_data.size() + count, 0);
    return *this;
}

// Pads with zeros up to the next multiple: 5 bytes aligned to 4 become 8. The alignment must not
// be zero.
Chunk& Chunk::Align(size_t alignment)
{
    // Chunk data starts 8 bytes after a 4-aligned position, so chunk-relative
    // alignment up to 4 is file alignment too.
    while (m_data.size() % alignment != 0) m_data.push_back(0);
    return *this;
}

Chunk& Chunk::String(std::string_view text)
{
    // The fixup records the size before the placeholder is appended, so it names the placeholder's
    // own position.
    m_file.AddFixup(*this, {m_data.size(), true, m_file.InternString(text)});
    return U32(0);
}

Chunk& Chunk::Mark(Label label)
{
    m_file.BindLabel(label, *this, m_data.size());
    return *this;
}

// Binds to a chunk-relative position that may lie behind the current end; the position is not
// checked against the data.
Chunk& Chunk::MarkAt(Label label, size_t position)
{
    m_file.BindLabel(label, *this, position);
    return *this;
}

// The label may belong to any chunk of the same file and may be bound later.
Chunk& Chunk::Offset(Label label)
{
    m_file.AddFixup(*this, {m_data.size(), false, label});
    return U32(0);
}

// Replaces a word already written. A fixup on the same position still wins, since Build applies
// fixups to its copy of the data.
void Chunk::PatchU32(size_t position, uint32_t v)
{
    if (position + 4 > m_data.size()) throw std::out_of_range("patch beyond the chunk's data");
    PutU32(m_data, position, v);
}

Chunk& DataFile::Add(std::string_view tag)
{
    // Held by pointer so that the returned reference, and the addresses that key fixups and
    // labels, survive growth of the vector.
    m_chunks.push_back(std::make_unique<Chunk>(*this, tag));
    return *m_chunks.back();
}

Label DataFile::NewLabel() { return m_nextLabel++; }

// Puts the string chunk after the chunks added so far, and makes Build write it even when there
// are no strings. Without this call it comes last.
void DataFile::PlaceStrings() { m_stringsAt = static_cast<int>(m_chunks.size()); }

// Equal texts share one index, so each is stored once.
int DataFile::InternString(std::string_view text)
{
    auto it = m_stringIndex.find(text);
    if (it != m_stringIndex.end()) return it->second;
    int index = static_cast<int>(m_strings.size());
    m_strings.emplace_back(text);
    m_stringIndex.emplace(std::string(text), index);
    return index;
}

void DataFile::AddFixup(const Chunk& chunk, Fixup fixup) { m_fixups[&chunk].push_back(fixup); }

void DataFile::BindLabel(Label label, const Chunk& chunk, size_t position)
{
    if (!m_labels.emplace(label, Placement{&chunk, position}).second)
        throw std::logic_error("label bound twice: " + std::to_string(label));
}

// Returns the string chunk's body and appends the file offset of each text to textOffsets, in
// index order. The list in the body points at the length words, while textOffsets points 4 bytes
// further, at the characters. With the single string "ab" and chunkStart 16, the length is at 24
// and the text at 28.
std::vector<uint8_t> DataFile::BuildStrings(std::vector<uint32_t>& textOffsets, size_t chunkStart) const
{
    std::vector<uint8_t> body;
    AppendU32(body, static_cast<uint32_t>(m_strings.size()));
    size_t listAt = body.size();
    body.resize(body.size() + 4 * m_strings.size());
    for (size_t i = 0; i < m_strings.size(); ++i) {
        const size_t lengthAt = chunkStart + body.size();
        PutU32(body, listAt + 4 * i, static_cast<uint32_t>(lengthAt));
        AppendU32(body, static_cast<uint32_t>(m_strings[i].size()));
        textOffsets.push_back(static_cast<uint32_t>(lengthAt + 4));
        body.insert(body.end(), m_strings[i].begin(), m_strings[i].end());
        // The zero ends the text but is not counted in its length.
        body.push_back(0);
        while (body.size() % 4 != 0) body.push_back(0);
    }
    return body;
}

std::vector<uint8_t> DataFile::Build() const
{
    std::vector<uint8_t> out;
    AppendTag(out, "FORM");
    // Placeholder for the total size, filled in at the end.
    AppendU32(out, 0);

    std::map<const Chunk*, size_t> dataStart;
    std::vector<uint32_t> textOffsets;
    const bool hasStrings = !m_strings.empty();
    const size_t stringsAt = m_stringsAt < 0 ? m_chunks.size() : static_cast<size_t>(m_stringsAt);

    auto emitStrings = [&] {
        // The 8 skips the tag and size that are written only after the body is built, since the
        // offsets inside it are absolute.
        std::vector<uint8_t> body = BuildStrings(textOffsets, out.size() + 8);
        AppendTag(out, kStringTag);
        AppendU32(out, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    };
    // Runs one step past the last chunk so that strings placed at the end are still written.
    for (size_t i = 0; i <= m_chunks.size(); ++i) {
        if (i == stringsAt && (hasStrings || m_stringsAt >= 0)) emitStrings();
        if (i == m_chunks.size()) break;
        const Chunk& chunk = *m_chunks[i];
        AppendTag(out, chunk.m_tag);
        AppendU32(out, static_cast<uint32_t>(chunk.m_data.size()));
        dataStart[&chunk] = out.size();
        out.insert(out.end(), chunk.m_data.begin(), chunk.m_data.end());
    }

    // Waits until everything is laid out, because an offset may point forward to a later chunk or
    // string.
    for (const auto& [chunk, fixups] : m_fixups) {
        const size_t base = dataStart.at(chunk);
        for (const Fixup& f : fixups) {
            uint32_t target;
            if (f.isString) {
                target = textOffsets.at(f.target);
            } else {
                auto label = m_labels.find(f.target);
                if (label == m_labels.end()) throw std::logic_error("label never bound: " + std::to_string(f.target));
                target = static_cast<uint32_t>(dataStart.at(label->second.chunk) + label->second.position);
            }
            PutU32(out, base + f.position, target);
        }
    }
    // The size leaves out the 8 bytes of the container's own header.
    PutU32(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

bool DataFile::WriteTo(const std::string& path) const
{
    // Built before the file is opened, so an unbound label throws without truncating an existing
    // file.
    std::vector<uint8_t> bytes = Build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and a failed final flush
    // also gives false.
    return std::fclose(f) == 0 && ok;
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (offset + 4 > bytes.size()) throw std::out_of_range("read beyond the file");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[offset + i]) << (8 * i);
    return v;
}

// Stops at a zero byte or the end of the data; an offset past the end gives an empty string.
std::string ReadText(const std::vector<uint8_t>& bytes, size_t offset)
{
    std::string text;
    for (size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
    return text;
}

} // namespace datafile
