// WAV images as the engine writes them: a 44-byte header over PCM or IEEE
// float samples, and a file that grows period by period with its sizes kept
// right after every append, so a process killed mid-run leaves a whole file.
// The same writer lays out the other shapes a reader meets: a longer fmt
// chunk, chunks of its own around the data, stated rates that disagree.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct WavFormat {
    int32_t channels = 2;
    int32_t sampleRate = 48000;
    int32_t bitsPerSample = 16;
    bool isFloat = false;
};

struct WavChunk {
    std::string id;
    std::vector<uint8_t> payload;
};

// Everything of a WAV image before its samples.
struct WavLayout {
    WavFormat format;
    // Payload bytes after the 16 of the fmt chunk (two for an 18-byte one).
    std::vector<uint8_t> formatExtension;
    // 0: worked out from the format.
    uint32_t byteRate = 0;
    uint32_t blockAlign = 0;
    // Chunks between the fmt chunk and the data chunk.
    std::vector<WavChunk> chunksBeforeData;
};

constexpr size_t kWavHeaderBytes = 44;

std::array<uint8_t, kWavHeaderBytes> Wav_MakeHeader(const WavFormat& format, uint32_t dataBytes);
// The RIFF header and every chunk up to the data chunk's size field; the
// RIFF size counts `dataBytes` of samples.
std::vector<uint8_t> Wav_MakeHead(const WavLayout& layout, uint32_t dataBytes);
// One chunk: its id, size and payload, and a pad byte after an odd size.
void Wav_AppendChunk(std::vector<uint8_t>& image, const WavChunk& chunk);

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
