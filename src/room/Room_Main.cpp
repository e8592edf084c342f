/*
 * Loads, copies, enters and clears rooms, and keeps the play order and the pending depth and
 * activation changes. Room_LoadChunk fills the table of room assets; CRoom::CopyFrom makes a room
 * from such an asset and, when asked, creates its instances, after which PerformCreationEvents
 * runs their events in creation order. An instance is linked in several places: a room list, the
 * id map, a layer and its object's lists, and the methods that add, move or remove one have to
 * keep these in step. Work that belongs to the running game is reached through the hooks at the
 * end, which do nothing until Room_SetRunHooks replaces them.
 */
#include "room/Room_Main.h"

#include "collision/Collision_Main.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/DataSpan.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "code/GC.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/Code_VariableAccess.h"
#include "code/ObjectBase.h"
#include "object/Instance.h"
#include "object/Instance_RollbackFrame.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/NameList.h"
#include "platform/cArray.h"
#include "platform/RunState.h"
#include "form/Form_Data.h"
#include "variable/Variable_BuiltIn.h"
#include "extension/Extension_GuiSize.h"
#include "graphics/Graphics_Support.h"
#include "physics/Physics_Main.h"
#include "platform/Timing.h"
#include "room/Room_Hooks.h"
#include "sequence/Sequence_Instance.h"

int32_t g_RoomIndex = 0;
// Null when no room runs. CRoom::Clear points it at the room being cleared for a time, so event
// code sees that room.
CRoom* g_RunRoom = nullptr;

namespace {
// Kept apart from the room table, so names can be known while no room is loaded; Room_Exists and
// Room_First rely on that.
CNameList s_roomNames;
}

namespace {

// Indexed by room number. A chunk entry with offset 0 leaves a null slot, so a number below the
// count need not be a room.
cOwningArrayDelete<CRoom*> s_rooms;
// Room numbers in the order they are played; it may be empty, and the order functions handle that
// case themselves.
std::vector<int32_t> s_roomOrder;

constexpr uint16_t kFlagViewsEnabled = 0x1;
constexpr uint16_t kFlagClearViewportBackground = 0x2;
// This bit works the other way round from its neighbours: when it is set, m_clearDisplayBuffer
// becomes false.
constexpr uint16_t kFlagKeepDisplayBuffer = 0x4;
constexpr int16_t kLayersVersion = 2;
constexpr int16_t kSequencesVersion = 3;
constexpr int16_t kCreationOrderVersion = 4;
constexpr int32_t kPhysicsFormatVersion = 6;
constexpr uint32_t kViewRecordSize = 56;
// The same 56 bytes counted as 4-byte words.
constexpr uint32_t kViewRecordWords = 14;

int16_t ReadI16(const uint8_t* at)
{
    // Values are copied out bytewise because a record may start at any byte offset of the data
    // file.
    int16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

float ReadF32(const uint8_t* at)
{
    float value;
    std::memcpy(&value, at, 4);
    return value;
}

// Bytes of a record that its version and the data format give it: through
// the creation-order word, the physics words, the layer and sequence words.
uint32_t RecordSizeOf(int16_t version)
{
    // Each size ends just past the last word that is read for it: 100 covers the sequence offset
    // at 96, 96 the layer offset at 92, 92 the physics scale at 88, and 60 the creation order
    // offset at 56.
    if (version >= kSequencesVersion) return 100;
    if (version >= kLayersVersion) return 96;
    return g_FormatVersion >= kPhysicsFormatVersion ? 92 : 60;
}

bool FailRecord(int32_t index, const char* what)
{
    // The result is false in every case, so a loader can report and give up in one return
    // statement.
    Error_FailLoad("Error on load\nRoom %d: %s lies outside the data file\n", index, what);
    return false;
}

bool GameHasCode() { return g_DataHasCode || CompiledModule_IsActive(); }

// A code entry of the data file becomes a slot of the room code table; an
// index outside the code table fails the load, naming the record.
bool ToCodeSlot(int32_t* word, const char* record, ...) __attribute__((format(printf, 2, 3)));
bool ToCodeSlot(int32_t* word, const char* record, ...)
{
    va_list args;
    va_start(args, record);
    const bool inside = Code_CheckRecordIndexV(*word, record, args);
    va_end(args);
    // On failure the word keeps its file index, and the caller abandons the load.
    if (!inside) return false;
    *word = Code_Add(*word, 0);
    return true;
}

void LoadPhysics(CRoom* room, const uint8_t* record)
{
    // The gravity and scale are stored even when physics is off; the world itself is built only
    // when it is on.
    room->m_physicsEnabled = ReadU32(record + 60) != 0;
    // A gravity beyond the int32 range (or NaN) truncates as the processor
    // does, without an undefined conversion.
    room->m_gravityX = Real_TruncInt32(ReadF32(record + 80));
    room->m_gravityY = Real_TruncInt32(ReadF32(record + 84));
    room->m_pixelsToMetres = ReadF32(record + 88);
    if (!room->m_physicsEnabled) return;
    // The game speed comes from the file or a script, so it may be as far
    // beyond the int32 range as the gravity.
    room->m_physicsWorld = new CPhysicsWorld(room->m_pixelsToMetres, Real_TruncInt32(Timing_GetFPS(&g_GameTiming)));
    room->m_physicsWorld->SetGravity(float(room->m_gravityX), float(room->m_gravityY));
}

// A list that may be absent (offset 0: no entries); false after the load
// error when it lies outside the file.
bool OptionalList(const CDataSpan& file, uint32_t offset, int32_t index, const char* what, uint32_t* count, const uint8_t** entries)
{
    *count = 0;
    // An absent list succeeds with a count of 0 and leaves the entries pointer alone, so callers
    // set that pointer to null beforehand.
    if (offset == 0) return true;
    return file.List(offset, 4, count, entries) || FailRecord(index, what);
}

// A list that must hold nothing: the runtime error of the Part's kind when
// it does; false after the load error when it lies outside the file.
bool EmptyList(const CDataSpan& file, uint32_t offset, int32_t index, const char* what, const char* foundError)
{
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    if (!OptionalList(file, offset, index, what, &count, &entries)) return false;
    if (count == 0) return true;
    // The message is passed as an argument and not as the format, so a percent sign in it would be
    // printed as it is.
    RaiseScriptError("%s", foundError);
    return false;
}

bool LoadViews(CRoom* room, const CDataSpan& file, uint32_t listOffset, int32_t index)
{
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    if (!OptionalList(file, listOffset, index, "the view list", &count, &entries)) return false;
    // Entries beyond ROOM_VIEW_COUNT are ignored; when there are fewer, the remaining views keep
    // the defaults from Reset.
    for (uint32_t k = 0; k < count && k < uint32_t(ROOM_VIEW_COUNT); ++k) {
        const uint32_t at = ReadU32(entries + 4 * k);
        if (!file.Holds(at, kViewRecordSize)) return FailRecord(index, "a view record");
        int32_t words[kViewRecordWords];
        // The record is copied into aligned words, which serve both the view fields and the camera
        // made below.
        std::memcpy(words, file.At(at), sizeof words);
        CView& view = room->m_views[k];
        view.visible = words[0] != 0;
        view.xview = float(words[1]);
        view.yview = float(words[2]);
        view.wview = float(words[3]);
        view.hview = float(words[4]);
        view.xport = words[5];
        view.yport = words[6];
        view.wport = words[7];
        view.hport = words[8];
        view.hborder = words[9];
        view.vborder = words[10];
        view.hspeed = words[11];
        view.vspeed = words[12];
        view.object = words[13];
        view.angle = 0;
        // The camera is built from the same 14 words, and the view keeps just its id. CopyFrom
        // later clones the camera by that id.
        view.cameraId = g_CameraManager.CreateCameraFromView(words)->m_id;
    }
    return true;
}

RoomInstanceRecord** NewRecordBlock(int32_t count)
{
    // One allocation holds the pointers and, right after them, the records they point to, so a
    // single MEM_FREE releases both. With 3 records and 8-byte pointers, the records start at byte
    // 24.
    const size_t bytes = sizeof(RoomInstanceRecord*) * size_t(count) + sizeof(RoomInstanceRecord) * size_t(count);
    // A count of 0, which a copy of a room without instances asks for, still requests one byte.
    auto** block = static_cast<RoomInstanceRecord**>(MEM_ALLOC(std::max<size_t>(bytes, 1)));
    auto* records = reinterpret_cast<RoomInstanceRecord*>(block + count);
    for (int32_t i = 0; i < count; ++i) block[i] = &records[i];
    return block;
}

bool LoadInstances(CRoom* room, const CDataSpan& file, uint32_t listOffset, int32_t index)
{
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    // This list is not optional: an offset of 0 is checked like any other instead of being taken
    // as no entries.
    if (!file.List(listOffset, 4, &count, &entries)) return FailRecord(index, "the instance list");
    if (count == 0) return true;
    // Copied out of the data: a record may stand at any byte offset there.
    RoomInstanceRecord** block = NewRecordBlock(int32_t(count));
    // The block is handed to the room, marked as owned, before any record is read, so a load that
    // fails halfway leaves it where FreeInstanceRecords can release it.
    room->m_instanceRecords = block;
    room->m_recordBlockOwned = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(entries + 4 * i);
        if (!file.Holds(at, sizeof(RoomInstanceRecord))) return FailRecord(index, "an instance record");
        RoomInstanceRecord* record = block[i];
        std::memcpy(record, file.At(at), sizeof(RoomInstanceRecord));
        // The code words are rewritten in the room's copy of the record; the data file keeps its
        // own indices.
        if (!ToCodeSlot(&record->creationCode, "ROOM: room %d (%s) instance %d creation code", index, room->m_name.c_str(), record->id) ||
            !ToCodeSlot(&record->preCreationCode, "ROOM: room %d (%s) instance %d pre-creation code", index, room->m_name.c_str(), record->id))
            return false;
        // The count covers finished records only: if the record at i = 5 fails, the room is left
        // with the 5 before it.
        room->m_instanceRecordCount = int32_t(i + 1);
    }
    return true;
}

bool LoadCreationOrder(CRoom* room, const CDataSpan& file, uint32_t offset, int32_t index)
{
    uint32_t count = 0;
    const uint8_t* ids = nullptr;
    if (!OptionalList(file, offset, index, "the creation order", &count, &ids)) return false;
    // The full count is passed as a capacity hint, so the first id reserves room for them all.
    for (uint32_t i = 0; i < count; ++i) room->AddCreationOrderId(int32_t(ReadU32(ids + 4 * i)), int32_t(count));
    return true;
}

bool LoadSequences(CRoom* room, const CDataSpan& file, uint32_t offset, int32_t index)
{
    uint32_t count = 0;
    const uint8_t* indices = nullptr;
    if (!OptionalList(file, offset, index, "the sequence list", &count, &indices)) return false;
    std::vector<int32_t> list(count);
    for (uint32_t i = 0; i < count; ++i) list[i] = ReadI32(indices + 4 * i);
    AddRoomSequences(room, list.data(), count);
    return true;
}

// The top byte of the colour is the alpha: 0x80FFFFFF gives 128 / 255, about 0.5.
float AlphaOf(uint32_t colour) { return float(colour >> 24) / 255.0f; }

constexpr size_t kBlankRecordSize = 108;

} // namespace

