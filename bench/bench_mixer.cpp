// One period of the mix pass as a busy scene makes it: 256 looping mono
// 16-bit 44100 Hz sources at places around the listener, resampled onto a
// 48000 Hz float stereo device, half of them through an extra bus (with an
// emitter) that runs an eight-band EQ, a low-pass filter, a reverb, a
// compressor and a gain. One 1600-frame period (mix and advance) should take
// at most 3.3 ms on one core, a tenth of its real time, and no longer than
// OpenAL Soft 1.19 rendering the same sources through its loopback device
// with its linear resampler, an equaliser and a reverb (BM_MixPassOpenALSoft,
// beside it).
//
// BM_EffectChain: every kind of effect in one bus's chain (reverb, delay,
// compressor, bit crusher, tremolo, EQ, low-pass, gain) over one 1600-frame
// stereo period: under 1 ms, 3% of the period.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEffect.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioMixer.h"
#include "zbal/Mixer.h"
#include "zbal/ZBAL_Main.h"

#ifdef QUARNEL_HAVE_OPENAL
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#endif

namespace {

// Two renderers are given the same tone, source positions and period length, and a third benchmark
// runs an effect chain with no sources at all. Tone and PlaceSource are shared by both mixing
// benchmarks, so a change to either moves both figures together. Setup stays outside the timed
// loops, which render period after period into one buffer.
constexpr int kSources = 256;
// At 48000 Hz this is 33.3 ms of sound.
constexpr int kFrames = 1600;

std::vector<int16_t> Tone(uint32_t rate, double seconds)
{
    std::vector<int16_t> samples(size_t(rate * seconds));
    // One second holds exactly 440 cycles, so the looped buffer joins without a click.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(12000 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
    return samples;
}

// Spreads the sources evenly on a circle of radius 5 around the vertical axis, at heights 0, 1 and
// 2 in turn. Source 64 is a quarter of the way round, at about (0, 1, 5).
void PlaceSource(int i, float* position)
{
    const double angle = 2 * M_PI * i / kSources;
    position[0] = float(5 * std::cos(angle));
    position[1] = float(i % 3);
    position[2] = float(5 * std::sin(angle));
}

class MixDevice : public ALCdevice_struct {
public:
    MixDevice() { format = AL_FORMAT_STEREO_FLOAT32; }
};

// Has the signature g_OutputDeviceFactory needs, which is why it is a plain function.
ALCdevice_struct* MakeMixDevice() { return new MixDevice; }

// Returns the id of the new effect, not the effect; FindEffect turns it into one that a band or
// slot can take.
int32_t Effect(int32_t kind, std::vector<double> values) { return g_AudioMixer->CreateEffect(kind, values.data()); }

// The eight bands an EQ struct makes: low cut, low shelf, four peaks, high
// shelf, high cut.
int32_t MakeEq()
{
    const int32_t eq = Effect(10, {0.0});
    // The cast holds only because kind 10 creates an EQEffect.
    auto* bands = static_cast<EQEffect*>(g_AudioMixer->FindEffect(eq).get());
    bands->SetBand(0, g_AudioMixer->FindEffect(Effect(3, {0, 30, 1})));
    bands->SetBand(1, g_AudioMixer->FindEffect(Effect(9, {0, 200, 1, 1.2})));
    // Bands 2 to 5 get peaks at 500, 1000, 1500 and 2000.
    for (int b = 0; b < 4; ++b) bands->SetBand(2 + b, g_AudioMixer->FindEffect(Effect(7, {0, 500.0 * (b + 1), 1.5, 0.8})));
    bands->SetBand(6, g_AudioMixer->FindEffect(Effect(8, {0, 8000, 1, 1.1})));
    bands->SetBand(7, g_AudioMixer->FindEffect(Effect(4, {0, 16000, 1})));
    return eq;
}

void BM_MixPass(benchmark::State& state)
{
    // The log table is a local that the library keeps using by address, so it is taken out again
    // before this function returns.
    ZBALLogOps quiet = {[](int32_t, const char*) {}};
    ZBAL_SetLogOps(&quiet);
    auto* savedFactory = g_OutputDeviceFactory;
    // The factory has to be in place before ZBAL_Init, so that the current context's device is a
    // MixDevice.
    g_OutputDeviceFactory = &MakeMixDevice;
    ZBAL_Init();
    ALCdevice_struct* device = AudioContext::GetCurrent()->GetDevice();
    const std::vector<int16_t> tone = Tone(44100, 1.0);
    uint32_t buffer = 0;
    zbalGenBuffers(1, &buffer);
    zbalBufferData(buffer, AL_FORMAT_MONO16, tone.data(), uint32_t(tone.size() * 2), 44100);

    MixerBus* bus = g_AudioMixer->FindBus(g_AudioMixer->CreateBus());
    AudioEmitter emitter;
    g_AudioMixer->MoveEmitter(&emitter, bus);
    bus->SetSlot(0, g_AudioMixer->FindEffect(MakeEq()));
    bus->SetSlot(1, g_AudioMixer->FindEffect(Effect(4, {0, 5000, 1})));
    bus->SetSlot(2, g_AudioMixer->FindEffect(Effect(5, {0, 0.7, 0.3, 0.35})));
    bus->SetSlot(3, g_AudioMixer->FindEffect(Effect(11, {0, 1.0, 0.5, 4.0, 0.01, 0.1, 1.0})));
    bus->SetSlot(4, g_AudioMixer->FindEffect(Effect(2, {0, 0.7})));
    ZBAL_Tick();
    for (int i = 0; i < kSources; ++i) {
        // The library's own voice sources are used first, and new ones are generated once they run
        // out. The modulo only keeps the index in range for those later sources, whose id is then
        // replaced: with 100 voices, i = 100 reads voice 0 and generates its own.
        const uint32_t source = ZBAL_VoiceSources()[i % ZBAL_VoiceSourceCount()];
        uint32_t id = source;
        if (i >= ZBAL_VoiceSourceCount()) zbalGenSources(1, &id);
        float position[3];
        PlaceSource(i, position);
        zbalSourcei(id, AL_BUFFER, int32_t(buffer));
        zbalSourcei(id, AL_LOOPING, 1);
        zbalSource3f(id, AL_POSITION, position[0], position[1], position[2]);
        // Odd sources, 128 of the 256, go through the extra bus.
        if (i % 2 == 1) zbalSourcePointer(id, AL_SOURCE_BUS, bus);
        zbalSourcePlay(id);
    }
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        MixDeviceBuffer(device, out.data(), kFrames);
        // Mixing alone would render the same stretch again. The advance moves each source on by
        // the period, 1600 * 44100 / 48000 = 1470 of its samples, so the tone loops every 30
        // periods.
        AdvanceSources(device, kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // The emitter is a local, so it leaves the extra bus while the mixer still exists.
    g_AudioMixer->MoveEmitterToMainBus(&emitter);
    ZBAL_Quit();
    g_OutputDeviceFactory = savedFactory;
    ZBAL_SetLogOps(nullptr);
}
BENCHMARK(BM_MixPass)->Unit(benchmark::kMicrosecond);

void BM_EffectChain(benchmark::State& state)
{
    const AudioDeviceFormat format{48000, 2};
    std::vector<std::shared_ptr<AudioEffect>> chain;
    // Effects are made directly for the given format and owned by the chain, so this benchmark
    // needs neither ZBAL_Init nor a device.
    const auto add = [&](int32_t kind, std::vector<double> values) { chain.push_back(AudioEffect_Create(kind, values.data(), format)); };
    add(5, {0, 0.7, 0.3, 0.35});
    add(1, {0, 0.3, 0.4, 0.3});
    add(11, {0, 1.0, 0.5, 4.0, 0.01, 0.1, 1.0});
    add(0, {0, 1.0, 4, 8, 0.5});
    add(6, {0, 4.0, 0.5, 0.5, 2});
    add(10, {0});
    // Must be fetched before the next add, while the EQ is still the last in the chain.
    auto* eq = static_cast<EQEffect*>(chain.back().get());
    std::vector<std::shared_ptr<AudioEffect>> bands;
    for (int b = 0; b < 8; ++b) {
        bands.push_back(AudioEffect_Create(7, std::vector<double>{0, 200.0 * (b + 1), 1.5, 0.8}.data(), format));
        eq->SetBand(b, bands.back());
    }
    add(4, {0, 8000, 1});
    add(2, {0, 0.8});
    std::vector<float> block(size_t(kFrames) * 2);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(std::sin(double(i) * 0.01)) * 0.5f;
    for (auto _ : state) {
        // Effects work in place and the block is not refilled, so every iteration after the first
        // starts from the output of the one before.
        for (const std::shared_ptr<AudioEffect>& effect : chain) effect->Process(block.data(), 2, kFrames);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_EffectChain)->Unit(benchmark::kMicrosecond);

#ifdef QUARNEL_HAVE_OPENAL
// Looks up an effects extension function by name. It is used once a context is current, unlike the
// two loopback functions, which are needed before there is a device.
template <typename Function>
Function Extension(const char* name)
{
    return reinterpret_cast<Function>(alGetProcAddress(name));
}

void BM_MixPassOpenALSoft(benchmark::State& state)
{
    // Its linear resampler, as ours: a configuration file of its own.
    const char* conf = "/tmp/quarnel-bench-alsoft.conf";
    // The temporary stream closes at the end of the statement, so the file is complete on disk.
    // File and variable must both be set before the first OpenAL call, as the library reads its
    // configuration once.
    std::ofstream(conf) << "[general]\nresampler = linear\n";
    setenv("ALSOFT_CONF", conf, 1);
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    ALCdevice* device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
    if (device == nullptr || render == nullptr) {
        state.SkipWithError("OpenAL Soft has no loopback device here");
        return;
    }
    // A loopback device has no hardware format to fall back on, so channels, sample type and rate
    // are given here, matching the float stereo of MixDevice. The list ends with a zero.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, 48000, ALC_MONO_SOURCES, kSources, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);

    auto genSlots = Extension<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots");
    auto genEffects = Extension<LPALGENEFFECTS>("alGenEffects");
    auto effecti = Extension<LPALEFFECTI>("alEffecti");
    auto slotEffect = Extension<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti");
    auto slotGain = Extension<LPALAUXILIARYEFFECTSLOTF>("alAuxiliaryEffectSlotf");
    auto genFilters = Extension<LPALGENFILTERS>("alGenFilters");
    auto filteri = Extension<LPALFILTERI>("alFilteri");
    ALuint slot = 0, equaliser = 0, lowPass = 0, reverbSlot = 0, reverb = 0;
    genSlots(1, &slot);
    genEffects(1, &equaliser);
    effecti(equaliser, AL_EFFECT_TYPE, AL_EFFECT_EQUALIZER);
    // A slot takes a copy of the effect's state when it is attached, so the type has to be set
    // first.
    slotEffect(slot, AL_EFFECTSLOT_EFFECT, ALint(equaliser));
    slotGain(slot, AL_EFFECTSLOT_GAIN, 0.7f);
    genSlots(1, &reverbSlot);
    genEffects(1, &reverb);
    effecti(reverb, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    slotEffect(reverbSlot, AL_EFFECTSLOT_EFFECT, ALint(reverb));
    genFilters(1, &lowPass);
    filteri(lowPass, AL_FILTER_TYPE, AL_FILTER_LOWPASS);

    const std::vector<int16_t> tone = Tone(44100, 1.0);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), 44100);
    std::vector<ALuint> sources(kSources);
    alGenSources(kSources, sources.data());
    for (int i = 0; i < kSources; ++i) {
        float position[3];
        PlaceSource(i, position);
        alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffer));
        alSourcei(sources[size_t(i)], AL_LOOPING, AL_TRUE);
        alSource3f(sources[size_t(i)], AL_POSITION, position[0], position[1], position[2]);
        if (i % 2 == 1) {
            // Odd sources feed the equaliser through the low-pass on send 0 and the reverb
            // unfiltered on send 1. These sends run in parallel beside the direct sound, whereas
            // the bus in BM_MixPass runs its effects one after another.
            alSource3i(sources[size_t(i)], AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, ALint(lowPass));
            alSource3i(sources[size_t(i)], AL_AUXILIARY_SEND_FILTER, ALint(reverbSlot), 1, AL_FILTER_NULL);
        }
    }
    alSourcePlayv(kSources, sources.data());
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        // This one call both mixes and advances the sources, so it compares with MixDeviceBuffer
        // and AdvanceSources together.
        render(device, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    // Sources go before the buffer, because a buffer still attached to a source can't be deleted.
    // Likewise the context is released before it is destroyed, and destroyed before its device
    // closes.
    alDeleteSources(kSources, sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(BM_MixPassOpenALSoft)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
