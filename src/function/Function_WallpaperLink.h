// The live wallpaper's link to its companion program: TCP to localhost
// port 38183, each message a 32-bit little-endian byte count and that much
// JSON text. The game announces its settings and subscriptions; the
// companion sends changes and data. Serviced once a game step.
#pragma once

#include <cstdint>

class zbSocket;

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
