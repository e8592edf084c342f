// What the audio layer's tests share: a log that keeps every line with its
// level, a clock the test moves by hand (atomic: the decode workers read it
// on their threads), and a device with no thread whose periods the test
// mixes itself.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "zbal/ALCdevice.h"
#include "zbal/Mixer.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Platform.h"

namespace zbaltest {

inline std::vector<std::pair<int32_t, std::string>>& LogLines()
{
    static std::vector<std::pair<int32_t, std::string>> lines;
    return lines;
}

inline void KeepLogLine(int32_t level, const char* text) { LogLines().emplace_back(level, text); }

inline std::atomic<int64_t>& ClockNs()
{
    static std::atomic<int64_t> now{0};
    return now;
}

inline int64_t TestClock() { return ClockNs(); }

// A device of a chosen format with no render thread.
class ALCdevice_offline : public ALCdevice_struct {
public:
    explicit ALCdevice_offline(int32_t deviceFormat = 0x10011, uint32_t rate = 48000)
    {
        format = deviceFormat;
        sampleRate = rate;
    }
};

inline int32_t& OfflineFormat()
{
    static int32_t format = 0x10011;
    return format;
}

inline ALCdevice_struct* MakeOfflineDevice() { return new ALCdevice_offline(OfflineFormat()); }

inline ALCdevice_struct* MakeNoDevice() { return nullptr; }

// Mixes one period of a stereo device as its render thread would and gives
// the left channel.
inline std::vector<float> MixLeft(ALCdevice_struct* device, int32_t frames)
{
    std::vector<float> out(size_t(frames) * 2, -1.0f);
    MixDeviceBuffer(device, out.data(), frames);
    AdvanceSources(device, frames);
    std::vector<float> left(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) left[size_t(i)] = out[size_t(i) * 2];
    return left;
}

// The layer on the test's log, clock and device; quit at the end.
class ZbalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines().clear();
        ClockNs() = 1000000000;
        m_savedClock = ZBAL_NowNs;
        m_savedFactory = g_OutputDeviceFactory;
        ZBAL_NowNs = &TestClock;
        g_OutputDeviceFactory = &MakeOfflineDevice;
        OfflineFormat() = 0x10011;
        const ZBALLogOps log = {&KeepLogLine};
        ZBAL_SetLogOps(&log);
    }
    void TearDown() override
    {
        ZBAL_Quit();
        ZBAL_SetLogOps(nullptr);
        ZBAL_NowNs = m_savedClock;
        g_OutputDeviceFactory = m_savedFactory;
    }

private:
    int64_t (*m_savedClock)() = nullptr;
    ALCdevice_struct* (*m_savedFactory)() = nullptr;
};

} // namespace zbaltest
