// POSIX console input: line reading, the password without echo, the
// keyboard check, and the stop signals.
//
// The console is a process-wide resource, so its state lives here: the
// input buffer shared by the line reader and the keyboard check, the
// terminal's saved settings, and the stop signal's number.
#include "platform/console.h"
#include "platform/console-posix.h"
#include "platform/text.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

char inputbuffer[4096];
size_t inputstart = 0;  // first unread byte
size_t inputend = 0;    // one past the last byte read
bool inputended = false;

// The terminal's settings as the operator had them, while readkey or the
// password reader has changed them.
termios savedterminal;
volatile sig_atomic_t terminalchanged = 0;
tcflag_t clearedmodes = 0;  // the local modes turned off while changed

volatile sig_atomic_t receivedsignal = 0;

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

enum FillResult { kFilled, kNothing, kEnded, kStopped };

// Reads what is waiting on standard input into the buffer, waiting at
// most `wait_ms` (-1: no limit).
FillResult fillinput(int wait_ms) {
  if (inputended)
    return kEnded;
  if (receivedsignal)
    return kStopped;
  if (inputstart == inputend)
    inputstart = inputend = 0;
  if (inputend == sizeof inputbuffer) {
    // Full of unread input: make room by moving it to the front.
    memmove(inputbuffer, inputbuffer + inputstart, inputend - inputstart);
    inputend -= inputstart;
    inputstart = 0;
    if (inputend == sizeof inputbuffer)
      return kFilled;
  }
  pollfd p = {STDIN_FILENO, POLLIN, 0};
  int ready = poll(&p, 1, wait_ms);
  if (ready < 0)
    return errno == EINTR && receivedsignal ? kStopped : kNothing;
  if (ready == 0)
    return kNothing;
  ssize_t n = read(STDIN_FILENO, inputbuffer + inputend, sizeof inputbuffer - inputend);
  if (n < 0)
    return errno == EINTR && receivedsignal ? kStopped : kNothing;
  if (n == 0) {
    inputended = true;
    return kEnded;
  }
  inputend += static_cast<size_t>(n);
  return kFilled;
}

ConsoleRead readline(char* buffer, size_t size) {
  size_t stored = 0;
  size_t dropped = 0;
  for (;;) {
    while (inputstart < inputend) {
      char c = inputbuffer[inputstart++];
      if (c == '\n') {
        buffer[stored] = '\0';
        if (dropped > 0)
          printline("(The answer was %zu characters long; only the first %zu are taken.)",
                    stored + dropped, stored);
        return kConsoleLine;
      }
      if (stored + 1 < size)
        buffer[stored++] = c;
      else
        ++dropped;
    }
    FillResult fill = fillinput(-1);
    if (fill == kStopped)
      return kConsoleInterrupted;
    if (fill == kEnded) {
      buffer[stored] = '\0';
      return (stored + dropped) > 0 ? kConsoleLine : kConsoleEnd;
    }
  }
}

void onstopsignal(int signal) {
  if (receivedsignal) {
    // The second signal: the operator does not want to wait for the
    // orderly shutdown.
    restoreterminal();
    _exit(128 + signal);
  }
  receivedsignal = signal;
}

}  // namespace

ConsoleRead readconsoleline(char* buffer, size_t size) {
  endkeyboardcheck();
  return readline(buffer, size);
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
  ConsoleRead result = readline(buffer, size);
  if (hidden) {
    restoreterminal();
    printplain("\n");  // the line end the hidden echo swallowed
  }
  return result;
}

ConsoleRead readconsoleinteger(int* value) {
  endkeyboardcheck();
  *value = 0;
  // Skip white space, empty lines included.
  for (;;) {
    while (inputstart < inputend &&
           strchr(" \t\n\v\f\r", inputbuffer[inputstart]) != nullptr)
      ++inputstart;
    if (inputstart < inputend)
      break;
    FillResult fill = fillinput(-1);
    if (fill == kStopped)
      return kConsoleInterrupted;
    if (fill == kEnded)
      return kConsoleEnd;
  }
  // The rest of the line holds the number; read it whole.
  char line[64];
  ConsoleRead result = readline(line, sizeof line);
  if (result != kConsoleLine)
    return result;
  *value = numberfromtext(line);
  return kConsoleLine;
}

int readkey(int wait_ms) {
  bool terminal = inputisterminal();
  if (inputstart == inputend && !inputended) {
    if (terminal)
      changeterminal(ICANON | ECHO);
    fillinput(wait_ms);
  } else if ((inputstart == inputend || !terminal) && wait_ms > 0 && !receivedsignal) {
    // Nothing new can come as a key; only keep the pace.
    timespec pause = {wait_ms / 1000, (wait_ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
  }
  if (inputstart == inputend)
    return -1;
  int key = static_cast<unsigned char>(inputbuffer[inputstart]);
  // From a pipe or a file, the input is a script of answers fed ahead of
  // time: only an Escape is taken as a key, and anything else stays for
  // the answers that follow.  On a terminal every key is taken.
  if (!terminal && key != kKeyEscape)
    return -1;
  ++inputstart;
  return key;
}

void endkeyboardcheck() { restoreterminal(); }

void installstophandlers() {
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

void stopsignalset(sigset_t* set) {
  sigemptyset(set);
  for (int signal : kStopSignals)
    sigaddset(set, signal);
}

KeySource preparekeywait() {
  const bool terminal = inputisterminal();
  if (inputstart < inputend) {
    // From a pipe, bytes other than an Escape are answers fed ahead: no
    // key can come before the line reader has taken them.
    if (terminal || inputbuffer[inputstart] == kKeyEscape)
      return kKeyWaiting;
    return kKeyCannotCome;
  }
  if (inputended)
    return kKeyCannotCome;
  if (terminal)
    changeterminal(ICANON | ECHO);
  return kKeyMayCome;
}

void takeinput() { fillinput(0); }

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

}  // namespace platform
