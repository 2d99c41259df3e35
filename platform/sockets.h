// The socket services the bridge needs, in the shape of the classic
// Berkeley/Windows Sockets calls it was designed around.  Every socket is
// non-blocking: the one wait (wait.h) says when it can go on.  One file
// per platform implements them (sockets-posix.cc, sockets-win32.cc); only
// the default environment (env.cc) calls them.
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

// What sendbytes and receivebytes give besides a count.
const int kIoWouldBlock = -1;  // nothing can be done now: wait for the socket
const int kIoFailed = -2;      // the connection failed; lastsocketerror() says why

// Starts and stops the socket library.  Always succeeds on POSIX.
bool startsocketlibrary();
void cleanupsocketlibrary();

// A new non-blocking IPv4 stream socket, or kInvalidSocket.
Socket openstreamsocket();

// Resolves `name` and gives the first IPv4 address of its host entry, as
// stored (network byte order).  False when the name gives no host entry,
// with the resolver's own reason in `reason` (bounded to `size` bytes).
bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size);

// The system's description of the last failed socket call, for a
// message; bounded to `size` bytes.
void lastsocketerror(char* text, size_t size);

uint16_t hosttonetworkshort(uint16_t value);

// Starts connecting the (non-blocking) socket: kConnectMade, kConnectPending
// (the socket shows writable once it is decided: see connectionmade), or
// kConnectRefused with the reason in lastsocketerror().
enum ConnectStep { kConnectMade, kConnectPending, kConnectRefused };
ConnectStep connectsocket(Socket sock, const SocketAddress4& address);

// Once a pending connection's socket has shown writable (or failed):
// whether it was made; when not, the reason in `reason`.
bool connectionmade(Socket sock, char* reason, size_t size);

// A count of bytes, kIoWouldBlock or kIoFailed; receivebytes gives 0 for
// a connection the server has closed.  Sending never raises SIGPIPE.
int sendbytes(Socket sock, const char* data, int length);
int receivebytes(Socket sock, char* buffer, int length);

// Has the system probe a connection that has been silent for
// `idleseconds`, every `intervalseconds`, and give it up after `count`
// probes unanswered (where the system lets these be set: Windows Sockets
// 1.1 only turns the probes on, with the system's own times).
int setkeepalive(Socket sock, int idleseconds, int intervalseconds, int count);

// Shuts both directions down: 0, or -1 with lasterrornotconnected()
// telling a connection that was no longer there (the peer reset it).
int shutdownsocket(Socket sock);
bool lasterrornotconnected();
int closesocket(Socket sock);

enum WaitResult { kWaitReady, kWaitTimeout, kWaitInterrupted, kWaitFailed };

}  // namespace platform

#endif  // PLATFORM_SOCKETS_H_
