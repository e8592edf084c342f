// The network built-ins: sockets, servers, connects, sends, resolution and
// the settings, all over the socket table. Every id a script passes is
// checked against the table before use, and every buffer send is cut to the
// bytes the buffer holds.
#include "function/Function_Network.h"

#include <algorithm>
#include <cstring>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "networking/Network_Reliable.h"
#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Largest client count CreateServer accepts: 1014 passes and 1015 raises.
constexpr int32_t kMaxServerClients = 1014;

// Process-wide and never cleared, so StartWinsock makes its call to Network_StartWinsock once and
// later calls fall straight through.
bool s_winsockStarted = false;

// The name is the script-visible one and goes into the message, which is why helpers shared by
// several built-ins take it as a parameter instead of using a fixed text.
void CheckWallpaper(const char* name)
{
    if (g_Options.wallpaper) RaiseScriptError("Error :: %s invalid in a Live Wallpaper\n", name);
}

// Started on first use by the create, connect, broadcast and resolve built-ins. The other senders
// need a live id before they do anything, so they don't repeat the call.
void StartWinsock()
{
    if (s_winsockStarted) return;
    Network_StartWinsock();
    s_winsockStarted = true;
}

// The bytes of a buffer argument, cut to what the buffer holds.
struct BufferBytes {
    // Points into the buffer's own memory; nothing is copied here and nothing here frees it. Use
    // it within the same built-in call and don't keep it.
    const uint8_t* data;
    int32_t size;
};

// Resolves argument n as a buffer reference. On false, out is left unset, so callers must test the
// return before reading it. The buffer's unsigned size is capped at INT32_MAX before the cast,
// which keeps the upper clamp bound from going negative. With a 64-byte buffer, a requested size
// of 500 becomes 64 and -5 becomes 0; data starts at the front of the buffer in both cases.
bool BufferArg(const RValue* args, int32_t n, int32_t size, BufferBytes* out)
{
    IBuffer* buffer = Buffer_Get(int32_t(Arg_GetRefIndex(args, n, REFTYPE_BUFFER, true)));
    if (buffer == nullptr) return false;
    *out = {buffer->m_pAlignedData, std::clamp<int32_t>(size, 0, int32_t(std::min<uint32_t>(buffer->m_Size, INT32_MAX)))};
    return true;
}

// Reserves a slot, builds the socket and returns the slot index, which is the id scripts hold. It
// doesn't call Create on the socket; that is left to the caller.
int32_t NewSocket(int32_t type)
{
    if (type == eSocketType_bluetooth) RaiseScriptError("Error: Bluetooth not yet implemented");
    // A negative slot is tested before the socket is allocated, so a full table leaves no object
    // to free.
    const int32_t id = Network_AllocSocketSlot();
    if (id < 0) RaiseScriptError("Cannot allocate any more sockets");
    zbSocket* socket = new zbSocket(type, kSocketMaxMessage);
    // The socket carries its own table index, which ConnectAsync later hands back to the script.
    // The receive buffer is also set up before the socket is stored in the table, so an entry
    // found there is complete.
    socket->m_id = uint32_t(id);
    socket->AllocReceiveBuffer(kSocketScratch);
    g_SocketTable[id].socket = socket;
    return id;
}

void F_NetworkCreateSocket(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_create_socket");
    // The failure value goes in first, so each early exit below reports -1 without setting it
    // again. Most handlers here follow this pattern.
    Result_SetReal(result, -1);
    StartWinsock();
    SocketLock lock;
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t id = NewSocket(type);
    // Datagram kinds can be used without a connect, so they are created at once. Other kinds get
    // only their table entry here and go on to the connect built-ins.
    if (Socket_IsDatagramKind(type)) g_SocketTable[id].socket->Create();
    Result_SetReal(result, id);
}

void F_NetworkCreateSocketExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_create_socket_ext");
    Result_SetReal(result, -1);
    StartWinsock();
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t id = NewSocket(type);
    zbSocket* socket = g_SocketTable[id].socket;
    socket->Create();
    // Type 3 is left unbound, so its port has no effect. For the other types a nonzero Bind result
    // gives the slot back and the script sees -1.
    if (type != 3 && socket->Bind(port) != 0) return Network_DestroySocket(id);
    Result_SetReal(result, id);
}

