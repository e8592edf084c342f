/*
 * Writes the running game into one binary stream and later rebuilds the game from such a stream.
 * Saving runs header, variables, cameras, rooms and input through WriteSnapshot, and Restore reads
 * the same sections in the same order, so a change on one side needs its twin on the other.
 * Loading has two stages: a queue call only notes a buffer index in the shared pending state, and
 * SaveGame_ProcessQueuedLoad takes that index and restores. Rooms are built apart from the running
 * ones and handed to Run_InstallRestoredRooms only once all of them have been read.
 */
#include "run/Run_SaveGame.h"

#include <vector>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_SavedState.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_Support.h"
#include "io/IO_SavedState.h"
#include "io/LoadSave.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"
#include "room/Room_SavedState.h"
#include "run/Run_Main.h"
#include "run/Run_Room.h"
#include "run/Run_Step.h"
#include "runner/Runner_Form.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// A starting size only: the buffer is made with BUFFER_GROW.
constexpr int32_t kSaveBufferSize = 131072;
constexpr int32_t kDebugEventKind = 2;
// A room slot flag and the shortest room record.
constexpr uint64_t kMinRoomBytes = 4 + 1 + 4 * 4 + 1 + 4;

// The queued load's buffer index (-1 none), and whether a file load made
// that buffer (it is then the load's to free).
int32_t s_pendingLoad = -1;
bool s_pendingIsFile = false;

// Holds the values off to the side until the rest of the stream has been accepted. The caption
// strings belong to this struct and go back through FreeHeader.
struct SavedHeader {
    int32_t roomIndex, newRoom, transition, score, lives, cursorSprite, frameCounter;
    bool showScore, showScoreAssigned, showLives, showHealth, drawEvents;
    double health;
    char* captions[3]; // score, lives, health
};

// The order must match SavedHeader::captions, since ApplyHeader pairs the two by index.
RefString** CaptionSlots[] = {&g_CaptionScore, &g_CaptionLives, &g_CaptionHealth};

void AddDebugEvent(const char* text)
{
    if (g_DebugEventListEnabled) Debug_AddEvent(kDebugEventKind, "%s", text);
}

// A flag takes four bytes in the stream, the same as any integer field.
void WriteFlag(IBuffer* buffer, bool flag) { Buffer_WriteS32(buffer, flag ? 1 : 0); }

// An unset caption still writes a string, so the reader finds a string at each caption's place.
void WriteCaption(IBuffer* buffer, const RefString* caption) { buffer->WriteString(caption != nullptr && caption->text != nullptr ? caption->text : ""); }

// Mirrors SaveGame_WriteHeader field by field. It changes no globals, so a refused header leaves
// the game's score, lives and captions alone.
bool ReadHeader(IBuffer* buffer, SavedHeader* header)
{
    // On a mismatch no caption has been read yet, so the caller must pass a zeroed header for
    // FreeHeader to work on.
    if (buffer->ReadInt32() != SAVEGAME_MAGIC) return false;
    buffer->ReadInt32(); // the game id: a snapshot of another game still loads
    header->roomIndex = buffer->ReadInt32();
    header->newRoom = buffer->ReadInt32();
    header->transition = buffer->ReadInt32();
    header->score = buffer->ReadInt32();
    header->showScore = buffer->ReadInt32() != 0;
    header->showScoreAssigned = buffer->ReadInt32() != 0;
    header->captions[0] = buffer->ReadString();
    header->lives = buffer->ReadInt32();
    header->showLives = buffer->ReadInt32() != 0;
    header->captions[1] = buffer->ReadString();
    header->health = Buffer_ReadF64(buffer);
    header->showHealth = buffer->ReadInt32() != 0;
    header->captions[2] = buffer->ReadString();
    header->cursorSprite = buffer->ReadInt32();
    header->frameCounter = buffer->ReadInt32();
    header->drawEvents = buffer->ReadInt32() != 0;
    return header->captions[0] != nullptr && header->captions[1] != nullptr && header->captions[2] != nullptr;
}

void FreeHeader(SavedHeader* header)
{
    for (char*& caption : header->captions) {
        MEM_FREE(caption);
        caption = nullptr;
    }
}

// The room index is left out because Run_InstallRestoredRooms has already set g_RoomIndex from it.
void ApplyHeader(const SavedHeader& header)
{
    g_NewRoom = header.newRoom;
    g_TransitionKind = header.transition;
    g_Score = header.score;
    g_ShowScore = header.showScore;
    g_ShowScoreAssigned = header.showScoreAssigned;
    g_Lives = header.lives;
    g_ShowLives = header.showLives;
    g_Health = header.health;
    g_ShowHealth = header.showHealth;
    g_CursorSprite = header.cursorSprite;
    g_DrawCounter = header.frameCounter;
    g_DrawEventsEnabled = header.drawEvents;
    for (int i = 0; i < 3; ++i) {
        RValue text;
        Value_InitStringCopy(&text, header.captions[i]);
        RefString* previous = *CaptionSlots[i];
        *CaptionSlots[i] = text.str;
        // The old string is released only after the slot points to the new one, so the global
        // never refers to a released string.
        if (previous != nullptr) RefString_Release(previous);
    }
}

