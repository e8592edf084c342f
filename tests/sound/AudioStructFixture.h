// What the bus and effect struct tests share: the collector on, and the
// audio layer started by the engine on a device with no thread whose rate
// the test picks; the layer's processors are read through its mixer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "code/GCTestKit.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_EffectStruct.h"
#include "sound/Audio_Main.h"
#include "zbal/AudioMixer.h"
#include "zbal/ZbalFixture.h"

namespace audiostructs {

inline uint32_t& DeviceRate()
{
    static uint32_t rate = 48000;
    return rate;
}

inline ALCdevice_struct* MakeDevice() { return new zbaltest::ALCdevice_offline(0x10011, DeviceRate()); }

class AudioStructTest : public GCTest {
protected:
    void SetUp() override
    {
        GCTest::SetUp();
        m_savedFactory = g_OutputDeviceFactory;
        g_OutputDeviceFactory = &MakeDevice;
        Audio_Init();
    }
    void TearDown() override
    {
        Audio_Quit();
        g_OutputDeviceFactory = m_savedFactory;
        DeviceRate() = 48000;
        GCTest::TearDown();
    }
    // The layer again, on a device of another rate.
    static void RestartAt(uint32_t rate)
    {
        Audio_Quit();
        DeviceRate() = rate;
        Audio_Init();
    }
    // A struct kept alive from the global object under the name.
    template <typename T> static T* Keep(const std::string& name, T* object)
    {
        Hold(name, object);
        return object;
    }
    // A struct as scripts make them, whose members lookups find.
    static ZBObjectBase* PlainStruct()
    {
        RValue made;
        Struct_New(&made);
        return made.obj;
    }
    static std::shared_ptr<AudioEffect> Processor(int32_t id) { return g_AudioMixer->FindEffect(id); }

private:
    ALCdevice_struct* (*m_savedFactory)() = nullptr;
};

} // namespace audiostructs
