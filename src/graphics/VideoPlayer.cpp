/*
 * Plays one video at a time, held in a single shared player whose atomic status carries it from
 * opening to closed. Opening makes the decoder and, when there is an audio stream, a ring of play
 * buffers; frame reads then pull samples, sending audio to a queue and keeping the latest video
 * frame for copying to the caller's pixels. The update must run each frame, since it moves the
 * clock that decides which frame is due and does the teardown once a close is requested or the
 * stream ends. Times count 10000 units to a millisecond.
 */
#include "graphics/VideoPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "io/LoadSaveFOpen.h"
#include "linux/video/VideoDecoder.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "sound/Audio_Main.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kAsyncVideoEvent = 70;
constexpr int32_t kAudioBufferCount = 16;
constexpr int32_t kAudioBufferSize = 4096;
constexpr int32_t kBufferTypeFast = 3;
constexpr int32_t kSampleFormatS16 = 4;
constexpr double kVoicePriority = 100.0;

struct VideoPlayer {
    std::atomic<int32_t> status{VIDEO_STATUS_IDLE};
    int64_t duration = 0;
    bool loop = false;
    double appliedVolume = -1.0;
    double volume = 1.0;
    int32_t frameHeight = 720;
    int32_t frameWidth = 1280;
    // Bytes from one row to the next, 0 until the first video sample arrives; copying is refused
    // while it is 0.
    int32_t stride = 0;
    uint32_t characteristics = 0;
    int32_t audioStream = -1;
    int32_t videoStream = -1;
    // Set by the first sample read; the clock stands still until then, so time spent before the
    // first read skips no frames.
    bool firstSample = false;
    // End of the last kept frame. No further samples are read until the clock reaches it.
    int64_t frameEndTime = 0;
    int64_t clock = 0;
    VideoDecoder* reader = nullptr;
    VideoWaveFormat audioFormat = {};
    // The video sample kept by the last read, copied out of the reader.
    uint8_t* frame = nullptr;
    // Bytes in the kept sample, not the size of the allocation, which may be larger after a
    // smaller sample.
    int32_t frameSize = 0;
    bool haveFrame = false;
};

// The audio side of the player: a ring of buffers, the queue they are handed to and the voice
// playing that queue. Both handles are -1 until the first sample is fed. A full ring holds 16 *
// 4096 = 65536 bytes, about a third of a second of 16-bit stereo at 48000 samples a second.
struct VideoAudioStream {
    int32_t queue = -1;
    int32_t voice = -1;
    double gain = 1.0;
    int32_t bufferIndex[kAudioBufferCount];
    IBuffer* buffers[kAudioBufferCount];
    int32_t nextSlot = 0;
    int32_t freeBuffers = kAudioBufferCount;
};

constexpr uint32_t kCanSeek = 2;

VideoPlayer* s_player = nullptr;
VideoAudioStream* s_audio = nullptr;

// Memory comes from the engine's allocator, so an object made here must go back through Delete,
// which runs the destructor by hand, and never through plain delete.
template <typename T> T* New() { return new (MEM_ALLOC(sizeof(T))) T(); }
template <typename T> void Delete(T* p)
{
    p->~T();
    MEM_FREE(p);
}

// Delivered by the next asynchronous pass.
void QueueVideoEvent(const char* type) { Async_CreateEventWithDSMap(CreateDsMap(1, "type", 0.0, type, nullptr), kAsyncVideoEvent); }

void CreateAudioStream()
{
    s_audio = New<VideoAudioStream>();
    for (int32_t i = 0; i < kAudioBufferCount; ++i) {
        s_audio->bufferIndex[i] = Buffer_Create(kAudioBufferSize, kBufferTypeFast, 2);
        s_audio->buffers[i] = Buffer_Get(s_audio->bufferIndex[i]);
    }
}

void FreeAudioStream()
{
    // Null when the video has no audio stream or the audio was already freed, so repeated calls do
    // nothing.
    if (s_audio == nullptr) return;
    // The voice plays the queue and the queue refers to the buffers, so they are let go in that
    // order.
    if (Audio_SoundIsPlaying(s_audio->voice)) Audio_SoundStop(s_audio->voice);
    if (s_audio->queue >= 0) Audio_QueueFree(s_audio->queue);
    for (int32_t index : s_audio->bufferIndex) Buffer_Free(index);
    Delete(s_audio);
    s_audio = nullptr;
}

void ApplyGain(double gain)
{
    if (s_audio == nullptr) return;
    // Kept even when no voice is playing, because the next voice started by FeedAudio takes its
    // gain from here.
    s_audio->gain = gain;
    if (Audio_SoundIsPlaying(s_audio->voice)) Audio_SoundSetGain(s_audio->voice, float(gain), 0);
}

