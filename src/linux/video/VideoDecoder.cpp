/*
 * Turns a local media file into a sequence of samples: BGRA pictures of one fixed size and 16-bit
 * PCM sound, with times in 100 ns units. VideoDecoder_Open binds FFmpeg, opens at most one video
 * and one audio stream and prepares the converters. VideoDecoder_ReadSample then moves packets
 * from the file into the matching decoder and takes frames out, converting each into a buffer the
 * decoder owns. The pending and draining members carry the state between calls, and a seek resets
 * them. All FFmpeg calls go through s_av, so binding must come first.
 */
#include "linux/video/VideoDecoder.h"

#include <iterator>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "linux/SharedLibrary.h"
#include "platform/MemoryManager.h"

namespace {

// The FFmpeg functions the decoder calls, bound when the first video opens.
#define QUARNEL_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_default) \
    X(av_channel_layout_uninit) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_guess_frame_rate) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale) \
    X(av_rescale_q) \
    X(av_seek_frame) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_open_input) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(sws_freeContext) \
    X(sws_getCachedContext) \
    X(sws_scale)

// Pointer types come from the FFmpeg headers by decltype, which needs no linking. The pointers are
// null until Ffmpeg_Bind has run.
struct FfmpegApi {
#define QUARNEL_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    QUARNEL_FFMPEG_FUNCTIONS(QUARNEL_FFMPEG_MEMBER)
#undef QUARNEL_FFMPEG_MEMBER
};
FfmpegApi s_av;

// Builds a name such as "libavcodec.so.60" when the header's major version is 60. The major must
// match the headers because this code reads FFmpeg's structures directly, and their layout may
// change between majors.
#define QUARNEL_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)

// True once the libraries are open and every function bound; the first
// call does it, on whichever thread opens the first video.
bool Ffmpeg_Bind()
{
    // Runs once, even if two threads open their first video together, and its result is final: a
    // failed binding is not tried again.
    static const bool s_bound = [] {
        static const char* const kLibraries[] = {
            QUARNEL_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), QUARNEL_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
            QUARNEL_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),   QUARNEL_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
            QUARNEL_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),
        };
#define QUARNEL_FFMPEG_ROW(name) {#name, reinterpret_cast<void**>(&s_av.name)},
        static const SharedSymbol kSymbols[] = {QUARNEL_FFMPEG_FUNCTIONS(QUARNEL_FFMPEG_ROW)};
#undef QUARNEL_FFMPEG_ROW
        // The loader's text is dropped here; a caller of VideoDecoder_Open sees only ENOSYS.
        const char* failure = nullptr;
        return SharedLibrary_Bind(kLibraries, std::size(kLibraries), kSymbols, std::size(kSymbols), &failure);
    }();
    return s_bound;
}
#undef QUARNEL_SONAME
#undef QUARNEL_FFMPEG_FUNCTIONS

// The time base of the sample times, the durations and the seek position: ten million units a
// second.
constexpr AVRational k100ns = {1, 10000000};

// An unopened stream has index -1 and a null context. drained is set once the decoder has given
// its last frame after the end of the file, and cleared by a seek.
struct StreamDecoder {
    int32_t index = -1;
    AVCodecContext* context = nullptr;
    bool drained = false;
};

} // namespace

// Pixel and sound buffers are reused, so the data pointer of a sample is good only until a later
// read, seek excluded, converts another frame of that kind, or until the decoder is closed.
struct VideoDecoder {
    AVFormatContext* format = nullptr;
    StreamDecoder video;
    StreamDecoder audio;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Output size, fixed when the file is opened; later frames are fitted to it.
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t audioChannels = 0;
    uint8_t* pixels = nullptr;     // one converted frame
    uint8_t* pcm = nullptr;        // one converted audio frame
    int32_t pcmCapacity = 0;       // in sample frames
    StreamDecoder* pending = nullptr; // the decoder that may hold frames
    bool draining = false;
};

