/*
 * Reads uncompressed PCM WAV data, either streamed from a file or taken whole from an image in
 * memory. For streaming, opening leads to a callback that parses the header and publishes format
 * and length, after which decoding and seeking work from the file's own position, converted to
 * frames. The open file and the parsed layout belong together and are dropped together. The format
 * query uses the same header parser but closes the file at once. The memory path walks the chunks
 * itself and puts an AL buffer over the samples where they lie.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zbal/ALsource.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Platform.h"

namespace {

// Built byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00 00 in hex
// reads as 44100.
uint16_t WavU16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t WavU32(const uint8_t* at) { return uint32_t(WavU16(at)) | uint32_t(WavU16(at + 2)) << 16; }

bool IsSupportedWavRate(uint32_t rate)
{
    constexpr uint32_t kRates[] = {5512, 11025, 22050, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// An item size of 1 makes the result a byte count, so a short read shows as a mismatch.
bool ReadExactly(void* destination, size_t bytes, void* file) { return ZBAL_FileRead(destination, 1, bytes, file) == bytes; }

void SkipBytes(void* file, uint32_t bytes) { ZBAL_FileSeek(file, long(bytes), SEEK_CUR); }

} // namespace

// Collects the layout from the RIFF header and the chunks after it, and reports through errorText,
// which stays empty on success. The caller keeps the duty to close the file in either case.
void WavReader::ParseWavHeader(void* openedFile)
{
    file = openedFile;
    errorText.clear();
    uint8_t riff[12];
    if (!ReadExactly(riff, sizeof riff, openedFile))
        errorText = "Failed to read RIFF header\n";
    else if (std::memcpy(riffId, riff, 4), std::memcmp(riffId, "RIFF", 4) != 0)
        errorText = "File is not of RIFF format\n";
    else if ((riffSize = WavU32(riff + 4)) < 4)
        errorText = "RIFF chunk size is invalid\n";
    else if (std::memcpy(formType, riff + 8, 4), std::memcmp(formType, "WAVE", 4) != 0)
        errorText = "File is not of WAV format\n";
    bool haveFormat = false;
    bool haveData = false;
    while (errorText.empty() && !(haveFormat && haveData)) {
        uint8_t header[8];
        // Running out of chunks sets no error here; the checks after the loop name the chunk that
        // was not found.
        if (!ReadExactly(header, sizeof header, openedFile)) break;
        const uint32_t size = WavU32(header + 4);
        if (std::memcmp(header, "fmt", 3) == 0) {
            uint8_t payload[16];
            if (!ReadExactly(payload, sizeof payload, openedFile)) {
                errorText = "Failed to read 'fmt' subchunk\n";
                break;
            }
            audioFormat = WavU16(payload);
            channels = WavU16(payload + 2);
            sampleRate = WavU32(payload + 4);
            byteRate = WavU32(payload + 8);
            blockAlign = WavU16(payload + 12);
            bitsPerSample = WavU16(payload + 14);
            // Past these checks the block align is at least 1 and the rate is not zero, which the
            // later divisions by both rely on. For 16-bit stereo at 44100 Hz the block align must
            // be 4 and the byte rate 176400.
            if (audioFormat != 1)
                errorText = "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
            else if (channels != 1 && channels != 2)
                errorText = "Invalid 'fmt' subchunk: Number of channels is not supported\n";
            else if (!IsSupportedWavRate(sampleRate))
                errorText = "Invalid 'fmt' subchunk: Sample rate is not supported\n";
            else if (bitsPerSample != 8 && bitsPerSample != 16)
                errorText = "Invalid 'fmt' subchunk: Bit depth is not supported\n";
            else if (byteRate != sampleRate * channels * bitsPerSample / 8)
                errorText = "Invalid 'fmt' subchunk: Byte rate is invalid\n";
            else if (blockAlign != channels * bitsPerSample / 8)
                errorText = "Invalid 'fmt' subchunk: Block align is invalid\n";
            // A longer 'fmt' chunk carries extra fields that are not used; a size of 18 skips 2
            // bytes to reach the next chunk.
            if (size > 16) SkipBytes(openedFile, size - 16);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            dataSize = size;
            dataStart = ZBAL_FileTell(openedFile);
            haveData = true;
            // The samples must not be skipped: with 'fmt' already read, the loop ends with the
            // file on the first sample, where DecodeInto begins.
            continue;
        } else {
            SkipBytes(openedFile, size);
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte that the size
        // does not count.
        if (size % 2 != 0) SkipBytes(openedFile, 1);
    }
    if (errorText.empty() && !haveFormat)
        errorText = "Failed to find 'fmt' subchunk\n";
    else if (errorText.empty() && !haveData)
        errorText = "Failed to find 'data' subchunk\n";
    if (!errorText.empty()) file = nullptr;
}

WavFileStream::WavFileStream(std::string path) : m_path(std::move(path)) {}

WavFileStream::~WavFileStream() { ReleaseFile(); }

void WavFileStream::OpenStream()
{
    m_state = kOpening;
    ZBAL_FileOpen(m_path.c_str(), this, nullptr, &WavFileStream::OnFileOpened);
}

void WavFileStream::OnFileOpened(void* file, void* streamPointer, void*)
{
    auto* stream = static_cast<WavFileStream*>(streamPointer);
    if (file == nullptr) return stream->FailStream("Failed to open file stream\n");
    WavReader& reader = stream->m_reader;
    reader.ParseWavHeader(file);
    if (!reader.errorText.empty()) {
        // The stream has not taken the file over yet, so FailStream would not close it.
        ZBAL_FileClose(file);
        const std::string text = reader.errorText;
        return stream->FailStream(text.c_str());
    }
    stream->m_source = file;
    stream->m_state = kReady;
    stream->m_formatInfo.sampleRate = int32_t(reader.sampleRate);
    stream->m_formatInfo.channels = reader.channels;
    stream->m_formatInfo.duration = double(reader.dataSize) / (double(reader.blockAlign) * double(reader.sampleRate));
    // These are frames, not bytes, and a partial frame at the end is dropped: 1002 bytes at 4 per
    // frame give 250.
    stream->m_totalFrames = stream->m_loopEnd = stream->m_size = reader.dataSize / reader.blockAlign;
}

// Resetting the reader also wipes its error text and block align, so anything still needed from it
// must be copied beforehand.
void WavFileStream::ReleaseFile()
{
    if (m_source != nullptr) ZBAL_FileClose(m_source);
    m_source = nullptr;
    m_reader = WavReader();
}

void WavFileStream::CloseStream()
{
    ReleaseFile();
    m_state = kClosed;
}

void WavFileStream::FailStream(const char* message)
{
    // Copied before the release, because the message may point into the reader that ReleaseFile
    // resets.
    std::string text = message;
    ReleaseFile();
    m_state = kFailed;
    m_errorText = std::move(text);
}

// Needs an open file and a parsed header. With data starting at byte 44 and 4-byte frames, file
// offset 444 is frame 100.
int64_t WavFileStream::FramePosition() const { return uint32_t(ZBAL_FileTell(m_source) - m_reader.dataStart) / m_reader.blockAlign; }

// Fills the buffer until no whole frame fits or the data chunk is used up. Markers pair buffer
// frames with stream frames, one at the start and one after each loop jump.
void WavFileStream::DecodeInto(StreamBuffer& buffer)
{
    const uint64_t frameBytes = std::max<uint64_t>(m_reader.blockAlign, 1);
    buffer.SetFormat(m_formatInfo.sampleRate, m_formatInfo.channels, m_reader.bitsPerSample / 8);
    buffer.AddMarker(buffer.used / frameBytes, m_position);
    // Added in 64 bits, since the start plus a large chunk size could wrap in 32.
    const int64_t dataEnd = int64_t(m_reader.dataStart) + m_reader.dataSize;
    while (buffer.Remaining() >= frameBytes) {
        uint64_t bytes = buffer.Remaining();
        if (m_looping && m_position < m_loopEnd) bytes = std::min<uint64_t>(bytes / frameBytes, uint64_t(m_loopEnd - m_position)) * frameBytes;
        // Whole frames of the data chunk only, whatever follows it.
        const int64_t left = std::max<int64_t>(dataEnd - ZBAL_FileTell(m_source), 0);
        // With 10 bytes left and 4-byte frames, 8 are read. With none left the read is skipped and
        // the stream ends, so later chunks are never heard as sound.
        bytes = std::min<uint64_t>(bytes, uint64_t(left) / frameBytes * frameBytes);
        const size_t read = bytes > 0 ? ZBAL_FileRead(buffer.WritePointer(), 1, bytes, m_source) : 0;
        if (read == 0) {
            m_state = kEnded;
            return;
        }
        buffer.Commit(read);
        const int64_t before = m_position;
        m_position = FramePosition();
        // The read was cut at the loop end, so the jump falls on the exact frame, and the rest of
        // the buffer is filled from the loop start.
        if (m_looping && before < m_loopEnd && m_loopEnd <= m_position) {
            ZBAL_FileSeek(m_source, long(m_reader.dataStart + m_loopStart * m_reader.blockAlign), SEEK_SET);
            m_position = FramePosition();
            buffer.AddMarker(buffer.used / frameBytes, m_position);
        }
    }
}

// The frame becomes a byte offset from the start of the data: 0.5 seconds at 48000 Hz is frame
// 24000, or byte 96044 with 4-byte frames and data at 44.
void WavFileStream::SeekSeconds(double seconds)
{
    const int64_t target = int64_t(double(m_formatInfo.sampleRate) * seconds);
    if (target == m_position) return;
    ZBAL_FileSeek(m_source, long(m_reader.dataStart + target * m_reader.blockAlign), SEEK_SET);
    if (!m_reader.errorText.empty()) {
        const std::string text = m_reader.errorText;
        return FailStream(text.c_str());
    }
    m_position = FramePosition();
    RefreshEndState();
}

namespace {

void OnWavInfoFileOpened(void* file, void*, void* user)
{
    if (file == nullptr) return ZBAL_Log(2, "Error: Failed to open file stream\n");
    WavReader reader;
    reader.ParseWavHeader(file);
    if (!reader.errorText.empty()) {
        ZBAL_FileClose(file);
        return ZBAL_Log(2, "Error: Failed to open file stream: %s\n", reader.errorText.c_str());
    }
    // Written only after the header has passed, so on failure the caller's info stays unchanged.
    auto* info = static_cast<AudioFormatInfo*>(user);
    info->duration = double(reader.dataSize) / (double(reader.blockAlign) * double(reader.sampleRate));
    info->sampleRate = int32_t(reader.sampleRate);
    info->channels = reader.channels;
    ZBAL_FileClose(file);
}

// A new AL buffer over the samples (referenced, not copied), or 0; a buffer
// that cannot take them is deleted again.
uint32_t CreateALBufferFromPcm(const uint8_t* data, uint32_t size, uint16_t channels, uint16_t bits, uint32_t rate)
{
    uint32_t id = 0;
    zbalGenBuffers(1, &id);
    if (ZBAL_CheckError("Generating buffer") != AL_NO_ERROR) return 0;
    int32_t format = 0;
    // Other channel counts or bit depths leave the format at 0, which leads to the deletion below.
    if (channels == 1 || channels == 2) format = bits == 16 ? (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16) : bits == 8 ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8) : 0;
    if (format != 0) {
        zbalBufferData(id, format, data, size, rate);
        if (ZBAL_CheckError("Filling buffer") == AL_NO_ERROR) return id;
    }
    zbalDeleteBuffers(1, &id);
    return 0;
}

} // namespace

void ReadWavFileInfo(const char* path, AudioFormatInfo* info) { ZBAL_FileOpen(path, nullptr, info, &OnWavInfoFileOpened); }

// Returns 0 for an image it cannot use. On success the AL buffer refers to the samples inside the
// image, so the image must stay alive as long as the buffer does.
uint32_t LoadWavImage(const uint8_t* image, uint64_t size)
{
    if (image == nullptr || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
    bool haveFormat = false;
    uint16_t audioFormat = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint64_t at = 12;
    // The pad byte can carry the offset one past the size, so it is compared before the unsigned
    // subtraction, which would otherwise wrap.
    while (at < size && size - at >= 8) {
        const uint8_t* header = image + at;
        const uint64_t chunkSize = WavU32(header + 4);
        at += 8;
        // Makes the chunk lie wholly inside the image before any of its payload is read.
        if (chunkSize > size - at) return 0;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (chunkSize < 16) return 0;
            audioFormat = WavU16(image + at);
            channels = WavU16(image + at + 2);
            rate = WavU32(image + at + 4);
            bits = WavU16(image + at + 14);
            if (audioFormat != 1) return 0;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // The samples cannot be described without a format, so 'fmt' has to come before 'data'
            // here.
            if (!haveFormat) return 0;
            return CreateALBufferFromPcm(image + at, uint32_t(chunkSize), channels, bits, rate);
        }
        // An odd-sized chunk is followed by one pad byte.
        at += chunkSize + chunkSize % 2;
    }
    return 0;
}
