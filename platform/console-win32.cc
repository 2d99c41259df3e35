// Win32 console input: line reading, the password without echo, the
// keyboard check, the stop events, and the error printer.
//
// As on POSIX, the console is a process-wide resource and its state lives
// here: the input buffer, the console mode while the password is read, and
// the stop event's number.
//
// Differences from POSIX, all forced by the system:
// - Keys come from the console keyboard (_kbhit/_getch), whether standard
//   input is the console or a pipe: a pipe cannot be looked into without
//   reading it (and under Wine not at all), so an Escape byte fed on a
//   pipe is an answer's byte here, not a key.
// - Ctrl-C, Ctrl-Break and closing the console window arrive through
//   SetConsoleCtrlHandler, on a thread of their own.  They are numbered as
//   the C library numbers the signals (SIGINT, SIGBREAK, SIGTERM), so that
//   the exit code is 128 plus that number as on POSIX.
// - A line typed on the console ends in CR LF; the CR is part of the line
//   end and dropped with it.
#include "platform/console.h"
#include "platform/console-win32.h"
#include "platform/consoleinput.h"
#include "platform/errortext-win32.h"
#include "platform/keyboard.h"

#include <conio.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <winsock.h>

namespace platform {

namespace {

InputBuffer input;
bool heldcr = false;  // the last byte read was a CR, held back until the next read

// How long one wait for console input lasts before the stop event is
// looked at again.
const DWORD kInputSliceMs = 100;

// How long the stop handler waits, after closing the console window, for
// the orderly shutdown; Windows ends the process when the handler returns.
const DWORD kCloseGraceMs = 5000;

volatile LONG receivedsignal = 0;

// The console's mode as the operator had it, while the password reader
// has turned the echo off.
DWORD savedmode = 0;
volatile LONG modechanged = 0;

HANDLE inputhandle() { return GetStdHandle(STD_INPUT_HANDLE); }

// Whether standard input is the console (and not a pipe or a file): asked
// once, as on POSIX.
bool inputisconsole() {
  static const bool console = [] {
    DWORD mode;
    return GetConsoleMode(inputhandle(), &mode) != 0;
  }();
  return console;
}

void restoreconsole() {
  if (InterlockedExchange(&modechanged, 0) != 0)
    SetConsoleMode(inputhandle(), savedmode);
}

void restoreatexit() { restoreconsole(); }

BOOL WINAPI onconsolecontrol(DWORD event) {
  int signal = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
  if (InterlockedCompareExchange(&receivedsignal, signal, 0) != 0) {
    // The second event: the operator does not want to wait for the
    // orderly shutdown.
    restoreconsole();
    ExitProcess(128 + signal);
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    // The window is closing (or the session ends): Windows ends the
    // process as soon as this returns, so give the main thread the time
    // to shut down in order; its exit ends this thread too.
    Sleep(kCloseGraceMs);
  }
  return TRUE;
}

// Appends `count` bytes just read to the buffer, dropping the CR of every
// CR LF pair (also one split between two reads).
void appendinput(InputBuffer* in, const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (heldcr) {
      heldcr = false;
      if (c != '\n')
        in->bytes[in->end++] = '\r';
    }
    if (c == '\r') {
      heldcr = true;
      continue;
    }
    in->bytes[in->end++] = c;
  }
}

// Waits up to `wait_ms` (-1: no limit) until the console has input events
// or a stop event arrives; false when it has none.  A pipe or a file is
// always ready: a read of it waits by itself.
bool waitconsoleinput(int wait_ms) {
  if (!inputisconsole())
    return true;
  ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(wait_ms < 0 ? 0 : wait_ms);
  for (;;) {
    if (receivedsignal)
      return false;
    DWORD slice = kInputSliceMs;
    if (wait_ms >= 0) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline)
        slice = 0;
      else if (deadline - now < slice)
        slice = static_cast<DWORD>(deadline - now);
    }
    if (WaitForSingleObject(inputhandle(), slice) == WAIT_OBJECT_0)
      return true;
    if (wait_ms >= 0 && GetTickCount64() >= deadline)
      return false;
  }
}

