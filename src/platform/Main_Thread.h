// The main-thread marker.
//
// Values, script objects, the object registry and the collector's barrier
// belong to the main thread. The start-up marks that thread once with a
// thread-local value; code that must run there asks Main_IsMainThread, and
// code that only wants to warn about misuse calls Main_CheckThread, which
// reports and lets the caller carry on.
#pragma once

#include <cstdint>

// The value the main thread carries in its thread-local marker.
inline constexpr uint32_t kMainThreadMarker = 0x1337c0de;

// The calling thread's marker, kMainThreadMarker on the main thread only.
// Constant-initialised, so that its reads inline to one load: the
// collector's copy barrier asks it on every object copy.
extern constinit thread_local uint32_t t_mainThreadMarker;

// Marks the calling thread as the engine's main thread (start-up, test main).
void Main_SetMainThread();
inline bool Main_IsMainThread() { return t_mainThreadMarker == kMainThreadMarker; }
// Off the main thread prints "THREAD SAFETY ERROR, this code can only be
// executed on the main thread:\n%s\n" with the text; never stops the caller.
void Main_CheckThread(const char* text);