// Shared by the framed and raw server built-ins; raw is passed on to the zbServer constructor. The
// arguments are checked before a slot is taken, so a refused call uses up no table entry.
void CreateServer(RValue& result, RValue* args, bool raw, const char* name)
{
    CheckWallpaper(name);
    Result_SetReal(result, -1);
    StartWinsock();
    const int32_t type = Arg_GetInt32(args, 0);
    const int32_t port = Arg_GetInt32(args, 1);
    const int32_t maxClients = Arg_GetInt32(args, 2);
    if (maxClients > kMaxServerClients)
        RaiseScriptError("Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
    if (maxClients < 1) RaiseScriptError("Maximum number of clients for server cannot be less than 1");
    if (type == eSocketType_bluetooth) RaiseScriptError("Error: Bluetooth not yet implemented");
    if (type == eSocketType_wss) RaiseScriptError("Error: WSS not yet implemented");
    // Held from the slot's allocation until SetId, so no other holder of the lock meets a slot
    // that is reserved but not yet set up.
    SocketLock lock;
    const int32_t id = Network_AllocSocketSlot();
    if (id < 0) RaiseScriptError("Cannot allocate anymore sockets");
    zbServer* server = new zbServer(raw);
    g_SocketTable[id].server = server;
    // The server is already in the table when Open runs, so a nonzero result must undo both steps:
    // delete the object, then reset the entry so that it holds no dangling pointer. The result is
    // still -1 from above.
    if (server->Open(type, port, maxClients, false) != 0) {
        delete server;
        g_SocketTable[id] = SocketTableEntry{false, nullptr, nullptr, nullptr};
        return;
    }
    server->SetId(id);
    Result_SetReal(result, id);
}

void F_NetworkCreateServer(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { CreateServer(result, args, false, "network_create_server"); }

void F_NetworkCreateServerRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CreateServer(result, args, true, "network_create_server_raw");
}

// The socket a connect built-in names; raises for anything else.
zbSocket* ConnectTarget(const char* name, int32_t argc, RValue* args, bool countChecked)
{
    CheckWallpaper(name);
    StartWinsock();
    // network_connect and network_connect_async demand exactly three arguments; the two raw forms
    // pass false and skip this test.
    if (countChecked && argc != 3) RaiseScriptError("Illegal argument count");
    const int32_t id = Arg_GetInt32(args, 0);
    // The range test has to come before the table is indexed. A slot without a socket of its own
    // is refused with the same message as an index out of range.
    if (id < 0 || id >= kSocketTableSize || g_SocketTable[id].socket == nullptr) RaiseScriptError("Illegal socket index");
    return g_SocketTable[id].socket;
}

void F_NetworkConnect(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // This built-in starts from 0, unlike the other connect built-ins, which start from -1.
    Result_SetReal(result, 0);
    zbSocket* socket = ConnectTarget("network_connect", argc, args, true);
    SocketLock lock;
    // Each connect sets the mode again, and the send built-ins compare it with their own to warn
    // about mixed use. The last argument of ConnectWrap is the opposite of this flag.
    socket->m_raw = false;
    Result_SetReal(result, socket->ConnectWrap(Arg_GetString(args, 1), Arg_GetInt32(args, 2), true));
}

void F_NetworkConnectRaw(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    zbSocket* socket = ConnectTarget("network_connect_raw", argc, args, false);
    SocketLock lock;
    socket->m_raw = true;
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    // A raw WebSocket still goes through ConnectWrap, with false as its last argument; other kinds
    // call Connect directly. ConnectAsync differs in using ConnectWrap for every kind.
    Result_SetReal(result, Socket_IsWebSocket(socket->m_type) ? socket->ConnectWrap(host, port, false) : socket->Connect(host, port));
}

void ConnectAsync(RValue& result, int32_t argc, RValue* args, bool raw, const char* name)
{
    Result_SetReal(result, -1);
    zbSocket* socket = ConnectTarget(name, argc, args, !raw);
    SocketLock lock;
    socket->m_raw = raw;
    // The global also holds the script's own choice from network_set_config option 1. It is forced
    // on for this one connect and then put back, so that choice survives the call.
    const bool saved = g_network_async_connect;
    g_network_async_connect = true;
    const int32_t connected = socket->ConnectWrap(Arg_GetString(args, 1), Arg_GetInt32(args, 2), !raw);
    g_network_async_connect = saved;
    // Success reports the socket id, not the connect result: for the socket in slot 4, a
    // ConnectWrap result of 0 gives the script 4. A negative result leaves -1.
    if (connected >= 0) Result_SetReal(result, int32_t(socket->m_id));
}

void F_NetworkConnectAsync(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ConnectAsync(result, argc, args, false, "network_connect_async");
}

void F_NetworkConnectRawAsync(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    ConnectAsync(result, argc, args, true, "network_connect_raw_async");
}

// The stream socket a send built-in may use, after its kind messages.
zbSocket* StreamSendTarget(int32_t id, const char* name)
{
    // A dead id returns null without a message, while a server or a non-stream socket is named on
    // the console. None of these cases raises a script error; the caller just leaves its -1 in
    // place.
    if (!Network_IsLive(id)) return nullptr;
    if (g_SocketTable[id].server != nullptr) {
        g_DebugConsole.Output("%s() - can only be used on TCP sockets (not servers)\n", name);
        return nullptr;
    }
    zbSocket* socket = g_SocketTable[id].socket;
    if (socket == nullptr || !Socket_IsStreamKind(socket->m_type)) {
        g_DebugConsole.Output("%s() - can only be used on TCP sockets\n", name);
        return nullptr;
    }
    return socket;
}

void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_send_packet");
    Result_SetReal(result, -1);
    SocketLock lock;
    zbSocket* socket = StreamSendTarget(Arg_GetInt32(args, 0), "network_send_packet");
    if (socket == nullptr) return;
    // Only a warning: the packet is still sent on a raw socket.
    if (socket->m_raw) g_DebugConsole.Output("WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    BufferBytes bytes;
    if (!BufferArg(args, 1, Arg_GetInt32(args, 2), &bytes)) return;
    if (Socket_IsWebSocket(socket->m_type)) return Result_SetReal(result, socket->SendWebSocket(bytes.data, bytes.size, true, false));
    Result_SetReal(result, double(socket->SendPacket(bytes.data, bytes.size)));
}

void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CheckWallpaper("network_send_raw");
    Result_SetReal(result, -1);
    // The fourth argument is optional, so it is read only when argc shows it is there; leaving it
    // out means 0.
    const int32_t options = argc > 3 ? Arg_GetInt32(args, 3) : 0;
    // Bit 1 asks for binary and bit 2 for text. 0, 1 and 2 pass both tests, 3 is stopped by this
    // one and 4 by the next.
    if ((options & 3) == 3) RaiseScriptError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    if (options > 3) RaiseScriptError("network_send_raw() - Invalid 'options' parameter");
    SocketLock lock;
    zbSocket* socket = StreamSendTarget(Arg_GetInt32(args, 0), "network_send_raw");
    if (socket == nullptr) return;
    if (!socket->m_raw) g_DebugConsole.Output("WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n");
    BufferBytes bytes;
    if (!BufferArg(args, 1, Arg_GetInt32(args, 2), &bytes)) return;
    if (Socket_IsWebSocket(socket->m_type)) return Result_SetReal(result, socket->SendWebSocket(bytes.data, bytes.size, false, (options & 2) != 0));
    // WebSockets have already returned above, so a set bit here means an option given for a socket
    // that can't honour it. With options 0 the bytes go out through Write, not through the
    // SendPacket call that network_send_packet uses.
    if (options & 1) RaiseScriptError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    if (options & 2) RaiseScriptError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
    Result_SetReal(result, double(socket->Write(bytes.data, bytes.size)));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_send_broadcast");
    Result_SetReal(result, -1);
    StartWinsock();
    BufferBytes bytes;
    // A bad buffer raises here, whereas the other senders return -1 quietly.
    if (!BufferArg(args, 2, Arg_GetInt32(args, 3), &bytes)) RaiseScriptError("Illegal Buffer ID");
    SocketLock lock;
    const int32_t id = Arg_GetInt32(args, 0);
    if (!Network_IsLive(id)) {
        g_DebugConsole.Output("network_send_broadcast - invalid socket ID specified (%d)\n", id);
        return;
    }
    zbSocket* socket = Network_EntrySocket(id);
    if (socket == nullptr || Socket_IsStreamKind(socket->m_type)) {
        g_DebugConsole.Output("network_send_broadcast - can only send broadcast on UDP sockets\n");
        return;
    }
    const int32_t sent = socket->SendBroadcast(Arg_GetInt32(args, 1), bytes.data, bytes.size);
    // Success reports the clamped size and not the value SendBroadcast returned: asking for 500
    // bytes of a 64-byte buffer gives 64. A negative value is passed on unchanged.
    Result_SetReal(result, sent < 0 ? sent : bytes.size);
}

