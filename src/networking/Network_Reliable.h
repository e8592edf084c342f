// Reliable UDP as the sockets call it: the least form sends a reliable
// datagram as a plain framed one and keeps every received datagram whole;
// the reliable layer completes these calls with its sequence numbers,
// acknowledgements and resends.
#pragma once

#include <cstdint>

class zbSocket;

// Bytes handed on (header included), or a negative code.
int32_t Rely_SendPacket(zbSocket* socket, const char* host, int32_t port, const void* data, int32_t length);
// Strips the reliable header in place; false when nothing is left to deliver.
bool Rely_ReceivePacket(zbSocket* socket, const uint8_t** data, int64_t* length);
// The per-step acknowledgements and resends.
void Rely_Update();
