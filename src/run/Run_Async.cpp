#include "run/Run_Async.h"

#include <cstdlib>

#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "function/Function_File_Json.h"
#include "io/LoadSave_Http.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Mutex.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "sequence/Sequence_Instance.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int32_t kAsyncProgress = 62;
constexpr int32_t kFirstAsyncEvent = 60;

struct QueuedScriptCall {
    QueuedScriptCall* next;
    RValue method;
    RValue argument;
};

QueuedScriptCall* s_queueHead = nullptr;
QueuedScriptCall* s_queueTail = nullptr;

// The collector object a value keeps alive, if any.
ZBObjectBase* CollectedObject(const RValue& value)
{
    switch (Value_Kind(&value)) {
    case VALUE_OBJECT: return value.obj;
    case VALUE_ARRAY: return value.arr != nullptr ? value.arr->holder : nullptr;
    default: return nullptr;
    }
}

// A queued call may wait across a collection (the debug overlay queues while
// drawing, the collector runs at the end of the frame): its values stay
// roots until the call is made.
void KeepWhileQueued(const RValue& value)
{
    if (ZBObjectBase* object = CollectedObject(value)) GC_AddToRootContainer(object);
}

void ReleaseQueued(RValue& value)
{
    if (ZBObjectBase* object = CollectedObject(value)) GC_ReleaseObject(object);
    Value_Free(&value);
}

void RunQueuedCalls()
{
    while (s_queueHead != nullptr) {
        QueuedScriptCall* call = s_queueHead;
        s_queueHead = call->next;
        if (s_queueHead == nullptr) s_queueTail = nullptr;
        // The global object travels in the self slot; it is never used as an instance.
        auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
        RValue result;
        Value_InitUnset(&result);
        RValue* argv[1] = {&call->argument};
        Method_CallValue(global, global, result, 1, call->method, argv);
        Value_Free(&result);
        ReleaseQueued(call->method);
        ReleaseQueued(call->argument);
        delete call;
    }
}

// async_load holds the map while its event runs; a map the script already
// destroyed is reported. A slot the event emptied and then filled with a
// new map of its own keeps that map: only the delivered one is destroyed.
void DestroyAsyncMap(const CDS_Map* delivered)
{
    if (g_AsyncLoad >= 0) {
        const CDS_Map* now = DsMap_Get(g_AsyncLoad);
        if (now == delivered || now == nullptr) DestroyDsMap(g_AsyncLoad, false);
    }
    g_AsyncLoad = -1;
}

void DeliverProgress(HTTP_REQ_CONTEXT* entry)
{
    g_AsyncLoad = CreateDsMap(5, "id", double(entry->m_id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                              entry->m_pURL != nullptr ? entry->m_pURL : "", "contentLength", double(entry->m_contentLength),
                              nullptr, "sizeDownloaded", double(entry->m_bytesReceived), nullptr);
    const CDS_Map* delivered = DsMap_Get(g_AsyncLoad);
    Run_PerformAsyncEvent(kAsyncProgress);
    DestroyAsyncMap(delivered);
}

void DeliverCompletion(HTTP_REQ_CONTEXT* entry)
{
    Http_Unlink(entry);
    g_AsyncLoad = -1;
    if (entry->m_pProcess != nullptr) {
        const int32_t number = entry->m_pProcess(entry, entry->m_pUserData, &g_AsyncLoad);
        const CDS_Map* delivered = g_AsyncLoad >= 0 ? DsMap_Get(g_AsyncLoad) : nullptr;
        if (number >= kFirstAsyncEvent) Run_PerformAsyncEvent(number);
        DestroyAsyncMap(delivered);
    }
    g_AsyncLoad = -1;
    if (entry->m_pCleanup != nullptr) entry->m_pCleanup(entry);
    delete entry;
}

// True when an entry was taken off the list, so the walk starts again.
bool ServeRequests()
{
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) {
        if (!entry->m_active) continue;
        if (entry->m_pPoll != nullptr) entry->m_pPoll(entry);
        if (entry->m_state == HTTP_STATE_IN_PROGRESS) {
            if (entry->m_pProcess != nullptr) DeliverProgress(entry);
        } else if (entry->m_state == HTTP_STATE_COMPLETE) {
            DeliverCompletion(entry);
            return true;
        }
    }
    return false;
}

bool IsAsyncNumber(int32_t n) { return (n >= 60 && n <= 64) || (n >= 66 && n <= 75) || n == 80; }

struct AsyncWalk {
    int32_t number;
};

void PerformAsyncOn(CInstance* instance, void* user)
{
    PerformEvent_Object(instance, instance, instance->i_objectindex, EVENT_OTHER, static_cast<AsyncWalk*>(user)->number);
}

} // namespace

void Run_AsyncPass()
{
    HttpThread_Reap();
    if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
    MutexGuard lock(g_pHttpMutex);
    RunQueuedCalls();
    while (ServeRequests()) {
    }
}

void Run_PerformAsyncEvent(int32_t number)
{
    if (!IsAsyncNumber(number)) return;
    // The sequences hear it first.
    PerformRoomEvent(g_RunRoom, EVENT_OTHER, number);
    AsyncWalk walk = {number};
    ObjectLists_Walk(EVENT_OTHER, number, ObjectLists_BeginPass(), INSTANCE_INACTIVE_MASK, PerformAsyncOn, &walk);
}

void Run_QueueScriptCall(const RValue& method, char* jsonText)
{
    auto* call = new QueuedScriptCall{nullptr, {}, {}};
    Value_CopyConstruct(&call->method, &method);
    if (jsonText != nullptr) {
        Json_ParseText(&call->argument, jsonText);
        std::free(jsonText);
    } else {
        Value_InitReal(&call->argument, 0);
    }
    KeepWhileQueued(call->method);
    KeepWhileQueued(call->argument);
    (s_queueTail != nullptr ? s_queueTail->next : s_queueHead) = call;
    s_queueTail = call;
}
