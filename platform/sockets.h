// The socket services the bridge needs, in the shape of the classic
// Berkeley/Windows Sockets calls it was designed around.  One file per
// platform implements them (sockets-posix.cc, sockets-win32.cc).
#ifndef PLATFORM_SOCKETS_H_
#define PLATFORM_SOCKETS_H_

#include <stddef.h>
#include <stdint.h>

namespace platform {

// A stream socket: a file descriptor on POSIX, a SOCKET handle on Win32.
typedef intptr_t Socket;
const Socket kInvalidSocket = -1;

// The 16-byte IPv4 socket address record, laid out exactly as the socket
// API's own: family, port and address in network byte order, 8 zero bytes.
struct SocketAddress4 {
  uint16_t family;
  uint16_t port;
  uint32_t address;
  uint8_t zero[8];
};
static_assert(sizeof(SocketAddress4) == 16, "IPv4 address record is 16 bytes");
const uint16_t kAddressFamilyIPv4 = 2;

// Starts and stops the socket library.  Always succeeds on POSIX.
bool startsocketlibrary();
void cleanupsocketlibrary();

// A new IPv4 stream socket, or kInvalidSocket.
Socket openstreamsocket();

// Resolves `name` and gives the first IPv4 address of its host entry, as
// stored (network byte order).  False when the name gives no host entry,
// with the resolver's own reason in `reason` (bounded to `size` bytes).
bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size);

// The system's description of the last failed socket call (connect), for
// a message; bounded to `size` bytes.
void lastsocketerror(char* text, size_t size);

uint16_t hosttonetworkshort(uint16_t value);

// 0 on success, non-zero on failure.
int connectsocket(Socket sock, const SocketAddress4& address);

// Like send() and recv(): a count, 0 for a closed connection (receive
// only), -1 for failure or, on a non-blocking socket, "would block".
// Sending never raises SIGPIPE.
int sendbytes(Socket sock, const char* data, int length);
int receivebytes(Socket sock, char* buffer, int length);

// True when the last failed call above only found nothing to do on a
// non-blocking socket (would block), as opposed to a real failure.
bool lasterrorwouldblock();

// True when the last failed call found the connection no longer connected
// (a shutdown after the peer reset it).
bool lasterrornotconnected();

int setnonblockingmode(Socket sock, bool on);

// Has the system probe a connection that has been silent for
// `idleseconds`, every `intervalseconds`, and give it up after `count`
// probes unanswered (where the system lets these be set: Windows Sockets
// 1.1 only turns the probes on, with the system's own times).
int setkeepalive(Socket sock, int idleseconds, int intervalseconds, int count);
int shutdownsocket(Socket sock);  // both directions
int closesocket(Socket sock);

// Sleeps until the socket is readable (data, end of stream or error) or
// writable, or `timeout_ms` has passed (-1: no limit).
enum WaitResult { kWaitReady, kWaitTimeout, kWaitInterrupted, kWaitFailed };
WaitResult waitreadable(Socket sock, int timeout_ms);
WaitResult waitwritable(Socket sock, int timeout_ms);

}  // namespace platform

#endif  // PLATFORM_SOCKETS_H_
