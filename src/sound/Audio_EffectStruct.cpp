// The effect structs: the parameter table of the twelve kinds, their script
// members, and the processors they make for bus slots.
#include "sound/Audio_EffectStruct.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "code/Code_Property.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Main.h"
#include "zbal/AudioEffect.h"
#include "zbal/ZBAL_Engine.h"

namespace {

// ---- the parameter table ------------------------------------------------------------

constexpr double kMax = kLargestGain;
// The filters' frequency rows stop here; what a write may reach is limited
// by the output rate instead (FilterLimit).
constexpr double kTopFrequency = 21600.0;

// Each row gives name, minimum, maximum, default and whether the value is floored. A row's
// position is the index used by SetParameter, the member handlers and the layer, so moving a row
// changes what that index controls.
constexpr EffectParameterRow kBitcrusherRows[] = {
    kBypassRow, {"gain", 0, kMax, 1.0, false}, {"factor", 1, 100, 20, true}, {"resolution", 2, 16, 8, true}, {"mix", 0, 1, 0.8, false},
};
constexpr EffectParameterRow kDelayRows[] = {
    kBypassRow, {"time", 0, 5, 0.2, false}, {"feedback", 0, 1, 0.5, false}, {"mix", 0, 1, 0.35, false},
};
constexpr EffectParameterRow kGainRows[] = {kBypassRow, {"gain", 0, kMax, 0.5, false}};
// The frequency of a filter has to stay in row 1, because IsFilterFrequency picks it out by that
// index. The default applies as written, but the maximum here does not limit writes.
constexpr EffectParameterRow kHPF2Rows[] = {kBypassRow, {"cutoff", 10, kTopFrequency, 1500, false}, {"q", 1, 100, 1.5, false}};
constexpr EffectParameterRow kLPF2Rows[] = {kBypassRow, {"cutoff", 10, kTopFrequency, 500, false}, {"q", 1, 100, 1.5, false}};
constexpr EffectParameterRow kReverb1Rows[] = {
    kBypassRow, {"size", 0, 1, 0.7, false}, {"damp", 0, 1, 0.1, false}, {"mix", 0, 1, 0.35, false},
};
constexpr EffectParameterRow kTremoloRows[] = {
    kBypassRow, {"rate", 0, 20, 5, false}, {"intensity", 0, 1, 1, false}, {"offset", 0, 1, 0, false}, {"shape", 0, 4, 0, true},
};
// The gain has a minimum above zero, so a script that writes 0 gets 0.000001. The shelf tables
// below do the same.
constexpr EffectParameterRow kPeakEQRows[] = {
    kBypassRow, {"freq", 10, kTopFrequency, 1500, false}, {"q", 1, 100, 1, false}, {"gain", 0.000001, kMax, 0.01, false},
};
constexpr EffectParameterRow kHiShelfRows[] = {
    kBypassRow, {"freq", 10, kTopFrequency, 5000, false}, {"q", 1, 100, 1, false}, {"gain", 0.000001, kMax, 0.01, false},
};
constexpr EffectParameterRow kLoShelfRows[] = {
    kBypassRow, {"freq", 10, kTopFrequency, 500, false}, {"q", 1, 100, 1, false}, {"gain", 0.000001, kMax, 0.01, false},
};
// An EQ has no further values of its own; its settings live in eight band structs, each using the
// table of its own kind.
constexpr EffectParameterRow kEQRows[] = {kBypassRow};
// This is the longest table, and kMostRows is taken from it. A longer one would need kMostRows,
// GetValue and SetValue tables to match.
constexpr EffectParameterRow kCompressorRows[] = {
    kBypassRow,
    {"ingain", 0, kMax, 1, false},
    {"threshold", 0.001, 1, 0.125, false},
    {"ratio", 1, kMax, 4, false},
    {"attack", 0.001, 0.1, 0.05, false},
    {"release", 0.01, 1, 0.25, false},
    {"outgain", 0, kMax, 1, false},
};

// The script class of a kind.
struct EffectClass {
    const char* className;
    const char* prototypeName;
    std::span<const EffectParameterRow> rows;
};

// Indexed directly by effect kind, so the order of the entries must follow the AUDIO_EFFECT_
// numbering.
const EffectClass kClasses[AUDIO_EFFECT_KIND_COUNT] = {
    {"BitcrusherEffect", "BitcrusherEffectPrototype", kBitcrusherRows},
    {"DelayEffect", "DelayEffectPrototype", kDelayRows},
    {"GainEffect", "GainEffectPrototype", kGainRows},
    {"HPF2Effect", "HPF2EffectPrototype", kHPF2Rows},
    {"LPF2Effect", "LPF2EffectPrototype", kLPF2Rows},
    {"Reverb1Effect", "Reverb1EffectPrototype", kReverb1Rows},
    {"TremoloEffect", "TremoloEffectPrototype", kTremoloRows},
    {"PeakEQEffect", "PeakEQEffectPrototype", kPeakEQRows},
    {"HiShelfEffect", "HiShelfEffectPrototype", kHiShelfRows},
    {"LoShelfEffect", "LoShelfEffectPrototype", kLoShelfRows},
    {"EQEffect", "EQEffectPrototype", kEQRows},
    {"CompressorEffect", "CompressorEffectPrototype", kCompressorRows},
};

// One slot per kind, handed by address to BindNativeMethods, so all structs of a kind share a
// prototype.
ZBObjectBase* s_prototypes[AUDIO_EFFECT_KIND_COUNT] = {};

constexpr size_t kMostRows = std::size(kCompressorRows);

// Index 1 of the filter kinds is a frequency, which only the output rate
// bounds.
bool IsFilterFrequency(int32_t kind, int32_t index)
{
    // The EQ kind is not listed because its bands are structs of these filter kinds and pass the
    // test themselves.
    const bool filter = kind == AUDIO_EFFECT_HPF2 || kind == AUDIO_EFFECT_LPF2 || kind == AUDIO_EFFECT_PEAKEQ || kind == AUDIO_EFFECT_HISHELF ||
                        kind == AUDIO_EFFECT_LOSHELF;
    return filter && index == 1;
}

// A filter may reach 0.45 of the output rate; 48000 Hz is assumed while the
// layer cannot tell it.
double FilterLimit()
{
    // The rate is asked for on each call, so a limit follows the current output: 44100 Hz gives
    // 19845 and the assumed 48000 Hz gives 21600. Values stored earlier are not limited again when
    // the rate changes.
    int32_t rate = 0;
    if (Audio_CheckResult(ZBAL_EngineGetSampleRate(&rate)) != ZBAL_OK) rate = 48000;
    return 0.45 * double(rate);
}

// What scripts give (member writes and initial values) is rounded to single
// precision before the row limits it: 0.1 is kept as 0.10000000149011612,
// and 1e300 becomes infinity and so the row's maximum.
double SinglePrecision(double value) { return double(float(value)); }

// ---- members ------------------------------------------------------------------------

AudioEffectStruct* EffectOf(CInstance* self)
{
    // The kind check is what makes the cast valid. On any other object the member handlers do
    // nothing and leave the result as it was.
    ZBObjectBase* object = AsObject(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(object) : nullptr;
}

void GetType(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (const AudioEffectStruct* effect = EffectOf(self)) Result_SetInt32(result, effect->GetKind());
}

void GetBypass(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (const AudioEffectStruct* effect = EffectOf(self)) Value_AssignBool(&result, effect->GetValue(0) != 0.0);
}

void SetBypass(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (AudioEffectStruct* effect = EffectOf(self)) effect->SetParameter(0, Value_ToBool(&args[0]) ? 1.0 : 0.0);
}

// A handler is not told which member was read, so each row index gets its own instantiation.
template <int32_t Index> void GetValue(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (const AudioEffectStruct* effect = EffectOf(self)) Value_AssignReal(&result, effect->GetValue(Index));
}

template <int32_t Index> void SetValue(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    AudioEffectStruct* effect = EffectOf(self);
    if (effect == nullptr) return;
    // Rounding comes before the floor of integer rows, which can matter just below a whole number:
    // 7.99999999 becomes 8 in single precision and is kept as 8, while 7.9 is kept as 7.
    const double value = Value_Kind(&args[0]) == VALUE_REAL ? args[0].real : Value_ToReal(&args[0]);
    effect->SetParameter(Index, SinglePrecision(value));
}

// The member handlers of rows 1 onwards, by row index.
constexpr BuiltinHandler kValueGetters[kMostRows] = {nullptr, GetValue<1>, GetValue<2>, GetValue<3>, GetValue<4>, GetValue<5>, GetValue<6>};
// Entry 0 is null because row 0 is the bypass, which has its own boolean handlers; FillMembers
// starts reading at row 1.
constexpr BuiltinHandler kValueSetters[kMostRows] = {nullptr, SetValue<1>, SetValue<2>, SetValue<3>, SetValue<4>, SetValue<5>, SetValue<6>};

// The position is the band number shared with kBandGetters, kBandDefaults and the layer, so the
// tables must keep the same order.
const char* const kBandNames[EQEffectStruct::kBandCount] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};

template <int32_t Band> void GetBand(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    const AudioEffectStruct* effect = EffectOf(self);
    // Only an EQ has bands, so the kind is tested before the cast to EQEffectStruct below.
    if (effect == nullptr || effect->GetKind() != AUDIO_EFFECT_EQ) return;
    Value_Free(&result);
    result.flags = 0;
    Value_InitObject(&result, static_cast<const EQEffectStruct*>(effect)->GetBand(Band));
}

constexpr BuiltinHandler kBandGetters[EQEffectStruct::kBandCount] = {GetBand<0>, GetBand<1>, GetBand<2>, GetBand<3>,
                                                                     GetBand<4>, GetBand<5>, GetBand<6>, GetBand<7>};

// "type", "bypass", then a member per further row (the EQ: its bands).
// Only read when the kind's prototype is first built.
int32_t FillMembers(int32_t kind, NativePropertyEntry* members)
{
    int32_t count = 0;
    members[count++] = {"type", GetType, nullptr};
    members[count++] = {"bypass", GetBypass, SetBypass};
    if (kind == AUDIO_EFFECT_EQ) {
        // Bands have no setter: a script cannot replace a band struct, only change the members of
        // the one it reads here.
        for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) members[count++] = {kBandNames[band], kBandGetters[band], nullptr};
        return count;
    }
    const std::span<const EffectParameterRow> rows = kClasses[kind].rows;
    for (size_t row = 1; row < rows.size(); ++row) members[count++] = {rows[row].name, kValueGetters[row], kValueSetters[row]};
    return count;
}

