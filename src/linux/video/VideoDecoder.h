// The video file reader under the video player: one file, read on the
// caller's thread, giving decoded samples of any stream one after another.
//
// Invariants: video samples are 32-bit pixels in blue, green, red, unused
// byte order, at the frame size read at the open, rows `stride` bytes apart
// (stride positive); audio samples are interleaved signed 16-bit at the
// stream's own rate, mono or stereo. Times are 100-nanosecond units. A
// sample's bytes stay valid until the next read, seek or close.
#pragma once

#include <cstdint>

struct VideoDecoder;

enum class VideoStreamKind : int32_t { Other, Audio, Video };

struct VideoWaveFormat {
    uint16_t formatTag; // 1: integer PCM
    uint16_t channels;
    uint32_t samplesPerSecond;
    uint32_t averageBytesPerSecond;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

struct VideoSample {
    bool endOfStream;
    bool present; // false: no sample came with this read
    int32_t stream;
    VideoStreamKind kind;
    int64_t time;
    int64_t duration; // 0 when the file gives none
    const uint8_t* data;
    int32_t size;
};

// What an open that failed could not do.
enum class VideoOpenFailure : int32_t { None, Source, Streams };

// Null, with a negative code in *error, when the file cannot be read.
VideoDecoder* VideoDecoder_Open(const char* path, int32_t* error, VideoOpenFailure* failure);
void VideoDecoder_Close(VideoDecoder* decoder);

int64_t VideoDecoder_GetDuration(const VideoDecoder* decoder);
bool VideoDecoder_CanSeek(const VideoDecoder* decoder);
int32_t VideoDecoder_GetStreamCount(const VideoDecoder* decoder);
VideoStreamKind VideoDecoder_GetStreamKind(const VideoDecoder* decoder, int32_t stream);
// False when the file has no video stream the reader can decode.
bool VideoDecoder_GetFrameSize(const VideoDecoder* decoder, int32_t* width, int32_t* height);
int32_t VideoDecoder_GetStride(const VideoDecoder* decoder);
// False when the file has no audio stream the reader can decode.
bool VideoDecoder_GetAudioFormat(const VideoDecoder* decoder, VideoWaveFormat* format);

// 0 or a negative code; on 0 *sample says what was read.
int32_t VideoDecoder_ReadSample(VideoDecoder* decoder, VideoSample* sample);
// Moves to the key frame at or before the time and empties the decoders.
int32_t VideoDecoder_SeekTo(VideoDecoder* decoder, int64_t time);
