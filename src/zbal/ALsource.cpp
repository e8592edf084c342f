/*
 * Carries out the calls on sources and buffers under the current context's lock. Playing a new
 * source only marks it pending; BufferNewData then queues the stream's filled buffers and starts
 * the source once it has data, or lets the sync gate start a parent and its children together.
 * Played buffers leave through UnqueueProcessed, and StopSource strips a source of its buffers,
 * bus and group. A buffer deleted while a source still holds it is marked orphaned and freed with
 * the last hold. The helpers in the unnamed namespace expect the lock to be held already.
 */
#include "zbal/ALsource.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "zbal/AudioContext.h"
#include "zbal/BufferQueue.h"
#include "zbal/StreamBuffer.h"
#include "zbal/ZBAL_Main.h"

namespace {

std::atomic<int32_t> s_lastError{AL_NO_ERROR};

// The current context, locked for the scope; calls without one do nothing.
class LockedContext {
public:
    LockedContext() : m_context(AudioContext::GetCurrent())
    {
        // One thread may take this lock twice: BufferNewData holds it while calling
        // zbalBufferStreamData, which locks again. The lock must stay reentrant.
        if (m_context != nullptr) m_context->lock.Lock();
    }
    ~LockedContext()
    {
        if (m_context != nullptr) m_context->lock.Unlock();
    }
    LockedContext(const LockedContext&) = delete;
    LockedContext& operator=(const LockedContext&) = delete;
    AudioContext* get() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }

private:
    AudioContext* m_context;
};

void ReleaseIfOrphaned(const AudioContext* context, ALbuffer* buffer);

bool InRange(float value, float low, float high) { return value >= low && value <= high; }
// NaN fails every comparison, so it is refused by each range.
bool AtLeastZero(float value) { return value >= 0.0f; }

// Works on the buffer, so the change reaches every source that holds it. The start stays at least
// one frame below the end: at 48000 Hz, 0.5 seconds is frame 24000, but with an end of 20000 it
// becomes 19999. An empty buffer gives 0.
void SetLoopStartFrames(ALbuffer* buffer, double seconds)
{
    const uint32_t end = buffer->loopEnd != 0 ? buffer->loopEnd : buffer->length;
    const uint32_t start = uint32_t(int64_t(double(buffer->frequency) * seconds));
    const uint32_t highest = end > 0 ? end - 1 : 0;
    buffer->loopStart = std::min(start, highest);
}

// Time 0 means the buffer's full length, and the end stays above the start. As each point is
// limited by the other, order matters: moving a loop from 0-10000 to 20000-30000 needs the end set
// first, or the start stops at 9999. Moving it back needs the start first.
void SetLoopEndFrames(ALbuffer* buffer, double seconds)
{
    uint32_t end = uint32_t(int64_t(double(buffer->frequency) * seconds));
    if (end == 0) end = buffer->length;
    const uint32_t lowest = std::min(buffer->length, buffer->loopStart + 1);
    buffer->loopEnd = std::min(buffer->length, std::max(lowest, end));
}

// Returns to the state that Suspend, Play or Pause saved; a source saved as paused stays out of
// the playing set until the next Play.
void Resume(AudioContext* context, ALsource* source)
{
    source->state = source->savedState;
    source->savedState = 0;
    if (source->state == AL_PLAYING) context->playing.insert(source);
}

// Calling this on a source that is already pending would save AL_PENDING as the state to return
// to, so both callers check the state first.
void Suspend(AudioContext* context, ALsource* source)
{
    context->playing.erase(source);
    source->savedState = source->state;
    source->state = AL_PENDING;
}

// One starving stream holds back its whole group; when every member has
// data they all start in the same block.
void RunSyncGate(AudioContext* context, ALsource* parent)
{
    // A member without a buffer holds the group back whatever its state, even if it was never
    // played. Stopped, fading and unplayed members are themselves left alone by the step below.
    bool ready = parent->currentBuffer != nullptr;
    for (ALsource* child : parent->children) ready = ready && child->currentBuffer != nullptr;
    auto apply = [&](ALsource* source) {
        if (ready && source->state == AL_PENDING)
            Resume(context, source);
        else if (!ready && (source->state == AL_PLAYING || source->state == AL_PAUSED))
            Suspend(context, source);
    };
    apply(parent);
    for (ALsource* child : parent->children) apply(child);
}

void DetachFromParent(ALsource* source)
{
    if (source->parent != nullptr) source->parent->children.erase(source);
    source->parent = nullptr;
}

// The links live in the buffer itself, so a buffer can be in one queue at a time, and only once
// there; appending it again would cut the chain.
void AppendToQueue(ALsource* source, ALbuffer* buffer)
{
    buffer->queueNext = nullptr;
    buffer->queuePrev = source->queueTail;
    if (source->queueTail != nullptr)
        source->queueTail->queueNext = buffer;
    else
        source->queueHead = buffer;
    source->queueTail = buffer;
    ++source->buffersQueued;
}

