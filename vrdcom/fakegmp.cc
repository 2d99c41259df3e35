#include "vrdcom/fakegmp.h"

#include <string.h>

#include <algorithm>

using gmp::Packet;

namespace {

// GNU Go's questions after a NEWGAME, in its order.
const int kQueries[] = {gmp::kQueryRules, gmp::kQuerySize, gmp::kQueryHandicap,
                        gmp::kQueryColor};

}  // namespace

FakeGmp::FakeGmp(const Options& options) : options_(options), ownseq_(options.firstseq & 1) {}

void FakeGmp::start(int64_t now) {
  if (options_.sendsnewgame)
    send(gmp::kNewgame, 0, now);
}

void FakeGmp::receive(const uint8_t* data, int size, int64_t now) {
  for (int i = 0; i < size; ++i) {
    Packet packet;
    if (!reader_.feed(data[i], &packet))
      continue;
    bool drop = dropin_.take();
    log_.push_back({now, packet, drop});
    if (!drop)
      handle(packet, now);
  }
  // Like GNU Go, which sits in read(): only arriving bytes let it notice
  // that its command has gone unacknowledged too long.
  if (size > 0 && options_.resendonbytesonly && haspending_ &&
      now - pendingsentms_ >= options_.resendms) {
    emit(pendingbytes_);
    pendingsentms_ = now;
    ++resends_;
  }
}

void FakeGmp::tick(int64_t now) {
  if (!options_.resendonbytesonly && haspending_ && now - pendingsentms_ >= options_.resendms) {
    emit(pendingbytes_);
    pendingsentms_ = now;
    ++resends_;
  }
  sendnext(now);
}

int FakeGmp::takeoutput(uint8_t* buffer, int size) {
  int n = static_cast<int>(std::min(output_.size(), static_cast<size_t>(std::max(size, 0))));
  memcpy(buffer, output_.data(), static_cast<size_t>(n));
  output_.erase(0, static_cast<size_t>(n));
  return n;
}

void FakeGmp::talk(const std::string& text) { output_ += text; }

void FakeGmp::playmove(int point) {
  queue_.push_back({gmp::kMove, point | (options_.color == gmp::kColorWhite ? gmp::kWhiteMove : 0)});
}

void FakeGmp::handle(const Packet& packet, int64_t now) {
  if (packet.command == gmp::kOk) {
    if (haspending_ && packet.ack == ownseq_)
      acknowledged(now);
    return;
  }
  if (packet.seq == peerseq_) {
    // A repeat: re-acknowledged only if it has seen our latest command,
    // exactly GNU Go's rule.
    ++repeatsreceived_;
    if (packet.ack == ownseq_)
      sendok();
    return;
  }
  if (haspending_) {
    if (packet.ack != ownseq_) {
      // Conflict, resolved as GNU Go does: both commands are dropped and
      // the sequence bit goes back.
      ++conflicts_;
      haspending_ = false;
      ownseq_ ^= 1;
      return;
    }
    acknowledged(now);
  }
  peerseq_ = packet.seq;
  switch (packet.command) {
    case gmp::kNewgame:
      ++newgamesreceived_;
      nextquery_ = 0;
      askorfinish(now);  // the first question acknowledges the NEWGAME
      break;
    case gmp::kAnswer:
      if (lastquery_ >= 0)
        answers_[lastquery_] = packet.value;
      askorfinish(now);
      break;
    case gmp::kMove: {
      if (deny_.take()) {
        send(gmp::kDeny, 0, now);
        break;
      }
      movesreceived_.push_back(packet.value);
      sendok();
      notemove(packet.value & gmp::kPointMask, now);
      if (!gameover_)
        reply(now);
      break;
    }
    case gmp::kQuery:
      send(gmp::kAnswer, 0, now);
      break;
    case gmp::kDeny:
      sendok();
      break;
    default:
      send(gmp::kDeny, 0, now);
      break;
  }
}

