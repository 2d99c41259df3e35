#include "tests/harness/fault_proxy.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Enough of the bytes before a read to find a text split across reads.
const size_t kTail = 256;

std::string streamname(FaultProxy::Stream stream) {
  return stream == FaultProxy::kToClient ? "to the client" : "to the server";
}

std::string sidename(FaultProxy::Side side) {
  return side == FaultProxy::kClientSide   ? "the client's side"
         : side == FaultProxy::kServerSide ? "the server's side"
                                           : "both sides";
}

std::string describe(const FaultProxy::Cut& cut) {
  if (!cut.text.empty())
    return "on \"" + cut.text + "\" +" + std::to_string(cut.offset) + " " + streamname(cut.stream);
  if (cut.bytes >= 0) return "at byte " + std::to_string(cut.bytes) + " " + streamname(cut.stream);
  return std::to_string(cut.afterms) + " ms after it opened";
}

void setnodelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A text for the log on one line: quoted, with its line ends, tabs and
// other control bytes written as escapes.
std::string quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\' || c == '"') out += std::string("\\") + c;
    else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Whether the line that starts at `start` of `text` is a move line as far
// as its colon: "15", spaces, the move's number, "(B):" or "(W):".
bool ismoveline(const std::string& text, size_t start) {
  size_t i = start;
  if (text.compare(i, 3, "15 ") != 0) return false;
  i += 2;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  return text.compare(i, 4, "(B):") == 0 || text.compare(i, 4, "(W):") == 0;
}

// "after 1 byte of", "after 7 bytes of".
std::string after(size_t bytes) {
  return "after " + std::to_string(bytes) + (bytes == 1 ? " byte of " : " bytes of ");
}

void resetclose(int fd) {
  linger abort = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

}  // namespace

// One relayed connection: the client's socket and ours to the server.
// Side 0 is the client's, side 1 the server's; stream kToServer goes from
// side 0 to side 1, kToClient from side 1 to side 0.
struct FaultProxy::Link {
  int number = 0;
  int fd[2] = {-1, -1};
  bool readdone[2] = {false, false};   // the end of that side's stream was read
  bool writedone[2] = {false, false};  // we ended our stream to that side
  bool relaying = true;                // false once cut: what comes in is dropped
  std::string pending[2];              // per stream: read, not yet written on
  std::string carried[2];              // per stream: everything relayed
  std::string tail[2];                 // per stream: the last bytes relayed
  bool ended[2] = {false, false};      // per stream: its source has ended
  // A stall: the bytes of the stream from byte `at` on wait for `ms`
  // milliseconds from the moment every byte before it has gone.
  struct Hold {
    size_t at = 0;
    int ms = 0;
    std::string event;  // logged when it begins
    bool begun = false;
    Clock::time_point until;
  };
  std::vector<Hold> holds[2];  // per stream, in order of `at`
  Clock::time_point start;

  static int source(Stream stream) { return stream == kToServer ? 0 : 1; }
  static int destination(Stream stream) { return stream == kToServer ? 1 : 0; }
  bool closed() const { return fd[0] < 0 && fd[1] < 0; }
  // The bytes of `stream` that may be written now: those before its next stall.
  size_t sendable(Stream stream) const {
    size_t size = pending[stream].size();
    if (holds[stream].empty()) return size;
    size_t sent = carried[stream].size() - size;
    return std::min(size, holds[stream].front().at - sent);
  }
};

FaultProxy::FaultProxy(int targetport, int port, const std::string& targethost,
                       std::function<void(const std::string&)> onevent)
    : targethost_(targethost), targetport_(targetport), onevent_(std::move(onevent)) {
  if (pipe2(wakepipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    log(std::string("pipe: ") + strerror(errno));
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!listenon(port)) return;
  log("listening on port " + std::to_string(port_) + ", relaying to " + targethost_ + ":" +
      std::to_string(targetport_));
  thread_ = std::thread(&FaultProxy::run, this);
}

FaultProxy::~FaultProxy() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  for (auto& link : links_)
    for (int side = 0; side < 2; ++side)
      if (link->fd[side] >= 0) ::close(link->fd[side]);
  if (listenfd_ >= 0) ::close(listenfd_);
  for (int fd : wakepipe_)
    if (fd >= 0) ::close(fd);
}

