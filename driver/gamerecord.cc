// The record of a run.
//
// The SGF file is written whole (to a temporary file put in its place in
// one step) when the game starts, when a resumed game goes back a move and
// when the result comes; each move in between is added in place of the
// closing parenthesis, which it writes again behind itself.  So the file
// is a whole game record after every move, and a move costs one small
// write to the file kept open, and no allocation.
#include "driver/gamerecord.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include "driver/gameresult.h"
#include "driver/gamestate.h"
#include "link/coordinates.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Moves per line of the SGF file, for a person who reads it.
const int kMovesPerLine = 10;

// What closes the SGF file, behind the last move written.
const char kSgfEnd[] = ")\n";

// The node of the game's `number`th move (from 1), with a line end behind
// every kMovesPerLine-th; false for a move that is no point of the board.
bool movenode(char colour, const char* text, int32_t boardsize, int number, char* node,
              size_t size) {
  if (!sgfmove(colour, text, boardsize, node, size))
    return false;
  if (number % kMovesPerLine == 0)
    platform::copytext(node + strlen(node), size - strlen(node), "\n");
  return true;
}

// A move between the bridge and the program, for the log: "Q16 (16, 4)".
void programmove(int32_t x, int32_t y, char* text, size_t size) {
  char move[12];
  xytomove(x, y, move, sizeof move);
  snprintf(text, size, "%s (%d, %d)", move, x, y);
}

// Copies `text` into `out` as one line: line ends shown as "\n" (carriage
// returns dropped), other control bytes and bytes beyond ASCII as "\xHH";
// line ends at its end dropped.
void escapeline(const char* text, char* out, size_t size) {
  size_t end = strlen(text);
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
    --end;
  size_t length = 0;
  for (size_t i = 0; i < end && length + 5 < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r')
      continue;
    if (c == '\n') {
      out[length++] = '\\';
      out[length++] = 'n';
    } else if (c < 0x20 || c >= 0x7f) {
      length += static_cast<size_t>(snprintf(out + length, size - length, "\\x%02x", c));
    } else {
      out[length++] = static_cast<char>(c);
    }
  }
  out[length] = '\0';
}

}  // namespace

GameRecord::GameRecord()
    : log_(nullptr),
      logfailed_(false),
      sgf_(nullptr),
      started_(false),
      sgffailed_(false),
      written_(0),
      writtencounting_(0),
      sgftail_(0),
      defer_(false),
      pendinglength_(0) {
  logpath_[0] = '\0';
  sgfpath_[0] = '\0';
  firstsgfpath_[0] = '\0';
  memset(&root_, 0, sizeof root_);
  root_.size = 19;
  root_.mainseconds = -1;
  root_.byoyomiminutes = -1;
}

GameRecord::~GameRecord() {
  flush();
  if (log_ != nullptr)
    fclose(log_);
  if (sgf_ != nullptr)
    fclose(sgf_);
}

bool GameRecord::openlog(const char* path, char* reason, size_t size) {
  if (!platform::makefolderfor(path, reason, size))
    return false;
  log_ = fopen(path, "a");
  if (log_ == nullptr) {
    snprintf(reason, size, "cannot write %s: %s", path, strerror(errno));
    return false;
  }
  // Room for all the lines of a move's way, written at once by flush().
  setvbuf(log_, logbuffer_, _IOFBF, sizeof logbuffer_);
  platform::copytext(logpath_, sizeof logpath_, path);
  return true;
}

void GameRecord::setsgfpath(const char* path) {
  platform::copytext(sgfpath_, sizeof sgfpath_, path);
  platform::copytext(firstsgfpath_, sizeof firstsgfpath_, path);
}

void GameRecord::nextgame(int number) {
  flush();
  if (sgf_ != nullptr) {
    fclose(sgf_);
    sgf_ = nullptr;
  }
  started_ = false;
  sgffailed_ = false;
  root_.komi[0] = '\0';
  root_.result[0] = '\0';
  root_.resultwords[0] = '\0';
  note("Game %d begins.", number);
  if (firstsgfpath_[0] == '\0' || number <= 1)
    return;
  // "game.sgf" gives "game-2.sgf"; a name without ".sgf" gets "-2".
  size_t length = strlen(firstsgfpath_);
  size_t stem = length >= 4 && strcmp(firstsgfpath_ + length - 4, ".sgf") == 0 ? length - 4
                                                                              : length;
  snprintf(sgfpath_, sizeof sgfpath_, "%.*s-%d%s", static_cast<int>(stem), firstsgfpath_, number,
           firstsgfpath_ + stem);
}

