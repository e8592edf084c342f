// The layer's side of audio groups: sets of sounds whose data live in a file
// of their own. Group 0 holds the data file's sounds and is loaded when the
// layer starts; a sound of a group that is not loaded does not start.
//
// Loading and unloading arrive with the audio interface's group files: until
// then a load or unload of a group is refused.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zbal/AudioGainRamp.h"
#include "zbal/ZBAL_Platform.h"

struct AudioAsset;

class AudioGroup {
public:
    static constexpr int32_t kUnloaded = 0;
    static constexpr int32_t kLoading = 1;
    static constexpr int32_t kLoaded = 2;
    static constexpr int32_t kUnloading = 3;

    AudioGroup(int32_t id, const char* name, const char* fileName);
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    void AddAsset(AudioAsset* asset);
    void SetState(int32_t state);
    int32_t State() const { return m_state; }
    int32_t Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    const std::string& FileName() const { return m_fileName; }
    const std::vector<AudioAsset*>& Assets() const { return m_assets; }
    void SetGain(float gain, int32_t milliseconds);
    float GetGain() const { return m_gain.GetCurrent(); }

private:
    int32_t m_state = kUnloaded;
    int32_t m_id;
    std::string m_name;
    std::string m_fileName;
    std::vector<AudioAsset*> m_assets;
    AudioGainRamp m_gain;
};

class AudioGroupManager {
public:
    AudioGroup* Create(const char* name, const char* fileName);
    AudioGroup* Find(int32_t id);
    const char* GetName(int32_t id);
    const char* GetFileName(int32_t id);
    double GetLoadProgress(int32_t id);
    bool IsLoaded(int32_t id);
    bool Load(int32_t id, const uint8_t* data);
    bool Unload(int32_t id);
    int32_t PopLoaded();
    const uint8_t* PopReleasedData();
    size_t Count() const { return m_groups.size(); }
    void Clear();

private:
    int32_t m_nextId = 0;
    std::unordered_map<int32_t, std::unique_ptr<AudioGroup>> m_groups;
    std::deque<int32_t> m_loaded;
    std::deque<const uint8_t*> m_releasedData;
};

AudioGroupManager& Audio_Groups();

ZBAL_Result ZBAL_GroupCreate(const char* name, const char* fileName, int32_t* groupId);
ZBAL_Result ZBAL_GroupGetNumGroups(int32_t* count);
ZBAL_Result ZBAL_GroupGetName(int32_t groupId, const char** name);
ZBAL_Result ZBAL_GroupGetFileName(int32_t groupId, const char** fileName);
ZBAL_Result ZBAL_GroupGetLoadState(int32_t groupId, int32_t* state);
ZBAL_Result ZBAL_GroupGetLoadProgress(int32_t groupId, double* progress);
ZBAL_Result ZBAL_GroupGetNumAssets(int32_t groupId, int32_t* count);
ZBAL_Result ZBAL_GroupGetAssetIds(int32_t groupId, int32_t* ids);
ZBAL_Result ZBAL_GroupGetGain(int32_t groupId, float* gain);
ZBAL_Result ZBAL_GroupSetGain(int32_t groupId, float gain, int32_t milliseconds);
ZBAL_Result ZBAL_GroupLoad(int32_t groupId, const uint8_t* data);
ZBAL_Result ZBAL_GroupUnload(int32_t groupId);
ZBAL_Result ZBAL_GroupStopAll(int32_t groupId);
ZBAL_Result ZBAL_GroupGetNextLoaded(int32_t* groupId);
ZBAL_Result ZBAL_GroupGetNextReleasedData(const uint8_t** data);