const char* Room_GetName(int32_t index) { return s_roomNames.Get(index); }

void Room_SetNames(std::vector<std::string> names) { s_roomNames.Set(std::move(names)); }


void Room_SetNextRoom(int32_t index, int32_t transition)
{
    (void)transition; // transitions are switched off: the kind always goes back to 0
    // Once the game is ending or quitting, a later room change must not replace that request.
    if (g_NewRoom == kNewRoomEndGame || g_NewRoom == kNewRoomQuit) {
        g_OutputConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    g_TransitionKind = 0;
    if (!Room_Exists(index)) {
        // A script that catches the error plays on; only an error reporter
        // that returns (errors held back) leaves the game to quit.
        RaiseScriptError("Unexisting room number: %d", index);
        g_NewRoom = kNewRoomQuit;
        return;
    }
    // This only records the request. Until it is handled, a pending g_NewRoom also makes
    // CodesAllowed hold back creation codes.
    g_NewRoom = index;
}

// ---- the room record -----------------------------------------------------------

CRoom::CRoom()
{
    ResetViews();
    // ResetViews carries each surfaceId over, so the constructor has to give it its starting value
    // of -1 itself.
    for (CView& view : m_views) view.surfaceId = -1;
}

CRoom::~CRoom()
{
    MEM_FREE(m_caption);
    // No room follows a room object's end for its UI layers to wait for.
    RemoveAllLayers(false);
    FreeInstanceRecords();
    MEM_FREE(m_blankRecord);
    delete m_physicsWorld;
}

void CRoom::ResetViews()
{
    for (CView& view : m_views) {
        // The surface id outlives a reset of the view and is put back after the default view has
        // overwritten it.
        const int32_t surface = view.surfaceId;
        view = CView{};
        view.wview = view.wport = 640;
        view.hview = view.hport = 480;
        view.hborder = view.vborder = 32;
        view.hspeed = view.vspeed = -1;
        view.object = -1;
        view.cameraId = -1;
        view.surfaceId = surface;
    }
}

void CRoom::Reset()
{
    m_caption = nullptr; // forgotten, not freed: Clear frees what it owns first
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = m_viewsEnabled = m_clearViewportBackground = m_clearDisplayBuffer = false;
    ResetViews();
    m_hasCodeMarker = false;
    m_creationCode = nullptr;
    m_physicsEnabled = false;
    m_gravityX = m_gravityY = 0;
    m_pixelsToMetres = 0;
    m_record = nullptr;
    m_instanceRecords = nullptr;
    m_instanceRecordCount = 0;
    while (m_Active.m_first != nullptr) DeleteInstance(m_Active.m_first, true);
    while (m_Deactive.m_first != nullptr) DeleteInstance(m_Deactive.m_first, true);
    m_creationOrder.clear();
    RemoveAllLayers();
    m_sequenceElementIds.clear();
    // The trees are rebuilt after both lists have been emptied, so they start without this room's
    // instances.
    Collision_RebuildTrees(true);
    g_CollisionAllQueried = false;
}

void CRoom::SetCaption(const char* text)
{
    MEM_FREE(m_caption);
    // An empty text is stored as null, so no caption and an empty caption look alike. The old
    // caption is freed before the copy is made, so the text passed in must not be the room's own
    // caption.
    m_caption = text != nullptr && *text != 0 ? MemoryManager_StrDup(text) : nullptr;
}

void CRoom::AddSequenceElementId(int32_t id)
{
    // An id is kept once; adding it again changes nothing.
    if (std::find(m_sequenceElementIds.begin(), m_sequenceElementIds.end(), id) == m_sequenceElementIds.end())
        m_sequenceElementIds.push_back(id);
}

void CRoom::RemoveSequenceElementId(int32_t id)
{
    // The order of the other ids is kept, and an id that is not in the list is ignored.
    m_sequenceElementIds.erase(std::remove(m_sequenceElementIds.begin(), m_sequenceElementIds.end(), id), m_sequenceElementIds.end());
}

void CRoom::AddCreationOrderId(int32_t id, int32_t capacityHint)
{
    constexpr int32_t kOrderGrowth = 256;
    // The first id reserves the hint, or 256 places without one; a full list then grows by 256 at
    // a time. Loading 40 ids therefore reserves 40 places, and a 41st id raises that to 296.
    if (m_creationOrder.capacity() == 0) m_creationOrder.reserve(size_t(capacityHint > 0 ? capacityHint : kOrderGrowth));
    else if (m_creationOrder.size() == m_creationOrder.capacity()) m_creationOrder.reserve(m_creationOrder.capacity() + kOrderGrowth);
    m_creationOrder.push_back(id);
}

void CRoom::MakeBlankRecord()
{
    MEM_FREE(m_blankRecord);
    m_blankRecord = static_cast<uint8_t*>(MEM_ALLOC(kBlankRecordSize));
    std::memset(m_blankRecord, 0, kBlankRecordSize);
    // Each pair is a byte offset and the value stored there. LoadFromChunk reads the speed at 16,
    // the instance list at 48 and the tile list at 52.
    const uint32_t words[][2] = {{16, 30}, {48, 92}, {52, 100}};
    for (const auto& word : words) std::memcpy(m_blankRecord + word[0], &word[1], 4);
    // A record of its own gives the room a non-null m_record, which CopyFrom needs before it
    // creates instances, and one that differs from every other room's, which Room_IsFirstRoom
    // compares.
    m_record = m_blankRecord;
}

void CRoom::FreeInstanceRecords()
{
    // An owned block holds its pointers and the records after them; an
    // unowned one belongs to the room it was shared from.
    if (m_recordBlockOwned) MEM_FREE(m_instanceRecords);
    m_recordBlockOwned = false;
    m_instanceRecords = nullptr;
    m_instanceRecordCount = 0;
}


int32_t CRoom::AddInstanceRecord(float x, float y, int32_t object)
{
    // The block has a fixed size, so adding one record builds a new block of count + 1 and copies
    // the old records over. A block shared with another room is thus left unchanged.
    const int32_t count = m_instanceRecordCount + 1;
    RoomInstanceRecord** block = NewRecordBlock(count);
    for (int32_t i = 0; i < m_instanceRecordCount; ++i) *block[i] = *m_instanceRecords[i];
    RoomInstanceRecord& added = *block[count - 1];
    // No creation code: slot 0 of the code table is some other record's code.
    added = RoomInstanceRecord{int32_t(x), int32_t(y), object, ++g_LastInstanceId, -1, 1, 1, 1, 0, 0xFFFFFFFF, 0, -1};
    // This must follow the copying above, since it drops the old block and sets the count to 0.
    FreeInstanceRecords();
    m_recordBlockOwned = true;
    m_instanceRecords = block;
    m_instanceRecordCount = count;
    // Before the first room has started, its new ids must also join the creation order that
    // CopyFrom hands on; otherwise the new instance would be missing from the order given to the
    // copy.
    if (!g_FirstRoomStarted && Room_IsFirstRoom(this)) AddCreationOrderId(added.id, 0);
    return added.id;
}

bool CRoom::LoadFromChunk(uint8_t* record, uint8_t* dataFile, int64_t fileSize, int32_t index)
{
    Reset();
    const CDataSpan file(dataFile, fileSize);
    // The version at bytes 38 and 39 is read before the size check because the size depends on it.
    // The caller must have made sure that the first 40 bytes lie inside the file, as
    // Room_LoadChunk does.
    const int16_t version = ReadI16(record + 38);
    const uint32_t recordSize = RecordSizeOf(version);
    if (!file.Holds(uint32_t(record - dataFile), recordSize)) return FailRecord(index, "the room record");
    m_record = record;
    const char* name = nullptr;
    const char* caption = nullptr;
    if (!file.Text(ReadU32(record), &name)) return FailRecord(index, "the name");
    if (!file.Text(ReadU32(record + 4), &caption)) return FailRecord(index, "the caption");
    // A name that comes back null is stored as an empty string.
    m_name = name != nullptr ? name : "";
    SetCaption(caption);
    m_width = int32_t(ReadU32(record + 8));
    m_height = int32_t(ReadU32(record + 12));
    m_speed = int32_t(ReadU32(record + 16));
    m_persistent = ReadU32(record + 20) != 0;
    if (GameHasCode()) {
        m_hasCodeMarker = true;
        int32_t code = int32_t(ReadU32(record + 32));
        // An index of -1 means that the room has no creation code.
        if (code != -1) {
            if (!ToCodeSlot(&code, "ROOM: room %d (%s) creation code", index, m_name.c_str())) return false;
            m_creationCode = Code_Get(code);
        }
    }
    const uint16_t flags = uint16_t(ReadI16(record + 36));
    m_viewsEnabled = (flags & kFlagViewsEnabled) != 0;
    m_clearViewportBackground = (flags & kFlagClearViewportBackground) != 0;
    m_clearDisplayBuffer = (flags & kFlagKeepDisplayBuffer) == 0;
    // The physics words exist only from this format version on, and RecordSizeOf counts them in
    // for older record versions.
    if (g_FormatVersion >= kPhysicsFormatVersion) LoadPhysics(this, record);
    // Background and tile lists are accepted only when empty; an entry in either one fails the
    // load.
    if (!EmptyList(file, ReadU32(record + 40), index, "the background list", "Background found")) return false;
    if (!LoadViews(this, file, ReadU32(record + 44), index)) return false;
    if (!LoadInstances(this, file, ReadU32(record + 48), index)) return false;
    if (!EmptyList(file, ReadU32(record + 52), index, "the tile list", "Room tiles found\n")) return false;
    if (version >= kCreationOrderVersion && !LoadCreationOrder(this, file, ReadU32(record + 56), index)) return false;
    // An older record ends before the layer word, so the load is complete here and counts as a
    // success.
    if (version < kLayersVersion) return true;
    const uint32_t layers = ReadU32(record + 92);
    uint32_t layerCount = 0;
    const uint8_t* layerEntries = nullptr;
    // This call checks that the list lies inside the file; the layer loader gets the list's
    // address, or null when the offset is 0.
    if (!OptionalList(file, layers, index, "the layer list", &layerCount, &layerEntries)) return false;
    if (!Layer_LoadRoomLayers(this, layers != 0 ? file.At(layers) : nullptr, dataFile, fileSize, index)) return false;
    // Sequences come after the layers, once Layer_LoadRoomLayers has succeeded.
    if (version >= kSequencesVersion && !LoadSequences(this, file, ReadU32(record + 96), index)) return false;
    return true;
}

// ---- deferred depth moves ------------------------------------------------------------

InstanceArray g_PendingDepthChanges = {nullptr, 0, 0};

namespace {
constexpr int32_t kDepthListInitialCapacity = 32;
}

void Room_QueueDepthChange(CInstance* instance)
{
    InstanceArray& list = g_PendingDepthChanges;
    // An instance is queued once however often its depth changes before the flush. The search is
    // linear, so a long queue makes each call slower.
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == instance) return;
    }
    if (list.count == list.capacity) {
        // The capacity runs 32, 64, 128 and so on. It must be updated before the reallocation,
        // which uses it for the new size.
        list.capacity = list.capacity == 0 ? kDepthListInitialCapacity : list.capacity * 2;
        list.items = static_cast<CInstance**>(MEM_REALLOC(list.items, sizeof(CInstance*) * size_t(list.capacity)));
    }
    list.items[list.count++] = instance;
}

