#include "zbal/AudioNoise.h"

std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices()
{
    static std::vector<std::unique_ptr<AudioNoise>> voices;
    return voices;
}

AudioNoise* Audio_FindNoise(uint32_t instanceId)
{
    for (const std::unique_ptr<AudioNoise>& noise : Audio_Voices())
        if (noise->active && !noise->stopping && noise->instanceId == instanceId) return noise.get();
    return nullptr;
}
