// The decoders of sounds that are not held as ready PCM: Ogg Vorbis from a
// memory image or a file, and WAV from a file, behind one interface the
// decode workers drive; and the one-shot jobs over the same readers (a whole
// Vorbis image into one block, the format information, a WAV image into an
// AL buffer).
//
// A stream is used by one thread at a time. Every failure ends in state 4
// with its text kept; nothing is thrown and nothing is logged here, the
// owners report the text. Looping happens inside the decoder: while it
// loops, a decode never reads past the loop end, also from a position
// before the loop start (a sound with an intro reaches the loop end in the
// same read that starts it, when the loop is shorter than a buffer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zbal/StreamBuffer.h"

struct AudioFormatInfo {
    // Seconds; -1 until the length is known.
    double duration = -1.0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class CompressedAudioStream {
public:
    static constexpr int32_t kClosed = 0;
    static constexpr int32_t kOpening = 1;
    static constexpr int32_t kReady = 2;
    static constexpr int32_t kEnded = 3;
    static constexpr int32_t kFailed = 4;

    virtual ~CompressedAudioStream() = default;
    CompressedAudioStream(const CompressedAudioStream&) = delete;
    CompressedAudioStream& operator=(const CompressedAudioStream&) = delete;

    // State 1, then 2 or 4; a file stream ends when the file service answers.
    virtual void OpenStream() = 0;
    virtual void CloseStream() = 0;
    virtual void FailStream(const char* message) = 0;
    // Fills the buffer from the position on: state 3 when the data end,
    // 4 on failure, unchanged when the buffer is full.
    virtual void DecodeInto(StreamBuffer& buffer) = 0;
    virtual void SeekSeconds(double seconds) = 0;

    double SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLooping(bool looping);
    // An ended stream whose position is playable again is ready again.
    void RefreshEndState();
    bool InLoopRegion() const { return m_loopStart <= m_position && m_position < m_loopEnd; }
    bool IsOpen() const { return m_state == kReady || m_state == kEnded; }

    int32_t State() const { return m_state; }
    const std::string& ErrorText() const { return m_errorText; }
    const AudioFormatInfo& FormatInfo() const { return m_formatInfo; }
    int64_t TotalFrames() const { return m_totalFrames; }
    int64_t Position() const { return m_position; }
    int64_t LoopStart() const { return m_loopStart; }
    int64_t LoopEnd() const { return m_loopEnd; }
    bool Looping() const { return m_looping; }

protected:
    CompressedAudioStream() = default;

    // Memory streams: the image; file streams: the open file.
    void* m_source = nullptr;
    // Memory streams: the image's size; after a Vorbis open the encoded
    // length; WAV: the total frames.
    int64_t m_size = 0;
    int64_t m_totalFrames = 0;
    int64_t m_readOffset = 0;
    int64_t m_position = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_looping = false;
    AudioFormatInfo m_formatInfo;
    int32_t m_state = kClosed;
    std::string m_errorText;

    friend struct VorbisCallbacks;
};

struct OggVorbis_File;

// What the two Vorbis streams share: the decoder state and everything but
// the open. A stream whose information check failed after the decoder
// opened still owns the decoder until it is closed or failed.
class VorbisStream : public CompressedAudioStream {
public:
    ~VorbisStream() override;
    void CloseStream() override;
    void FailStream(const char* message) override;
    void DecodeInto(StreamBuffer& buffer) override;
    void SeekSeconds(double seconds) override;

protected:
    VorbisStream();
    // After a successful ov_open_callbacks: takes the rate, channels and
    // lengths, or fails the stream.
    void TakeOpenedDecoder();
    void ReleaseDecoder();

    std::unique_ptr<OggVorbis_File> m_decoder;
    bool m_decoderOpen = false;
    // A file stream's source is its file, which the decoder closes.
    bool m_sourceIsFile = false;
};

class VorbisMemoryStream : public VorbisStream {
public:
    VorbisMemoryStream(const uint8_t* image, int64_t size);
    void OpenStream() override;
};

class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(std::string path);
    void OpenStream() override;

private:
    static void OnFileOpened(void* file, void* stream, void* user);
    std::string m_path;
};

// The RIFF header and the chunks a WAV file stream needs, read through the
// file service.
struct WavReader {
    char riffId[4] = {};
    uint32_t riffSize = 0;
    char formType[4] = {};
    uint16_t audioFormat = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataSize = 0;
    long dataStart = 0;
    void* file = nullptr;
    std::string errorText;

    // Leaves the file at the data chunk's samples, or sets the error text
    // and forgets the file (its opener closes it).
    void ParseWavHeader(void* openedFile);
};

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(std::string path);
    ~WavFileStream() override;
    void OpenStream() override;
    void CloseStream() override;
    void FailStream(const char* message) override;
    void DecodeInto(StreamBuffer& buffer) override;
    void SeekSeconds(double seconds) override;

private:
    static void OnFileOpened(void* file, void* stream, void* user);
    void ReleaseFile();
    int64_t FramePosition() const;
    std::string m_path;
    WavReader m_reader;
};

// The whole image decoded into one block from the allocator table (AL
// buffer id -1), or null with the failure logged at level 2. The block is
// the caller's; one beyond the AL buffer's 32-bit size is refused.
std::unique_ptr<StreamBuffer> DecodeVorbisImage(const uint8_t* image, int64_t size);

// The format information alone; a failure is logged at level 2.
void ReadVorbisImageInfo(const uint8_t* image, int64_t size, AudioFormatInfo* info);
void ReadVorbisFileInfo(const char* path, AudioFormatInfo* info);
void ReadWavFileInfo(const char* path, AudioFormatInfo* info);

// A new AL buffer holding the image's PCM samples, or 0. Every read stays
// inside the image.
uint32_t LoadWavImage(const uint8_t* image, uint64_t size);

const char* VorbisErrorText(int code);
