// The audio layer's readers of sound images, run in-process for the audio
// fuzz target: any bytes as an in-memory WAV image and as an Ogg Vorbis
// image, decoded whole and streamed (looped, then sought back) through the
// stream buffers a queue has. Everything a run made is released after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzAudio_Init();
void FuzzAudio_Decode(const uint8_t* data, size_t size);
// The seeds: the WAV and Ogg images the tests read. False when one cannot
// be written.
bool FuzzAudio_WriteSeeds(const std::string& folder);
