// WAV images as the engine writes them: a 44-byte header over PCM or IEEE
// float samples, and a file that grows period by period with its sizes kept
// right after every append, so a process killed mid-run leaves a whole file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

struct WavFormat {
    int32_t channels = 2;
    int32_t sampleRate = 48000;
    int32_t bitsPerSample = 16;
    bool isFloat = false;
};

constexpr size_t kWavHeaderBytes = 44;

std::array<uint8_t, kWavHeaderBytes> Wav_MakeHeader(const WavFormat& format, uint32_t dataBytes);

class CWavFileWriter {
public:
    CWavFileWriter() = default;
    ~CWavFileWriter() { Close(); }
    CWavFileWriter(const CWavFileWriter&) = delete;
    CWavFileWriter& operator=(const CWavFileWriter&) = delete;

    bool Open(const std::string& path, const WavFormat& format);
    void Append(const void* samples, size_t bytes);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const WavFormat& Format() const { return m_format; }

private:
    FILE* m_file = nullptr;
    WavFormat m_format;
    uint32_t m_dataBytes = 0;
};