namespace {

void CloseStream(StreamDecoder& stream) { s_av.avcodec_free_context(&stream.context); }

// The first stream of the type whose codec opens; -1 when there is none.
int32_t OpenStream(VideoDecoder* d, AVMediaType type, StreamDecoder& out)
{
    // A stream whose codec is missing or will not open is passed over for the next of its type. If
    // none is left the result is still 0 and out stays empty, so a file with only sound can be
    // opened; just running out of memory is an error.
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        const AVCodecParameters* parameters = d->format->streams[i]->codecpar;
        if (parameters->codec_type != type) continue;
        const AVCodec* codec = s_av.avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr) continue;
        AVCodecContext* context = s_av.avcodec_alloc_context3(codec);
        if (context == nullptr) return AVERROR(ENOMEM);
        // Decoding stays on the caller's thread.
        context->thread_count = 1;
        // The context must have the stream's parameters before it is opened, since many codecs
        // need the set-up data they carry.
        if (s_av.avcodec_parameters_to_context(context, parameters) < 0 || s_av.avcodec_open2(context, codec, nullptr) < 0) {
            s_av.avcodec_free_context(&context);
            continue;
        }
        out.index = int32_t(i);
        out.context = context;
        return 0;
    }
    return 0;
}

// Without a video stream there is nothing to prepare, and that is a success.
int32_t PrepareVideo(VideoDecoder* d)
{
    if (d->video.context == nullptr) return 0;
    d->width = d->video.context->width;
    d->height = d->video.context->height;
    if (d->width <= 0 || d->height <= 0) return AVERROR_INVALIDDATA;
    // Four bytes per BGRA pixel and no padding: 1920 by 1080 gives a stride of 7680 and a buffer
    // of 8294400 bytes.
    d->stride = d->width * 4;
    d->pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(d->stride) * size_t(d->height)));
    return 0;
}

int32_t PrepareAudio(VideoDecoder* d)
{
    if (d->audio.context == nullptr) return 0;
    AVCodecContext* context = d->audio.context;
    // Mono stays mono and everything else becomes stereo, so six channels are mixed down to two.
    d->audioChannels = context->ch_layout.nb_channels == 1 ? 1 : 2;
    AVChannelLayout layout;
    s_av.av_channel_layout_default(&layout, d->audioChannels);
    // Input and output rates are equal, so only the sample format and the channel layout change.
    const int32_t result = s_av.swr_alloc_set_opts2(&d->resampler, &layout, AV_SAMPLE_FMT_S16, context->sample_rate, &context->ch_layout,
                                               context->sample_fmt, context->sample_rate, 0, nullptr);
    // The resampler has its own copy of the layout; releasing this one before the check covers
    // both outcomes.
    s_av.av_channel_layout_uninit(&layout);
    if (result < 0) return result;
    return s_av.swr_init(d->resampler);
}

// A missing timestamp becomes 0. With a time base of 1/90000, a value of 45000 becomes 5000000,
// half a second.
int64_t To100ns(int64_t value, AVRational base) { return value == AV_NOPTS_VALUE ? 0 : s_av.av_rescale_q(value, base, k100ns); }

// Tries the duration stored with the frame, then the sample count for audio, then the frame rate.
// 1024 samples at 48000 Hz give 213333 units, and 25 frames a second give 400000. The result is 0
// when the rate is unknown too.
int64_t FrameDuration(const VideoDecoder* d, const StreamDecoder& stream, const AVFrame* frame)
{
    const AVStream* s = d->format->streams[stream.index];
    if (frame->pkt_duration > 0) return To100ns(frame->pkt_duration, s->time_base);
    // Compares addresses, so stream must be the decoder's own member and not a copy.
    if (&stream == &d->audio && frame->sample_rate > 0) return s_av.av_rescale(frame->nb_samples, 10000000, frame->sample_rate);
    const AVRational rate = s_av.av_guess_frame_rate(d->format, const_cast<AVStream*>(s), nullptr);
    return rate.num > 0 ? s_av.av_rescale(10000000, rate.den, rate.num) : 0;
}

