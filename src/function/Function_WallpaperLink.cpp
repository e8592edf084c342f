/*
 * Keeps one companion connection alive and turns its byte stream into wallpaper calls. Process
 * drives it: when a ping is due it reconnects if needed and sends one, then it flushes queued
 * output and passes waiting bytes to ReadMessages. That method cuts whole messages out of
 * m_pending and gives them to HandleMessage. A failed write in Process or an oversized count
 * deletes the socket, and the next due ping opens a new one. ConnectionSettled can also delete it,
 * so m_socket must be tested again after that call.
 */
#include "function/Function_WallpaperLink.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "function/Function_File_Json.h"
#include "function/Function_Wallpaper.h"
#include "networking/Network_Socket.h"
#include "networking/Network_Wire.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

constexpr char kPing[] = "{\"type\": \"ping\"}";

NetworkManager* s_manager = nullptr;
// Connect runs again for each reconnect, but Winsock is to be started once per process, so the
// flag lives outside the manager.
bool s_linkStartedWinsock = false;

// An unset member counts as missing, so callers need one null test for both cases.
const RValue* Member(ZBObjectBase* object, const char* name)
{
    const RValue* value = object->FindMember(name);
    return value != nullptr && Value_Kind(value) != VALUE_UNSET ? value : nullptr;
}

} // namespace

// With the bytes 05 00 00 00 and two more, length is 6 and 2 < 5, so the answer is 0; at 9 bytes
// it is 1. A count of 0 is a whole message with empty text. An oversized count is refused as soon
// as its four bytes are in, before any text is stored. Below four bytes *size is left untouched.
int WallpaperLink_CutMessage(const uint8_t* data, int64_t length, int64_t* size)
{
    if (length < 4) return 0;
    // The count is read as unsigned and compared in 64 bits: no count can
    // wrap the sum below.
    *size = int64_t(Wire_Word(data));
    if (*size > kLinkMaxMessage) return -1;
    return length - 4 >= *size ? 1 : 0;
}

void NetworkManager::Connect()
{
    if (m_socket != nullptr) return;
    m_socket = new zbSocket(eSocketType_tcp, kSocketMaxMessage);
    if (!s_linkStartedWinsock) {
        Network_StartWinsock();
        s_linkStartedWinsock = true;
    }
    m_socket->AllocReceiveBuffer(m_bufferSize);
    m_socket->Create();
    g_DebugConsole.Output("Connecting to %s:%i...\n", m_host, m_port);
    // The asynchronous mode is a global, so it is switched on for this one connect and put back
    // for other sockets.
    const bool wasAsync = g_network_async_connect;
    g_network_async_connect = true;
    const int32_t result = m_socket->Connect(m_host, m_port);
    g_network_async_connect = wasAsync;
    if (result != 0) {
        g_DebugConsole.Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", m_host, m_port, result, errno);
        Disconnect();
        return;
    }
    // A result of 0 may only mean that the connect is under way; ConnectionSettled finds out how
    // it ended.
    m_connecting = true;
    m_pendingLength = 0;
}

void NetworkManager::Disconnect()
{
    // The m_pending block stays allocated for the next connection to grow. Zeroing its length is
    // what drops a half-received message, which must not be joined to a new stream.
    delete m_socket;
    m_socket = nullptr;
    m_connecting = false;
    m_pendingLength = 0;
}

// Once the connect has ended: whoever listens at the companion's port on
// this machine must be our own user, or the link is not used.
bool NetworkManager::ConnectionSettled()
{
    // False means either still connecting or just closed; the two differ in whether m_socket is
    // null. Because m_connecting is cleared before the owner check, that check runs once per
    // connection.
    if (!m_connecting) return true;
    const int32_t outcome = m_socket->CheckConnect();
    if (outcome == 0) return false;
    m_connecting = false;
    if (outcome < 0) return true; // the first write reports it
    uint32_t owner = 0;
    const int ours = Net_LocalListenerIsOurs(m_port, &owner);
    if (ours == 1) return true;
    if (ours == 0) {
        g_DebugConsole.Output("The companion port %i is held by user %u, not by this user: closing the link.\n", m_port, owner);
    } else {
        g_DebugConsole.Output("The companion port %i has no listener of this user: closing the link.\n", m_port);
    }
    Disconnect();
    return false;
}

int64_t NetworkManager::Send(const char* text, int32_t length)
{
    if (m_socket == nullptr) return -1;
    // The answer is ignored on purpose: a write is allowed while the connect is under way, and
    // only a deleted socket stops it.
    ConnectionSettled();
    if (m_socket == nullptr) return -1;
    uint8_t* message = static_cast<uint8_t*>(MEM_ALLOC(size_t(length) + 4));
    Wire_PutWord(message, uint32_t(length));
    std::memcpy(message + 4, text, size_t(length));
    const int64_t result = m_socket->Write(message, int64_t(length) + 4);
    MEM_FREE(message);
    if (result < 0) g_DebugConsole.Output("Error sending packet. Error code: %i!\n", int32_t(result));
    return result;
}

