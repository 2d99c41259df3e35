// Win32 serial port: CreateFileA on \\.\COM<n>, a DCB at 8N1, and
// COMMTIMEOUTS for reads that wait a bounded time.
//
// Windows has no signal that interrupts a wait.  The bridge's Ctrl-C
// arrives through the console's control handlers instead, so the port
// adds one of its own while it is open: it notes the event and passes it
// on (returns FALSE), and the next read reports the interruption, as a
// read interrupted by a signal does on POSIX.
#include "vrdcom/serialport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <atomic>

struct SerialPort::Settings {
  DCB dcb;
  COMMTIMEOUTS timeouts;
  // Not the device's but ours: the read time-out set now, so that a loop
  // of reads with the same wait does not set it each time.
  int readwaitms = 0;
};

namespace {

// Every speed the Windows serial drivers name (CBR_*).
const int kSpeeds[] = {110,   300,   600,    1200,   2400,   4800,   9600,  14400,
                       19200, 38400, 56000,  57600,  115200, 128000, 256000};

bool knownspeed(int baud) {
  for (int speed : kSpeeds) {
    if (speed == baud)
      return true;
  }
  return false;
}

// A console control event (Ctrl-C, Ctrl-Break, the window closing) since
// the last read looked.
std::atomic<bool> controlevent(false);

BOOL WINAPI oncontrolevent(DWORD) {
  controlevent = true;
  return FALSE;  // the program's own handler acts on it
}

HANDLE handleof(intptr_t fd) { return reinterpret_cast<HANDLE>(fd); }

// The system's text for an error number, without its line end.
void describe(DWORD error, char* text, size_t size) {
  char reason[256] = "";
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reason, sizeof reason, nullptr);
  while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r' ||
                        reason[length - 1] == ' ' || reason[length - 1] == '.'))
    reason[--length] = '\0';
  snprintf(text, size, "%s (error %lu)", length > 0 ? reason : "no description",
           static_cast<unsigned long>(error));
}

// Read time-outs: with MAXDWORD for the interval and the multiplier, a
// read returns at once when a byte is waiting or arrives, and otherwise
// after the constant; an interval of MAXDWORD alone makes it never wait.
COMMTIMEOUTS readtimeouts(int timeoutms) {
  COMMTIMEOUTS timeouts;
  memset(&timeouts, 0, sizeof timeouts);
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (timeoutms > 0) {
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutms);
  }
  // A write that the line does not take within a second has failed.
  timeouts.WriteTotalTimeoutConstant = 1000;
  return timeouts;
}

}  // namespace

bool systemcomdevice(int comport, char* path, size_t size) {
  // The device namespace's name works for every port number; the short
  // "COM10" and above would not open.
  return snprintf(path, size, "\\\\.\\COM%d", comport) < static_cast<int>(size);
}

bool parsebaud(const char* text, int* baud) {
  if (text == nullptr || text[0] < '0' || text[0] > '9')
    return false;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 100000000 || !knownspeed(static_cast<int>(value)))
    return false;
  *baud = static_cast<int>(value);
  return true;
}

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const char* path, int baud, char* error, size_t errorsize) {
  close();
  if (!knownspeed(baud)) {
    snprintf(error, errorsize, "%d baud is no speed this system knows", baud);
    return false;
  }
  char reason[320];
  HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    describe(GetLastError(), reason, sizeof reason);
    snprintf(error, errorsize, "cannot open %s: %s", path, reason);
    return false;
  }
  auto saved = std::make_unique<Settings>();  // value-initialized: all zero
  saved->dcb.DCBlength = sizeof saved->dcb;
  if (!GetCommState(handle, &saved->dcb) || !GetCommTimeouts(handle, &saved->timeouts)) {
    describe(GetLastError(), reason, sizeof reason);
    snprintf(error, errorsize, "%s is not a serial port: %s", path, reason);
    CloseHandle(handle);
    return false;
  }
  DCB dcb = saved->dcb;
  dcb.BaudRate = static_cast<DWORD>(baud);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;  // no end-of-file byte
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;  // DTR on: the program sees a line
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  COMMTIMEOUTS timeouts = readtimeouts(0);
  if (!SetCommState(handle, &dcb) || !SetCommTimeouts(handle, &timeouts)) {
    describe(GetLastError(), reason, sizeof reason);
    snprintf(error, errorsize, "cannot configure %s: %s", path, reason);
    SetCommState(handle, &saved->dcb);
    SetCommTimeouts(handle, &saved->timeouts);
    CloseHandle(handle);
    return false;
  }
  saved->readwaitms = 0;
  failure_[0] = '\0';
  controlevent = false;
  SetConsoleCtrlHandler(oncontrolevent, TRUE);
  fd_ = reinterpret_cast<intptr_t>(handle);
  saved_ = std::move(saved);
  return true;
}

void SerialPort::close() {
  if (fd_ == -1)
    return;
  SetConsoleCtrlHandler(oncontrolevent, FALSE);
  SetCommState(handleof(fd_), &saved_->dcb);
  SetCommTimeouts(handleof(fd_), &saved_->timeouts);
  CloseHandle(handleof(fd_));
  fd_ = -1;
  saved_.reset();
}

int SerialPort::read(uint8_t* buffer, int size, int timeoutms) {
  if (fd_ == -1 || size <= 0) {
    failed("not open");
    Sleep(static_cast<DWORD>(timeoutms > 0 ? timeoutms : 0));
    return -1;
  }
  if (controlevent.exchange(false))
    return kInterrupted;
  if (timeoutms != saved_->readwaitms) {
    COMMTIMEOUTS timeouts = readtimeouts(timeoutms);
    if (!SetCommTimeouts(handleof(fd_), &timeouts)) {
      char reason[160];
      describe(GetLastError(), reason, sizeof reason);
      failed(reason);
      return -1;
    }
    saved_->readwaitms = timeoutms;
  }
  DWORD count = 0;
  if (!ReadFile(handleof(fd_), buffer, static_cast<DWORD>(size), &count, nullptr)) {
    // The line has failed (the device removed, an I/O error): wait out
    // the time-out, so that a caller looping on a dead line does not spin.
    char reason[160];
    describe(GetLastError(), reason, sizeof reason);
    failed(reason);
    Sleep(static_cast<DWORD>(timeoutms > 0 ? timeoutms : 0));
    return -1;
  }
  if (count == 0 && controlevent.exchange(false))
    return kInterrupted;
  return static_cast<int>(count);
}

void SerialPort::failed(const char* why) {
  snprintf(failure_, sizeof failure_, "%s", why);
}

bool SerialPort::write(const uint8_t* data, int size) {
  if (fd_ == -1)
    return false;
  int written = 0;
  while (written < size) {
    DWORD count = 0;
    if (!WriteFile(handleof(fd_), data + written, static_cast<DWORD>(size - written), &count,
                   nullptr) ||
        count == 0)
      return false;  // failed, or the line took nothing for a second
    written += static_cast<int>(count);
  }
  return true;
}

int64_t SerialPort::nowms() { return static_cast<int64_t>(GetTickCount64()); }
