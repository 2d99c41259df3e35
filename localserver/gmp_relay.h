// The heart of gmp-supervisor: relays GMP packets between the bridge's
// end of the serial line and the Go program, and gives every game a fresh
// program.  GNU Go in GMP mode plays one game per process (a second
// NEWGAME crashes it), so a NEWGAME from the bridge that the running
// program cannot take ends that program and starts another.
//
// The bridge's side keeps one GMP session for all its games, while every
// fresh program starts with its own and its peer's sequence bits at 0 and
// takes a packet whose bit equals the one it last received (0 at the
// start) for a repeat.  So each program gets an offset for each
// direction, fixed when it is started, that its packets' bits pass
// through: the program sees a peer that has just started too, the bridge
// a program that carries on from the last one's bits.
//
// A program that opens its games itself (GNU Go as Black sends NEWGAME
// at its start) would cross the bridge's NEWGAME with its own.  The
// relay learns this from the first program and then holds the bridge's
// NEWGAME back for each later one: the program's own NEWGAME goes to the
// bridge in its place, with bits that acknowledge the bridge's, and the
// bridge's OK of it acknowledges the program's.
#ifndef LOCALSERVER_GMP_RELAY_H_
#define LOCALSERVER_GMP_RELAY_H_

#include <cstdint>
#include <string>

#include "vrdcom/gmp.h"

namespace localserver {

class GmpRelay {
 public:
  // What the relay has done to the world; called back in order.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void ToBridge(const uint8_t* bytes, int size) = 0;
    virtual void ToProgram(const uint8_t* bytes, int size) = 0;
    // Ends the running program, if any, and starts a fresh one; false when
    // none could be started.
    virtual bool Restart() = 0;
    virtual void Log(const std::string& line) = 0;
  };

  struct Options {
    // How long the bridge's NEWGAME is held back for a fresh program that
    // opens its games itself; after that it is passed on.
    int openwaitms = 3000;
    // Every packet is logged, with its bits on both sides.
    bool trace = false;
  };

  GmpRelay(Sink* sink, const Options& options);
  GmpRelay(const GmpRelay&) = delete;
  GmpRelay& operator=(const GmpRelay&) = delete;

  // The supervisor started the first program itself.
  void ProgramStarted();
  // The running program has exited (its line hung up).
  void ProgramGone();

  void FromBridge(const uint8_t* data, int size, int64_t now);
  void FromProgram(const uint8_t* data, int size, int64_t now);
  // Time passing: a held NEWGAME whose wait is over goes on.
  void Tick(int64_t now);
  // Milliseconds until Tick has something to do; -1 when nothing will.
  int MsUntilDue(int64_t now) const;

  bool holding() const { return holding_; }
  bool programalive() const { return programalive_; }
  // The bridge's NEWGAMEs that started a fresh program.
  int restarts() const { return restarts_; }

 private:
  enum class Opens { kUnknown, kYes, kNo };

  void OnBridgePacket(const gmp::Packet& packet, int64_t now);
  void OnProgramPacket(const gmp::Packet& packet);
  void NewProgram();
  void ReleaseHeld();
  void SendToProgram(gmp::Packet packet);
  void SendToBridge(gmp::Packet packet);
  void Trace(const char* direction, const gmp::Packet& in, const gmp::Packet& out);

  Sink* const sink_;
  const Options options_;
  gmp::PacketReader bridgereader_;
  gmp::PacketReader programreader_;

  // The bridge's side: the sequence bit of its latest command.
  bool bridgeseqknown_ = false;
  int bridgeseq_ = 0;

  // The running program.
  bool programalive_ = false;
  bool programspoke_ = false;  // it has sent a command of its own
  bool begun_ = false;         // it has a game: it sent or was given a NEWGAME
  int moves_ = 0;              // moves that crossed in either direction
  // The offsets its packets' bits pass through: bridge -> program for the
  // bridge's sequence bit (and the program's acknowledgement bit on the
  // way back), program -> bridge for the program's.
  int bridgeoffset_ = 0;
  int programoffset_ = 0;

  // The bridge's NEWGAME held back for a program that opens games itself.
  bool holding_ = false;
  gmp::Packet held_;
  int64_t holduntil_ = 0;
  // The bridge's NEWGAME that the program's own stood in for: the
  // bridge's repeats of it go no further.
  bool absorbed_ = false;
  int absorbedseq_ = 0;

  Opens opens_ = Opens::kUnknown;
  int restarts_ = 0;
};

// The packet in words, for the logs: "MOVE W Q16 y1 h0".
std::string DescribePacket(const gmp::Packet& packet);

}  // namespace localserver

#endif  // LOCALSERVER_GMP_RELAY_H_
