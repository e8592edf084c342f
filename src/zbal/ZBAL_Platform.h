// The audio layer's view of the system: five tables the host hands over
// before start-up (allocator, files, log, mutexes, threads), the clock, the
// result codes with their last-message buffer, and the two owning handles
// every other component uses in place of the mutex and thread tables.
//
// The layer reaches the system through these tables only; a table given
// with one missing entry is refused whole, so an installed table is always
// complete.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// 0 success; 1 failed; 2 a part of the layer is missing; 3 a null argument
// or table entry; 4 not allowed now; 5 an index or handle names nothing;
// 6 no such sound instance; 7 out of range; 8 nothing pending (no message).
using ZBAL_Result = int32_t;
constexpr ZBAL_Result ZBAL_OK = 0;
constexpr ZBAL_Result ZBAL_FAILED = 1;
constexpr ZBAL_Result ZBAL_UNINITIALISED = 2;
constexpr ZBAL_Result ZBAL_NULL_ARGUMENT = 3;
constexpr ZBAL_Result ZBAL_INVALID_OPERATION = 4;
constexpr ZBAL_Result ZBAL_INVALID_INDEX = 5;
constexpr ZBAL_Result ZBAL_INVALID_INSTANCE = 6;
constexpr ZBAL_Result ZBAL_INVALID_VALUE = 7;
constexpr ZBAL_Result ZBAL_NOTHING_PENDING = 8;

struct ZBALAllocatorOps {
    void* (*Alloc)(size_t size);
    void* (*AllocAligned)(size_t alignment, size_t size);
    void (*Free)(void* pointer);
};

using ZBAL_FileOpenedFn = void (*)(void* file, void* user);
using ZBAL_FileFailedFn = void (*)(void* user);
struct ZBALFileOps {
    void (*Open)(const char* path, void* user, ZBAL_FileOpenedFn onOpened, ZBAL_FileFailedFn onFailed);
    int (*Close)(void* file);
    size_t (*Read)(void* destination, size_t size, size_t count, void* file);
    int (*Seek)(void* file, long offset, int origin);
    long (*Tell)(void* file);
};

struct ZBALLogOps {
    void (*Log)(int32_t level, const char* text);
};

struct ZBALMutexOps {
    void* (*Create)();
    void (*Destroy)(void* handle);
    void (*Lock)(void* handle);
    void (*Unlock)(void* handle);
};

using ZBAL_ThreadFn = void (*)(void* argument);
struct ZBALThreadOps {
    void (*Create)(void** outHandle, ZBAL_ThreadFn function, void* argument);
    void (*Join)(void* handle);
    void (*SleepMs)(int64_t milliseconds);
    uint8_t (*StopRequested)(void* handle);
};

// Each copies a complete record into the layer's own table, or installs the
// defaults for null. One null entry keeps the installed table and gives 3.
ZBAL_Result ZBAL_SetAllocatorOps(const ZBALAllocatorOps* ops);
ZBAL_Result ZBAL_SetFileOps(const ZBALFileOps* ops);
ZBAL_Result ZBAL_SetLogOps(const ZBALLogOps* ops);
ZBAL_Result ZBAL_SetMutexOps(const ZBALMutexOps* ops);
ZBAL_Result ZBAL_SetThreadOps(const ZBALThreadOps* ops);

// The installed tables, for the layer's own components.
const ZBALAllocatorOps& ZBAL_Allocator();
const ZBALFileOps& ZBAL_Files();
const ZBALThreadOps& ZBAL_Threads();

// Nanoseconds of the monotonic clock. A pointer so that tests can set the
// time every component (ramps, ticks, devices, workers, mixer) reads.
extern int64_t (*ZBAL_NowNs)();
int64_t ZBAL_SystemNowNs();

// Formats into the last-message buffer (1024 bytes, truncated) and returns
// the code; nothing is logged.
ZBAL_Result ZBAL_SetResult(ZBAL_Result code, const char* format, ...) __attribute__((format(printf, 2, 3)));
const char* ZBAL_GetLastMessage();
// Code 2 with the uninitialised text, and code 3 with the null text.
ZBAL_Result ZBAL_Uninitialised();
ZBAL_Result ZBAL_NullArgument();

// Formats into a 1024-byte buffer and hands it to the installed log, from
// any thread. Levels: 1 unsupported queries, 2 errors, 3 warnings and
// notes, 4 information, 5 verbose.
void ZBAL_Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The order the shared locks are taken in: a thread holding one takes only
// those of a later rank (or the same lock again). Checked where assertions
// are on; unranked locks are leaves the check ignores.
enum ZBALLockRank : int32_t {
    kLockUnranked = 0,
    kLockMixer = 1,
    kLockContext = 2,
    kLockQueue = 3,
    kLockPool = 4,
};

// A recursive lock from the mutex table; moving hands the lock over.
class ZBALMutex {
public:
    explicit ZBALMutex(ZBALLockRank rank = kLockUnranked);
    ~ZBALMutex();
    ZBALMutex(ZBALMutex&& other) noexcept;
    ZBALMutex& operator=(ZBALMutex&& other) noexcept;
    ZBALMutex(const ZBALMutex&) = delete;
    ZBALMutex& operator=(const ZBALMutex&) = delete;

    void Lock();
    void Unlock();
    // Lockable, so std::lock_guard and condition_variable_any take it.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool IsNull() const { return m_handle == nullptr; }

    static const ZBALMutexOps& ZBAL_MutexTable();

private:
    void* m_handle;
    ZBALLockRank m_rank;
};

// A thread from the thread table, joined (its stop flag raised) on Join or
// destruction. The handle is atomic because the thread itself polls it
// through its owner: until the start has published it the thread reads no
// stop request, which is what it should read.
class ZBALThread {
public:
    ZBALThread() : m_handle(nullptr) {}
    ZBALThread(ZBAL_ThreadFn function, void* argument) : m_handle(nullptr) { Start(function, argument); }
    ~ZBALThread() { Join(); }
    ZBALThread(const ZBALThread&) = delete;
    ZBALThread& operator=(const ZBALThread&) = delete;

    void Start(ZBAL_ThreadFn function, void* argument);
    void Join();
    void Swap(ZBALThread& other) noexcept;
    bool StopRequested() const;
    static void SleepMs(int64_t milliseconds) { ZBAL_Threads().SleepMs(milliseconds); }
    bool IsNull() const { return m_handle.load() == nullptr; }

private:
    std::atomic<void*> m_handle;
};