void QueueBuffers(AudioContext* context, ALsource* source, int32_t n, const uint32_t* ids)
{
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* buffer = ids[i] != 0 ? AL_FindBuffer(context, ids[i]) : nullptr;
        if (buffer != nullptr) AppendToQueue(source, buffer);
    }
    // A source that had run dry picks up at the oldest queued buffer; one with a current buffer
    // keeps its place.
    if (source->currentBuffer == nullptr) source->currentBuffer = source->queueHead;
}

// Keeps the pointer, not a copy, so the samples must outlive their use here. The callers have
// already refused formats with no frame size, which would divide by zero. For 16-bit stereo a
// frame is 4 bytes, so 192000 bytes make 48000 frames. Any earlier loop points give way to the
// whole buffer.
void FillBuffer(ALbuffer* buffer, int32_t format, const void* data, uint32_t size, uint32_t frequency)
{
    const uint32_t frameBytes = uint32_t(AL_FormatChannels(format) * AL_FormatBytes(format));
    buffer->length = size / frameBytes;
    buffer->loopEnd = buffer->length;
    buffer->loopStart = 0;
    buffer->data = data;
    buffer->format = uint32_t(format);
    buffer->size = size;
    buffer->frequency = frequency;
}

// Narrower than the two size tables: the 4, 6, 7 and 8 channel formats they know are refused as
// buffer data.
bool IsAcceptedFormat(int32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT:
        return true;
    default:
        return false;
    }
}

// A new or stopped source is not started here: it goes pending with playing as its saved state,
// and BufferNewData or the sync gate resumes it once data is there. A paused source goes straight
// back to playing. Play on a source that is fading out does nothing.
void Play(AudioContext* context, ALsource* source)
{
    switch (source->state) {
    case AL_INITIAL:
    case AL_STOPPED:
        source->state = AL_PENDING;
        source->savedState = AL_PLAYING;
        // Overwrites any mask set before the play, so zbalSourceListenerMask has to be called
        // after it.
        source->listenerMask = context->playListenerMask;
        source->playStamp = uint64_t(ZBAL_CurrentTickNs());
        source->firstBlock = true;
        source->framesInFirstBlock = 0;
        break;
    case AL_PAUSED:
        source->state = AL_PLAYING;
        context->playing.insert(source);
        break;
    case AL_PENDING:
        // Undoes a pause asked for while the source was waiting.
        source->savedState = AL_PLAYING;
        break;
    default:
        break;
    }
}

// A pending source only has its saved state changed, so it comes up paused when its data arrives.
void Pause(AudioContext* context, ALsource* source)
{
    context->playing.erase(source);
    if (source->state == AL_PLAYING)
        source->state = AL_PAUSED;
    else if (source->state == AL_PENDING)
        source->savedState = AL_PAUSED;
}

// A source already stopped or never played is left as it is: StopSource would take its buffer away
// and add its id to the stopped list again.
void Stop(AudioContext* context, ALsource* source)
{
    context->playing.erase(source);
    if (source->state != AL_INITIAL && source->state != AL_STOPPED) StopSource(context, source);
}

// A playing source with gain left fades: it stays in the playing set with a target of 0. With a
// gain of 0, or while paused or pending, there is nothing to fade and it stops at once. In the
// remaining states *stoppedAtOnce is not written, so the caller must set it beforehand.
void FadeStop(AudioContext* context, ALsource* source, bool* stoppedAtOnce)
{
    if (source->state == AL_PLAYING && source->currentGain != 0.0f) {
        source->state = AL_STOPPING;
        source->targetGain = 0.0f;
        *stoppedAtOnce = false;
    } else if (source->state == AL_PLAYING || source->state == AL_PAUSED || source->state == AL_PENDING) {
        StopSource(context, source);
        *stoppedAtOnce = true;
    }
}

// Allowed only while the source is new or stopped. An unknown id acts like 0 and detaches the
// buffer without an error.
void SetBuffer(AudioContext* context, ALsource* source, int32_t id)
{
    if (source->state != AL_INITIAL && source->state != AL_STOPPED) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
    }
    ALbuffer* buffer = id != 0 ? AL_FindBuffer(context, uint32_t(id)) : nullptr;
    ALbuffer* previous = source->currentBuffer;
    // The new buffer goes in before the old one is checked, since IsHeld would otherwise still
    // find the old one here and it would not be freed.
    source->currentBuffer = buffer;
    source->playPosition = 0;
    if (buffer == nullptr) source->buffersProcessed = 0;
    if (previous != buffer) ReleaseIfOrphaned(context, previous);
}

// Naming the source itself as parent takes it out of its group. The -1 that reading
// AL_SOURCE_PARENT gives for no parent is refused here, as the lookup finds no source for it.
void SetParent(AudioContext* context, ALsource* source, int32_t id)
{
    ALsource* parent = AL_FindSource(context, uint32_t(id));
    if (parent == nullptr) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
    }
    DetachFromParent(source);
    if (parent == source) return;
    source->parent = parent;
    parent->children.insert(source);
}

