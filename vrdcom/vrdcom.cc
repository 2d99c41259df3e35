// The link library's entry points, as the bridge loads them by name: the
// five every link library has, and checkcom, our own extension.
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
  int comport = 0;
  bool toldgone = false;

  void close() {
    session.reset();
    port.close();
  }

  // Says once, on standard error, that the line is gone and why; the
  // bridge learns of it from checkcom, or from the results of the others.
  void tellifgone() {
    if (session && session->linegone() && !toldgone) {
      toldgone = true;
      fprintf(stderr, "vrdcom: COM%d: the line to the program is gone: %s\n", comport,
              port.failure());
    }
  }
};

Line line;

}  // namespace

extern "C" int32_t initcom(int32_t comport) {
  line.close();
  char device[512];
  if (!comdevice(comport, device, sizeof device)) {
    if (comport < 1)
      fprintf(stderr, "vrdcom: COM%d: no such port; COM ports are numbered from 1\n", comport);
    else
      fprintf(stderr, "vrdcom: COM%d: its VRDCOM_COM%d names a path too long\n", comport,
              comport);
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
  line.comport = comport;
  line.toldgone = false;
  return 1;
}

extern "C" int32_t closecom(void) {
  line.close();
  return 1;
}

extern "C" int32_t newgame(int32_t colorcode) {
  if (!line.session)
    return 0;
  bool started = line.session->newgame(colorcode, kNewgameTimeoutMs);
  line.tellifgone();
  return started ? 1 : 0;
}

extern "C" int32_t sendxy(int32_t x, int32_t y) {
  if (!line.session)
    return 0;
  int point = gmp::pointfromxy(x, y);
  if (point < 0) {
    fprintf(stderr, "vrdcom: sendxy(%d, %d) is no point of the board\n", x, y);
    return 0;
  }
  bool delivered = line.session->sendmove(point, kSendTimeoutMs);
  line.tellifgone();
  return delivered ? 1 : 0;
}

extern "C" int32_t receivexy(int32_t* x, int32_t* y) {
  if (!line.session || x == nullptr || y == nullptr)
    return 0;
  int point;
  int px, py;
  bool received = line.session->receivemove(&point, kReceiveWaitMs);
  line.tellifgone();
  if (!received || !gmp::xyfrompoint(point, &px, &py))
    return 0;
  *x = px;
  *y = py;
  return 1;
}

extern "C" int32_t checkcom(int64_t* waitable, int32_t* waitms) {
  if (waitable != nullptr)
    *waitable = -1;
  if (waitms != nullptr)
    *waitms = -1;
  if (!line.session)
    return kCheckcomGone;
  line.session->service();
  line.tellifgone();
  const bool movewaits = line.session->waitingmoves() > 0;
  if (line.session->linegone())
    return movewaits ? kCheckcomMoveWaiting : kCheckcomGone;
  if (waitable != nullptr)
    *waitable = line.port.waitable();
  if (waitms != nullptr)
    *waitms = line.session->msuntildue();
  return movewaits ? kCheckcomMoveWaiting : kCheckcomAlive;
}
