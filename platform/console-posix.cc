// POSIX console input: line reading, the password without echo, the
// keyboard check, and the stop signals.
//
// The console is a process-wide resource, so its state lives here: the
// input buffer shared by the line reader and the keyboard check, the
// terminal's saved settings, and the stop signal's number.
#include "platform/console.h"
#include "platform/console-posix.h"
#include "platform/consoleinput.h"
#include "platform/text.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

InputBuffer input;

// The terminal's settings as the operator had them, while readkey or the
// password reader has changed them.
termios savedterminal;
volatile sig_atomic_t terminalchanged = 0;
tcflag_t clearedmodes = 0;  // the local modes turned off while changed

volatile sig_atomic_t receivedsignal = 0;

// A pipe the stop handler writes a byte into: a wait that watches its
// reading end ends on a stop signal however the signal falls around it,
// with no signal mask to set around every wait.  -1 until the handlers
// are installed.
int stoppipe[2] = {-1, -1};

// The signals that stop the bridge in order.
// Every signal that ends a console program by default, but SIGPIPE: a
// console reader that goes away is no reason to leave the game, so it is
// ignored, and output that cannot be written is dropped.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Whether standard input is a terminal: asked once, since the keyboard
// check runs a hundred times a second while the program thinks.
bool inputisterminal() {
  static const bool terminal = isatty(STDIN_FILENO) != 0;
  return terminal;
}

void restoreterminal() {
  if (terminalchanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedterminal);
    terminalchanged = 0;
  }
}

// Changes the terminal's local modes: `clear` off, and for key reading
// without the line discipline, VMIN/VTIME for reads that do not wait.
bool changeterminal(tcflag_t clear) {
  if (!inputisterminal())
    return false;
  // Already so: a loop of key checks or waits sets the mode once, not on
  // every pass.
  if (terminalchanged && clearedmodes == clear)
    return true;
  if (!terminalchanged) {
    if (tcgetattr(STDIN_FILENO, &savedterminal) != 0)
      return false;
  }
  termios changed = savedterminal;
  changed.c_lflag &= ~clear;
  changed.c_cc[VMIN] = 1;
  changed.c_cc[VTIME] = 0;
  terminalchanged = 1;
  clearedmodes = clear;
  return tcsetattr(STDIN_FILENO, TCSANOW, &changed) == 0;
}

void onstopsignal(int signal) {
  if (receivedsignal) {
    // The second signal: the operator does not want to wait for the
    // orderly shutdown.
    restoreterminal();
    _exit(128 + signal);
  }
  receivedsignal = signal;
  if (stoppipe[1] >= 0) {
    int saved = errno;
    char byte = 1;
    if (write(stoppipe[1], &byte, 1) < 0) {
      // Full or gone: the flag above still tells.
    }
    errno = saved;
  }
}

}  // namespace

// Reads what is waiting on standard input into the buffer, waiting at
// most `wait_ms` (-1: no limit).
FillResult fillinput(InputBuffer* in, int wait_ms) {
  if (in->ended)
    return kEnded;
  if (receivedsignal)
    return kStopped;
  if (!makeroom(in))
    return kFilled;  // full of unread input
  pollfd p = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&p, 1, wait_ms);
  if (ready < 0)
    return errno == EINTR && receivedsignal ? kStopped : kNothing;
  if (ready == 0)
    return kNothing;
  ssize_t n = read(STDIN_FILENO, in->bytes + in->end, sizeof in->bytes - in->end);
  if (n < 0)
    return errno == EINTR && receivedsignal ? kStopped : kNothing;
  if (n == 0) {
    in->ended = true;
    return kEnded;
  }
  in->end += static_cast<size_t>(n);
  return kFilled;
}

ConsoleRead readconsoleline(char* buffer, size_t size) {
  endkeyboardcheck();
  return readbufferedline(&input, buffer, size);
}

ConsoleRead readsecretline(char* buffer, size_t size) {
  bool hidden = changeterminal(ECHO);
  // Canonical mode stays on: the operator can still edit the line.
  if (hidden) {
    termios changed;
    tcgetattr(STDIN_FILENO, &changed);
    changed.c_lflag |= ICANON;
    tcsetattr(STDIN_FILENO, TCSANOW, &changed);
  }
  ConsoleRead result = readbufferedline(&input, buffer, size);
  if (hidden) {
    restoreterminal();
    printplain("\n");  // the line end the hidden echo swallowed
  }
  return result;
}

ConsoleRead readconsoleinteger(int* value) {
  endkeyboardcheck();
  return readbufferedinteger(&input, value);
}

int readkey(int wait_ms) {
  bool terminal = inputisterminal();
  if (input.empty() && !input.ended) {
    if (terminal)
      changeterminal(ICANON | ECHO);
    fillinput(&input, wait_ms);
  } else if ((input.empty() || !terminal) && wait_ms > 0 && !receivedsignal) {
    // Nothing new can come as a key; only keep the pace.
    timespec pause = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  if (input.empty())
    return -1;
  int key = static_cast<unsigned char>(input.bytes[input.start]);
  // From a pipe or a file, the input is a script of answers fed ahead of
  // time: only an Escape is taken as a key, and anything else stays for
  // the answers that follow.  On a terminal every key is taken.
  if (!terminal && key != kKeyEscape)
    return -1;
  ++input.start;
  return key;
}

void endkeyboardcheck() { restoreterminal(); }

void installstophandlers() {
  if (stoppipe[0] < 0 && pipe2(stoppipe, O_NONBLOCK | O_CLOEXEC) != 0)
    stoppipe[0] = stoppipe[1] = -1;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onstopsignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: waits return with EINTR
  for (int signal : kStopSignals)
    sigaction(signal, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  atexit(restoreterminal);
}

int stopsignalfd() { return stoppipe[0]; }

KeySource preparekeywait() {
  const bool terminal = inputisterminal();
  if (!input.empty()) {
    // From a pipe, bytes other than an Escape are answers fed ahead: no
    // key can come before the line reader has taken them.
    if (terminal || input.bytes[input.start] == kKeyEscape)
      return kKeyWaiting;
    return kKeyCannotCome;
  }
  if (input.ended)
    return kKeyCannotCome;
  if (terminal)
    changeterminal(ICANON | ECHO);
  return kKeyMayCome;
}

void takeinput() { fillinput(&input, 0); }

int stopsignal() { return receivedsignal; }

const char* stopsignalname(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C (SIGINT)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal was closed)";
    case SIGQUIT:
      return "Ctrl-\\ (SIGQUIT)";
    default:
      return "a signal";
  }
}

void printerror(const char* message) {
  // Whatever standard output still holds comes first, so that the two
  // streams read in order on a shared console.
  fflush(stdout);
  perror(message);
}

}  // namespace platform
