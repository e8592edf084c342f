/*
 * Captures the input state to a growing buffer, one frame per update, and later feeds such a
 * recording back into the same state. A recording opens with a header holding the random
 * generator's state, the flags and a frame count; saving compresses it with zlib, and loading
 * inflates it and restores the generator. Recording runs as Record, updates, then Save; playback
 * as Playback, then updates until the data runs out, which queues an event. Both modes share one
 * static recorder and one frame walker, and the flags in the header decide which parts a frame
 * contains.
 */
#include "io/IO_InputRecorder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Common.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "io/IO_Main.h"
#include "io/LoadSave.h"
#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// First word of the inflated data; LoadRecording refuses a file that starts with anything else.
constexpr int32_t kRecordingMagic = 20833;
constexpr int32_t kNoBuffer = -1;
constexpr int32_t kPlaybackStoppedEvent = 75;
// Playback stops once fewer bytes than this are left to read.
constexpr uint32_t kEndMargin = 16;

struct CInputRecorder {
    char* name = nullptr;
    int32_t reserved = 0;
    int32_t recordBuffer = kNoBuffer;
    int32_t playBuffer = kNoBuffer;
    // Read from the header and printed; the end of playback is decided by the bytes left, not by
    // this count.
    int32_t frameCount = 0;
    int32_t frameCountPosition = 0;
    int32_t playSize = 0;
    int32_t flags = 0;
    int32_t framesRecorded = 0;
    // How much of the typed string has already been written, so a frame holds just the characters
    // added since the one before.
    int32_t recordedStringLength = 0;
    // Never true together with recording: Record refuses while this is set, and Playback does not
    // set it while recording.
    bool playing = false;
    bool recording = false;
};

CInputRecorder s_recorder;

// The all-devices flag wins over the mouse flag; with neither set a frame holds no device data.
int32_t RecordedDeviceCount(int32_t flags)
{
    if (flags & kRecordAllDevices) return kInputDeviceCount;
    return (flags & kRecordMouse) ? 1 : 0;
}

// One walk writes a frame and reads it back, so both keep one layout. A
// recording cut short reads as zeros past its end, not as the buffer's
// error value, so a cut frame sets no flag it does not hold.
class CFrameWalk {
public:
    CFrameWalk(IBuffer* buffer, bool writing) : m_buffer(buffer), m_writing(writing) {}
    // A field takes four bytes in the recording whatever its own type, so flags and counters share
    // one layout.
    template <typename T> void S32(T& field)
    {
        if (m_writing) {
            Buffer_WriteS32(m_buffer, int32_t(field));
        } else {
            field = T(Holds() ? m_buffer->ReadInt32() : 0);
        }
    }
    void U32(uint32_t& field)
    {
        if (m_writing)
            Buffer_WriteU32(m_buffer, field);
        else
            field = Holds() ? Buffer_ReadU32(m_buffer) : 0;
    }
    bool Writing() const { return m_writing; }

private:
    bool Holds() const { return Buffer_BytesLeft(m_buffer) >= sizeof(uint32_t); }
    IBuffer* m_buffer;
    bool m_writing;
};

// The order of these calls is the file format. Frames carry no length or marker, so moving a field
// or changing a device, button or key count shifts everything after it and breaks existing
// recordings. One device takes 24 bytes plus 12 per button.
void WalkDevices(CFrameWalk& w, int32_t flags)
{
    InputState& s = g_InputState;
    for (int32_t d = 0; d < RecordedDeviceCount(flags); ++d) {
        w.S32(s.deviceRawX[d]);
        w.S32(s.deviceRawY[d]);
        w.S32(s.mouseLastButton[d]);
        w.S32(s.mouseButton[d]);
        for (int32_t b = 0; b < kInputButtonCount; ++b) {
            w.S32(s.mouseDown[d][b]);
            w.S32(s.mouseReleased[d][b]);
            w.S32(s.mousePressed[d][b]);
        }
        w.S32(s.wheelUp[d]);
        w.S32(s.wheelDown[d]);
    }
}

