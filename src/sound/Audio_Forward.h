// The two shapes of a guarded forwarder: a query that answers the layer's
// out-value (its default when blocked or when the layer leaves it alone),
// and an action that answers nothing.
#pragma once

#include "sound/Audio_Main.h"

template <typename Out, typename Call> Out Audio_Query(const char* name, Out fallback, Call call)
{
    if (!Audio_Guard(name)) return fallback;
    Out out = fallback;
    Audio_CheckResult(call(&out));
    return out;
}

// A layer flag (a byte) as a bool; false when blocked.
template <typename Call> bool Audio_QueryFlag(const char* name, Call call) { return Audio_Query<uint8_t>(name, 0, call) != 0; }

template <typename Call> void Audio_Act(const char* name, Call call)
{
    if (Audio_Guard(name)) Audio_CheckResult(call());
}