void ReleaseReader(VideoPlayer* p)
{
    VideoDecoder_Close(p->reader);
    p->reader = nullptr;
    p->haveFrame = false;
}

void LogFailure(const char* message, int32_t code)
{
    g_OutputConsole.Output("%s", message);
    g_OutputConsole.Output(" Error: %.2X.\n", uint32_t(code));
}

// The stream walk of the start: the audio stream gets its play buffers.
void WalkStreams(VideoPlayer* p)
{
    const int32_t count = VideoDecoder_GetStreamCount(p->reader);
    for (int32_t i = 0; i < count; ++i) {
        const VideoStreamKind kind = VideoDecoder_GetStreamKind(p->reader, i);
        if (kind == VideoStreamKind::Audio) {
            p->audioStream = i;
            // One set of buffers serves the file, however many audio streams it lists; the index
            // kept is that of the last one.
            if (s_audio == nullptr) CreateAudioStream();
        } else if (kind == VideoStreamKind::Video) {
            p->videoStream = i;
        }
    }
}

int32_t OpenFile(VideoPlayer* p, const char* path)
{
    int32_t code = 0;
    VideoOpenFailure failure = VideoOpenFailure::None;
    p->reader = VideoDecoder_Open(path, &code, &failure);
    if (p->reader == nullptr) {
        LogFailure(failure == VideoOpenFailure::Source ? "Failed to create media source resolver for file." : "Failed to create media file source.",
                   code);
        LogFailure("Failed to get file video source.", code);
        return 0;
    }
    if (!VideoDecoder_GetFrameSize(p->reader, &p->frameWidth, &p->frameHeight)) {
        LogFailure("Error retrieving current media type from first video stream.", code);
        ReleaseReader(p);
        return 0;
    }
    VideoDecoder_GetAudioFormat(p->reader, &p->audioFormat);
    p->status.exchange(VIDEO_STATUS_PREPARING);
    p->duration = VideoDecoder_GetDuration(p->reader);
    p->characteristics = VideoDecoder_CanSeek(p->reader) ? kCanSeek : 0;
    // Forgets the stride of the previous file, so that KeepFrame asks the new reader for its own.
    p->stride = 0;
    p->audioStream = -1;
    p->videoStream = -1;
    WalkStreams(p);
    QueueVideoEvent("video_start");
    p->frameEndTime = 0;
    p->clock = 0;
    p->firstSample = false;
    p->status.exchange(VIDEO_STATUS_PLAYING);
    return 0;
}

bool HasRoom()
{
    // Queued buffers are counted afresh: with 14 of 16 still queued, 2 are free. Before the queue
    // exists the whole ring is free.
    if (s_audio->queue >= 0) s_audio->freeBuffers = kAudioBufferCount - Audio_QueueGetNumBuffers(s_audio->queue);
    return s_audio->queue < 0 || s_audio->freeBuffers > 0;
}

void FeedAudio(const VideoPlayer* p, const VideoSample& sample)
{
    // With the ring full the sample is dropped rather than waited for, as the next slot may still
    // be queued.
    if (s_audio == nullptr || !HasRoom()) return;
    if (s_audio->queue < 0) {
        s_audio->queue = Audio_QueueCreate(kSampleFormatS16, int32_t(p->audioFormat.samplesPerSecond), p->audioFormat.channels != 1 ? 1 : 0, 0);
        // Without an audio engine there is nothing to play the sound on.
        if (s_audio->queue < 0) return;
    }
    // The rest of a longer sample is dropped.
    const int32_t bytes = std::min(sample.size, kAudioBufferSize);
    const int32_t slot = s_audio->nextSlot;
    std::memcpy(s_audio->buffers[slot]->m_pAlignedData, sample.data, size_t(bytes));
    s_audio->buffers[slot]->m_UsedSize = uint32_t(bytes);
    Audio_QueueBuffer(s_audio->queue, s_audio->bufferIndex[slot], 0, bytes);
    // Slots are used in turn, 15 being followed by 0, so the next one is always the slot filled
    // longest ago.
    s_audio->nextSlot = (slot + 1) % kAudioBufferCount;
    // Starts the voice for the first buffer, and again whenever it has stopped, for instance after
    // the queue ran dry. The buffer is queued first so the voice has something to play.
    if (!Audio_SoundIsPlaying(s_audio->voice)) {
        AudioPlayParams play;
        play.sound = s_audio->queue;
        play.priority = kVoicePriority;
        play.gain = s_audio->gain;
        s_audio->voice = Audio_SoundPlay(play);
    }
}

