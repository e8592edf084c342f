/*
 * Lists the capture devices, starts and stops recording on them and hands out the captured
 * samples. A device index refers to the remembered name list, while the handle from
 * ZBAL_InputStart refers to an open input in s_inputs; the two numberings are unrelated. Starting
 * opens a device or finds its input by name, and the reading and stopping calls then accept the
 * handle while that input is capturing. Stopping destroys the input and queues its handle for
 * reuse.
 */
#include "zbal/ZBAL_Input.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zbal/ALCdevice.h"
#include "zbal/ALCdevice_capture.h"

namespace {

class AudioInput {
public:
    // A failed open is logged and leaves m_device null instead of throwing, so the creator has to
    // ask HasDevice before keeping the object.
    explicit AudioInput(const std::string& name) : m_name(name), m_device(OpenCaptureDevice(name.c_str()))
    {
        if (m_device == nullptr) ZBAL_Log(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
    }
    ~AudioInput()
    {
        if (m_device != nullptr) DestroyDevice(m_device);
    }
    // The destructor destroys the device, so a copy would destroy it a second time.
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    bool Start()
    {
        if (m_capturing) ZBAL_Log(2, "Error: Audio input device '%s' is already capturing\n", m_name.c_str());
        if (m_device == nullptr) {
            ZBAL_Log(2, "Error: Unable to capture from audio input device '%s'\n", m_name.c_str());
            return false;
        }
        m_device->BeginRecording();
        m_capturing = true;
        return true;
    }
    bool Stop()
    {
        if (!m_capturing) {
            ZBAL_Log(2, "Error: Audio input device '%s' is not currently capturing\n", m_name.c_str());
            return false;
        }
        StopAndCloseCapture(m_device);
        m_capturing = false;
        return true;
    }
    const std::string& Name() const { return m_name; }
    bool HasDevice() const { return m_device != nullptr; }
    bool IsCapturing() const { return m_capturing; }
    ALCdevice_struct* Device() const { return m_device; }

private:
    std::string m_name;
    ALCdevice_struct* m_device;
    bool m_capturing = false;
};

std::vector<std::string> s_devices;
std::unordered_map<int32_t, std::unique_ptr<AudioInput>> s_inputs;
std::deque<int32_t> s_freeHandles;
int32_t s_handlesMade = 0;

// A list that only changed its order keeps the old order, so an index a
// script holds still names the same device.
int32_t RefreshInputDevices()
{
    std::vector<std::string> names;
    // The names lie end to end, each closed by a zero byte, and an empty name ends the list.
    // Stepping by strlen + 1 lands on the next name.
    for (const char* entry = zbalcGetString(nullptr, 0x310); entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) names.emplace_back(entry);
    // The sizes are compared first because this form of is_permutation takes the second range to
    // be as long as the first. With A, B remembered, a new list B, A changes nothing, while A, C
    // replaces it.
    const bool sameSet = names.size() == s_devices.size() && std::is_permutation(names.begin(), names.end(), s_devices.begin());
    if (!sameSet) s_devices = std::move(names);
    return int32_t(s_devices.size());
}

AudioInput* FindActive(int32_t handle)
{
    auto it = s_inputs.find(handle);
    return it != s_inputs.end() && it->second->IsCapturing() ? it->second.get() : nullptr;
}

ZBAL_Result NoActiveInput() { return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Handle did not map to an active audio input\n"); }

// Freed handles are reused oldest first, before a new number is made. With 0, 1 and 2 handed out
// and 1 then 0 freed, the next three are 1, 0 and 3.
int32_t TakeHandle()
{
    if (s_freeHandles.empty()) return s_handlesMade++;
    const int32_t handle = s_freeHandles.front();
    s_freeHandles.pop_front();
    return handle;
}

} // namespace

ZBAL_Result ZBAL_InputGetCount(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    *count = RefreshInputDevices();
    return ZBAL_OK;
}

// The pointer refers to the remembered list, so it holds until a refresh replaces that list.
// ZBAL_InputGetCount, ZBAL_InputStart and this call can each do so.
ZBAL_Result ZBAL_InputGetInfo(int32_t device, const char** name)
{
    if (name == nullptr) return ZBAL_NullArgument();
    if (device < 0 || device >= RefreshInputDevices()) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index did not map to an existing audio input device\n");
    *name = s_devices[size_t(device)].c_str();
    return ZBAL_OK;
}

ZBAL_Result ZBAL_InputStart(int32_t device, int32_t* handle)
{
    if (handle == nullptr) return ZBAL_NullArgument();
    if (device < 0 || device >= RefreshInputDevices()) return ZBAL_SetResult(ZBAL_INVALID_INDEX, "Index does not map to an existing audio input device\n");
    const std::string& name = s_devices[size_t(device)];
    // Inputs are matched by name, not index, because an index can come to mean another device
    // after a refresh. Two devices with the same name therefore share one input.
    auto found = std::find_if(s_inputs.begin(), s_inputs.end(), [&](const auto& entry) { return entry.second->Name() == name; });
    if (found == s_inputs.end()) {
        const int32_t made = TakeHandle();
        auto input = std::make_unique<AudioInput>(name);
        if (!input->HasDevice()) {
            // Gives the number back, so a failed open does not use up a handle.
            s_freeHandles.push_back(made);
            return ZBAL_SetResult(ZBAL_FAILED, "Failed to open audio input device\n");
        }
        found = s_inputs.emplace(made, std::move(input)).first;
    }
    if (found->second->IsCapturing()) return ZBAL_SetResult(ZBAL_INVALID_OPERATION, "Audio input device is already active\n");
    if (!found->second->Start()) return ZBAL_SetResult(ZBAL_FAILED, "Failed to start audio input device\n");
    *handle = found->first;
    return ZBAL_OK;
}

ZBAL_Result ZBAL_InputStop(int32_t handle)
{
    AudioInput* input = FindActive(handle);
    if (input == nullptr) return NoActiveInput();
    if (!input->Stop()) return ZBAL_SetResult(ZBAL_FAILED, "Failed to close audio input device\n");
    // The entry has to go along with freeing the handle. If it stayed, a later start given the
    // same number would find the key taken and emplace would not insert its new input.
    s_inputs.erase(handle);
    s_freeHandles.push_back(handle);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_InputGetNumActive(int32_t* count)
{
    if (count == nullptr) return ZBAL_NullArgument();
    *count = int32_t(std::count_if(s_inputs.begin(), s_inputs.end(), [](const auto& entry) { return entry.second->IsCapturing(); }));
    return ZBAL_OK;
}

// Needs room for as many handles as ZBAL_InputGetNumActive reports. The map has no fixed order, so
// the result is sorted to give callers ascending handles.
ZBAL_Result ZBAL_InputGetActiveHandles(int32_t* handles)
{
    if (handles == nullptr) return ZBAL_NullArgument();
    int32_t* end = handles;
    for (const auto& [handle, input] : s_inputs)
        if (input->IsCapturing()) *end++ = handle;
    std::sort(handles, end);
    return ZBAL_OK;
}

ZBAL_Result ZBAL_InputGetDataSize(int32_t handle, int32_t* bytes)
{
    if (bytes == nullptr) return ZBAL_NullArgument();
    AudioInput* input = FindActive(handle);
    if (input == nullptr) return NoActiveInput();
    int32_t samples = 0;
    zbalcGetIntegerv(input->Device(), 0x312, 1, &samples);
    *bytes = samples * 2;
    return ZBAL_OK;
}

// Takes its size in bytes but asks the device for samples: 960 bytes request 480, and an odd size
// would cut one in half. The result does not tell how many samples were there, so ask
// ZBAL_InputGetDataSize first.
ZBAL_Result ZBAL_InputGetData(int32_t handle, void* destination, int32_t bytes)
{
    if (destination == nullptr) return ZBAL_NullArgument();
    if (bytes < 0) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Requested audio input data size cannot be less than 0\n");
    if (bytes % 2 != 0) return ZBAL_SetResult(ZBAL_INVALID_VALUE, "Requested audio input data size must be a multiple of 2\n");
    AudioInput* input = FindActive(handle);
    if (input == nullptr) return NoActiveInput();
    input->Device()->ReadCaptured(destination, bytes / 2);
    return ZBAL_OK;
}

// Capturing inputs are stopped before the map destroys them. Numbering starts again at 0, so a
// handle kept from before may later name a different input.
void ZBAL_InputShutdown()
{
    for (auto& [handle, input] : s_inputs)
        if (input->IsCapturing()) input->Stop();
    s_inputs.clear();
    s_freeHandles.clear();
    s_handlesMade = 0;
}
