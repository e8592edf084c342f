#include "zbal/Mixer.h"

#include <cstring>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/ZBAL_Platform.h"

int64_t g_LastMixTime = 0;
int64_t g_LastMixEnd = 0;

// No voice is mixed yet: the period is silence, and the time stamps the
// device catch-up measures from are kept.
void MixDeviceBuffer(ALCdevice_struct* device, void* output, int32_t frames)
{
    const size_t frameBytes = size_t(AL_FormatChannels(device->format) * AL_FormatBytes(device->format));
    std::memset(output, 0, size_t(frames) * frameBytes);
    g_LastMixTime = ZBAL_NowNs();
    g_LastMixEnd = g_LastMixTime + int64_t(frames) * 1000000000 / int64_t(device->sampleRate);
}

void AdvanceSources(ALCdevice_struct*, int32_t) {}
