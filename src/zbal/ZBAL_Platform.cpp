/*
 * Holds the five host tables, each starting out as defaults built on the C and C++ libraries, and
 * routes memory, file, log, lock and thread work through them. A setter replaces a table whole or
 * leaves it alone. ZBALMutex and ZBALThread own the handles that a table's Create gives and pass
 * them back to whichever table is installed at that moment, so a table may change only while no
 * handle from it is alive. Ranked locks are also noted per thread, which lets builds with
 * assertions check the order they are taken in.
 */
#include "zbal/ZBAL_Platform.h"

#include <time.h>

#include <atomic>
#include <cassert>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// ---- defaults -------------------------------------------------------------

void* DefaultAlloc(size_t size) { return std::calloc(size, 1); }
// calloc's blocks are aligned for every scalar type, which is all the layer
// asks of an aligned block.
void* DefaultAllocAligned(size_t, size_t size) { return std::calloc(size, 1); }
void DefaultFree(void* pointer) { std::free(pointer); }

// Calls exactly one of the two callbacks, and does so before it returns.
void DefaultOpen(const char* path, void* user, ZBAL_FileOpenedFn onOpened, ZBAL_FileFailedFn onFailed)
{
    if (FILE* file = std::fopen(path, "rb"))
        onOpened(file, user);
    else
        onFailed(user);
}
int DefaultClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }
size_t DefaultRead(void* destination, size_t size, size_t count, void* file) { return std::fread(destination, size, count, static_cast<FILE*>(file)); }
int DefaultSeek(void* file, long offset, int origin) { return std::fseek(static_cast<FILE*>(file), offset, origin); }
long DefaultTell(void* file) { return std::ftell(static_cast<FILE*>(file)); }

void DefaultLog(int32_t, const char* text) { std::printf("%s", text); }

// Recursive, because a thread may take the same ZBALMutex again while it holds it.
void* DefaultMutexCreate() { return new std::recursive_mutex; }
void DefaultMutexDestroy(void* handle) { delete static_cast<std::recursive_mutex*>(handle); }
void DefaultMutexLock(void* handle) { static_cast<std::recursive_mutex*>(handle)->lock(); }
void DefaultMutexUnlock(void* handle) { static_cast<std::recursive_mutex*>(handle)->unlock(); }

// Lives on the heap behind the opaque handle: the flag must stay at one address while the thread
// polls it, until the join deletes the record.
struct DefaultThreadRecord {
    std::thread thread;
    std::atomic<uint8_t> stop{0};
};

