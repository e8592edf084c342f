// Synthesised sounds 0 to 74 as 16-bit mono PCM WAV images: tones for
// events, noise for hits and steps, sweeps for dashes and short arpeggio
// loops for the music. One row per run of indices that share a voice.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "datafile/Audio.h"
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

constexpr uint32_t kRate = 22050;
constexpr int32_t kSoundCount = 75;
constexpr double kTau = 6.283185307179586;

enum class Voice { Tone, Noise, Sweep, Music };

// A run of sounds with one voice, first and last included. An index's distance from first is its
// variant, which shifts the pitch or, for noise, the seed.
struct SoundRow {
    int32_t first, last;
    const char* name;
    Voice voice;
    double pitch;   // Hz; for music the root of the arpeggio
    double seconds;
};

// The rows must cover 0 to kSoundCount - 1 without overlap. Sounds_Write uses the indices directly
// as positions, so none may reach kSoundCount; their order in the table does not matter.
constexpr SoundRow kSounds[] = {
    {0, 0, "snd_banner", Voice::Tone, 660, 0.3},       {1, 1, "snd_music_forest", Voice::Music, 220, 4},
    {2, 2, "snd_boss_rise", Voice::Sweep, 80, 1.2},    {3, 3, "snd_boss_loop", Voice::Music, 110, 2},
    {4, 4, "snd_potion", Voice::Tone, 880, 0.4},       {5, 5, "snd_music_cave", Voice::Music, 147, 4},
    {6, 6, "snd_cave_entrance", Voice::Sweep, 300, 0.6}, {7, 7, "snd_checkpoint", Voice::Tone, 1046, 0.6},
    {8, 15, "snd_dash", Voice::Sweep, 500, 0.25},      {16, 16, "snd_death", Voice::Sweep, 200, 0.9},
    {17, 17, "snd_music_throne", Voice::Music, 196, 4}, {18, 18, "snd_music_act3", Voice::Music, 165, 4},
    {19, 19, "snd_music_act3_deep", Voice::Music, 131, 4}, {20, 20, "snd_room_trigger", Voice::Tone, 523, 0.4},
    {21, 25, "snd_shot", Voice::Sweep, 900, 0.2},      {26, 26, "snd_fly_death", Voice::Noise, 0, 0.4},
    {27, 32, "snd_step", Voice::Noise, 0, 0.08},       {33, 37, "snd_hit", Voice::Noise, 0, 0.15},
    {38, 43, "snd_land", Voice::Noise, 0, 0.12},       {44, 44, "snd_menu_start", Voice::Tone, 784, 0.5},
    {45, 45, "snd_music_ending_marry", Voice::Music, 262, 4}, {46, 46, "snd_music_ending_together", Voice::Music, 294, 4},
    {47, 54, "snd_effect", Voice::Tone, 440, 0.2},     {55, 60, "snd_swing", Voice::Sweep, 1200, 0.15},
    {61, 66, "snd_hurt", Voice::Sweep, 400, 0.3},      {67, 70, "snd_blip", Voice::Tone, 1320, 0.05},
    {71, 71, "snd_throne_end", Voice::Tone, 330, 1.0}, {72, 74, "snd_wall_cling", Voice::Noise, 0, 0.1},
};

// Deterministic noise: the same file every run.
double Noise(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    // The top 24 bits are scaled to run from -1 to just under 1.
    return double(*state >> 8) / double(1u << 23) - 1.0;
}

double Sample(const SoundRow& row, int32_t variant, double t, uint32_t* state)
{
    // Variants rise by 6% of the base pitch: the third dash, variant 2, starts from 560 Hz instead
    // of 500. Noise makes no use of it.
    const double pitch = row.pitch * (1.0 + 0.06 * variant);
    const double fade = std::max(0.0, 1.0 - t / row.seconds);
    switch (row.voice) {
    case Voice::Tone: return std::sin(kTau * pitch * t) * fade * fade;
    case Voice::Noise: return Noise(state) * fade * fade * fade;
    // The factor bends the phase, so the pitch heard falls twice as fast as the factor does: from
    // the full pitch to a fifth of it at the end, 500 Hz down to 100.
    case Voice::Sweep: return std::sin(kTau * pitch * t * (1.0 - 0.4 * t / row.seconds)) * fade;
    case Voice::Music: {
        // Root, third, fifth, octave: a quarter second each, over and over;
        // whole periods, so the loop joins without a click.
        static constexpr double kSteps[] = {1.0, 1.25, 1.5, 2.0};
        // At t = 0.6 the quarter is 2, so the step is 1.5, the fifth.
        const double step = kSteps[int32_t(t * 4) % 4];
        const double note = std::fmod(t, 0.25);
        // The upper note is struck afresh each quarter second and decays, over a steady bass an
        // octave below the root. Together they reach 0.7 at most, so clamping does not touch them.
        return 0.5 * std::sin(kTau * row.pitch * step * t) * std::exp(-note * 6.0) + 0.2 * std::sin(kTau * row.pitch * 0.5 * t);
    }
    }
    return 0;
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(value >> (8 * b)));
}

std::vector<uint8_t> Wav(const SoundRow& row, int32_t variant)
{
    const uint32_t samples = uint32_t(row.seconds * kRate);
    // Header of a mono, 16-bit PCM file. The four zero bytes after RIFF hold the place of a size
    // that is filled in once the samples are written.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
    PutU32(wav, kRate);
    PutU32(wav, kRate * 2);
    wav.insert(wav.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    PutU32(wav, samples * 2);
    // Seeded from the row and variant alone, so the hits differ from one another but come out the
    // same in every run.
    uint32_t state = uint32_t(row.first * 7919 + variant);
    for (uint32_t i = 0; i < samples; ++i) {
        // Clamped before scaling so the result fits 16 bits; full level becomes 19660, which
        // leaves headroom.
        const int16_t value = int16_t(std::lround(std::clamp(Sample(row, variant, double(i) / kRate, &state), -1.0, 1.0) * 0.6 * 32767));
        wav.push_back(uint8_t(value)), wav.push_back(uint8_t(uint16_t(value) >> 8));
    }
    // The RIFF size leaves out its own four bytes and the tag before them.
    const uint32_t riff = uint32_t(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    return wav;
}

} // namespace

void Sounds_Write(datafile::DataFile& file)
{
    std::vector<std::optional<datafile::SoundRecord>> sounds(kSoundCount);
    std::vector<datafile::AudioImage> images(kSoundCount);
    for (const SoundRow& row : kSounds)
        for (int32_t index = row.first; index <= row.last; ++index) {
            datafile::SoundRecord sound;
            // A single sound keeps the bare name and a run is numbered from 1: index 9 becomes
            // "snd_dash_2".
            sound.name = row.first == row.last ? row.name : row.name + std::string("_") + std::to_string(index - row.first + 1);
            sound.indexInGroup = index;
            sound.duration = float(row.seconds);
            sounds[size_t(index)] = sound;
            images[size_t(index)] = Wav(row, index - row.first);
        }
    // Finds an index that the table skips before any chunk is added to the file.
    for (int32_t index = 0; index < kSoundCount; ++index)
        if (!sounds[size_t(index)]) throw GenerateError("sound " + std::to_string(index) + " has no row");
    datafile::Sounds_AddChunk(file, sounds);
    datafile::AudioGroups_AddChunk(file, {datafile::AudioGroupRecord{}});
    datafile::AudioData_AddChunk(file, images);
}

} // namespace wendrakegen