void WalkKeyTables(CFrameWalk& w)
{
    InputState& s = g_InputState;
    for (int32_t k = 0; k < kInputKeyCount; ++k) {
        w.S32(s.keyDown[k]);
        w.S32(s.keyReleased[k]);
        w.S32(s.keyPressed[k]);
    }
    w.S32(s.anyKeyPressed);
    w.S32(s.anyKeyReleased);
    w.S32(s.anyKeyDown);
}

void WriteTypedCharacters(IBuffer* buffer)
{
    const InputState& s = g_InputState;
    // A reference, so the loop below moves the stored mark up to the current length. With 5
    // characters recorded and 7 now typed, it writes the count 2, then characters 5 and 6, and
    // leaves the mark at 7.
    int32_t& from = s_recorder.recordedStringLength;
    // The string may have become shorter since the last frame; lowering the mark keeps the count
    // from going negative.
    if (from > s.keyboardStringLength) from = s.keyboardStringLength;
    Buffer_WriteS32(buffer, s.keyboardStringLength - from);
    for (; from < s.keyboardStringLength; ++from) Buffer_WriteU32(buffer, s.keyboardString[from]);
}

// Played characters join the pending string, so they become visible at the
// next poll as typed ones would; those past the capacity are dropped. The
// count comes from a file: no more characters are read than the recording
// still holds, and a zero (which would end the string) is not stored.
void ReadTypedCharacters(IBuffer* buffer)
{
    const int32_t count = buffer->ReadInt32();
    // A count of 10 with 12 bytes left reads 3 characters; a negative count reads none.
    const int64_t held = std::min<int64_t>(std::max(count, 0), Buffer_BytesLeft(buffer) / sizeof(uint32_t));
    int32_t& length = g_InputState.keyboardStringLength;
    for (int64_t i = 0; i < held; ++i) {
        const uint32_t c = Buffer_ReadU32(buffer);
        // A dropped character is still read, which keeps the position right for the key tables
        // that follow. The last slot is kept for the terminating zero.
        if (c != 0 && length < kKeyboardStringCapacity - 1) g_PendingInput.keyboardString[length++] = c;
    }
    if (count < 0) length = std::max(0, length + count);
    g_PendingInput.keyboardString[length] = 0;
}

void WalkFrame(IBuffer* buffer, bool writing, int32_t flags)
{
    CFrameWalk w(buffer, writing);
    WalkDevices(w, flags);
    if (!(flags & kRecordKeyboard)) return;
    InputState& s = g_InputState;
    w.S32(s.lastKey);
    w.S32(s.currentKey);
    // The walker takes an unsigned reference, hence the copy; when writing, the assignment back
    // stores the value it already had.
    uint32_t lastChar = uint32_t(s.lastChar);
    w.U32(lastChar);
    s.lastChar = int32_t(lastChar);
    if (writing)
        WriteTypedCharacters(buffer);
    else
        ReadTypedCharacters(buffer);
    WalkKeyTables(w);
}

void WriteHeader(IBuffer* buffer)
{
    RandomState random;
    Random_SaveState(&random);
    Buffer_WriteS32(buffer, kRecordingMagic);
    Buffer_WriteU32(buffer, random.seed);
    Buffer_WriteU32(buffer, random.index);
    for (uint32_t word : random.state) Buffer_WriteU32(buffer, word);
    Buffer_WriteS32(buffer, s_recorder.reserved);
    // The number of frames is unknown until saving, so the place of this zero is remembered and
    // InputRecorder_Save overwrites it.
    s_recorder.frameCountPosition = int32_t(buffer->m_Position);
    Buffer_WriteS32(buffer, 0);
    Buffer_WriteS32(buffer, s_recorder.flags);
    buffer->WriteString(s_recorder.name != nullptr ? s_recorder.name : "");
}

