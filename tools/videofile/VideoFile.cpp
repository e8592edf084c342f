/*
 * Encodes a clip description into a Matroska file with FFmpeg. VideoFile_Write opens the encoders
 * and streams, writes the header, feeds all video frames and then all sound through Encode, and
 * ends with the trailer. Encode and Drain pass packets straight to the muxer, and the Writer
 * struct holds the shared FFmpeg objects, including one frame and one packet that are reused
 * throughout.
 */
#include "VideoFile.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Owns every FFmpeg object of one write, so any early return releases whatever had been made by
// then. The FFmpeg free calls used here accept null pointers.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Writer()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (format != nullptr) {
            // avformat_free_context does not close the output file, so that has to happen first.
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Takes packets until the encoder wants more input (EAGAIN) or has been flushed (EOF); both count
// as success.
bool Drain(Writer& w, AVCodecContext* context, AVStream* stream)
{
    for (;;) {
        const int result = avcodec_receive_packet(context, w.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return false;
        // Each video frame lasts one tick, so the file's duration counts the last one.
        if (w.packet->duration == 0 && context->codec_type == AVMEDIA_TYPE_VIDEO) w.packet->duration = 1;
        // The muxer may replace a stream's time base when the header is written. At 10 frames per
        // second, frame 3 has time 3 in the encoder and 300 in a stream that counts milliseconds.
        av_packet_rescale_ts(w.packet, context->time_base, stream->time_base);
        w.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(w.format, w.packet) < 0) return false;
    }
}

// A null frame starts the flush: the encoder hands out what it still holds and accepts no frames
// afterwards.
bool Encode(Writer& w, AVCodecContext* context, AVStream* stream, AVFrame* frame)
{
    return avcodec_send_frame(context, frame) >= 0 && Drain(w, context, stream);
}

AVCodecContext* OpenVideo(Writer& w, const VideoClip& clip)
{
    const AVCodec* codec = avcodec_find_encoder(clip.codec == VideoCodec::FFV1 ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
    if (codec == nullptr) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = clip.width;
    c->height = clip.height;
    // One tick is one frame, so a frame's index serves as its timestamp.
    c->time_base = {1, clip.framesPerSecond};
    c->framerate = {clip.framesPerSecond, 1};
    c->pix_fmt = clip.codec == VideoCodec::FFV1 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    c->gop_size = clip.framesPerSecond;
    c->thread_count = 1;
    // A quarter of a bit per pixel: 32 x 16 at 10 frames per second gives 1280 bits per second.
    // The cast comes first so the product is computed in 64 bits.
    if (clip.codec == VideoCodec::MPEG4) c->bit_rate = int64_t(clip.width) * clip.height * clip.framesPerSecond / 4;
    // Such containers keep the codec's setup data in their own header, and the encoder must know
    // this before it is opened.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Freeing also sets c to null, which is how the caller sees the failure.
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

AVCodecContext* OpenAudio(Writer& w)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    // ToneSample and WriteAudio use the same 8000 as a literal, so the rate must change in all of
    // them together.
    c->sample_rate = 8000;
    c->time_base = {1, 8000};
    av_channel_layout_default(&c->ch_layout, 1);
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
    return c;
}

// Call this after the codec is opened, since opening fills in setup data that is copied here, and
// before the header is written.
AVStream* AddStream(Writer& w, AVCodecContext* context)
{
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(stream->codecpar, context);
    stream->time_base = context->time_base;
    return stream;
}

// Fills the frame with one colour through a BGRA picture.
bool FillVideoFrame(Writer& w, const VideoClip& clip, uint32_t colour, int64_t index)
{
    AVFrame* f = w.frame;
    // The encoder may still hold a reference to the last picture, so each frame gets a new buffer
    // instead of overwriting the old one.
    av_frame_unref(f);
    f->format = w.video->pix_fmt;
    f->width = clip.width;
    f->height = clip.height;
    if (av_frame_get_buffer(f, 0) < 0) return false;
    std::vector<uint8_t> bgra(size_t(clip.width) * size_t(clip.height) * 4);
    for (size_t i = 0; i < bgra.size(); i += 4) {
        // The lowest byte of 0xRRGGBB is blue, so 0x112233 is stored as 33 22 11 FF.
        bgra[i] = uint8_t(colour);
        bgra[i + 1] = uint8_t(colour >> 8);
        bgra[i + 2] = uint8_t(colour >> 16);
        bgra[i + 3] = 255;
    }
    SwsContext* sws = sws_getContext(clip.width, clip.height, AV_PIX_FMT_BGRA, clip.width, clip.height, w.video->pix_fmt, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const uint8_t* planes[1] = {bgra.data()};
    const int lines[1] = {clip.width * 4};
    sws_scale(sws, planes, lines, 0, clip.height, f->data, f->linesize);
    sws_freeContext(sws);
    f->pts = index;
    return true;
}

// The index counts from the start of the track, not of the chunk, so the wave runs on smoothly
// across chunks. In the square wave ten samples high and ten low make a period of 20, which is 400
// Hz at 8000 samples per second.
int16_t ToneSample(const VideoClip& clip, int32_t index)
{
    if (clip.toneHertz <= 0) return int16_t((index / 10) % 2 == 0 ? 8000 : -8000);
    return int16_t(std::lround(clip.toneAmplitude * 32767.0 * std::sin(2.0 * M_PI * clip.toneHertz * index / 8000.0)));
}

bool WriteAudio(Writer& w, const VideoClip& clip)
{
    const int32_t total = int32_t(clip.audioSeconds * 8000);
    const int32_t chunk = 800;
    for (int32_t start = 0; start < total; start += chunk) {
        AVFrame* f = w.frame;
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = 8000;
        av_channel_layout_default(&f->ch_layout, 1);
        // The last chunk may be short: 0.25 seconds is 2000 samples, sent as 800, 800 and 400.
        f->nb_samples = std::min(chunk, total - start);
        if (av_frame_get_buffer(f, 0) < 0) return false;
        auto* samples = reinterpret_cast<int16_t*>(f->data[0]);
        for (int32_t i = 0; i < f->nb_samples; ++i) samples[i] = ToneSample(clip, start + i);
        f->pts = start;
        if (!Encode(w, w.audio, w.audioStream, f)) return false;
    }
    return Encode(w, w.audio, w.audioStream, nullptr);
}

} // namespace

bool VideoFile_Write(const std::string& path, const VideoClip& clip)
{
    Writer w;
    // The container is named outright, so the path's extension does not matter.
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0) return false;
    w.video = OpenVideo(w, clip);
    if (w.video == nullptr) return false;
    w.videoStream = AddStream(w, w.video);
    if (clip.audioSeconds > 0) {
        w.audio = OpenAudio(w);
        if (w.audio == nullptr) return false;
        w.audioStream = AddStream(w, w.audio);
    }
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(w.format, nullptr) < 0) return false;
    for (size_t i = 0; i < clip.colours.size(); ++i) {
        if (!FillVideoFrame(w, clip, clip.colours[i], int64_t(i)) || !Encode(w, w.video, w.videoStream, w.frame)) return false;
    }
    if (!Encode(w, w.video, w.videoStream, nullptr)) return false;
    // The sound follows after all the video; the interleaving writer queues packets to put the two
    // streams in time order.
    if (w.audio != nullptr && !WriteAudio(w, clip)) return false;
    // The trailer call also writes out packets still queued, so it must come last.
    return av_write_trailer(w.format) >= 0;
}
