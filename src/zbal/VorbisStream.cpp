// Ogg Vorbis through libvorbisfile: the only file of the layer that sees the
// library. Its output is asked for as 16-bit little-endian signed samples.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "zbal/CompressedAudioStream.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Platform.h"

namespace {

constexpr int kLittleEndian = 0;
constexpr int kSixteenBit = 2;
constexpr int kSigned = 1;
// Must agree with kSixteenBit: byte counts become frames through this size, and a mismatch would
// misplace markers and loop cuts.
constexpr int32_t kVorbisSampleBytes = 2;

struct VorbisErrorRow {
    int code;
    const char* text;
};

constexpr VorbisErrorRow kVorbisErrors[] = {
    {-1, "The call returned a 'false' status.\n"},
    {-2, "Reached end of file.\n"},
    {-3, "There was an interruption in the data (one of: garbage between pages, loss of sync followed by recapture, or a corrupt page)\n"},
    {-128, "A read from media returned an error.\n"},
    {-129, "Internal logic fault; indicates a bug or heap/stack corruption.\n"},
    {-130, "The bitstream makes use of a feature not implemented in this library version.\n"},
    {-131, "Invalid argument value.\n"},
    {-132, "Bitstream/page/packet is not Vorbis data.\n"},
    {-133, "Invalid Vorbis bitstream header.\n"},
    {-134, "Vorbis version mismatch.\n"},
    {-135, "Packet data submitted to vorbis_synthesis is not audio data.\n"},
    {-136, "Invalid packet submitted to vorbis_synthesis.\n"},
    {-137, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n"},
    {-138, "Bitstream is not seekable.\n"},
};

// The file service's four calls as the library's callbacks; the data source
// is the service's file record.
size_t ReadVorbisFile(void* destination, size_t size, size_t count, void* file) { return ZBAL_FileRead(destination, size, count, file); }
int SeekVorbisFile(void* file, ogg_int64_t offset, int origin) { return ZBAL_FileSeek(file, long(offset), origin); }
int CloseVorbisFile(void* file) { return ZBAL_FileClose(file); }
long TellVorbisFile(void* file) { return ZBAL_FileTell(file); }

constexpr ov_callbacks kVorbisFileCallbacks = {&ReadVorbisFile, &SeekVorbisFile, &CloseVorbisFile, &TellVorbisFile};

// Rate and channels, then the encoded and decoded lengths, into the info;
// the failure's text, or null.
const char* ReadVorbisLengths(OggVorbis_File* decoder, AudioFormatInfo* info, int64_t* rawTotal, int64_t* pcmTotal)
{
    // Link -1 means the current logical bitstream for ov_info, but the whole physical stream for
    // the two length calls below.
    const vorbis_info* vi = ov_info(decoder, -1);
    if (vi == nullptr) return "Failed to retrieve vorbis info\n";
    if (vi->rate <= 0) return "Sample rate was invalid\n";
    if (vi->channels <= 0) return "Number of channels was invalid\n";
    // From here on a failure leaves the rate and channels written in the info while the duration
    // stays as it was.
    info->sampleRate = int32_t(vi->rate);
    info->channels = vi->channels;
    *rawTotal = ov_raw_total(decoder, -1);
    // The library also answers OV_EINVAL for a source it cannot seek in, so such a stream is
    // refused here even if it could be decoded.
    if (*rawTotal == OV_EINVAL) return "Failed to read the length of the encoded stream\n";
    if (*rawTotal <= 0) return "Encoded stream contained no data\n";
    *pcmTotal = ov_pcm_total(decoder, -1);
    if (*pcmTotal == OV_EINVAL) return "Failed to read the length of the decoded stream\n";
    if (*pcmTotal <= 0) return "Decoded stream contained no data\n";
    // The decoded length counts frames, not single samples, so the channels play no part: 441000
    // frames at 44100 Hz are 10 seconds.
    info->duration = double(*pcmTotal) / double(info->sampleRate);
    return nullptr;
}

// What a whole decoded image may take: the AL buffer's size is 32 bits.
constexpr uint64_t kMaxDecodedBytes = 0x7FFFFFFF;

} // namespace

// The memory callbacks: the data source is the stream, whose size is the
// image's end.
struct VorbisCallbacks {
    // Returns bytes rather than items; the library reads with an item size of 1, so the two agree.
    // At the end of the image it returns 0, which the library takes as the end of the data.
    static size_t Read(void* destination, size_t size, size_t count, void* source)
    {
        auto* stream = static_cast<CompressedAudioStream*>(source);
        const uint64_t left = uint64_t(std::max<int64_t>(stream->m_size - stream->m_readOffset, 0));
        const uint64_t bytes = std::min<uint64_t>(uint64_t(size) * count, left);
        std::memcpy(destination, static_cast<const uint8_t*>(stream->m_source) + stream->m_readOffset, bytes);
        stream->m_readOffset += int64_t(bytes);
        return bytes;
    }
    // At open the library probes with a zero SEEK_CUR and takes -1 to mean the source cannot be
    // seeked, which would make the length calls fail.
    static int Seek(void* source, ogg_int64_t offset, int origin)
    {
        auto* stream = static_cast<CompressedAudioStream*>(source);
        int64_t to = 0;
        if (origin == SEEK_SET)
            to = offset;
        else if (origin == SEEK_CUR)
            to = stream->m_readOffset + offset;
        else if (origin == SEEK_END)
            to = stream->m_size - offset;
        else
            return -1;
        // A target outside the image parks the offset at the nearer end and reports failure: with
        // 1000 bytes, a seek to 1200 leaves it at 1000. Exactly 1000 is allowed, and the next read
        // then returns 0.
        if (to > stream->m_size) {
            stream->m_readOffset = stream->m_size;
            return -1;
        }
        if (to < 0) {
            stream->m_readOffset = 0;
            return -1;
        }
        stream->m_readOffset = to;
        return 0;
    }
    // The stream only borrows the image, so ov_clear has nothing to release through this callback.
    static int Close(void*) { return 0; }
    static long Tell(void* source) { return long(static_cast<CompressedAudioStream*>(source)->m_readOffset); }
};

namespace {

constexpr ov_callbacks kVorbisMemoryCallbacks = {&VorbisCallbacks::Read, &VorbisCallbacks::Seek, &VorbisCallbacks::Close, &VorbisCallbacks::Tell};

} // namespace

const char* VorbisErrorText(int code)
{
    for (const VorbisErrorRow& row : kVorbisErrors)
        if (row.code == code) return row.text;
    return "Unknown error code.\n";
}

VorbisStream::VorbisStream() : m_decoder(std::make_unique<OggVorbis_File>()) {}

VorbisStream::~VorbisStream() { ReleaseDecoder(); }

// Reached from closing, failing and destruction alike; the flag lets it run again without clearing
// the decoder twice.
void VorbisStream::ReleaseDecoder()
{
    if (!m_decoderOpen) return;
    // A file stream's file goes with it, through the close callback.
    ov_clear(m_decoder.get());
    m_decoderOpen = false;
    // The close callback has just ended the file, so its pointer must go. A memory stream keeps
    // its image pointer and can be opened again.
    if (m_sourceIsFile) m_source = nullptr;
    m_sourceIsFile = false;
}

// Runs after a successful ov_open_callbacks. The open flag is set first so that FailStream, if the
// lengths are refused, really clears the decoder; it also replaces kReady with kFailed.
void VorbisStream::TakeOpenedDecoder()
{
    m_decoderOpen = true;
    m_state = kReady;
    int64_t rawTotal = 0;
    int64_t pcmTotal = 0;
    if (const char* failure = ReadVorbisLengths(m_decoder.get(), &m_formatInfo, &rawTotal, &pcmTotal)) return FailStream(failure);
    // A memory stream's size stays the image's: it is where the memory
    // callbacks end, and the encoded length leaves out the header pages, so
    // taking it would cut the end of the sound off.
    if (m_sourceIsFile) m_size = rawTotal;
    m_totalFrames = m_loopEnd = pcmTotal;
}

void VorbisStream::CloseStream()
{
    ReleaseDecoder();
    m_state = kClosed;
}

void VorbisStream::FailStream(const char* message)
{
    ReleaseDecoder();
    m_state = kFailed;
    m_errorText = message;
}

// Decodes until the buffer has no room for another frame, the stream ends or an error occurs. Each
// marker pairs a frame index in the buffer with the stream position heard there, so a loop jump
// inside one buffer can be followed. With stereo, a loop from 2000 to 10000 and a start at 8000,
// an empty 16384-byte buffer takes 2000 frames, gets a marker (2000, 2000), and has room for 2096
// more from the loop start.
void VorbisStream::DecodeInto(StreamBuffer& buffer)
{
    const int32_t channels = m_formatInfo.channels;
    const uint64_t frameBytes = uint64_t(std::max(channels, 1)) * kVorbisSampleBytes;
    buffer.SetFormat(m_formatInfo.sampleRate, channels, kVorbisSampleBytes);
    buffer.AddMarker(buffer.used / frameBytes, m_position);
    // Whole frames only: the library refuses a read shorter than one frame,
    // which a 16 KiB buffer leaves for three, five, six or seven channels.
    while (buffer.Remaining() >= frameBytes) {
        uint64_t bytes = buffer.Remaining();
        // Keeps a read from running past the loop end, since samples beyond it would already be in
        // the buffer when the jump is made.
        if (m_looping && m_position < m_loopEnd) bytes = std::min<uint64_t>(bytes / frameBytes, uint64_t(m_loopEnd - m_position)) * frameBytes;
        // ov_read takes its length as an int; the cap is rounded down to whole frames so that no
        // frame is split.
        bytes = std::min<uint64_t>(bytes, uint64_t(INT_MAX) / frameBytes * frameBytes);
        int section = 0;
        const long read = ov_read(m_decoder.get(), reinterpret_cast<char*>(buffer.WritePointer()), int(bytes), kLittleEndian, kSixteenBit, kSigned, &section);
        // Zero is the end of the stream; what was committed earlier stays in the buffer, which may
        // be only partly filled.
        if (read == 0) {
            m_state = kEnded;
            return;
        }
        if (read < 0) return FailStream(VorbisErrorText(int(read)));
        buffer.Commit(uint64_t(read));
        const int64_t before = m_position;
        // ov_read may return less than was asked for, so the position is taken from the decoder
        // after each read.
        m_position = ov_pcm_tell(m_decoder.get());
        // Only a read that crosses the loop end jumps back. A position already at or beyond it,
        // for instance after a seek, plays on to the real end.
        if (m_looping && before < m_loopEnd && m_loopEnd <= m_position) {
            if (const int result = ov_pcm_seek(m_decoder.get(), m_loopStart)) return FailStream(VorbisErrorText(result));
            m_position = ov_pcm_tell(m_decoder.get());
            buffer.AddMarker(buffer.used / frameBytes, m_position);
        }
    }
}

// Seconds are cut down to a whole frame: 1.5 at 44100 Hz gives 66150. The position is read back
// from the decoder before RefreshEndState runs, and a failed seek fails the whole stream.
void VorbisStream::SeekSeconds(double seconds)
{
    const int64_t target = int64_t(double(m_formatInfo.sampleRate) * seconds);
    if (target == m_position) return;
    if (const int result = ov_pcm_seek(m_decoder.get(), target)) return FailStream(VorbisErrorText(result));
    m_position = ov_pcm_tell(m_decoder.get());
    RefreshEndState();
}

// The image is not copied, so it must outlive the decoding. The const is cast away only to fit the
// source pointer shared with file streams; the memory callbacks just read from it.
VorbisMemoryStream::VorbisMemoryStream(const uint8_t* image, int64_t size)
{
    m_source = const_cast<uint8_t*>(image);
    m_size = size;
}

// The callbacks cast their void pointer back to CompressedAudioStream, so the stream must be
// handed over as exactly that type. The offset is rewound first because an earlier open may have
// moved it.
void VorbisMemoryStream::OpenStream()
{
    m_state = kOpening;
    m_readOffset = 0;
    // The library clears its state itself when the open fails.
    if (const int result = ov_open_callbacks(static_cast<CompressedAudioStream*>(this), m_decoder.get(), nullptr, 0, kVorbisMemoryCallbacks)) return FailStream(VorbisErrorText(result));
    TakeOpenedDecoder();
}

VorbisFileStream::VorbisFileStream(std::string path) : m_path(std::move(path)) {}

// The state stays kOpening until OnFileOpened settles it as kReady or kFailed.
void VorbisFileStream::OpenStream()
{
    m_state = kOpening;
    ZBAL_FileOpen(m_path.c_str(), this, nullptr, &VorbisFileStream::OnFileOpened);
}

void VorbisFileStream::OnFileOpened(void* file, void* streamPointer, void*)
{
    auto* stream = static_cast<VorbisFileStream*>(streamPointer);
    if (file == nullptr) return stream->FailStream("Failed to open file stream\n");
    if (const int result = ov_open_callbacks(file, stream->m_decoder.get(), nullptr, 0, kVorbisFileCallbacks)) {
        // When an open fails the library does not call the close callback, so the file is still
        // ours to close. After a successful open, ov_clear closes it.
        ZBAL_FileClose(file);
        return stream->FailStream(VorbisErrorText(result));
    }
    // Both fields must be set before TakeOpenedDecoder, which uses the flag to choose the size and
    // may release the decoder on failure.
    stream->m_source = file;
    stream->m_sourceIsFile = true;
    stream->TakeOpenedDecoder();
}

// Decodes the whole image in one DecodeInto call, into a block sized for exactly the stated
// frames. On success the block leaves with the returned buffer; on failure it is freed here and
// null is returned.
std::unique_ptr<StreamBuffer> DecodeVorbisImage(const uint8_t* image, int64_t size)
{
    VorbisMemoryStream stream(image, size);
    stream.OpenStream();
    if (stream.State() != CompressedAudioStream::kReady) {
        ZBAL_Log(2, "%s", stream.ErrorText().c_str());
        return nullptr;
    }
    // The length is what the image states, damaged or not: checked before
    // the block is sized from it.
    const uint64_t frameBytes = uint64_t(stream.FormatInfo().channels) * kVorbisSampleBytes;
    const uint64_t frames = uint64_t(stream.TotalFrames());
    uint8_t* block = nullptr;
    // Dividing the limit avoids an overflow in the product: at 4 bytes per frame, up to 536870911
    // frames pass.
    if (frames > kMaxDecodedBytes / frameBytes)
        stream.FailStream("Decoded stream is too large\n");
    else if ((block = static_cast<uint8_t*>(ZBAL_Allocator().Alloc(frames * frameBytes))) == nullptr)
        stream.FailStream("Failed to allocate the decoded stream\n");
    auto buffer = std::make_unique<StreamBuffer>();
    if (block != nullptr) {
        buffer->Init(block, frames * frameBytes, -1);
        stream.DecodeInto(*buffer);
    }
    // One check covers an oversized length, a failed allocation and a decoding error, as each of
    // them went through FailStream.
    if (stream.State() == CompressedAudioStream::kFailed) {
        ZBAL_Log(2, "%s", stream.ErrorText().c_str());
        if (block != nullptr) ZBAL_Allocator().Free(block);
        return nullptr;
    }
    // A complete decode fills the block exactly. A shorter one is only logged, and the buffer is
    // still returned with what was decoded.
    if (buffer->used != buffer->capacity || stream.Position() != stream.TotalFrames()) ZBAL_Log(3, "Warning: Memory stream did not finish where expected\n");
    stream.CloseStream();
    return buffer;
}

void ReadVorbisImageInfo(const uint8_t* image, int64_t size, AudioFormatInfo* info)
{
    VorbisMemoryStream stream(image, size);
    stream.OpenStream();
    if (stream.State() != CompressedAudioStream::kReady) return ZBAL_Log(2, "%s", stream.ErrorText().c_str());
    *info = stream.FormatInfo();
    stream.CloseStream();
}

namespace {

void OnVorbisInfoFileOpened(void* file, void*, void* user)
{
    if (file == nullptr) return ZBAL_Log(2, "Error: Failed to open file stream\n");
    OggVorbis_File decoder;
    if (const int result = ov_open_callbacks(file, &decoder, nullptr, 0, kVorbisFileCallbacks)) {
        ZBAL_FileClose(file);
        return ZBAL_Log(2, "Error: Failed to open file stream: %s\n", VorbisErrorText(result));
    }
    int64_t rawTotal = 0;
    int64_t pcmTotal = 0;
    if (const char* failure = ReadVorbisLengths(&decoder, static_cast<AudioFormatInfo*>(user), &rawTotal, &pcmTotal)) ZBAL_Log(2, "%s", failure);
    // The open succeeded, so this must run even when the lengths were refused; it also closes the
    // file.
    ov_clear(&decoder);
}

} // namespace

void ReadVorbisFileInfo(const char* path, AudioFormatInfo* info) { ZBAL_FileOpen(path, nullptr, info, &OnVorbisInfoFileOpened); }
