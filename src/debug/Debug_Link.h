// The debugger link's own state and its parts, shared by its files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class zbServer;
class zbSocket;
class DbgSocket;
class IBuffer;

struct DebugLinkState {
    zbServer* server = nullptr; // the interface; null: the link is off
    zbSocket* client = nullptr; // the logged-in client, before and after its token
    bool tokenGiven = false;
    bool connected = false;
    bool waitForConnect = false;
    bool quit = false;
    int32_t pickedInstance = -1;
    std::string token;
    std::string errorText; // the runtime error the game stopped at
};
extern DebugLinkState g_DebugLink;

// A request's bytes, read with every length checked against what is left:
// a read past the end fails and leaves the reader failed.
class DebugRequest {
public:
    // Reading starts after the packet header, or at `start`.
    DebugRequest(const uint8_t* data, int32_t length, int32_t start = 16) : m_data(data), m_length(length), m_at(start) {}
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    double F64();
    // A text: u32 n (length + 1), then n bytes ending in zero.
    bool Text(std::string* out);
    // n raw bytes, in place; null (failing the reader) when fewer are left.
    const uint8_t* Take(int32_t n);
    int32_t Left() const { return m_failed ? 0 : m_length - m_at; }
    bool Failed() const { return m_failed; }
    // A count of items of at least itemBytes each: refused (failing the
    // reader) when the bytes left cannot hold them.
    bool Count(int32_t itemBytes, int32_t* count);

private:
    const uint8_t* m_data;
    int32_t m_length;
    int32_t m_at;
    bool m_failed = false;
};

bool ProcessDebugPacket(DbgSocket* socket, const uint8_t* data, int32_t length);
// The size of the packet that carries the token.
int32_t Debug_TokenPacketSize();
void Debug_ReplyToRequest(int32_t command, DbgSocket* socket, const uint8_t* data, int32_t length);
// False for a command it does not know (nothing is written).
bool Debug_ReadCommand(int32_t command, IBuffer* reply, DebugRequest& request);
void Debug_WriteStatus(IBuffer* reply, DebugRequest& request);
void Debug_WriteString(IBuffer* reply, const char* text);
void Debug_WriteU16(IBuffer* reply, uint16_t value);

// Commands 2 and 21: the game-data description and the debug-information file.
void Debug_SendGameData(DbgSocket* socket);
void Debug_SendZBDebug(DbgSocket* socket);
// Script variables at or above it are sent by name; set by the description.
extern int32_t g_DebugNameThreshold;

std::string Debug_TakeOutput();
std::vector<float> Debug_TakeFrameSamples();

// Commands answered through a reply (data requests, status, batch).
bool Debug_IsDataCommand(int32_t command);
// The data requests of the game's state; false for a command that is none.
bool Debug_IsDataRequest(int32_t command);
bool Debug_ReadDataRequest(int32_t command, IBuffer* reply, DebugRequest& request);
// The poll of the interpreter's debug run loop is due.
bool Debug_RunLoopPollDue();
std::string Debug_TakeOutput();
std::vector<float> Debug_TakeFrameSamples();

// Commands answered through a reply (data requests, status, batch).
bool Debug_IsDataCommand(int32_t command);
// The data requests of the game's state; false for a command that is none.
bool Debug_IsDataRequest(int32_t command);
bool Debug_ReadDataRequest(int32_t command, IBuffer* reply, DebugRequest& request);
// The code commands (description, code updates); false for any other.
bool Debug_RunCodeCommand(DbgSocket* socket, int32_t command, const uint8_t* data, int32_t length);