void SendUDP(RValue& result, RValue* args, bool framed, const char* name)
{
    CheckWallpaper(name);
    Result_SetReal(result, -1);
    SocketLock lock;
    const int32_t id = Arg_GetInt32(args, 0);
    BufferBytes bytes;
    // The buffer is looked up only once the id is known to be live. Either failure leaves -1 with
    // no message.
    if (!Network_IsLive(id) || !BufferArg(args, 3, Arg_GetInt32(args, 4), &bytes)) return;
    zbSocket* socket = Network_EntrySocket(id);
    if (socket == nullptr) return;
    if (Socket_IsStreamKind(socket->m_type)) {
        g_DebugConsole.Output("%s() - can only send UDP on UDP sockets\n", name);
        return;
    }
    const char* host = Arg_GetString(args, 1);
    const int32_t port = Arg_GetInt32(args, 2);
    const zbSocket* own = g_SocketTable[id].socket;
    // The reliable path needs both the framed built-in and the flag set by network_set_config
    // option 2 on the entry's own socket. The raw built-in sends a plain datagram even when that
    // flag is on.
    if (framed && own != nullptr && own->m_reliable) return Result_SetReal(result, Rely_SendPacket(socket, host, port, bytes.data, bytes.size));
    Result_SetReal(result, socket->SendDatagram(host, port, bytes.data, bytes.size, framed));
}

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SendUDP(result, args, true, "network_send_udp"); }

