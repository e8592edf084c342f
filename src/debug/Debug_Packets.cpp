// The debugger's packets: the token check, the commands, the replies.
#include <cstring>
#include <string>

#include "buffer/IBuffer.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Main.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_Window.h"
#include "networking/Network_Server.h"
#include "networking/Network_Wire.h"
#include "object/Object_Hooks.h"
#include "platform/Console.h"
#include "platform/Debug_Memory.h"
#include "platform/RunState.h"

namespace {

constexpr int32_t kHeader = 16;
constexpr int32_t kReplyHeader = 12;
constexpr uint32_t kReplyStart = 128 * 1024;

enum DebugCommand : int32_t {
    kCmdToken = 0,
    kCmdStatus = 1,
    kCmdGameData = 2,
    kCmdPause = 3,
    kCmdResume = 4,
    kCmdStep = 6,
    kCmdCodeUpdate = 9,
    kCmdWatches = 10,
    kCmdRestart = 14,
    kCmdPicked = 15,
    kCmdBatch = 19,
    kCmdQuit = 20,
    kCmdDebugInfo = 21,
};

uint32_t CommandOf(const uint8_t* data) { return Wire_Word(data + 12); }

// Equal texts take the same time whatever their bytes, so a peer cannot
// find the token one byte at a time by timing the answers.
bool SameToken(const std::string& given, const std::string& token)
{
    // Differing lengths already leave a bit set here. Without it "abcd" would match the token
    // "abc", because the loop stops after the token's three characters.
    uint32_t difference = uint32_t(given.size() ^ token.size());
    for (size_t i = 0; i < token.size(); ++i) difference |= uint8_t(token[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

} // namespace

// The header, the text's length word, the token and its zero.
int32_t Debug_TokenPacketSize() { return kHeader + 4 + int32_t(g_DebugLink.token.size()) + 1; }

namespace {

bool CheckToken(const uint8_t* data, int32_t length)
{
    // The length is checked first, since the command word lies in bytes 12 to 15 of the header.
    if (length < kHeader || CommandOf(data) != kCmdToken) return false;
    DebugRequest request(data, length);
    std::string given;
    return request.Text(&given) && SameToken(given, g_DebugLink.token);
}

void Resume()
{
    Debug_SetPaused(false);
    // A missing shared block counts as windowed; in full screen the window is left alone.
    if (g_SharedRunnerBlock == nullptr || g_SharedRunnerBlock->displayFullScreen == 0) Window_ShowAndRaise();
}

void Restart()
{
    // The patches are put on hold before the restart hook runs, and a paused game is resumed last
    // so that it can act on the restart.
    Debug_HoldPatchesForRestart();
    Object_GetRunHooks().restartGame();
    if (g_DebuggerPaused) Resume();
}

void SendPicked(DbgSocket* socket)
{
    // Twelve bytes of header (magic, total size, command) and the instance id, the same layout
    // Debug_ReplyToRequest builds. The id is -1 when nothing is picked.
    uint8_t reply[16];
    Wire_PutWord(reply, kDebuggerMagic);
    Wire_PutWord(reply + 4, sizeof reply);
    Wire_PutWord(reply + 8, kCmdPicked);
    Wire_PutWord(reply + 12, uint32_t(g_DebugLink.pickedInstance));
    socket->Write(reply, sizeof reply);
}

void RunCommand(DbgSocket* socket, int32_t command, const uint8_t* data, int32_t length)
{
    switch (command) {
    case kCmdGameData: Debug_SendGameData(socket); break;
    case kCmdPause: Debug_SetPaused(true); break;
    case kCmdResume: Resume(); break;
    case kCmdRestart: Restart(); break;
    case kCmdPicked: SendPicked(socket); break;
    case kCmdDebugInfo: Debug_SendZBDebug(socket); break;
    case kCmdStep: {
        DebugRequest request(data, length);
        const int32_t kind = request.S32();
        // A packet too short to hold the kind reads as 0, so the failure is checked to keep that 0
        // from being taken as a step.
        if (!request.Failed()) Debug_SetStep(kind);
        break;
    }
    case kCmdCodeUpdate: Debug_ProcessCodeUpdate(data, length); break;
    case kCmdQuit:
        // Only noted here; ServeLink closes the link once the client has disconnected.
        g_DebugLink.quit = true;
        g_DebugConsole.Output("Got Debugger quit command\n");
        break;
    default:
        // Status, batch and watch requests have no case of their own above and are answered
        // through this branch.
        if (Debug_IsDataCommand(command)) {
            Debug_ReplyToRequest(command, socket, data, length);
        } else {
            g_DebugConsole.Output("ProcessDebugPacket called with unknown command %d\n", command);
        }
    }
}

void WriteFrameSamples(IBuffer* reply)
{
    const std::vector<float> samples = Debug_TakeFrameSamples();
    Buffer_WriteU32(reply, uint32_t(samples.size()));
    for (float sample : samples) Buffer_WriteF32(reply, sample);
}

void WriteEventLines(IBuffer* reply)
{
    const int32_t count = Debug_GetEventCount();
    // The list holds at most 4096 lines, so the count fits in 16 bits.
    Debug_WriteU16(reply, uint16_t(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t kind = 0;
        const char* text = Debug_GetEvent(i, &kind);
        Debug_WriteU16(reply, uint16_t(kind));
        Debug_WriteString(reply, text);
    }
    // Clearing frees the texts, so it has to follow the loop that writes them out.
    Debug_ClearEvents();
}

} // namespace

// ---- the request reader -----------------------------------------------------------

uint32_t DebugRequest::U32()
{
    // Failure is sticky: after one short read each later read fails too, so a caller can read
    // several values and check Failed() once at the end.
    if (m_failed || m_length - m_at < 4) {
        m_failed = true;
        return 0;
    }
    const uint32_t value = Wire_Word(m_data + m_at);
    m_at += 4;
    return value;
}

uint64_t DebugRequest::U64()
{
    // The low word is read in its own statement, because C++ does not fix the order in which the
    // two sides of | are evaluated.
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
}

double DebugRequest::F64()
{
    const uint64_t bits = U64();
    double value;
    // Copying the bytes reinterprets them as a double without breaking the aliasing rules; a cast
    // would convert the number instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool DebugRequest::Text(std::string* out)
{
    const uint32_t n = U32();
    // n counts the closing zero, so 0 is invalid, and the limit is tested before the last byte is
    // looked at. For "abc" n is 4: three characters go to the output and the position moves on by
    // four.
    if (m_failed || n == 0 || n > uint32_t(m_length - m_at) || m_data[m_at + int32_t(n) - 1] != 0) {
        m_failed = true;
        return false;
    }
    out->assign(reinterpret_cast<const char*>(m_data + m_at), n - 1);
    m_at += int32_t(n);
    return true;
}

const uint8_t* DebugRequest::Take(int32_t n)
{
    // Comparing n with the bytes left, rather than adding it to the position, cannot overflow for
    // a huge n.
    if (m_failed || n < 0 || n > m_length - m_at) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* at = m_data + m_at;
    m_at += n;
    return at;
}

bool DebugRequest::Count(int32_t itemBytes, int32_t* count)
{
    const int32_t n = S32();
    // The product is taken in 64 bits. A count of 1073741824 items of 4 bytes would wrap to 0 in
    // 32 bits and pass; here it is 4294967296 and is refused.
    if (m_failed || n < 0 || int64_t(n) * itemBytes > Left()) {
        m_failed = true;
        *count = 0;
        return false;
    }
    *count = n;
    return true;
}

// ---- writers ------------------------------------------------------------------------

void Debug_WriteU16(IBuffer* reply, uint16_t value) { reply->WriteBlock(&value, 2, 1); }

void Debug_WriteString(IBuffer* reply, const char* text)
{
    if (text == nullptr) text = "<null>";
    // The length includes the closing zero, matching what DebugRequest::Text expects: "abc" is
    // sent as 4 and then four bytes.
    const uint32_t n = uint32_t(std::strlen(text)) + 1;
    Buffer_WriteU32(reply, n);
    reply->WriteBlock(text, 1, int32_t(n));
}

void Debug_WriteStatus(IBuffer* reply, DebugRequest& request)
{
    // The debugger's own word, sent back unchanged in the reply.
    const uint32_t token = request.U32();
    const int32_t flags = request.S32();
    Buffer_WriteU32(reply, g_DebuggerPaused ? 1 : 0);
    Buffer_WriteU32(reply, token);
    // The samples here, and the event lines and console output below, are emptied as they are
    // written, so each status reply carries only what came since the last one.
    WriteFrameSamples(reply);
    Buffer_WriteS32(reply, g_FPS);
    uint64_t unaccounted = 0, free = 0, peak = 0;
    Debug_GetMemoryUsage(unaccounted, free, peak);
    Buffer_WriteU32(reply, uint32_t(unaccounted));
    Buffer_WriteU64(reply, free);
    WriteEventLines(reply);
    Debug_WriteString(reply, Debug_TakeOutput().c_str());
    // In a truncated request the flags read as 0, which would switch both settings off; they are
    // changed only when the words were really there. Flags of 3 turn on both the capture and the
    // frames without a wait.
    if (!request.Failed()) {
        Profiler_SetCapture((flags & 1) != 0);
        g_DebuggerNoFrameWait = (flags & 2) != 0;
    }
    Profiler_WriteToDebugger(reply);
}

// ---- packets ------------------------------------------------------------------------

void Debug_ReplyToRequest(int32_t command, DbgSocket* socket, const uint8_t* data, int32_t length)
{
    IBuffer reply(kReplyStart, BUFFER_GROW, 1);
    Buffer_WriteU32(&reply, kDebuggerMagic);
    // Holds the place of the total size, which is known only after the body has been written.
    Buffer_WriteU32(&reply, 0);
    Buffer_WriteU32(&reply, uint32_t(command));
    DebugRequest request(data, length);
    if (command == kCmdBatch) {
        int32_t n = 0;
        // Each sub-command takes at least its own word.
        request.Count(4, &n);
        // A refused count gives n = 0, so the reply still goes out, with no entries. With 10 bytes
        // left, a count of 2 passes (8 bytes) and a count of 3 is refused (12).
        Buffer_WriteU32(&reply, uint32_t(n));
        for (int32_t i = 0; i < n && !request.Failed(); ++i) {
            const int32_t sub = request.S32();
            Buffer_WriteU32(&reply, uint32_t(sub));
            // A batch inside a batch is not run, which rules out recursion driven by the request;
            // its command word still stands in the reply.
            if (sub != kCmdBatch) Debug_ReadCommand(sub, &reply, request);
        }
    } else {
        Debug_ReadCommand(command, &reply, request);
    }
    // The buffer may move as it grows, so its address is taken only now, after the last write.
    Wire_PutWord(reply.m_pData + 4, reply.m_UsedSize);
    socket->Write(reply.m_pData, int32_t(reply.m_UsedSize));
}

bool Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest& request)
{
    switch (command) {
    case kCmdStatus: Debug_WriteStatus(reply, request); return true;
    // Answered here too, so that a batch can ask for the picked instance along with other data.
    case kCmdPicked: Buffer_WriteU32(reply, uint32_t(g_DebugLink.pickedInstance)); return true;
    case kCmdWatches: Debug_EvaluateWatches(reply, request); return true;
    default:
        // The reader decides by itself whether it knows the command; false means that nothing was
        // written for it.
        if (Debug_ReadDataRequest(command, reply, request)) return true;
        g_DebugConsole.Output("Debug_ReadCommand: unknown command %d\n", command);
        return false;
    }
}

bool Debug_IsDataCommand(int32_t command)
{
    return command == kCmdStatus || command == kCmdBatch || command == kCmdWatches || Debug_IsDataRequest(command);
}

bool ProcessDebugPacket(DbgSocket* socket, const uint8_t* data, int32_t length)
{
    // Too short to hold a command word: the packet is ignored and the client stays. Returning
    // false is what drops a client.
    if (length < kHeader) return true;
    if (!g_DebugLink.tokenGiven) {
        // Nothing but the token is taken from a peer that has not given it.
        if (!CheckToken(data, length)) {
            g_DebugConsole.Output("Debugger client dropped: no valid token\n");
            return false;
        }
        g_DebugLink.tokenGiven = true;
        // Lifts the packet size bound that OnLogin set, since later requests can be longer than
        // the token's packet.
        if (g_DebugLink.client != nullptr) g_DebugLink.client->EndLoginBounds();
        Debug_SetConnected(true);
        return true;
    }
    // Reached only after the token was accepted by an earlier packet; the token's own packet runs
    // no command.
    RunCommand(socket, int32_t(CommandOf(data)), data, length);
    return true;
}
