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
// - receivetext tells a failed connection (kReceiveFailed) from a
//   non-blocking socket with nothing waiting (kReceiveNothing).
#include "server/connection.h"

#include <stdio.h>
#include <string.h>

#include "platform/console.h"
#include "platform/text.h"

using platform::WaitResult;

namespace {

// Longest single sleep of a wait; see above.
const int kWaitSliceMs = 100;

// How long sendtext waits for a full socket to take more bytes.
const int kSendWaitMs = kServerReplyWaitMs;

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

bool greetingcomplete(const ServerReply& reply, void*) {
  return strstr(reply.text, "Login:") != nullptr;
}

// Adds `piece` to the reply.  A reply longer than its buffer keeps its
// head apart and its end in the buffer: the markers looked for are short,
// and a cut one is made whole by the next piece.
void addpiece(ServerReply* reply, const char* piece) {
  size_t length = strlen(piece);
  const size_t room = sizeof reply->text - 1;
  if (reply->length < sizeof reply->head - 1) {
    size_t headlength = strlen(reply->head);
    platform::copytext(reply->head + headlength, sizeof reply->head - headlength, piece);
  }
  if (reply->length + length > room) {
    size_t keep = length >= room ? 0 : room - length;
    if (keep > reply->length)
      keep = reply->length;
    memmove(reply->text, reply->text + reply->length - keep, keep);
    reply->length = keep;
    if (length > room) {
      piece += length - room;
      length = room;
    }
  }
  memcpy(reply->text + reply->length, piece, length);
  reply->length += length;
  reply->text[reply->length] = '\0';
}

}  // namespace

GatherResult gatherreply(Socket sock, ServerReply* reply, ReplyComplete complete,
                         void* context, int waitms) {
  memset(reply, 0, sizeof *reply);
  bool first = true;
  for (;;) {
    WaitResult waited = awaitserver(sock, first ? waitms : kMessageHoldMs);
    if (waited == platform::kWaitInterrupted)
      return kGatherInterrupted;
    if (waited == platform::kWaitTimeout) {
      // After a first piece the server paused: the answer is what came.
      return first ? kGatherSilent : kGathered;
    }
    char piece[kReceiveBufferSize];
    if (receivetext(sock, piece) <= 0)
      return kGatherClosed;
    addpiece(reply, piece);
    first = false;
    if (complete(*reply, context))
      return kGathered;
  }
}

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

namespace {

// "can't find <name>" in the error printer's form, with the resolver's
// reason in the place of errno's, which the resolver need not set.
void reportnamenotfound(const char* servername, const char* reason) {
  // A name too long for the message buffer is cut, and "..." shows it.
  char message[256];
  int length = snprintf(message, sizeof message, "can't find %s", servername);
  if (length >= static_cast<int>(sizeof message))
    memcpy(message + sizeof message - 4, "...", 4);
  platform::printerrorreason(message, reason);
  platform::printnotice("(Check the server name for a typo, and that this machine is online.)");
}

}  // namespace

bool findserver(const char* servername, uint32_t* hostaddress) {
  char reason[256];
  if (platform::resolvehost(servername, hostaddress, reason, sizeof reason))
    return true;
  reportnamenotfound(servername, reason);
  return false;
}

ConnectResult openconnection(const char* servername, int32_t port, Socket* sock, char* reason,
                             size_t size, int waitms) {
  if (size > 0)
    reason[0] = '\0';
  Socket s = platform::openstreamsocket();
  if (s == platform::kInvalidSocket) {
    platform::lastsocketerror(reason, size);
    return kConnectNoSocket;
  }
  uint32_t hostaddress = 0;
  if (!platform::resolvehost(servername, &hostaddress, reason, size)) {
    platform::closesocket(s);
    return kConnectNameNotFound;
  }
  if (port < 1 || port > 65535) {
    // Never cut to 16 bits: 70000 would reach port 4464.
    platform::copytext(reason, size, "the port is not within 1 to 65535");
    platform::closesocket(s);
    return kConnectFailed;
  }
  platform::SocketAddress4 address;
  makeserveraddress(hostaddress, port, &address);
  if (platform::connectsocket(s, address) != 0) {
    platform::lastsocketerror(reason, size);
    platform::closesocket(s);
    return kConnectFailed;
  }
  // A connection whose other end is gone without a word (a cable pulled,
  // a router reset) is found by the system's probes after a minute of
  // silence; silence alone is no fault, as an opponent may think long.
  platform::setkeepalive(s, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds,
                         kKeepAliveProbes);

  // The greeting, up to its login prompt: a long greeting comes in several
  // pieces, and what it left over would hide the answer to our account
  // line.  A greeting without a login prompt ends when the server pauses.
  ServerReply greeting;
  GatherResult gathered = gatherreply(s, &greeting, greetingcomplete, nullptr, waitms);
  if (gathered != kGathered) {
    platform::closesocket(s);
    return gathered == kGatherSilent   ? kConnectSilent
           : gathered == kGatherClosed ? kConnectLost
                                       : kConnectInterrupted;
  }
  *sock = s;
  return kConnected;
}

ConnectResult connectserver(const char* servername, int32_t port, Socket* sock, int waitms) {
  // Visible before the name look-up and the connection, which may block.
  platform::printplain("Initializing SOCKET...");
  char reason[256];
  ConnectResult result = openconnection(servername, port, sock, reason, sizeof reason, waitms);
  switch (result) {
    case kConnected:
      platform::printplain("OK\n");
      return result;
    case kConnectNoSocket:
      platform::printerrorreason("can't open socket\n", reason);
      break;
    case kConnectNameNotFound:
      reportnamenotfound(servername, reason);
      break;
    case kConnectFailed: {
      // On one line: where it tried to connect, and why that failed.
      char where[320];
      snprintf(where, sizeof where, "fail to connect to server socket: %.250s port %d",
               servername, port);
      platform::printerrorreason(where, reason);
      if (port >= 1 && port <= 65535)
        platform::printnotice("(Is the server running there, and is %d its port?)", port);
      break;
    }
    case kConnectSilent:
    case kConnectLost:
    case kConnectInterrupted:
      platform::printplain("\n");  // end the open "Initializing SOCKET..." line
      if (result == kConnectSilent)
        reportsilentserver(waitms);
      if (result == kConnectLost)
        platform::printline("The server closed the connection before its login prompt.");
      break;
  }
  platform::cleanupsocketlibrary();
  return result;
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
  if (count < 0)
    return platform::lasterrorwouldblock() ? kReceiveNothing : kReceiveFailed;
  buffer[count] = '\0';
  return count;
}

void setnonblocking(Socket sock) { platform::setnonblockingmode(sock, true); }

void dropconnection(Socket sock) {
  platform::shutdownsocket(sock);
  platform::closesocket(sock);
}

void closeserver(Socket sock) {
  // A connection that the server has reset is shut down already: no fault.
  if (platform::shutdownsocket(sock) != 0 && !platform::lasterrornotconnected())
    platform::printerror("fail to shutdwon\n");
  platform::closesocket(sock);
  platform::cleanupsocketlibrary();
}