// The position in the whole stream, across the loop jumps the markers
// record, rather than in the current buffer.
float SecondsOffset(const ALsource* source)
{
    const ALbuffer* buffer = source->currentBuffer;
    // A pending source still gives its position, so a stream that ran dry does not jump to 0 while
    // it waits.
    if (buffer == nullptr || source->state == AL_INITIAL || source->state == AL_STOPPED || source->state == AL_STOPPING) return 0.0f;
    if (buffer->frequency == 0) return 0.0f;
    if (source->sourceType != AL_STATIC && buffer->markers != nullptr && !buffer->markers->empty()) {
        const StreamMarker* marker = &buffer->markers->front();
        // The last marker at or before the position applies. With one marker at buffer frame 0 for
        // stream frame 90000 and one at 1000 for stream frame 0, position 1500 is stream frame
        // 500.
        for (const StreamMarker& candidate : *buffer->markers)
            if (candidate.bufferFrame <= source->playPosition) marker = &candidate;
        return float(double(marker->streamFrame + int64_t(source->playPosition) - int64_t(marker->bufferFrame)) / double(buffer->frequency));
    }
    return float(double(source->playPosition) / double(buffer->frequency));
}

bool ReadFloat(const ALsource* source, int32_t parameter, float* value)
{
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: *value = source->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *value = source->coneOuterAngle; return true;
    case AL_PITCH: *value = source->pitch; return true;
    // The gain in effect, while SetFloat writes targetGain: a value just set need not read back
    // yet.
    case AL_GAIN: *value = source->currentGain; return true;
    case AL_MIN_GAIN: *value = source->minGain; return true;
    case AL_MAX_GAIN: *value = source->maxGain; return true;
    case AL_REFERENCE_DISTANCE: *value = source->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *value = source->rolloffFactor; return true;
    case AL_CONE_OUTER_GAIN: *value = source->coneOuterGain; return true;
    case AL_MAX_DISTANCE: *value = source->maxDistance; return true;
    case AL_SEC_OFFSET: *value = SecondsOffset(source); return true;
    // Counts within the current buffer and reads 0 while pending, unlike AL_SEC_OFFSET.
    case AL_SAMPLE_OFFSET:
        *value = (source->state == AL_PLAYING || source->state == AL_PAUSED) ? float(source->playPosition) : 0.0f;
        return true;
    case AL_BYTE_OFFSET: *value = 0.0f; return true;
    case AL_DOPPLER_FACTOR: *value = source->dopplerFactor; return true;
    default: return false;
    }
}

bool ReadInteger(const ALsource* source, int32_t parameter, int32_t* value)
{
    switch (parameter) {
    case AL_SOURCE_RELATIVE: *value = source->sourceRelative ? 1 : 0; return true;
    case AL_LOOPING: *value = source->looping ? 1 : 0; return true;
    // Tells only whether there is a buffer, not its id.
    case AL_BUFFER: *value = source->currentBuffer != nullptr ? 1 : 0; return true;
    case AL_SOURCE_STATE: *value = int32_t(source->state); return true;
    case AL_BUFFERS_QUEUED: *value = source->buffersQueued; return true;
    case AL_BUFFERS_PROCESSED: *value = source->buffersProcessed; return true;
    case AL_PENDING_STATE: *value = int32_t(source->savedState); return true;
    case AL_SOURCE_TYPE: *value = int32_t(source->sourceType); return true;
    case AL_SOURCE_PARENT: *value = source->parent != nullptr ? int32_t(source->parent->id) : -1; return true;
    case AL_BUFFER_NOTIFICATIONS: *value = source->bufferNotifications ? 1 : 0; return true;
    case AL_DISTANCE_MODEL: *value = int32_t(source->distanceModel); return true;
    // These are read as floats and cut toward zero, so 2.7 gives 2. Pitch and the gains are not on
    // the list and are refused.
    case AL_CONE_INNER_ANGLE: case AL_CONE_OUTER_ANGLE: case AL_REFERENCE_DISTANCE: case AL_ROLLOFF_FACTOR:
    case AL_MAX_DISTANCE: case AL_SEC_OFFSET: case AL_SAMPLE_OFFSET: case AL_BYTE_OFFSET: case AL_DOPPLER_FACTOR: {
        float real = 0.0f;
        ReadFloat(source, parameter, &real);
        *value = int32_t(real);
        return true;
    }
    default: return false;
    }
}

// Sets a float that must lie in [low, high]; a value outside (or NaN) is
// refused and leaves the field.
void SetChecked(AudioContext* context, float* field, float value, bool valid)
{
    if (!valid) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
    }
    *field = value;
}

