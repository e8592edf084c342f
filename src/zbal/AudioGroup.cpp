/*
 * Keeps the audio groups, loads and unloads their sounds, and offers this to the host through the
 * ZBAL_Group functions. Those check their arguments and pass the call to the single manager behind
 * Audio_Groups, which owns the groups by id. Load starts a thread per group and Unload stops the
 * group's voices, but both only begin the change: the manager's Update must run regularly to
 * finish it. Finished loads and released images wait in two queues that the host empties by
 * polling.
 */
#include "zbal/AudioGroup.h"

#include <algorithm>

#include "zbal/AudioAsset.h"
#include "zbal/AudioNoise.h"
#include "zbal/ZBAL_Playback.h"

namespace {

const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};
const char* const kNoGroupText = "<undefined>";

ZBAL_Result NoGroup() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio group\n"); }

bool PlaysFromGroup(const AudioNoise& noise, int32_t groupId)
{
    if (!noise.active) return false;
    const AudioAsset* asset = Audio_GetAsset(noise.assetId);
    // A voice whose asset id no longer resolves counts for no group, so it does not hold up an
    // unload.
    return asset != nullptr && int32_t(asset->groupId) == groupId;
}

} // namespace

AudioGroup::AudioGroup(AudioGroupManager& manager, int32_t id, const char* name, const char* fileName)
    : m_manager(manager), m_id(id), m_name(name != nullptr ? name : ""), m_fileName(fileName != nullptr ? fileName : "")
{
    m_gain.Init(1.0f);
}

AudioGroup::~AudioGroup()
{
    // The loader thread works through a pointer to this group, so it has to end before the sounds'
    // data or any member goes.
    JoinLoader();
    ReleaseData();
    // m_gain lives inside the group: a fade still running would leave a list node pointing into
    // freed memory.
    AudioGainRamp_Forget(&m_gain);
}

void AudioGroup::AddAsset(AudioAsset* asset)
{
    if (asset == nullptr) return;
    m_assets.push_back(asset);
    // A sound that joins while the group is loading or loaded is prepared here, on the caller's
    // thread. In the other two states it is only recorded.
    if (m_state == kLoading || m_state == kLoaded) Prepare(asset);
}

void AudioGroup::SetState(int32_t state)
{
    // Repeating a state does nothing, so one load queues its id only once.
    if (state == m_state) return;
    m_state = state;
    // The clamp only keeps the name lookup inside the table; m_state holds the value as given.
    ZBAL_Log(5, "Audio group %d -> %s\n", m_id, kStateNames[std::clamp(state, 0, 3)]);
    if (state != kLoaded) return;
    // The done flag is the loader's last write, so this join does not wait.
    JoinLoader();
    m_manager.m_loaded.push_back(m_id);
}

// Negative input is raised to zero, and zero milliseconds makes the ramp jump: SetGain(-0.5, -10)
// silences the group at once.
void AudioGroup::SetGain(float gain, int32_t milliseconds) { m_gain.Set(std::max(gain, 0.0f), std::max(milliseconds, 0)); }

void AudioGroup::RunLoader(void* argument)
{
    auto* group = static_cast<AudioGroup*>(argument);
    Audio_PrepareGroup(group->m_id);
    // The release store pairs with the acquire load in Update: once the main thread reads true, it
    // also sees what the loader wrote to the sounds before it.
    group->m_loaderDone.store(true, std::memory_order_release);
}

void AudioGroup::StartLoader(const uint8_t* data)
{
    // These are set before the thread starts. A done flag left true by an earlier load would end
    // this one at once, and clearing it after Start could wipe out the signal of a quick loader.
    m_data = data;
    m_progress.store(0);
    m_loaderDone.store(false);
    m_loader.Start(&RunLoader, this);
}

void AudioGroup::JoinLoader() { m_loader.Join(); }

bool AudioGroup::HasActiveVoice() const
{
    const auto& voices = Audio_Voices();
    return std::any_of(voices.begin(), voices.end(), [this](const std::unique_ptr<AudioNoise>& noise) { return PlaysFromGroup(*noise, m_id); });
}

// The loader must have ended before this runs. During an unload, Update also waits for the last
// active voice, since voices may still read the image.
void AudioGroup::ReleaseData()
{
    // The sounds pointed into the image: a stale pointer would be read
    // after the host frees it.
    for (AudioAsset* asset : m_assets) {
        FreeALBuffer(asset);
        asset->dataImage = nullptr;
        asset->streamData = nullptr;
        asset->streamDataLength = 0;
    }
    // A null image is not queued, because PopReleasedData returns null to say that the queue is
    // empty.
    if (m_data != nullptr) m_manager.m_releasedData.push_back(m_data);
    m_data = nullptr;
}

