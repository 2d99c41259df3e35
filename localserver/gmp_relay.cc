#include "localserver/gmp_relay.h"

#include <cstdio>

namespace localserver {

namespace {

const char* const kCommandNames[] = {"OK", "DENY", "NEWGAME", "QUERY",
                                     "ANSWER", "MOVE", "UNDO", "EXTENDED"};

std::string Bits(const gmp::Packet& packet) {
  return "y" + std::to_string(packet.seq) + " h" + std::to_string(packet.ack);
}

}  // namespace

std::string DescribePacket(const gmp::Packet& packet) {
  std::string text = kCommandNames[packet.command & 7];
  if (packet.command == gmp::kMove) {
    text += packet.value & gmp::kWhiteMove ? " W " : " B ";
    int x = 0, y = 0;
    int point = packet.value & gmp::kPointMask;
    if (point == gmp::kPass) {
      text += "pass";
    } else if (gmp::xyfrompoint(point, &x, &y)) {
      // Columns A..T without I; rows counted from the bottom.
      text += static_cast<char>('A' + x - 1 + (x >= 9 ? 1 : 0));
      text += std::to_string(20 - y);
    } else {
      text += "point " + std::to_string(point);
    }
  } else if (packet.command != gmp::kOk) {
    text += " " + std::to_string(packet.value);
  }
  return text + " " + Bits(packet);
}

GmpRelay::GmpRelay(Sink* sink, const Options& options) : sink_(sink), options_(options) {}

void GmpRelay::ProgramStarted() { NewProgram(); }

void GmpRelay::ProgramGone() {
  programalive_ = false;
  if (holding_) {
    // The bridge sends its NEWGAME again, which starts another program.
    holding_ = false;
    sink_->Log("the program is gone before it opened the game; the bridge's NEWGAME waits for "
               "its resend");
  }
}

void GmpRelay::FromBridge(const uint8_t* data, int size, int64_t now) {
  for (int i = 0; i < size; ++i) {
    gmp::Packet packet;
    if (bridgereader_.feed(data[i], &packet)) OnBridgePacket(packet, now);
  }
}

void GmpRelay::FromProgram(const uint8_t* data, int size, int64_t) {
  if (!programalive_) return;
  for (int i = 0; i < size; ++i) {
    gmp::Packet packet;
    if (programreader_.feed(data[i], &packet)) OnProgramPacket(packet);
  }
}

void GmpRelay::Tick(int64_t now) {
  if (holding_ && now >= holduntil_) {
    sink_->Log("the program sent no NEWGAME of its own within " +
               std::to_string(options_.openwaitms) + " ms: the bridge's goes on to it");
    ReleaseHeld();
  }
}

int GmpRelay::MsUntilDue(int64_t now) const {
  if (!holding_) return -1;
  return holduntil_ > now ? static_cast<int>(holduntil_ - now) : 0;
}

void GmpRelay::OnBridgePacket(const gmp::Packet& packet, int64_t now) {
  const bool command = packet.command != gmp::kOk;
  // A command is new when its sequence bit differs from the one before;
  // the bridge's very first one is new whatever its bit.
  const bool isnew = command && (!bridgeseqknown_ || packet.seq != bridgeseq_);
  if (command) {
    bridgeseqknown_ = true;
    bridgeseq_ = packet.seq;
  }
  if (isnew) absorbed_ = false;

  if (packet.command == gmp::kNewgame && ((isnew && begun_) || !programalive_)) {
    // A game for which the running program is no use: it has had one
    // (played or merely begun), or it is gone.
    sink_->Log(std::string("the bridge starts a new game (") + DescribePacket(packet) + ") " +
               (programalive_ ? "after " + std::to_string(moves_) + " moves of the last one"
                              : "and no program runs") +
               ": a fresh program");
    ++restarts_;
    holding_ = false;
    if (!sink_->Restart()) {
      programalive_ = false;
      sink_->Log("no program could be started; the NEWGAME goes nowhere");
      return;
    }
    NewProgram();
    held_ = packet;
    holding_ = true;
    holduntil_ = now + options_.openwaitms;
    if (opens_ == Opens::kNo) {
      ReleaseHeld();
    } else {
      sink_->Log("the bridge's NEWGAME waits up to " + std::to_string(options_.openwaitms) +
                 " ms for the program's own");
    }
    return;
  }
  if (holding_) {
    // Only the bridge's resends of its NEWGAME can come now; the latest
    // stands.
    if (packet.command == gmp::kNewgame) {
      held_ = packet;
    } else if (command) {
      sink_->Log("dropped while the program starts: " + DescribePacket(packet));
    }
    return;
  }
  if (absorbed_ && packet.command == gmp::kNewgame && !isnew) {
    // A resend of the NEWGAME the program's own has answered.
    if (options_.trace) sink_->Log("bridge resends its answered NEWGAME: not passed on");
    return;
  }
  if (!programalive_) {
    if (command) sink_->Log("no program runs: dropped " + DescribePacket(packet));
    return;
  }
  if (packet.command == gmp::kMove) ++moves_;
  if (packet.command == gmp::kNewgame) begun_ = true;
  SendToProgram(packet);
}

void GmpRelay::OnProgramPacket(const gmp::Packet& packet) {
  const bool command = packet.command != gmp::kOk;
  if (command && !programspoke_) {
    // Whether the program opens games itself shows in its first command:
    // its own NEWGAME, or its first question about ours.
    programspoke_ = true;
    Opens opens = packet.command == gmp::kNewgame ? Opens::kYes : Opens::kNo;
    if (opens != opens_)
      sink_->Log(opens == Opens::kYes ? "the program opens its games itself"
                                      : "the program waits for the bridge's NEWGAME");
    opens_ = opens;
  }
  if (packet.command == gmp::kNewgame) begun_ = true;
  if (holding_) {
    if (packet.command == gmp::kNewgame) {
      // Its NEWGAME stands for the bridge's: it goes to the bridge with an
      // acknowledgement bit that acknowledges the bridge's, and the
      // bridge's OK of it is the program's acknowledgement.  So the bridge's
      // next command must reach the program with bit 1, as a fresh peer's
      // first does.
      holding_ = false;
      bridgeoffset_ = held_.seq;
      programoffset_ = held_.ack;
      absorbed_ = true;
      sink_->Log("the program opened the game itself; its NEWGAME answers the bridge's");
      SendToBridge(packet);
      return;
    }
    ReleaseHeld();
  }
  if (packet.command == gmp::kMove) ++moves_;
  SendToBridge(packet);
}

void GmpRelay::NewProgram() {
  programalive_ = true;
  programspoke_ = false;
  begun_ = false;
  moves_ = 0;
  programreader_ = gmp::PacketReader();
  bridgeoffset_ = 0;
  programoffset_ = 0;
  absorbed_ = false;
  holding_ = false;
}

void GmpRelay::ReleaseHeld() {
  // The program has seen nothing yet: the NEWGAME reaches it as a fresh
  // peer's first command, with bit 1 and an acknowledgement of 0.
  holding_ = false;
  bridgeoffset_ = held_.seq ^ 1;
  programoffset_ = held_.ack;
  begun_ = true;
  SendToProgram(held_);
}

void GmpRelay::SendToProgram(gmp::Packet packet) {
  gmp::Packet out = packet;
  out.seq ^= bridgeoffset_;
  out.ack ^= programoffset_;
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(out, bytes);
  if (options_.trace) Trace("bridge > program", packet, out);
  sink_->ToProgram(bytes, gmp::kPacketSize);
}

void GmpRelay::SendToBridge(gmp::Packet packet) {
  gmp::Packet out = packet;
  out.seq ^= programoffset_;
  out.ack ^= bridgeoffset_;
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(out, bytes);
  if (options_.trace) Trace("program > bridge", packet, out);
  sink_->ToBridge(bytes, gmp::kPacketSize);
}

void GmpRelay::Trace(const char* direction, const gmp::Packet& in, const gmp::Packet& out) {
  std::string line = std::string(direction) + ": " + DescribePacket(in);
  if (in.seq != out.seq || in.ack != out.ack) line += " as " + Bits(out);
  sink_->Log(line);
}

}  // namespace localserver