bool FaultProxy::listenon(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    log(std::string("socket: ") + strerror(errno));
    return false;
  }
  // The same port again after a refusal: accepted connections still hold
  // it, which SO_REUSEADDR allows.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    log("listen on 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno));
    ::close(fd);
    return false;
  }
  listenfd_ = fd;
  port_ = ntohs(address.sin_port);
  return true;
}

void FaultProxy::wake() {
  if (wakepipe_[1] >= 0) {
    char byte = 1;
    if (write(wakepipe_[1], &byte, 1) < 0) {
    }
  }
}

void FaultProxy::log(const std::string& line) {
  events_.push_back(line);
  if (onevent_) onevent_(line);
  changed_.notify_all();
}

void FaultProxy::addcut(const Cut& cut) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_.push_back(cut);
  }
  wake();
}

void FaultProxy::addstall(const Stall& stall) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armedstalls_.push_back(stall);
  }
  wake();
}

void FaultProxy::stallrandomly(const RandomStalls& random) {
  std::lock_guard<std::mutex> lock(mutex_);
  stallrandomly_ = true;
  random_ = random;
  draws_.seed(random.seed);
}

void FaultProxy::cutnow(Side side, How how) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    nowcuts_.push_back({side, how});
  }
  wake();
}

void FaultProxy::refuse(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  startrefusal(ms);
  wake();
  // Back only once the listening socket is closed, so that a connection
  // made after this call is refused.
  changed_.wait_for(lock, std::chrono::seconds(5), [this] { return refusalnoted_ || stopping_; });
}

void FaultProxy::startrefusal(int ms) {
  refusing_ = true;
  refuseforever_ = ms < 0;
  refuseuntil_ = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  refusalnoted_ = false;
}

void FaultProxy::allow() {
  std::unique_lock<std::mutex> lock(mutex_);
  refusing_ = false;
  wake();
  // Back once connections are accepted again.
  changed_.wait_for(lock, std::chrono::seconds(5), [this] { return listenfd_ >= 0 || stopping_; });
}

int FaultProxy::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(links_.size());
}

int FaultProxy::cuts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cuts_;
}

int FaultProxy::stalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stalls_;
}

bool FaultProxy::waitstalls(int count, int timeoutms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutms),
                           [&] { return stalls_ >= count; });
}

bool FaultProxy::waitconnections(int count, int timeoutms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutms),
                           [&] { return static_cast<int>(links_.size()) >= count; });
}

bool FaultProxy::waitcuts(int count, int timeoutms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutms),
                           [&] { return cuts_ >= count; });
}

bool FaultProxy::waitclosed(int number, int timeoutms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutms), [&] {
    return number >= 1 && number <= static_cast<int>(links_.size()) &&
           links_[static_cast<size_t>(number - 1)]->closed();
  });
}

std::string FaultProxy::toserver(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number < 1 || number > static_cast<int>(links_.size())) return "";
  return links_[static_cast<size_t>(number - 1)]->carried[kToServer];
}

std::string FaultProxy::toclient(int number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (number < 1 || number > static_cast<int>(links_.size())) return "";
  return links_[static_cast<size_t>(number - 1)]->carried[kToClient];
}

