// The default environment: the platform's own clock, wait, console and
// sockets.  It keeps no state of its own.
#include "platform/env.h"

#include <chrono>

#include "platform/console.h"

namespace platform {

namespace {

// The probes of a silent connection: after a minute without a byte, then
// every 10 s; after 6 unanswered the connection counts as lost.  Silence
// alone is no fault: an opponent may think long.
const int kKeepAliveIdleSeconds = 60;
const int kKeepAliveIntervalSeconds = 10;
const int kKeepAliveProbes = 6;

class SystemEnv : public Env {
 public:
  int64_t nowms() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  WaitResult wait(const WaitSet& set, int timeoutms, WaitReady* ready) override {
    return waitforany(set, timeoutms, ready);
  }

  int readkey() override { return platform::readkey(0); }

  void endkeyboardcheck() override { platform::endkeyboardcheck(); }

  int stopsignal() override { return platform::stopsignal(); }

  bool resolvehost(const char* name, uint32_t* address, char* reason, size_t size) override {
    return platform::resolvehost(name, address, reason, size);
  }

  OpenResult openconnection(uint32_t address, uint16_t port, Socket* sock, char* reason,
                            size_t size) override {
    Socket s = openstreamsocket();
    if (s == kInvalidSocket) {
      lastsocketerror(reason, size);
      return kOpenNoSocket;
    }
    SocketAddress4 where = SocketAddress4();
    where.family = kAddressFamilyIPv4;
    where.port = hosttonetworkshort(port);
    where.address = address;
    if (connectsocket(s, where) == kConnectRefused) {
      lastsocketerror(reason, size);
      platform::closesocket(s);
      return kOpenRefused;
    }
    setkeepalive(s, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes);
    *sock = s;
    return kOpenStarted;
  }

  bool connectionmade(Socket sock, char* reason, size_t size) override {
    return platform::connectionmade(sock, reason, size);
  }

  int send(Socket sock, const char* data, int length, char* reason, size_t size) override {
    int count = sendbytes(sock, data, length);
    if (count == kIoFailed)
      lastsocketerror(reason, size);
    return count;
  }

  int receive(Socket sock, char* buffer, int length, char* reason, size_t size) override {
    int count = receivebytes(sock, buffer, length);
    if (count == kIoFailed)
      lastsocketerror(reason, size);
    return count;
  }

  bool shutdown(Socket sock) override {
    return shutdownsocket(sock) == 0 || lasterrornotconnected();
  }

  void close(Socket sock) override { platform::closesocket(sock); }
};

}  // namespace

Env* defaultenv() {
  // Stateless: one for the process serves every caller.
  static SystemEnv env;
  return &env;
}

}  // namespace platform
