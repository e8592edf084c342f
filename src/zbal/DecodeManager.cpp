/*
 * Runs the decoding of sounds that decode while they play, on four worker threads. The main thread
 * builds a task from an asset and an instance, hands it to the least loaded worker and later sends
 * it commands by instance id. About every 16 ms a worker takes in new tasks and messages, steps
 * each task from opening through decoding, and moves ended ones to a finished list for the main
 * thread to collect. Decoded data reaches the mixer through the buffer queue that a task shares
 * with its voice's source, and flags on that queue tell each side when the other is through.
 * CreateManager must come before InitManager, and ShutdownManager before DestroyManager.
 */
#include "zbal/DecodeManager.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioNoise.h"
#include "zbal/BufferQueue.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/ZBAL_Playback.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/Mixer.h"
#include "zbal/ZBAL_Main.h"
#include "zbal/ZBAL_Platform.h"

DecodeManager* g_DecodeManager = nullptr;

DecodeManager::DecodeManager() : debugTap(std::make_unique<DebugSignalBuffers>()) {}

// Defined here and not in the header, where the pool types are only declared: unique_ptr needs the
// complete type to delete what it holds.
DecodeManager::~DecodeManager() = default;

namespace {

// Carries the caller's arguments across an open that may complete later. It lives on the heap, and
// whichever callback runs deletes it, so an open must end in exactly one callback, called once.
struct OpenRequest {
    std::string name;
    void* stream;
    void* user;
    FileService::Completion completion;
};

// What callers of FileService hold as their opaque file pointer. Made on a successful open and
// deleted by Close, so it must not be used after that.
struct FileRecord {
    std::string name;
    void* handle;
};

void OnFileOpened(void* file, void* argument)
{
    auto* request = static_cast<OpenRequest*>(argument);
    auto* record = new FileRecord{request->name, file};
    request->completion(record, request->stream, request->user);
    delete request;
}

// A failed open still calls the completion, with a null file, so the stream learns of the failure.
// No record exists then and there is nothing to close.
void OnFileFailed(void* argument)
{
    auto* request = static_cast<OpenRequest*>(argument);
    request->completion(nullptr, request->stream, request->user);
    delete request;
}

// Takes the record, not the table's own handle, and reads through it without a check: Read, Seek
// and Tell need a file that opened and is not yet closed.
void* HandleOf(void* file) { return static_cast<FileRecord*>(file)->handle; }

} // namespace

void FileService::Open(const char* path, void* stream, void* user, Completion completion)
{
    ZBAL_Files().Open(path, new OpenRequest{path, stream, user, completion}, &OnFileOpened, &OnFileFailed);
}

// The record is freed whatever the table's close returns, so a close that reports an error can't
// be tried again with the same pointer.
int FileService::Close(void* file)
{
    auto* record = static_cast<FileRecord*>(file);
    const int result = ZBAL_Files().Close(record->handle);
    delete record;
    return result;
}

size_t FileService::Read(void* destination, size_t size, size_t count, void* file) { return ZBAL_Files().Read(destination, size, count, HandleOf(file)); }

int FileService::Seek(void* file, long offset, int origin) { return ZBAL_Files().Seek(HandleOf(file), offset, origin); }

long FileService::Tell(void* file) { return ZBAL_Files().Tell(HandleOf(file)); }

FileService* DecodeManager_Files() { return g_DecodeManager != nullptr ? g_DecodeManager->fileService.get() : nullptr; }

bool CreateManager()
{
    if (g_DecodeManager != nullptr) return false;
    g_DecodeManager = new DecodeManager;
    return true;
}

void InitManager()
{
    if (g_DecodeManager == nullptr) return;
    g_DecodeManager->bufferQueuePool = std::make_unique<BufferQueuePool>();
    g_DecodeManager->fileService = std::make_unique<FileService>();
    g_DecodeManager->decodePool = std::make_unique<DecodePool>();
    // Set last, when both pools and the file service exist.
    g_DecodeManager->state.store(2);
}

