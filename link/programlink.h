// The COM-port program as the relay sees it, once its game has started:
// moves to it and from it, and its line.  An interface, so that tests put
// a program of their own in its place; LibraryLink is the one over the
// link library's entry points.
#ifndef LINK_PROGRAMLINK_H_
#define LINK_PROGRAMLINK_H_

#include <stdint.h>

#include "link/linklibrary.h"

// What the program's line needs, as checkcom tells it.
enum LineCheck {
  kLineGone,         // hung up or failed; the library has said why
  kLineAlive,        // no move of the program waits
  kLineMoveWaiting,  // receivexy hands a move out at once
  kLinePolled,       // the library cannot tell: receivexy must be polled
};

class ProgramLink {
 public:
  virtual ~ProgramLink() = default;
  // Each true on the entry point's success; newgame and sendxy wait for
  // the program's acknowledgement.
  virtual bool newgame(int32_t colorcode) = 0;
  virtual bool sendxy(int32_t x, int32_t y) = 0;
  virtual bool receivexy(int32_t* x, int32_t* y) = 0;
  // Without waiting: handles what the line brought and tells what it
  // needs, with the handle to wait on for its bytes (kNoLine: none) and
  // the milliseconds until it must be checked again (-1: only once it is
  // ready).
  virtual LineCheck checkline(int64_t* line, int32_t* waitms) = 0;
};

class LibraryLink : public ProgramLink {
 public:
  explicit LibraryLink(const LinkLibrary& library) : library_(library) {}
  bool newgame(int32_t colorcode) override { return library_.newgame(colorcode) != 0; }
  bool sendxy(int32_t x, int32_t y) override { return library_.sendxy(x, y) != 0; }
  bool receivexy(int32_t* x, int32_t* y) override { return library_.receivexy(x, y) != 0; }
  LineCheck checkline(int64_t* line, int32_t* waitms) override;

 private:
  const LinkLibrary& library_;
};

#endif  // LINK_PROGRAMLINK_H_
