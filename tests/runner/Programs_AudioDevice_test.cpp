// The system's sound device seen from outside: `quarnel` plays the data
// file's sound 0, a 1 kHz tone, through SDL's disk driver, which writes the
// stream it is given to a file, and under a driver that cannot open, where
// the silent device keeps time instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/Audio.h"
#include "datafile/DataFile.h"
#include "runner/ByteText.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "zbal/WavWriter.h"

namespace programs_audio_device {

constexpr int kRate = 48000;
constexpr int kToneFrames = kRate / 2;
// The open's period of silence, which comes before anything mixed.
constexpr size_t kSilentFrames = 1024;
const char* const kFallback = "Warning! - <unknown>(0) : Warning: Could not initialize audio output device. Falling back to dummy device.";
const char* const kNoAudio = "Warning! - <unknown>(0) : Note: No audio will be heard.";

// Half a second of a 1 kHz tone at half full scale as a 16-bit mono WAV
// image: 48 samples a cycle, so its peaks are exactly 16384, 0.5 of full
// scale.
std::vector<uint8_t> ToneImage()
{
    const WavFormat mono{1, kRate, 16, false};
    const std::array<uint8_t, kWavHeaderBytes> header = Wav_MakeHeader(mono, kToneFrames * 2);
    std::vector<uint8_t> image(header.begin(), header.end());
    for (int i = 0; i < kToneFrames; ++i) {
        const auto sample = uint16_t(int16_t(std::lround(16384 * std::sin(2 * M_PI * i / 48.0))));
        image.push_back(uint8_t(sample & 0xFF));
        image.push_back(uint8_t(sample >> 8));
    }
    return image;
}

// Create plays sound 0 unplaced; its event 80 prints "ended <asset>
// <milliseconds since the play>" and ends the game.
void WriteToneGame(const TempFolder& folder)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    datafile::SoundRecord tone;
    tone.name = "snd_tone";
    tone.duration = 0.5f;
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    datafile::Sounds_AddChunk(file, {tone});
    datafile::AudioData_AddChunk(file, {ToneImage()});
    const Expr now{"push.v $current_time$ {imm=-6 noindex}\n"};
    const Expr waited{now.code + Global("played").code + "sub.v.v\n"};
    const std::string create = Store("played", now) + Do(Call("audio_play_sound", {Int(0), Int(1), Bool(false)})) + "exit.i\n";
    const std::string ended =
        Print("ended", {Call("ds_map_find_value", {AsyncLoad(), Str("asset_id")}), waited}) + Do(Call("game_end", {})) + "exit.i\n";
    AddEventObjectRoom(file, {{0, 0, create}, {7, 80, ended}}, 64, 64);
    file.WriteTo(folder.File("game.win"));
}

ProgramRun RunToneGame(const TempFolder& folder, const std::vector<std::string>& environment)
{
    std::vector<std::string> arguments = environment;
    for (const char* argument : {"timeout", "60", QUARNEL_EXECUTABLE, "-game"}) arguments.push_back(argument);
    arguments.push_back(folder.File("game.win"));
    return RunProgram("env", folder.Path(), arguments);
}

std::vector<float> Floats(const std::string& bytes, size_t from)
{
    std::vector<float> samples(bytes.size() > from ? (bytes.size() - from) / sizeof(float) : 0);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + from, samples.size() * sizeof(float));
    return samples;
}

// The milliseconds the "ended 0 ..." line of sound 0 reports, or -1
// without one.
double EndedAfter(const std::string& output)
{
    for (const std::string& line : Lines(output)) {
        double milliseconds = -1;
        if (std::sscanf(line.c_str(), "ended 0 %lf", &milliseconds) == 1) return milliseconds;
    }
    return -1;
}

// What a float stereo stream holds of the tone.
struct HeardTone {
    size_t silentFrames = 0; // before the first sound
    bool sidesEqual = true;
    float peaks[2] = {0.0f, 0.0f};
    size_t cycles = 0;       // rising zero crossings of the left side
    size_t medianCycle = 0;  // frames between them
};

