// The layer's side of audio groups: sets of sounds whose data live in a file
// of their own. Group 0 holds the data file's sounds and is loaded when the
// layer starts; a sound of a group that is not loaded does not start.
//
// A group moves 0 unloaded -> 1 loading -> 2 loaded -> 3 unloading -> 0.
// While it loads, its loader thread prepares its sounds and nothing else
// touches them: the layer refuses to play them until the group is loaded,
// and the main thread learns that the loader finished only from the done
// flag, the loader's last write. A group holds the file image its sounds
// point into from its load until its sounds let go of it (the end of an
// unload, or the group's end); the image then goes to the released-data
// queue for the host, who allocated it, to free.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zbal/AudioGainRamp.h"
#include "zbal/ZBAL_Platform.h"

struct AudioAsset;

class AudioGroupManager;

class AudioGroup {
public:
    static constexpr int32_t kUnloaded = 0;
    static constexpr int32_t kLoading = 1;
    static constexpr int32_t kLoaded = 2;
    static constexpr int32_t kUnloading = 3;

    AudioGroup(AudioGroupManager& manager, int32_t id, const char* name, const char* fileName);
    // Waits for the loader, frees the sounds' sample buffers and releases
    // the image.
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    void AddAsset(AudioAsset* asset);
    // Logs the change; reaching 2 joins the loader and queues the id as
    // loaded.
    void SetState(int32_t state);
    int32_t State() const { return m_state; }
    int32_t Id() const { return m_id; }
    const std::string& Name() const { return m_name; }
    const std::string& FileName() const { return m_fileName; }
    const std::vector<AudioAsset*>& Assets() const { return m_assets; }
    void SetGain(float gain, int32_t milliseconds);
    float GetGain() const { return m_gain.GetCurrent(); }
    int32_t Progress() const { return m_progress.load(); }

private:
    friend class AudioGroupManager;
    static void RunLoader(void* group);
    void StartLoader(const uint8_t* data);
    void JoinLoader();
    bool HasActiveVoice() const;
    // The sounds' sample buffers go and the image goes to the released-data
    // queue: nothing of the group's data is left in use.
    void ReleaseData();
    void Update();

    AudioGroupManager& m_manager;
    int32_t m_state = kUnloaded;
    int32_t m_id;
    std::atomic<int32_t> m_progress{0};
    std::atomic<bool> m_loaderDone{false};
    const uint8_t* m_data = nullptr;
    std::string m_name;
    std::string m_fileName;
    std::vector<AudioAsset*> m_assets;
    ZBALThread m_loader;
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
    // Every frame, from the layer's tick: gain ramps, finished loads and
    // unloads whose voices have faded out.
    void Update();
    size_t Count() const { return m_groups.size(); }
    // Waits for every loader still preparing sounds.
    void JoinLoaders();
    // The layer's end: every group goes. The images they held stay on the
    // released-data queue for the host to take after the end.
    void Clear();

private:
    friend class AudioGroup;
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
