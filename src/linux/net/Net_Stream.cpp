/*
 * Opens, reads, writes and closes one connection, either plain TCP or TLS over the same
 * non-blocking socket. NetStream_Open connects first and then, if asked, runs the TLS handshake;
 * after that a non-null tls pointer decides which route a read or write takes. The code tries an
 * operation and, when told to wait, polls: in short slices where a stop flag must be noticed, or
 * beside the stream's eventfd where another thread may end the wait. TLS calls go through the
 * shared table s_tls, which Tls_Bind must have filled first.
 */
#include "linux/net/Net_Stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "linux/SharedLibrary.h"
#include "linux/net/Net_Posix.h"
#include "platform/ErrorReport.h"
#include "platform/MemoryManager.h"

// Owns all four members, and NetStream_Close releases them. On a plain stream context and tls stay
// null. A wake of -1 (eventfd failed) still leaves a usable stream, because poll skips negative
// descriptors; such a stream just cannot be woken.
struct NetStream {
    NetHandle handle;
    SSL_CTX* context;
    SSL* tls;
    int wake; // an eventfd: another thread's NetStream_Wake
};

namespace {

// The OpenSSL functions the streams call, bound when the first TLS stream
// opens (see linux/SharedLibrary.h): linked in, libssl was mapped and bound
// at every start-up (libcrypto comes in with libzip all the same).
#define QUARNEL_TLS_FUNCTIONS(X) \
    X(ERR_error_string_n) \
    X(ERR_get_error) \
    X(SSL_CTX_ctrl) \
    X(SSL_CTX_free) \
    X(SSL_CTX_new) \
    X(SSL_CTX_set_default_verify_paths) \
    X(SSL_CTX_set_verify) \
    X(SSL_connect) \
    X(SSL_ctrl) \
    X(SSL_free) \
    X(SSL_get_error) \
    X(SSL_get_verify_result) \
    X(SSL_new) \
    X(SSL_pending) \
    X(SSL_read_ex) \
    X(SSL_set1_host) \
    X(SSL_set_fd) \
    X(SSL_write_ex) \
    X(TLS_client_method) \
    X(X509_verify_cert_error_string)

// One pointer per name in the list, typed from the header's declaration. decltype does not
// evaluate its operand, so naming the functions here creates no link-time need for the library.
struct TlsApi {
#define QUARNEL_TLS_MEMBER(name) decltype(&::name) name = nullptr;
    QUARNEL_TLS_FUNCTIONS(QUARNEL_TLS_MEMBER)
#undef QUARNEL_TLS_MEMBER
};
TlsApi s_tls;

// The extra macro level lets the version macro expand before it is turned into text: with a major
// of 3 the name becomes "libssl.so.3". The library argument is stringified directly and so stays
// as written.
#define QUARNEL_TLS_STRING(x) #x
#define QUARNEL_TLS_SONAME(library, major) "lib" #library ".so." QUARNEL_TLS_STRING(major)

// True once both libraries are open and every function bound; the first
// call does it, on whichever thread opens the first TLS stream. *failure is
// the loader's text when that failed.
bool Tls_Bind(const char** failure)
{
    // The loader's text lasts only until its next call: kept whole.
    static char s_failure[256] = "";
    // The initialiser of a local static runs once even when threads race here, and the others wait
    // for it. A failure is remembered as well: later calls return false without trying again.
    static const bool s_bound = [] {
        static const char* const kLibraries[] = {QUARNEL_TLS_SONAME(ssl, OPENSSL_VERSION_MAJOR), QUARNEL_TLS_SONAME(crypto, OPENSSL_VERSION_MAJOR)};
#define QUARNEL_TLS_ROW(name) {#name, reinterpret_cast<void**>(&s_tls.name)},
        // Each row pairs a function's name with the address of its slot in s_tls, so a new
        // function needs only a line in the list.
        static const SharedSymbol kSymbols[] = {QUARNEL_TLS_FUNCTIONS(QUARNEL_TLS_ROW)};
#undef QUARNEL_TLS_ROW
        const char* text = nullptr;
        const bool bound = SharedLibrary_Bind(kLibraries, std::size(kLibraries), kSymbols, std::size(kSymbols), &text);
        if (!bound) std::snprintf(s_failure, sizeof s_failure, "%s", text != nullptr ? text : "unknown error");
        return bound;
    }();
    *failure = s_failure;
    return s_bound;
}
#undef QUARNEL_TLS_SONAME
#undef QUARNEL_TLS_STRING
#undef QUARNEL_TLS_FUNCTIONS

// In milliseconds: about how late a set stop flag or an expired time limit may be noticed.
constexpr int32_t kSlice = 20;

using Clock = std::chrono::steady_clock;

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

int64_t ElapsedMs(Clock::time_point since) { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count(); }

// Waits for the events within ms; true when one came.
bool WaitFor(NetHandle handle, short events, int32_t ms)
{
    // poll reports POLLERR and POLLHUP unasked, so a broken socket also counts as ready and the
    // following socket call gets the error. A time-out and an interrupted poll both give false.
    pollfd entry{handle, events, 0};
    return poll(&entry, 1, ms) > 0;
}

// Waits in slices until the socket can be read (or written), the time is up
// or the stop flag is set.
bool WaitUntil(NetHandle handle, short events, int32_t timeoutMs, const std::atomic<bool>* stop)
{
    const Clock::time_point start = Clock::now();
    // A negative timeoutMs means no limit. The limit is tested after each slice, so the socket is
    // polled at least once and the wait may overrun: 50 ms ends after the third slice, at about
    // 60.
    while (!Stopped(stop)) {
        if (WaitFor(handle, events, kSlice)) return true;
        if (timeoutMs >= 0 && ElapsedMs(start) >= timeoutMs) return false;
    }
    return false;
}

// A failed certificate check is named first, being more telling than the queued error. Otherwise
// the oldest entry of OpenSSL's error queue is used, and with nothing queued the text stays
// "unknown error". tls is null while there is no handshake to ask about.
void TlsErrorText(char* error, size_t size, const char* what, SSL* tls)
{
    const long verify = tls != nullptr ? s_tls.SSL_get_verify_result(tls) : X509_V_OK;
    if (verify != X509_V_OK) {
        std::snprintf(error, size, "%s: certificate verification failed (%s)", what, s_tls.X509_verify_cert_error_string(verify));
        return;
    }
    const unsigned long code = s_tls.ERR_get_error();
    char reason[256] = "unknown error";
    if (code != 0) s_tls.ERR_error_string_n(code, reason, sizeof reason);
    std::snprintf(error, size, "%s: %s", what, reason);
}

// Runs on a socket that is already connected. Context and session are stored in the stream as soon
// as they exist, so a failure here just returns and NetStream_Open's close frees them.
bool StartTls(NetStream* stream, const char* host, int32_t timeoutMs, const std::atomic<bool>* stop, char* error, size_t errorSize)
{
    const char* failure = nullptr;
    if (!Tls_Bind(&failure)) {
        std::snprintf(error, errorSize, "TLS set-up failed: %s", failure);
        return false;
    }
    stream->context = s_tls.SSL_CTX_new(s_tls.TLS_client_method());
    if (stream->context == nullptr || s_tls.SSL_CTX_set_default_verify_paths(stream->context) != 1) {
        TlsErrorText(error, errorSize, "TLS set-up failed", nullptr);
        return false;
    }
    // With SSL_VERIFY_PEER a certificate that does not verify ends the handshake. These settings
    // must precede SSL_new, which copies them from the context.
    s_tls.SSL_CTX_set_verify(stream->context, SSL_VERIFY_PEER, nullptr);
    // SSL_CTX_set_min_proto_version and SSL_set_tlsext_host_name are
    // macros over the control calls.
    s_tls.SSL_CTX_ctrl(stream->context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    stream->tls = s_tls.SSL_new(stream->context);
    if (stream->tls == nullptr || s_tls.SSL_set_fd(stream->tls, stream->handle) != 1 || s_tls.SSL_set1_host(stream->tls, host) != 1) {
        TlsErrorText(error, errorSize, "TLS set-up failed", nullptr);
        return false;
    }
    // SNI carries names only, never address literals.
    in6_addr probe6;
    in_addr probe4;
    // inet_pton gives 1 only when the whole text is an address; the parsed values themselves are
    // not needed.
    if (inet_pton(AF_INET6, host, &probe6) != 1 && inet_pton(AF_INET, host, &probe4) != 1)
        s_tls.SSL_ctrl(stream->tls, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host));
    const Clock::time_point start = Clock::now();
    for (;;) {
        // On a non-blocking socket SSL_connect stops whenever it needs the network, and calling it
        // again resumes the handshake.
        const int result = s_tls.SSL_connect(stream->tls);
        if (result == 1) return true;
        const int reason = s_tls.SSL_get_error(stream->tls, result);
        // Zero marks every outcome that waiting cannot cure.
        const short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        // The time left shrinks with each round: of 5000 ms, 3800 remain after 1200. It must be
        // tested before the wait, because WaitUntil would take a negative rest, such as -1 after
        // 5001 ms, as no limit.
        const int32_t left = timeoutMs < 0 ? -1 : int32_t(timeoutMs - ElapsedMs(start));
        if (events == 0 || (timeoutMs >= 0 && left <= 0) || !WaitUntil(stream->handle, events, left, stop)) {
            TlsErrorText(error, errorSize, "TLS handshake failed", stream->tls);
            return false;
        }
    }
}

bool ConnectTcp(NetStream* stream, const char* host, int32_t port, int32_t timeoutMs, const std::atomic<bool>* stop, char* error, size_t errorSize)
{
    NetAddress address{};
    const int resolved = Net_Resolve(host, &address);
    if (resolved != 0) {
        std::snprintf(error, errorSize, "cannot resolve '%s' (%d)", host, resolved);
        return false;
    }
    // Net_Resolve leaves the port at 0.
    Net_SetPort(&address, port);
    stream->handle = Net_Open(NetKind::Stream);
    if (stream->handle == kNetInvalid || Net_SetNonBlocking(stream->handle) != 0) {
        std::snprintf(error, errorSize, "cannot make a socket (errno %d)", Net_LastError());
        return false;
    }
    Net_SetNoDelay(stream->handle);
    int outcome = Net_Connect(stream->handle, address);
    // Read at once, before another call can overwrite errno.
    int code = outcome < 0 ? Net_LastError() : 0;
    if (outcome == 1) {
        // The sliced wait watches the stop flag. A socket also turns writable when its connect
        // failed, so Net_WaitWritable, called with no wait, then fetches the real outcome.
        outcome = WaitUntil(stream->handle, POLLOUT, timeoutMs, stop) ? Net_WaitWritable(stream->handle, 0, &code) : -1;
        if (outcome == 0) outcome = -1;
    }
    if (outcome < 0) {
        // A time-out or a stop leaves code at 0 and is reported as ETIMEDOUT.
        std::snprintf(error, errorSize, "cannot connect to %s:%d (errno %d)", host, int(port), code != 0 ? code : ETIMEDOUT);
        return false;
    }
    return true;
}

} // namespace

