// The link library's five entry points, as the bridge loads them by name.
// Everything else in the library is hidden.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>

#include "vrdcom/gmp.h"
#include "vrdcom/gmpsession.h"
#include "vrdcom/serialport.h"
#include "vrdcom/vrdcom.h"


namespace {

// How long newgame and sendxy wait for the program's acknowledgement.
// Our command goes out again every 2.5 s meanwhile (GmpTimings).
const int kNewgameTimeoutMs = 30000;
const int kSendTimeoutMs = 30000;
// receivexy waits at most this long for bytes, so that the bridge's
// polling neither spins a core nor feels the wait.
const int kReceiveWaitMs = 10;

// The one open line.  The entry points have no handle, so it lives here;
// as a static object its destructor also runs at process exit and at
// dlclose, which puts the port's settings back even without closecom.
struct Line {
  SerialPort port;
  std::unique_ptr<GmpSession> session;

  void close() {
    session.reset();
    port.close();
  }
};

Line line;

}  // namespace

extern "C" int32_t initcom(int32_t comport) {
  line.close();
  char device[512];
  if (!comdevice(comport, device, sizeof device)) {
    fprintf(stderr, "vrdcom: COM%d: no such port (or its VRDCOM_COM%d is too long)\n",
            comport, comport);
    return 0;
  }
  int baud = kDefaultBaud;
  const char* speed = getenv("VRDCOM_BAUD");
  if (speed != nullptr && speed[0] != '\0' && !parsebaud(speed, &baud)) {
    fprintf(stderr, "vrdcom: VRDCOM_BAUD=%.40s is no speed this system knows\n", speed);
    return 0;
  }
  char error[640];
  if (!line.port.open(device, baud, error, sizeof error)) {
    fprintf(stderr, "vrdcom: COM%d: %s\n", comport, error);
    return 0;
  }
  line.session = std::make_unique<GmpSession>(&line.port);
  return 1;
}

extern "C" int32_t closecom(void) {
  line.close();
  return 1;
}

extern "C" int32_t newgame(int32_t colorcode) {
  if (!line.session)
    return 0;
  return line.session->newgame(colorcode, kNewgameTimeoutMs) ? 1 : 0;
}

extern "C" int32_t sendxy(int32_t x, int32_t y) {
  if (!line.session)
    return 0;
  int point = gmp::pointfromxy(x, y);
  if (point < 0) {
    fprintf(stderr, "vrdcom: sendxy(%d, %d) is no point of the board\n", x, y);
    return 0;
  }
  return line.session->sendmove(point, kSendTimeoutMs) ? 1 : 0;
}

extern "C" int32_t receivexy(int32_t* x, int32_t* y) {
  if (!line.session || x == nullptr || y == nullptr)
    return 0;
  int point;
  int px, py;
  if (!line.session->receivemove(&point, kReceiveWaitMs) || !gmp::xyfrompoint(point, &px, &py))
    return 0;
  *x = px;
  *y = py;
  return 1;
}