HeardTone Hear(const std::vector<float>& stream)
{
    HeardTone heard;
    const size_t frames = stream.size() / 2;
    while (heard.silentFrames < frames && stream[2 * heard.silentFrames] == 0.0f && stream[2 * heard.silentFrames + 1] == 0.0f)
        ++heard.silentFrames;
    std::vector<size_t> rises;
    for (size_t i = heard.silentFrames; i < frames; ++i) {
        const float left = stream[2 * i], right = stream[2 * i + 1];
        heard.sidesEqual = heard.sidesEqual && left == right;
        heard.peaks[0] = std::max(heard.peaks[0], left);
        heard.peaks[1] = std::max(heard.peaks[1], right);
        if (i > heard.silentFrames && stream[2 * (i - 1)] < 0.0f && left >= 0.0f) rises.push_back(i);
    }
    heard.cycles = rises.size();
    std::vector<size_t> spans;
    for (size_t i = 1; i < rises.size(); ++i) spans.push_back(rises[i] - rises[i - 1]);
    if (!spans.empty()) {
        std::nth_element(spans.begin(), spans.begin() + ptrdiff_t(spans.size() / 2), spans.end());
        heard.medianCycle = spans[spans.size() / 2];
    }
    return heard;
}

// Half full scale times the unplaced gain of 1/sqrt(2), on each side.
constexpr float kPeak = 0.35355338f;

// The stream the disk driver wrote is float stereo: silence first (the
// open's period, and whatever SDL wrote before the stream started), then
// the tone on both sides at its peak. SDL writes silence of its own when
// the queue runs dry and drops what is queued when the game closes the
// device, so the tone's length is read from the test capture file, which
// gets every mixed period as IEEE-float WAV.
TEST(AudioDeviceProgram, TheDiskDriverGetsTheMixedStreamInFloatStereo)
{
    TempFolder folder;
    WriteToneGame(folder);
    const ProgramRun run = RunToneGame(folder, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder.File("stream.raw"),
                                                "QUARNEL_AUDIO_CAPTURE=" + folder.File("heard.wav")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find(kFallback), std::string::npos) << run.output;
    EXPECT_GE(EndedAfter(run.output), 0) << run.output;

    const std::string raw = folder.Read("stream.raw");
    EXPECT_EQ(raw.size() % (2 * sizeof(float)), 0u) << "whole stereo frames";
    const HeardTone written = Hear(Floats(raw, 0));
    EXPECT_GE(written.silentFrames, kSilentFrames);
    EXPECT_TRUE(written.sidesEqual);
    EXPECT_EQ(written.peaks[0], kPeak);
    EXPECT_EQ(written.peaks[1], kPeak);
    EXPECT_EQ(written.medianCycle, 48u) << "1 kHz at 48000 Hz";

    const std::string wav = folder.Read("heard.wav");
    ASSERT_GE(wav.size(), size_t(kWavHeaderBytes));
    EXPECT_EQ(U16At(wav, 20), 3) << "IEEE float";
    EXPECT_EQ(U16At(wav, 22), 2) << "channels";
    EXPECT_EQ(U32At(wav, 24), uint32_t(kRate));
    EXPECT_EQ(U16At(wav, 34), 32) << "bits";
    const HeardTone mixed = Hear(Floats(wav, kWavHeaderBytes));
    EXPECT_TRUE(mixed.sidesEqual);
    EXPECT_EQ(mixed.peaks[0], kPeak);
    EXPECT_EQ(mixed.cycles, 500u) << "the whole half second";
    EXPECT_EQ(mixed.medianCycle, 48u);
}

// Where no device opens the silent device keeps time: the two lines say so,
// and the sound still ends once its half second has passed (less at most
// one of the silent device's 33 ms periods, which mixes time gone by).
TEST(AudioDeviceProgram, WithoutADeviceSoundZeroStillEndsAfterItsDuration)
{
    TempFolder folder;
    WriteToneGame(folder);
    const ProgramRun run = RunToneGame(folder, {"SDL_AUDIODRIVER=none"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {kFallback, kNoAudio})) << run.output;
    const double waited = EndedAfter(run.output);
    EXPECT_GE(waited, 500.0 - 34.0) << run.output;
    EXPECT_LT(waited, 5000.0) << run.output;
}

} // namespace programs_audio_device
