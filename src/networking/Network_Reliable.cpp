#include "networking/Network_Reliable.h"

#include "networking/Network_Socket.h"

int32_t Rely_SendPacket(zbSocket* socket, const char* host, int32_t port, const void* data, int32_t length)
{
    return socket->SendDatagram(host, port, data, length, true);
}

bool Rely_ReceivePacket(zbSocket*, const uint8_t**, int64_t*) { return true; }

void Rely_Update() {}