// ---- creation -----------------------------------------------------------------------

// The initial struct's member of that name as a real; false without one.
bool InitialValue(ZBObjectBase* initial, const char* name, double* out)
{
    if (initial == nullptr) return false;
    RValue member;
    Value_InitUnset(&member);
    // Releases the fetched value on both returns below, which is why the member is initialised
    // before this guard is made.
    const CValueRelease release(&member, 1);
    JS_GetValue(initial, &member, name);
    // A missing member leaves the output untouched, so the default the caller put there stands.
    if (Value_Kind(&member) == VALUE_UNSET) return false;
    *out = Value_Kind(&member) == VALUE_REAL ? member.real : Value_ToReal(&member);
    return true;
}

// Writes every row through SetParameter, so initial values and defaults get the same rounding and
// limits as script writes. The default 0.2, for example, is stored as about 0.200000003.
void SetInitialValues(AudioEffectStruct* effect, ZBObjectBase* initial)
{
    const std::span<const EffectParameterRow> rows = effect->GetParameterRows();
    for (size_t row = 0; row < rows.size(); ++row) {
        double value = rows[row].defaultValue;
        InitialValue(initial, rows[row].name, &value);
        effect->SetParameter(int32_t(row), SinglePrecision(value));
    }
}

// What a band gets when the initial struct does not describe it: its
// frequency and, for the shelves and peaks, a gain (of `decibels` only for
// an EQ made without any initial struct, else 0 dB); the cut filters a q
// of 1.
struct BandDefault {
    // The band is made as this kind even when the initial struct describes it; the other two
    // fields then go unused.
    int32_t kind;
    double frequency;
    double decibels;
};

