// The video player: one video at a time, read on the main thread and paced
// by a playback clock that the frame body advances.
//
// Invariant: the status word changes only by atomic exchange; a player is
// made on the first open and kept, and only a closed player (9) opens the
// next file.
#pragma once

#include <cstdint>

enum : int32_t {
    VIDEO_STATUS_IDLE = 0,
    VIDEO_STATUS_PREPARING = 1,
    VIDEO_STATUS_PLAYING = 2,
    VIDEO_STATUS_PAUSED = 5,
    VIDEO_STATUS_CLOSING = 8,
    VIDEO_STATUS_CLOSED = 9,
};

void VideoPlayer_Open(const char* path);
// Once per frame from the frame body.
void VideoPlayer_Update();
// 0 failure (or no player), 1 a new frame in pixels, 2 the previous frame stays.
int32_t VideoPlayer_ReadFrame(uint32_t* pixels, int32_t width, int32_t height);
// A decoded frame's rows of blue, green, red and an unused byte, each row
// the stride from the last, into height rows of width opaque red, green,
// blue pixels; false, copying nothing, when the frame does not hold them.
bool VideoPlayer_CopyFrame(const uint8_t* frame, int32_t frameSize, int32_t stride, uint32_t* pixels, int32_t width, int32_t height);

// The status as scripts see it: 1 preparing, 2 playing, 3 paused, else 0.
int32_t VideoPlayer_GetStatus();
// -1 without a player or when it is closed, else 0.
int32_t VideoPlayer_IsClosed();
int32_t VideoPlayer_GetWidth();
int32_t VideoPlayer_GetHeight();
double VideoPlayer_GetDuration();
double VideoPlayer_GetPosition();
int32_t VideoPlayer_IsLooping();
int32_t VideoPlayer_GetFormat();
double VideoPlayer_GetVolume();
void VideoPlayer_SetLoop(double value);
void VideoPlayer_SetVolume(double volume);
void VideoPlayer_SeekTo(double milliseconds);
// The built-ins' status changes: close (8 unless closed), pause (2 -> 5),
// resume (5 -> 2).
void VideoPlayer_RequestClose();
void VideoPlayer_Pause();
void VideoPlayer_Resume();
// Shutdown: the player and its reader go.
void VideoPlayer_Free();