void FakeGmp::acknowledged(int64_t now) {
  haspending_ = false;
  if (pending_.command == gmp::kNewgame) {
    nextquery_ = 0;
    askorfinish(now);
  } else if (pending_.command == gmp::kMove) {
    if (extrapasspending_) {
      extrapasspending_ = false;
      extrapassacked_ = true;
    } else {
      notemove(pending_.value & gmp::kPointMask, now);
    }
  }
  sendnext(now);
}

void FakeGmp::askorfinish(int64_t now) {
  if (nextquery_ < sizeof kQueries / sizeof kQueries[0]) {
    lastquery_ = kQueries[nextquery_++];
    send(gmp::kQuery, lastquery_, now);
    return;
  }
  lastquery_ = -1;
  setupdone_ = true;
  sendok();
  if (options_.color == gmp::kColorBlack)
    reply(now);  // Black moves first
}

void FakeGmp::reply(int64_t now) {
  int point;
  if (!replies_.empty()) {
    point = replies_.front();
    replies_.pop_front();
  } else if (options_.autoreply) {
    int last = movesreceived_.empty() ? 0 : (movesreceived_.back() & gmp::kPointMask);
    point = last % gmp::kLastPoint + 1;
  } else {
    return;
  }
  playmove(point);
  sendnext(now);
}

void FakeGmp::notemove(int point, int64_t now) {
  if (gameover_)
    return;
  if (point != gmp::kPass) {
    lastwaspass_ = false;
    return;
  }
  if (!lastwaspass_) {
    lastwaspass_ = true;
    return;
  }
  // Two passes in a row: GNU Go then sends one more pass of its own.
  gameover_ = true;
  extrapasspending_ = true;
  playmove(gmp::kPass);
  sendnext(now);
}

void FakeGmp::send(gmp::Command command, int value, int64_t now) {
  queue_.push_back({command, value});
  sendnext(now);
}

void FakeGmp::sendnext(int64_t now) {
  if (haspending_ || queue_.empty())
    return;
  pending_ = queue_.front();
  queue_.pop_front();
  haspending_ = true;
  ownseq_ ^= 1;
  Packet packet;
  packet.seq = ownseq_;
  packet.ack = peerseq_;
  packet.command = pending_.command;
  packet.value = pending_.value;
  gmp::encodepacket(packet, pendingbytes_);
  emit(pendingbytes_);
  pendingsentms_ = lastsendms_ = now;
}

void FakeGmp::sendok() {
  Packet packet;
  packet.seq = ownseq_;
  packet.ack = peerseq_;
  packet.command = gmp::kOk;
  packet.value = gmp::kOkValue;
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(packet, bytes);
  emit(bytes);
}

void FakeGmp::emit(const uint8_t bytes[gmp::kPacketSize]) {
  // Every cue counts every packet, whatever another cue does to it.
  const bool drop = dropout_.take();
  const bool corrupt = corrupt_.take();
  const bool repeat = repeat_.take();
  if (drop)
    return;
  uint8_t copy[gmp::kPacketSize];
  memcpy(copy, bytes, sizeof copy);
  if (corrupt)
    copy[1] ^= 0x01;  // still a high byte, but the wrong checksum
  output_.append(reinterpret_cast<const char*>(copy), sizeof copy);
  if (repeat)
    output_.append(reinterpret_cast<const char*>(copy), sizeof copy);
}

int FakeLine::read(uint8_t* buffer, int size, int timeoutms) {
  ++reads_;
  if (interruptat_ >= 0 && now_ >= interruptat_) {
    interruptat_ = -1;
    return kInterrupted;
  }
  if (hangupat_ >= 0 && now_ + std::max(timeoutms, 0) >= hangupat_) {
    // The wait ends when the line hangs up; later reads wait out their
    // time-out, as a serial port's do.
    now_ = now_ < hangupat_ ? hangupat_ : now_ + std::max(timeoutms, 0);
    return -1;
  }
  program_->tick(now_);
  int n = program_->takeoutput(buffer, size);
  if (n > 0)
    return n;
  now_ += std::max(timeoutms, 1);
  program_->tick(now_);
  return program_->takeoutput(buffer, size);
}

bool FakeLine::write(const uint8_t* data, int size) {
  program_->receive(data, size, now_);
  return true;
}