// A frame whose size differs from the open's is scaled to it, so a sample
// always holds height rows of the stride.
int32_t ConvertVideo(VideoDecoder* d, VideoSample* sample)
{
    const AVFrame* f = d->frame;
    // The cached context is reused while sizes and format stay the same, and otherwise freed and
    // replaced. The result must therefore overwrite d->scaler even when it is null, or
    // VideoDecoder_Close would free the old one again.
    d->scaler = s_av.sws_getCachedContext(d->scaler, f->width, f->height, AVPixelFormat(f->format), d->width, d->height, AV_PIX_FMT_BGRA,
                                     SWS_POINT, nullptr, nullptr, nullptr);
    if (d->scaler == nullptr) return AVERROR(EINVAL);
    // BGRA is packed into a single plane, so the other three entries stay empty.
    uint8_t* planes[4] = {d->pixels, nullptr, nullptr, nullptr};
    int lines[4] = {d->stride, 0, 0, 0};
    s_av.sws_scale(d->scaler, f->data, f->linesize, 0, f->height, planes, lines);
    sample->data = d->pixels;
    sample->size = d->stride * d->height;
    return 0;
}

int32_t ConvertAudio(VideoDecoder* d, VideoSample* sample)
{
    const AVFrame* f = d->frame;
    // An upper bound that includes samples the resampler still holds; the real count comes from
    // swr_convert.
    const int32_t capacity = s_av.swr_get_out_samples(d->resampler, f->nb_samples);
    // Grows only. The old contents are not carried over, as each conversion starts at the front of
    // the buffer.
    if (capacity > d->pcmCapacity) {
        MEM_FREE(d->pcm);
        d->pcm = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity) * size_t(d->audioChannels) * 2));
        d->pcmCapacity = capacity;
    }
    uint8_t* out[1] = {d->pcm};
    const int32_t count = s_av.swr_convert(d->resampler, out, d->pcmCapacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (count < 0) return count;
    sample->data = d->pcm;
    // Two bytes per channel: 1024 stereo sample frames make 4096 bytes.
    sample->size = count * d->audioChannels * 2;
    return 0;
}

// Expects a freshly received frame in d->frame. Times are read before the frame is released, and
// it is released even if the conversion failed.
int32_t TakeFrame(VideoDecoder* d, StreamDecoder& stream, VideoSample* sample)
{
    const bool isVideo = &stream == &d->video;
    sample->present = true;
    sample->stream = stream.index;
    sample->kind = isVideo ? VideoStreamKind::Video : VideoStreamKind::Audio;
    const AVStream* s = d->format->streams[stream.index];
    sample->time = To100ns(d->frame->best_effort_timestamp, s->time_base);
    sample->duration = FrameDuration(d, stream, d->frame);
    const int32_t result = isVideo ? ConvertVideo(d, sample) : ConvertAudio(d, sample);
    s_av.av_frame_unref(d->frame);
    return result;
}

// After the last packet both decoders give out what they still hold.
StreamDecoder* NextToDrain(VideoDecoder* d)
{
    // Video goes first, so its held-back pictures come out before the remaining sound.
    for (StreamDecoder* stream : {&d->video, &d->audio}) {
        if (stream->context != nullptr && !stream->drained) return stream;
    }
    return nullptr;
}

void BeginDrain(VideoDecoder* d)
{
    d->draining = true;
    for (StreamDecoder* stream : {&d->video, &d->audio}) {
        // A null packet tells a decoder that no more input follows. It then refuses new packets
        // until it is flushed, which VideoDecoder_SeekTo does.
        if (stream->context != nullptr) s_av.avcodec_send_packet(stream->context, nullptr);
    }
}