// The keyboard check's source: the console keyboard.
class ConsoleKeys : public KeyCodeSource {
 public:
  bool keywaiting() override { return platform::keywaiting(); }
  int readkeycode() override { return _getch(); }
  bool stopped() override { return receivedsignal != 0; }
  void pause(int ms) override { Sleep(static_cast<DWORD>(ms)); }
  long long nowms() override { return static_cast<long long>(GetTickCount64()); }
};

}  // namespace

FillResult fillinput(InputBuffer* in, int wait_ms) {
  if (in->ended)
    return kEnded;
  if (receivedsignal)
    return kStopped;
  if (!makeroom(in))
    return kFilled;  // full of unread input
  if (!waitconsoleinput(wait_ms))
    return receivedsignal ? kStopped : kNothing;
  // One byte of room stays for a CR held back from the read before.
  char bytes[sizeof in->bytes];
  DWORD room = static_cast<DWORD>(sizeof in->bytes - in->end - 1);
  if (room == 0)
    return kFilled;
  DWORD count = 0;
  BOOL ok = ReadFile(inputhandle(), bytes, room, &count, nullptr);
  DWORD error = ok ? 0 : GetLastError();
  if (count > 0) {
    appendinput(in, bytes, count);
    return kFilled;
  }
  // Ctrl-C during a console read ends the read with nothing; the stop
  // handler, on its own thread, may not have run yet.
  if (inputisconsole()) {
    for (int i = 0; i < 10 && !receivedsignal; ++i)
      Sleep(10);
    if (receivedsignal)
      return kStopped;
    if (error == ERROR_OPERATION_ABORTED)
      return kNothing;
  }
  // The end of the input: a pipe's writer has closed it (FALSE with
  // ERROR_BROKEN_PIPE on Windows, TRUE with no bytes under Wine), the end
  // of a file, or a console's Ctrl-Z.
  if (heldcr) {
    heldcr = false;
    in->bytes[in->end++] = '\r';
    return kFilled;
  }
  in->ended = true;
  return kEnded;
}

ConsoleRead readconsoleline(char* buffer, size_t size) {
  return readbufferedline(&input, buffer, size);
}

ConsoleRead readsecretline(char* buffer, size_t size) {
  bool hidden = false;
  if (inputisconsole() && GetConsoleMode(inputhandle(), &savedmode)) {
    // Line input stays on: the operator can still edit the line.
    InterlockedExchange(&modechanged, 1);
    hidden = SetConsoleMode(inputhandle(), savedmode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    if (!hidden)
      InterlockedExchange(&modechanged, 0);
  }
  ConsoleRead result = readbufferedline(&input, buffer, size);
  if (hidden) {
    restoreconsole();
    printplain("\n");  // the line end the hidden echo swallowed
  }
  return result;
}

ConsoleRead readconsoleinteger(int* value) {
  return readbufferedinteger(&input, value);
}

int readkey(int wait_ms) {
  ConsoleKeys keys;
  return checkkeyboard(&keys, wait_ms);
}

void endkeyboardcheck() {}

void installstophandlers() {
  SetConsoleCtrlHandler(onconsolecontrol, TRUE);
  atexit(restoreatexit);
}

int stopsignal() { return static_cast<int>(receivedsignal); }

const char* stopsignalname(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C";
    case SIGBREAK:
      return "Ctrl-Break";
    case SIGTERM:
      return "the console window's closing";
    default:
      return "a console event";
  }
}

bool keywaiting() { return _kbhit() != 0; }

void printerror(const char* message) {
  // The reason is the socket library's last error: Winsock sets no errno.
  DWORD error = static_cast<DWORD>(WSAGetLastError());
  char reason[256];
  errortext(error, reason, sizeof reason);
  fflush(stdout);
  if (reason[0] == '\0')
    fprintf(stderr, "%s: error %lu\n", message, static_cast<unsigned long>(error));
  else
    fprintf(stderr, "%s: %s (error %lu)\n", message, reason, static_cast<unsigned long>(error));
  fflush(stderr);
}

}  // namespace platform