void GameRecord::setplace(const char* server, int32_t port) {
  snprintf(root_.place, sizeof root_.place, "%.250s port %d", server, port);
}

void GameRecord::setapplication(const char* name) {
  platform::copytext(root_.application, sizeof root_.application, name);
}

void GameRecord::line(const char* kind, const char* text) {
  if (log_ == nullptr)
    return;
  char stamp[32];
  platform::localtimestamp(platform::kStampLine, stamp, sizeof stamp);
  char escaped[4 * 1024 + 64];
  escapeline(text, escaped, sizeof escaped);
  fprintf(log_, "%s %-12s %s\n", stamp, kind, escaped);
  if (!defer_ && fflush(log_) != 0)
    logfailed();
}

void GameRecord::logfailed() {
  if (logfailed_)
    return;
  logfailed_ = true;
  platform::printnotice("The log %s cannot be written: %s.", logpath_, strerror(errno));
}

void GameRecord::deferwrites(bool on) {
  defer_ = on;
  if (!on)
    flush();
}

void GameRecord::flush() {
  if (log_ != nullptr && fflush(log_) != 0)
    logfailed();
  writependingsgf();
}

void GameRecord::note(const char* format, ...) {
  if (log_ == nullptr)
    return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  line("note", text);
}

void GameRecord::prompt(const char* text) { line("prompt", text); }

void GameRecord::answer(const char* text) { line("answer", text); }

void GameRecord::secretanswer() { line("answer", "(the password; not recorded)"); }

void GameRecord::setting(const char* name, const char* value, const char* source) {
  char text[512];
  snprintf(text, sizeof text, "%s = %.300s (%s)", name, value, source);
  line("setting", text);
}

void GameRecord::servermessage(const char* message) { line("server", message); }

void GameRecord::toserver(const char* text) { line("to server", text); }

void GameRecord::toprogram(int32_t x, int32_t y) {
  char text[64];
  programmove(x, y, text, sizeof text);
  line("to program", text);
}

void GameRecord::fromprogram(int32_t x, int32_t y) {
  char text[64];
  programmove(x, y, text, sizeof text);
  line("from program", text);
}

void GameRecord::end(int code) {
  char text[64];
  snprintf(text, sizeof text, "exit code %d (status %d)", code, code & 0xFF);
  line("end", text);
}

void GameRecord::terms(int32_t size, int32_t byoyomiminutes) {
  if (size > 0)
    root_.size = size;
  root_.byoyomiminutes = byoyomiminutes;
}

void GameRecord::gamestart(const GameState& game) {
  platform::copytext(root_.blackname, sizeof root_.blackname, game.blackname);
  platform::copytext(root_.whitename, sizeof root_.whitename, game.whitename);
  root_.programcolour = game.mycolor[0] == 'B' ? 'B' : 'W';
  root_.mainseconds = game.whitetime > game.blacktime ? game.whitetime : game.blacktime;
  platform::localtimestamp(platform::kStampDate, root_.date, sizeof root_.date);
  started_ = true;
  written_ = 0;
  writtencounting_ = 0;
  if (sgfpath_[0] == '\0')
    return;
  char reason[512];
  if (!platform::makefolderfor(sgfpath_, reason, sizeof reason)) {
    sgffailed(reason);
    return;
  }
  writesgf(game.moves);
  note("The game record is %s.", sgfpath_);
}

void GameRecord::update(const MoveList& moves) {
  if (!started_)
    return;
  bool wentback = moves.taken() < written_ ||
                  (writtencounting_ != 0 &&
                   (moves.taken() != written_ || moves.countingpass() != writtencounting_));
  if (wentback) {
    // The game came back at an earlier move: it goes on from there.
    writesgf(moves);
    return;
  }
  while (written_ < moves.taken()) {
    const GameMove& move = moves.at(written_);
    ++written_;
    appendsgf(move.color, move.text, written_);
  }
  if (moves.countingpass() != 0 && writtencounting_ == 0) {
    writtencounting_ = moves.countingpass();
    appendsgf(writtencounting_, "Pass", written_ + 1);
  }
}

