// The live wallpaper's link to its companion program: TCP to localhost
// port 38183, each message a 32-bit little-endian byte count and that much
// JSON text. The game announces its settings and subscriptions; the
// companion sends changes and data. Serviced once a game step.
#pragma once

#include <cstdint>

class zbSocket;

// A companion message larger than this ends the connection: no settings
// text comes near it, and a wrong count must not make us buffer gigabytes.
inline constexpr int64_t kLinkMaxMessage = 16 * 1024 * 1024;

// The message at the front of the bytes: 1 when it is whole (its text's
// size in *size), 0 when more must come, -1 when its count passes the
// maximum.
int WallpaperLink_CutMessage(const uint8_t* data, int64_t length, int64_t* size);

class NetworkManager {
public:
    void Connect();
    void Process();
    // The count and the text in one write; -1 without a connection.
    int64_t Send(const char* text, int32_t length);

private:
    void Disconnect();
    bool ConnectionSettled();
    void ReadMessages();
    void HandleMessage(const char* text);

    zbSocket* m_socket = nullptr;
    int32_t m_bufferSize = 0x10000;
    int64_t m_lastPing = 0;
    const char* m_host = "localhost";
    int32_t m_port = 38183;
    int64_t m_pingInterval = 10000000;
    bool m_connecting = false;
    // Bytes of a message that has not fully arrived, kept across steps.
    uint8_t* m_pending = nullptr;
    int64_t m_pendingLength = 0;
};

// Made once, in live-wallpaper mode, during start-up.
void NetworkManager_Start();
// Null before NetworkManager_Start.
NetworkManager* NetworkManager_Get();
// Sends a text when the manager exists.
void NetworkManager_SendText(const char* text);
