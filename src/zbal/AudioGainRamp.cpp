/*
 * Fades gains linearly over time, driven by ZBAL_NowNs. Set records where a fade starts, how far
 * it goes and when it ends, then pushes a node onto one singly linked list shared by the ramps.
 * AudioGainRamp_UpdateAll walks that list, recomputes the values and drops the nodes whose time is
 * up. A value comes from elapsed time and not from the number of calls, so an extra Update changes
 * no fade's speed.
 */
#include "zbal/AudioGainRamp.h"

#include <algorithm>

#include "zbal/ZBAL_Platform.h"

namespace {

struct RampNode {
    RampNode* next;
    AudioGainRamp* ramp;
};

RampNode* s_running = nullptr;

} // namespace

void AudioGainRamp_Forget(AudioGainRamp* ramp)
{
    // link addresses the pointer that leads to the current node, so the head and inner nodes
    // unlink alike; after a removal it stays put, already leading to the next node.
    for (RampNode** link = &s_running; *link != nullptr;) {
        RampNode* node = *link;
        if (node->ramp == ramp) {
            *link = node->next;
            delete node;
        } else {
            link = &node->next;
        }
    }
}

void AudioGainRamp::Init(float value)
{
    current = start = target = value;
    delta = 0.0f;
    startTime = endTime = 0;
    inverseDuration = 0.0f;
}

void AudioGainRamp::Set(float newTarget, int64_t milliseconds)
{
    // Unlinking first keeps a restarted ramp to one node, and leaves a ramp set at once with none.
    AudioGainRamp_Forget(this);
    target = newTarget;
    const int64_t now = ZBAL_NowNs();
    if (milliseconds > 0) {
        const int64_t duration = milliseconds * 1000000;
        // Starting from the value reached so far keeps a fade replaced midway from jumping.
        start = current;
        delta = target - start;
        startTime = now;
        endTime = now + duration;
        inverseDuration = float(1.0 / double(duration));
        s_running = new RampNode{s_running, this};
    } else {
        current = target;
        endTime = now;
    }
}

bool AudioGainRamp::Update()
{
    const int64_t now = ZBAL_NowNs();
    if (now >= endTime) {
        current = target;
        return false;
    }
    // A fade from 1.0 to 0.0 over 200 ms, 50 ms in, has t = 0.25 and delta = -1.0, so current
    // becomes 0.75.
    const float t = std::clamp(float(now - startTime) * inverseDuration, 0.0f, 1.0f);
    current = start + t * delta;
    return true;
}

void AudioGainRamp_UpdateAll()
{
    for (RampNode** link = &s_running; *link != nullptr;) {
        RampNode* node = *link;
        if (node->ramp->Update()) {
            link = &node->next;
        } else {
            *link = node->next;
            delete node;
        }
    }
}

int32_t AudioGainRamp_RunningCount()
{
    int32_t count = 0;
    for (RampNode* node = s_running; node != nullptr; node = node->next) ++count;
    return count;
}