void GameRecord::result(const GameEnd& end, const MoveList& moves) {
  resultcode(end, root_.result, sizeof root_.result);
  platform::copytext(root_.resultwords, sizeof root_.resultwords, end.words);
  if (end.komi[0] != '\0')
    platform::copytext(root_.komi, sizeof root_.komi, end.komi);
  char text[256];
  snprintf(text, sizeof text, "%s (%s)", root_.result, end.words);
  line("result", text);
  if (started_)
    writesgf(moves);
}

void GameRecord::sgffailed(const char* what) {
  if (sgffailed_)
    return;
  sgffailed_ = true;
  platform::printnotice("The game record %s cannot be written: %s.", sgfpath_, what);
  note("The game record %s cannot be written: %s.", sgfpath_, what);
}

void GameRecord::writesgf(const MoveList& moves) {
  // The whole file holds every move, those kept for it too.
  pendinglength_ = 0;
  written_ = moves.taken();
  writtencounting_ = moves.countingpass();
  if (sgfpath_[0] == '\0' || sgffailed_)
    return;
  char temporary[kPathSize + 8];
  snprintf(temporary, sizeof temporary, "%s.tmp", sgfpath_);
  FILE* file = fopen(temporary, "wb");
  if (file == nullptr) {
    sgffailed(strerror(errno));
    return;
  }
  char root[2048];
  size_t length = sgfroot(root_, root, sizeof root);
  bool ok = fwrite(root, 1, length, file) == length;
  long tail = static_cast<long>(length);
  int count = written_ + (writtencounting_ != 0 ? 1 : 0);
  for (int i = 0; i < count && ok; ++i) {
    char node[24];
    bool pass = i == written_;  // the counting stage's
    if (!movenode(pass ? writtencounting_ : moves.at(i).color, pass ? "Pass" : moves.at(i).text,
                  root_.size, i + 1, node, sizeof node))
      continue;
    size_t nodelength = strlen(node);
    ok = fwrite(node, 1, nodelength, file) == nodelength;
    tail += static_cast<long>(nodelength);
  }
  ok = ok && fputs(kSgfEnd, file) >= 0;
  ok = fclose(file) == 0 && ok;
  // Both files closed before the one takes the other's place: Windows
  // moves no file that is open.
  if (sgf_ != nullptr) {
    fclose(sgf_);
    sgf_ = nullptr;
  }
  if (!ok || !platform::replacefile(temporary, sgfpath_)) {
    sgffailed(strerror(errno));
    return;
  }
  // The new file, now in its place, takes the moves that follow.  Without
  // a buffer: a buffered stream opened for update reads the file back up
  // to each place it seeks to before it writes there.
  sgf_ = fopen(sgfpath_, "r+b");
  if (sgf_ == nullptr) {
    sgffailed(strerror(errno));
    return;
  }
  setvbuf(sgf_, nullptr, _IONBF, 0);
  sgftail_ = tail;
}

void GameRecord::appendsgf(char colour, const char* text, int number) {
  if (sgf_ == nullptr || sgffailed_)
    return;
  char node[24];
  if (!movenode(colour, text, root_.size, number, node, sizeof node)) {
    note("Move %s is no point of the board; it is not in the game record.", text);
    return;
  }
  size_t length = strlen(node);
  if (pendinglength_ + length + sizeof kSgfEnd > sizeof pendingsgf_)
    writependingsgf();
  memcpy(pendingsgf_ + pendinglength_, node, length);
  pendinglength_ += length;
  if (!defer_)
    writependingsgf();
}

void GameRecord::writependingsgf() {
  if (pendinglength_ == 0)
    return;
  size_t length = pendinglength_;
  pendinglength_ = 0;
  if (sgf_ == nullptr || sgffailed_)
    return;
  // The moves take the place of the closing ")", which follows them, in
  // one write.
  memcpy(pendingsgf_ + length, kSgfEnd, sizeof kSgfEnd - 1);
  size_t total = length + sizeof kSgfEnd - 1;
  bool ok = fseek(sgf_, sgftail_, SEEK_SET) == 0 && fwrite(pendingsgf_, 1, total, sgf_) == total;
  if (!ok) {
    sgffailed(strerror(errno));
    return;
  }
  sgftail_ += static_cast<long>(length);
}
