// The game-data description the debugger maps the running game to its
// sources with (command 2), and the debug-information file (command 21).
#include <cstring>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "debug/Debug_Data.h"
#include "debug/Debug_Link.h"
#include "form/Form_Data.h"
#include "networking/Network_Server.h"
#include "networking/Network_Wire.h"
#include "object/Object_Class.h"
#include "object/TimeLine_Main.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "script/Script_Main.h"
#include "uilayer/UILayer_Main.h"

// Builds two packets in a growing buffer and sends each in one write: the tagged sections that
// describe the game, and the debug-information block. Each section writer appends to the same
// buffer, sending its counts ahead of its entries, through DebugCount where the number is known
// only after the walk. The order of the sections matters, as the room section hands the number of
// instance names it used to the layer section. SendPatched comes last and puts the finished size
// into the second word. This variable is set while the function section is written, to the first
// slot past the script names known then.
int32_t g_DebugNameThreshold = 0;

namespace {

constexpr uint32_t kTagVersion = 0x5645525F, kTagCode = 0x434F4445, kTagObjects = 0x4F424A5F, kTagScripts = 0x53435254,
                   kTagFunctions = 0x46554E43, kTagRoomCode = 0x43434F44, kTagUILayers = 0x55494343, kTagTimeLines = 0x544D4C4E;
constexpr uint32_t kDescriptionVersion = 22;
constexpr uint32_t kThisPlatform = 0;
constexpr uint32_t kNone = 0xFFFFFFFF;
// Event lists go out for types 0 to 14, so an event whose key holds a higher type is not sent.
constexpr int32_t kEventTypes = 15;

// Takes 12 bytes: the index in 4 and the identity in 8. Where rooms and scripts have no code,
// kNone stands alone without an identity, so a reader must test the first word before reading on.
void WriteCodeRef(IBuffer* out, const CCode* code)
{
    Buffer_WriteU32(out, uint32_t(Code_GetIndex(code)));
    Buffer_WriteU64(out, Code_Identity(code));
}

void WriteCodeList(IBuffer* out)
{
    Buffer_WriteU32(out, kTagCode);
    // The count is that of the list written: the code table holds only the
    // rooms' and layers' code, which need not be all of it.
    DebugCount count(out);
    int32_t written = 0;
    for (const CCode* code = g_CodeList; code != nullptr; code = code->m_next, ++written) {
        Buffer_WriteU32(out, uint32_t(Code_GetIndex(code)));
        Debug_WriteString(out, code->m_name);
    }
    count.Fill(uint32_t(written));
    g_DebugConsole.Output("%d code buffers added (%d)\n", written, int32_t(out->m_UsedSize));
}

void WriteObjectEvents(IBuffer* out, const CObject* object, int32_t type)
{
    DebugCount count(out);
    uint32_t written = 0;
    // Walks the slots of the event table, used or not, so events come in table order and not
    // sorted by number. The whole table is gone through once for each type.
    const auto* entries = object->m_events.Entries();
    for (int32_t i = 0; i < object->m_events.Capacity(); ++i) {
        if (!entries[i].IsUsed() || EventKey_Type(entries[i].key) != type) continue;
        const CEvent* event = entries[i].value;
        // Events without code are left out of both the list and its count.
        if (event == nullptr || event->m_code == nullptr) continue;
        Buffer_WriteU32(out, uint32_t(EventKey_Number(entries[i].key)));
        WriteCodeRef(out, event->m_code);
        Debug_WriteString(out, event->m_code->m_name);
        ++written;
    }
    // DebugCount has already written a 0, so an empty list needs no filling in.
    if (written != 0) count.Fill(written);
}

void WriteObject(IBuffer* out, const CObject* object)
{
    constexpr uint32_t kSentFlags = OBJECTDEF_SOLID | OBJECTDEF_VISIBLE | OBJECTDEF_PERSISTENT | OBJECTDEF_MANAGED;
    Buffer_WriteU32(out, uint32_t(object->m_index));
    // Only these four bits leave the game; other bits of m_flags are masked off.
    Buffer_WriteU32(out, object->m_flags & kSentFlags);
    Buffer_WriteU32(out, uint32_t(object->m_spriteIndex));
    Buffer_WriteU32(out, uint32_t(object->m_maskIndex));
    Buffer_WriteU32(out, uint32_t(object->m_depth));
    Buffer_WriteU32(out, uint32_t(object->m_parentIndex));
    Debug_WriteString(out, object->m_name);
    // Every object sends the same number of lists, empty ones as a bare 0, because the type is not
    // written and the reader knows it only by the list's place.
    for (int32_t type = 0; type < kEventTypes; ++type) WriteObjectEvents(out, object, type);
}

void Debug_WriteObjects(IBuffer* out)
{
    DebugCount count(out);
    uint32_t written = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        // Empty slots are skipped, so the count may be lower than Object_Count(). That loses
        // nothing, since each object's record starts with its own index.
        if (const CObject* object = Object_Get(i)) {
            WriteObject(out, object);
            ++written;
        }
    }
    count.Fill(written);
}