void SetFloat(AudioContext* context, ALsource* source, int32_t parameter, float value)
{
    switch (parameter) {
    case AL_CONE_INNER_ANGLE: SetChecked(context, &source->coneInnerAngle, value, InRange(value, 0, 360)); return;
    case AL_CONE_OUTER_ANGLE: SetChecked(context, &source->coneOuterAngle, value, InRange(value, 0, 360)); return;
    case AL_PITCH: SetChecked(context, &source->pitch, value, AtLeastZero(value)); return;
    case AL_GAIN:
        // A fade to silence runs to its end whatever is asked meanwhile.
        if (source->state == AL_STOPPING) return;
        SetChecked(context, &source->targetGain, value, AtLeastZero(value));
        return;
    case AL_MIN_GAIN: SetChecked(context, &source->minGain, value, InRange(value, 0, 1)); return;
    case AL_MAX_GAIN: SetChecked(context, &source->maxGain, value, InRange(value, 0, 1)); return;
    // The loop points belong to the current buffer. Without one the call is dropped with no error,
    // so the buffer has to be set first.
    case AL_LOOP_START:
        if (source->currentBuffer != nullptr) SetLoopStartFrames(source->currentBuffer, value);
        return;
    case AL_LOOP_END:
        if (source->currentBuffer != nullptr) SetLoopEndFrames(source->currentBuffer, value);
        return;
    case AL_REFERENCE_DISTANCE: SetChecked(context, &source->referenceDistance, value, AtLeastZero(value)); return;
    case AL_ROLLOFF_FACTOR: SetChecked(context, &source->rolloffFactor, value, AtLeastZero(value)); return;
    case AL_CONE_OUTER_GAIN: SetChecked(context, &source->coneOuterGain, value, InRange(value, 0, 1)); return;
    case AL_MAX_DISTANCE: SetChecked(context, &source->maxDistance, value, AtLeastZero(value)); return;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET: {
        if (!AtLeastZero(value)) {
            AL_SetError(context, AL_INVALID_VALUE);
            return;
        }
        ALbuffer* buffer = source->currentBuffer;
        if (buffer == nullptr) return;
        // Seconds become frames at the buffer's own rate: 0.5 at 44100 Hz is frame 22050.
        // Fractions are cut, and a position past the end becomes the length.
        const double frames = parameter == AL_SEC_OFFSET ? double(buffer->frequency) * double(value) : double(value);
        source->playPosition = uint32_t(std::min<double>(buffer->length, double(int64_t(frames))));
        return;
    }
    case AL_BYTE_OFFSET:
        if (!AtLeastZero(value)) AL_SetError(context, AL_INVALID_VALUE);
        return;
    case AL_DOPPLER_FACTOR: SetChecked(context, &source->dopplerFactor, value, InRange(value, 0, 1)); return;
    default: AL_SetError(context, AL_INVALID_ENUM); return;
    }
}

void SetFlag(AudioContext* context, bool* field, int32_t value)
{
    // As unsigned, -1 becomes 4294967295, so one comparison refuses negative values too.
    if (uint32_t(value) > 1) {
        AL_SetError(context, AL_INVALID_VALUE);
        return;
    }
    *field = value != 0;
}

void SetInteger(AudioContext* context, ALsource* source, int32_t parameter, int32_t value)
{
    switch (parameter) {
    case AL_SOURCE_RELATIVE: SetFlag(context, &source->sourceRelative, value); return;
    case AL_LOOPING: SetFlag(context, &source->looping, value); return;
    case AL_BUFFER_NOTIFICATIONS: SetFlag(context, &source->bufferNotifications, value); return;
    case AL_BUFFER: SetBuffer(context, source, value); return;
    case AL_SOURCE_TYPE:
        if (uint32_t(value) != AL_STATIC && uint32_t(value) != AL_STREAMING && uint32_t(value) != AL_UNDETERMINED)
            AL_SetError(context, AL_INVALID_VALUE);
        else
            source->sourceType = uint32_t(value);
        return;
    case AL_SOURCE_PARENT: SetParent(context, source, value); return;
    case AL_DISTANCE_MODEL: source->distanceModel = uint32_t(value); return;
    case AL_NON_SPATIAL: source->nonSpatial = value != 0; return;
    default: AL_SetError(context, AL_INVALID_ENUM); return;
    }
}

// Skips ids with no source. The action also gets the position in the list, so results can be
// written beside their ids.
template <typename Action>
void ForEachId(AudioContext* context, int32_t n, const uint32_t* ids, Action action)
{
    for (int32_t i = 0; i < n; ++i)
        if (ALsource* source = AL_FindSource(context, ids[i])) action(source, i);
}

// Takes the buffer out of reach of its id and the context's list without freeing it; sources that
// hold it keep their pointers.
void UnlinkBuffer(AudioContext* context, ALbuffer* buffer)
{
    context->buffersById.erase(buffer->id);
    if (buffer->listPrev != nullptr)
        buffer->listPrev->listNext = buffer->listNext;
    else
        context->buffersHead = buffer->listNext;
    if (buffer->listNext != nullptr)
        buffer->listNext->listPrev = buffer->listPrev;
    else
        context->buffersTail = buffer->listPrev;
}

// The samples go with the buffer only after zbalBufferOwnData; otherwise they belong to whoever
// supplied them. The buffer must already be unlinked, with no source left that uses it.
void FreeBuffer(ALbuffer* buffer)
{
    if (buffer->ownsData) ZBAL_Allocator().Free(const_cast<void*>(buffer->data));
    delete buffer;
}