void KeepFrame(VideoPlayer* p, const VideoSample& sample)
{
    if (p->stride == 0) p->stride = VideoDecoder_GetStride(p->reader);
    // A sample without a duration gives no end time to schedule by, so it is passed over and the
    // earlier frame stays.
    if (sample.duration <= 0) return;
    p->frameEndTime = sample.time + sample.duration;
    // The sample belongs to the reader, so its bytes are copied. The buffer is replaced only when
    // the new sample is larger than the last one.
    if (sample.size > p->frameSize) {
        MEM_FREE(p->frame);
        p->frame = static_cast<uint8_t*>(MEM_ALLOC(size_t(sample.size)));
    }
    std::memcpy(p->frame, sample.data, size_t(sample.size));
    p->frameSize = sample.size;
    p->haveFrame = true;
}

// False when the read loop stops here.
bool Restart(VideoPlayer* p)
{
    if (!p->loop) {
        // Only marks the end; the next update frees the audio and reader and queues the end event.
        p->status.exchange(VIDEO_STATUS_CLOSING);
        return false;
    }
    const int32_t code = VideoDecoder_SeekTo(p->reader, 0);
    if (code < 0) LogFailure("Failed to reset source reader position.", code);
    // Both times go back with the reader. A clock left at the end of the last pass would make the
    // frames of the new pass count as late.
    p->frameEndTime = 0;
    p->clock = 0;
    return true;
}

// Reads until a due video frame; frames that are already late are skipped.
void ReadDueSamples(VideoPlayer* p)
{
    for (;;) {
        VideoSample sample;
        if (VideoDecoder_ReadSample(p->reader, &sample) < 0) return;
        if (sample.endOfStream) {
            if (!Restart(p)) return;
            continue;
        }
        if (!sample.present) return;
        p->firstSample = true;
        if (sample.kind == VideoStreamKind::Video) {
            KeepFrame(p, sample);
            // With the clock at 700000, a frame ending at 666666 is late and reading goes on,
            // while the next, ending at 999999, is returned.
            if (p->clock < p->frameEndTime) return;
        } else if (sample.kind == VideoStreamKind::Audio) {
            FeedAudio(p, sample);
        }
    }
}

// Returns 1 when pixels were written, 2 when there is no new frame and the caller should keep the
// old picture, and 0 when there is no reader or the copy was refused.
int32_t ReadFrame(VideoPlayer* p, uint32_t* pixels, int32_t width, int32_t height)
{
    if (p->reader == nullptr) return 0;
    // While paused nothing is read, so no new audio is queued either.
    if (p->status.load() == VIDEO_STATUS_PAUSED || p->clock < p->frameEndTime) return 2;
    p->haveFrame = false;
    ReadDueSamples(p);
    // A late frame kept just before the stream ended still counts, so the last picture is
    // delivered.
    if (!p->haveFrame) return 2;
    // The copy checks the width only against the stride. Where rows are padded, a width above the
    // frame's could pass there and show padding as picture.
    if (width > p->frameWidth || !VideoPlayer_CopyFrame(p->frame, p->frameSize, p->stride, pixels, width, height)) return 0;
    return 1;
}

} // namespace

bool VideoPlayer_CopyFrame(const uint8_t* frame, int32_t frameSize, int32_t stride, uint32_t* pixels, int32_t width, int32_t height)
{
    // A stride below a row of the width (0 while unknown, or negative)
    // would read rows overlapping each other or lying before the frame.
    if (frame == nullptr || int64_t(stride) < int64_t(width) * 4 || int64_t(frameSize) < int64_t(height) * stride) return false;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = frame + size_t(y) * size_t(stride);
        uint32_t* out = pixels + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* s = row + x * 4;
            // Swaps the first and third bytes and forces full alpha: source bytes 10 20 30 (hex)
            // become 0xFF102030. The fourth source byte is ignored.
            out[x] = uint32_t(s[2]) | uint32_t(s[1]) << 8 | uint32_t(s[0]) << 16 | 0xFF000000u;
        }
    }
    return true;
}

void VideoPlayer_Open(const char* path)
{
    if (s_player == nullptr) {
        s_player = New<VideoPlayer>();
    } else if (s_player->status.load() != VIDEO_STATUS_CLOSED) {
        g_OutputConsole.Output("Please close video player before attempting to play a new one\n");
        return;
    }
    // No real volume equals -1, so the next update is sure to apply the volume again.
    s_player->appliedVolume = -1.0;
    s_player->volume = 1.0;
    if (OpenFile(s_player, path) < 0) {
        g_OutputConsole.Output("Video player being freed\n");
        VideoPlayer_Free();
    }
}

void VideoPlayer_Update()
{
    VideoPlayer* p = s_player;
    if (p == nullptr) return;
    if (p->volume != p->appliedVolume) {
        ApplyGain(p->volume);
        p->appliedVolume = p->volume;
    }
    // The clock runs only while playing. An interval of 16667 adds 166670 units, or 16.667
    // milliseconds.
    if (p->status.load() == VIDEO_STATUS_PLAYING && p->firstSample) p->clock += g_FrameInterval * 10;
    int32_t expected = VIDEO_STATUS_CLOSING;
    // The exchange succeeds once per close, so the teardown runs and "video_end" is queued a
    // single time. The player itself stays until VideoPlayer_Free.
    if (p->status.compare_exchange_strong(expected, VIDEO_STATUS_CLOSED)) {
        FreeAudioStream();
        ReleaseReader(p);
        QueueVideoEvent("video_end");
    }
}

