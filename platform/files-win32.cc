// Win32 implementation of the run's files.
#include "platform/files.h"

#include <direct.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace platform {

// LOCALAPPDATA comes first, then APPDATA: "C:\Users\a\AppData\Local" gives
// "C:\Users\a\AppData\Local\nngs-bridge".
bool defaultrecordfolder(char* folder, size_t size) {
  // The user's own application data that stays on this machine.
  const char* base = getenv("LOCALAPPDATA");
  if (base == nullptr || base[0] == '\0')
    base = getenv("APPDATA");
  if (base == nullptr || base[0] == '\0')
    return false;
  int length = snprintf(folder, size, "%s\\nngs-bridge", base);
  // snprintf returns the length it needed, so a result of `size` or more means the path was cut,
  // and it is refused.
  return length > 0 && static_cast<size_t>(length) < size;
}

bool makefolderfor(const char* path, char* reason, size_t size) {
  char folder[MAX_PATH];
  // A path longer than MAX_PATH is refused, not cut short.
  if (snprintf(folder, sizeof folder, "%s", path) >= static_cast<int>(sizeof folder)) {
    snprintf(reason, size, "the path is too long");
    return false;
  }
  char* slash = strrchr(folder, '\\');
  char* other = strrchr(folder, '/');
  // Both separators count, and the later one ends the folder, so "C:\logs/run\a.log" is cut at its
  // last backslash.
  if (other != nullptr && (slash == nullptr || other > slash))
    slash = other;
  if (slash == nullptr)
    return true;  // the current folder
  *slash = '\0';
  // Each parent in turn, from the top; a drive ("C:") or the root is there.
  for (char* p = folder;; ++p) {
    if (*p != '\\' && *p != '/' && *p != '\0')
      continue;
    char kept = *p;
    *p = '\0';
    size_t length = strlen(folder);
    // A bare drive such as "C:" cannot be made by _mkdir, so it is passed over, like the empty
    // prefix.
    bool drive = length == 2 && folder[1] == ':';
    // EEXIST counts as success, so parents that are already there pass.
    if (length > 0 && !drive && _mkdir(folder) != 0 && errno != EEXIST) {
      snprintf(reason, size, "cannot make %s: %s", folder, strerror(errno));
      return false;
    }
    *p = kept;
    if (kept == '\0')
      return true;
  }
}

bool replacefile(const char* temporary, const char* path) {
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite `path`; a nonzero result means success.
  return MoveFileExA(temporary, path, MOVEFILE_REPLACE_EXISTING) != 0;
}

void localtimestamp(StampKind kind, char* out, size_t size) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  switch (kind) {
    case kStampLine:
      // Fields are zero-padded to fixed widths, so a stamp of the same kind always has the same
      // length.
      snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
      break;
    case kStampName:
      snprintf(out, size, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay,
               now.wHour, now.wMinute, now.wSecond);
      break;
    case kStampDate:
      snprintf(out, size, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
      break;
  }
}

void utcminutestamp(long secondsago, char* out, size_t size) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;  // 100 ns
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts in 100 ns ticks, so one second is 10,000,000 ticks: 90 seconds ago takes away
  // 900,000,000.
  ticks.QuadPart -= static_cast<ULONGLONG>(secondsago) * 10000000ULL;
  FILETIME then;
  then.dwLowDateTime = ticks.LowPart;
  then.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME utc;
  // The FILETIME is system time, which is UTC, so the fields come out in UTC with no zone step.
  FileTimeToSystemTime(&then, &utc);
  // The stamp stops at minutes, the same form as the POSIX "%Y%m%d%H%M".
  snprintf(out, size, "%04u%02u%02u%02u%02u", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
           utc.wMinute);
}

int processnumber() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace platform
