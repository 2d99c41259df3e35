// A stand-in for the link library vrdcom, for the bridge's tests.  Built
// as libvrdcom.so in a folder of its own, so that a test can put it in
// front of the real one with LD_LIBRARY_PATH; on Windows as vrdcom.dll,
// which a test puts beside a copy of nngs-bridge.exe.  What differs per
// system is in fake_vrdcom-posix.cc and fake_vrdcom-win32.cc.
//
// Steered by environment variables, read at initcom:
//   FAKE_VRDCOM_LOG       file to which every call is appended, one line each:
//                         "initcom 3", "newgame 2", "sendxy 4 16",
//                         "receivexy 4 16" (only calls that hand out a move),
//                         "closecom"
//   FAKE_VRDCOM_LOG_MODES when set, closecom also logs the modes of the
//                         terminal on standard input: "closecom echo=1
//                         icanon=1" ("closecom no-terminal" without one;
//                         POSIX only).  Only on request: whether a test's
//                         standard input is a terminal depends on how the
//                         tests were started
//   FAKE_VRDCOM_MOVES     the moves receivexy hands out, in order, as "x,y"
//                         separated by blanks; once they are used up it
//                         returns 0 for ever
//   FAKE_VRDCOM_POLLS     how many calls of receivexy return 0 before each
//                         move is handed out (default 0)
//   FAKE_VRDCOM_MOVEPIPE  a named pipe from which receivexy reads the moves
//                         instead, one "x y" line each, waiting up to 10 ms
//                         for it as a link library waits for its line
//                         (POSIX only)
//   FAKE_VRDCOM_TIMES     when set, each logged call starts with the time of
//                         the monotonic clock in nanoseconds
//   FAKE_VRDCOM_GATE      a file: no move is handed out while it does not exist
//   FAKE_VRDCOM_DEVICE    a file that initcom opens and holds open until
//                         closecom, as a real link library holds its port
//   FAKE_VRDCOM_INITCOM   result of initcom (default 1)
//   FAKE_VRDCOM_NEWGAME   result of newgame (default 1)
//   FAKE_VRDCOM_SENDXY_BLOCKS  when set, sendxy waits until a signal (on
//                         Windows a console control event) interrupts it
//                         and then returns 0, as a link library gives up a
//                         wait that Ctrl-C interrupts
//   FAKE_VRDCOM_SENDXY_FAIL  the number of the first sendxy call that
//                         returns 0 (1 = the first; default none)
// Built with FAKE_VRDCOM_WITHOUT_NEWGAME it lacks the newgame entry point.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "tests/fakelink/fake_vrdcom.h"
#include "vrdcom/vrdcom.h"

namespace {

struct Script {
  bool loaded = false;
  char log[4096] = "";
  char gate[4096] = "";
  int32_t moves[512][2];
  int movecount = 0;
  int nextmove = 0;
  int polls = 0;
  int pollsleft = 0;
  int initcom = 1;
  int newgame = 1;
  int sendxyfail = 0;
  bool sendxyblocks = false;
  int sendxycalls = 0;
  FILE* device = nullptr;
  int movepipe = -1;
  char pipebuffer[256];
  size_t pipebytes = 0;
  bool times = false;
};

Script script;

int envnumber(const char* name, int fallback) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : fallback;
}

void load() {
  if (script.loaded)
    return;
  script.loaded = true;
  const char* log = getenv("FAKE_VRDCOM_LOG");
  snprintf(script.log, sizeof script.log, "%s", log ? log : "");
  const char* gate = getenv("FAKE_VRDCOM_GATE");
  snprintf(script.gate, sizeof script.gate, "%s", gate ? gate : "");
  script.polls = envnumber("FAKE_VRDCOM_POLLS", 0);
  script.pollsleft = script.polls;
  script.initcom = envnumber("FAKE_VRDCOM_INITCOM", 1);
  script.newgame = envnumber("FAKE_VRDCOM_NEWGAME", 1);
  script.sendxyfail = envnumber("FAKE_VRDCOM_SENDXY_FAIL", 0);
  script.sendxyblocks = getenv("FAKE_VRDCOM_SENDXY_BLOCKS") != nullptr;
  const char* movepipe = getenv("FAKE_VRDCOM_MOVEPIPE");
  if (movepipe && *movepipe)
    script.movepipe = fakelink::openmovepipe(movepipe);
  script.times = getenv("FAKE_VRDCOM_TIMES") != nullptr;
  const char* moves = getenv("FAKE_VRDCOM_MOVES");
  while (moves && *moves && script.movecount < 512) {
    char* end;
    long x = strtol(moves, &end, 10);
    if (end == moves || *end != ',')
      break;
    moves = end + 1;
    long y = strtol(moves, &end, 10);
    if (end == moves)
      break;
    script.moves[script.movecount][0] = static_cast<int32_t>(x);
    script.moves[script.movecount][1] = static_cast<int32_t>(y);
    ++script.movecount;
    moves = end;
    while (*moves == ' ')
      ++moves;
  }
}