int32_t VideoPlayer_ReadFrame(uint32_t* pixels, int32_t width, int32_t height)
{
    return s_player == nullptr ? 0 : ReadFrame(s_player, pixels, width, height);
}

int32_t VideoPlayer_GetStatus()
{
    if (s_player == nullptr) return 0;
    switch (s_player->status.load()) {
    case VIDEO_STATUS_PREPARING: return 1;
    case VIDEO_STATUS_PLAYING: return 2;
    case VIDEO_STATUS_PAUSED: return 3;
    // Idle, closing and closed all read as 0, the same as no player.
    default: return 0;
    }
}

// True is -1 here, not 1. A player that is still closing counts as open until the update has torn
// it down.
int32_t VideoPlayer_IsClosed() { return s_player == nullptr || s_player->status.load() == VIDEO_STATUS_CLOSED ? -1 : 0; }

int32_t VideoPlayer_GetWidth() { return s_player == nullptr ? 0 : s_player->frameWidth; }

int32_t VideoPlayer_GetHeight() { return s_player == nullptr ? 0 : s_player->frameHeight; }

// Whole milliseconds, the fraction being cut off by the integer division: 15005000 gives 1500.
double VideoPlayer_GetDuration() { return s_player == nullptr ? 0 : double(s_player->duration / 10000); }

// The end of the last kept frame, not the running clock; after a seek, the place asked for.
double VideoPlayer_GetPosition() { return s_player == nullptr ? 0 : double(s_player->frameEndTime / 10000); }

int32_t VideoPlayer_IsLooping() { return s_player != nullptr && s_player->loop ? 1 : 0; }

int32_t VideoPlayer_GetFormat() { return 0; }

double VideoPlayer_GetVolume()
{
    if (s_player == nullptr || s_audio == nullptr) return 1.0;
    // Reads as 0 while no voice is playing, whatever gain is stored.
    return Audio_SoundIsPlaying(s_audio->voice) ? s_audio->gain : 0.0;
}

void VideoPlayer_SetLoop(double value)
{
    if (s_player != nullptr) s_player->loop = value > 0.5;
}

void VideoPlayer_SetVolume(double volume)
{
    if (s_player == nullptr || volume == s_player->appliedVolume) return;
    s_player->volume = volume;
    ApplyGain(volume);
}

// The reader lands on the key frame at or before the place; the clock and
// the frame end time move to the place itself, so the frames before it are
// read as late and skipped, and the frame shown is the one due there.
void VideoPlayer_SeekTo(double milliseconds)
{
    if (s_player == nullptr) return;
    if ((s_player->characteristics & kCanSeek) == 0 || s_player->reader == nullptr) {
        g_OutputConsole.Output("Error seeking video (No capability)\n");
        return;
    }
    // 1500 milliseconds become 15000000 units.
    const int64_t time = int64_t(milliseconds * 10000.0);
    const int32_t code = VideoDecoder_SeekTo(s_player->reader, time);
    if (code < 0) return LogFailure("Error seeking video", code);
    s_player->clock = time;
    s_player->frameEndTime = time;
}

void VideoPlayer_RequestClose()
{
    if (s_player == nullptr) return;
    int32_t status = s_player->status.load();
    // A failed exchange reloads the status, so the closed test is made again on each turn. A
    // closed player must not return to closing, or the next update would queue a second end event.
    while (status != VIDEO_STATUS_CLOSED && !s_player->status.compare_exchange_weak(status, VIDEO_STATUS_CLOSING)) {
    }
}

void VideoPlayer_Pause()
{
    int32_t expected = VIDEO_STATUS_PLAYING;
    // Changes only a playing video, so a close already requested is not overwritten.
    if (s_player != nullptr) s_player->status.compare_exchange_strong(expected, VIDEO_STATUS_PAUSED);
}

void VideoPlayer_Resume()
{
    int32_t expected = VIDEO_STATUS_PAUSED;
    if (s_player != nullptr) s_player->status.compare_exchange_strong(expected, VIDEO_STATUS_PLAYING);
}

// Frees everything at once in whatever state the player is, without queuing "video_end". The kept
// frame is released here and not on closing.
void VideoPlayer_Free()
{
    if (s_player == nullptr) return;
    FreeAudioStream();
    ReleaseReader(s_player);
    MEM_FREE(s_player->frame);
    Delete(s_player);
    s_player = nullptr;
}