void NetworkManager::Process()
{
    const int64_t now = Timing_GetTime();
    if (now - m_lastPing >= m_pingInterval) {
        // Stamped before the attempt, so a failed connect waits a full interval instead of being
        // retried at every step.
        m_lastPing = now;
        Connect();
        if (m_socket == nullptr) return;
        // The terminator is not sent: the text is 16 bytes, so Send writes 20, starting with 10 00
        // 00 00.
        if (Send(kPing, int32_t(sizeof kPing - 1)) < 0) {
            Disconnect();
            return;
        }
    }
    if (m_socket == nullptr || !ConnectionSettled() || m_socket == nullptr) return;
    // A ping written while the connect was still under way waits in the
    // socket's queue: it must go now, not behind the next ping.
    if (!m_socket->FlushUnsent()) {
        g_DebugConsole.Output("Error sending packet. Error code: %i!\n", -1);
        Disconnect();
        return;
    }
    if (m_socket->BytesAvailable() > 0) ReadMessages();
}

void NetworkManager::ReadMessages()
{
    uint8_t* buffer = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_bufferSize) + 1));
    for (;;) {
        std::memset(buffer, 0, size_t(m_bufferSize) + 1);
        const int64_t count = m_socket->Read(buffer, m_bufferSize);
        g_DebugConsole.Output("NetworkManager::Process, read %i bytes.\n", int32_t(count));
        if (count <= 0) break;
        m_pending = static_cast<uint8_t*>(MEM_REALLOC(m_pending, size_t(m_pendingLength + count + 1)));
        std::memcpy(m_pending + m_pendingLength, buffer, size_t(count));
        m_pendingLength += count;
        int64_t at = 0;
        int64_t size = 0;
        // If 30 bytes are pending and the first text has 16, that message ends at 20; the 10 left
        // are too few for a 16-byte text, so they wait for the next read.
        for (int cut; (cut = WallpaperLink_CutMessage(m_pending + at, m_pendingLength - at, &size)) != 0; at += size + 4) {
            if (cut < 0) {
                g_DebugConsole.Output("NetworkManager::Process, a message of %lld bytes is more than %lld: closing the link.\n", (long long)size,
                                      (long long)kLinkMaxMessage);
                MEM_FREE(buffer);
                return Disconnect();
            }
            char* text = static_cast<char*>(MEM_ALLOC(size_t(size) + 1));
            std::memcpy(text, m_pending + at + 4, size_t(size));
            text[size] = '\0';
            g_DebugConsole.Output("NetworkManager::Process, processing message of %i bytes: %s.\n", int32_t(size), text);
            // A handler may send through this socket without losing it here, since Process reads
            // only once m_connecting is false and Send then skips the owner check.
            HandleMessage(text);
            MEM_FREE(text);
        }
        // The remainder can overlap its new place at the front, hence memmove.
        std::memmove(m_pending, m_pending + at, size_t(m_pendingLength - at));
        m_pendingLength -= at;
    }
    MEM_FREE(buffer);
}

// A message that is not JSON, or not an object, is logged and dropped: one
// local program's bad message must not end the game.
void NetworkManager::HandleMessage(const char* text)
{
    RValue parsed;
    if (!Json_ParseText(&parsed, text)) {
        g_DebugConsole.Output("JSON parse error of packet.\n");
        Value_Free(&parsed);
        return;
    }
    if (Value_Kind(&parsed) != VALUE_OBJECT || parsed.obj == nullptr) {
        g_DebugConsole.Output("Unsupported structure of packet.\n");
        Value_Free(&parsed);
        return;
    }
    const RValue* type = Member(parsed.obj, "type");
    const RValue* value = Member(parsed.obj, "value");
    const char* name = type != nullptr && Value_Kind(type) == VALUE_STRING ? Value_GetStringText(type) : "";
    // Unknown types, and updates without a value, fall through and are ignored. The parsed value
    // is freed last because type and value are borrowed from its object.
    if (std::strcmp(name, "config_update") == 0 && value != nullptr) {
        Wallpaper_ApplyConfigUpdate(value);
    } else if (std::strcmp(name, "config_reset") == 0) {
        Wallpaper_ResetConfig();
    } else if (std::strcmp(name, "connected") == 0) {
        // The companion's values go in first, so the configuration sent back is read after they
        // were applied.
        if (value != nullptr) Wallpaper_ApplyConfigUpdate(value);
        Wallpaper_SendDefinition();
        Wallpaper_SendConfig();
        Wallpaper_SendSubscriptions();
    } else if (std::strcmp(name, "subscription_data") == 0 && value != nullptr) {
        Wallpaper_ApplySubscriptionData(value);
    }
    Value_Free(&parsed);
}

void NetworkManager_Start()
{
    if (s_manager != nullptr) return;
    s_manager = new NetworkManager();
    s_manager->Connect();
}

NetworkManager* NetworkManager_Get() { return s_manager; }

void NetworkManager_SendText(const char* text)
{
    if (s_manager != nullptr) s_manager->Send(text, int32_t(std::strlen(text)));
}