void AudioGroup::Update()
{
    m_gain.Update();
    // Group 0's gain still fades, but it takes no part in the load and unload steps below.
    if (m_id == 0) return;
    // Unload has already asked the voices to stop, but one may stay active for some ticks; until
    // none is left the group stays in kUnloading and keeps its image.
    if (m_state == kUnloading && !HasActiveVoice()) {
        ReleaseData();
        SetState(kUnloaded);
    } else if (m_state == kLoading && m_loaderDone.load(std::memory_order_acquire)) {
        SetState(kLoaded);
    }
}

AudioGroupManager& Audio_Groups()
{
    static AudioGroupManager s_groups;
    return s_groups;
}

AudioGroup* AudioGroupManager::Create(const char* name, const char* fileName)
{
    // Ids count up from 0, so the first group created after a start or a Clear is group 0.
    const int32_t id = m_nextId++;
    auto group = std::make_unique<AudioGroup>(*this, id, name, fileName);
    // The map holds groups by unique_ptr, so a group's address stays the same when the map grows;
    // the loader thread and the gain list rely on that.
    return m_groups.emplace(id, std::move(group)).first->second.get();
}

AudioGroup* AudioGroupManager::Find(int32_t id)
{
    auto it = m_groups.find(id);
    return it != m_groups.end() ? it->second.get() : nullptr;
}

const char* AudioGroupManager::GetName(int32_t id)
{
    AudioGroup* group = Find(id);
    return group != nullptr ? group->Name().c_str() : kNoGroupText;
}

const char* AudioGroupManager::GetFileName(int32_t id)
{
    AudioGroup* group = Find(id);
    return group != nullptr ? group->FileName().c_str() : kNoGroupText;
}

double AudioGroupManager::GetLoadProgress(int32_t id)
{
    AudioGroup* group = Find(id);
    // Group 0 reads 100 whatever its state. An unknown, unloaded or unloading group falls through
    // to 0.
    if (id == 0 || (group != nullptr && group->State() == AudioGroup::kLoaded)) return 100.0;
    if (group != nullptr && group->State() == AudioGroup::kLoading) return group->Progress();
    return 0.0;
}

bool AudioGroupManager::IsLoaded(int32_t id)
{
    if (id == 0) return true;
    AudioGroup* group = Find(id);
    return group != nullptr && group->State() == AudioGroup::kLoaded;
}

bool AudioGroupManager::Load(int32_t id, const uint8_t* data)
{
    AudioGroup* group = Find(id);
    // Only an unloaded group with at least one sound can load. Refusing the other states keeps a
    // second call from replacing an image that is in use or starting a second loader.
    if (group == nullptr || group->Assets().empty() || group->State() != AudioGroup::kUnloaded) return false;
    group->SetState(AudioGroup::kLoading);
    group->StartLoader(data);
    return true;
}

bool AudioGroupManager::Unload(int32_t id)
{
    if (id == 0) return false;
    AudioGroup* group = Find(id);
    if (group == nullptr || group->State() != AudioGroup::kLoaded) return false;
    // The state leaves kLoaded before the voices are stopped, so the group no longer counts as
    // loaded while they end. The image is released later, in AudioGroup::Update.
    group->SetState(AudioGroup::kUnloading);
    ZBAL_GroupStopAll(id);
    return true;
}

int32_t AudioGroupManager::PopLoaded()
{
    // Ids start at 0, so -1 cannot be mistaken for a group.
    if (m_loaded.empty()) return -1;
    const int32_t id = m_loaded.front();
    m_loaded.pop_front();
    return id;
}

const uint8_t* AudioGroupManager::PopReleasedData()
{
    if (m_releasedData.empty()) return nullptr;
    const uint8_t* data = m_releasedData.front();
    m_releasedData.pop_front();
    return data;
}

// Groups in id order, so that loads finishing in one tick queue their ids
// in that order.
void AudioGroupManager::Update()
{
    // The map has no order of its own, so the ids are looked up one by one instead of walking it.
    for (int32_t id = 0; id < m_nextId; ++id)
        if (AudioGroup* group = Find(id)) group->Update();
}

void AudioGroupManager::JoinLoaders()
{
    for (auto& entry : m_groups) entry.second->JoinLoader();
}

void AudioGroupManager::Clear()
{
    // A loader still running reads the table: every one ends before any
    // group goes.
    JoinLoaders();
    // Each group's destructor adds its image to m_releasedData, so that queue is left alone here.
    // The ids waiting in m_loaded would name groups that are gone, and numbering starts over.
    m_groups.clear();
    m_loaded.clear();
    m_nextId = 0;
}

