// The serial port the Go program is attached to: opened raw, 8N1, without
// flow control, and put back as it was found when closed.
#ifndef VRDCOM_SERIALPORT_H_
#define VRDCOM_SERIALPORT_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "vrdcom/bytechannel.h"

const int kDefaultBaud = 2400;

// The device of COM port n: the environment variable VRDCOM_COM<n> when
// it is set and not empty, else the system's n-th serial port.  False for
// port numbers below 1.
bool comdevice(int comport, char* path, size_t size);

// What to do when the system refuses to open `path` for lack of
// permission: join the group the device belongs to (dialout, unless it
// names another).  Written into `advice`, to follow the system's reason.
void permissionadvice(const char* path, char* advice, size_t size);

// Reads a speed in baud ("9600"); false unless it is a whole number that
// this system can set a port to.
bool parsebaud(const char* text, int* baud);

class SerialPort : public ByteChannel {
 public:
  SerialPort();
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens and configures the device.  On failure the port stays closed and
  // error holds one line saying why.
  bool open(const char* path, int baud, char* error, size_t errorsize);

  // Restores the settings the device had before open, and closes it.
  void close();

  bool isopen() const { return fd_ >= 0; }

  // What a caller that waits for the line itself waits on for bytes and
  // for a hang-up: the descriptor here (a handle on Windows); -1 when the
  // port is not open.
  int64_t waitable() const { return fd_; }

  // Why the last read failed (hung up, an I/O error); empty before that.
  const char* failure() const { return failure_; }

  int read(uint8_t* buffer, int size, int timeoutms) override;
  bool write(const uint8_t* data, int size) override;
  int64_t nowms() override;

 private:
  struct Settings;  // the system's own form of a port's settings

  void failed(const char* why);

  int fd_ = -1;
  std::unique_ptr<Settings> saved_;  // the device's settings before open
  char failure_[128] = "";
};

#endif  // VRDCOM_SERIALPORT_H_
