/*
 * Runs arbitrary bytes through the audio library's WAV and Ogg Vorbis readers, and writes valid
 * files for a fuzzer to start from. FuzzAudio_Init has to come first, as it sets up the library
 * that the decoding calls rely on. FuzzAudio_Decode then hands the same bytes to three readers in
 * turn: the WAV loader, the Vorbis stream and the whole-file Vorbis decoder.
 */
#include "FuzzAudio.h"

#include <fstream>
#include <memory>
#include <vector>

#include "oggfile/OggFile.h"
#include "runner/Runner_Hooks.h"
#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/BufferQueue.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/WavWriter.h"
#include "zbal/ZBAL_Main.h"

namespace {

// A device with no render thread: nothing mixes while the readers run.
class FuzzDevice : public ALCdevice_struct {};

ALCdevice_struct* MakeFuzzDevice() { return new FuzzDevice; }

void IgnoreLog(int32_t, const char*) {}

// Sixteen buffers of a queue's size, looping over the first half second
// and then played on from a seek back to the start.
void StreamImage(const uint8_t* data, size_t size)
{
    VorbisMemoryStream stream(data, int64_t(size));
    stream.OpenStream();
    if (stream.State() != CompressedAudioStream::kReady) return;
    stream.SetLoopEnd(0.5);
    stream.SetLoopStart(0.25);
    stream.SetLooping(true);
    std::vector<uint8_t> block(BufferQueue::kBufferBytes);
    for (int round = 0; round < 16 && stream.IsOpen(); ++round) {
        if (round == 8) {
            stream.SetLooping(false);
            stream.SeekSeconds(0.0);
        }
        StreamBuffer buffer;
        // Every round decodes into the same block, overwriting the last round's samples, which
        // nothing reads.
        buffer.Init(block.data(), block.size(), 1);
        stream.DecodeInto(buffer);
    }
}

bool WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> WavSeed(const WavLayout& layout, size_t bytes, const std::vector<WavChunk>& after = {})
{
    std::vector<uint8_t> image = Wav_MakeHead(layout, uint32_t(bytes));
    // The samples are i * 13 modulo 256 (i = 20 gives 260, stored as 4), so every run writes the
    // same seed.
    for (size_t i = 0; i < bytes; ++i) image.push_back(uint8_t(i * 13));
    for (const WavChunk& chunk : after) Wav_AppendChunk(image, chunk);
    return image;
}

} // namespace

void FuzzAudio_Init()
{
    Runner_InstallHooks();
    const ZBALLogOps quiet = {&IgnoreLog};
    ZBAL_SetLogOps(&quiet);
    // Set before ZBAL_Init, so that a device opened from there on is a FuzzDevice.
    g_OutputDeviceFactory = &MakeFuzzDevice;
    ZBAL_Init();
}

void FuzzAudio_Decode(const uint8_t* data, size_t size)
{
    // An id of 0 means no buffer was made; any other is deleted at once, so buffers don't pile up
    // over many inputs.
    if (uint32_t id = LoadWavImage(data, size)) zbalDeleteBuffers(1, &id);
    StreamImage(data, size);
    if (std::unique_ptr<StreamBuffer> whole = DecodeVorbisImage(data, int64_t(size))) ZBAL_Allocator().Free(whole->data);
}

bool FuzzAudio_WriteSeeds(const std::string& folder)
{
    WavLayout stereo;
    stereo.format = {2, 44100, 16, false};
    WavLayout mono8;
    mono8.format = {1, 22050, 8, false};
    mono8.formatExtension = {0, 0};
    mono8.chunksBeforeData = {{"LIST", {'I', 'N', 'F', 'O', 'x'}}};
    OggClip tone;
    tone.frames = 22050;
    // Mono and stereo only: libvorbisenc keeps a block of every encoder of
    // more channels, which the leak check would take for ours.
    OggClip quiet;
    quiet.frames = 8000;
    quiet.amplitude = 0.01;
    OggClip mono;
    mono.channels = 1;
    mono.sampleRate = 22050;
    mono.frames = 11025;
    // The 11025 frames last 0.5 s at 22050 Hz, but 20000 are stated, about 0.91 s, so the stated
    // length outruns the audio.
    mono.statedFrames = 20000;
    bool written = WriteSeed(folder + "/stereo.wav", WavSeed(stereo, 4000));
    // WriteSeed stands left of the && so that a failed file doesn't stop the later ones from being
    // written.
    written = WriteSeed(folder + "/mono8-list.wav", WavSeed(mono8, 1001, {{"junk", {1, 2, 3}}})) && written;
    written = WriteSeed(folder + "/tone.ogg", OggFile_Encode(tone)) && written;
    written = WriteSeed(folder + "/quiet.ogg", OggFile_Encode(quiet)) && written;
    return WriteSeed(folder + "/mono-long.ogg", OggFile_Encode(mono)) && written;
}
