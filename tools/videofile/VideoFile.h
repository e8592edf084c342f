// Writes small video files for tests and benchmarks: flat-colour frames in
// Matroska, optionally with a PCM sound track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class VideoCodec { FFV1, MPEG4 };

struct VideoClip {
    int32_t width = 32;
    int32_t height = 16;
    int32_t framesPerSecond = 10;
    VideoCodec codec = VideoCodec::FFV1;
    // One 0xRRGGBB colour per frame.
    std::vector<uint32_t> colours;
    // Seconds of a steady tone at 8 kHz mono; 0 for no sound track.
    double audioSeconds = 0;
    // A sine of this frequency and amplitude (of full scale); 0 Hz gives a
    // square wave of 400 Hz at about a quarter of full scale.
    double toneHertz = 0;
    double toneAmplitude = 0.5;
};

// False when the file could not be written.
bool VideoFile_Write(const std::string& path, const VideoClip& clip);
