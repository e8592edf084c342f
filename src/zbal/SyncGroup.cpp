/*
 * Plays several assets as one unit, each track on a voice of its own, with play, pause and stop
 * issued to all voices in a single call. A group lives in a slot of s_groups, and its index there
 * is the handle the ZBAL_ functions resolve. Play fills m_voices in track order, so both lists
 * share indexes until Reset empties the voices. Stop may leave voices fading; the group then waits
 * in the stopping state until Update finds no live track or ForceStop cuts the fade short.
 */
#include "zbal/SyncGroup.h"

#include <algorithm>
#include <memory>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioGroup.h"
#include "zbal/AudioNoise.h"
#include "zbal/DecodeManager.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Playback.h"

namespace {

// A destroyed group leaves a null slot behind, so the indexes of the others stay valid.
std::vector<std::unique_ptr<SyncGroup>> s_groups;

ZBAL_Result NoSyncGroup() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio sync group\n"); }

// The group of an index: code 2 without a decode manager, 5 for none.
ZBAL_Result FindGroup(int32_t index, SyncGroup** group)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    *group = SyncGroup_Get(index);
    return *group != nullptr ? ZBAL_OK : NoSyncGroup();
}

// The result says only whether the group was found: an action the group refuses is logged and
// still returns ZBAL_OK. The test on result relies on ZBAL_OK being zero.
template <typename Action>
ZBAL_Result WithGroup(int32_t index, Action action)
{
    SyncGroup* group = nullptr;
    if (ZBAL_Result result = FindGroup(index, &group)) return result;
    action(*group);
    return ZBAL_OK;
}

} // namespace

SyncGroup::~SyncGroup()
{
    if (m_state != kStopped) ForceStop();
}