void Room_ForgetDepthChange(CInstance* instance)
{
    InstanceArray& list = g_PendingDepthChanges;
    // The kept entries are moved down in place, so their order stays: removing B from A, B, C
    // leaves A, C. An instance that is not queued changes nothing.
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.items[i] != instance) list.items[kept++] = list.items[i];
    }
    list.count = kept;
}

void Room_FlushDepthChanges()
{
    // The count is read again on each pass, so an instance newly queued during the flush is still
    // handled before the list is cleared.
    for (int32_t i = 0; i < g_PendingDepthChanges.count; ++i) Layer_InstanceDepthChanged(g_RunRoom, g_PendingDepthChanges.items[i]);
    InstanceArray_Clear(g_PendingDepthChanges);
}

void CInstanceList::Append(CInstance* instance)
{
    // The links are overwritten without a look at their old values, so the instance must not be on
    // a list already. In an empty list it becomes both first and last.
    instance->m_roomNext = nullptr;
    instance->m_roomPrev = m_last;
    (m_last != nullptr ? m_last->m_roomNext : m_first) = instance;
    m_last = instance;
    ++m_count;
}

void CInstanceList::Prepend(CInstance* instance)
{
    // Mirror image of Append, with the same condition that the instance is on no list.
    instance->m_roomPrev = nullptr;
    instance->m_roomNext = m_first;
    (m_first != nullptr ? m_first->m_roomPrev : m_last) = instance;
    m_first = instance;
    ++m_count;
}

