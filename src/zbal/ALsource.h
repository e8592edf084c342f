// The lowest playback layer: voices (sources) and sample buffers addressed
// by positive ids, driven in the manner of OpenAL 1.1 with two states of our
// own (pending: waiting for data or for its sync group; stopping: fading to
// silence for one mix block).
//
// Every call takes the current context's lock for its whole body, and
// reports failure only through the last error (read and cleared by
// zbalGetError). Buffer samples are referenced, never copied. A source is
// in the playing set exactly while it is playing or stopping.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct AudioContext;
struct StreamBuffer;
struct StreamMarker;
class BufferQueue;
class MixerBus;

// Errors.
constexpr int32_t AL_NO_ERROR = 0;
constexpr int32_t AL_INVALID_NAME = 0xA001;
constexpr int32_t AL_INVALID_ENUM = 0xA002;
constexpr int32_t AL_INVALID_VALUE = 0xA003;
constexpr int32_t AL_INVALID_OPERATION = 0xA004;
constexpr int32_t AL_OUT_OF_MEMORY = 0xA005;

// States.
constexpr uint32_t AL_INITIAL = 0x1011;
constexpr uint32_t AL_PLAYING = 0x1012;
constexpr uint32_t AL_PAUSED = 0x1013;
constexpr uint32_t AL_STOPPED = 0x1014;
constexpr uint32_t AL_PENDING = 0x101A;
constexpr uint32_t AL_STOPPING = 0x101B;

// Source parameters.
constexpr int32_t AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AL_CONE_INNER_ANGLE = 0x1001;
constexpr int32_t AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int32_t AL_PITCH = 0x1003;
constexpr int32_t AL_POSITION = 0x1004;
constexpr int32_t AL_DIRECTION = 0x1005;
constexpr int32_t AL_VELOCITY = 0x1006;
constexpr int32_t AL_LOOPING = 0x1007;
constexpr int32_t AL_BUFFER = 0x1009;
constexpr int32_t AL_GAIN = 0x100A;
constexpr int32_t AL_MIN_GAIN = 0x100D;
constexpr int32_t AL_MAX_GAIN = 0x100E;
constexpr int32_t AL_ORIENTATION = 0x100F;
constexpr int32_t AL_SOURCE_STATE = 0x1010;
constexpr int32_t AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AL_LOOP_START = 0x1018;
constexpr int32_t AL_LOOP_END = 0x1019;
constexpr int32_t AL_PENDING_STATE = 0x101C;
constexpr int32_t AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AL_CONE_OUTER_GAIN = 0x1022;
constexpr int32_t AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AL_SEC_OFFSET = 0x1024;
constexpr int32_t AL_SAMPLE_OFFSET = 0x1025;
constexpr int32_t AL_BYTE_OFFSET = 0x1026;
constexpr int32_t AL_SOURCE_TYPE = 0x1027;
constexpr int32_t AL_SOURCE_BUS = 0x102A;
constexpr int32_t AL_SOURCE_BUFFER_QUEUE = 0x102B;
constexpr int32_t AL_SOURCE_PARENT = 0x102C;
constexpr int32_t AL_BUFFER_NOTIFICATIONS = 0x102D;
constexpr int32_t AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AL_DISTANCE_MODEL = 0xD000;
constexpr int32_t AL_NON_SPATIAL = 0xE000;

// Source types.
constexpr uint32_t AL_STATIC = 0x1028;
constexpr uint32_t AL_STREAMING = 0x1029;
constexpr uint32_t AL_UNDETERMINED = 0x1030;

// Distance models.
constexpr uint32_t AL_INVERSE_DISTANCE = 0xD001;
constexpr uint32_t AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr uint32_t AL_LINEAR_DISTANCE = 0xD003;
constexpr uint32_t AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr uint32_t AL_EXPONENT_DISTANCE = 0xD005;
constexpr uint32_t AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr uint32_t AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr uint32_t AL_EXPONENT_DISTANCE_SCALED = 0xD008;

// Sample formats.
constexpr int32_t AL_FORMAT_MONO8 = 0x1100;
constexpr int32_t AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AL_FORMAT_STEREO8 = 0x1102;
constexpr int32_t AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int32_t AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int32_t AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr int32_t AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;

// Channels and bytes per sample of a format code (0 for an unknown one).
int32_t AL_FormatChannels(int32_t format);
int32_t AL_FormatBytes(int32_t format);

