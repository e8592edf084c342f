// Buffers saved and loaded in the background: each call becomes a request
// on the asynchronous request list, its files are written or read in the
// next asynchronous pass, and event 72 reports the result. Saves or loads
// may be collected into one named group that lands in a folder of that name.
//
// Invariant: at most one group is open, and it holds saves or loads, never
// both. A queued load holds its buffer (in-use count) until its event.
#pragma once

#include <cstdint>

#include "io/LoadSaveFOpen.h"

struct RValue;
class CInstance;

inline constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;

// (context, entry data, out map) -> the event number; null means the
// default map {"id", "status", "error"} and event 72. The cleanup (may be
// null) runs when its request goes, completed or dropped at shutdown: where
// entry data it owns is let go. Engine code may queue a save that joins no
// group from a job worker.
int32_t Buffer_AsyncSave(int32_t index, const char* name, int32_t offset, int32_t size, HttpProcessCallback completion, void* entryData,
                         bool joinGroup, const char* groupName, HttpCleanupCallback cleanup = nullptr);
int32_t Buffer_AsyncLoad(int32_t index, const char* name, int32_t offset, int32_t size, HttpProcessCallback completion, void* entryData,
                         bool joinGroup, const char* groupName, HttpCleanupCallback cleanup = nullptr);
bool Buffer_IsGroupOpen();
// Whether every file of the request succeeded.
bool Buffer_AsyncSucceeded(HTTP_REQ_CONTEXT* context);
// Shutdown: the open group is dropped.
void Buffer_AsyncReset();

void F_BufferSaveAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferLoadAsync(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupBegin(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupEnd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferAsyncGroupOption(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