void CInstanceList::Remove(CInstance* instance)
{
    (instance->m_roomPrev != nullptr ? instance->m_roomPrev->m_roomNext : m_first) = instance->m_roomNext;
    (instance->m_roomNext != nullptr ? instance->m_roomNext->m_roomPrev : m_last) = instance->m_roomPrev;
    // The links are cleared here, which is why walks that remove instances read m_roomNext
    // beforehand. The instance must be on this very list: with null links on both sides, the code
    // above would set the ends of any list to null.
    instance->m_roomNext = instance->m_roomPrev = nullptr;
    --m_count;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    // A walk over the whole list, which Unlink accepts as the price for not removing an instance
    // that is not there.
    for (const CInstance* i = m_first; i != nullptr; i = i->m_roomNext) {
        if (i == instance) return true;
    }
    return false;
}

// ---- copies ------------------------------------------------------------------------

void CRoom::CopyInstanceRecords(const CRoom* source)
{
    // By default the copy shares the source's record and instance block without owning them, so
    // they are valid only as long as the source keeps them. The shared m_record is also what lets
    // Room_IsFirstRoom recognise a copy of the first room.
    if (!m_ownsInstanceRecords) {
        m_record = source->m_record;
        m_instanceRecords = source->m_instanceRecords;
        m_instanceRecordCount = source->m_instanceRecordCount;
        return;
    }
    // A room that owns its records starts from a blank record and takes over the 4 bytes at offset
    // 16, the speed; the instance records are then copied one by one into a block of its own.
    MakeBlankRecord();
    if (source->m_record != nullptr) std::memcpy(m_blankRecord + 16, source->m_record + 16, 4);
    FreeInstanceRecords();
    const int32_t count = source->m_instanceRecordCount;
    m_instanceRecords = NewRecordBlock(count);
    m_recordBlockOwned = true;
    for (int32_t i = 0; i < count; ++i) *m_instanceRecords[i] = *source->m_instanceRecords[i];
    m_instanceRecordCount = count;
}

void CRoom::CreateRecordInstances()
{
    // This is read before the loop because the loop itself adds ids to the order. A given order
    // stays as it is; an empty one is filled in record order.
    const bool orderGiven = !m_creationOrder.empty();
    for (int32_t i = 0; i < m_instanceRecordCount; ++i) {
        const RoomInstanceRecord* record = m_instanceRecords[i];
        // Records without an object are skipped, and so are ids of carried instances, which would
        // otherwise be created a second time.
        if (record->objectIndex < 0 || Room_GetRunHooks().isCarriedId(record->id)) continue;
        auto* instance = new CInstance(float(record->x), float(record->y), record->id, record->objectIndex, true);
        instance->m_creationCode = Code_Get(record->creationCode);
        instance->m_preCreationCode = Code_Get(record->preCreationCode);
        instance->SetImageXScale(record->xscale);
        instance->SetImageYScale(record->yscale);
        instance->i_imagespeed = record->imageSpeed;
        instance->i_imageindex = instance->i_sequencePos = instance->i_lastSequencePos = float(record->imageIndex);
        // The colour word holds two values: 0x80FF0000 gives the blend 0xFF0000 and an alpha of
        // about 0.5.
        instance->i_imageblend = record->colour & 0xFFFFFF;
        instance->i_imagealpha = AlphaOf(record->colour);
        instance->SetImageAngle(record->angle);
        // The layer whose instance element names the id; an instance no
        // element names goes to the layer of its depth.
        CLayer* layer = Layer_Find(this, Layer_GetInstanceLayerId(this, record->id));
        if (layer != nullptr) Layer_AddInstanceToLayer(this, layer, instance, 0);
        GC_AddToRootContainer(instance);
        m_Active.Append(instance);
        InstanceIdMap_Insert(instance);
        // Reached only when no layer element named the id.
        if (layer == nullptr) Layer_AddInstance(this, instance);
        instance->MarkBBoxDirty();
        // The fixture is built last, after the scale, angle and image have been set from the
        // record.
        instance->BuildPhysicsFixture(this);
        if (!orderGiven) AddCreationOrderId(record->id, m_instanceRecordCount);
    }
}

void CRoom::CopyFrom(const CRoom* source, bool reset, bool createInstances)
{
    if (reset) Reset();
    // With no source and reset set, the room simply ends up in its default state.
    if (source == nullptr) return;
    m_name = source->m_name;
    SetCaption(source->m_caption);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_hasCodeMarker = source->m_hasCodeMarker;
    m_creationCode = source->m_creationCode;
    m_physicsEnabled = source->m_physicsEnabled;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearViewportBackground = source->m_clearViewportBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
        // The surface belongs to the target's view, so its id is kept while everything else is
        // taken from the source.
        const int32_t surface = m_views[k].surfaceId;
        m_views[k] = source->m_views[k];
        m_views[k].surfaceId = surface;
        // Each copy gets a camera of its own, so changes to it do not reach the source's view. A
        // view whose camera cannot be cloned gets -1.
        CCamera* clone = g_CameraManager.CloneCamera(source->m_views[k].cameraId);
        m_views[k].cameraId = clone != nullptr ? clone->m_id : -1;
    }
    // A source without a world leaves the target's world as it is.
    if (source->m_physicsWorld != nullptr) {
        delete m_physicsWorld;
        m_physicsWorld = new CPhysicsWorld(*source->m_physicsWorld);
    }
    // The layers must be copied before the instances are created, because CreateRecordInstances
    // looks up each instance's layer in this room.
    Room_CopyLayers(this, source);
    CopyInstanceRecords(source);
    // The saved order is taken over only for the first room and only until it has started. It must
    // be in place before the instances are created, or record order would be used.
    if (!source->m_creationOrder.empty() && !g_FirstRoomStarted && Room_IsFirstRoom(source)) m_creationOrder = source->m_creationOrder;
    if (createInstances && m_record != nullptr) CreateRecordInstances();
    // The test compares m_record, so it also holds for a copy that shares the first room's record.
    // From here on AddInstanceRecord no longer extends the creation order.
    if (Room_IsFirstRoom(this)) g_FirstRoomStarted = true;
    // Room assets hold no instances of their own here: nothing puts any
    // into them, so there are none to copy.
}