// The last band's 21600 still passes through FilterLimit, so at an output of 44100 Hz it is stored
// as 19845.
const BandDefault kBandDefaults[EQEffectStruct::kBandCount] = {
    {AUDIO_EFFECT_HPF2, 10, 0},       {AUDIO_EFFECT_LOSHELF, 200, 12}, {AUDIO_EFFECT_PEAKEQ, 500, -24}, {AUDIO_EFFECT_PEAKEQ, 1000, 0},
    {AUDIO_EFFECT_PEAKEQ, 2000, 0},   {AUDIO_EFFECT_PEAKEQ, 3000, 0},  {AUDIO_EFFECT_HISHELF, 5000, 18}, {AUDIO_EFFECT_LPF2, kTopFrequency, 0},
};

// Row indexes into the filter tables: q is row 2 of both cut filters, and gain is row 3 of the
// shelves and the peak. They must follow any change to those tables.
constexpr int32_t kCutQ = 2;
constexpr int32_t kShelfGain = 3;

// Runs after the band has been given its kind's table defaults and replaces only some of them: a
// cut filter's q goes from 1.5 to 1, while a shelf or peak keeps its table q.
void SetBandDefaults(AudioEffectStruct* band, const BandDefault& defaults, bool withoutInitial)
{
    band->SetParameter(1, defaults.frequency);
    if (defaults.kind == AUDIO_EFFECT_HPF2 || defaults.kind == AUDIO_EFFECT_LPF2) band->SetParameter(kCutQ, 1.0);
    else band->SetParameter(kShelfGain, Audio_DbToLin(withoutInitial ? defaults.decibels : 0.0));
}

