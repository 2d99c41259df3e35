// Win32 implementation of the socket services: Windows Sockets 1.1
// (<winsock.h>, wsock32), the version the bridge was designed around.
#include "platform/sockets.h"

#include <stdio.h>
#include <string.h>
#include <winsock.h>

#include "platform/errortext-win32.h"

namespace platform {

bool startsocketlibrary() {
  WSADATA data;
  int result = WSAStartup(0x0101, &data);
  if (result == 0)
    return true;
  // WSAStartup returns its reason instead of setting the last error; set
  // it, so that the error printer tells that reason.
  WSASetLastError(result);
  return false;
}

void cleanupsocketlibrary() { WSACleanup(); }

Socket openstreamsocket() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET)
    return kInvalidSocket;
  // The bridge starts no other programs; keep the socket from leaking
  // into any the link library might start.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long nonblocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
    ::closesocket(s);
    return kInvalidSocket;
  }
  return static_cast<Socket>(s);
}

bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) {
  const hostent* host = gethostbyname(name);
  if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    // The resolver's reason is Winsock's last error (11001: host not found).
    lastsocketerror(reason, size);
    return false;
  }
  memcpy(address, host->h_addr_list[0], sizeof *address);
  return true;
}

void lastsocketerror(char* text, size_t size) {
  if (size == 0)
    return;
  int error = WSAGetLastError();
  char words[256];
  errortext(static_cast<unsigned long>(error), words, sizeof words);
  snprintf(text, size, "%s (error %d)", words[0] != '\0' ? words : "Windows Sockets error",
           error);
}

uint16_t hosttonetworkshort(uint16_t value) { return htons(value); }

ConnectStep connectsocket(Socket sock, const SocketAddress4& address) {
  sockaddr_in native;
  memset(&native, 0, sizeof native);
  native.sin_family = address.family;
  native.sin_port = address.port;
  native.sin_addr.s_addr = address.address;
  if (connect(static_cast<SOCKET>(sock), reinterpret_cast<const sockaddr*>(&native),
              sizeof native) == 0)
    return kConnectMade;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kConnectPending : kConnectRefused;
}

bool connectionmade(Socket sock, char* reason, size_t size) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, SO_ERROR,
                 reinterpret_cast<char*>(&error), &length) != 0)
    error = WSAGetLastError();
  if (error == 0)
    return true;
  WSASetLastError(error);
  lastsocketerror(reason, size);
  return false;
}

// A failed call's result: would it block, or did it fail?
static int ioresult() { return WSAGetLastError() == WSAEWOULDBLOCK ? kIoWouldBlock : kIoFailed; }

int sendbytes(Socket sock, const char* data, int length) {
  int n = send(static_cast<SOCKET>(sock), data, length, 0);
  return n == SOCKET_ERROR ? ioresult() : n;
}

int receivebytes(Socket sock, char* buffer, int length) {
  int n = recv(static_cast<SOCKET>(sock), buffer, length, 0);
  return n == SOCKET_ERROR ? ioresult() : n;
}

bool lasterrornotconnected() { return WSAGetLastError() == WSAENOTCONN; }

int setkeepalive(Socket sock, int, int, int) {
  // Windows Sockets 1.1 has no per-connection times for the probes: the
  // system's own apply.
  BOOL on = TRUE;
  return setsockopt(static_cast<SOCKET>(sock), SOL_SOCKET, SO_KEEPALIVE,
                    reinterpret_cast<const char*>(&on), sizeof on) == 0
             ? 0
             : -1;
}

int shutdownsocket(Socket sock) {
  return shutdown(static_cast<SOCKET>(sock), 2) == 0 ? 0 : -1;  // both directions
}

// Winsock's own closesocket, not this namespace's (which would call itself).
int closesocket(Socket sock) { return ::closesocket(static_cast<SOCKET>(sock)) == 0 ? 0 : -1; }

}  // namespace platform