void CRoom::AddInstance(CInstance* instance)
{
    // Registers the instance as a GC root, on the active list, in the id map and on a layer. Its
    // depth must be set beforehand, since Layer_AddInstance gets no layer to use.
    GC_AddToRootContainer(instance);
    m_Active.Append(instance);
    InstanceIdMap_Insert(instance);
    Layer_AddInstance(this, instance);
    instance->MarkBBoxDirty();
}

namespace {

// While the rollback driver bars changes to managed state, a managed
// instance is refused before it is built, so nothing half-made is left.
bool ManagedCreationRefused(int32_t object)
{
    const CObject* definition = Object_Get(object);
    // An object number with no definition is not refused here; the creation goes on.
    if (g_ManagedLockDepth == 0 || definition == nullptr || (definition->m_flags & OBJECTDEF_MANAGED) == 0) return false;
    RaiseScriptError("Unable to create managed object during draw or destroy event and before the rollback start event. %s", g_ManagedLockReason);
    return true;
}

} // namespace

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t object)
{
    // The id is taken before the refusal check, so a refused creation uses one up: after id 100, a
    // refusal takes 101 and the next instance gets 102.
    const int32_t id = ++g_LastInstanceId;
    if (ManagedCreationRefused(object)) return nullptr;
    auto* instance = new CInstance(x, y, id, object, true);
    // The depth must be set before AddInstance, which picks the layer without being told one.
    instance->i_depth = float(depth);
    AddInstance(instance);
    instance->RefreshCollision();
    instance->BuildPhysicsFixture(this);
    return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t object, int32_t id)
{
    if (layer == nullptr) return nullptr;
    // A negative id asks for a new one; any other id is used as given and leaves the counter
    // alone. A null layer has returned before this and uses up no id.
    if (id < 0) id = ++g_LastInstanceId;
    if (ManagedCreationRefused(object)) return nullptr;
    auto* instance = new CInstance(x, y, id, object, true);
    instance->i_depth = float(layer->m_depth);
    Layer_AddInstanceToLayer(this, layer, instance, 0);
    GC_AddToRootContainer(instance);
    m_Active.Append(instance);
    InstanceIdMap_Insert(instance);
    instance->RefreshCollision();
    instance->BuildPhysicsFixture(this);
    return instance;
}

void CRoom::Unlink(CInstance* instance)
{
    // The flag tells which list holds the instance. It may be on neither, and removing it then
    // would damage the ends of the list, hence the search first.
    CInstanceList& list = (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0 ? m_Deactive : m_Active;
    if (list.Contains(instance)) list.Remove(instance);
    InstanceIdMap_Remove(instance);
}

void CRoom::DeleteInstance(CInstance* instance, bool release)
{
    // The instance is taken off its layer, its room list and the id map before it is detached and,
    // if asked, released. After a release the caller must not use the pointer, so walks fetch the
    // next instance first.
    RemoveInstanceFromLayer(instance);
    Unlink(instance);
    CInstance::DetachFromRun(instance);
    if (release) GC_ReleaseObject(instance);
}

void CRoom::RemoveCarriedInstance(CInstance* instance)
{
    // The instance lives on in another room, so it is unlinked but neither detached nor released
    // as in DeleteInstance. One with the second-tree flag keeps its layer.
    if ((instance->m_Instflags & INSTANCE_SECOND_TREE) == 0) RemoveInstanceFromLayer(instance);
    Unlink(instance);
    Room_GetRunHooks().forgetInstance(instance);
    instance->RemoveFromCollision();
    if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
}

namespace {

int32_t CountMarked(const CInstanceList& list)
{
    int32_t n = 0;
    for (CInstance* instance = list.m_first; instance != nullptr; instance = instance->m_roomNext)
        n += (instance->m_Instflags & INSTANCE_DESTROYED) != 0 ? 1 : 0;
    return n;
}

// The same walk also takes the queued destructions of managed instances
// that fall due: below the confirmed frame during play (no load goes back
// before it), up to the current rollback frame when the room ends.
int32_t CountMarkedAndDue(const CInstanceList& active, RemoveMode mode, std::vector<CInstance*>* due)
{
    // At room end with rollback frame 120 the limit is 121, so frame 120 itself is due; during
    // play with confirmed frame 115 the last due frame is 114. The sum is made in 64 bits, so the
    // highest frame number cannot overflow.
    const int64_t dueBelow = mode == RemoveMode::RoomEnd ? int64_t(Run_GetRollbackFrame()) + 1 : Run_GetConfirmedFrame();
    int32_t n = 0;
    for (CInstance* instance = active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        const uint32_t flags = instance->m_Instflags;
        n += (flags & INSTANCE_DESTROYED) != 0 ? 1 : 0;
        // The comparison with both flags masked takes instances that are queued but not yet
        // destroyed, so none is destroyed twice.
        if ((flags & (INSTANCE_DESTROY_QUEUED | INSTANCE_DESTROYED)) == INSTANCE_DESTROY_QUEUED && instance->m_destroyFrame < dueBelow)
            due->push_back(instance);
    }
    return n;
}

void DestroyQueued(const std::vector<CInstance*>& due)
{
    for (CInstance* instance : due) {
        // Two ways lead to destruction: the hook runs the instance's events, while the other way
        // runs the clean-up event and sets the mark here. Unlinking is left to
        // RemoveMarkedInstances.
        if ((instance->m_Instflags & INSTANCE_QUEUED_DESTROY_EVENTS) != 0) {
            Room_GetRunHooks().destroyWithEvents(instance);
            continue;
        }
        PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
        instance->m_Instflags |= INSTANCE_DESTROYED;
    }
}

} // namespace

void CRoom::RemoveMarkedInstances(RemoveMode mode)
{
    // The due instances are collected first and destroyed after the walk, because their events may
    // change the active list.
    std::vector<CInstance*> due;
    int32_t activeMarked = CountMarkedAndDue(m_Active, mode, &due);
    if (!due.empty()) {
        DestroyQueued(due);
        activeMarked = CountMarked(m_Active); // their events may have marked or added others
    }
    // A deactivated instance destroyed before it left the active list stays
    // marked on the inactive list; it goes the same way.
    const int32_t marked = activeMarked + CountMarked(m_Deactive);
    if (marked == 0) return;
    // Beyond this many, one rebuild costs less than removing each entry.
    constexpr int32_t kRebuildBeyond = 250;
    // 251 marked instances lead to a rebuild, 250 do not. A room that is not running goes the
    // slower way at any number.
    const bool rebuild = marked > kRebuildBeyond && g_RunRoom == this;
    if (rebuild) Collision_DestroyTrees();
    const auto removeMarked = [this, rebuild](CInstanceList& list) {
        for (CInstance* instance = list.m_first; instance != nullptr;) {
            CInstance* next = instance->m_roomNext;
            if ((instance->m_Instflags & INSTANCE_DESTROYED) != 0) {
                // The trees are already gone, so the flag that says the instance is in one must
                // not be seen during its deletion.
                if (rebuild) instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
                DeleteInstance(instance, true);
            }
            instance = next;
        }
    };
    removeMarked(m_Active);
    // The inactive list is walked only if it added to the count.
    if (marked > activeMarked) removeMarked(m_Deactive);
    if (rebuild) Collision_RebuildTrees(false);
}

void CRoom::RemoveManagedInstances()
{
    // Only the active list is searched; managed instances on the inactive list stay.
    for (CInstance* instance = m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        if ((instance->m_Instflags & INSTANCE_MANAGED) != 0) {
            instance->m_Instflags &= ~INSTANCE_PERSISTENT;
            DeleteInstance(instance, true);
        }
        instance = next;
    }
}

void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* instance = m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        // Only the event is run: the instances stay on the list and are not marked as destroyed.
        if ((instance->m_Instflags & INSTANCE_PERSISTENT) != 0) PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
        instance = next;
    }
}