bool Holds(const ALsource* source, const ALbuffer* buffer)
{
    if (source->currentBuffer == buffer) return true;
    for (const ALbuffer* queued = source->queueHead; queued != nullptr; queued = queued->queueNext)
        if (queued == buffer) return true;
    return false;
}

// Free records count too, as zbalDeleteSources leaves their buffer pointers in place and
// zbalGenSources brings the records back into use.
bool IsHeld(const AudioContext* context, const ALbuffer* buffer)
{
    for (const std::vector<ALsource*>* list : {&context->sources, &context->freeSources})
        for (const ALsource* source : *list)
            if (Holds(source, buffer)) return true;
    return false;
}

// A buffer deleted under a playing source goes with the source's last
// reference to it, never before: the mixer may be reading it.
void ReleaseIfOrphaned(const AudioContext* context, ALbuffer* buffer)
{
    if (buffer != nullptr && buffer->orphaned && !IsHeld(context, buffer)) FreeBuffer(buffer);
}

} // namespace

// Gives 0 for an unknown code, as AL_FormatBytes does, and callers must refuse that before
// dividing by a frame size. Code 0x120C has 6 channels of 4 bytes, a frame of 24 bytes.
int32_t AL_FormatChannels(int32_t format)
{
    switch (format) {
    case 0x1100: case 0x1101: case 0x10010: case 0x10012: return 1;
    case 0x1102: case 0x1103: case 0x10011: case 0x10013: return 2;
    case 0x1204: case 0x1205: case 0x1206: case 0x10004: case 0x10005: return 4;
    case 0x120A: case 0x120B: case 0x120C: return 6;
    case 0x120D: case 0x120E: case 0x120F: return 7;
    case 0x1210: case 0x1211: case 0x1212: return 8;
    default: return 0;
    }
}

int32_t AL_FormatBytes(int32_t format)
{
    switch (format) {
    case 0x1100: case 0x1102: case 0x1204: case 0x10004: case 0x120A: case 0x120D: case 0x1210: return 1;
    case 0x1101: case 0x1103: case 0x1205: case 0x10005: case 0x120B: case 0x120E: case 0x1211: return 2;
    case 0x1206: case 0x120C: case 0x120F: case 0x1212: case 0x10010: case 0x10011: return 4;
    case 0x10012: case 0x10013: return 8;
    default: return 0;
    }
}

void AL_SetError(AudioContext* context, int32_t code)
{
    if (context != nullptr) context->lastError = code;
    s_lastError.store(code);
}

// Reads and clears in one step, so an error set at the same moment is either returned now or kept
// for the next call.
int32_t zbalGetError()
{
    if (AudioContext* context = AudioContext::GetCurrent()) context->lastError = AL_NO_ERROR;
    return s_lastError.exchange(AL_NO_ERROR);
}

const char* zbalErrorName(int32_t code)
{
    switch (code) {
    case AL_NO_ERROR: return "No error";
    case AL_INVALID_NAME: return "Invalid name";
    case AL_INVALID_ENUM: return "Invalid enum";
    case AL_INVALID_VALUE: return "Invalid value";
    case AL_INVALID_OPERATION: return "Invalid operation";
    case AL_OUT_OF_MEMORY: return "Out of memory";
    default: return "Unknown error";
    }
}

// Ids index the table directly, and a deleted source leaves a null slot. The caller holds the
// lock, since zbalGenSources may move the table as it grows.
ALsource* AL_FindSource(AudioContext* context, uint32_t id) { return id < context->sourcesById.size() ? context->sourcesById[id] : nullptr; }

ALbuffer* AL_FindBuffer(AudioContext* context, uint32_t id)
{
    auto it = context->buffersById.find(id);
    return it != context->buffersById.end() ? it->second : nullptr;
}

void zbalGenSources(int32_t n, uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* source;
        // A released record comes back as it was, old id and parameters.
        if (!context.get()->freeSources.empty()) {
            source = context.get()->freeSources.back();
            context.get()->freeSources.pop_back();
        } else {
            source = new ALsource;
            source->id = uint32_t(context.get()->nextSourceId++);
        }
        context.get()->sources.push_back(source);
        std::vector<ALsource*>& byId = context.get()->sourcesById;
        if (byId.size() <= source->id) byId.resize(source->id + 1, nullptr);
        byId[source->id] = source;
        ids[i] = source->id;
    }
}

// The record moves to the free list with its parameters and buffers; it is neither deleted nor
// stopped here.
void zbalDeleteSources(int32_t n, const uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    std::vector<ALsource*>& sources = context.get()->sources;
    for (int32_t i = 0; i < n; ++i) {
        for (auto it = sources.begin(); it != sources.end(); ++it) {
            if ((*it)->id != ids[i]) continue;
            context.get()->sourcesById[(*it)->id] = nullptr;
            context.get()->freeSources.push_back(*it);
            sources.erase(it);
            // The erase has made the iterator invalid, so the inner loop must end here.
            break;
        }
    }
}