// The workers go first: a task's file stream closes its file through the
// service, and its queue belongs to the pool.
void ShutdownManager()
{
    if (g_DecodeManager == nullptr) return;
    // Returns only after the four threads are joined, so no worker is running when the service and
    // the queues go.
    g_DecodeManager->decodePool.reset();
    g_DecodeManager->fileService.reset();
    g_DecodeManager->bufferQueuePool.reset();
    g_DecodeManager->state.store(0);
}

// Expects ShutdownManager to have run. Members are destroyed in reverse order of declaration,
// which alone would free the file service before the workers that use it.
void DestroyManager()
{
    delete g_DecodeManager;
    g_DecodeManager = nullptr;
}

BufferQueue* AcquireBufferQueue()
{
    if (g_DecodeManager == nullptr || g_DecodeManager->bufferQueuePool == nullptr) return nullptr;
    return g_DecodeManager->bufferQueuePool->Acquire();
}

// Tasks dropped here never pass through a finished list, so CollectFinished does not report them.
// The old workers must be gone before the resize, since their tasks point at queues of the pool.
void SetMaxVoices(uint64_t count)
{
    if (g_DecodeManager == nullptr) return;
    g_DecodeManager->decodePool.reset();
    // One queue per voice up to 32, then 32 until half the count exceeds that: 20 voices ask for
    // 20 queues, 48 for 32, 128 for 64.
    if (g_DecodeManager->bufferQueuePool != nullptr) g_DecodeManager->bufferQueuePool->Resize(count >= 64 ? count / 2 : count <= 32 ? count : 32);
    g_DecodeManager->decodePool = std::make_unique<DecodePool>();
    g_DecodeManager->maxVoices = count;
}

// ---- tasks ------------------------------------------------------------------

DecodeTask::DecodeTask() = default;

DecodeTask::~DecodeTask() = default;

// Makes the loop switch only; the kind is fixed. The value is a union, so a command carries either
// the flag or the seconds, and ApplyCommand picks the member by kind.
DecodeCommand FlagCommand(bool flag)
{
    DecodeCommand command;
    command.kind = DecodeCommand::kLoop;
    command.flag = flag;
    return command;
}

DecodeCommand SecondsCommand(int32_t kind, double seconds)
{
    DecodeCommand command;
    command.kind = kind;
    command.seconds = seconds;
    return command;
}

DecodeCommand StopCommand()
{
    DecodeCommand command;
    command.kind = DecodeCommand::kStop;
    command.flag = true;
    return command;
}

namespace {

// An asset that is neither compressed nor streamed gets null. The task is still made, and StepTask
// fails it on its first step.
std::unique_ptr<CompressedAudioStream> MakeStream(const AudioAsset& asset)
{
    if (asset.compressed && !asset.streamed) return std::make_unique<VorbisMemoryStream>(asset.streamData, int64_t(asset.streamDataLength));
    if (asset.streamed && asset.compressed) return std::make_unique<VorbisFileStream>(asset.fileName);
    if (asset.streamed) return std::make_unique<WavFileStream>(asset.fileName);
    return nullptr;
}

} // namespace

std::unique_ptr<DecodeTask> MakeTask(const AudioAsset& asset, const AudioNoise& instance)
{
    auto task = std::make_unique<DecodeTask>();
    task->instanceId = int32_t(instance.instanceId);
    if (g_DecodeManager == nullptr) {
        task->state = DecodeTask::kFailed;
        return task;
    }
    task->bufferQueue = AcquireBufferQueue();
    if (task->bufferQueue != nullptr) task->bufferQueue->BindBuffersToAsset(asset.name.c_str());
    task->stream = MakeStream(asset);
    // An instance without a valid voice index still gets its task and queue, but no source is
    // attached to the queue.
    if (instance.voiceIndex >= 0 && instance.voiceIndex < ZBAL_VoiceSourceCount()) {
        zbalSourcePointer(ZBAL_VoiceSources()[instance.voiceIndex], AL_SOURCE_BUFFER_QUEUE, task->bufferQueue);
        ZBAL_CheckError("Setting source buffer queue");
    }
    // Queued now but applied in order by the first Pump after the stream has opened, before any
    // buffer is filled. The first data therefore already follows the loop points and the start
    // position.
    task->commands.push_back(FlagCommand(instance.loop));
    task->commands.push_back(SecondsCommand(DecodeCommand::kLoopStart, instance.loopStart));
    task->commands.push_back(SecondsCommand(DecodeCommand::kLoopEnd, instance.loopEnd));
    // An offset of exactly -1 means the instance set none and the asset's start applies. With an
    // asset start of 2.5, an offset of -1 seeks to 2.5, an offset of 4 seeks to 4, and an offset
    // of 0 seeks nowhere and plays from the beginning.
    if (instance.startOffset == -1.0f && asset.startPosition > 0.0f)
        task->commands.push_back(SecondsCommand(DecodeCommand::kSeek, asset.startPosition));
    else if (instance.startOffset > 0.0f)
        task->commands.push_back(SecondsCommand(DecodeCommand::kSeek, instance.startOffset));
    return task;
}