// The initial struct's description of a band: its member of the band's
// name when that is a struct, else none.
ZBObjectBase* BandDescription(ZBObjectBase* initial, const char* name)
{
    if (initial == nullptr) return nullptr;
    RValue member;
    Value_InitUnset(&member);
    const CValueRelease release(&member, 1);
    JS_GetValue(initial, &member, name);
    // A member that is not a struct counts as no description. The pointer is returned without a
    // hold on it, so something else, such as the initial struct, must keep the struct alive while
    // it is used.
    return Value_IsStruct(&member) ? member.obj : nullptr;
}

AudioEffectStruct* CreateEQ(ZBObjectBase* initial)
{
    auto* eq = new EQEffectStruct;
    SetInitialValues(eq, initial);
    for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) {
        ZBObjectBase* described = BandDescription(initial, kBandNames[band]);
        // No band is itself an EQ, so this call back into the creator goes one level deep. A
        // described band takes whatever its description omits from its kind's table: a loshelf
        // given only a freq of 300 gets the table's gain of 0.01, not 12 or 0 dB.
        AudioEffectStruct* effect = AudioEffectStruct_Create(kBandDefaults[band].kind, described);
        if (described == nullptr) SetBandDefaults(effect, kBandDefaults[band], initial == nullptr);
        eq->SetBand(band, effect);
    }
    return eq;
}

} // namespace

double EffectParameterRow_Limit(const EffectParameterRow& row, double value)
{
    // Clamping comes before the floor. The bounds of factor, resolution and shape are whole
    // numbers, so flooring cannot leave the range: a resolution of 17.5 becomes 16, and 2.9
    // becomes 2.
    const double limited = Effect_Clamp(value, row.minimum, row.maximum);
    return row.integer ? std::floor(limited) : limited;
}

// ---- AudioEffectStruct --------------------------------------------------------------

AudioEffectStruct::AudioEffectStruct(int32_t kind)
    : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_effectKind(kind), m_values(kClasses[kind].rows.size(), 0.0)
{
    RegisterAs(OBJECT_KIND_AUDIO_EFFECT);
    // Sized for the EQ, which has the most members: type, bypass and eight bands. The compressor
    // needs eight entries.
    NativePropertyEntry members[2 + EQEffectStruct::kBandCount];
    const int32_t count = FillMembers(kind, members);
    BindNativeMethods(&s_prototypes[kind], kClasses[kind].className, kClasses[kind].prototypeName, members, count);
}

AudioEffectStruct::~AudioEffectStruct()
{
    // Covers the processors still listed when the struct is deleted on the main thread.
    for (int32_t id : m_processorIds) ZBAL_EffectFree(id);
}

