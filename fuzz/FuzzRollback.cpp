/*
 * Each input passes through three reads, each with a new buffer over the same copied bytes. Init
 * makes one static room the current room, so it must run first. That room is emptied after each
 * instance read, even one that ended in a script error.
 */
#include "FuzzRollback.h"

#include <cstring>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "multiplayer/rollback_deserialize.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "platform/RunState.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

CRoom s_room;

// What a load made goes before the next input.
void ClearRoom()
{
    s_room.RemoveAllLayers();
    // Gathered first, since removing and deleting instances during the walk would break the
    // m_roomNext chain it follows.
    std::vector<CInstance*> all;
    for (CInstance* i = s_room.m_Active.m_first; i != nullptr; i = i->m_roomNext) all.push_back(i);
    for (CInstance* instance : all) {
        s_room.m_Active.Remove(instance);
        InstanceIdMap_Remove(instance);
        delete instance;
    }
}

template <typename Read> void Guarded(Read read)
{
    // Only script errors stop here; another exception type passes through to the caller.
    try {
        read();
    } catch (const ZBQNLException&) {
    }
    // Cleared after success and error alike, so one read's error state cannot leak into the next.
    g_ErrorQuitting = g_ErrorReportActive = g_ErrorPending = false;
}

} // namespace

void FuzzRollback_Init()
{
    g_Headless = true;
    Object_Init();
    g_RunRoom = &s_room;
}

void FuzzRollback_Read(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    // The first word, when there is one, also counts the ids of a list
    // made of the words that follow it.
    const size_t words = size / 4;
    // Ten bytes give two ids, leaving out the last two bytes; under four bytes give one zero id.
    std::vector<int32_t> ids(words > 0 ? words : 1, 0);
    if (words > 0) std::memcpy(ids.data(), data, words * 4);
    Guarded([&] {
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackState_ReadInstances(&buffer, ids.data(), int32_t(ids.size() * 4));
    });
    ClearRoom();
    Guarded([&] {
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackState_ReadInstances(&buffer, nullptr, 0);
    });
    ClearRoom();
    Guarded([&] {
        IBuffer buffer(bytes.data(), int32_t(bytes.size()), BUFFER_FIXED, 1, false);
        RollbackDeserializer context;
        RValue value;
        Value_InitUndefined(&value);
        RollbackState_ReadValue(&context, &buffer, nullptr, nullptr, &value);
        Value_Free(&value);
    });
}