// An unknown id is ignored here without an error, while the getters and zbalSourcePointer report
// AL_INVALID_NAME.
void zbalSourcef(uint32_t id, int32_t parameter, float value)
{
    LockedContext context;
    if (!context) return;
    if (ALsource* source = AL_FindSource(context.get(), id)) SetFloat(context.get(), source, parameter, value);
}

void zbalSourcei(uint32_t id, int32_t parameter, int32_t value)
{
    LockedContext context;
    if (!context) return;
    if (ALsource* source = AL_FindSource(context.get(), id)) SetInteger(context.get(), source, parameter, value);
}

void zbalSource3f(uint32_t id, int32_t parameter, float x, float y, float z)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source == nullptr) return;
    float* field = parameter == AL_POSITION ? source->position : parameter == AL_DIRECTION ? source->direction : parameter == AL_VELOCITY ? source->velocity : nullptr;
    if (field == nullptr) {
        AL_SetError(context.get(), AL_INVALID_ENUM);
        return;
    }
    field[0] = x;
    field[1] = y;
    field[2] = z;
}

// The source does not own either object. StopSource clears the bus, and for a streaming source the
// queue, so they must be set again before the next play.
void zbalSourcePointer(uint32_t id, int32_t parameter, void* pointer)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source == nullptr) {
        AL_SetError(context.get(), AL_INVALID_NAME);
        return;
    }
    if (parameter == AL_SOURCE_BUS)
        source->bus = static_cast<MixerBus*>(pointer);
    else if (parameter == AL_SOURCE_BUFFER_QUEUE)
        source->bufferQueue = static_cast<BufferQueue*>(pointer);
    else
        AL_SetError(context.get(), AL_INVALID_ENUM);
}

void zbalGetSourcef(uint32_t id, int32_t parameter, float* value)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source == nullptr) return AL_SetError(context.get(), AL_INVALID_NAME);
    if (value == nullptr) return AL_SetError(context.get(), AL_INVALID_VALUE);
    if (!ReadFloat(source, parameter, value)) AL_SetError(context.get(), AL_INVALID_ENUM);
}

void zbalGetSourcei(uint32_t id, int32_t parameter, int32_t* value)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source == nullptr) return AL_SetError(context.get(), AL_INVALID_NAME);
    if (value == nullptr) return AL_SetError(context.get(), AL_INVALID_VALUE);
    if (!ReadInteger(source, parameter, value)) AL_SetError(context.get(), AL_INVALID_ENUM);
}

void zbalSourceListenerMask(uint32_t id, uint32_t mask)
{
    LockedContext context;
    if (!context) return;
    if (ALsource* source = AL_FindSource(context.get(), id)) source->listenerMask = mask;
}

// Like AL_LOOP_START, but in double: a float near 3600 seconds moves in steps of 1/4096 second,
// about 12 frames at 48000 Hz.
void zbalSourceLoopStart(uint32_t id, double seconds)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source != nullptr && source->currentBuffer != nullptr) SetLoopStartFrames(source->currentBuffer, seconds);
}

void zbalSourceLoopEnd(uint32_t id, double seconds)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source != nullptr && source->currentBuffer != nullptr) SetLoopEndFrames(source->currentBuffer, seconds);
}

void zbalSourcePlay(uint32_t id) { zbalSourcePlayv(1, &id); }

// One lock covers the whole list, so other code that takes the lock sees all of these sources
// changed or none.
void zbalSourcePlayv(int32_t n, const uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    ForEachId(context.get(), n, ids, [&](ALsource* source, int32_t) { Play(context.get(), source); });
}

void zbalSourcePause(uint32_t id) { zbalSourcePausev(1, &id); }

void zbalSourcePausev(int32_t n, const uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    ForEachId(context.get(), n, ids, [&](ALsource* source, int32_t) { Pause(context.get(), source); });
}

void zbalSourceStop(uint32_t id) { zbalSourceStopv(1, &id); }

void zbalSourceStopv(int32_t n, const uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    ForEachId(context.get(), n, ids, [&](ALsource* source, int32_t) { Stop(context.get(), source); });
}

void zbalSourceFadeStop(uint32_t id, bool* stoppedAtOnce) { zbalSourceFadeStopv(1, &id, stoppedAtOnce); }

void zbalSourceFadeStopv(int32_t n, const uint32_t* ids, bool* stoppedAtOnce)
{
    LockedContext context;
    if (!context) return;
    ForEachId(context.get(), n, ids, [&](ALsource* source, int32_t i) { FadeStop(context.get(), source, &stoppedAtOnce[i]); });
}

