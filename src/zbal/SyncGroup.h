// Several assets started in one mix block and kept together: every track on
// its own voice, all linked to the first track's voice, so the source
// layer's start gate holds them back until each has data.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "zbal/ZBAL_Platform.h"

struct AudioNoise;

class SyncGroup {
public:
    static constexpr int32_t kStopped = 0;
    static constexpr int32_t kPlaying = 1;
    static constexpr int32_t kPaused = 2;
    static constexpr int32_t kStopping = 3;

    explicit SyncGroup(bool loop) : m_loop(loop) {}
    ~SyncGroup();
    SyncGroup(const SyncGroup&) = delete;
    SyncGroup& operator=(const SyncGroup&) = delete;

    void AddTrack(int32_t assetId);
    void Play();
    void Pause();
    void Resume();
    void Stop();
    void ForceStop();
    void Update();
    float GetPlaybackPosition();
    int32_t State() const { return m_state; }
    size_t TrackCount() const { return m_tracks.size(); }

private:
    struct Track {
        int32_t assetId;
        AudioNoise* instance;
        int32_t instanceId;
    };
    void Reset();
    void NoteTracksStopped();
    bool StartTrack(Track& track);

    std::vector<Track> m_tracks;
    std::vector<uint32_t> m_voices;
    std::vector<uint8_t> m_fadeResults;
    int32_t m_state = kStopped;
    bool m_loop;
};

// The table of groups by index; a freed slot is the next to be filled.
int32_t SyncGroup_Create(bool loop);
bool SyncGroup_Destroy(int32_t index);
SyncGroup* SyncGroup_Get(int32_t index);
void SyncGroup_ForEach(const std::function<void(SyncGroup&)>& action);
void SyncGroup_UpdateAll();
void SyncGroup_DestroyAll();

ZBAL_Result ZBAL_SyncGroupCreate(int32_t loop, int32_t* index);
ZBAL_Result ZBAL_SyncGroupFree(int32_t index);
ZBAL_Result ZBAL_SyncGroupAddSound(int32_t index, int32_t assetId, int32_t* position);
ZBAL_Result ZBAL_SyncGroupPlay(int32_t index);
ZBAL_Result ZBAL_SyncGroupPause(int32_t index);
ZBAL_Result ZBAL_SyncGroupResume(int32_t index);
ZBAL_Result ZBAL_SyncGroupStop(int32_t index);
ZBAL_Result ZBAL_SyncGroupIsPlaying(int32_t index, uint8_t* playing);
ZBAL_Result ZBAL_SyncGroupIsPaused(int32_t index, uint8_t* paused);
ZBAL_Result ZBAL_SyncGroupGetPlaybackPosition(int32_t index, float* seconds);
