// The audio interface started on a device with no render thread, and ended
// with every setting a test may change put back.
#pragma once

#include <gtest/gtest.h>

#include "sound/Audio_Main.h"
#include "zbal/ALCdevice.h"
#include "zbal/ZBAL_Platform.h"
#include "zbal/ZbalFixture.h"

namespace soundtest {

class AudioOnOfflineDevice : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedFactory = g_OutputDeviceFactory;
        g_OutputDeviceFactory = &zbaltest::MakeOfflineDevice;
        Audio_Init();
    }
    void TearDown() override
    {
        Audio_Quit();
        g_ZbalState = 0;
        Audio_SetThrowOnError(true);
        ZBAL_SetLogOps(nullptr);
        g_OutputDeviceFactory = m_savedFactory;
    }

private:
    ALCdevice_struct* (*m_savedFactory)() = nullptr;
};

} // namespace soundtest