// Empties a source so that new data can follow, but keeps its queue, bus and group, which
// StopSource would drop.
void zbalSourceRewindForRefill(uint32_t id)
{
    LockedContext context;
    if (!context) return;
    ALsource* source = AL_FindSource(context.get(), id);
    if (source == nullptr) return AL_SetError(context.get(), AL_INVALID_NAME);
    if (source->bufferQueue != nullptr) source->bufferQueue->FlushQueued();
    // Counting every queued buffer as played makes UnqueueProcessed hand them all back.
    source->buffersProcessed = source->buffersQueued;
    UnqueueProcessed(context.get(), source);
    source->playPosition = 0;
    source->fraction = 0;
    if (source->state != AL_PENDING) Suspend(context.get(), source);
}

void zbalSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* bufferIds)
{
    LockedContext context;
    if (!context) return;
    if (ALsource* source = AL_FindSource(context.get(), id)) QueueBuffers(context.get(), source, n, bufferIds);
}

void zbalGenBuffers(int32_t n, uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    AudioContext* c = context.get();
    for (int32_t i = 0; i < n; ++i) {
        auto* buffer = new ALbuffer;
        buffer->id = uint32_t(c->nextBufferId++);
        buffer->listPrev = c->buffersTail;
        if (c->buffersTail != nullptr)
            c->buffersTail->listNext = buffer;
        else
            c->buffersHead = buffer;
        c->buffersTail = buffer;
        c->buffersById[buffer->id] = buffer;
        ids[i] = buffer->id;
    }
}

void zbalDeleteBuffers(int32_t n, const uint32_t* ids)
{
    LockedContext context;
    if (!context) return;
    for (int32_t i = 0; i < n; ++i) {
        if (ALbuffer* buffer = AL_FindBuffer(context.get(), ids[i])) {
            // The id stops working at once, even if the memory has to wait. An orphan is then in
            // no list and is reached only through the sources that hold it, until
            // ReleaseIfOrphaned or ALbuffer_FreeAll frees it.
            UnlinkBuffer(context.get(), buffer);
            if (IsHeld(context.get(), buffer))
                buffer->orphaned = true;
            else
                FreeBuffer(buffer);
        }
    }
}

bool zbalIsBuffer(uint32_t id)
{
    LockedContext context;
    return context && id != 0 && AL_FindBuffer(context.get(), id) != nullptr;
}

void zbalBufferData(uint32_t id, int32_t format, const void* data, uint32_t size, uint32_t frequency)
{
    LockedContext context;
    if (!context) return;
    // The format is checked first because an unknown one has a frame size of 0, which the
    // remainder below divides by.
    if (!IsAcceptedFormat(format)) return AL_SetError(context.get(), AL_INVALID_ENUM);
    ALbuffer* buffer = AL_FindBuffer(context.get(), id);
    const uint32_t frameBytes = uint32_t(AL_FormatChannels(format) * AL_FormatBytes(format));
    // Only whole frames pass: 1001 bytes of 16-bit mono leave 1 over and are refused.
    if (size == 0 || buffer == nullptr || size % frameBytes != 0) return AL_SetError(context.get(), AL_INVALID_VALUE);
    FillBuffer(buffer, format, data, size, frequency);
    // The buffer may have carried a stream block before, whose markers must not shape its offsets
    // now.
    buffer->markers = nullptr;
}

// The buffer points into the stream block for both samples and markers, so the block must stay
// alive and unchanged until the buffer comes back through UnqueueProcessed.
void zbalBufferStreamData(const StreamBuffer* stream)
{
    LockedContext context;
    if (!context) return;
    ALbuffer* buffer = stream->alBufferId != 0 ? AL_FindBuffer(context.get(), uint32_t(stream->alBufferId)) : nullptr;
    if (buffer == nullptr || stream->used == 0) return AL_SetError(context.get(), AL_INVALID_VALUE);
    const int32_t format = stream->format;
    if (!IsAcceptedFormat(format)) return AL_SetError(context.get(), AL_INVALID_ENUM);
    const uint32_t frameBytes = uint32_t(AL_FormatChannels(format) * AL_FormatBytes(format));
    if (stream->used % frameBytes != 0) return AL_SetError(context.get(), AL_INVALID_VALUE);
    FillBuffer(buffer, format, stream->data, uint32_t(stream->used), uint32_t(stream->sampleRate));
    buffer->markers = &stream->markers;
}

// From here on FreeBuffer also frees the samples, so they must come from ZBAL_Allocator and must
// not be freed by the caller.
void zbalBufferOwnData(uint32_t id)
{
    LockedContext context;
    if (!context) return;
    if (ALbuffer* buffer = AL_FindBuffer(context.get(), id)) buffer->ownsData = true;
}

void zbalBufferName(uint32_t id, const char* name)
{
    LockedContext context;
    if (!context || id == 0) return;
    if (ALbuffer* buffer = AL_FindBuffer(context.get(), id)) buffer->name = name != nullptr ? name : "";
}

void zbalDistanceModel(int32_t model)
{
    LockedContext context;
    if (!context) return;
    if (model != 0 && (uint32_t(model) < AL_INVERSE_DISTANCE || uint32_t(model) > AL_EXPONENT_DISTANCE_SCALED))
        return AL_SetError(context.get(), AL_INVALID_VALUE);
    context.get()->distanceModel = model;
}