std::vector<std::string> FaultProxy::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void FaultProxy::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    for (const auto& now : nowcuts_)
      for (auto& link : links_)
        if (!link->closed() && link->relaying) cut(*link, now.first, now.second, "on request");
    nowcuts_.clear();
    // The listening socket comes and goes with the refusals.
    noterefusal();
    if (refusing_ && !refuseforever_ && Clock::now() >= refuseuntil_) refusing_ = false;
    if (!refusing_ && listenfd_ < 0) {
      if (listenon(port_)) log("accepting connections again");
    }
    int stallms = releasestalls();

    std::vector<pollfd> fds;
    std::vector<std::pair<Link*, int>> owners;
    fds.push_back({wakepipe_[0], POLLIN, 0});
    owners.push_back({nullptr, 0});
    if (listenfd_ >= 0) {
      fds.push_back({listenfd_, POLLIN, 0});
      owners.push_back({nullptr, 1});
    }
    for (auto& link : links_) {
      for (int side = 0; side < 2; ++side) {
        if (link->fd[side] < 0) continue;
        Stream toward = side == 0 ? kToClient : kToServer;
        short events = static_cast<short>((link->readdone[side] ? 0 : POLLIN) |
                                          (link->sendable(toward) ? POLLOUT : 0));
        fds.push_back({link->fd[side], events, 0});
        owners.push_back({link.get(), side});
      }
    }
    // Timed cuts, a refusal's end or a listening socket to make again
    // need the clock, and so does a stall's end; the rest waits for
    // sockets or a wake-up.
    bool timed = (refusing_ && !refuseforever_) || (!refusing_ && listenfd_ < 0);
    for (const Cut& cut : armed_)
      if (cut.text.empty() && cut.bytes < 0 && cut.afterms >= 0) timed = true;
    int timeout = timed ? 10 : -1;
    if (stallms >= 0 && (timeout < 0 || stallms < timeout)) timeout = stallms;
    lock.unlock();
    int ready = poll(fds.data(), fds.size(), timeout);
    lock.lock();
    if (stopping_) break;
    if (ready > 0) {
      for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Link* link = owners[i].first;
        if (!link) {
          if (owners[i].second == 0) {
            char drain[64];
            while (read(wakepipe_[0], drain, sizeof drain) > 0) {
            }
          } else if (listenfd_ >= 0) {
            acceptlinks();
          }
          continue;
        }
        int side = owners[i].second;
        if (link->fd[side] != fds[i].fd) continue;  // closed meanwhile
        Stream toward = side == 0 ? kToClient : kToServer;
        Stream from = side == 0 ? kToServer : kToClient;
        if (fds[i].revents & POLLOUT) flush(*link, toward);
        if (link->fd[side] >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
          readfrom(*link, from);
      }
    }
    checktimes();
    changed_.notify_all();
  }
}

void FaultProxy::acceptlinks() {
  for (;;) {
    int client = accept4(listenfd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    auto link = std::make_unique<Link>();
    link->number = static_cast<int>(links_.size()) + 1;
    link->start = Clock::now();
    std::string n = std::to_string(link->number);
    int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(targetport_));
    if (server < 0 || inet_pton(AF_INET, targethost_.c_str(), &address.sin_addr) != 1 ||
        connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      // The server is not there: the client sees its connection reset.
      log("connection " + n + " opened, but the server refused it: " + strerror(errno));
      if (server >= 0) ::close(server);
      resetclose(client);
      links_.push_back(std::move(link));
      continue;
    }
    fcntl(server, F_SETFL, fcntl(server, F_GETFL, 0) | O_NONBLOCK);
    setnodelay(client);
    setnodelay(server);
    link->fd[0] = client;
    link->fd[1] = server;
    links_.push_back(std::move(link));
    log("connection " + n + " opened");
  }
}