void Debug_WriteScripts(IBuffer* out)
{
    // The count is sent up front, so every slot below must write a record, even an empty one. A
    // script's number is its place in the list and is not sent.
    Buffer_WriteU32(out, uint32_t(g_ScriptCount));
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        const CScript* script = g_ScriptTable[i];
        if (script == nullptr) {
            Buffer_WriteU32(out, kNone);
            Debug_WriteString(out, "<unused>");
        } else if (const CCode* code = script->GetCode()) {
            // Clearing the top bit keeps a real script's first word from ever equalling kNone,
            // which marks a record without the two 64-bit words. An index of -1, for one, goes out
            // as 0x7FFFFFFF.
            Buffer_WriteU32(out, uint32_t(Code_GetIndex(code)) & 0x7FFFFFFF);
            Buffer_WriteU64(out, Code_Identity(code));
            Buffer_WriteU64(out, Code_Identity(code) + uint64_t(code->m_scriptForm));
            Debug_WriteString(out, script->m_name);
        } else {
            Buffer_WriteU32(out, kNone);
            Debug_WriteString(out, script->m_name);
        }
    }
}

void Debug_WriteFunctions(IBuffer* out)
{
    Buffer_WriteU32(out, uint32_t(g_BuiltinFunctionCount));
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        // No index is sent: a function's place in this list is its place in g_BuiltinFunctions.
        Debug_WriteString(out, g_BuiltinFunctions[i].name);
    }
    const int32_t names = Variable_ScriptNameCount();
    // With 12 names the slots described are 100000 to 100011 and the threshold is 100012.
    g_DebugNameThreshold = DEBUG_SCRIPT_VARIABLE_BASE + names;
    DebugCount count(out);
    uint32_t written = 0;
    for (int32_t i = 0; i < names; ++i) {
        const char* name = Variable_FindScriptName(DEBUG_SCRIPT_VARIABLE_BASE + i);
        // A slot without a name leaves a gap, so the slot number goes out with each name and the
        // count is filled in at the end.
        if (name == nullptr) continue;
        Buffer_WriteS32(out, DEBUG_SCRIPT_VARIABLE_BASE + i);
        Debug_WriteString(out, name);
        ++written;
    }
    count.Fill(written);
}

// A slot outside the table, negative ones included, gives null, which the caller takes as no
// creation code.
const CCode* RoomCode(int32_t slot) { return slot >= 0 && slot < g_CodeTable.count ? g_CodeTable.entries[slot] : nullptr; }

void WriteRoomInstances(IBuffer* out, const CRoom* room, int32_t* namesUsed)
{
    DebugCount count(out);
    uint32_t written = 0;
    for (int32_t i = 0; i < room->m_instanceRecordCount; ++i) {
        const RoomInstanceRecord* record = room->InstanceRecord(i);
        const CCode* code = RoomCode(record->creationCode);
        // This test must stay ahead of the name below: a skipped record uses up no name, so the
        // names follow the instances written without gaps.
        if (record->id < 0 || code == nullptr) continue;
        WriteCodeRef(out, code);
        // The counter runs on across rooms: if the first room writes 3 instances they take names 0
        // to 2, and the next room starts at 3.
        Debug_WriteString(out, Runner_GetDebugInstanceName(uint32_t((*namesUsed)++)));
        Buffer_WriteU32(out, uint32_t(record->id));
        ++written;
    }
    count.Fill(written);
}

