#include "io/IO_Record.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "io/IO_Main.h"
#include "option/Option_Main.h"

namespace {

static_assert(std::endian::native == std::endian::little, "records are stored in host order");

using S = InputState;
static_assert(sizeof(S::lastChar) + sizeof(S::keyboardString) + sizeof(S::lastKey) + sizeof(S::currentKey) + sizeof(S::keyDown) +
                      sizeof(S::keyReleased) + sizeof(S::keyPressed) + sizeof(S::mouseLastButton) + sizeof(S::mouseButton) +
                      sizeof(S::mouseDown) + sizeof(S::mouseReleased) + sizeof(S::mousePressed) + sizeof(S::wheelUp) +
                      sizeof(S::wheelDown) + sizeof(S::mouseX) + sizeof(S::mouseY) ==
                  kRecordFrameSize,
              "the walk below covers one whole record");

FILE* s_recordFile = nullptr;
bool s_recording = false;
bool s_playing = false;

// Walks one record's fields in their stored order; the same walk reads and
// writes, so the two can never disagree on the layout.
class CRecordCursor {
public:
    CRecordCursor(uint8_t* bytes, bool writing) : m_at(bytes), m_writing(writing) {}
    void Field(void* field, size_t size)
    {
        if (m_writing)
            memcpy(m_at, field, size);
        else
            memcpy(field, m_at, size);
        m_at += size;
    }
    template <typename T> void Field(T& field) { Field(&field, sizeof(field)); }

private:
    uint8_t* m_at;
    bool m_writing;
};

void WalkRecord(CRecordCursor& c)
{
    InputState& s = g_InputState;
    c.Field(s.lastChar);
    c.Field(s.keyboardString);
    c.Field(s.lastKey);
    c.Field(s.currentKey);
    c.Field(s.keyDown);
    c.Field(s.keyReleased);
    c.Field(s.keyPressed);
    c.Field(s.mouseLastButton);
    c.Field(s.mouseButton);
    c.Field(s.mouseDown);
    c.Field(s.mouseReleased);
    c.Field(s.mousePressed);
    c.Field(s.wheelUp);
    c.Field(s.wheelDown);
    c.Field(s.mouseX);
    c.Field(s.mouseY);
}

// The string's length is not stored: readers go by the terminator, which a
// damaged record may lack.
void TerminateKeyboardString()
{
    InputState& s = g_InputState;
    s.keyboardString[kKeyboardStringCapacity - 1] = 0;
    int32_t length = 0;
    while (s.keyboardString[length] != 0) ++length;
    s.keyboardStringLength = length;
}

} // namespace

void IO_OpenRecordFile()
{
    IO_CloseRecordFile();
    OptionSettings& o = g_Options;
    if (o.playback && o.playbackFile != nullptr) {
        o.record = false;
        s_recordFile = fopen(o.playbackFile, "rb");
        s_playing = s_recordFile != nullptr;
    } else if (o.record && o.recordFile != nullptr) {
        s_recordFile = fopen(o.recordFile, "w+b");
        s_recording = s_recordFile != nullptr;
    }
    if (s_recordFile != nullptr) setvbuf(s_recordFile, nullptr, _IONBF, 0);
}

void IO_CloseRecordFile()
{
    if (s_recordFile != nullptr) fclose(s_recordFile);
    s_recordFile = nullptr;
    s_recording = s_playing = false;
}

bool IO_PlayingRecordFile() { return s_playing; }

void IO_ReadRecordFrame()
{
    uint8_t bytes[kRecordFrameSize];
    if (!s_playing || fread(bytes, 1, sizeof(bytes), s_recordFile) != sizeof(bytes)) return;
    CRecordCursor cursor(bytes, false);
    WalkRecord(cursor);
    TerminateKeyboardString();
    // The record keeps the system mouse only; its devices follow it.
    g_InputState.deviceRawX[0] = g_InputState.mouseX;
    g_InputState.deviceRawY[0] = g_InputState.mouseY;
}

void IO_WriteRecordFrame()
{
    if (!s_recording) return;
    uint8_t bytes[kRecordFrameSize];
    CRecordCursor cursor(bytes, true);
    WalkRecord(cursor);
    fwrite(bytes, 1, sizeof(bytes), s_recordFile);
    fflush(s_recordFile);
}