// Takes ownership in every case: with no pool running the task is simply destroyed.
void SubmitTask(std::unique_ptr<DecodeTask> task)
{
    if (g_DecodeManager == nullptr || g_DecodeManager->decodePool == nullptr) return;
    DecodePool& pool = *g_DecodeManager->decodePool;
    size_t best = 0;
    size_t fewest = SIZE_MAX;
    for (size_t i = 0; i < DecodePool::kWorkers; ++i) {
        // TaskCount takes the worker's lock itself, so no lock may be held here. A count can be
        // out of date by the time the task is added, which affects only the balance. Counts of 2,
        // 1, 1, 3 pick worker 1, as only a strictly smaller count replaces the best.
        const size_t count = pool.Worker(i).TaskCount();
        if (count < fewest) {
            fewest = count;
            best = i;
        }
    }
    DecodeWorker& worker = pool.Worker(best);
    std::lock_guard guard(worker.lock);
    worker.incoming.push_back(std::move(task));
}

namespace {

// The caller must hold the lock of the worker that owns the list.
bool HasTask(const DecodeTaskList& tasks, int32_t instanceId)
{
    return std::any_of(tasks.begin(), tasks.end(), [instanceId](const std::unique_ptr<DecodeTask>& task) { return task->instanceId == instanceId; });
}

} // namespace

void PostMessage(int32_t instanceId, DecodeCommand command)
{
    if (g_DecodeManager == nullptr || g_DecodeManager->decodePool == nullptr) return;
    for (size_t i = 0; i < DecodePool::kWorkers; ++i) {
        DecodeWorker& worker = g_DecodeManager->decodePool->Worker(i);
        std::lock_guard guard(worker.lock);
        // Incoming tasks count too: Step takes them in before it hands out messages, so a command
        // posted right after SubmitTask still finds its task.
        if (HasTask(worker.active, instanceId) || HasTask(worker.incoming, instanceId)) {
            worker.pendingMessages.emplace_back(instanceId, command);
            return;
        }
        if (HasTask(worker.finished, instanceId)) {
            ZBAL_Log(3, "Warning: Message for sound with id %d was rejected as it has finished and is waiting to deinitialise\n", instanceId);
            return;
        }
    }
    ZBAL_Log(2, "Error: Could not find decoding task for sound with id %d\n", instanceId);
}

DecodeTaskList CollectFinished()
{
    DecodeTaskList collected;
    if (g_DecodeManager == nullptr || g_DecodeManager->decodePool == nullptr) return collected;
    for (size_t i = 0; i < DecodePool::kWorkers; ++i) {
        DecodeWorker& worker = g_DecodeManager->decodePool->Worker(i);
        std::lock_guard guard(worker.lock);
        // Splicing moves the list nodes without copying or allocating, so the lock is held only
        // briefly.
        collected.splice(collected.end(), worker.finished);
    }
    return collected;
}