void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) { SendUDP(result, args, false, "network_send_udp_raw"); }

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_resolve");
    {
        // The lock covers only the start-up. The lookup below runs after it is released, so a slow
        // name resolution doesn't hold up other users of the socket table.
        SocketLock lock;
        StartWinsock();
    }
    char text[64];
    Socket_ResolveToText(Arg_GetString(args, 0), text, sizeof text);
    // The text lives in a local array, so the result needs a copy that outlasts this call.
    Value_SetStringCopy(&result, text);
}

void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_destroy");
    Network_DestroySocket(Arg_GetInt32(args, 0));
}

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    CheckWallpaper("network_set_timeout");
    Result_SetReal(result, 0);
    SocketLock lock;
    const int32_t id = Arg_GetInt32(args, 0);
    if (!Network_IsLive(id)) return;
    zbSocket* socket = Network_EntrySocket(id);
    // Only a nonzero SetTimeouts result gives -1; a dead id or an entry without a socket still
    // reports 0.
    if (socket != nullptr && socket->SetTimeouts(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)) != 0) Result_SetReal(result, -1);
}

// The script socket an option names, raising `serverError` for a server.
zbSocket* OwnSocket(int32_t id, const char* serverError)
{
    // The table is indexed without a range check, so the id must have passed Network_IsLive first,
    // as it has in SetSocketOption. The returned socket can be null, which callers test.
    if (g_SocketTable[id].server != nullptr) RaiseScriptError("%s", serverError);
    return g_SocketTable[id].socket;
}

void SetSocketOption(RValue& result, int32_t option, int32_t argc, RValue* args)
{
    const int32_t id = Arg_GetInt32(args, 1);
    if (!Network_IsLive(id)) return;
    zbSocket* socket = Network_EntrySocket(id);
    // Options 0 and 1 and anything above 8 are dealt with by F_NetworkSetConfig, so the default
    // case stands for option 8 alone.
    switch (option) {
    case 2:
        if (zbSocket* own = OwnSocket(id, "unable to enable reliable UDP on a server it must be a socket")) own->m_reliable = true;
        return;
    case 3:
        if (zbSocket* own = OwnSocket(id, "unable to disable reliable UDP on a server it must be a socket")) own->m_reliable = false;
        return;
    case 4:
        if (socket != nullptr) Result_SetReal(result, socket->SetLinger());
        return;
    case 5:
        if (zbSocket* own = OwnSocket(id, "unable to set WS Protocol on a server it must be a socket"); own != nullptr && argc > 2) {
            // The socket holds its own duplicate of the string, so the old one is freed before the
            // pointer is replaced. The argc test above matters because the third argument may be
            // absent.
            MEM_FREE(own->m_protocol);
            own->m_protocol = MemoryManager_StrDup(Arg_GetString(args, 2));
        }
        return;
    case 6:
    case 7:
        if (socket != nullptr) socket->SetMulticast(option == 6);
        return;
    default:
        if (socket != nullptr && argc > 2) socket->m_maxMessage = Arg_GetInt32(args, 2);
        return;
    }
}

void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    CheckWallpaper("network_set_config");
    Result_SetReal(result, 0);
    // The row's count is -1 and the handler checks argc itself. A call with no arguments becomes
    // option -1 and gets the unknown-parameter error.
    const int32_t option = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    if (option < 0 || option > 8) {
        Result_SetReal(result, -1);
        RaiseScriptError("network_set_config : unknown parameter");
    }
    if (argc < 2) return;
    // Options 0 and 1 are global settings with their value in argument 1. From option 2 on,
    // argument 1 is a socket id and any value moves to argument 2.
    if (option == 0) {
        g_NetworkConnectTimeout = Arg_GetInt32(args, 1);
    } else if (option == 1) {
        g_network_async_connect = Arg_GetBool(args, 1);
    } else {
        SocketLock lock;
        SetSocketOption(result, option, argc, args);
    }
}

// The third column is the registered argument count. A handler that reads past it, as
// network_send_raw does, has to test argc for the extra arguments.
const BuiltinRow kNetworkBuiltins[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_connect_async", F_NetworkConnectAsync, 3},
    {"network_connect_raw_async", F_NetworkConnectRawAsync, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 3},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, -1},
};

} // namespace

void Network_RegisterFunctions()
{
    // The table is cleared before the names are registered, so the built-ins start with no
    // leftover sockets.
    Network_ClearTable();
    Function_AddRows(kNetworkBuiltins);
}