void CRoom::UpdateActivation()
{
    for (CInstance* instance = m_Deactive.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        // INSTANCE_DEACTIVATED is the wanted state and INSTANCE_ON_INACTIVE_LIST the actual place.
        // Where the two differ, the instance changes lists, its place flag is updated, and its
        // object's lists and its layer follow.
        if ((instance->m_Instflags & INSTANCE_DEACTIVATED) == 0) {
            m_Deactive.Remove(instance);
            m_Active.Append(instance);
            instance->m_Instflags &= ~INSTANCE_ON_INACTIVE_LIST;
            if (instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
            Layer_RelinkInstance(this, instance);
        }
        instance = next;
    }
    // The instances just moved are active: the walk passes them by.
    for (CInstance* instance = m_Active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_roomNext;
        if ((instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) {
            m_Active.Remove(instance);
            m_Deactive.Append(instance);
            instance->m_Instflags |= INSTANCE_ON_INACTIVE_LIST;
            if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
            Layer_RelinkInstance(this, instance);
        }
        instance = next;
    }
}

// ---- entering and leaving the running room -----------------------------------------

namespace {

// Flags that keep an instance of a persistent room from being parked out of
// its object's lists: destroyed, deactivated, persistent, queued for
// destruction, on a UI layer.
constexpr uint32_t kNotParked = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_PERSISTENT | INSTANCE_DESTROY_QUEUED | INSTANCE_SECOND_TREE;
// What keeps a persistent instance from being carried.
constexpr uint32_t kNotCarried = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_DESTROY_QUEUED;
// Keeps PerformCreationEvents from running events for an instance that is already destroyed or
// about to be.
constexpr uint32_t kNoCreationEvents = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;

// Runs code as an event would: an uncaught script exception goes to the
// handler.
void RunCode(CInstance* self, CCode* code, int32_t object, int32_t type, int32_t number)
{
    // The guard is made before the event globals are changed and lasts until the function returns,
    // also after an exception.
    const CurrentEventGuard guard;
    g_EventObject = object;
    g_EventType = type;
    g_EventNumber = number;
    RValue result;
    Value_InitUnset(&result);
    // Catching the exception here lets the result be released and lets the caller carry on, so one
    // failing creation code does not stop the events of the following instances.
    try {
        Code_ExecuteChecked(self, self, code, result, 0);
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
    Value_Free(&result);
}

// The pre-creation and creation codes are skipped while a room change is
// pending, unless the instance or the room outlives it.
bool CodesAllowed(const CInstance* instance, const CRoom* room)
{
    if (g_NewRoom == kNewRoomNone) return true;
    // A pending room change would make the work pointless for an ordinary instance; a persistent
    // one, one with the second-tree flag, or a persistent room will still be used afterwards.
    return (instance->m_Instflags & (INSTANCE_PERSISTENT | INSTANCE_SECOND_TREE)) != 0 || room->m_persistent;
}

} // namespace

void CRoom::ReenterInstances()
{
    // Undoes ParkInstances: the same mask decides which instances go back to their objects' lists,
    // so none is added twice. The id map, the collision flag and the physics body are renewed for
    // all active instances.
    for (CInstance* instance = m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // The persistent and UI-layer instances were never parked.
        if ((instance->m_Instflags & kNotParked) == 0 && instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
        InstanceIdMap_Insert(instance);
        instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
        instance->MarkBBoxDirty();
        instance->RebuildPhysicsBody(this);
    }
    for (CInstance* instance = m_Deactive.m_first; instance != nullptr; instance = instance->m_roomNext)
        instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
}

void CRoom::PerformCreationEvents()
{
    // The order is moved into a local, so instances created by these events can add their ids to
    // m_creationOrder without disturbing the loop.
    const std::vector<int32_t> order = std::move(m_creationOrder);
    m_creationOrder.clear();
    for (int32_t id : order) {
        // Each id is looked up when its turn comes, because an earlier event may have destroyed
        // the instance.
        CInstance* instance = CInstance::FindById(id);
        if (instance == nullptr) continue;
        // A carried instance had its creation events in an earlier room. The flag lets it pass
        // once and is then cleared.
        if ((instance->m_Instflags & INSTANCE_CARRIED_OVER) != 0) {
            instance->m_Instflags &= ~INSTANCE_CARRIED_OVER;
            continue;
        }
        if ((instance->m_Instflags & kNoCreationEvents) != 0) continue;
        // The order is fixed: pre-create event, pre-creation code, the created flag, create event,
        // creation code. The flag is therefore already set while the create event runs.
        PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0);
        if (instance->m_preCreationCode != nullptr && CodesAllowed(instance, this))
            RunCode(instance, instance->m_preCreationCode, instance->i_objectindex, EVENT_PRECREATE, 0);
        instance->m_Instflags |= INSTANCE_CREATED;
        PerformEvent_Safe(instance, instance, EVENT_CREATE, 0);
        // Checked again here because the create event may have changed the running room or asked
        // for another one.
        if (instance->m_creationCode != nullptr && g_RunRoom == this && CodesAllowed(instance, this))
            RunCode(instance, instance->m_creationCode, g_EventObject, g_EventType, g_EventNumber);
    }
}

void CRoom::RunCreationCode()
{
    if (!HasCreationCode()) return;
    const int32_t slots = std::max(g_StructMemberCapacity, 1);
    ZBObjectBase* self = ObjectBase_Allocate(slots, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // The struct is rooted while the code runs, since nothing else here would keep the collector
    // from taking it. RunCode catches script exceptions, so the matching pop is still reached
    // after one.
    GC_PushRoot(self);
    // The cast only fits the parameter type: self is a plain struct here and not an instance.
    RunCode(reinterpret_cast<CInstance*>(self), m_creationCode, -1, -2, -1);
    GC_PopRoot();
}

void CRoom::CollectCarriedInstances(std::vector<CInstance*>& carried, bool withPersistent)
{
    // The vector may already hold instances from an earlier call, so only those added from this
    // position on are removed from this room.
    const size_t first = carried.size();
    for (CInstance* instance = m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        const uint32_t flags = instance->m_Instflags;
        // Instances with the second-tree flag are taken in every case, even destroyed or
        // deactivated ones. Persistent ones go only when asked for and when nothing in kNotCarried
        // applies. Removal waits until after the walks, because it clears the links they follow.
        if ((flags & INSTANCE_SECOND_TREE) != 0 || (withPersistent && (flags & INSTANCE_PERSISTENT) != 0 && (flags & kNotCarried) == 0))
            carried.push_back(instance);
    }
    for (CInstance* instance = m_Deactive.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_Instflags & INSTANCE_SECOND_TREE) != 0) carried.push_back(instance);
    }
    // Carried instances leave the room whether it is persistent or not: a
    // room that is not persistent is cleared next and would destroy them.
    for (size_t i = first; i < carried.size(); ++i) RemoveCarriedInstance(carried[i]);
}

void CRoom::ParkInstances()
{
    for (CInstance* instance = m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // Parked instances stay on the room's active list; they only leave their object's lists
        // and the id map, so lookups no longer find them until ReenterInstances puts them back.
        if ((instance->m_Instflags & kNotParked) != 0) continue;
        if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
        InstanceIdMap_Remove(instance);
    }
}

void CRoom::Clear()
{
    // The clean-up events run with this room as the running room.
    CRoom* running = g_RunRoom;
    g_RunRoom = this;
    constexpr uint32_t kNoCleanUp = INSTANCE_DESTROYED | INSTANCE_PERSISTENT | INSTANCE_SECOND_TREE;
    // The deactivated flag excludes an instance on the active list but not on the inactive one,
    // where it is the normal state.
    const struct {
        CInstanceList* list;
        uint32_t skip;
    } passes[] = {{&m_Active, kNoCleanUp | INSTANCE_DEACTIVATED}, {&m_Deactive, kNoCleanUp}};
    for (const auto& pass : passes) {
        for (CInstance* instance = pass.list->m_first; instance != nullptr;) {
            CInstance* next = instance->m_roomNext;
            if ((instance->m_Instflags & pass.skip) == 0) {
                instance->m_Instflags |= INSTANCE_DESTROY_RUN;
                PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
            }
            instance = next;
        }
    }
    // Deletion starts only after all clean-up events have run, so an event can still reach the
    // other instances. This pass takes everything, including those that got no event.
    for (const auto& pass : passes) {
        while (pass.list->m_first != nullptr) DeleteInstance(pass.list->m_first, true);
    }
    m_creationOrder.clear();
    RemoveAllLayers();
    // If this was the running room, none runs afterwards; otherwise the earlier one is put back.
    g_RunRoom = running == this ? nullptr : running;
}

// ---- the room assets ----------------------------------------------------------------

namespace {

void FreeRooms()
{
    s_rooms.Clear();
    s_roomNames.Set({});
}

} // namespace

bool Room_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* dataFile, int64_t fileSize)
{
    // The play order came with the general chunk: only the rooms go.
    FreeRooms();
    // Too short to hold even a count: taken as a chunk without rooms, not as an error.
    if (length < 4) return true;
    const uint32_t count = ReadU32(chunk);
    // The count is compared with a quotient, since count * 4 could overflow. A chunk of 24 bytes
    // has space for (24 - 4) / 4 = 5 offsets.
    if (count > (length - 4) / 4) return Runner_FailChunkCount("ROOM", count, "rooms", length);
    const CDataSpan file(dataFile, fileSize);
    s_rooms.SetLength(count);
    // Slots without a room keep this placeholder, so names and rooms share the same indices.
    std::vector<std::string> names(count, "<undefined>");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * i);
        if (at == 0) continue;
        // Forty bytes reach to the end of the version field, which LoadFromChunk reads before it
        // checks the full size.
        if (!file.Holds(at, 40)) return FailRecord(int32_t(i), "the room record");
        auto* room = new CRoom;
        // The room goes into the table before it is loaded, so it is not lost when the load fails.
        s_rooms[i] = room;
        if (!room->LoadFromChunk(dataFile + at, dataFile, fileSize, int32_t(i))) return false;
        names[i] = room->m_name;
    }
    // Names are published only when all rooms have loaded; after a failure the name list stays
    // empty.
    s_roomNames.Set(std::move(names));
    g_CameraManager.SetSearchStart(g_CameraManager.LastCreatedId());
    return true;
}

