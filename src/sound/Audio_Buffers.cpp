// Sounds made from script buffers and play queues fed from them: the
// argument checks, in the order scripts learn their messages from, and the
// buffers' in-use counts that keep a buffer alive while the layer reads it.
#include <cstdint>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "sound/Audio_Forward.h"
#include "zbal/ZBAL_Queue.h"

namespace {

constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;

// Both creators call this before BytesPerSample, which relies on it: that function gives 2 for
// everything except kFormatU8, so an unchecked format would be taken for a 16-bit one.
bool IsSampleFormat(int32_t format) { return format == kFormatU8 || format == kFormatS16; }
// Both ends are accepted: 8000 and 48000 pass, 7999 and 48001 do not.
bool IsSampleRate(int32_t rate) { return rate >= 8000 && rate <= 48000; }
int32_t BytesPerSample(int32_t format) { return format == kFormatU8 ? 1 : 2; }

// The texts of one caller's buffer checks.
struct BufferCheckTexts {
    // The invalidBuffer and emptyBuffer texts are format strings that take the buffer index, and
    // notEnoughData takes the offset, then the length. The other three have no placeholder and are
    // printed through "%s". A text whose placeholders change must change in both tables and at its
    // report call.
    const char* invalidBuffer;
    const char* growBuffer;
    const char* emptyBuffer;
    const char* negativeOffset;
    const char* notEnoughData;
    const char* zeroLength;
};

const BufferCheckTexts kSoundTexts = {
    "audio_create_buffer_sound: invalid buffer id: %d\n",
    "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n",
    "audio_create_buffer_sound: buffer with index %d is empty\n",
    "audio_create_buffer_sound: offset cannot be a negative value\n",
    "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d\n",
    "audio_create_buffer_sound: length must be greater than zero\n",
};

const BufferCheckTexts kQueueTexts = {
    "audio_queue_sound: invalid buffer id: %d\n",
    "audio_queue_sound: unsupported buffer type (buffer_grow)\n",
    "audio_queue_sound: buffer with index %d is empty\n",
    "audio_queue_sound: offset cannot be a negative value\n",
    "audio_queue_sound: not enough data in buffer to queue sound with offset %d and length %d\n",
    "audio_queue_sound: length must be greater than zero\n",
};

// The buffer's existence, type and content. Null after reporting.
IBuffer* CheckedBuffer(int32_t index, const BufferCheckTexts& texts)
{
    IBuffer* buffer = Buffer_Get(index);
    // The null test has to come first, since the later branches read through the pointer. One
    // failure gives one report, and the caller only has to return its own failure value.
    if (buffer == nullptr) {
        Audio_ReportError(texts.invalidBuffer, index);
    } else if (buffer->m_Type == BUFFER_GROW) {
        Audio_ReportError("%s", texts.growBuffer);
    } else if (buffer->m_UsedSize == 0) {
        Audio_ReportError(texts.emptyBuffer, index);
    } else {
        return buffer;
    }
    return nullptr;
}

// The span must lie inside the used bytes; the sum is taken in 64 bits so
// that a huge offset cannot wrap round and pass.
bool CheckedSpan(const IBuffer* buffer, int32_t offset, int32_t length, const BufferCheckTexts& texts)
{
    // With a negative offset ruled out first, the sum test alone bounds the end of the span. With
    // 100 used bytes, offset 90 and length 10 pass (100 is not above 100), while length 11 is
    // refused. Offset 2147483647 with length 1 gives 2147483648 and is refused too.
    if (offset < 0) {
        Audio_ReportError("%s", texts.negativeOffset);
        return false;
    }
    if (int64_t(offset) + int64_t(length) > int64_t(buffer->m_UsedSize)) {
        Audio_ReportError(texts.notEnoughData, offset, length);
        return false;
    }
    return true;
}

bool CheckedLength(int32_t length, const BufferCheckTexts& texts)
{
    // CheckedSpan lets a zero or negative length through when the offset fits, so this test must
    // also pass before a length goes to the layer.
    if (length > 0) return true;
    Audio_ReportError("%s", texts.zeroLength);
    return false;
}

bool CheckedChannels(int32_t channels, const char* caller)
{
    if (channels >= 0 && channels <= 2) return true;
    Audio_ReportError("%s: channels should be audio_mono, audio_stereo, or audio_3d\n", caller);
    return false;
}

void ReleaseBufferClaim(int32_t buffer)
{
    if (buffer != -1) Buffer_DecrementInUse(buffer);
}

} // namespace

