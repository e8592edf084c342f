// Audio effect structs: what scripts hold of an effect. A struct is a
// description with live processors behind it: each time it is put into a
// bus slot it makes a processor of the layer from its current values, every
// later parameter change is clamped, kept and sent to all of them, and a
// processor is freed when the struct leaves that slot.
//
// Invariants:
//   - values[i] lies within row i's limits; a filter's cutoff or frequency
//     (index 1 of kinds 3, 4, 7, 8, 9) within [10, 0.45 x the output rate
//     of the moment it was written] instead;
//   - every id in the processor list names a processor made from this
//     struct and not yet freed, and is freed once: by ReleaseInstance when
//     the struct leaves its slot, else when the struct is destroyed;
//   - the layer is only ever called on the main thread: a struct the
//     collector frees on its own thread hands its processors to the
//     deferred frees of the next audio tick;
//   - an EQ struct holds its 8 band structs for its whole life and marks
//     them; the bands own the processors they make, the EQ only its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "code/ObjectBase.h"

// One parameter of an effect or a bus: its limits, default and whether it
// holds whole numbers only.
struct EffectParameterRow {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    bool integer;
};

enum AudioEffectKind : int32_t {
    AUDIO_EFFECT_BITCRUSHER = 0,
    AUDIO_EFFECT_DELAY = 1,
    AUDIO_EFFECT_GAIN = 2,
    AUDIO_EFFECT_HPF2 = 3,
    AUDIO_EFFECT_LPF2 = 4,
    AUDIO_EFFECT_REVERB1 = 5,
    AUDIO_EFFECT_TREMOLO = 6,
    AUDIO_EFFECT_PEAKEQ = 7,
    AUDIO_EFFECT_HISHELF = 8,
    AUDIO_EFFECT_LOSHELF = 9,
    AUDIO_EFFECT_EQ = 10,
    AUDIO_EFFECT_COMPRESSOR = 11,
    AUDIO_EFFECT_KIND_COUNT = 12,
};

// The row every effect and bus begins with.
inline constexpr EffectParameterRow kBypassRow = {"bypass", 0.0, 1.0, 0.0, true};

// The value kept for a write to the row: above the maximum the maximum, not
// above the minimum (NaN too) the minimum, then floored on an integer row.
double EffectParameterRow_Limit(const EffectParameterRow& row, double value);

// An effect of one of the twelve kinds; its script class ("LPF2Effect" and
// the others) and members follow from the kind.
class AudioEffectStruct : public ZBObjectBase {
public:
    explicit AudioEffectStruct(int32_t kind);
    ~AudioEffectStruct() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    // Makes a processor from the current values for a bus slot: its id, or
    // -1 when the layer refused (reported by the result check).
    virtual int32_t Instantiate();
    // Clamps, keeps and forwards one value; an index outside the rows does
    // nothing.
    void SetParameter(int32_t index, double value);
    std::span<const EffectParameterRow> GetParameterRows() const;
    // Frees the processor of a slot the struct leaves; an id it did not make
    // is ignored.
    void ReleaseInstance(int32_t id);

    int32_t GetKind() const { return m_effectKind; }
    double GetValue(int32_t index) const { return m_values[size_t(index)]; }
    const std::vector<int32_t>& GetProcessorIds() const { return m_processorIds; }

private:
    int32_t m_effectKind;
    std::vector<double> m_values;
    std::vector<int32_t> m_processorIds;
};

// The struct of kind 10: a bypass row and eight bands, each a struct of its
// own (locut, loshelf, eq1 to eq4, hishelf, hicut).
class EQEffectStruct : public AudioEffectStruct {
public:
    static constexpr int32_t kBandCount = 8;

    EQEffectStruct();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // The EQ's processor, bound to a new processor of every band.
    int32_t Instantiate() override;

    AudioEffectStruct* GetBand(int32_t band) const { return m_bands[band]; }
    void SetBand(int32_t band, AudioEffectStruct* effect);

private:
    AudioEffectStruct* m_bands[kBandCount] = {};
};

// A new struct of the kind with the values of the initial struct's members
// of the rows' names (the defaults for the others); null for a kind outside
// 0 to 11.
AudioEffectStruct* AudioEffectStruct_Create(int32_t kind, ZBObjectBase* initial);