NetStream* NetStream_Open(const char* host, int32_t port, bool tls, int32_t timeoutMs, const std::atomic<bool>* stop, char* error, size_t errorSize)
{
    NetStream* stream = static_cast<NetStream*>(MEM_ALLOC(sizeof(NetStream)));
    *stream = NetStream{kNetInvalid, nullptr, nullptr, eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
    // The handshake needs the connected socket, hence the order. Members not reached yet still
    // hold their empty values, so NetStream_Close can take a half-built stream.
    if (!ConnectTcp(stream, host, port, timeoutMs, stop, error, errorSize) || (tls && !StartTls(stream, host, timeoutMs, stop, error, errorSize))) {
        NetStream_Close(stream);
        return nullptr;
    }
    return stream;
}

namespace {

// Waits until the socket can be read or the stream is woken; true for the
// socket.
bool WaitReadable(NetStream* stream, int32_t waitMs)
{
    pollfd entries[2] = {{stream->handle, POLLIN, 0}, {stream->wake, POLLIN, 0}};
    if (poll(entries, 2, waitMs) <= 0) return false;
    // Reading the eventfd resets its counter, so several wakes count as one. A wake sent before
    // the poll is not lost: it ends the next wait at once.
    if ((entries[1].revents & POLLIN) != 0) {
        eventfd_t drained;
        eventfd_read(stream->wake, &drained);
    }
    // Hang-up and error count as readable, so that the read which follows can report the end.
    return (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

} // namespace

int64_t NetStream_Read(NetStream* stream, void* data, size_t size, int32_t waitMs)
{
    if (stream->tls != nullptr) {
        // Decrypted bytes may wait inside the TLS session while the socket has nothing: after 4 KB
        // are taken from a 16 KB record, 12 KB remain that poll cannot see. Hence the pending
        // check before any wait.
        if (s_tls.SSL_pending(stream->tls) == 0 && !WaitReadable(stream, waitMs)) return 0;
        size_t count = 0;
        if (s_tls.SSL_read_ex(stream->tls, data, size, &count) == 1) return int64_t(count);
        const int reason = s_tls.SSL_get_error(stream->tls, 0);
        // The socket may have delivered only part of a record, or nothing but protocol messages;
        // that is no data yet, not a failure.
        return reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }
    if (!WaitReadable(stream, waitMs)) return 0;
    const int64_t count = Net_Receive(stream->handle, data, size);
    if (count > 0) return count;
    if (count < 0 && Net_WouldBlock(Net_LastError())) return 0;
    // Reached with a count of 0, the peer's orderly close, or with a real error.
    return -1;
}

void NetStream_Wake(NetStream* stream) { eventfd_write(stream->wake, 1); }

bool NetStream_WriteAll(NetStream* stream, const void* data, size_t size, int32_t timeoutMs, const std::atomic<bool>* stop)
{
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (size > 0) {
        int64_t written = -1;
        bool wait = false;
        if (stream->tls != nullptr) {
            size_t count = 0;
            if (s_tls.SSL_write_ex(stream->tls, at, size, &count) == 1) {
                written = int64_t(count);
            } else {
                const int reason = s_tls.SSL_get_error(stream->tls, 0);
                // TLS may need to read before it can write. After either answer at and size stay
                // unchanged, as OpenSSL expects the same data again on a retry.
                wait = reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE;
            }
        } else {
            written = Net_Send(stream->handle, at, size);
            wait = written < 0 && Net_WouldBlock(Net_LastError());
        }
        if (written > 0) {
            at += written;
            size -= size_t(written);
            continue;
        }
        // Each wait gets the full timeoutMs, so the limit applies to a stall and not to the whole
        // transfer.
        if (!wait || !WaitUntil(stream->handle, POLLOUT | POLLIN, timeoutMs, stop)) return false;
    }
    return true;
}

// No other thread may still be reading, writing or waking, since the memory goes too. SSL_free
// leaves a descriptor given by SSL_set_fd open, so the socket is closed separately.
void NetStream_Close(NetStream* stream)
{
    if (stream == nullptr) return;
    if (stream->tls != nullptr) s_tls.SSL_free(stream->tls);
    if (stream->context != nullptr) s_tls.SSL_CTX_free(stream->context);
    if (stream->handle != kNetInvalid) Net_Close(stream->handle);
    if (stream->wake >= 0) close(stream->wake);
    MEM_FREE(stream);
}

void Net_RandomBytes(void* out, size_t size)
{
    uint8_t* at = static_cast<uint8_t*>(out);
    while (size > 0) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until the buffer is full.
        const ssize_t got = getrandom(at, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // No kernel source at all is no state to go on in.
            Platform_Fatal(kFatalNoRandomSource, __FILE__, __LINE__, std::strerror(errno));
        }
        at += got;
        size -= size_t(got);
    }
}