int32_t Debug_WriteRoomCode(IBuffer* out)
{
    int32_t namesUsed = 0;
    Buffer_WriteU32(out, uint32_t(Room_Count()));
    for (int32_t i = 0; i < Room_Count(); ++i) {
        const CRoom* room = Room_Get(i);
        if (room == nullptr) {
            // An empty slot keeps the layout of a room with no creation code and no instances, so
            // rooms stay in index order and the reader needs no special case.
            Debug_WriteString(out, "");
            Buffer_WriteU32(out, kNone);
            Buffer_WriteU32(out, 0);
            continue;
        }
        Debug_WriteString(out, room->m_name.c_str());
        if (room->HasCreationCode()) {
            WriteCodeRef(out, room->m_creationCode);
        } else {
            Buffer_WriteU32(out, kNone);
        }
        WriteRoomInstances(out, room, &namesUsed);
    }
    // The layer section takes this as the number of names already used.
    return namesUsed;
}

void Debug_WriteTimeLines(IBuffer* out)
{
    Buffer_WriteU32(out, uint32_t(TimeLine_Count()));
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const CTimeLine* line = TimeLine_Get(i);
        if (line == nullptr) {
            Debug_WriteString(out, "Unused");
            Buffer_WriteU32(out, 0);
            continue;
        }
        Debug_WriteString(out, TimeLine_GetName(i));
        Buffer_WriteU32(out, uint32_t(line->GetMomentCount()));
        for (int32_t m = 0; m < line->GetMomentCount(); ++m) {
            const CEvent* moment = line->GetMomentEntry(m);
            // A moment may lack its event, or the event its code; both are sent as a moment
            // without code.
            const CCode* code = moment != nullptr ? moment->m_code : nullptr;
            Buffer_WriteU32(out, uint32_t(line->GetMomentTime(m)));
            Buffer_WriteU32(out, code != nullptr ? uint32_t(Code_GetIndex(code)) : kNone);
            // Unlike rooms and scripts, a moment without code still sends an identity, 0, so each
            // moment takes 16 bytes.
            Buffer_WriteU64(out, code != nullptr ? Code_Identity(code) : 0);
        }
    }
}

void SendPatched(DbgSocket* socket, IBuffer* out)
{
    // Overwrites bytes 4 to 7, which both senders leave as 0. It must run after the last append,
    // because the size covers the whole packet, header included, and growing may move the data.
    Wire_PutWord(out->m_pData + 4, out->m_UsedSize);
    socket->Write(out->m_pData, int32_t(out->m_UsedSize));
}

} // namespace

void Debug_SendGameData(DbgSocket* socket)
{
    IBuffer out(128 * 1024, BUFFER_GROW, 1);
    // Six words, 24 bytes, open the packet; the 0 in second place is the size SendPatched fills
    // in, and the 2 is the command answered.
    for (uint32_t word : {kDebuggerMagic, 0u, 2u, kTagVersion, kDescriptionVersion, kThisPlatform}) Buffer_WriteU32(&out, word);
    WriteCodeList(&out);
    Buffer_WriteU32(&out, kTagObjects);
    Debug_WriteObjects(&out);
    Buffer_WriteU32(&out, kTagScripts);
    Debug_WriteScripts(&out);
    Buffer_WriteU32(&out, kTagFunctions);
    Debug_WriteFunctions(&out);
    Buffer_WriteU32(&out, kTagRoomCode);
    // Has to run before the layers are written, which need its result.
    const int32_t namesUsed = Debug_WriteRoomCode(&out);
    Buffer_WriteU32(&out, kTagUILayers);
    UILayer_WriteCreationCodes(&out, namesUsed);
    Buffer_WriteU32(&out, kTagTimeLines);
    Debug_WriteTimeLines(&out);
    SendPatched(socket, &out);
}

void Debug_SendZBDebug(DbgSocket* socket)
{
    IBuffer out(8, BUFFER_GROW, 1);
    Buffer_WriteU32(&out, kDebuggerMagic);
    Buffer_WriteU32(&out, 0);
    // Without a block the packet is still sent, as 12 bytes: the magic, the size and a 0 word.
    // With one, the block follows the 8-byte header directly, with no command word between them.
    if (g_FormDebugInfo.block != nullptr && g_FormDebugInfo.size > 0) {
        out.WriteBlock(g_FormDebugInfo.block, 1, int32_t(g_FormDebugInfo.size));
    } else {
        Buffer_WriteU32(&out, 0);
    }
    g_DebugConsole.Output("Debug_SendZBDebug: packet size %d\n", int32_t(out.m_UsedSize));
    SendPatched(socket, &out);
}
