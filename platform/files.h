// The files the bridge keeps of its runs (a log and a game record): their
// default folder, making it, replacing a file whole, and the local time
// for their names and lines.  One file per platform implements it
// (files-posix.cc here).
#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <stddef.h>

namespace platform {

// The folder where a run's files go by default, without a trailing
// slash: $XDG_STATE_HOME/nngs-bridge, else $HOME/.local/state/nngs-bridge.
// False when neither variable is set (or the path does not fit).
bool defaultrecordfolder(char* folder, size_t size);

// Makes the folder that holds `path` (a file's path), with its parents.
// False with the system's reason in `reason`.
bool makefolderfor(const char* path, char* reason, size_t size);

// Puts `temporary` in the place of `path` in one step, so that a reader
// sees the old file or the new one, never a mix.
bool replacefile(const char* temporary, const char* path);

enum StampKind {
  kStampLine,  // "2024-05-13 15:30:12.345", for a log line
  kStampName,  // "20240513-153012", for a file name
  kStampDate,  // "2024-05-13"
};
// The local time now, in the form `kind`, terminated and bounded.
void localtimestamp(StampKind kind, char* out, size_t size);

// The time in Coordinated Universal Time `secondsago` seconds ago, to the
// minute, as the server dates its records: "202406011230".
void utcminutestamp(long secondsago, char* out, size_t size);

// This process's number, to tell apart the files of two runs that
// start in the same second.
int processnumber();

}  // namespace platform

#endif  // PLATFORM_FILES_H_