void AudioEffectStruct::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

// The collector's thread may not call the layer: the processors go to the
// next tick, and the destructor finds none left.
void AudioEffectStruct::ThreadFree(bool keepMap, GCReleaseBatch* batch)
{
    // The list is passed by reference, so it has to be handed over before it is cleared.
    Audio_DeferEffectFrees(m_processorIds);
    m_processorIds.clear();
    Object_DeleteAfterMembers(this, keepMap, batch);
}

std::span<const EffectParameterRow> AudioEffectStruct::GetParameterRows() const { return kClasses[m_effectKind].rows; }

void AudioEffectStruct::SetParameter(int32_t index, double value)
{
    const std::span<const EffectParameterRow> rows = GetParameterRows();
    if (index < 0 || size_t(index) >= rows.size()) return;
    const EffectParameterRow& row = rows[size_t(index)];
    // A filter frequency skips the row's maximum: with a 96000 Hz output the limit is 43200, so
    // 30000 is kept although the row stops at 21600.
    const double stored = IsFilterFrequency(m_effectKind, index) ? Effect_Clamp(value, 10.0, FilterLimit()) : EffectParameterRow_Limit(row, value);
    m_values[size_t(index)] = stored;
    // One struct may have several processors, one per Instantiate call, and each is kept in step
    // with the stored value.
    for (int32_t id : m_processorIds) Audio_CheckResult(ZBAL_EffectSetParameter(id, index, stored));
}

int32_t AudioEffectStruct::Instantiate()
{
    int32_t id = -1;
    // The processor starts from the stored values, passed in row order. On failure nothing is
    // recorded, so the list holds only ids the layer really made.
    if (Audio_CheckResult(ZBAL_EffectCreate(m_effectKind, m_values.data(), &id)) != ZBAL_OK) return -1;
    m_processorIds.push_back(id);
    return id;
}

void AudioEffectStruct::ReleaseInstance(int32_t id)
{
    const auto made = std::find(m_processorIds.begin(), m_processorIds.end(), id);
    // An id this struct does not hold, such as the -1 of a failed Instantiate or one already
    // released, is ignored.
    if (made == m_processorIds.end()) return;
    ZBAL_EffectFree(id);
    m_processorIds.erase(made);
}

// ---- EQEffectStruct -----------------------------------------------------------------

EQEffectStruct::EQEffectStruct() : AudioEffectStruct(AUDIO_EFFECT_EQ) {}

bool EQEffectStruct::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // The bands are held as plain pointers behind native getters, so the collector has to be told
    // of them here or it could free them while the EQ is in use. The null check covers an EQ whose
    // bands are not all set.
    for (AudioEffectStruct* band : m_bands)
        if (band != nullptr) GC_PushGrey(band, false, this);
    return true;
}

// The band number is not checked and must be 0 to 7. The write barrier tells the collector about
// the new reference, so the pointer should not be stored without it.
void EQEffectStruct::SetBand(int32_t band, AudioEffectStruct* effect)
{
    m_bands[band] = effect;
    GC_WriteBarrier(this, effect);
}

int32_t EQEffectStruct::Instantiate()
{
    const int32_t id = AudioEffectStruct::Instantiate();
    if (id == -1) return -1;
    // The EQ's own processor comes first because its id is needed to attach the bands. All eight
    // bands must be set by now. Each band struct records the processor it makes, so later writes
    // to the band reach it.
    for (int32_t band = 0; band < kBandCount; ++band) Audio_CheckResult(ZBAL_EffectSetBand(id, band, m_bands[band]->Instantiate()));
    return id;
}

AudioEffectStruct* AudioEffectStruct_Create(int32_t kind, ZBObjectBase* initial)
{
    if (kind < 0 || kind >= AUDIO_EFFECT_KIND_COUNT) return nullptr;
    if (kind == AUDIO_EFFECT_EQ) return CreateEQ(initial);
    auto* effect = new AudioEffectStruct(kind);
    // The constructor leaves every value at 0, which is outside some rows (a ratio starts at 1),
    // so a struct must be filled here before it makes a processor.
    SetInitialValues(effect, initial);
    return effect;
}
