/*
 * Runs the asynchronous pass over hand-made requests, posted events and queued script calls, and
 * checks which events reach an object. A new request joins the list at g_pHttpHead, and
 * Run_AsyncPass walks that list. For a request it delivers, it sets g_AsyncLoad to a map, fires
 * the event, then destroys the map and resets the index to -1. Handlers registered with On look at
 * the map while it exists, and Take returns and empties the log of fired events.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/GC.h"
#include "common/ConsoleCapture.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "io/LoadSaveFOpen.h"
#include "run/Run_Async.h"
#include "support/Support_Data_Structures.h"
#include "StepWorld.h"

namespace {

// The number, under EVENT_OTHER, that is delivered while a request is still in progress.
constexpr int32_t kProgress = 62;

// Every asynchronous number an object may have, 60 to 81.
class AsyncPass : public StepWorld {
protected:
    // The one object listens to the whole range, so a number missing from the log was held back by
    // the pass and not by a missing event.
    void SetUp() override
    {
        StepWorld::SetUp();
        std::vector<std::pair<int32_t, int32_t>> events;
        for (int32_t n = 60; n <= 81; ++n) events.push_back({EVENT_OTHER, n});
        Play({WithEvents("obj_net", events)});
        Make(0);
        s_processed = 0;
        s_cleanedUp = 0;
    }
    // The loop rereads the head after each delete, so it ends only because deleting a request
    // unlinks it from the list.
    void TearDown() override
    {
        while (g_pHttpHead != nullptr) delete g_pHttpHead;
        Ds_DestroyAll();
        StepWorld::TearDown();
    }

    // The map's text for the keys, as "key=value" pairs.
    static std::string MapText(int32_t index, std::initializer_list<const char*> keys)
    {
        // Reads "no map" for a dead index and "?" for a missing key. Numbers are cut to integers,
        // and each pair ends with a space, which the expected strings must include.
        const CDS_Map* map = DsMap_Get(index);
        if (map == nullptr) return "no map";
        std::string text;
        for (const char* key : keys) {
            RValue k;
            Value_InitStringCopy(&k, key);
            const CDS_MapEntry* entry = map->Find(&k);
            // The key is a copy made for the lookup and is freed here; the entry found belongs to
            // the map.
            Value_Free(&k);
            const RValue* value = entry != nullptr ? &entry->value : nullptr;
            text += std::string(key) + "=";
            if (value == nullptr) text += "?";
            else if (Value_Kind(value) == VALUE_STRING) text += Value_GetStringText(value);
            else text += std::to_string(int64_t(Value_GetReal(value)));
            text += " ";
        }
        return text;
    }

    // These are static because Process and Cleanup are plain function pointers without access to
    // the fixture. SetUp resets only the two counters, so a test that lets a request finish must
    // set the other two itself.
    static inline int32_t s_processed;
    static inline int32_t s_cleanedUp;
    static inline int32_t s_returnNumber;
    static inline bool s_makeMap;

    // The return value picks the event number to deliver. Without s_makeMap the index is left as
    // the caller set it.
    static int32_t Process(HTTP_REQ_CONTEXT* entry, void*, int32_t* mapIndex)
    {
        ++s_processed;
        if (s_makeMap) *mapIndex = CreateDsMap(1, "id", double(entry->m_id), nullptr);
        return s_returnNumber;
    }
    static void Cleanup(HTTP_REQ_CONTEXT*) { ++s_cleanedUp; }
};

TEST_F(AsyncPass, ARequestInProgressDeliversEvent62EveryStepWithItsMap)
{
    // The pass does not delete a request in this state, so this one stays listed until TearDown.
    auto* request = new HTTP_REQ_CONTEXT("http://127.0.0.1/level.json", 7, Process, Cleanup, nullptr);
    request->m_state = HTTP_STATE_IN_PROGRESS;
    request->m_contentLength = 2048;
    request->m_bytesReceived = 512;
    // The maps are turned into text inside the handler, because they are gone once the pass
    // returns.
    std::vector<std::string> maps;
    std::vector<int32_t> indices;
    On(EVENT_OTHER, kProgress, [&](CInstance*) {
        indices.push_back(g_AsyncLoad);
        maps.push_back(MapText(g_AsyncLoad, {"id", "status", "url", "contentLength", "sizeDownloaded"}));
    });
    Run_AsyncPass();
    Run_AsyncPass();
    EXPECT_EQ(Take(), (Log{"obj_net#0 7,62", "obj_net#0 7,62"}));
    const std::string expected = "id=7 status=1 url=http://127.0.0.1/level.json contentLength=2048 sizeDownloaded=512 ";
    EXPECT_EQ(maps, (std::vector<std::string>{expected, expected}));
    for (int32_t index : indices) EXPECT_EQ(DsMap_Get(index), nullptr) << "destroyed after the event";
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(g_pHttpHead, request) << "the request stays listed";
    EXPECT_EQ(s_processed, 0) << "progress does not call the process callback";
}

TEST_F(AsyncPass, AFinishedRequestIsDeliveredByItsCallbacksNumberAndDeleted)
{
    // 59 lies outside the asynchronous range and 65 is a number inside it that is not delivered.
    // The request is still processed, cleaned up and deleted in both cases, and 60 shows that an
    // event needs no map.
    const struct {
        int32_t number;
        bool makeMap;
        Log fired;
    } rows[] = {
        {70, true, {"obj_net#0 7,70"}},
        {59, true, {}},
        {60, false, {"obj_net#0 7,60"}},
        {65, true, {}},
    };
    for (const auto& row : rows) {
        s_returnNumber = row.number;
        s_makeMap = row.makeMap;
        s_processed = s_cleanedUp = 0;
        // -2 means that the handler never ran, which keeps it apart from the -1 that stands for no
        // map.
        int32_t mapSeen = -2;
        On(EVENT_OTHER, row.number, [&](CInstance*) { mapSeen = g_AsyncLoad; });
        // The pass takes over a completed request and deletes it, so the test must not touch the
        // pointer afterwards.
        auto* request = new HTTP_REQ_CONTEXT("u", 3, Process, Cleanup, nullptr);
        request->m_state = HTTP_STATE_COMPLETE;
        Run_AsyncPass();
        EXPECT_EQ(Take(), row.fired) << row.number;
        EXPECT_EQ(s_processed, 1);
        EXPECT_EQ(s_cleanedUp, 1);
        EXPECT_EQ(g_pHttpHead, nullptr) << row.number;
        EXPECT_EQ(g_AsyncLoad, -1);
        if (mapSeen >= 0) {
            EXPECT_EQ(DsMap_Get(mapSeen), nullptr);
        }
    }
}

// Posted events are delivered in order with their own maps and free their
// buffers after the event; later rounds, made in the blocks of earlier
// ones, deliver theirs just the same.
TEST_F(AsyncPass, PostedEventsDeliverTheirOwnMapsAndBuffersRoundAfterRound)
{
    std::vector<std::string> seen;
    On(EVENT_OTHER, 70, [&](CInstance*) { seen.push_back(MapText(g_AsyncLoad, {"id"})); });
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        seen.clear();
        std::vector<int32_t> buffers;
        std::vector<std::string> expected;
        for (int32_t i = 0; i < 3; ++i) {
            // The ids differ across rounds, for example 12 for the third event of round 1, so a
            // map left over from an earlier round would show up.
            const int32_t id = round * 10 + i;
            buffers.push_back(Buffer_Create(4, BUFFER_FIXED, 1));
            // The map and the buffer now belong to the event, and the test frees neither.
            Async_CreateEventWithDSMapAndBuffer(CreateDsMap(1, "id", double(id), nullptr), buffers.back(), 70);
            expected.push_back("id=" + std::to_string(id) + " ");
        }
        // The fourth event has no buffer and must still arrive last, in posting order.
        Async_CreateEventWithDSMap(CreateDsMap(1, "id", double(round * 10 + 9), nullptr), 70);
        expected.push_back("id=" + std::to_string(round * 10 + 9) + " ");
        Run_AsyncPass();
        EXPECT_EQ(seen, expected);
        for (int32_t buffer : buffers) EXPECT_EQ(Buffer_Get(buffer), nullptr) << "freed after its event";
        EXPECT_EQ(g_pHttpHead, nullptr);
        Take();
    }
}

TEST_F(AsyncPass, AMapTheScriptDestroyedIsReported)
{
    s_returnNumber = 70;
    s_makeMap = true;
    // The handler destroys the map that the pass will itself destroy after the event. That second
    // attempt is reported and otherwise harmless to the pass.
    On(EVENT_OTHER, 70, [](CInstance*) { DestroyDsMap(g_AsyncLoad, false); });
    (new HTTP_REQ_CONTEXT("u", 3, Process, Cleanup, nullptr))->m_state = HTTP_STATE_COMPLETE;
    ConsoleCapture capture;
    Run_AsyncPass();
    EXPECT_EQ(capture.Debug(), "DestroyDsMap Attempting to destroy map that has already been destroyed 0\n");
}

TEST_F(AsyncPass, InactiveAndWaitingRequestsAreSkippedAndPollsRun)
{
    // Being static, the counter can be used by a lambda without captures, which is the kind that
    // converts to the poll function pointer. It is set to zero separately because a static keeps
    // its value between runs.
    static int32_t polled;
    polled = 0;
    auto* inactive = new HTTP_REQ_CONTEXT("u", 1, Process, Cleanup, nullptr);
    inactive->m_state = HTTP_STATE_COMPLETE;
    // Its state says complete, so the inactive flag alone is what keeps it from being processed.
    inactive->m_active = false;
    auto* waiting = new HTTP_REQ_CONTEXT("u", 2, Process, Cleanup, nullptr);
    waiting->m_state = HTTP_STATE_WAITING_FIRST;
    waiting->m_pPoll = [](HTTP_REQ_CONTEXT*) { ++polled; };
    Run_AsyncPass();
    EXPECT_EQ(Take(), Log{});
    EXPECT_EQ(polled, 1);
    EXPECT_EQ(s_processed, 0);
    // Both requests stay listed in the order they were made, so new ones join at the end.
    EXPECT_EQ(g_pHttpHead, inactive);
    EXPECT_EQ(inactive->m_pNext, waiting);
}

TEST_F(AsyncPass, OnlyTheAsynchronousNumbersAreDelivered)
{
    std::string delivered;
    // The loop starts below the range and ends above it. The object has events for 65, 76 to 79
    // and 81 as well, yet these are not delivered.
    for (int32_t n = 55; n <= 85; ++n) {
        Run_PerformAsyncEvent(n);
        if (!Take().empty()) delivered += std::to_string(n) + " ";
    }
    EXPECT_EQ(delivered, "60 61 62 63 64 66 67 68 69 70 71 72 73 74 75 80 ");
}

TEST_F(AsyncPass, DeliveryBypassesThePendingRoomChange)
{
    g_NewRoom = 3;
    Run_PerformAsyncEvent(kProgress);
    EXPECT_EQ(Take(), (Log{"obj_net#0 7,62"}));
}

// Queued calls go to a built-in that records its argument.
std::vector<std::string> g_calls;

// Writes down whether self was the global object, then each argument: an object by its "level"
// member, or -1 without one, and other values as integers.
void F_Queued(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    std::string text = self == reinterpret_cast<CInstance*>(g_GlobalObject) ? "global" : "other";
    for (int32_t i = 0; i < argc; ++i) {
        const RValue* value = &args[i];
        if (Value_Kind(value) == VALUE_OBJECT) {
            const RValue* level = value->obj->FindMember("level");
            text += " level=" + std::to_string(int(level != nullptr ? Value_GetReal(level) : -1));
        } else {
            text += " " + std::to_string(int(Value_GetReal(value)));
        }
    }
    g_calls.push_back(text);
    Value_InitReal(&result, 0);
}

class QueuedCalls : public AsyncPass {
protected:
    void SetUp() override
    {
        AsyncPass::SetUp();
        // The global object that F_Queued compares self with has to exist before a call runs.
        GC_CreateGlobals();
        Function_Add("queued_record", F_Queued, -1, false);
        g_calls.clear();
    }
    void TearDown() override
    {
        GC_ReleaseGlobals();
        AsyncPass::TearDown();
    }
    // Returns a writable malloc copy. Ownership goes to the queue with the call, so the tests do
    // not free it.
    static char* Text(const char* json)
    {
        char* copy = static_cast<char*>(std::malloc(std::strlen(json) + 1));
        std::strcpy(copy, json);
        return copy;
    }
};

TEST_F(QueuedCalls, RunOldestFirstOnTheGlobalObjectWithTheParsedArgument)
{
    RValue callee;
    Value_InitReal(&callee, Function_Find("queued_record"));
    // The text is parsed as JSON into the single argument: an object here, the number 12 in the
    // third call, and 0 when the text is null.
    Run_QueueScriptCall(callee, Text("{\"level\": 4}"));
    Run_QueueScriptCall(callee, nullptr);
    Run_QueueScriptCall(callee, Text("12"));
    Run_AsyncPass();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"global level=4", "global 0", "global 12"}));
    Run_AsyncPass();
    EXPECT_EQ(g_calls.size(), 3u) << "the queue was emptied";
}

} // namespace
