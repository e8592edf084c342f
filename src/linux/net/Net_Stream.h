// A connected byte stream for the WebSocket client: TCP, optionally wrapped
// in TLS. The only code that includes the TLS library.
//
// TLS always checks the peer: the certificate against the default trust
// store (SSL_CERT_FILE and SSL_CERT_DIR choose another one) and the host
// name against the certificate, with the name sent for SNI. Every call
// waits at most the time it is given and gives up early when the stop flag
// is set, so a worker thread that owns a stream can always be ended.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct NetStream;

// Connects to host:port (an IPv6 literal without brackets works) within
// timeoutMs, with TLS when `tls`; null on failure with a line in `error`.
NetStream* NetStream_Open(const char* host, int32_t port, bool tls, int32_t timeoutMs, const std::atomic<bool>* stop, char* error, size_t errorSize);
// Up to size bytes, waiting at most waitMs for some: the count, 0 when none
// came in time (or the stream was woken), -1 when the peer closed the
// stream or it failed.
int64_t NetStream_Read(NetStream* stream, void* data, size_t size, int32_t waitMs);
// Ends a NetStream_Read's wait early; any thread may call it.
void NetStream_Wake(NetStream* stream);
// Writes every byte unless the stream fails, the stop flag is set or
// timeoutMs passes without progress.
bool NetStream_WriteAll(NetStream* stream, const void* data, size_t size, int32_t timeoutMs, const std::atomic<bool>* stop);
void NetStream_Close(NetStream* stream);

// Unpredictable bytes from the kernel (WebSocket keys and masks).
void Net_RandomBytes(void* out, size_t size);
