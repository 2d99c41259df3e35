// The record of a run: a log file with one time-stamped line for each
// prompt and answer (the password never), each setting given ahead, each
// server message, each move to and from the program and the run's end
// with its exit code; and an SGF file of the relayed game, written as the
// game goes, so that a run cut off still leaves the moves so far.
//
// Both are optional: a record whose files are not open does nothing.
// What goes wrong with a file after the start is said once on standard
// error; the run goes on without it.
#ifndef DRIVER_GAMERECORD_H_
#define DRIVER_GAMERECORD_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "driver/movelist.h"
#include "driver/sgf.h"
#include "platform/console.h"
#include "server/lines.h"

struct GameState;

class GameRecord {
 public:
  static const size_t kPathSize = 4096;

  GameRecord();
  ~GameRecord();
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  // Opens the log at `path`, making its folder; false with the reason.
  bool openlog(const char* path, char* reason, size_t size);
  // Where the game's SGF goes once the game starts (its folder is made
  // then); empty: no SGF.
  void setsgfpath(const char* path);
  // What the SGF names as the place, and as the program that wrote it.
  void setplace(const char* server, int32_t port);
  void setapplication(const char* name);
  const char* logpath() const { return logpath_; }
  const char* sgfpath() const { return sgfpath_; }
  const char* firstsgfpath() const { return firstsgfpath_; }

  // ---- The log.
  void note(const char* format, ...) BRIDGE_PRINTF(2, 3);
  void prompt(const char* text);
  void answer(const char* text);
  void secretanswer();
  void setting(const char* name, const char* value, const char* source);
  void servermessage(const char* message);
  void toserver(const char* line);
  void toprogram(int32_t x, int32_t y);
  void fromprogram(int32_t x, int32_t y);
  void end(int code);

  // While writes are deferred, the log's lines and the SGF's moves are
  // kept in memory until flush(): the relay loop defers them while moves
  // go both ways, and flushes when it waits for the server, so that no
  // write stands in the way of a move.  When deferral ends, what is kept
  // is written.
  void deferwrites(bool on);
  void flush();

  // ---- The game, for the SGF (and a line in the log each).
  // The terms the game was agreed on: our request's, or the request we
  // accepted.  A negative value is unknown.
  void terms(int32_t size, int32_t byoyomiminutes);
  // Game `number` of the run (from 1) begins: from the second on, its
  // SGF is the first one's path with "-<number>" before its ".sgf".
  void nextgame(int number);
  // The game has started: the players and clocks of its header.
  void gamestart(const GameState& game);
  // The game's moves have changed: the SGF shows the moves taken, and
  // the pass that began the counting stage.  Moves added are appended; a
  // game that came back at an earlier move is written anew.
  void update(const MoveList& moves);
  // The server's final line.
  void result(const GameEnd& end, const MoveList& moves);

 private:
  void line(const char* kind, const char* text);
  void writesgf(const MoveList& moves);  // the whole file, anew; keeps it open in sgf_
  void appendsgf(char colour, const char* text, int number);
  void writependingsgf();     // the moves kept for the SGF, at its end
  void sgffailed(const char* what);
  void logfailed();

  FILE* log_;
  char logbuffer_[64 * 1024];
  char logpath_[kPathSize];
  bool logfailed_;
  char sgfpath_[kPathSize];
  char firstsgfpath_[kPathSize];  // the first game's: the others' are named after it
  FILE* sgf_;      // the SGF file, open between moves
  bool started_;   // the game started: the SGF is written
  bool sgffailed_;
  SgfRoot root_;
  int32_t written_;       // the moves of the list the file shows
  char writtencounting_;  // the counting pass it shows after them, or 0
  long sgftail_;   // where the closing ")" stands in sgf_
  bool defer_;     // writes wait for flush()
  char pendingsgf_[512];  // moves not yet written to sgf_
  size_t pendinglength_;
};

#endif  // DRIVER_GAMERECORD_H_
