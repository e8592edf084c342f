// The asynchronous pass of the frame: queued script calls, then the
// requests that progressed or finished, each delivered as an asynchronous
// "other" event carrying a ds_map in async_load.
#pragma once

#include <cstdint>

struct RValue;

// Queued script calls, then the finished and in-progress requests.
void Run_AsyncPass();
// Asynchronous event n (60..64, 66..75, 80; others are never delivered).
void Run_PerformAsyncEvent(int32_t number);
// Queues a call of the method value with the JSON text's value as its one
// argument (the number 0 without text); the text is released with free().
// Main thread only.
void Run_QueueScriptCall(const RValue& method, char* jsonText);
