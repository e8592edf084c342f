/*
 * Builds WAV headers in memory and keeps a WAV file on disk up to date while samples are added.
 * The head is assembled chunk by chunk up to the size field of 'data', and the samples themselves
 * are left to the caller. The file writer uses the plain form of that head, rewriting it after
 * each append.
 */
#include "zbal/WavWriter.h"

#include <cstring>

namespace {

void PutU16(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value)
{
    PutU16(at, value & 0xFFFF);
    PutU16(at + 2, value >> 16);
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;

} // namespace

void Wav_AppendChunk(std::vector<uint8_t>& image, const WavChunk& chunk)
{
    const size_t at = image.size();
    image.resize(at + 8);
    std::memcpy(&image[at], chunk.id.data(), 4);
    PutU32(&image[at + 4], uint32_t(chunk.payload.size()));
    image.insert(image.end(), chunk.payload.begin(), chunk.payload.end());
    // The pad byte keeps the next chunk at an even offset and is left out of the chunk's own size.
    if (chunk.payload.size() % 2 != 0) image.push_back(0);
}

std::vector<uint8_t> Wav_MakeHead(const WavLayout& layout, uint32_t dataBytes)
{
    const WavFormat& format = layout.format;
    // Zero in the layout means derive the value: 16-bit stereo gives 4, and at 44100 Hz a byte
    // rate of 176400.
    const uint32_t blockAlign = layout.blockAlign != 0 ? layout.blockAlign : uint32_t(format.channels * format.bitsPerSample / 8);
    const uint32_t byteRate = layout.byteRate != 0 ? layout.byteRate : uint32_t(format.sampleRate) * blockAlign;
    WavChunk fmt{"fmt ", std::vector<uint8_t>(16)};
    PutU16(&fmt.payload[0], format.isFloat ? kFormatFloat : kFormatPcm);
    PutU16(&fmt.payload[2], uint32_t(format.channels));
    PutU32(&fmt.payload[4], uint32_t(format.sampleRate));
    PutU32(&fmt.payload[8], byteRate);
    PutU16(&fmt.payload[12], blockAlign);
    PutU16(&fmt.payload[14], uint32_t(format.bitsPerSample));
    fmt.payload.insert(fmt.payload.end(), layout.formatExtension.begin(), layout.formatExtension.end());
    std::vector<uint8_t> image(12);
    std::memcpy(&image[0], "RIFF", 4);
    std::memcpy(&image[8], "WAVE", 4);
    Wav_AppendChunk(image, fmt);
    for (const WavChunk& chunk : layout.chunksBeforeData) Wav_AppendChunk(image, chunk);
    const size_t at = image.size();
    image.resize(at + 8);
    std::memcpy(&image[at], "data", 4);
    PutU32(&image[at + 4], dataBytes);
    // The RIFF size leaves out its own first 8 bytes: a plain 44-byte head with 1000 data bytes
    // states 1036.
    PutU32(&image[4], uint32_t(image.size() - 8) + dataBytes);
    return image;
}

std::array<uint8_t, kWavHeaderBytes> Wav_MakeHeader(const WavFormat& format, uint32_t dataBytes)
{
    const std::vector<uint8_t> head = Wav_MakeHead(WavLayout{format, {}, 0, 0, {}}, dataBytes);
    std::array<uint8_t, kWavHeaderBytes> header{};
    std::memcpy(header.data(), head.data(), kWavHeaderBytes);
    return header;
}

bool CWavFileWriter::Open(const std::string& path, const WavFormat& format)
{
    // A writer can be reused; the previous file is closed first.
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (m_file == nullptr) return false;
    m_format = format;
    m_dataBytes = 0;
    const auto header = Wav_MakeHeader(m_format, 0);
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fflush(m_file);
    return true;
}

void CWavFileWriter::Append(const void* samples, size_t bytes)
{
    if (m_file == nullptr) return;
    // The last header write left the position near the start, so appending there would overwrite
    // samples.
    std::fseek(m_file, 0, SEEK_END);
    std::fwrite(samples, 1, bytes, m_file);
    m_dataBytes += uint32_t(bytes);
    // Rewritten at the same length each time, so the sizes match the samples and Close has nothing
    // to patch.
    const auto header = Wav_MakeHeader(m_format, m_dataBytes);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), m_file);
    std::fflush(m_file);
}

void CWavFileWriter::Close()
{
    if (m_file == nullptr) return;
    std::fclose(m_file);
    m_file = nullptr;
}