void HandleFailedDecodingTask()
{
    // The temporary list lives until the loop ends, then destroys its tasks, including those
    // skipped below because they finished normally.
    for (const std::unique_ptr<DecodeTask>& task : CollectFinished()) {
        if (task->state != DecodeTask::kFailed) continue;
        ZBAL_Log(2, "Error: %s", task->stream != nullptr ? task->stream->ErrorText().c_str() : "Stream was not created\n");
        AudioNoise* noise = Audio_FindNoise(uint32_t(task->instanceId));
        // The sound may already be gone; then there is no voice left to stop.
        if (noise == nullptr) continue;
        if (g_SoundEndQueue != nullptr) g_SoundEndQueue->NoteStopped(noise->voiceIndex);
        zbalSourceStop(noise->Source());
        ZBAL_CheckError("Stopping source");
        // Comes last because the voice index and the source are read from the noise above.
        Audio_ReleaseNoise(noise);
    }
}

// ---- workers ----------------------------------------------------------------

namespace {

void ApplyCommand(CompressedAudioStream& stream, const DecodeCommand& command)
{
    switch (command.kind) {
    case DecodeCommand::kLoop: stream.SetLooping(command.flag); break;
    case DecodeCommand::kLoopStart: stream.SetLoopStart(command.seconds); break;
    case DecodeCommand::kLoopEnd: stream.SetLoopEnd(command.seconds); break;
    case DecodeCommand::kSeek: stream.SeekSeconds(command.seconds); break;
    case DecodeCommand::kStop: stream.CloseStream(); break;
    default: break;
    }
}

// Also serves a task that never got a queue. The flag tells the mixer that no more data will come,
// so a source that runs dry stops and does not stay pending.
void FailTask(DecodeTask& task)
{
    if (task.bufferQueue != nullptr) task.bufferQueue->SetFlags(BufferQueue::kDecoderLetGo);
    task.state = DecodeTask::kFailed;
}

// Fills every free buffer of the queue while the stream stays ready.
void FillBuffers(DecodeTask& task)
{
    CompressedAudioStream& stream = *task.stream;
    BufferQueue& queue = *task.bufferQueue;
    // A stream can be ready again after it had ended, for instance through a seek; a flag left
    // from that end would stop the source at its next gap.
    queue.ClearEndOfData();
    while (StreamBuffer* buffer = queue.AcquireFreeBuffer()) {
        stream.DecodeInto(*buffer);
        if (stream.State() == CompressedAudioStream::kReady) {
            queue.ClearEndOfData();
            queue.SubmitBuffer(buffer);
        } else if (stream.State() == CompressedAudioStream::kEnded) {
            if (buffer->used > 0)
                queue.SubmitBuffer(buffer);
            else
                queue.ReturnBuffer(buffer);
            // Raised after the last data is submitted. The mixer stops a source that runs dry
            // while this flag is up, so raising it earlier could cut off the tail.
            queue.SetFlags(BufferQueue::kEndOfData);
            return;
        } else {
            queue.ReturnBuffer(buffer);
            return FailTask(task);
        }
    }
}

void Pump(DecodeTask& task)
{
    CompressedAudioStream& stream = *task.stream;
    // Stops early once a command closes the stream, and commands behind a stop are left unapplied.
    while (!task.commands.empty() && stream.IsOpen()) {
        ApplyCommand(stream, task.commands.front());
        task.commands.pop_front();
    }
    // The source's side has let go of the queue, so nobody will play further data. Closing here
    // lets the switch below finish the task in the same step if the stream reports closed at once.
    if (stream.IsOpen() && (task.bufferQueue->GetFlags() & BufferQueue::kSourceLetGo) != 0) stream.CloseStream();
    switch (stream.State()) {
    case CompressedAudioStream::kClosed:
        task.bufferQueue->SetFlags(BufferQueue::kDecoderLetGo);
        task.state = DecodeTask::kFinished;
        break;
    case CompressedAudioStream::kReady: FillBuffers(task); break;
    // The task stays in decoding: only a closed or failed stream ends it, so a later seek can
    // still reach a sound that has run out of data.
    case CompressedAudioStream::kEnded: task.bufferQueue->SetFlags(BufferQueue::kEndOfData); break;
    case CompressedAudioStream::kFailed: FailTask(task); break;
    default: break;
    }
}

// One task's part of a step. A task moves on as far as it can: a stream that
// opens at once is filled in the same step, so a sound does not wait two
// more periods for its first data.
void StepTask(DecodeTask& task)
{
    if (task.state == DecodeTask::kNew) {
        // Without a stream or a queue there is nothing to decode into.
        if (task.stream == nullptr || task.bufferQueue == nullptr) return FailTask(task);
        task.state = DecodeTask::kOpening;
        task.stream->OpenStream();
    }
    // Opening may take several steps, as a file can arrive later through its callback. The state
    // is looked at again each step, and commands sent meanwhile wait in the task.
    if (task.state == DecodeTask::kOpening) {
        if (task.stream->State() == CompressedAudioStream::kReady)
            task.state = DecodeTask::kDecoding;
        else if (task.stream->State() == CompressedAudioStream::kFailed)
            FailTask(task);
    }
    if (task.state == DecodeTask::kDecoding) Pump(task);
}

bool IsDone(const DecodeTask& task) { return task.state == DecodeTask::kFinished || task.state == DecodeTask::kFailed; }

void RunWorker(void* argument)
{
    auto* worker = static_cast<DecodeWorker*>(argument);
    DecodePool& pool = *worker->pool;
    while (!worker->thread.StopRequested() && !pool.Stopping()) {
        const int64_t start = ZBAL_NowNs();
        worker->stepStartNs.store(start);
        worker->Step();
        // Measured from the start of the step, not its end: a step of 5 ms is followed by a sleep
        // of 11 ms, and one of 20 ms by none. Lost periods are not made up.
        pool.WaitUntil(start + DecodePool::kStepPeriodNs);
    }
}

} // namespace

