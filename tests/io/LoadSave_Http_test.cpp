// The request threads' state machine over a scripted HTTP client: the cap of
// eight threads, the waiting states, the reaper, and the header text built
// from a script's map.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "code/Code_Value.h"
#include "io/LoadSave_Http.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// Holds every request until the test lets a number of them finish; each
// then answers "abc" with a header repeated.
class GatedTransport : public IHttpTransport {
public:
    bool Open(HttpTransportError*) override { return true; }
    // Runs on the request threads. The URL is recorded before the wait, so a test can count
    // requests that have arrived while they are still held.
    bool Perform(const HttpTransportRequest& request, IHttpSink& sink, HttpTransportError* error) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_urls.push_back(request.url);
        m_changed.notify_all();
        // The condition is looked at again only after a notification, and nothing here notifies on
        // an abort. An aborted request therefore leaves once Release or another arriving request
        // wakes it.
        m_changed.wait(lock, [&] { return m_released > 0 || sink.Aborted(); });
        // Checked before the permit is taken, so an aborted request uses none up.
        if (sink.Aborted()) {
            error->call = "InternetReadFile";
            return false;
        }
        --m_released;
        // The sink is called without the lock, so other requests can arrive and Release can run
        // meanwhile.
        lock.unlock();
        sink.OnResponseStart(200, "HTTP/1.1 200 OK\r\nA: 1\r\nA: 2\r\n\r\n", 3);
        return sink.OnBody("abc", 3);
    }
    // Permits add up: a Release made before the request arrives is kept for it, so tests need not
    // order the two.
    void Release(int count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released += count;
        m_changed.notify_all();
    }
    // Waits until that many requests reached the client.
    void WaitForRequests(size_t count)
    {
        // There is no time limit, so a request that never starts hangs the test here. The count
        // covers all requests since construction, as URLs are never removed.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_urls.size() >= count; });
    }
    // Gives a copy, since request threads may append as soon as the lock is gone.
    std::vector<std::string> Urls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_urls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_released = 0;
    std::vector<std::string> m_urls;
};

class HttpThreads : public testing::Test {
protected:
    void SetUp() override { Http_SetTransport(&m_transport); }
    void TearDown() override
    {
        // More permits than any test has requests, so threads still held in Perform finish. This
        // comes before Http_FreeAll and before the transport is detached, because those threads
        // use m_transport.
        m_transport.Release(1000);
        Http_FreeAll();
        Http_SetTransport(nullptr);
    }
    // Reaps until a request is complete; that request, or null.
    static HTTP_REQ_CONTEXT* ReapUntilOneCompletes()
    {
        // 2500 rounds of 2 ms give up after about five seconds, so a lost completion fails the
        // test instead of hanging it.
        for (int i = 0; i < 2500; ++i) {
            // Reaping happens on the test's own thread, so list entries change state to complete
            // between walks, not during one.
            HttpThread_Reap();
            for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext)
                if (entry->m_state == HTTP_STATE_COMPLETE) return entry;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }
    GatedTransport m_transport;
};

TEST_F(HttpThreads, TheNinthRequestWaitsForAReapedThread)
{
    // Collected from the list afterwards; index 8 is the ninth request only because the list keeps
    // the order of the calls.
    std::vector<HTTP_REQ_CONTEXT*> requests;
    for (int i = 0; i < 9; ++i) {
        const std::string url = "http://host/" + std::to_string(i);
        LoadSave_HttpGet(url.c_str(), &Http_ProcessToString, nullptr, nullptr, 1000);
    }
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) requests.push_back(entry);
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests[8]->m_state, HTTP_STATE_WAITING_GET);
    // Threads start in their own time. Waiting for eight arrivals first makes the next count
    // meaningful: exactly 8 shows that the ninth was not started.
    m_transport.WaitForRequests(8);
    EXPECT_EQ(m_transport.Urls().size(), 8u);

    // One ends: the reaper completes it and starts the waiting one.
    m_transport.Release(1);
    // Any of the eight may take the single permit, so the checks use the request returned and not
    // a fixed index.
    HTTP_REQ_CONTEXT* ended = ReapUntilOneCompletes();
    ASSERT_NE(ended, nullptr);
    EXPECT_TRUE(static_cast<HTTP_REQ_CONTEXT_WIN32*>(ended)->m_complete);
    EXPECT_EQ(static_cast<HTTP_REQ_CONTEXT_WIN32*>(ended)->m_bytesReceived, 3);
    // The permit is spent, so the ninth is held in the transport after it arrives. Its URL is the
    // last one recorded because the other eight were already there.
    m_transport.WaitForRequests(9);
    EXPECT_EQ(m_transport.Urls().back(), "http://host/8");
    EXPECT_NE(requests[8]->m_state, HTTP_STATE_WAITING_GET);
}

TEST_F(HttpThreads, TheFirstHeaderOfANameWins)
{
    LoadSave_HttpGet("http://host/", &Http_ProcessToString, nullptr, nullptr, 1000);
    m_transport.Release(1);
    auto* request = static_cast<HTTP_REQ_CONTEXT_WIN32*>(ReapUntilOneCompletes());
    ASSERT_NE(request, nullptr);
    // The key is needed only for the lookup and is freed before the assertion, which would leave
    // the function early and leak it.
    RValue key;
    Value_InitStringCopy(&key, "A");
    const CDS_MapEntry* entry = DsMap_Get(request->m_responseHeaders)->Find(&key);
    Value_Free(&key);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(Value_GetStringText(&entry->value), "1");
}

struct HeaderCase {
    const char* title;
    std::vector<std::pair<const char*, const char*>> entries;
    // Passed in as the length of the body; `expectedLength` is what Http_BuildHeaders leaves in
    // its place.
    int64_t bodyLength; // in and out
    int64_t expectedLength;
    const char* expectedText;
    bool expectedCookie;
};

TEST(HttpHeaders, AScriptsMapBecomesSafeHeaderLines)
{
    // Each case yields at most one line, so the expected text does not depend on the order in
    // which the map is walked. In the refusal case three of the four entries vanish and only "Ok:
    // 2" is left.
    const HeaderCase cases[] = {
        {"plain lines", {{"X-A", "1"}}, 10, 10, "X-A: 1\r\n", false},
        {"a smaller length in any case shortens the body and is left to the client", {{"content-length", "5"}}, 10, 5, "", false},
        {"a larger or negative length changes nothing", {{"Content-Length", "50"}, {"CONTENT-LENGTH", "-3"}}, 10, 10, "", false},
        {"line breaks and colons are refused", {{"X-A", "1\r\nEvil: yes"}, {"Bad\nName", "v"}, {"K:ey", "v"}, {"Ok", "2"}}, 0, 0, "Ok: 2\r\n", false},
        {"a cookie is noted", {{"cookie", "c=1"}}, 0, 0, "cookie: c=1\r\n", true},
    };
    for (const HeaderCase& c : cases) {
        const int32_t map = CreateDsMap(0);
        for (const auto& [key, value] : c.entries) DsMap_AddString(map, key, value);
        // A local copy, because the call may lower it, for example from 10 to 5.
        int64_t length = c.bodyLength;
        bool cookie = false;
        char* text = Http_BuildHeaders(map, &length, &cookie);
        EXPECT_STREQ(text, c.expectedText) << c.title;
        EXPECT_EQ(length, c.expectedLength) << c.title;
        EXPECT_EQ(cookie, c.expectedCookie) << c.title;
        // The text belongs to the caller and is released even when it is empty.
        MEM_FREE(text);
        DestroyDsMap(map, true);
    }
}

} // namespace