void Room_FreeAll()
{
    FreeRooms();
    s_roomOrder.clear();
    g_FirstRoomStarted = false;
    g_GuiSize = GuiSizeSettings{};
}

int32_t Room_Count() { return int32_t(s_rooms.Length()); }

// Null stands both for an index out of range and for an empty slot.
CRoom* Room_Get(int32_t index) { return index >= 0 && index < Room_Count() ? s_rooms[index] : nullptr; }

bool Room_Exists(int32_t index)
{
    // While no room is loaded, the names alone decide which numbers exist.
    if (Room_Count() == 0) return index >= 0 && index < s_roomNames.Count();
    return Room_Get(index) != nullptr;
}

void Room_ListIndices(std::vector<int32_t>& out)
{
    for (int32_t i = 0; i < Room_Count(); ++i) {
        // The indices are appended; what the vector already holds is kept.
        if (Room_Get(i) != nullptr) out.push_back(i);
    }
}

int32_t Room_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Room_Count(); ++i) {
        // The first match wins. Empty slots are passed over, so their placeholder name is not
        // found.
        if (Room_Get(i) != nullptr && std::strcmp(Room_GetName(i), name) == 0) return i;
    }
    return -1;
}

bool Room_IsFirstRoom(const CRoom* room)
{
    const CRoom* first = Room_Get(Room_First());
    // The records are compared and not the room objects, because a copy that shares its source's
    // record counts as the same room. Without a first room the answer is false.
    return room != nullptr && first != nullptr && room->m_record == first->m_record;
}

namespace {

// A new slot at the end of the table for the room, named after its index.
int32_t AppendRoom(CRoom* room)
{
    const int32_t index = Room_Count();
    s_rooms.SetLength(int64_t(index) + 1);
    s_rooms[index] = room;
    // The index makes the name: the room added at slot 12 is called __newroom12. For a duplicate
    // this replaces the name copied from its source.
    room->m_name = "__newroom" + std::to_string(index);
    std::vector<std::string> names;
    for (int32_t i = 0; i < index; ++i) names.push_back(Room_GetName(i));
    names.push_back(room->m_name);
    s_roomNames.Set(std::move(names));
    return index;
}

// Copies of a room asset keep their cameras at room end: the cameras belong
// to the new asset, not to a running copy.
void KeepViewCameras(CRoom* room)
{
    for (const CView& view : room->m_views) {
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) camera->m_cloned = false;
    }
}

} // namespace

int32_t Room_Add()
{
    auto* room = new CRoom;
    // The room needs a record before use, because CopyFrom creates instances only for a non-null
    // m_record.
    room->MakeBlankRecord();
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index)
{
    const CRoom* source = Room_Get(index);
    if (source == nullptr) return -1;
    auto* room = new CRoom;
    // This must be set before CopyFrom, which reads it to decide between sharing the instance
    // records and copying them.
    room->m_ownsInstanceRecords = true;
    room->CopyFrom(source, false, false);
    KeepViewCameras(room);
    return AppendRoom(room);
}