size_t DecodeWorker::TaskCount()
{
    std::lock_guard guard(lock);
    return active.size() + incoming.size();
}

void DecodeWorker::Step()
{
    {
        std::lock_guard guard(lock);
        active.splice(active.end(), incoming);
        for (auto& [instanceId, command] : pendingMessages) {
            // A task that has left the active list since the message was posted is not found, and
            // its message is dropped.
            const auto task = std::find_if(active.begin(), active.end(), [id = instanceId](const std::unique_ptr<DecodeTask>& t) { return t->instanceId == id; });
            if (task != active.end()) (*task)->commands.push_back(command);
        }
        pendingMessages.clear();
    }
    // The list's nodes stay where they are while the lock is not held: only
    // this worker adds to or takes from its active list.
    for (auto it = active.begin(); it != active.end();) {
        StepTask(**it);
        if (!IsDone(**it)) {
            ++it;
            continue;
        }
        // Stepping needs no lock, but moving a node does, because the main thread searches and
        // counts these lists.
        std::lock_guard guard(lock);
        // Taken before the splice: afterwards the iterator belongs to the finished list, and
        // advancing it would walk that list.
        const auto next = std::next(it);
        finished.splice(finished.end(), active, it);
        it = next;
    }
}

DecodePool::DecodePool()
{
    for (size_t i = 0; i < kWorkers; ++i) {
        m_workers.push_back(std::make_unique<DecodeWorker>());
        m_workers.back()->pool = this;
    }
    // Threads start in a second pass, when every worker has its pool pointer, which RunWorker
    // follows at once.
    for (const std::unique_ptr<DecodeWorker>& worker : m_workers) worker->thread.Start(&RunWorker, worker.get());
}

DecodePool::~DecodePool()
{
    {
        // Changing the flag under the lock keeps a worker from missing the wake-up between its
        // check of the flag and its wait. The tasks are destroyed with the worker list, after all
        // threads have joined.
        std::lock_guard guard(m_lock);
        m_stopping.store(true);
    }
    m_wake.notify_all();
    for (const std::unique_ptr<DecodeWorker>& worker : m_workers) worker->thread.Join();
}

// The deadline is on the layer's clock, which a test may hold still: the
// wait looks at it again at least every period, so a clock moved by hand is
// seen within one real period.
void DecodePool::WaitUntil(int64_t deadlineNs)
{
    std::unique_lock guard(m_lock);
    while (!m_stopping.load()) {
        const int64_t left = deadlineNs - ZBAL_NowNs();
        if (left <= 0) return;
        m_wake.wait_for(guard, std::chrono::nanoseconds(std::min(left, kStepPeriodNs)));
    }
}
