// The Go Modem Protocol's state machine on our side of the line: the
// sequence and acknowledgement bits, one command of ours in flight at a
// time, retransmission, replies to the program's commands, and the moves
// the program has played, kept until they are asked for.
#ifndef VRDCOM_GMPSESSION_H_
#define VRDCOM_GMPSESSION_H_

#include <stddef.h>
#include <stdint.h>

#include "vrdcom/bytechannel.h"
#include "vrdcom/gmp.h"
#include "vrdcom/ring.h"

struct GmpTimings {
  // Our unacknowledged command goes out again after this long.  GNU Go
  // never resends on a silent line, so recovering a lost packet is ours.
  int resendms = 2500;
  // In a game, with nothing of ours pending, an OK goes out after this
  // much silence on our side.  It acknowledges only what we did receive,
  // and the bytes wake a program that waits for the acknowledgement of a
  // packet we never got (GNU Go resends only when bytes arrive).
  int keepalivems = 3000;
  // newgame first listens this long for a NEWGAME the program sent on its
  // own, so that ours does not cross it.
  int listenms = 250;
  // A set-up in which the program never asks our colour counts as done
  // after this much quiet with nothing of ours pending.
  int settlems = 1000;
};

class GmpSession {
 public:
  // The channel must outlive the session.
  explicit GmpSession(ByteChannel* channel, const GmpTimings& timings = GmpTimings());
  GmpSession(const GmpSession&) = delete;
  GmpSession& operator=(const GmpSession&) = delete;

  // Starts a game in which the program plays colorcode (2 = Black,
  // 1 = White): takes the program's own NEWGAME or sends ours, and answers
  // the program's questions.  True once the set-up is acknowledged; false
  // when the program refuses or timeoutms passes.
  //
  // newgame and sendmove also give up at once when a signal handler
  // interrupts their wait (Ctrl-C in the calling program), so that the
  // caller can stop without waiting out the time-out.
  bool newgame(int colorcode, int timeoutms);

  // Sends our move (a point, 0 = pass) in our colour; true once the
  // program has acknowledged it.  On false the move has been withdrawn
  // and will never be sent again.
  bool sendmove(int point, int timeoutms);

  // True at once with the program's oldest unclaimed move in *point when
  // one is waiting; otherwise handles what arrives within waitms and
  // hands out the first move it brings.
  bool receivemove(int* point, int waitms);

  // Handles what arrives within waitms, then sends what is due.
  void poll(int waitms);

  // Without waiting: handles everything the line holds, then sends what
  // is due.  For a caller that waits for the line itself.
  void service();

  // Milliseconds until something of ours falls due (a resend, a
  // keep-alive), 0 when it is due now; -1 when nothing will be without new
  // bytes from the program.
  int msuntildue();

  // The line has failed (hung up, an I/O error): it is given up for good,
  // and newgame and sendmove return false at once.
  bool linegone() const { return linegone_; }

  // Two passes in a row have ended the game: moves of the program that
  // arrive now are acknowledged and dropped (GNU Go adds one more pass).
  bool gameover() const { return gameover_; }
  int droppedmoves() const { return droppedmoves_; }
  int waitingmoves() const { return static_cast<int>(moves_.size()); }

  // At most this many unclaimed moves are kept; a further one is left
  // unacknowledged, so that the program sends it again later.
  static constexpr int kMaxWaitingMoves = 16;

 private:
  enum Phase { kNoGame, kSettingUp, kPlaying };
  enum Outcome { kWaiting, kAcknowledged, kDenied };

  struct Outgoing {
    uint32_t id = 0;
    gmp::Command command = gmp::kOk;
    int value = 0;
    int answers = -1;  // for an ANSWER: the query it answers
    int replyto = -1;  // for a reply: the sequence bit of the command it answers
  };

  static constexpr int kReadChunk = 64;  // bytes taken from the line per read

  int64_t now() { return channel_->nowms(); }
  void handle(const gmp::Packet& packet);
  void accept(const gmp::Packet& packet);
  void complete(bool denied);
  uint32_t enqueue(gmp::Command command, int value);
  void reply(gmp::Command command, int value, int answers, int replyto);
  void cancel(uint32_t id);
  bool waitfor(uint32_t id, int timeoutms);
  void sendnext();
  void sendok();
  void transmit(const uint8_t bytes[gmp::kPacketSize]);
  int readsome(int waitms);
  void housekeeping();
  bool keepaliveowed() const;
  void startgame();
  void notemove(int point);
  int answer(int query) const;
  bool setupcomplete();

  ByteChannel* const channel_;
  const GmpTimings timings_;
  gmp::PacketReader reader_;

  // Sequencing.
  int ownseq_ = 0;
  int peerseq_ = 0;
  bool peerknown_ = false;  // the first packet after opening is always new

  // Our commands: the one in flight, and the ones waiting behind it.
  static constexpr size_t kMaxQueue = 8;
  bool haspending_ = false;
  Outgoing pending_;
  uint8_t pendingbytes_[gmp::kPacketSize] = {};
  int64_t pendingsentms_ = 0;
  Ring<Outgoing, kMaxQueue> queue_;
  uint32_t nextid_ = 1;
  uint32_t waitingid_ = 0;
  Outcome outcome_ = kWaiting;
  int64_t lastsentms_ = 0;
  int64_t lastheardms_ = 0;

  // The game.
  Phase phase_ = kNoGame;
  int mycolor_ = gmp::kColorUnknown;
  bool colouranswered_ = false;
  bool interrupted_ = false;  // a signal interrupted a wait of the running operation
  bool linegone_ = false;
  bool confirmed_ = false;  // the program has acknowledged or sent something since the start
  bool lastwaspass_ = false;
  bool gameover_ = false;
  // The program is owed a keep-alive now and then: it has the move, or we
  // left a command of it unacknowledged for lack of room.
  bool programtomove_ = false;
  bool leftunacknowledged_ = false;
  int droppedmoves_ = 0;
  Ring<int, kMaxWaitingMoves> moves_;
};

#endif  // VRDCOM_GMPSESSION_H_