bool Room_Assign(int32_t index, int32_t source)
{
    const CRoom* from = Room_Get(source);
    if (Room_Get(index) == nullptr || from == nullptr) return false;
    auto* room = new CRoom;
    room->CopyFrom(from, false, true);
    // The slot keeps its own name; CopyFrom had put in the name of the source.
    room->m_name = Room_GetName(index);
    KeepViewCameras(room);
    s_rooms.DeleteElement(index);
    s_rooms[index] = room;
    return true;
}

// ---- the play order -----------------------------------------------------------------

uint32_t Room_PlayOrderOffset(int32_t version)
{
    if (version >= 14) return 128;
    // Versions 8 and 9 share an offset, and versions below 8 take the default of 44.
    switch (version) {
    case 13: return 124;
    case 12: return 120;
    case 11: return 112;
    case 10: return 104;
    case 8:
    case 9: return 100;
    default: return 44;
    }
}

void Room_LoadOrder(const uint8_t* general, uint32_t length)
{
    s_roomOrder.clear();
    // The version is the second byte of the chunk; a chunk too short to have one counts as version
    // 0.
    const int32_t version = length > 1 ? general[1] : 0;
    const uint32_t at = Room_PlayOrderOffset(version);
    if (uint64_t(at) + 4 > length) return;
    // The count is cut to what fits: with version 14 and a chunk of 148 bytes, (148 - 128 - 4) / 4
    // = 4 entries at most are read.
    const uint32_t count = std::min(ReadU32(general + at), (length - at - 4) / 4);
    for (uint32_t i = 0; i < count; ++i) s_roomOrder.push_back(int32_t(ReadU32(general + at + 4 + 4 * i)));
}

int32_t Room_First()
{
    // Without a play order the first room is number 0, provided any names are known.
    if (s_roomOrder.empty()) return s_roomNames.Count() > 0 ? 0 : -1;
    return s_roomOrder.front();
}

int32_t Room_Last()
{
    // With no names either, this comes out as -1.
    if (s_roomOrder.empty()) return s_roomNames.Count() - 1;
    return s_roomOrder.back();
}

int32_t Room_Next(int32_t room)
{
    const int32_t count = int32_t(s_roomOrder.size());
    // Fewer than two entries, or the last room, give -1. The search then runs from the back, so
    // for a room listed twice the later place counts: in 3, 1, 3, 2 the room after 3 is 2.
    if (count < 2 || room == s_roomOrder.back()) return -1;
    for (int32_t i = count - 2; i >= 0; --i) {
        if (s_roomOrder[size_t(i)] == room) return s_roomOrder[size_t(i) + 1];
    }
    return -1;
}

int32_t Room_Previous(int32_t room)
{
    const int32_t count = int32_t(s_roomOrder.size());
    // Runs the other way from Room_Next: the search starts at the front, so the earliest place
    // counts. In 0, 2, 1, 2 the room before 2 is 0.
    if (count < 2 || room == s_roomOrder.front()) return -1;
    for (int32_t i = 1; i < count; ++i) {
        if (s_roomOrder[size_t(i)] == room) return s_roomOrder[size_t(i) - 1];
    }
    return -1;
}

// Holds the last id given out; new instances increment it first and then use it.
int32_t g_LastInstanceId = 0;
int32_t g_LastTileId = 0;
// Set once CopyFrom has copied the first room and reset by Room_FreeAll. While it is false, the
// first room's creation order can still be extended and copied.
bool g_FirstRoomStarted = false;

void Room_SetLastInstanceId(int32_t id) { g_LastInstanceId = id; }

void Room_SetLastTileId(int32_t id) { g_LastTileId = id; }

bool Room_Prepare() { return true; }

void Room_ActivationUpdate()
{
    for (int32_t i = 0; i < g_PendingActivations.count; ++i) {
        CInstance* instance = g_PendingActivations.items[i];
        // Does for the queued instances what UpdateActivation does for whole lists. One that is
        // already where its flag wants it is passed over, so an instance queued twice, or switched
        // off and on again, is not moved a second time.
        const bool onInactive = (instance->m_Instflags & INSTANCE_ON_INACTIVE_LIST) != 0;
        if ((instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) {
            if (onInactive) continue;
            // Without a running room there are no lists to move between, but the flag and the
            // object's lists are still brought up to date.
            if (g_RunRoom != nullptr) {
                g_RunRoom->m_Active.Remove(instance);
                g_RunRoom->m_Deactive.Append(instance);
            }
            instance->m_Instflags |= INSTANCE_ON_INACTIVE_LIST;
            Layer_RelinkInstance(g_RunRoom, instance);
            if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
        } else {
            if (!onInactive) continue;
            if (g_RunRoom != nullptr) {
                g_RunRoom->m_Deactive.Remove(instance);
                g_RunRoom->m_Active.Append(instance);
            }
            instance->m_Instflags &= ~INSTANCE_ON_INACTIVE_LIST;
            Layer_RelinkInstance(g_RunRoom, instance);
            if (instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
        }
    }
    InstanceArray_Clear(g_PendingActivations);
}

CInstance* g_LayerScriptInstance = nullptr;

void Room_InvalidateSpriteMasks(int32_t spriteIndex)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    for (CInstanceList* list : {&room->m_Active, &room->m_Deactive}) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_roomNext) {
            // A mask index of 0 or more takes the place of the sprite. With mask -1 and sprite 7
            // the instance is affected by sprite 7; with mask 4 only by sprite 4.
            const int32_t mask = instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex;
            if (mask != spriteIndex) continue;
            instance->m_Instflags |= INSTANCE_BBOX_DIRTY;
            instance->MarkBBoxDirty();
        }
    }
}

void CRoom::AddFXLayer(int32_t layerId)
{
    if (std::find(m_fxLayerIds.begin(), m_fxLayerIds.end(), layerId) == m_fxLayerIds.end()) m_fxLayerIds.push_back(layerId);
}

void CRoom::RemoveFXLayer(int32_t layerId)
{
    auto at = std::find(m_fxLayerIds.begin(), m_fxLayerIds.end(), layerId);
    if (at == m_fxLayerIds.end()) return;
    *at = m_fxLayerIds.back();
    // The last id has taken the place of the removed one, so the order is not kept: removing 5
    // from 5, 8, 9 leaves 9, 8.
    m_fxLayerIds.pop_back();
}

// Limits a value to the range -16000 to 16000: 20000 becomes 16000. A NaN fails both comparisons
// and is returned unchanged.
float Room_ClampCoordinate(float value) { return value < -16000 ? -16000 : (value > 16000 ? 16000 : value); }

namespace {

CRoom* NoRunningRoom(int32_t) { return nullptr; }
bool NothingCarried(int32_t) { return false; }
void ForgetNothing(CInstance*) {}
void DestroyNoId(int32_t) {}
void DestroyNothing(CInstance*) {}
CInstance* CreateNothing(int32_t, float, float, int32_t, ZBObjectBase*, ZBObjectBase*) { return nullptr; }

// The defaults let code here call a hook without a null check before any have been set.
RoomRunHooks s_runHooks = {&NoRunningRoom, &NothingCarried, &ForgetNothing, &DestroyNoId, &DestroyNothing, &CreateNothing, &CreateNothing};

} // namespace

// The whole set is replaced at once, so each member must be filled in: the callers in this code
// use them without testing for null.
void Room_SetRunHooks(const RoomRunHooks& hooks) { s_runHooks = hooks; }

const RoomRunHooks& Room_GetRunHooks() { return s_runHooks; }