ZBAL_Result ZBAL_GroupCreate(const char* name, const char* fileName, int32_t* groupId)
{
    if (groupId == nullptr) return ZBAL_NullArgument();
    AudioGroup* group = Audio_Groups().Create(name, fileName);
    if (group == nullptr) return ZBAL_SetResult(ZBAL_FAILED, "Failed to create audio group\n");
    // Sounds already in the data table name their group by number, so they can be attached only
    // once the new group has its id. Empty table entries are skipped.
    for (const std::unique_ptr<AudioAsset>& asset : Audio_DataAssets())
        if (asset != nullptr && int32_t(asset->groupId) == group->Id()) group->AddAsset(asset.get());
    *groupId = group->Id();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetNumGroups(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    *count = int32_t(Audio_Groups().Count());
    return ZBAL_OK;
}

// An id without a group gives the placeholder text and ZBAL_OK, not an error. A real name points
// into the group's own string, so it lasts only as long as the group.
ZBAL_Result ZBAL_GroupGetName(int32_t groupId, const char** name)
{
    if (name == nullptr) return ZBAL_NullArgument();
    *name = Audio_Groups().GetName(groupId);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetFileName(int32_t groupId, const char** fileName)
{
    if (fileName == nullptr) return ZBAL_NullArgument();
    *fileName = Audio_Groups().GetFileName(groupId);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetLoadState(int32_t groupId, int32_t* state)
{
    if (state == nullptr) return ZBAL_NullArgument();
    AudioGroup* group = Audio_Groups().Find(groupId);
    if (group == nullptr) return NoGroup();
    *state = group->State();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetLoadProgress(int32_t groupId, double* progress)
{
    if (progress == nullptr) return ZBAL_NullArgument();
    *progress = Audio_Groups().GetLoadProgress(groupId);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetNumAssets(int32_t groupId, int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    AudioGroup* group = Audio_Groups().Find(groupId);
    if (group == nullptr) return NoGroup();
    *count = int32_t(group->Assets().size());
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetAssetIds(int32_t groupId, int32_t* ids)
{
    if (ids == nullptr) return ZBAL_NullArgument();
    const AssetTable& assets = Audio_DataAssets();
    // Writes table indices, not counts: with group ids 1, 2, 1 in the table, asking for group 1
    // writes 0 and 2. The array must have room for every match. An unknown group writes nothing
    // and still returns ZBAL_OK.
    for (size_t i = 0; i < assets.size(); ++i)
        if (assets[i] != nullptr && int32_t(assets[i]->groupId) == groupId) *ids++ = int32_t(i);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetGain(int32_t groupId, float* gain)
{
    if (gain == nullptr) return ZBAL_NullArgument();
    AudioGroup* group = Audio_Groups().Find(groupId);
    if (group == nullptr) return NoGroup();
    *gain = group->GetGain();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupSetGain(int32_t groupId, float gain, int32_t milliseconds)
{
    AudioGroup* group = Audio_Groups().Find(groupId);
    if (group == nullptr) return NoGroup();
    group->SetGain(gain, milliseconds);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupLoad(int32_t groupId, const uint8_t* data)
{
    if (!Audio_Groups().Load(groupId, data)) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Failed to load audio group\n");
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupUnload(int32_t groupId)
{
    if (!Audio_Groups().Unload(groupId)) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Failed to unload audio group\n");
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupStopAll(int32_t groupId)
{
    // Voices are matched through their asset's group, so an id without a group simply stops
    // nothing.
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (PlaysFromGroup(*noise, groupId)) Audio_StopSoundNoise(noise.get(), false);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetNextLoaded(int32_t* groupId)
{
    if (groupId == nullptr) return ZBAL_NullArgument();
    const int32_t id = Audio_Groups().PopLoaded();
    // An empty queue leaves *groupId untouched. Each call takes one id, so a host that wants them
    // all repeats the call until it gets ZBAL_NOTHING_PENDING.
    if (id < 0) return ZBAL_NOTHING_PENDING;
    *groupId = id;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_GroupGetNextReleasedData(const uint8_t** data)
{
    if (data == nullptr) return ZBAL_NullArgument();
    // Popping forgets the pointer, so each queued image is handed out once and the caller must
    // keep it in order to free it.
    const uint8_t* released = Audio_Groups().PopReleasedData();
    if (released == nullptr) return ZBAL_NOTHING_PENDING;
    *data = released;
    return ZBAL_OK;
}
