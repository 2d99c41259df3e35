// The TCP connection to the NNGS server.
//
// Rules beyond the classic calls, all for a bridge that must neither hang
// nor mislead the operator:
// - Waits for the server are bounded (the caller's `waitms`) and end at
//   once on a stop signal.  They are made of short slices, so that a stop
//   signal that arrives just before a slice starts is seen after that
//   slice at the latest.
// - sendtext completes a short send, waiting for the socket to take more
//   when it is non-blocking, so that no byte of a line is lost or sent
//   twice.
// - sendline never cuts a text into two lines: a text that does not fit
//   the line buffer with its line feed is not sent at all, and a notice
//   on standard error says so.
// - receivetext notes whether a -1 was a real failure, for
//   receivefailed().
#include "server/connection.h"

#include <stdio.h>
#include <string.h>

#include "driver/exitcodes.h"
#include "platform/console.h"

using platform::WaitResult;

namespace {

// Longest single sleep of a wait; see above.
const int kWaitSliceMs = 100;

// How long sendtext waits for a full socket to take more bytes.
const int kSendWaitMs = kServerReplyWaitMs;

// Whether the last receivetext that gave -1 failed (rather than finding
// nothing waiting).
bool lastreceivefailed = false;

WaitResult waitsocket(Socket sock, bool forwriting, int waitms) {
  int left = waitms;
  for (;;) {
    if (platform::stopsignal())
      return platform::kWaitInterrupted;
    if (left <= 0)
      return platform::kWaitTimeout;
    int slice = left < kWaitSliceMs ? left : kWaitSliceMs;
    WaitResult result = forwriting ? platform::waitwritable(sock, slice)
                                   : platform::waitreadable(sock, slice);
    if (result == platform::kWaitReady || result == platform::kWaitFailed)
      return result;
    // An interruption by a signal that is not a stop signal costs this
    // slice's time as a time-out would; the bound stays a bound.
    left -= slice;
  }
}

// Sends all `length` bytes; false when the connection failed, the socket
// took nothing for kSendWaitMs, or a stop signal arrived.
bool sendall(Socket sock, const char* data, int length) {
  int sent = 0;
  while (sent < length) {
    int count = platform::sendbytes(sock, data + sent, length - sent);
    if (count > 0) {
      sent += count;
      continue;
    }
    if (count < 0 && !platform::lasterrorwouldblock())
      return false;
    // A non-blocking socket whose send buffer is full.
    if (waitsocket(sock, true, kSendWaitMs) != platform::kWaitReady)
      return false;
  }
  return true;
}

}  // namespace

bool startsockets() {
  if (platform::startsocketlibrary())
    return true;
  platform::printerror("WSAStartup error \n");
  return false;
}

void makeserveraddress(uint32_t hostaddress, int32_t port, platform::SocketAddress4* address) {
  memset(address, 0, sizeof *address);
  address->family = platform::kAddressFamilyIPv4;
  // Only the low 16 bits count: 70,000 is port 4,464.
  address->port = platform::hosttonetworkshort(static_cast<uint16_t>(port & 0xFFFF));
  address->address = hostaddress;
}

platform::WaitResult awaitserver(Socket sock, int waitms) {
  return waitsocket(sock, false, waitms);
}

void reportsilentserver(int waitms) {
  if (waitms % 1000 == 0)
    platform::printline("The server did not answer within %d seconds.", waitms / 1000);
  else
    platform::printline("The server did not answer within %d milliseconds.", waitms);
}

int connectserver(const char* servername, int32_t port, Socket* sock, int waitms) {
  // Visible before the name look-up and the connection, which may block.
  platform::printplain("Initializing SOCKET...");

  Socket s = platform::openstreamsocket();
  if (s == platform::kInvalidSocket) {
    platform::printerror("can't open socket\n");
    platform::cleanupsocketlibrary();
    return kExitNoSocket;
  }

  uint32_t hostaddress = 0;
  if (!platform::resolvehost(servername, &hostaddress)) {
    // A name too long for the message buffer is cut, and "..." shows it.
    char message[256];
    int length = snprintf(message, sizeof message, "can't find %s", servername);
    if (length >= static_cast<int>(sizeof message))
      memcpy(message + sizeof message - 4, "...", 4);
    platform::printerror(message);
    platform::closesocket(s);
    platform::cleanupsocketlibrary();
    return kExitNameNotFound;
  }

  platform::SocketAddress4 address;
  makeserveraddress(hostaddress, port, &address);
  if (platform::connectsocket(s, address) != 0) {
    platform::printerror("fail to connect to server socket\n");
    platform::closesocket(s);
    platform::cleanupsocketlibrary();
    return kExitConnectFailed;
  }

  // The greeting: one piece, whatever it holds; the rest of a long or
  // split greeting reaches the login's first read.
  WaitResult waited = awaitserver(s, waitms);
  if (waited == platform::kWaitTimeout || waited == platform::kWaitInterrupted) {
    platform::printplain("\n");  // end the open "Initializing SOCKET..." line
    if (waited == platform::kWaitTimeout)
      reportsilentserver(waitms);
    platform::closesocket(s);
    platform::cleanupsocketlibrary();
    return waited == platform::kWaitTimeout ? kExitServerSilent : kConnectInterrupted;
  }
  char greeting[kReceiveBufferSize];
  receivetext(s, greeting);
  platform::printplain("OK\n");
  *sock = s;
  return 0;
}

void sendtext(Socket sock, const char* text) {
  sendall(sock, text, static_cast<int>(strlen(text)));
}

void sendline(Socket sock, const char* text) {
  size_t length = strlen(text);
  if (length > static_cast<size_t>(kLineTextMax)) {
    fflush(stdout);
    fprintf(stderr, "A line of %zu characters is too long for the server (at most %d); "
                    "it was not sent.\n",
            length, kLineTextMax);
    return;
  }
  char line[kLineBufferSize];
  snprintf(line, sizeof line, "%s\n", text);
  sendall(sock, line, static_cast<int>(length + 1));
}

int receivetext(Socket sock, char* buffer) {
  memset(buffer, 0, kReceiveBufferSize);
  int count = platform::receivebytes(sock, buffer, kReceiveBufferSize - 1);
  lastreceivefailed = count < 0 && !platform::lasterrorwouldblock();
  if (count < 0)
    return -1;
  buffer[count] = '\0';
  return count;
}

bool receivefailed() { return lastreceivefailed; }

void setnonblocking(Socket sock) { platform::setnonblockingmode(sock, true); }

void closeserver(Socket sock) {
  if (platform::shutdownsocket(sock) != 0)
    platform::printerror("fail to shutdwon\n");
  platform::closesocket(sock);
  platform::cleanupsocketlibrary();
}