void SyncGroup::AddTrack(int32_t assetId)
{
    if (m_state != kStopped && m_state != kStopping) {
        ZBAL_Log(2, "Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    m_tracks.push_back({assetId, nullptr, -1});
    // One fade result per track, so Stop can index both lists alike.
    m_fadeResults.push_back(0);
}

bool SyncGroup::StartTrack(Track& track)
{
    const InstanceStartParams params = Audio_StartParamsForTrack(track.assetId, m_loop);
    if (CheckStartParams(params)) {
        ZBAL_Log(2, "Error: Failed to play sync group - playback configuration was invalid\n");
        return false;
    }
    AudioNoise* voice = Audio_GetSoundSourceToPlay(track.assetId, params.priority);
    if (voice == nullptr) {
        ZBAL_Log(2, "Error: Failed to play sync group - could not acquire voice for channel\n");
        return false;
    }
    // The source is added first, so the first track's voice becomes its own parent and the later
    // ones name it as theirs.
    m_voices.push_back(voice->Source());
    zbalSourcei(voice->Source(), AL_SOURCE_PARENT, int32_t(m_voices.front()));
    StartInstance(voice, params);
    voice->active = true;
    track.instance = voice;
    track.instanceId = int32_t(voice->instanceId);
    AudioAsset* asset = params.asset;
    if (asset->DecodedLive()) {
        if (g_DecodeManager != nullptr) SubmitTask(MakeTask(*asset, *voice));
    } else if (asset->alBuffer > 0) {
        zbalBufferName(uint32_t(asset->alBuffer), asset->name.c_str());
        ZBAL_CheckError("Setting source buffer name");
    }
    // Noted before Play starts the sources, because the queue drops an end that has no recorded
    // start.
    if (g_SoundEndQueue != nullptr) g_SoundEndQueue->NoteStarted(voice->voiceIndex, track.instanceId, track.assetId);
    return true;
}

void SyncGroup::Play()
{
    // ForceStop leaves the group stopped, so a replay during a fade passes the check below.
    if (m_state == kStopping) ForceStop();
    if (m_state == kPlaying || m_state == kPaused) {
        ZBAL_Log(2, "Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (m_tracks.empty()) {
        ZBAL_Log(2, "Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    for (Track& track : m_tracks)
        if (!StartTrack(track)) return;
    // One call starts the whole list, so it waits until the last track is ready; started one by
    // one, the tracks could begin apart.
    zbalSourcePlayv(int32_t(m_voices.size()), m_voices.data());
    ZBAL_CheckError("Playing sources");
    m_state = kPlaying;
}

void SyncGroup::Pause()
{
    if (m_state != kPlaying) {
        ZBAL_Log(2, "Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    zbalSourcePausev(int32_t(m_voices.size()), m_voices.data());
    ZBAL_CheckError("Pausing sources");
    m_state = kPaused;
}

void SyncGroup::Resume()
{
    if (m_state != kPaused) {
        ZBAL_Log(2, "Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    zbalSourcePlayv(int32_t(m_voices.size()), m_voices.data());
    ZBAL_CheckError("Playing sources");
    m_state = kPlaying;
}

void SyncGroup::NoteTracksStopped()
{
    if (g_SoundEndQueue == nullptr) return;
    for (const Track& track : m_tracks)
        if (track.instance != nullptr) g_SoundEndQueue->NoteStopped(track.instance->voiceIndex);
}

void SyncGroup::Stop()
{
    if (m_state != kPlaying && m_state != kPaused) {
        ZBAL_Log(2, "Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    // Reported before the fade, because the render thread may see a voice end at once. Its later
    // report then finds no start left to match, and the sound still counts as stopped.
    NoteTracksStopped();
    auto stopped = std::make_unique<bool[]>(m_voices.size());
    zbalSourceFadeStopv(int32_t(m_voices.size()), m_voices.data(), stopped.get());
    ZBAL_CheckError("Fading sources");
    bool all = true;
    for (size_t i = 0; i < m_tracks.size() && i < m_voices.size(); ++i) {
        m_fadeResults[i] = stopped[i] ? 1 : 0;
        // A voice that stopped at once is released here; one still fading keeps its instance, so
        // that Update can watch it.
        if (stopped[i] && m_tracks[i].instance != nullptr) Audio_ReleaseNoise(m_tracks[i].instance);
        all = all && stopped[i];
    }
    // Results of true, false, true for three tracks leave the group stopping; it resets at once
    // only when all are true.
    if (all)
        Reset();
    else
        m_state = kStopping;
}

void SyncGroup::ForceStop()
{
    if (m_state == kStopped) {
        ZBAL_Log(2, "Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    // In the stopping state Stop has already reported the ends.
    if (m_state == kPlaying || m_state == kPaused) NoteTracksStopped();
    zbalSourceStopv(int32_t(m_voices.size()), m_voices.data());
    ZBAL_CheckError("Stopping sources");
    for (const Track& track : m_tracks)
        if (track.instance != nullptr) Audio_ReleaseNoise(track.instance);
    // This comes last, because it drops the instances and voices the steps above need.
    Reset();
}

void SyncGroup::Reset()
{
    // The tracks keep their asset ids, so the group can be played again.
    for (Track& track : m_tracks) {
        track.instance = nullptr;
        track.instanceId = -1;
    }
    std::fill(m_fadeResults.begin(), m_fadeResults.end(), 0);
    m_voices.clear();
    m_state = kStopped;
}

// A group whose tracks all played out or finished fading is stopped again.
void SyncGroup::Update()
{
    if (m_state == kStopped) return;
    // A voice may meanwhile play another sound; comparing the instance id keeps that sound from
    // counting as this group's track.
    const bool live = std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track& track) {
        return track.instance != nullptr && track.instance->active && int32_t(track.instance->instanceId) == track.instanceId;
    });
    if (!live) Reset();
}

float SyncGroup::GetPlaybackPosition()
{
    // The first voice speaks for the whole group; a stopped or fading group reads 0.
    if ((m_state != kPlaying && m_state != kPaused) || m_voices.empty()) return 0.0f;
    float seconds = 0.0f;
    zbalGetSourcef(m_voices.front(), AL_SEC_OFFSET, &seconds);
    ZBAL_CheckError("Getting source offset");
    return seconds;
}

int32_t SyncGroup_Create(bool loop)
{
    // An empty slot is reused before the list grows: with slots 0 and 2 in use and 1 empty, the
    // new index is 1.
    auto free = std::find(s_groups.begin(), s_groups.end(), nullptr);
    if (free == s_groups.end()) {
        s_groups.push_back(nullptr);
        // push_back may move the storage and invalidates the iterator that find returned, so it is
        // taken anew.
        free = s_groups.end() - 1;
    }
    *free = std::make_unique<SyncGroup>(loop);
    return int32_t(free - s_groups.begin());
}

bool SyncGroup_Destroy(int32_t index)
{
    if (SyncGroup_Get(index) == nullptr) return false;
    s_groups[size_t(index)].reset();
    return true;
}

SyncGroup* SyncGroup_Get(int32_t index)
{
    if (index < 0 || size_t(index) >= s_groups.size()) return nullptr;
    return s_groups[size_t(index)].get();
}

void SyncGroup_ForEach(const std::function<void(SyncGroup&)>& action)
{
    // The action must not create groups, since growing the list would invalidate this loop.
    for (const std::unique_ptr<SyncGroup>& group : s_groups)
        if (group != nullptr) action(*group);
}

void SyncGroup_UpdateAll()
{
    SyncGroup_ForEach([](SyncGroup& group) { group.Update(); });
}

void SyncGroup_DestroyAll() { s_groups.clear(); }

ZBAL_Result ZBAL_SyncGroupCreate(int32_t loop, int32_t* index)
{
    if (index == nullptr) return ZBAL_NullArgument();
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    *index = SyncGroup_Create(loop != 0);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_SyncGroupFree(int32_t index)
{
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    return SyncGroup_Destroy(index) ? ZBAL_OK : NoSyncGroup();
}

ZBAL_Result ZBAL_SyncGroupAddSound(int32_t index, int32_t assetId, int32_t* position)
{
    if (position == nullptr) return ZBAL_NullArgument();
    if (g_DecodeManager == nullptr) return ZBAL_Uninitialised();
    // The asset is checked before the group index, so when both are wrong the asset's error is the
    // one returned.
    const AudioAsset* asset = Audio_GetAsset(assetId);
    if (asset == nullptr) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio asset\n");
    if (!Audio_Groups().IsLoaded(int32_t(asset->groupId))) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Audio group for asset has not been loaded\n");
    SyncGroup* group = SyncGroup_Get(index);
    if (group == nullptr) return NoSyncGroup();
    group->AddTrack(assetId);
    *position = int32_t(group->TrackCount()) - 1;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_SyncGroupPlay(int32_t index) { return WithGroup(index, [](SyncGroup& group) { group.Play(); }); }

ZBAL_Result ZBAL_SyncGroupPause(int32_t index) { return WithGroup(index, [](SyncGroup& group) { group.Pause(); }); }

ZBAL_Result ZBAL_SyncGroupResume(int32_t index) { return WithGroup(index, [](SyncGroup& group) { group.Resume(); }); }

ZBAL_Result ZBAL_SyncGroupStop(int32_t index) { return WithGroup(index, [](SyncGroup& group) { group.Stop(); }); }

ZBAL_Result ZBAL_SyncGroupIsPlaying(int32_t index, uint8_t* playing)
{
    if (playing == nullptr) return ZBAL_NullArgument();
    // A paused group also counts as playing, a fading one does not. The output is left untouched
    // when no group is found.
    return WithGroup(index, [playing](SyncGroup& group) { *playing = group.State() == SyncGroup::kPlaying || group.State() == SyncGroup::kPaused; });
}

ZBAL_Result ZBAL_SyncGroupIsPaused(int32_t index, uint8_t* paused)
{
    if (paused == nullptr) return ZBAL_NullArgument();
    return WithGroup(index, [paused](SyncGroup& group) { *paused = group.State() == SyncGroup::kPaused; });
}

ZBAL_Result ZBAL_SyncGroupGetPlaybackPosition(int32_t index, float* seconds)
{
    if (seconds == nullptr) return ZBAL_NullArgument();
    return WithGroup(index, [seconds](SyncGroup& group) { *seconds = group.GetPlaybackPosition(); });
}
