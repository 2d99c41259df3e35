// The narrow interface the protocol speaks through: bytes in, bytes out,
// and a clock.  The serial port implements it; tests put a scripted or
// fault-injecting peer behind it.
#ifndef VRDCOM_BYTECHANNEL_H_
#define VRDCOM_BYTECHANNEL_H_

#include <stdint.h>

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Reads up to size bytes, waiting at most timeoutms for the first one.
  // Returns the count, 0 when nothing came, -1 when the line has failed
  // (after waiting out timeoutms, so that callers never spin), or
  // kInterrupted when a signal handler interrupted the wait.
  virtual int read(uint8_t* buffer, int size, int timeoutms) = 0;
  static const int kInterrupted = -2;

  // Writes all the bytes; false when the line has failed.
  virtual bool write(const uint8_t* data, int size) = 0;

  // Milliseconds on a clock that never goes back.  The clock lives here,
  // beside read's waiting, so that a test channel can make time virtual.
  virtual int64_t nowms() = 0;
};

#endif  // VRDCOM_BYTECHANNEL_H_
