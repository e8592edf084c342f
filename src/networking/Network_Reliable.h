// Reliable UDP: every datagram carries {CRC-32, type, sequence} and is held
// until its receiver acknowledges it, resent every 3 s; receivers drop
// damaged datagrams and duplicates and acknowledge once a second.
//
// Bounds the open wire format cannot give by itself: an acknowledgement
// clears a held datagram only when it comes from that datagram's
// destination to the socket that sent it; a datagram is given up after 20
// resends; at most 256 peers are remembered and one silent for 60 s is
// forgotten.
#pragma once

#include <cstdint>

class zbSocket;

// Payload bytes sent (the header not counted), -4 when no more than the
// header went out, or the send's negative code.
int32_t Rely_SendPacket(zbSocket* socket, const char* host, int32_t port, const void* data, int32_t length);
// Checks the datagram the socket just read (its sender in m_host, m_port)
// and moves data and length to its payload; false when nothing is to be
// delivered.
bool Rely_ReceivePacket(zbSocket* socket, const uint8_t** data, int64_t* length);
// The per-step acknowledgements and resends.
void Rely_Update();
// Forgets every held datagram and peer (the sockets are all closed).
void Rely_Reset();
