/*
 * Checks sources and buffers through the public zbal calls, looking into the layer's own records
 * where no call reports the value. The tests run the mix pass by hand: a play leaves a source
 * pending, and a BufferNewData on its record starts it once data is there, so the usual order is
 * attach, play, BufferNewData, then look. Positions and gains that mixing would move are written
 * straight into the record. Errors are read with zbalGetError, which also clears them, so each
 * check speaks for the calls since the last one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/BufferQueue.h"
#include "zbal/DecodeManager.h"
#include "zbal/ZbalFixture.h"

namespace {

// Gives each test an initialized layer, one voice source with nothing attached and one filled
// buffer. Attaching is left to the tests, since several need a source without data.
class Sources : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        context = AudioContext::GetCurrent();
        source = ZBAL_VoiceSources()[0];
        zbalGenBuffers(1, &buffer);
        // The size is in bytes: 4800 mono frames of 2 bytes are 9600, which is 0.1 s at 48000 Hz.
        // The loop point test counts on that length.
        zbalBufferData(buffer, AL_FORMAT_MONO16, samples.data(), uint32_t(samples.size() * 2), 48000);
        ASSERT_EQ(zbalGetError(), AL_NO_ERROR);
    }
    int32_t State(uint32_t id)
    {
        int32_t state = 0;
        zbalGetSourcei(id, AL_SOURCE_STATE, &state);
        return state;
    }
    ALsource* Record(uint32_t id) { return AL_FindSource(context, id); }

    std::vector<int16_t> samples = std::vector<int16_t>(4800, 100);
    AudioContext* context = nullptr;
    uint32_t source = 0;
    uint32_t buffer = 0;
};

// A play waits for data: it plays only after the mix pass found a buffer.
TEST_F(Sources, APlayIsPendingUntilTheMixPassFindsItsBuffer)
{
    zbalSourcePlay(source);
    EXPECT_EQ(State(source), int32_t(AL_PENDING));
    BufferNewData(Record(source));
    EXPECT_EQ(State(source), int32_t(AL_PENDING)) << "no buffer yet";
    EXPECT_EQ(context->playing.count(Record(source)), 0u);
    zbalSourcePause(source);
    zbalSourcePlay(source);
    // Stopped before the buffer goes on, because a source that plays refuses AL_BUFFER.
    zbalSourceStop(source);
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);
    zbalSourcePause(source);
    zbalSourcePlay(source);
    BufferNewData(Record(source));
    EXPECT_EQ(State(source), int32_t(AL_PLAYING)) << "a pause and play while pending leaves it playing";
    EXPECT_EQ(context->playing.count(Record(source)), 1u);
}

TEST_F(Sources, AFadeCannotBeTurnedUpAndAPlayingSourceKeepsItsBuffer)
{
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);
    BufferNewData(Record(source));
    zbalSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(zbalGetError(), AL_INVALID_VALUE) << "AL_BUFFER on a playing source";
    bool stoppedAtOnce = true;
    zbalSourceFadeStop(source, &stoppedAtOnce);
    EXPECT_FALSE(stoppedAtOnce);
    EXPECT_EQ(State(source), int32_t(AL_STOPPING));
    // The gain call succeeds but leaves the target at 0; otherwise a game that sets volumes every
    // frame would undo the fade and the source would never fall silent.
    zbalSourcef(source, AL_GAIN, 0.8f);
    EXPECT_EQ(Record(source)->targetGain, 0.0f);
    EXPECT_EQ(zbalGetError(), AL_NO_ERROR) << "ignored, not refused";
    // A source already silent stops at once.
    const uint32_t other = ZBAL_VoiceSources()[1];
    zbalSourcei(other, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(other);
    BufferNewData(Record(other));
    // Written by hand, as no mixing brings the gain down here. The fade stop goes by the gain now
    // in effect: at 0 there is nothing to fade, so the source skips AL_STOPPING.
    Record(other)->currentGain = 0.0f;
    zbalSourceFadeStop(other, &stoppedAtOnce);
    EXPECT_TRUE(stoppedAtOnce);
    EXPECT_EQ(State(other), int32_t(AL_STOPPED));
}

struct FillCase {
    int32_t format;
    uint32_t size;
    int32_t error;
};

TEST_F(Sources, AFillMustBeWholeFramesOfAnAcceptedFormat)
{
    // A stereo 16-bit frame takes 4 bytes, so 6 bytes are one and a half frames and 8 are two; a
    // stereo double frame takes 16. Zero bytes are refused too, though they split no frame.
    const FillCase cases[] = {
        {AL_FORMAT_STEREO16, 6, AL_INVALID_VALUE}, {AL_FORMAT_STEREO16, 8, AL_NO_ERROR}, {AL_FORMAT_MONO8, 0, AL_INVALID_VALUE},
        {0x1205, 8, AL_INVALID_ENUM},              {AL_FORMAT_STEREO_DOUBLE_EXT, 16, AL_NO_ERROR},
    };
    for (const FillCase& c : cases) {
        zbalBufferData(buffer, c.format, samples.data(), c.size, 44100);
        EXPECT_EQ(zbalGetError(), c.error) << std::hex << c.format << " " << std::dec << c.size;
    }
    // An unknown buffer gives AL_INVALID_VALUE here, while an unknown source gives
    // AL_INVALID_NAME.
    zbalBufferData(9999, AL_FORMAT_MONO16, samples.data(), 2, 44100);
    EXPECT_EQ(zbalGetError(), AL_INVALID_VALUE) << "no such buffer";
}

TEST_F(Sources, LoopPointsStayInsideTheBufferWithTheStartBeforeTheEnd)
{
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    // Loop points are set through the source in seconds but kept on the buffer's record in frames:
    // 0.05 s * 48000 = 2400.
    ALbuffer* record = AL_FindBuffer(context, buffer);
    ASSERT_EQ(record->length, 4800u);
    zbalSourceLoopEnd(source, 0.0);
    EXPECT_EQ(record->loopEnd, 4800u) << "0 s is the length";
    zbalSourceLoopEnd(source, 0.05);
    EXPECT_EQ(record->loopEnd, 2400u);
    // 0.08 s is frame 3840, past the end at 2400, so the start is held at 2399 and the loop keeps
    // at least one frame.
    zbalSourceLoopStart(source, 0.08);
    EXPECT_EQ(record->loopStart, 2399u) << "held at the end less one";
    // 0.01 s is frame 480, before the start at 2399, so the end stays one past the start.
    zbalSourcef(source, AL_LOOP_END, 0.01f);
    EXPECT_EQ(record->loopEnd, 2400u) << "never before the start";
}

TEST_F(Sources, ParametersOutsideTheirRangesAreRefused)
{
    struct Case {
        int32_t parameter;
        float value;
        int32_t error;
    };
    // NAN needs a case of its own: it compares false with everything, so a check that only asks
    // for "too low" or "too high" would let it in. AL_POSITION is refused by name, whatever its
    // value.
    const Case cases[] = {
        {AL_PITCH, -0.5f, AL_INVALID_VALUE}, {AL_MIN_GAIN, 1.5f, AL_INVALID_VALUE}, {AL_CONE_INNER_ANGLE, 400.0f, AL_INVALID_VALUE},
        {AL_GAIN, NAN, AL_INVALID_VALUE},     {AL_PITCH, 2.0f, AL_NO_ERROR},        {AL_POSITION, 1.0f, AL_INVALID_ENUM},
    };
    for (const Case& c : cases) {
        zbalSourcef(source, c.parameter, c.value);
        EXPECT_EQ(zbalGetError(), c.error) << std::hex << c.parameter;
    }
    float pitch = 0.0f;
    zbalGetSourcef(source, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 2.0f);
    zbalGetSourcef(4242, AL_PITCH, &pitch);
    EXPECT_EQ(zbalGetError(), AL_INVALID_NAME);
    int32_t parent = 0;
    zbalGetSourcei(source, AL_SOURCE_PARENT, &parent);
    EXPECT_EQ(parent, -1);
}

// Deleting resets nothing: the next generated source takes the freed id with the old pitch. Code
// that generates a source must set every parameter it relies on.
TEST_F(Sources, ADeletedSourceComesBackWithItsIdAndParameters)
{
    uint32_t id = 0;
    zbalGenSources(1, &id);
    EXPECT_EQ(id, 129u);
    zbalSourcef(id, AL_PITCH, 1.5f);
    zbalDeleteSources(1, &id);
    uint32_t again = 0;
    zbalGenSources(1, &again);
    EXPECT_EQ(again, 129u);
    float pitch = 0.0f;
    zbalGetSourcef(again, AL_PITCH, &pitch);
    EXPECT_EQ(pitch, 1.5f);
    zbalDeleteSources(1, &again);
}

// One starving member holds the group back; both start in the mix pass in
// which the last one has data.
TEST_F(Sources, ASyncGroupStartsWhenEveryMemberHasData)
{
    const uint32_t parent = ZBAL_VoiceSources()[2];
    const uint32_t child = ZBAL_VoiceSources()[3];
    zbalSourcei(child, AL_SOURCE_PARENT, int32_t(parent));
    zbalSourcei(parent, AL_BUFFER, int32_t(buffer));
    const uint32_t both[] = {parent, child};
    zbalSourcePlayv(2, both);
    BufferNewData(Record(parent));
    BufferNewData(Record(child));
    EXPECT_EQ(State(parent), int32_t(AL_PENDING));
    EXPECT_EQ(State(child), int32_t(AL_PENDING));
    zbalSourceQueueBuffers(child, 1, &buffer);
    // Only the child's pass runs here, yet the parent starts as well: the last member to find data
    // starts the whole group.
    BufferNewData(Record(child));
    EXPECT_EQ(State(parent), int32_t(AL_PLAYING));
    EXPECT_EQ(State(child), int32_t(AL_PLAYING));
    int32_t linked = 0;
    zbalGetSourcei(child, AL_SOURCE_PARENT, &linked);
    EXPECT_EQ(linked, int32_t(parent));
    zbalSourceStop(parent);
    zbalGetSourcei(child, AL_SOURCE_PARENT, &linked);
    EXPECT_EQ(linked, -1) << "a stop breaks the group";
}

// A streamed source takes its data from its queue as the mixer asks, and
// stops when the decoder has let go with nothing left.
TEST_F(Sources, AStreamedSourceTakesQueuedDataAndStopsWhenTheStreamEnds)
{
    BufferQueue* queue = AcquireBufferQueue();
    ASSERT_NE(queue, nullptr);
    zbalSourcei(source, AL_SOURCE_TYPE, int32_t(AL_STREAMING));
    zbalSourcePointer(source, AL_SOURCE_BUFFER_QUEUE, queue);
    zbalSourcei(source, AL_BUFFER_NOTIFICATIONS, 1);
    zbalSourcePlay(source);
    StreamBuffer* filled = queue->AcquireFreeBuffer();
    ASSERT_NE(filled, nullptr);
    // 48000 Hz, one channel, 2 bytes a sample, so the commit below holds 480 frames. The marker
    // puts the buffer's start at stream frame 96000, which is 2 s.
    filled->SetFormat(48000, 1, 2);
    filled->AddMarker(0, 96000);
    filled->Commit(480 * 2);
    queue->SubmitBuffer(filled);
    BufferNewData(Record(source));
    EXPECT_EQ(State(source), int32_t(AL_PLAYING));
    // With the marker, the offset is (96000 + 240) / 48000 = 2.005 s; the buffer alone would give
    // 0.005 s.
    Record(source)->playPosition = 240;
    float seconds = 0.0f;
    zbalGetSourcef(source, AL_SEC_OFFSET, &seconds);
    EXPECT_FLOAT_EQ(seconds, 2.005f) << "the stream's place, not the buffer's";

    zbalSourceStop(source);
    EXPECT_EQ(queue->GetFlags(), BufferQueue::kSourceLetGo);
    ASSERT_EQ(context->processedBuffers[source].size(), 1u);
    EXPECT_EQ(context->processedBuffers[source].front(), uint32_t(filled->alBufferId));
    // The flag joins the one the source's stop has set, and only the pair returns the queue to the
    // pool. The checks on the filled buffer come before this, while the queue still belongs to the
    // stream.
    queue->SetFlags(BufferQueue::kDecoderLetGo);
    EXPECT_EQ(queue->GetFlags(), 0) << "both sides let go: back in the pool";
}

} // namespace

namespace {

// A buffer deleted while a source still holds it names nothing from then
// on, but lives until the source lets go: the mixer may be reading it.
TEST_F(Sources, ABufferDeletedUnderAPlayingSourceLivesUntilTheSourceLetsGo)
{
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);
    BufferNewData(Record(source));
    zbalDeleteBuffers(1, &buffer);
    EXPECT_FALSE(zbalIsBuffer(buffer));
    // Reached through the source, as the id no longer finds the buffer. The stop below clears this
    // pointer, so it must not be kept across a stop.
    ASSERT_NE(Record(source)->currentBuffer, nullptr);
    EXPECT_EQ(Record(source)->currentBuffer->length, 4800u) << "still whole";
    zbalSourceStop(source);
    EXPECT_EQ(Record(source)->currentBuffer, nullptr);
}

} // namespace
