// Sound-device streams the tests stage where SDL cannot: any channel count,
// a device that is lost or refuses a period, and as many microphones as a
// test needs, each offering the samples the test gives it. Both may be
// driven by the layer's own threads, so what they keep is locked.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "linux/audio_device/AudioDevice.h"
#include "zbal/ALCdevice_capture.h"

namespace zbaltest {

// Waits up to five seconds for `done`; whether it came.
inline bool WaitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An output that never plays: what is queued stays queued until the test
// drains it.
class StagedOutputStream : public IAudioOutputStream {
public:
    explicit StagedOutputStream(AudioStreamLayout layout, bool opens = true) : m_layout(layout), m_opens(opens) {}
    ~StagedOutputStream() override
    {
        if (m_open) --OpenCount();
    }

    bool Open(AudioStreamLayout* obtained) override
    {
        if (!m_opens) return false;
        *obtained = m_layout;
        m_open = true;
        MostOpen() = std::max(MostOpen().load(), ++OpenCount());
        return true;
    }
    void Resume() override {}
    int32_t QueuedFrames() const override { return m_queued; }
    bool Queue(const void* samples, size_t bytes) override
    {
        if (refuseQueue) return false;
        std::lock_guard guard(m_mutex);
        const auto* floats = static_cast<const float*>(samples);
        m_received.insert(m_received.end(), floats, floats + bytes / sizeof(float));
        m_calls.push_back(bytes);
        m_queued += int32_t(bytes / sizeof(float)) / m_layout.channels;
        return true;
    }
    bool IsLost() const override { return lost; }
    bool IsOpen() const override { return m_open; }
    uint32_t Id() const override { return 7; }

    void SetQueuedFrames(int32_t frames) { m_queued = frames; }
    std::vector<float> Received()
    {
        std::lock_guard guard(m_mutex);
        return m_received;
    }
    std::vector<size_t> Calls()
    {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

    // The streams open now, and the most ever open at once.
    static std::atomic<int32_t>& OpenCount()
    {
        static std::atomic<int32_t> count{0};
        return count;
    }
    static std::atomic<int32_t>& MostOpen()
    {
        static std::atomic<int32_t> most{0};
        return most;
    }

    std::atomic<bool> lost{false};
    std::atomic<bool> refuseQueue{false};

private:
    AudioStreamLayout m_layout;
    bool m_opens;
    bool m_open = false;
    std::atomic<int32_t> m_queued{0};
    std::mutex m_mutex;
    std::vector<float> m_received;
    std::vector<size_t> m_calls;
};

// A microphone giving 16000 Hz mono float: the samples the test offers,
// in whatever pieces the capture thread asks for.
class StagedCaptureStream : public IAudioCaptureStream {
public:
    explicit StagedCaptureStream(bool opens = true) : m_opens(opens) {}
    ~StagedCaptureStream() override { Close(); }

    bool Open(const char*, int32_t rate, AudioStreamLayout* obtained) override
    {
        if (!m_opens) return false;
        *obtained = {rate, 1, 512};
        m_open = true;
        ++OpenCount();
        return true;
    }
    void Close() override
    {
        if (m_open) --OpenCount();
        m_open = false;
    }
    void Resume() override {}
    void Pause() override {}
    size_t Dequeue(void* destination, size_t bytes) override
    {
        std::lock_guard guard(m_mutex);
        m_largestAsk = std::max(m_largestAsk, bytes);
        const size_t given = std::min(bytes, m_pending.size() * sizeof(float));
        if (given > 0) std::memcpy(destination, m_pending.data(), given);
        m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(given / sizeof(float)));
        return given;
    }
    bool IsOpen() const override { return m_open; }

    void Offer(const std::vector<float>& samples)
    {
        std::lock_guard guard(m_mutex);
        m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    }
    size_t Pending()
    {
        std::lock_guard guard(m_mutex);
        return m_pending.size();
    }
    size_t LargestAsk()
    {
        std::lock_guard guard(m_mutex);
        return m_largestAsk;
    }

    static std::atomic<int32_t>& OpenCount()
    {
        static std::atomic<int32_t> count{0};
        return count;
    }

private:
    bool m_opens;
    std::atomic<bool> m_open{false};
    std::mutex m_mutex;
    std::vector<float> m_pending;
    size_t m_largestAsk = 0;
};

// The microphones a test stages, installed as the system's for its life:
// their names, whether the next stream a capture device opens opens, and
// what each stream offers at once. The streams stay reachable to the test
// while their devices own them.
class StagedMicrophones {
public:
    explicit StagedMicrophones(std::vector<std::string> names)
        : m_savedNames(g_CaptureDeviceNames), m_savedFactory(g_CaptureStreamFactory)
    {
        g_CaptureDeviceNames = &TheNames;
        g_CaptureStreamFactory = &Make;
        Names() = std::move(names);
        NextOpens() = true;
        Offered().clear();
        Made().clear();
    }
    ~StagedMicrophones()
    {
        g_CaptureDeviceNames = m_savedNames;
        g_CaptureStreamFactory = m_savedFactory;
    }
    StagedMicrophones(const StagedMicrophones&) = delete;
    StagedMicrophones& operator=(const StagedMicrophones&) = delete;

    static std::vector<std::string>& Names()
    {
        static std::vector<std::string> names;
        return names;
    }
    static bool& NextOpens()
    {
        static bool opens = true;
        return opens;
    }
    static std::vector<float>& Offered()
    {
        static std::vector<float> samples;
        return samples;
    }
    static std::vector<StagedCaptureStream*>& Made()
    {
        static std::vector<StagedCaptureStream*> made;
        return made;
    }

private:
    static std::vector<std::string> TheNames() { return Names(); }
    static std::unique_ptr<IAudioCaptureStream> Make()
    {
        auto stream = std::make_unique<StagedCaptureStream>(NextOpens());
        stream->Offer(Offered());
        Made().push_back(stream.get());
        return stream;
    }

    std::vector<std::string> (*m_savedNames)();
    std::unique_ptr<IAudioCaptureStream> (*m_savedFactory)();
};

} // namespace zbaltest
