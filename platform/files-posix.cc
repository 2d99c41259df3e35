// POSIX implementation of the run's files.
#include "platform/files.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace platform {

// The state folder counts only when it is an absolute path; otherwise HOME=/home/a gives
// "/home/a/.local/state/nngs-bridge".
bool defaultrecordfolder(char* folder, size_t size) {
  const char* state = getenv("XDG_STATE_HOME");
  int length;
  // The XDG rule: only an absolute path counts.
  if (state != nullptr && state[0] == '/') {
    length = snprintf(folder, size, "%s/nngs-bridge", state);
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == '\0')
      return false;
    length = snprintf(folder, size, "%s/.local/state/nngs-bridge", home);
  }
  // snprintf returns the length it needed, so a result of `size` or more means the path was cut,
  // and it is refused.
  return length > 0 && static_cast<size_t>(length) < size;
}

bool makefolderfor(const char* path, char* reason, size_t size) {
  char folder[4096];
  if (snprintf(folder, sizeof folder, "%s", path) >= static_cast<int>(sizeof folder)) {
    snprintf(reason, size, "the path is too long");
    return false;
  }
  // Only the folders before the last slash are made: "logs/run/a.log" makes "logs", then
  // "logs/run".
  char* slash = strrchr(folder, '/');
  if (slash == nullptr || slash == folder)
    return true;  // the current folder, or the root
  *slash = '\0';
  // Each parent in turn, from the top.
  for (char* p = folder + 1;; ++p) {
    if (*p != '/' && *p != '\0')
      continue;
    char kept = *p;
    *p = '\0';
    // EEXIST counts as success, so parents that are already there pass; new folders get mode 0700,
    // for the user alone.
    if (mkdir(folder, 0700) != 0 && errno != EEXIST) {
      snprintf(reason, size, "cannot make %s: %s", folder, strerror(errno));
      return false;
    }
    *p = kept;
    if (kept == '\0')
      return true;
  }
}

// rename replaces an existing file in one step, but only within one file system.
bool replacefile(const char* temporary, const char* path) {
  return rename(temporary, path) == 0;
}

void localtimestamp(StampKind kind, char* out, size_t size) {
  timeval now;
  gettimeofday(&now, nullptr);
  time_t seconds = now.tv_sec;
  tm local;
  localtime_r(&seconds, &local);
  const char* format = kind == kStampLine   ? "%Y-%m-%d %H:%M:%S"
                       : kind == kStampName ? "%Y%m%d-%H%M%S"
                                            : "%Y-%m-%d";
  char text[64];
  // strftime gives 0 when the text does not fit, and the stamp is then empty.
  if (strftime(text, sizeof text, format, &local) == 0)
    text[0] = '\0';
  // Only the log-line form has milliseconds, taken from the microseconds: 345678 µs gives ".345".
  if (kind == kStampLine)
    snprintf(out, size, "%s.%03ld", text, static_cast<long>(now.tv_usec / 1000));
  else
    snprintf(out, size, "%s", text);
}

void utcminutestamp(long secondsago, char* out, size_t size) {
  // Subtracting on seconds before gmtime_r splits them into fields lets an offset that crosses
  // midnight move the date as well.
  time_t then = time(nullptr) - secondsago;
  tm utc;
  gmtime_r(&then, &utc);
  char text[32];
  if (strftime(text, sizeof text, "%Y%m%d%H%M", &utc) == 0)
    text[0] = '\0';
  snprintf(out, size, "%s", text);
}

int processnumber() { return static_cast<int>(getpid()); }

}  // namespace platform
