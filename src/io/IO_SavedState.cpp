#include "io/IO_SavedState.h"

#include "buffer/IBuffer.h"
#include "io/IO_Main.h"

namespace {

constexpr int32_t kStateMagic = 854;
constexpr uint64_t kSlotBytes = 2 * 2 + 10 * 4;

void WriteS16(IBuffer* buffer, int16_t value)
{
    RValue v;
    Value_InitReal(&v, value);
    buffer->Write(BUFFER_S16, &v);
}

int16_t ReadS16(IBuffer* buffer)
{
    RValue v;
    Value_InitReal(&v, 0);
    buffer->Read(BUFFER_S16, &v);
    const auto value = int16_t(Value_ToInt32(&v));
    Value_Free(&v);
    return value;
}

// The ten s32 words of a slot in stored order: these six, the two spare
// words, then the key code and the mouse button.
constexpr int32_t VirtualKey::*kLeadingWords[] = {&VirtualKey::left,  &VirtualKey::top,   &VirtualKey::right,
                                                  &VirtualKey::bottom, &VirtualKey::width, &VirtualKey::height};

template <typename Visit> void ForEachWord(VirtualKey& key, Visit visit)
{
    for (const auto word : kLeadingWords) visit(key.*word);
    for (int32_t& spare : key.spare) visit(spare);
    visit(key.keyCode);
    visit(key.mouseButton);
}

} // namespace

void VirtualKey_WriteToBuffer(IBuffer* buffer)
{
    const InputState& s = g_InputState;
    Buffer_WriteS32(buffer, kStateMagic);
    const int32_t count = s.virtualKeys != nullptr ? s.virtualKeyCount : 0;
    Buffer_WriteS32(buffer, count);
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey& key = s.virtualKeys[i];
        WriteS16(buffer, key.flags);
        WriteS16(buffer, key.index);
        ForEachWord(key, [&](int32_t& word) { Buffer_WriteS32(buffer, word); });
    }
}

bool VirtualKey_ReadFromBuffer(IBuffer* buffer)
{
    InputState& s = g_InputState;
    if (buffer->ReadInt32() != kStateMagic) return false;
    const int32_t count = buffer->ReadInt32();
    const int32_t room = s.virtualKeys != nullptr ? s.virtualKeyCount : 0;
    // The slots are read into the table there is: a larger count would write past it.
    if (count < 0 || count > room || uint64_t(count) * kSlotBytes > Buffer_BytesLeft(buffer)) return false;
    for (int32_t i = 0; i < count; ++i) {
        VirtualKey& key = s.virtualKeys[i];
        key.flags = ReadS16(buffer);
        key.index = ReadS16(buffer);
        ForEachWord(key, [&](int32_t& word) { word = buffer->ReadInt32(); });
    }
    return true;
}

void IO_SaveState(IBuffer* buffer) { VirtualKey_WriteToBuffer(buffer); }

bool IO_LoadState(IBuffer* buffer) { return VirtualKey_ReadFromBuffer(buffer); }