void DefaultThreadCreate(void** outHandle, ZBAL_ThreadFn function, void* argument)
{
    auto* record = new DefaultThreadRecord;
    // However the thread fails to start, the record is freed and the caller gets a null handle and
    // one kind of exception.
    try {
        record->thread = std::thread(function, argument);
    } catch (...) {
        delete record;
        *outHandle = nullptr;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    *outHandle = record;
}

void DefaultThreadJoin(void* handle)
{
    auto* record = static_cast<DefaultThreadRecord*>(handle);
    if (record->thread.joinable()) {
        // The flag only asks: the join below lasts until the thread function returns of its own
        // accord.
        record->stop.exchange(1);
        // A thread cannot wait for itself. The throw leaves the record alive, since the running
        // thread can still poll it.
        if (record->thread.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        record->thread.join();
    }
    delete record;
}

// Absolute deadlines on the monotonic clock, so an interrupted sleep resumes
// towards the same end; one step covers at most ten days.
void DefaultSleepMs(int64_t milliseconds)
{
    constexpr int64_t kTenDaysMs = 10LL * 24 * 3600 * 1000;
    while (milliseconds > 0) {
        const int64_t step = milliseconds < kTenDaysMs ? milliseconds : kTenDaysMs;
        timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        // The carry goes into the seconds, since tv_nsec must stay below 1000000000. Sleeping 1500
        // ms from a tv_nsec of 700000000 gives ns 1200000000: tv_sec grows by 1 + 1 and tv_nsec
        // becomes 200000000.
        const int64_t ns = until.tv_nsec + (step % 1000) * 1000000;
        until.tv_sec += time_t(step / 1000 + ns / 1000000000);
        until.tv_nsec = long(ns % 1000000000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {}
        milliseconds -= step;
    }
}

uint8_t DefaultStopRequested(void* handle) { return static_cast<DefaultThreadRecord*>(handle)->stop.load(); }

constexpr ZBALAllocatorOps kDefaultAllocator = {&DefaultAlloc, &DefaultAllocAligned, &DefaultFree};
constexpr ZBALFileOps kDefaultFiles = {&DefaultOpen, &DefaultClose, &DefaultRead, &DefaultSeek, &DefaultTell};
constexpr ZBALLogOps kDefaultLog = {&DefaultLog};
constexpr ZBALMutexOps kDefaultMutexes = {&DefaultMutexCreate, &DefaultMutexDestroy, &DefaultMutexLock, &DefaultMutexUnlock};
constexpr ZBALThreadOps kDefaultThreads = {&DefaultThreadCreate, &DefaultThreadJoin, &DefaultSleepMs, &DefaultStopRequested};

// The tables are filled from constants before any constructor runs, so a ZBALMutex with static
// storage can already create its handle.
ZBALAllocatorOps s_allocator = kDefaultAllocator;
ZBALFileOps s_files = kDefaultFiles;
ZBALLogOps s_log = kDefaultLog;
ZBALMutexOps s_mutexes = kDefaultMutexes;
ZBALThreadOps s_threads = kDefaultThreads;

char s_lastMessage[1024];

// A table is taken only whole: every entry of the record must be set.
template <typename Table>
bool IsComplete(const Table& table)
{
    // Reads the record as a row of pointers; the allocator table gives three entries. This holds
    // only while a table consists of pointers alone, so a member of another type would break the
    // test.
    void* entries[sizeof(Table) / sizeof(void*)];
    std::memcpy(entries, &table, sizeof(Table));
    for (void* entry : entries)
        if (entry == nullptr) return false;
    return true;
}

// Nothing is written before the completeness test passes, so a refused table leaves the installed
// one working.
template <typename Table>
ZBAL_Result SetTable(Table& installed, const Table* given, const Table& defaults, const char* missingText)
{
    if (given == nullptr) {
        installed = defaults;
        return ZBAL_OK;
    }
    if (!IsComplete(*given)) return ZBAL_SetResult(ZBAL_NULL_ARGUMENT, "%s", missingText);
    installed = *given;
    return ZBAL_OK;
}

} // namespace

ZBAL_Result ZBAL_SetAllocatorOps(const ZBALAllocatorOps* ops) { return SetTable(s_allocator, ops, kDefaultAllocator, "Required allocator function was not supplied\n"); }
ZBAL_Result ZBAL_SetFileOps(const ZBALFileOps* ops) { return SetTable(s_files, ops, kDefaultFiles, "Required filesystem function was not supplied\n"); }
ZBAL_Result ZBAL_SetLogOps(const ZBALLogOps* ops) { return SetTable(s_log, ops, kDefaultLog, "Required logging function was not supplied\n"); }
ZBAL_Result ZBAL_SetMutexOps(const ZBALMutexOps* ops) { return SetTable(s_mutexes, ops, kDefaultMutexes, "Required mutex function was not supplied\n"); }
ZBAL_Result ZBAL_SetThreadOps(const ZBALThreadOps* ops) { return SetTable(s_threads, ops, kDefaultThreads, "Required thread function was not supplied\n"); }

const ZBALAllocatorOps& ZBAL_Allocator() { return s_allocator; }
const ZBALFileOps& ZBAL_Files() { return s_files; }
const ZBALThreadOps& ZBAL_Threads() { return s_threads; }
const ZBALMutexOps& ZBALMutex::ZBAL_MutexTable() { return s_mutexes; }

int64_t ZBAL_SystemNowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t (*ZBAL_NowNs)() = &ZBAL_SystemNowNs;

ZBAL_Result ZBAL_SetResult(ZBAL_Result code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // One buffer serves the whole layer: each call overwrites the last text, and
    // ZBAL_GetLastMessage returns a pointer into it.
    std::vsnprintf(s_lastMessage, sizeof s_lastMessage, format, args);
    va_end(args);
    return code;
}

const char* ZBAL_GetLastMessage() { return s_lastMessage; }

ZBAL_Result ZBAL_Uninitialised() { return ZBAL_SetResult(ZBAL_UNINITIALISED, "Audio engine is in an uninitialised state\n"); }

ZBAL_Result ZBAL_NullArgument() { return ZBAL_SetResult(ZBAL_NULL_ARGUMENT, "A given parameter was nullptr\n"); }

void ZBAL_Log(int32_t level, const char* format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_log.Log != nullptr) s_log.Log(level, text);
}

namespace {

// The ranked locks this thread holds, in the order it took them.
struct HeldLock {
    const void* mutex;
    ZBALLockRank rank;
};
thread_local std::vector<HeldLock> t_heldLocks;

void NoteLocked(const void* mutex, ZBALLockRank rank)
{
    if (rank == kLockUnranked) return;
    // The held rank must be strictly lower, so two different locks of one rank fail here. Taking
    // the same lock again passes only while no later rank is held: with ranks 1 and 3 held, taking
    // rank 1 again fails against the 3.
    for ([[maybe_unused]] const HeldLock& held : t_heldLocks) assert((held.mutex == mutex || held.rank < rank) && "audio locks taken out of order");
    t_heldLocks.push_back({mutex, rank});
}

void NoteUnlocked(const void* mutex, ZBALLockRank rank)
{
    if (rank == kLockUnranked) return;
    for (auto it = t_heldLocks.rbegin(); it != t_heldLocks.rend(); ++it) {
        if (it->mutex != mutex) continue;
        // The search runs from the newest entry, and a reverse iterator's base lies one element
        // further on. With A, B, B held and B released, next(it).base() points at the third entry,
        // which leaves A, B.
        t_heldLocks.erase(std::next(it).base());
        return;
    }
}

} // namespace

ZBALMutex::ZBALMutex(ZBALLockRank rank) : m_handle(s_mutexes.Create()), m_rank(rank) {}

void ZBALMutex::Lock()
{
    s_mutexes.Lock(m_handle);
    NoteLocked(this, m_rank);
}

void ZBALMutex::Unlock()
{
    NoteUnlocked(this, m_rank);
    s_mutexes.Unlock(m_handle);
}

ZBALMutex::~ZBALMutex()
{
    if (m_handle != nullptr) s_mutexes.Destroy(m_handle);
}

// The source is left with a null handle, so its destructor destroys nothing and the lock keeps a
// single owner.
ZBALMutex::ZBALMutex(ZBALMutex&& other) noexcept : m_handle(other.m_handle), m_rank(other.m_rank) { other.m_handle = nullptr; }

ZBALMutex& ZBALMutex::operator=(ZBALMutex&& other) noexcept
{
    if (this != &other) {
        if (m_handle != nullptr) s_mutexes.Destroy(m_handle);
        m_handle = other.m_handle;
        m_rank = other.m_rank;
        other.m_handle = nullptr;
    }
    return *this;
}

void ZBALThread::Start(ZBAL_ThreadFn function, void* argument)
{
    // An earlier thread is joined first, so one object never owns two. The handle is null from
    // then on and stays so if Create throws.
    Join();
    void* handle = nullptr;
    s_threads.Create(&handle, function, argument);
    m_handle.store(handle);
}

void ZBALThread::Join()
{
    void* handle = m_handle.load();
    if (handle == nullptr) return;
    // The thread polls its stop flag through this handle, so the handle
    // stays until the join returns.
    s_threads.Join(handle);
    m_handle.store(nullptr);
}

// The exchange gives the other object this handle and brings back its own, so each handle still
// has one owner afterwards.
void ZBALThread::Swap(ZBALThread& other) noexcept { m_handle.store(other.m_handle.exchange(m_handle.load())); }

bool ZBALThread::StopRequested() const
{
    void* handle = m_handle.load();
    return handle != nullptr && s_threads.StopRequested(handle) != 0;
}
