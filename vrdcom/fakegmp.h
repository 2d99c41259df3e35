// A fake Go program that speaks GMP the way GNU Go does, for the tests and
// the benchmark.  On cue it loses, repeats or corrupts packets, so that
// every recovery rule can be driven deterministically.
//
// FakeGmp itself only turns bytes into bytes at given times.  FakeLine
// connects it to a GmpSession in virtual time; FakeGmpOnPty (fakegmponpty.h,
// POSIX only) runs it on a pseudo-terminal, whose other end the library
// opens as its serial port.
#ifndef VRDCOM_FAKEGMP_H_
#define VRDCOM_FAKEGMP_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "vrdcom/bytechannel.h"
#include "vrdcom/gmp.h"

class FakeGmp {
 public:
  struct Options {
    int color = gmp::kColorWhite;  // its own colour
    bool sendsnewgame = false;     // starts the game itself, as GNU Go as Black does
    int firstseq = 0;              // its sequence bit before its first command
    int resendms = 2000;           // its unacknowledged command goes out again after this
    bool resendonbytesonly = true; // ...but only when bytes arrive, as with GNU Go
    bool autoreply = true;         // answers our moves (once replies() runs dry)
  };

  explicit FakeGmp(const Options& options);

  // The start of its process: sends its NEWGAME if it starts games.
  void start(int64_t now);
  // Bytes from the line.
  void receive(const uint8_t* data, int size, int64_t now);
  // Time passes: resends what is due.
  void tick(int64_t now);
  // Takes up to size bytes of what it has written to the line.
  int takeoutput(uint8_t* buffer, int size);

  // Cues: the count packets after the next skip ones (counted from the
  // moment the cue is given) are...
  void dropincoming(int count, int skip = 0) { dropin_ = {skip, count}; }  // lost on the way to it
  void dropoutgoing(int count, int skip = 0) { dropout_ = {skip, count}; }  // lost on the way from it
  void corruptoutgoing(int count, int skip = 0) { corrupt_ = {skip, count}; }  // badly summed
  void repeatoutgoing(int count, int skip = 0) { repeat_ = {skip, count}; }  // sent twice
  void denymoves(int count) { deny_ = {0, count}; }  // our next moves refused
  void talk(const std::string& text);           // bytes that are no packet
  void playmove(int point);                     // a move of its own, unasked
  std::deque<int>& replies() { return replies_; } // its answers to our moves, in order

  // What it has seen and done.
  struct Received {
    int64_t ms;
    gmp::Packet packet;
    bool dropped;  // by a cue
  };
  const std::vector<Received>& log() const { return log_; }  // every good packet
  const std::vector<int>& movesreceived() const { return movesreceived_; }  // values
  const std::map<int, int>& answers() const { return answers_; }  // query -> answer
  int newgamesreceived() const { return newgamesreceived_; }
  int repeatsreceived() const { return repeatsreceived_; }
  int conflicts() const { return conflicts_; }
  int resends() const { return resends_; }
  bool setupdone() const { return setupdone_; }
  bool extrapassacknowledged() const { return extrapassacked_; }
  bool idle() const { return !haspending_ && queue_.empty(); }
  int64_t lastsendms() const { return lastsendms_; }

 private:
  struct Command {
    gmp::Command command;
    int value;
  };
  struct Cue {
    int skip = 0;
    int count = 0;
    // Counts one packet; true when the cue applies to it.
    bool take() {
      if (skip > 0) {
        --skip;
        return false;
      }
      if (count > 0) {
        --count;
        return true;
      }
      return false;
    }
  };

  void handle(const gmp::Packet& packet, int64_t now);
  void acknowledged(int64_t now);
  void send(gmp::Command command, int value, int64_t now);
  void sendnext(int64_t now);
  void sendok();
  void emit(const uint8_t bytes[gmp::kPacketSize]);
  void askorfinish(int64_t now);
  void reply(int64_t now);
  void notemove(int point, int64_t now);

  const Options options_;
  gmp::PacketReader reader_;
  std::string output_;
  int ownseq_;
  int peerseq_ = 0;
  bool haspending_ = false;
  Command pending_ = {gmp::kOk, 0};
  uint8_t pendingbytes_[gmp::kPacketSize] = {};
  int64_t pendingsentms_ = 0;
  int64_t lastsendms_ = 0;
  std::deque<Command> queue_;
  Cue dropin_, dropout_, corrupt_, repeat_, deny_;
  std::vector<Received> log_;

  size_t nextquery_ = 0;
  int lastquery_ = -1;
  bool setupdone_ = false;
  bool lastwaspass_ = false;
  bool gameover_ = false;
  bool extrapasspending_ = false;
  bool extrapassacked_ = false;
  std::deque<int> replies_;
  std::vector<int> movesreceived_;
  std::map<int, int> answers_;
  int newgamesreceived_ = 0;
  int repeatsreceived_ = 0;
  int conflicts_ = 0;
  int resends_ = 0;
};

// A line between a GmpSession and a FakeGmp in virtual time: what the
// session writes reaches the fake at once, and a read that finds nothing
// moves the clock on by its time-out.  No thread, no real waiting.
class FakeLine : public ByteChannel {
 public:
  explicit FakeLine(FakeGmp* program) : program_(program) {}
  int read(uint8_t* buffer, int size, int timeoutms) override;
  bool write(const uint8_t* data, int size) override;
  int64_t nowms() override { return now_; }

  // The first read at or after virtual time `ms` reports that a signal
  // interrupted its wait.
  void interruptat(int64_t ms) { interruptat_ = ms; }
  // From virtual time `ms` on the line is hung up: every read fails after
  // waiting out its time-out, as a serial port's does.
  void hangupat(int64_t ms) { hangupat_ = ms; }

  int reads() const { return reads_; }

 private:
  FakeGmp* program_;
  int64_t now_ = 1000;
  int64_t interruptat_ = -1;
  int64_t hangupat_ = -1;
  int reads_ = 0;
};

#endif  // VRDCOM_FAKEGMP_H_