// Ends only because DeleteInstance takes the instance off the list; each pass starts again from
// the new first element.
void ReleaseRoomInstances(CInstanceList& list, CRoom* room)
{
    while (CInstance* instance = list.m_first) room->DeleteInstance(instance, true);
}

// For rooms that were never installed. After a successful restore the running-room list owns them
// instead.
void DeleteRooms(std::vector<CRoom*>& rooms)
{
    for (CRoom* room : rooms) {
        if (room == nullptr) continue;
        ReleaseRoomInstances(room->m_Active, room);
        ReleaseRoomInstances(room->m_Deactive, room);
        delete room;
    }
    rooms.clear();
}

// Section 4 and the room records into new rooms; false (nothing made) when a count, a flag or the running
// room does not fit.
bool ReadRooms(IBuffer* buffer, int32_t runningIndex, std::vector<CRoom*>& rooms, int32_t* lastInstanceId, int32_t* lastTileId)
{
    const int32_t count = buffer->ReadInt32();
    *lastInstanceId = buffer->ReadInt32();
    *lastTileId = buffer->ReadInt32();
    // Each slot needs at least its four-byte flag, so a count of 1000 with fewer than 4000 bytes
    // left is refused before anything is allocated. The multiplication is done in 64 bits so that
    // a huge count cannot wrap. A count of 0 also fails, as no running index is below it.
    if (count < 0 || uint64_t(count) * 4 > Buffer_BytesLeft(buffer) || runningIndex < 0 || runningIndex >= count) return false;
    rooms.assign(size_t(count), nullptr);
    bool sound = true;
    for (int32_t i = 0; i < count && sound; ++i) {
        const int32_t flag = buffer->ReadInt32();
        if (flag == 0) continue;
        sound = flag == 1 && Buffer_BytesLeft(buffer) >= kMinRoomBytes;
        if (!sound) break;
        auto* room = new CRoom;
        // Stored before it is read, so that DeleteRooms also frees a room whose record breaks off
        // halfway.
        rooms[size_t(i)] = room;
        sound = room->Deserialise(buffer, i == runningIndex);
    }
    // The running slot may carry flag 0, which is valid for other slots but would leave no room to
    // run.
    if (sound && rooms[size_t(runningIndex)] != nullptr) return true;
    DeleteRooms(rooms);
    return false;
}

// The buffer from its position: header, variables, cameras, rooms, input.
bool Restore(IBuffer* buffer, bool fromScript)
{
    // Zeroed so that FreeHeader finds null captions when reading stops early.
    SavedHeader header = {};
    if (!ReadHeader(buffer, &header) || !Variable_LoadState(buffer, fromScript) || !g_CameraManager.Load(buffer)) {
        FreeHeader(&header);
        return false;
    }
    std::vector<CRoom*> rooms;
    int32_t lastInstanceId = 0;
    int32_t lastTileId = 0;
    if (!ReadRooms(buffer, header.roomIndex, rooms, &lastInstanceId, &lastTileId)) {
        FreeHeader(&header);
        return false;
    }
    Room_SetLastInstanceId(lastInstanceId);
    Room_SetLastTileId(lastTileId);
    // The room pointers are taken over here; the vector then drops only its own copies, so
    // DeleteRooms must not be called on them afterwards.
    Run_InstallRestoredRooms(rooms.data(), int32_t(rooms.size()), header.roomIndex);
    ApplyHeader(header);
    FreeHeader(&header);
    return IO_LoadState(buffer);
}

// Checks every slot, including persistent rooms left earlier, because WriteSnapshot stores them
// all.
bool RoomsCanBeSaved()
{
    for (int32_t i = 0; i < Run_RunningRoomSlots(); ++i) {
        const CRoom* room = Run_GetRunningRoom(i);
        if (room != nullptr && !Room_CheckSavable(room)) return false;
    }
    return true;
}

void WriteSnapshot(IBuffer* buffer)
{
    SaveGame_WriteHeader(buffer);
    Variable_SaveState(buffer);
    g_CameraManager.Save(buffer);
    const int32_t count = Run_RunningRoomSlots();
    Buffer_WriteS32(buffer, count);
    Buffer_WriteS32(buffer, g_LastInstanceId);
    Buffer_WriteS32(buffer, g_LastTileId);
    // The slot position is the room index, so empty slots are written too. With rooms in slots 0
    // and 2 of three, the flags are 1, 0, 1, and a room record follows each 1.
    for (int32_t i = 0; i < count; ++i) {
        CRoom* room = Run_GetRunningRoom(i);
        Buffer_WriteS32(buffer, room != nullptr ? 1 : 0);
        if (room != nullptr) room->Serialise(buffer);
    }
    IO_SaveState(buffer);
    AddDebugEvent("Save game");
}