// The header of a loaded recording, after its magic.
void ReadHeader(IBuffer* buffer)
{
    // Must read in the order WriteHeader writes. Restoring the generator makes the played run draw
    // the same random numbers as the recorded one.
    RandomState random;
    random.seed = Buffer_ReadU32(buffer);
    random.index = Buffer_ReadU32(buffer);
    for (uint32_t& word : random.state) word = Buffer_ReadU32(buffer);
    Random_RestoreState(&random);
    buffer->ReadInt32();
    s_recorder.frameCount = buffer->ReadInt32();
    // The file's flags replace the current ones because they fix the layout of its frames.
    s_recorder.flags = buffer->ReadInt32();
    MEM_FREE(s_recorder.name);
    s_recorder.name = buffer->ReadString();
}

bool Compress(const uint8_t* data, uint32_t size, std::vector<uint8_t>* out)
{
    // The bound is the worst case for this size, so one call suffices; length then becomes the
    // real size and trims the vector.
    uLongf length = compressBound(size);
    out->resize(length);
    if (size == 0 || compress2(out->data(), &length, data, size, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
    out->resize(length);
    return true;
}

bool Inflate(const uint8_t* data, int32_t size, std::vector<uint8_t>* out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = uInt(size);
    int status = Z_OK;
    uint8_t chunk[16384];
    // Each round appends what the chunk received: 40000 bytes arrive as 16384, 16384 and 7232.
    // Cut-off input ends the loop with an error status, so the result is false although out may
    // hold partial data.
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

uint8_t* ReadRecordingFile(const char* fileName, int32_t* size)
{
    // The bundle is tried first, so a save file of the same name is used only when the bundle has
    // none. The caller releases the data with MEM_FREE.
    uint8_t* data = LoadSave_ReadBundleFile(fileName, size);
    return data != nullptr ? data : LoadSave_ReadSaveFile(fileName, size);
}

// The recording as a new fixed buffer positioned after its magic; kNoBuffer
// (and its line printed) when it cannot be played.
int32_t LoadRecording(const char* fileName)
{
    int32_t size = 0;
    uint8_t* data = ReadRecordingFile(fileName, &size);
    if (data == nullptr) {
        g_DebugConsole.Output("Unable to load file unable to playback input %s\n", fileName);
        return kNoBuffer;
    }
    std::vector<uint8_t> bytes;
    const bool inflated = Inflate(data, size, &bytes);
    // Released before the checks, so the failing paths have nothing left to free.
    MEM_FREE(data);
    if (!inflated || bytes.empty()) {
        g_DebugConsole.Output("Unable to load file unable to playback input %s\n", fileName);
        return kNoBuffer;
    }
    const int32_t index = Buffer_Create(uint32_t(bytes.size()), BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_Get(index);
    buffer->WriteBlock(bytes.data(), 1, int32_t(bytes.size()));
    // Writing left the position at the end; go back so the magic is read first and ReadHeader can
    // continue right after it.
    buffer->Seek(0, 0);
    const int32_t magic = buffer->ReadInt32();
    if (magic != kRecordingMagic) {
        g_DebugConsole.Output("Version mismatch in input playback %d to %d \n", magic, kRecordingMagic);
        Buffer_Free(index);
        return kNoBuffer;
    }
    return index;
}

int32_t PlaybackStopped(HTTP_REQ_CONTEXT*, void*, int32_t* mapIndex)
{
    *mapIndex = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
    return kPlaybackStoppedEvent;
}

void QueuePlaybackStopped()
{
    HTTP_REQ_CONTEXT* request = new HTTP_REQ_CONTEXT("", 0, PlaybackStopped, nullptr, nullptr);
    // No transfer takes place: the request exists to carry the event, so it is marked complete at
    // once.
    request->m_state = HTTP_STATE_COMPLETE;
}

void RecordFrame()
{
    IBuffer* buffer = Buffer_Get(s_recorder.recordBuffer);
    if (buffer == nullptr) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    ++s_recorder.framesRecorded;
    WalkFrame(buffer, true, s_recorder.flags);
}

void PlayFrame()
{
    IBuffer* buffer = Buffer_Get(s_recorder.playBuffer);
    if (buffer == nullptr) {
        g_DebugConsole.Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    // With a size of 1000, position 983 still plays and 984 stops. A whole frame with a device or
    // the keyboard is longer than the margin, so none is lost here.
    if (buffer->m_Position + kEndMargin >= uint32_t(s_recorder.playSize)) {
        g_DebugConsole.Output("Ending playback as we have reached the end of the buffer %d\n", s_recorder.playSize);
        // Cleared before queueing, so later updates do not queue the event again.
        s_recorder.playing = false;
        QueuePlaybackStopped();
        return;
    }
    WalkFrame(buffer, false, s_recorder.flags);
}

} // namespace

void InputRecorder_Record(int32_t flags)
{
    if (s_recorder.playing) {
        g_DebugConsole.Output("Input already playing back, can't record\n");
    } else if (s_recorder.recording) {
        g_DebugConsole.Output("Input already recording, can't record\n");
    } else if (s_recorder.recordBuffer != kNoBuffer) {
        g_DebugConsole.Output("Record buffer already set, can't record\n");
    } else {
        s_recorder.recordBuffer = Buffer_Create(1024, BUFFER_GROW, 1);
        s_recorder.recording = true;
        // Set before WriteHeader, which stores the flags.
        s_recorder.flags = flags;
        WriteHeader(Buffer_Get(s_recorder.recordBuffer));
        s_recorder.framesRecorded = 0;
        // Text typed before the recording began is left out.
        s_recorder.recordedStringLength = g_InputState.keyboardStringLength;
    }
}

void InputRecorder_Save(const char* fileName)
{
    s_recorder.recording = false;
    IBuffer* buffer = Buffer_Get(s_recorder.recordBuffer);
    if (buffer == nullptr) {
        g_DebugConsole.Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    // The header's frame count is patched in place, so the full size is what gets compressed, not
    // the position after the patch.
    const uint32_t end = buffer->m_UsedSize;
    buffer->Seek(0, s_recorder.frameCountPosition);
    Buffer_WriteS32(buffer, s_recorder.framesRecorded);
    std::vector<uint8_t> compressed;
    if (Compress(buffer->m_pAlignedData, end, &compressed)) {
        if (!LoadSave_WriteSaveFile(fileName, compressed.data(), int64_t(compressed.size()))) g_DebugConsole.Output("Unable to save recording %s\n", fileName);
    } else {
        g_DebugConsole.Output("Unable to Compress buffer\n");
    }
    // Released whether or not the file was written, which lets a new recording start.
    Buffer_Free(s_recorder.recordBuffer);
    s_recorder.recordBuffer = kNoBuffer;
}

void InputRecorder_Playback(const char* fileName)
{
    const int32_t loaded = LoadRecording(fileName);
    if (loaded != kNoBuffer) {
        // The previous recording is dropped only once the new one has loaded.
        if (s_recorder.playBuffer != kNoBuffer) Buffer_Free(s_recorder.playBuffer);
        s_recorder.playBuffer = loaded;
        IBuffer* buffer = Buffer_Get(loaded);
        s_recorder.playSize = int32_t(buffer->m_UsedSize);
        ReadHeader(buffer);
        g_DebugConsole.Output("Found input playback of %d frames \n", s_recorder.frameCount);
    }
    if (s_recorder.playing) {
        g_DebugConsole.Output("Input already playing back\n");
    } else if (s_recorder.recording) {
        g_DebugConsole.Output("Input already recording, can't playback\n");
    } else {
        s_recorder.playing = true;
    }
}

void InputRecorder_Update()
{
    // Recording reads the input state while playback overwrites it, so code that looks at the
    // input earlier in the step sees the live values instead of the played ones.
    if (s_recorder.recording)
        RecordFrame();
    else if (s_recorder.playing)
        PlayFrame();
}

void InputRecorder_Reset()
{
    // The buffers and the name are released first, because the assignment below forgets their
    // handles. A recording in progress is discarded unsaved.
    if (s_recorder.recordBuffer != kNoBuffer) Buffer_Free(s_recorder.recordBuffer);
    if (s_recorder.playBuffer != kNoBuffer) Buffer_Free(s_recorder.playBuffer);
    MEM_FREE(s_recorder.name);
    s_recorder = CInputRecorder{};
}