int32_t Audio_BufferSoundCreate(int32_t index, int32_t format, int32_t sampleRate, int32_t offset, int32_t length, int32_t channels)
{
    if (!Audio_Guard("Audio_BufferSoundCreate")) return -1;
    IBuffer* buffer = CheckedBuffer(index, kSoundTexts);
    if (buffer == nullptr) return -1;
    if (!IsSampleFormat(format)) {
        Audio_ReportError("audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n");
        return -1;
    }
    if (!IsSampleRate(sampleRate)) {
        Audio_ReportError("audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
        return -1;
    }
    // The || stops at the first failing check, so a script gets a single message. Length -5 at
    // offset 0 passes the span check, and is then reported by the length check if the channels are
    // valid.
    if (!CheckedSpan(buffer, offset, length, kSoundTexts) || !CheckedChannels(channels, "audio_create_buffer_sound") ||
        !CheckedLength(length, kSoundTexts))
        return -1;
    int32_t sound = -1;
    Audio_CheckResult(ZBAL_BufferSoundCreate(static_cast<const uint8_t*>(buffer->m_pAlignedData), uint32_t(index), BytesPerSample(format),
                                             sampleRate, offset, length, channels, &sound));
    // The claim is taken only once a sound exists, so the failed paths above leave the count
    // untouched. Audio_BufferSoundFree gives it back.
    if (sound != -1) ++buffer->m_InUse;
    return sound;
}

bool Audio_BufferSoundFree(int32_t sound)
{
    if (!Audio_Guard("Audio_BufferSoundFree")) return false;
    // The layer fills in the index of the buffer the sound was made from. If it stays -1, no claim
    // is dropped and the result is false.
    int32_t buffer = -1;
    Audio_CheckResult(ZBAL_BufferSoundFree(sound, &buffer));
    ReleaseBufferClaim(buffer);
    return buffer != -1;
}

int32_t Audio_QueueCreate(int32_t format, int32_t sampleRate, int32_t channels, bool events)
{
    if (!Audio_Guard("Audio_QueueCreate")) return -1;
    // Checks run in a different order from Audio_BufferSoundCreate: channels, rate, format. With
    // format 2 and rate 4000, this function reports the rate and that one the format.
    if (channels > 2) {
        Audio_ReportError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n");
        return -1;
    }
    if (!IsSampleRate(sampleRate)) {
        Audio_ReportError("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
        return -1;
    }
    if (!IsSampleFormat(format)) {
        Audio_ReportError("audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n");
        return -1;
    }
    int32_t queue = -1;
    Audio_CheckResult(ZBAL_QueueCreate(BytesPerSample(format), sampleRate, channels, events ? 1 : 0, &queue));
    return queue;
}

int32_t Audio_QueueBuffer(int32_t queue, int32_t index, int32_t offset, int32_t length)
{
    if (!Audio_Guard("Audio_QueueBuffer")) return -1;
    IBuffer* buffer = CheckedBuffer(index, kQueueTexts);
    if (buffer == nullptr || !CheckedSpan(buffer, offset, length, kQueueTexts) || !CheckedLength(length, kQueueTexts)) return -1;
    // The layer's instance ids are unsigned, so the all-ones value marks "nothing queued"; cast
    // back on return, it reaches the caller as -1.
    uint32_t instance = uint32_t(-1);
    Audio_CheckResult(ZBAL_QueueBuffer(queue, static_cast<const uint8_t*>(buffer->m_pAlignedData), uint32_t(index), offset, length, &instance));
    if (instance != uint32_t(-1)) ++buffer->m_InUse;
    return int32_t(instance);
}

bool Audio_QueueFree(int32_t queue)
{
    if (!Audio_Guard("Audio_QueueFree")) return false;
    if (Audio_CheckResult(ZBAL_QueueFree(queue)) != ZBAL_OK) return false;
    // Runs only after a successful free; a refused one returns false before any events are
    // generated.
    Audio_GenerateQueueEvents();
    return true;
}

int32_t Audio_QueueGetNumBuffers(int32_t queue)
{
    return Audio_Query<int32_t>("Audio_QueueGetNumBuffers", 0, [&](int32_t* out) { return ZBAL_QueueGetNumBuffers(queue, out); });
}