// A queued file load blocks later requests, while a queued script buffer is simply replaced by the
// next one. Both parts of the test matter, since s_pendingIsFile keeps its old value after the
// index is cleared.
bool FileLoadQueued() { return s_pendingLoad >= 0 && s_pendingIsFile; }

void Queue(int32_t index, bool isFile)
{
    s_pendingLoad = index;
    s_pendingIsFile = isFile;
    AddDebugEvent("Load game");
}

// The path of a name to load: the save area's when the file is there, else
// the bundle's when it is there, else "".
std::string LoadPath(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return "";
}

} // namespace

void SaveGame_WriteHeader(IBuffer* buffer)
{
    Buffer_WriteS32(buffer, SAVEGAME_MAGIC);
    Buffer_WriteS32(buffer, g_GeneralInfo.gameId);
    Buffer_WriteS32(buffer, g_RoomIndex);
    Buffer_WriteS32(buffer, g_NewRoom);
    Buffer_WriteS32(buffer, g_TransitionKind);
    Buffer_WriteS32(buffer, g_Score);
    WriteFlag(buffer, g_ShowScore);
    WriteFlag(buffer, g_ShowScoreAssigned);
    WriteCaption(buffer, g_CaptionScore);
    Buffer_WriteS32(buffer, g_Lives);
    WriteFlag(buffer, g_ShowLives);
    WriteCaption(buffer, g_CaptionLives);
    Buffer_WriteF64(buffer, g_Health);
    WriteFlag(buffer, g_ShowHealth);
    WriteCaption(buffer, g_CaptionHealth);
    Buffer_WriteS32(buffer, g_CursorSprite);
    Buffer_WriteS32(buffer, g_DrawCounter);
    WriteFlag(buffer, g_DrawEventsEnabled);
}

void SaveGame_SaveFile(const char* name)
{
    // Tested before anything is created, so a refusal leaves an existing save file as it was.
    if (!RoomsCanBeSaved()) return;
    const int32_t index = Buffer_Create(kSaveBufferSize, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    WriteSnapshot(buffer);
    // The position after the snapshot is its length, so the unused rest of the allocation stays
    // out of the file.
    LoadSave_WriteSaveFile(name, buffer->m_pAlignedData, buffer->m_Position);
    Buffer_Free(index);
}

bool SaveGame_SaveBuffer(int32_t bufferIndex)
{
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr || !RoomsCanBeSaved()) return false;
    WriteSnapshot(buffer);
    return true;
}

// The file is read in full now, so changes to it before the queued load runs have no effect.
void SaveGame_QueueLoad(const char* name)
{
    if (name == nullptr) {
        g_DummyConsole.Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    const std::string path = LoadPath(name);
    LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "rb");
    if (file == nullptr) {
        g_DummyConsole.Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    // The seek to the end gives the file's length as its result; the next seek goes back to the
    // start for reading.
    const int32_t length = LoadSave_fseek(file, 0, 2);
    LoadSave_fseek(file, 0, 0);
    const int32_t index = Buffer_Create(length, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer != nullptr) LoadSave_fread(buffer->m_pAlignedData, 1, length, file);
    LoadSave_fclose(file);
    if (buffer == nullptr) return;
    if (FileLoadQueued()) {
        g_DummyConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        // This buffer was never queued, so nothing else would free it.
        Buffer_Free(index);
        return;
    }
    // The read went straight into the buffer's memory, so the used size has to be set by hand.
    buffer->m_UsedSize = uint32_t(length);
    Queue(index, true);
}

// Only the index is kept, so the restore sees whatever the script's buffer holds when the load is
// processed.
bool SaveGame_QueueLoadBuffer(int32_t bufferIndex)
{
    if (FileLoadQueued()) {
        g_DummyConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (Buffer_Get(bufferIndex) == nullptr) {
        g_DummyConsole.Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    Queue(bufferIndex, false);
    return true;
}

// False means either that nothing was queued or that the restore failed.
bool SaveGame_ProcessQueuedLoad()
{
    if (s_pendingLoad < 0) return false;
    const int32_t index = s_pendingLoad;
    const bool isFile = s_pendingIsFile;
    // Cleared before the restore, so a failing load is tried once and not again on the next call.
    s_pendingLoad = -1;
    // A script may have deleted its buffer since it queued it.
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return false;
    // Reading starts at the first byte, wherever a script left the position.
    if (buffer->m_Position != 0) buffer->Seek(0, 0);
    const bool restored = Restore(buffer, !isFile);
    // A script's buffer stays with the script; only one made by SaveGame_QueueLoad is freed,
    // whether or not the restore worked.
    if (isFile) Buffer_Free(index);
    return restored;
}