void FaultProxy::readfrom(Link& link, Stream stream) {
  int side = Link::source(stream);
  const char* who = side == 0 ? "the client" : "the server";
  char buffer[65536];
  ssize_t n = recv(link.fd[side], buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  std::string number = std::to_string(link.number);
  if (n > 0) {
    if (link.relaying) relay(link, stream, buffer, static_cast<size_t>(n));
    return;
  }
  if (n < 0) {
    // A reset from one end is passed on to the other.
    log("connection " + number + ": " + who + " reset it (" + strerror(errno) + ")");
    ::close(link.fd[side]);
    link.fd[side] = -1;
    int other = 1 - side;
    if (link.fd[other] >= 0 && link.relaying) {
      resetclose(link.fd[other]);
      link.fd[other] = -1;
    }
    return;
  }
  link.readdone[side] = true;
  if (!link.relaying) {
    // A side left open by a cut ends when its end closes.
    log("connection " + number + ": " + who + " closed its side");
    ::close(link.fd[side]);
    link.fd[side] = -1;
    return;
  }
  log("connection " + number + ": " + who + " closed");
  link.ended[stream] = true;
  flush(link, stream);
  if (link.writedone[side]) {
    ::close(link.fd[side]);
    link.fd[side] = -1;
  }
}

void FaultProxy::relay(Link& link, Stream stream, const char* data, size_t size) {
  long long before = static_cast<long long>(link.carried[stream].size());
  size_t cutat = size;
  size_t which = armed_.size();
  std::string why;
  for (size_t i = 0; i < armed_.size(); ++i) {
    Cut& cut = armed_[i];
    if (cut.stream != stream || (cut.connection && cut.connection != link.number)) continue;
    if (cut.text.empty() && cut.bytes < 0) continue;
    std::string what = describe(cut);
    long long at = cut.bytes;
    if (!cut.text.empty()) {
      std::string window = link.tail[stream] + std::string(data, size);
      size_t found = window.find(cut.text);
      if (found == std::string::npos) continue;
      at = before - static_cast<long long>(link.tail[stream].size()) +
           static_cast<long long>(found) + cut.offset;
      // Found: from now on the cut waits for its byte like any other.
      cut.text.clear();
      cut.bytes = at;
    }
    long long offset = std::max(0LL, at - before);
    if (offset <= static_cast<long long>(size) &&
        (which == armed_.size() || offset < static_cast<long long>(cutat))) {
      cutat = static_cast<size_t>(offset);
      which = i;
      why = what;
    }
  }
  size_t pass = which == armed_.size() ? size : cutat;
  link.carried[stream].append(data, pass);
  link.pending[stream].append(data, pass);
  link.tail[stream] = link.carried[stream].size() > kTail
                          ? link.carried[stream].substr(link.carried[stream].size() - kTail)
                          : link.carried[stream];
  placestalls(link, stream, static_cast<size_t>(before));
  flush(link, stream);
  if (which == armed_.size()) return;
  Cut cut = armed_[which];
  armed_.erase(armed_.begin() + static_cast<long>(which));
  // The refusal comes first, so that a client that sees the cut cannot
  // connect again before it.
  if (cut.refusems > 0) {
    startrefusal(cut.refusems);
    noterefusal();
  }
  this->cut(link, cut.side, cut.how, why);
}

void FaultProxy::noterefusal() {
  // Closed at once, so that no connection gets into the listening queue
  // after the cut.
  if (!refusing_ || refusalnoted_) return;
  refusalnoted_ = true;
  if (listenfd_ >= 0) {
    ::close(listenfd_);
    listenfd_ = -1;
  }
  if (refuseforever_) {
    log("refusing connections");
  } else {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(refuseuntil_ - Clock::now());
    log("refusing connections for " + std::to_string(std::max<long long>(0, ms.count())) + " ms");
  }
}

void FaultProxy::flush(Link& link, Stream stream) {
  int side = Link::destination(stream);
  std::string& pending = link.pending[stream];
  std::vector<Link::Hold>& holds = link.holds[stream];
  if (link.fd[side] < 0 || link.writedone[side]) holds.clear();
  for (;;) {
    size_t sent = link.carried[stream].size() - pending.size();
    if (!holds.empty() && holds.front().at <= sent) {
      // Every byte before the stall has gone: it begins now, and holds
      // the rest (and the end of the stream) until it is over.
      Link::Hold& hold = holds.front();
      if (!hold.begun) {
        hold.begun = true;
        hold.until = Clock::now() + std::chrono::milliseconds(hold.ms);
        ++stalls_;
        log(hold.event);
      }
      if (Clock::now() < hold.until) return;
      holds.erase(holds.begin());
      continue;
    }
    size_t size = link.sendable(stream);
    if (size == 0 || link.fd[side] < 0 || link.writedone[side]) break;
    ssize_t n = send(link.fd[side], pending.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      log("connection " + std::to_string(link.number) + ": sending " + streamname(stream) +
          " failed (" + strerror(errno) + ")");
      pending.clear();
      holds.clear();
      return;
    }
    pending.erase(0, static_cast<size_t>(n));
  }
  // The source ended and everything has gone: end this stream too.
  if (pending.empty() && link.ended[stream] && link.fd[side] >= 0 && !link.writedone[side]) {
    shutdown(link.fd[side], SHUT_WR);
    link.writedone[side] = true;
    if (link.readdone[side]) {
      ::close(link.fd[side]);
      link.fd[side] = -1;
    }
  }
}

void FaultProxy::placestalls(Link& link, Stream stream, size_t before) {
  const std::string& carried = link.carried[stream];
  if (carried.size() == before) return;
  for (size_t i = 0; i < armedstalls_.size();) {
    const Stall& stall = armedstalls_[i];
    if (stall.stream != stream || stall.text.empty() ||
        (stall.connection && stall.connection != link.number)) {
      ++i;
      continue;
    }
    // Only a text that ends in the new bytes: one before them has been
    // looked for already.
    size_t from = before >= stall.text.size() ? before - stall.text.size() + 1 : 0;
    size_t found = carried.find(stall.text, from);
    if (found == std::string::npos) {
      ++i;
      continue;
    }
    // What has gone cannot be held back: a point before the new bytes
    // moves to their start.
    size_t at = std::max(found + static_cast<size_t>(std::max(0L, stall.offset)), before);
    hold(link, stream, at, stall.ms, after(at - found) + quote(stall.text));
    armedstalls_.erase(armedstalls_.begin() + static_cast<long>(i));
  }
  if (stream == kToClient && stallrandomly_) stallatrandom(link, before);
}

void FaultProxy::stallatrandom(Link& link, size_t before) {
  const std::string& carried = link.carried[kToClient];
  size_t end = carried.size();
  // The points a stall may fall on, line by line: after a byte of the
  // new chunk and before another of it, not right after a line's end.
  struct Span {
    size_t first, last;  // the points, both included
    size_t line;         // where the line starts
    bool move;
  };
  std::vector<Span> spans;
  size_t line = before == 0 ? 0 : carried.rfind('\n', before - 1);
  line = line == std::string::npos || before == 0 ? 0 : line + 1;
  bool moves = false;
  while (line < end) {
    size_t newline = carried.find('\n', std::max(line, before));
    size_t first = std::max(line, before) + 1;
    size_t last = std::min(newline == std::string::npos ? end : newline, end - 1);
    if (first <= last) {
      spans.push_back({first, last, line, ismoveline(carried, line)});
      moves = moves || spans.back().move;
    }
    if (newline == std::string::npos) break;
    line = newline + 1;
  }
  if (spans.empty()) return;
  double chance = moves ? random_.movechance : random_.otherchance;
  if (std::uniform_real_distribution<double>(0, 1)(draws_) >= chance) return;
  size_t points = 0;
  for (const Span& span : spans)
    if (span.move || !moves) points += span.last - span.first + 1;
  size_t pick = std::uniform_int_distribution<size_t>(0, points - 1)(draws_);
  int longest = std::max(random_.minms, random_.maxms);
  int ms = std::uniform_int_distribution<int>(random_.minms, longest)(draws_);
  for (const Span& span : spans) {
    if (moves && !span.move) continue;
    size_t count = span.last - span.first + 1;
    if (pick >= count) {
      pick -= count;
      continue;
    }
    size_t at = span.first + pick;
    // The line as far as this chunk has it, for the log.
    size_t newline = carried.find('\n', at);
    size_t shown = std::min(newline == std::string::npos ? end : newline + 1, span.line + 80);
    hold(link, kToClient, at, ms,
         after(at - span.line) + quote(carried.substr(span.line, shown - span.line)));
    return;
  }
}

void FaultProxy::hold(Link& link, Stream stream, size_t at, int ms, const std::string& what) {
  Link::Hold hold;
  hold.at = at;
  hold.ms = std::max(0, ms);
  hold.event = "connection " + std::to_string(link.number) + " stalled " +
               std::to_string(hold.ms) + " ms " + what + " " + streamname(stream) + " (at byte " +
               std::to_string(at) + ")";
  // After any other at the same point, so that a stall already begun
  // stays in front.
  std::vector<Link::Hold>& holds = link.holds[stream];
  auto place = std::upper_bound(holds.begin(), holds.end(), at,
                                [](size_t at, const Link::Hold& other) { return at < other.at; });
  holds.insert(place, hold);
}

int FaultProxy::releasestalls() {
  // Lets go what each ended stall held, and tells how long until the next
  // one ends (-1: none is under way).
  int wait = -1;
  for (auto& link : links_) {
    for (Stream stream : {kToServer, kToClient}) {
      const std::vector<Link::Hold>& holds = link->holds[stream];
      if (holds.empty() || !holds.front().begun) continue;
      if (Clock::now() >= holds.front().until) flush(*link, stream);
      if (holds.empty() || !holds.front().begun) continue;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(holds.front().until -
                                                                        Clock::now());
      int ms = static_cast<int>(std::max<long long>(0, left.count())) + 1;
      if (wait < 0 || ms < wait) wait = ms;
    }
  }
  return wait;
}

void FaultProxy::cut(Link& link, Side side, How how, const std::string& why) {
  link.relaying = false;
  ++cuts_;
  log("connection " + std::to_string(link.number) + " cut: " + sidename(side) + " " +
      (how == kReset ? "reset" : "closed") + " " + why + " (" +
      std::to_string(link.carried[kToServer].size()) + " bytes to the server, " +
      std::to_string(link.carried[kToClient].size()) + " to the client)");
  if (side != kServerSide) closeside(link, true, how);
  if (side != kClientSide) closeside(link, false, how);
}

void FaultProxy::closeside(Link& link, bool client, How how) {
  int side = client ? 0 : 1;
  if (link.fd[side] < 0) return;
  Stream toward = client ? kToClient : kToServer;
  if (how == kReset) {
    resetclose(link.fd[side]);
    link.fd[side] = -1;
    link.pending[toward].clear();
    link.holds[toward].clear();
    return;
  }
  // What was let through goes out before the end of the stream, after a
  // stall if one holds it; the side is closed for good once its own end
  // is read.
  link.ended[toward] = true;
  flush(link, toward);
}

void FaultProxy::checktimes() {
  Clock::time_point now = Clock::now();
  for (size_t i = 0; i < armed_.size();) {
    Cut cut = armed_[i];
    Link* hit = nullptr;
    if (cut.text.empty() && cut.bytes < 0 && cut.afterms >= 0) {
      for (auto& link : links_) {
        if (link->closed() || !link->relaying) continue;
        if (cut.connection && cut.connection != link->number) continue;
        if (now - link->start >= std::chrono::milliseconds(cut.afterms)) {
          hit = link.get();
          break;
        }
      }
    }
    if (!hit) {
      ++i;
      continue;
    }
    armed_.erase(armed_.begin() + static_cast<long>(i));
    if (cut.refusems > 0) {
      startrefusal(cut.refusems);
      noterefusal();
    }
    this->cut(*hit, cut.side, cut.how, describe(cut));
  }
}