void logcall(const char* format, long a = 0, long b = 0) {
  if (script.log[0] == '\0')
    return;
  FILE* file = fopen(script.log, "ab");  // binary: "\n" also on Windows
  if (!file)
    return;
  if (script.times) {
    long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    fprintf(file, "%lld ", now);
  }
  fprintf(file, format, a, b);
  fputc('\n', file);
  fclose(file);
}

}  // namespace

extern "C" {

VRDCOM_EXPORT int32_t initcom(int32_t comport) {
  load();
  logcall("initcom %ld", comport);
  const char* device = getenv("FAKE_VRDCOM_DEVICE");
  if (device && *device)
    script.device = fopen(device, "r+b");
  return script.initcom;
}

VRDCOM_EXPORT int32_t closecom(void) {
  load();
  if (script.device != nullptr) {
    fclose(script.device);
    script.device = nullptr;
  }
  long echo, icanon;
  if (getenv("FAKE_VRDCOM_LOG_MODES") == nullptr)
    logcall("closecom");
  else if (fakelink::terminalmodes(&echo, &icanon))
    logcall("closecom echo=%ld icanon=%ld", echo, icanon);
  else
    logcall("closecom no-terminal");
  return 1;
}

VRDCOM_EXPORT int32_t sendxy(int32_t x, int32_t y) {
  load();
  if (script.sendxyblocks) {
    fakelink::waitforstop([&] { logcall("sendxy %ld %ld", x, y); });
    return 0;
  }
  logcall("sendxy %ld %ld", x, y);
  ++script.sendxycalls;
  if (script.sendxyfail > 0 && script.sendxycalls >= script.sendxyfail)
    return 0;
  return 1;
}

// Takes one "x y" line from the move pipe, waiting up to 10 ms for it.
static int32_t receivefrompipe(int32_t* x, int32_t* y) {
  for (int round = 0; round < 2; ++round) {
    char* end = static_cast<char*>(memchr(script.pipebuffer, '\n', script.pipebytes));
    if (end != nullptr) {
      *end = '\0';
      long a = 0, b = 0;
      sscanf(script.pipebuffer, "%ld %ld", &a, &b);
      size_t used = static_cast<size_t>(end - script.pipebuffer) + 1;
      memmove(script.pipebuffer, end + 1, script.pipebytes - used);
      script.pipebytes -= used;
      *x = static_cast<int32_t>(a);
      *y = static_cast<int32_t>(b);
      logcall("receivexy %ld %ld", *x, *y);
      return 1;
    }
    if (round == 1 || script.pipebytes == sizeof script.pipebuffer)
      return 0;
    script.pipebytes += fakelink::readmovepipe(script.movepipe,
                                               script.pipebuffer + script.pipebytes,
                                               sizeof script.pipebuffer - script.pipebytes, 10);
  }
  return 0;
}

VRDCOM_EXPORT int32_t receivexy(int32_t* x, int32_t* y) {
  load();
  if (script.movepipe >= 0)
    return receivefrompipe(x, y);
  // A real link library waits a little for its line; so does the double,
  // so that a test's bridge does not spin a core.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (script.nextmove >= script.movecount)
    return 0;
  struct stat gatestat;
  if (script.gate[0] != '\0' && stat(script.gate, &gatestat) != 0)
    return 0;
  if (script.pollsleft > 0) {
    --script.pollsleft;
    return 0;
  }
  script.pollsleft = script.polls;
  *x = script.moves[script.nextmove][0];
  *y = script.moves[script.nextmove][1];
  ++script.nextmove;
  logcall("receivexy %ld %ld", *x, *y);
  return 1;
}

#ifndef FAKE_VRDCOM_WITHOUT_NEWGAME
VRDCOM_EXPORT int32_t newgame(int32_t colorcode) {
  load();
  logcall("newgame %ld", colorcode);
  return script.newgame;
}
#endif

}  // extern "C"
