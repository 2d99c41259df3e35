// POSIX serial port: termios, poll and non-blocking reads.
#include "vrdcom/serialport.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

struct SerialPort::Settings {
  termios tio;
};

namespace {

struct Speed {
  int baud;
  speed_t code;
};

// Every speed this system can set, as termios names them.
const Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},
#ifdef B57600
    {57600, B57600},
#endif
#ifdef B115200
    {115200, B115200},
#endif
#ifdef B230400
    {230400, B230400},
#endif
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

bool speedcode(int baud, speed_t* code) {
  for (const Speed& speed : kSpeeds) {
    if (speed.baud == baud) {
      *code = speed.code;
      return true;
    }
  }
  return false;
}

// What to do when the system refuses to open `path` for lack of
// permission: join the group the device belongs to (dialout, unless it
// names another).  Written into `advice`, to follow the system's reason.
void permissionadvice(const char* path, char* advice, size_t size) {
  const char* group = "dialout";
  struct stat device;
  const struct group* owner = nullptr;
  if (stat(path, &device) == 0 && (owner = getgrgid(device.st_gid)) != nullptr &&
      owner->gr_gid != 0)
    group = owner->gr_name;
  snprintf(advice, size,
           ". The device belongs to the group %s: join it with \"sudo usermod -aG %s $USER\" "
           "and log in again",
           group, group);
}

}  // namespace

bool systemcomdevice(int comport, char* path, size_t size) {
  // COM1 is the first serial port, which the system calls ttyS0.
  return snprintf(path, size, "/dev/ttyS%d", comport - 1) < static_cast<int>(size);
}

bool parsebaud(const char* text, int* baud) {
  if (text == nullptr || text[0] < '0' || text[0] > '9')
    return false;
  char* end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  speed_t code;
  if (errno != 0 || *end != '\0' || value <= 0 || value > 100000000 ||
      !speedcode(static_cast<int>(value), &code))
    return false;
  *baud = static_cast<int>(value);
  return true;
}

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const char* path, int baud, char* error, size_t errorsize) {
  close();
  speed_t code;
  if (!speedcode(baud, &code)) {
    snprintf(error, errorsize, "%d baud is no speed this system knows", baud);
    return false;
  }
  // Non-blocking, so that opening does not wait for a modem's carrier and
  // reads never block: poll does the waiting.
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int failure = errno;
    int length = snprintf(error, errorsize, "cannot open %s: %s", path, strerror(failure));
    if ((failure == EACCES || failure == EPERM) && length > 0 &&
        static_cast<size_t>(length) < errorsize)
      permissionadvice(path, error + length, errorsize - static_cast<size_t>(length));
    return false;
  }
  auto saved = std::make_unique<Settings>();
  if (tcgetattr(fd, &saved->tio) != 0) {
    snprintf(error, errorsize, "%s is not a serial port: %s", path, strerror(errno));
    ::close(fd);
    return false;
  }
  termios tio = saved->tio;
  cfmakeraw(&tio);  // no echo, no line editing, no byte mapping, 8 bits, no parity
  tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;  // CLOCAL: ignore modem lines
#ifdef CRTSCTS
  tio.c_cflag &= ~CRTSCTS;
#endif
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, code) != 0 || cfsetospeed(&tio, code) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0) {
    snprintf(error, errorsize, "cannot configure %s: %s", path, strerror(errno));
    tcsetattr(fd, TCSANOW, &saved->tio);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  saved_ = std::move(saved);
  failure_[0] = '\0';
  return true;
}

void SerialPort::close() {
  if (fd_ < 0)
    return;
  // TCSANOW, not TCSADRAIN: a line that does not drain (a pty nobody
  // reads) must not hang the process at exit.
  tcsetattr(fd_, TCSANOW, &saved_->tio);
  ::close(fd_);
  fd_ = -1;
  saved_.reset();
}

int SerialPort::read(uint8_t* buffer, int size, int timeoutms) {
  if (fd_ < 0 || size <= 0) {
    failed("not open");
    poll(nullptr, 0, timeoutms);
    return -1;
  }
  pollfd pfd = {static_cast<int>(fd_), POLLIN, 0};
  int ready = poll(&pfd, 1, timeoutms);
  if (ready < 0 && errno == EINTR)
    return kInterrupted;
  if (ready <= 0)
    return 0;
  if (pfd.revents & POLLIN) {
    // Bytes that came before a hang-up are read first.
    ssize_t n = ::read(fd_, buffer, static_cast<size_t>(size));
    if (n > 0)
      return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
      return 0;
    // A terminal that reads as ready and gives nothing has hung up.
    failed(n < 0 ? strerror(errno) : "hung up");
  } else {
    failed((pfd.revents & POLLHUP) ? "hung up" : (pfd.revents & POLLNVAL) ? "not open" : "line error");
  }
  // Wait out the time-out, so that a caller looping on a dead line does
  // not spin.
  poll(nullptr, 0, timeoutms);
  return -1;
}

void SerialPort::failed(const char* why) {
  snprintf(failure_, sizeof failure_, "%s", why);
}

bool SerialPort::write(const uint8_t* data, int size) {
  if (fd_ < 0)
    return false;
  int written = 0;
  while (written < size) {
    ssize_t n = ::write(fd_, data + written, static_cast<size_t>(size - written));
    if (n > 0) {
      written += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return false;
    // The output buffer is full: wait a little for room, not forever.
    pollfd pfd = {static_cast<int>(fd_), POLLOUT, 0};
    if (poll(&pfd, 1, 1000) <= 0)
      return false;
  }
  return true;
}

int64_t SerialPort::nowms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
