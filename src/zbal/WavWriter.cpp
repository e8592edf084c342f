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

std::array<uint8_t, kWavHeaderBytes> Wav_MakeHeader(const WavFormat& format, uint32_t dataBytes)
{
    std::array<uint8_t, kWavHeaderBytes> header{};
    const uint32_t blockAlign = uint32_t(format.channels * format.bitsPerSample / 8);
    std::memcpy(&header[0], "RIFF", 4);
    PutU32(&header[4], 36 + dataBytes);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    PutU32(&header[16], 16);
    PutU16(&header[20], format.isFloat ? kFormatFloat : kFormatPcm);
    PutU16(&header[22], uint32_t(format.channels));
    PutU32(&header[24], uint32_t(format.sampleRate));
    PutU32(&header[28], uint32_t(format.sampleRate) * blockAlign);
    PutU16(&header[32], blockAlign);
    PutU16(&header[34], uint32_t(format.bitsPerSample));
    std::memcpy(&header[36], "data", 4);
    PutU32(&header[40], dataBytes);
    return header;
}

bool CWavFileWriter::Open(const std::string& path, const WavFormat& format)
{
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
    std::fseek(m_file, 0, SEEK_END);
    std::fwrite(samples, 1, bytes, m_file);
    m_dataBytes += uint32_t(bytes);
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