// Per-output-channel gains and the doppler pitch factor of one mix block.
struct SourceMixParams {
    float gains[9] = {};
    float pitchFactor = 0.0f;
};

struct ALbuffer {
    ALbuffer* listNext = nullptr;
    ALbuffer* listPrev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    uint32_t format = 0;
    uint32_t frequency = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t length = 0;
    bool ownsData = false;
    uint32_t id = 0;
    std::string name;
    const std::vector<StreamMarker>* markers = nullptr;
    // Deleted while a source still held it: its id names nothing any more,
    // and it is freed when the last source lets go of it.
    bool orphaned = false;
};

struct ALsource {
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    BufferQueue* bufferQueue = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    bool bufferNotifications = false;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    uint32_t state = AL_INITIAL;
    uint32_t savedState = 0;
    bool firstBlock = false;
    bool nonSpatial = false;
    SourceMixParams lastGains;
    uint64_t playStamp = 0;
    int32_t framesInFirstBlock = 0;
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    bool sourceRelative = false;
    bool looping = false;
    uint32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0;
    uint32_t fraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    uint32_t sourceType = AL_UNDETERMINED;
    float appliedPitchFactor = 0.0f;
    MixerBus* bus = nullptr;
    ALsource* parent = nullptr;
    std::unordered_set<ALsource*> children;
};

// Sources.
void zbalGenSources(int32_t n, uint32_t* ids);
void zbalDeleteSources(int32_t n, const uint32_t* ids);
void zbalSourcef(uint32_t id, int32_t parameter, float value);
void zbalSourcei(uint32_t id, int32_t parameter, int32_t value);
void zbalSource3f(uint32_t id, int32_t parameter, float x, float y, float z);
void zbalSourcePointer(uint32_t id, int32_t parameter, void* pointer);
void zbalGetSourcef(uint32_t id, int32_t parameter, float* value);
void zbalGetSourcei(uint32_t id, int32_t parameter, int32_t* value);
void zbalSourceListenerMask(uint32_t id, uint32_t mask);
void zbalSourceLoopStart(uint32_t id, double seconds);
void zbalSourceLoopEnd(uint32_t id, double seconds);
void zbalSourcePlay(uint32_t id);
void zbalSourcePlayv(int32_t n, const uint32_t* ids);
void zbalSourcePause(uint32_t id);
void zbalSourcePausev(int32_t n, const uint32_t* ids);
void zbalSourceStop(uint32_t id);
void zbalSourceStopv(int32_t n, const uint32_t* ids);
// `stoppedAtOnce` is set when the source stopped without a fade.
void zbalSourceFadeStop(uint32_t id, bool* stoppedAtOnce);
void zbalSourceFadeStopv(int32_t n, const uint32_t* ids, bool* stoppedAtOnce);
// A seek of a streamed sound: the queued data goes and the source waits.
void zbalSourceRewindForRefill(uint32_t id);
void zbalSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* bufferIds);

// Buffers.
void zbalGenBuffers(int32_t n, uint32_t* ids);
void zbalDeleteBuffers(int32_t n, const uint32_t* ids);
bool zbalIsBuffer(uint32_t id);
void zbalBufferData(uint32_t id, int32_t format, const void* data, uint32_t size, uint32_t frequency);
void zbalBufferStreamData(const StreamBuffer* buffer);
void zbalBufferOwnData(uint32_t id);
void zbalBufferName(uint32_t id, const char* name);

// The context's distance model: 0 or one of the eight models.
void zbalDistanceModel(int32_t model);

// Returns the last error and resets it.
int32_t zbalGetError();
const char* zbalErrorName(int32_t code);
// Sets the error on the context and as the layer's last error.
void AL_SetError(AudioContext* context, int32_t code);

// Mix-pass side: moves new stream data onto the source and resumes or stops
// a pending one. Called with the context lock held.
void BufferNewData(ALsource* source);
// Stops a source where it stands (also the end of its data).
void StopSource(AudioContext* context, ALsource* source);
// Hands back the buffers the mixer finished.
void UnqueueProcessed(AudioContext* context, ALsource* source);

// The record behind an id in the current context, or null.
ALsource* AL_FindSource(AudioContext* context, uint32_t id);
ALbuffer* AL_FindBuffer(AudioContext* context, uint32_t id);
// Frees every buffer of a context that is going, those still held by its
// sources included.
void ALbuffer_FreeAll(AudioContext* context);
