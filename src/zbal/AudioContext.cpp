#include "zbal/AudioContext.h"

#include "zbal/ALsource.h"

#include <atomic>

namespace {
// Set on the main thread while a render thread may already ask for it.
std::atomic<AudioContext*> s_current{nullptr};
}

AudioContext* AudioContext::Create(ALCdevice_struct* device)
{
    auto* context = new AudioContext;
    context->device = device;
    return context;
}

void AudioContext::Destroy(AudioContext* context)
{
    if (context == nullptr) return;
    // Released records wait on the free list until the context goes; the
    // shutdown released every live one before, and whatever a caller left
    // goes with the context rather than leak.
    ALbuffer_FreeAll(context);
    for (ALsource* source : context->freeSources) delete source;
    for (ALsource* source : context->sources) delete source;
    delete context;
}

bool AudioContext::MakeCurrent(AudioContext* context)
{
    s_current = context;
    return true;
}

AudioContext* AudioContext::GetCurrent() { return s_current; }

void AudioContext::SetPlayListenerMask(uint32_t mask)
{
    if (AudioContext* context = s_current.load()) context->playListenerMask = mask;
}
