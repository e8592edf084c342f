/*
 * Runs the decode workers on their own threads while the tests drive the layer's clock, and checks
 * what comes out of each task's buffer queue. A test builds an instance, MakeTask turns it and the
 * asset into a DecodeTask, and SubmitTask hands that to a worker; the test then pops filled
 * buffers from the queue as a voice would. PostMessage reaches a running task by its instance id,
 * and finished tasks come back through CollectFinished or are used up by ZBAL_Tick. Since the
 * workers keep step with the layer's clock, a test that expects progress must move ClockNs on as
 * well as wait in real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioAsset.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioNoise.h"
#include "zbal/BufferQueue.h"
#include "zbal/CompressedAudioStream.h"
#include "zbal/DecodeManager.h"
#include "zbal/DecoderImages.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::ClockNs;
using zbaltest::LogLines;

// Sixteen milliseconds in nanoseconds, the unit ClockNs counts in. The first test below pins this
// as the exact spacing of a worker's steps, so a change of the worker's period has to be made here
// too.
constexpr int64_t kPeriodNs = 16000000;

// Polls (real time, up to ten seconds) until the condition holds; the
// workers run on their own threads.
template <typename Condition>
bool WaitFor(Condition done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look after the final sleep, so a condition that came true during it still counts.
    return done();
}

// The same, moving the layer's clock on by one worker period each time, so
// every worker steps again.
template <typename Condition>
bool StepWorkersUntil(Condition done)
{
    // At most 2000 rounds: the layer's clock moves on by up to 32 seconds, while at least four
    // seconds of real time pass before the wait gives up.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        ClockNs() += kPeriodNs;
        // The pause gives the worker threads real time to notice the new clock and finish a step
        // before the condition is read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Fixture with the layer up, its workers running and one short Ogg Vorbis sound held in memory.
// The tests change the asset's fields to choose another decoder or other data before they submit.
class Workers : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        OggClip clip;
        // Short enough for a single stream buffer: the tests expect 2205 frames of 4 bytes, 8820
        // bytes, from the first fill, with the end of the data reached at once.
        clip.frames = 2205;
        image = OggFile_Encode(clip);
        asset.name = "snd_test";
        asset.compressed = true;
        // The asset only points into image, so image must keep its storage for as long as a worker
        // may read from it.
        asset.streamData = image.data();
        asset.streamDataLength = uint32_t(image.size());
    }
    void TearDown() override
    {
        // The instances a test pushed sit in a list outside the fixture, so they are dropped here
        // and do not reach the next test.
        Audio_Voices().clear();
        ZbalTest::TearDown();
    }
    static std::unique_ptr<AudioNoise> Noise(uint32_t instanceId, int32_t voice)
    {
        auto noise = std::make_unique<AudioNoise>();
        noise->active = true;
        noise->instanceId = instanceId;
        noise->voiceIndex = voice;
        return noise;
    }
    // Submitted; its queue, which stays the test's to read.
    BufferQueue* Submit(uint32_t instanceId, int32_t voice)
    {
        // The instance is a temporary that is gone at the end of this statement; nothing after it
        // may go back to the instance.
        std::unique_ptr<DecodeTask> task = MakeTask(asset, *Noise(instanceId, voice));
        // Read before the move, which leaves task null. The queue belongs to the pool and not to
        // the task, so the pointer can still be read once the task has ended.
        BufferQueue* queue = task->bufferQueue;
        SubmitTask(std::move(task));
        return queue;
    }
    std::vector<size_t> Loads()
    {
        std::vector<size_t> loads;
        // Asks the manager for its pool on each call, so the counts are those of the present
        // workers even after SetMaxVoices has restarted them. Entry i is worker i.
        for (size_t i = 0; i < DecodePool::kWorkers; ++i) loads.push_back(g_DecodeManager->decodePool->Worker(i).TaskCount());
        return loads;
    }
    bool Logged(const std::pair<int32_t, std::string>& line)
    {
        // Searches the whole log and not just its last line, as other lines may follow the one
        // looked for. A line matches on its level and its full text, line break included.
        for (const auto& kept : LogLines())
            if (kept == line) return true;
        return false;
    }

    std::vector<uint8_t> image;
    AudioAsset asset;
};

// The period is measured on the layer's clock from the start of one step:
// a clock one nanosecond short of it steps nothing, the clock at it steps.
TEST_F(Workers, AWorkerStepsAgainSixteenMillisecondsAfterItsLastStepStarted)
{
    DecodePool& pool = *g_DecodeManager->decodePool;
    const int64_t start = ClockNs();
    // Each worker's first step has to be over before the task is submitted. Otherwise that step
    // could take the task in, and the check that nothing is decoded before the period is up would
    // fail.
    ASSERT_TRUE(WaitFor([&] {
        for (size_t i = 0; i < DecodePool::kWorkers; ++i)
            if (pool.Worker(i).stepStartNs.load() != start) return false;
        return true;
    })) << "each worker steps once as it starts";
    // With no tasks anywhere the first worker is chosen, which is why the checks below look at
    // Worker(0).
    BufferQueue* queue = Submit(400001, 0);
    ClockNs() = start + kPeriodNs - 1;
    // That a step does not happen cannot be waited for, so the workers simply get 60 ms of real
    // time in which a step taken too early would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(pool.Worker(0).stepStartNs.load(), start);
    EXPECT_EQ(queue->PopQueued(), nullptr) << "not taken in yet";
    ClockNs() = start + kPeriodNs;
    ASSERT_TRUE(WaitFor([&] { return pool.Worker(0).stepStartNs.load() == start + kPeriodNs; }));
    StreamBuffer* filled = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (filled = queue->PopQueued()) != nullptr; }));
    EXPECT_EQ(filled->used, 2205u * 4) << "opened and filled in the same step";
    // Compared whole and not masked: the end of the data is reached, and neither side has let go
    // of the queue yet.
    EXPECT_EQ(queue->GetFlags(), BufferQueue::kEndOfData);
}

// Loads count active and incoming tasks: a stopped task leaves its worker
// the least loaded, and among equals the first worker wins.
TEST_F(Workers, ATaskGoesToTheLeastLoadedWorkerTheFirstAmongEquals)
{
    // Ids 400001 to 400004 go to voices 0 to 3. Each submitted task counts at once, so the next
    // one finds that worker busier and moves on to the one after it.
    for (uint32_t id = 400001; id <= 400004; ++id) Submit(id, int32_t(id - 400001));
    EXPECT_EQ(Loads(), (std::vector<size_t>{1, 1, 1, 1}));
    // A command left at its defaults stops the task. 400002 was the second one submitted, so it is
    // the count of worker 1 that drops to 0.
    PostMessage(400002, DecodeCommand{});
    ASSERT_TRUE(StepWorkersUntil([&] { return Loads()[1] == 0; }));
    // The loads are now 1, 0, 1, 1 and worker 1 takes this task. That makes all four equal again,
    // so the one after it goes to worker 0.
    Submit(400005, 4);
    EXPECT_EQ(Loads(), (std::vector<size_t>{1, 1, 1, 1}));
    Submit(400006, 5);
    EXPECT_EQ(Loads(), (std::vector<size_t>{2, 1, 1, 1}));

    // The stopped task waits in its worker's finished list for the tick.
    PostMessage(400002, DecodeCommand{});
    EXPECT_EQ(LogLines().back(), std::make_pair(3, std::string("Warning: Message for sound with id 400002 was rejected as it has finished and is waiting to deinitialise\n")));
    // Collecting hands the tasks over to the caller. From here on the manager no longer knows the
    // id, so the same message that drew a warning above now draws an error.
    DecodeTaskList finished = CollectFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front()->instanceId, 400002);
    EXPECT_EQ(finished.front()->state, DecodeTask::kFinished);
    // Masked, since only the decoder's side is of interest here; the voice's side of the queue may
    // stand either way.
    EXPECT_EQ(finished.front()->bufferQueue->GetFlags() & BufferQueue::kDecoderLetGo, BufferQueue::kDecoderLetGo);
    PostMessage(400002, DecodeCommand{});
    EXPECT_EQ(LogLines().back(), std::make_pair(2, std::string("Error: Could not find decoding task for sound with id 400002\n")));
}

// A stream that ended keeps its task; a seek back makes it ready again and
// its queue fills from the new place.
TEST_F(Workers, ASeekRevivesAStreamThatEnded)
{
    BufferQueue* queue = Submit(400001, 0);
    StreamBuffer* first = nullptr;
    ASSERT_TRUE(StepWorkersUntil([&] { return (first = queue->PopQueued()) != nullptr; }));
    // The seek must not be posted before the end is reached, or it would only move a stream that
    // is still running.
    ASSERT_TRUE(StepWorkersUntil([&] { return queue->GetFlags() == BufferQueue::kEndOfData; }));
    DecodeCommand seek;
    seek.kind = DecodeCommand::kSeek;
    // At 44100 frames a second 0.025 seconds is 1102.5 frames, which lands on frame 1102. That
    // leaves 1103 of the 2205 frames, 4412 bytes, for the buffer filled after the seek.
    seek.seconds = 0.025;
    PostMessage(400001, seek);
    StreamBuffer* again = nullptr;
    ASSERT_TRUE(StepWorkersUntil([&] { return (again = queue->PopQueued()) != nullptr; }));
    // Asserted, as the next line reads the first marker; it gives the stream frame at which the
    // buffer's data begins.
    ASSERT_FALSE(again->markers.empty());
    EXPECT_EQ(again->markers[0].streamFrame, 1102);
    EXPECT_EQ(again->used, (2205u - 1102) * 4);
    EXPECT_EQ(Loads()[0], 1u);
}

// The usual end of a task: its voice stops and lets go of the queue, the
// worker closes the stream, and the queue, let go on both sides, is back
// in the pool for the next sound.
TEST_F(Workers, AStoppedVoiceEndsItsTaskAndFreesItsQueue)
{
    const uint32_t source = ZBAL_VoiceSources()[0];
    // The voice is made a streaming one before the task is built, because MakeTask attaches the
    // task's queue to the source of the instance's voice.
    zbalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    BufferQueue* queue = Submit(400001, 0);
    zbalSourcePlay(source);
    ASSERT_TRUE(StepWorkersUntil([&] { return (queue->GetFlags() & BufferQueue::kEndOfData) != 0; }));
    zbalSourceStop(source);
    DecodeTaskList finished;
    ASSERT_TRUE(StepWorkersUntil([&] {
        // Each CollectFinished empties the manager's list, so what it returns is gathered here.
        // This also keeps the task alive for the checks on its state and its stream.
        finished.splice(finished.end(), CollectFinished());
        return !finished.empty();
    }));
    EXPECT_EQ(finished.front()->state, DecodeTask::kFinished);
    EXPECT_EQ(finished.front()->stream->State(), CompressedAudioStream::kClosed);
    // No flag is left, not even the end of data seen above: once both sides have let go the queue
    // is reset as a whole.
    EXPECT_EQ(queue->GetFlags(), 0);
    EXPECT_NE(queue->AcquireFreeBuffer(), nullptr) << "reset, both buffers free";
}

// Streamed sounds read their files on the worker, through the file
// service: Ogg Vorbis decoded, WAV as its samples stand.
TEST_F(Workers, StreamedSoundsDecodeFromTheirFilesOnTheWorkers)
{
    // 4000 bytes are 2000 frames of 16-bit mono. The voice is to get the same 4000 bytes, neither
    // resampled nor widened.
    const std::vector<uint8_t> samples = zbaltest::CountingBytes(4000);
    struct Case {
        bool compressed;
        std::vector<uint8_t> file;
        const char* suffix;
        uint64_t bytes;
    };
    const Case cases[] = {
        {true, image, ".ogg", 2205u * 4},
        {false, zbaltest::WavImage(zbaltest::Pcm(1, 22050, 16), samples), ".wav", 4000},
    };
    // The first case's task is still with its worker when the second is submitted, so each case
    // needs an id of its own.
    uint32_t id = 400001;
    for (const Case& c : cases) {
        asset.streamed = true;
        asset.compressed = c.compressed;
        // Written before the task is submitted, as the worker opens the file by this name on its
        // own thread.
        asset.fileName = zbaltest::WriteTestFile(c.suffix, c.file);
        BufferQueue* queue = Submit(id++, 0);
        StreamBuffer* filled = nullptr;
        ASSERT_TRUE(StepWorkersUntil([&] { return (filled = queue->PopQueued()) != nullptr; })) << c.suffix;
        EXPECT_EQ(filled->used, c.bytes) << c.suffix;
        // Ogg Vorbis is lossy, so for that case only the length is checked; the WAV bytes must
        // come back exactly.
        if (!c.compressed) {
            EXPECT_EQ(std::vector<uint8_t>(filled->data, filled->data + filled->used), samples);
        }
    }
}

// The first commands carry the instance's loop settings, then its start:
// its own offset, or the asset's default when it names none.
TEST_F(Workers, ANewTaskCarriesTheInstancesLoopAndStartAndFeedsItsVoice)
{
    struct Case {
        float offset;
        float assetStart;
        double seek;
    };
    // An offset below zero names none, so the asset's 0.25 is used. An offset of 0.0 does count as
    // named and wins over the asset's 0.25, so the sound starts at the top. A start at zero needs
    // no seek, which the last column marks with -1.
    const Case cases[] = {{-1.0f, 0.25f, 0.25}, {-1.0f, 0.0f, -1.0}, {0.75f, 0.25f, 0.75}, {0.0f, 0.25f, -1.0}};
    for (const Case& c : cases) {
        std::unique_ptr<AudioNoise> noise = Noise(400001, 3);
        noise->loop = true;
        noise->loopStart = 0.5;
        noise->loopEnd = 1.5;
        noise->startOffset = c.offset;
        asset.startPosition = c.assetStart;
        std::unique_ptr<DecodeTask> task = MakeTask(asset, *noise);
        EXPECT_EQ(task->instanceId, 400001);
        EXPECT_EQ(task->state, DecodeTask::kNew);
        // Three loop commands always come first and a seek may follow. Asserted, because the
        // checks below index into the list.
        ASSERT_EQ(task->commands.size(), c.seek < 0 ? 3u : 4u) << c.offset;
        EXPECT_EQ(task->commands[0].kind, DecodeCommand::kLoop);
        EXPECT_TRUE(task->commands[0].flag);
        EXPECT_EQ(task->commands[1].kind, DecodeCommand::kLoopStart);
        EXPECT_EQ(task->commands[1].seconds, 0.5);
        EXPECT_EQ(task->commands[2].kind, DecodeCommand::kLoopEnd);
        EXPECT_EQ(task->commands[2].seconds, 1.5);
        if (c.seek >= 0) {
            EXPECT_EQ(task->commands[3].kind, DecodeCommand::kSeek);
            EXPECT_EQ(task->commands[3].seconds, c.seek);
        }
        ALsource* source = AL_FindSource(AudioContext::GetCurrent(), ZBAL_VoiceSources()[3]);
        EXPECT_EQ(source->bufferQueue, task->bufferQueue);
        // The task is never submitted, so no worker or voice will let go of its queue. Setting
        // both flags by hand gives it back to the pool before the next case.
        task->bufferQueue->SetFlags(BufferQueue::kDecoderLetGo | BufferQueue::kSourceLetGo);
    }
    // Pins the size of a command; a field that makes it larger fails here.
    EXPECT_EQ(sizeof(DecodeCommand), 16u);
}

TEST_F(Workers, TheAssetsKindChoosesItsDecoder)
{
    struct Case {
        bool streamed;
        bool compressed;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        bool (*isKind)(const CompressedAudioStream*);
    };
    const Case cases[] = {
        {false, true, [](const CompressedAudioStream* s) { return dynamic_cast<const VorbisMemoryStream*>(s) != nullptr; }},
        {true, true, [](const CompressedAudioStream* s) { return dynamic_cast<const VorbisFileStream*>(s) != nullptr; }},
        {true, false, [](const CompressedAudioStream* s) { return dynamic_cast<const WavFileStream*>(s) != nullptr; }},
        {false, false, [](const CompressedAudioStream* s) { return s == nullptr; }},
    };
    for (const Case& c : cases) {
        asset.streamed = c.streamed;
        asset.compressed = c.compressed;
        // No such file is written: building the task only chooses the kind of stream, and reading
        // is left to the worker.
        asset.fileName = "snd_test.ogg";
        std::unique_ptr<DecodeTask> task = MakeTask(asset, *Noise(400001, 0));
        // On a failure the two flags are printed side by side, so 10 is the streamed, uncompressed
        // case.
        EXPECT_TRUE(c.isKind(task->stream.get())) << c.streamed << c.compressed;
        task->bufferQueue->SetFlags(BufferQueue::kDecoderLetGo | BufferQueue::kSourceLetGo);
    }
}

// The tick after a task failed logs the stream's text and stops the first
// live instance with its id: a fading one is passed over, a later one kept.
TEST_F(Workers, AFailedTaskIsLoggedByTheNextTickWhichStopsItsSound)
{
    // Must outlive the worker's reading, as the asset only points at it. Five hundred equal bytes
    // hold no Ogg page, so opening the stream fails on the worker.
    const std::vector<uint8_t> notOgg(500, 0x42);
    asset.streamData = notOgg.data();
    asset.streamDataLength = uint32_t(notOgg.size());
    // Three instances share one id on voices 0 to 2, so the tick has to choose between them.
    for (int32_t voice = 0; voice < 3; ++voice) {
        Audio_Voices().push_back(Noise(400007, voice));
        zbalSourcei(ZBAL_VoiceSources()[voice], AL_SOURCE_TYPE, int32_t(AL_STREAMING));
        zbalSourcePlay(ZBAL_VoiceSources()[voice]);
    }
    // Marks the first as fading out, which makes the second, on voice 1, the first one that may be
    // stopped.
    Audio_Voices()[0]->stopping = true;
    BufferQueue* queue = Submit(400007, 1);
    const auto line = std::make_pair(2, std::string("Error: Bitstream/page/packet is not Vorbis data.\n"));
    // The tick runs inside the wait because both halves are needed: a worker step to fail the
    // task, then a tick to collect it and log its text.
    ASSERT_TRUE(StepWorkersUntil([&] {
        ZBAL_Tick();
        return Logged(line);
    }));
    auto state = [](int32_t voice) {
        int32_t value = 0;
        zbalGetSourcei(ZBAL_VoiceSources()[voice], AL_SOURCE_STATE, &value);
        return uint32_t(value);
    };
    EXPECT_TRUE(Audio_Voices()[0]->active) << "fading: not the one";
    EXPECT_FALSE(Audio_Voices()[1]->active);
    EXPECT_EQ(state(1), AL_STOPPED);
    EXPECT_TRUE(Audio_Voices()[2]->active);
    EXPECT_EQ(state(2), AL_PENDING);
    EXPECT_EQ(queue->GetFlags(), 0) << "the decoder let go, then the stopped source: back in the pool, reset";
    EXPECT_EQ(AL_FindSource(AudioContext::GetCurrent(), ZBAL_VoiceSources()[1])->bufferQueue, nullptr);
    EXPECT_EQ(Loads(), (std::vector<size_t>{0, 0, 0, 0}));

    // A task that has no stream to decode fails the same way.
    asset.compressed = false;
    Submit(400008, 2);
    ASSERT_TRUE(StepWorkersUntil([&] {
        ZBAL_Tick();
        return Logged({2, "Error: Stream was not created\n"});
    }));
    EXPECT_TRUE(CollectFinished().empty()) << "the tick destroyed what it collected";
}

TEST_F(Workers, AVoiceCountChangeRestartsTheWorkersWithoutTheirTasksAndSizesTheQueuePool)
{
    Submit(400001, 0);
    struct Case {
        uint64_t voices;
        size_t queues;
    };
    // The pool has half as many queues as voices, but not fewer than 32 unless there are fewer
    // voices than that: 200 gives 100, 48 would give 24 and is raised to 32, and 16 voices get 16
    // queues.
    const Case cases[] = {{200, 100}, {64, 32}, {48, 32}, {32, 32}, {16, 16}};
    for (const Case& c : cases) {
        SetMaxVoices(c.voices);
        EXPECT_EQ(g_DecodeManager->maxVoices, c.voices);
        EXPECT_EQ(g_DecodeManager->bufferQueuePool->Size(), c.queues) << c.voices;
        // The task submitted above is gone after the first change already, as new workers start
        // with no tasks.
        EXPECT_EQ(Loads(), (std::vector<size_t>{0, 0, 0, 0}));
    }
    BufferQueue* queue = Submit(400002, 0);
    StreamBuffer* filled = nullptr;
    ASSERT_TRUE(StepWorkersUntil([&] { return (filled = queue->PopQueued()) != nullptr; })) << "the new workers run";
}

using NoManager = zbaltest::ZbalTest;

// This fixture does not call ZBAL_Init, so there is no manager to take a queue from. MakeTask
// still returns a task, and it carries the instance's id so that the failure can be traced to its
// sound.
TEST_F(NoManager, ATaskIsFailedFromTheStart)
{
    AudioAsset asset;
    asset.compressed = true;
    AudioNoise noise;
    noise.instanceId = 400001;
    std::unique_ptr<DecodeTask> task = MakeTask(asset, noise);
    EXPECT_EQ(task->state, DecodeTask::kFailed);
    EXPECT_EQ(task->stream, nullptr);
    EXPECT_EQ(task->bufferQueue, nullptr);
    EXPECT_EQ(task->instanceId, 400001);
}

} // namespace