// Null for a packet of a stream that was not opened, such as subtitles or a second sound track;
// the read loop drops those.
StreamDecoder* DecoderOf(VideoDecoder* d, int32_t streamIndex)
{
    if (streamIndex == d->video.index && d->video.context != nullptr) return &d->video;
    if (streamIndex == d->audio.index && d->audio.context != nullptr) return &d->audio;
    return nullptr;
}

} // namespace

VideoDecoder* VideoDecoder_Open(const char* path, int32_t* error, VideoOpenFailure* failure)
{
    if (!Ffmpeg_Bind()) {
        *failure = VideoOpenFailure::Source;
        *error = AVERROR(ENOSYS);
        return nullptr;
    }
    // Constructed in memory from MEM_ALLOC, so VideoDecoder_Close must call the destructor by hand
    // and then MEM_FREE.
    auto* d = new (MEM_ALLOC(sizeof(VideoDecoder))) VideoDecoder();
    // Only local files: the reader's other protocols (network, pipes, file
    // descriptors, concatenation) would let a script's text reach beyond a
    // video file.
    AVDictionary* options = nullptr;
    s_av.av_dict_set(&options, "protocol_whitelist", "file", 0);
    int32_t result = s_av.avformat_open_input(&d->format, path, nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed
    // whatever the result.
    s_av.av_dict_free(&options);
    *failure = result < 0 ? VideoOpenFailure::Source : VideoOpenFailure::Streams;
    // From here each step runs only if the one before succeeded, and the first error code is kept.
    // The streams are examined first because OpenStream relies on the codec parameters found
    // there.
    if (result >= 0) result = s_av.avformat_find_stream_info(d->format, nullptr);
    if (result >= 0) result = OpenStream(d, AVMEDIA_TYPE_VIDEO, d->video);
    if (result >= 0) result = OpenStream(d, AVMEDIA_TYPE_AUDIO, d->audio);
    if (result >= 0) result = PrepareVideo(d);
    if (result >= 0) result = PrepareAudio(d);
    if (result >= 0) {
        d->packet = s_av.av_packet_alloc();
        d->frame = s_av.av_frame_alloc();
        if (d->packet == nullptr || d->frame == nullptr) result = AVERROR(ENOMEM);
    }
    if (result < 0) {
        VideoDecoder_Close(d);
        *error = result;
        return nullptr;
    }
    *error = 0;
    *failure = VideoOpenFailure::None;
    return d;
}

// Also cleans up after a failed open: the FFmpeg release functions used here accept members that
// are still null.
void VideoDecoder_Close(VideoDecoder* d)
{
    if (d == nullptr) return;
    CloseStream(d->video);
    CloseStream(d->audio);
    s_av.sws_freeContext(d->scaler);
    s_av.swr_free(&d->resampler);
    s_av.av_packet_free(&d->packet);
    s_av.av_frame_free(&d->frame);
    s_av.avformat_close_input(&d->format);
    MEM_FREE(d->pixels);
    MEM_FREE(d->pcm);
    d->~VideoDecoder();
    MEM_FREE(d);
}

int64_t VideoDecoder_GetDuration(const VideoDecoder* d)
{
    // The container's duration is in microseconds, so 2500000 becomes 25000000. An unknown
    // duration is given as 0.
    return d->format->duration == AV_NOPTS_VALUE ? 0 : s_av.av_rescale_q(d->format->duration, AV_TIME_BASE_Q, k100ns);
}

// Without an I/O context the format reader does its own input, and it is taken as able to seek.
bool VideoDecoder_CanSeek(const VideoDecoder* d) { return d->format->pb == nullptr || (d->format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0; }

// Counts every stream of the container, including those that VideoDecoder_GetStreamKind calls
// Other.
int32_t VideoDecoder_GetStreamCount(const VideoDecoder* d) { return int32_t(d->format->nb_streams); }

VideoStreamKind VideoDecoder_GetStreamKind(const VideoDecoder* d, int32_t stream)
{
    // The context check matters for an index of -1, which would otherwise match a stream that was
    // never opened.
    if (stream == d->video.index && d->video.context != nullptr) return VideoStreamKind::Video;
    if (stream == d->audio.index && d->audio.context != nullptr) return VideoStreamKind::Audio;
    return VideoStreamKind::Other;
}

bool VideoDecoder_GetFrameSize(const VideoDecoder* d, int32_t* width, int32_t* height)
{
    if (d->video.context == nullptr) return false;
    *width = d->width;
    *height = d->height;
    return true;
}

int32_t VideoDecoder_GetStride(const VideoDecoder* d) { return d->stride; }

// Describes the converted sound, not the file's: the channel count is the one PrepareAudio chose,
// and the rate is unchanged. Stereo at 48000 Hz gives 192000 bytes a second and 4 bytes per sample
// frame.
bool VideoDecoder_GetAudioFormat(const VideoDecoder* d, VideoWaveFormat* format)
{
    if (d->audio.context == nullptr) return false;
    const uint16_t channels = uint16_t(d->audioChannels);
    const uint32_t rate = uint32_t(d->audio.context->sample_rate);
    *format = {1, channels, rate, rate * channels * 2u, uint16_t(channels * 2u), 16, 0};
    return true;
}

// Loops until there is a sample, an error or the end. One packet may yield no frame or several, so
// the pending decoder is emptied before another packet is read; that way a decoder always has room
// for the next one.
int32_t VideoDecoder_ReadSample(VideoDecoder* d, VideoSample* sample)
{
    *sample = {};
    for (;;) {
        if (d->pending != nullptr) {
            const int32_t result = s_av.avcodec_receive_frame(d->pending->context, d->frame);
            if (result == 0) return TakeFrame(d, *d->pending, sample);
            // Comes only while draining, when the decoder has nothing left. EAGAIN instead means
            // that it needs another packet.
            if (result == AVERROR_EOF) d->pending->drained = true;
            else if (result != AVERROR(EAGAIN)) return result;
            d->pending = nullptr;
        }
        if (d->draining) {
            d->pending = NextToDrain(d);
            if (d->pending == nullptr) {
                // The state is left as it is, so further calls report the end again until a seek.
                sample->endOfStream = true;
                return 0;
            }
            continue;
        }
        const int32_t result = s_av.av_read_frame(d->format, d->packet);
        if (result == AVERROR_EOF) {
            // The end of the file is not yet the end of the samples, because decoders may hold
            // back frames to put them in order.
            BeginDrain(d);
            continue;
        }
        if (result < 0) return result;
        StreamDecoder* stream = DecoderOf(d, d->packet->stream_index);
        // A damaged packet is skipped; the decoder carries on with the next.
        if (stream != nullptr && s_av.avcodec_send_packet(stream->context, d->packet) >= 0) d->pending = stream;
        // The packet is reused for each read, so its data is released whether or not a decoder
        // took it; a decoder keeps its own reference.
        s_av.av_packet_unref(d->packet);
    }
}

// Stream -1 makes FFmpeg take the time in microseconds, so 25000000 becomes 2500000. The backward
// flag picks a point at or before the time, so the first samples may be earlier than asked.
int32_t VideoDecoder_SeekTo(VideoDecoder* d, int64_t time)
{
    const int32_t result = s_av.av_seek_frame(d->format, -1, s_av.av_rescale_q(time, k100ns, AV_TIME_BASE_Q), AVSEEK_FLAG_BACKWARD);
    // A failed seek leaves the decoders and the read state untouched.
    if (result < 0) return result;
    for (StreamDecoder* stream : {&d->video, &d->audio}) {
        // Drops frames from the old position and ends draining, so the decoder accepts packets
        // again.
        if (stream->context != nullptr) s_av.avcodec_flush_buffers(stream->context);
        stream->drained = false;
    }
    d->pending = nullptr;
    d->draining = false;
    return 0;
}