// Takes played buffers off the front of the queue: with A, B, C, D queued and 3 processed, D
// stays, leaving 1 queued and 0 processed. The caller holds the context's lock.
void UnqueueProcessed(AudioContext* context, ALsource* source)
{
    while (source->buffersProcessed > 0 && source->queueHead != nullptr) {
        ALbuffer* buffer = source->queueHead;
        source->queueHead = buffer->queueNext;
        if (source->queueHead != nullptr)
            source->queueHead->queuePrev = nullptr;
        else
            source->queueTail = nullptr;
        buffer->queueNext = buffer->queuePrev = nullptr;
        // Must come before ReleaseIfOrphaned, which would otherwise find the buffer still held by
        // this source.
        if (source->currentBuffer == buffer) source->currentBuffer = nullptr;
        --source->buffersQueued;
        --source->buffersProcessed;
        // The id is handed on before ReleaseIfOrphaned, which may delete the buffer.
        if (source->bufferQueue != nullptr) source->bufferQueue->RecycleBuffer(int32_t(buffer->id));
        if (source->bufferNotifications) context->processedBuffers[source->id].push_back(buffer->id);
        ReleaseIfOrphaned(context, buffer);
    }
    // Drops a count larger than the queue was, so it cannot carry over to buffers queued later.
    source->buffersProcessed = 0;
}

// Ends playback for good: a further play needs the buffer or queue, source type, bus and parent
// set again. Gain, pitch and position in space stay. The caller holds the lock.
void StopSource(AudioContext* context, ALsource* source)
{
    if (source->sourceType == AL_STREAMING) {
        source->buffersProcessed = source->buffersQueued;
        UnqueueProcessed(context, source);
        // The queue gets its buffers back before it is told that the source has let go, and before
        // the pointer to it is dropped.
        if (source->bufferQueue != nullptr) source->bufferQueue->SetFlags(BufferQueue::kSourceLetGo);
        source->bufferQueue = nullptr;
    } else {
        ALbuffer* previous = source->currentBuffer;
        source->currentBuffer = nullptr;
        ReleaseIfOrphaned(context, previous);
    }
    source->state = AL_STOPPED;
    source->savedState = 0;
    source->playPosition = 0;
    source->fraction = 0;
    source->sourceType = AL_UNDETERMINED;
    source->bus = nullptr;
    DetachFromParent(source);
    // The children carry on without the group; a pending one is then resumed by BufferNewData on
    // its own data.
    for (ALsource* child : source->children) child->parent = nullptr;
    source->children.clear();
    context->playing.erase(source);
    context->stoppedSourceIds.push_back(int32_t(source->id));
}

// Moves all filled stream blocks into the source's queue, then decides whether it can run. This is
// also where a source with no queue starts after Play, as long as it already has its buffer.
void BufferNewData(ALsource* source)
{
    LockedContext context;
    if (!context) return;
    AudioContext* c = context.get();
    if (BufferQueue* queue = source->bufferQueue) {
        while (StreamBuffer* filled = queue->PopQueued()) {
            zbalBufferStreamData(filled);
            ZBAL_CheckError("Buffering data");
            const uint32_t id = uint32_t(filled->alBufferId);
            QueueBuffers(c, source, 1, &id);
            ZBAL_CheckError("Queueing buffer");
        }
    }
    // A call for one member checks the whole group, as its data may be the last the others wait
    // for.
    if (source->parent != nullptr) {
        RunSyncGate(c, source->parent);
    } else if (!source->children.empty()) {
        RunSyncGate(c, source);
    } else if (source->state == AL_PENDING) {
        // Without a buffer the source keeps waiting, unless its queue is flagged as at the end of
        // its data or let go by the decoder; then it stops.
        if (source->currentBuffer != nullptr)
            Resume(c, source);
        else if (source->bufferQueue != nullptr && (source->bufferQueue->GetFlags() & (BufferQueue::kEndOfData | BufferQueue::kDecoderLetGo)) != 0)
            StopSource(c, source);
    }
}

void ALbuffer_FreeAll(AudioContext* context)
{
    // Orphans are no longer in the context's list, so they are collected from the sources. A set
    // is used because one orphan may be held by several sources and must be freed once.
    std::unordered_set<ALbuffer*> orphans;
    for (const std::vector<ALsource*>* list : {&context->sources, &context->freeSources}) {
        for (ALsource* source : *list) {
            if (source->currentBuffer != nullptr && source->currentBuffer->orphaned) orphans.insert(source->currentBuffer);
            for (ALbuffer* queued = source->queueHead; queued != nullptr; queued = queued->queueNext)
                if (queued->orphaned) orphans.insert(queued);
        }
    }
    for (ALbuffer* orphan : orphans) FreeBuffer(orphan);
    // Unlinking moves buffersHead on, which ends the loop. The sources' own pointers are not
    // cleared, so they must not be followed afterwards.
    while (ALbuffer* buffer = context->buffersHead) {
        UnlinkBuffer(context, buffer);
        FreeBuffer(buffer);
    }
}
