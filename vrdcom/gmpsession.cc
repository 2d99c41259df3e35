#include "vrdcom/gmpsession.h"

#include <algorithm>

using gmp::Packet;

GmpSession::GmpSession(ByteChannel* channel, const GmpTimings& timings)
    : channel_(channel), timings_(timings) {
  lastsentms_ = lastheardms_ = now();
}

bool GmpSession::newgame(int colorcode, int timeoutms) {
  if (colorcode != gmp::kColorWhite && colorcode != gmp::kColorBlack)
    return false;
  // Our own colour is the other one; the program's answer to QUERY 11
  // would be colorcode itself.
  mycolor_ = 3 - colorcode;
  interrupted_ = false;
  const int64_t deadline = now() + timeoutms;
  uint32_t id = 0;
  if (phase_ != kSettingUp) {
    // A program that starts games itself has probably sent its NEWGAME
    // already; answering it beats crossing it with ours.
    const int64_t listenend = std::min(deadline, now() + timings_.listenms);
    while (phase_ != kSettingUp && now() < listenend && !interrupted_ && !linegone_)
      poll(static_cast<int>(listenend - now()));
    if (interrupted_ || linegone_)
      return false;
    if (phase_ != kSettingUp) {
      id = enqueue(gmp::kNewgame, 0);
      if (id == 0)
        return false;
      waitingid_ = id;
      outcome_ = kWaiting;
      sendnext();
    }
  }
  while (now() < deadline && !interrupted_ && !linegone_) {
    if (id != 0 && outcome_ == kDenied)
      return false;
    if (phase_ == kSettingUp && setupcomplete()) {
      phase_ = kPlaying;
      // Black moves first; a program that already did is not owed a
      // keep-alive for it.
      programtomove_ = mycolor_ == gmp::kColorWhite && moves_.empty();
      return true;
    }
    poll(static_cast<int>(std::min<int64_t>(deadline - now(), 50)));
  }
  if (id != 0)
    cancel(id);
  return false;
}

bool GmpSession::setupcomplete() {
  if (colouranswered_)
    return true;
  // Quiet alone proves nothing while the program may still be waiting for
  // the OK of its NEWGAME: it must have answered us since the start.
  return confirmed_ && !haspending_ && queue_.empty() &&
         now() - lastheardms_ >= timings_.settlems;
}

bool GmpSession::sendmove(int point, int timeoutms) {
  if (mycolor_ == gmp::kColorUnknown || point < 0 || point > gmp::kLastPoint)
    return false;
  int value = point | (mycolor_ == gmp::kColorWhite ? gmp::kWhiteMove : 0);
  uint32_t id = enqueue(gmp::kMove, value);
  if (id == 0)
    return false;
  return waitfor(id, timeoutms);
}

bool GmpSession::receivemove(int* point, int waitms) {
  // A move that is already here goes at once.  It came in while sendmove
  // waited for the OK of ours, often in the same bytes as that OK: waiting
  // for more bytes first would hold it back for the whole wait.
  if (moves_.empty()) {
    // The first wait returns as soon as bytes are there, so no separate
    // look without waiting is needed.
    const int64_t deadline = now() + waitms;
    do {
      poll(static_cast<int>(std::max<int64_t>(deadline - now(), 0)));
    } while (moves_.empty() && now() < deadline && !linegone_);
    if (moves_.empty())
      return false;
  }
  *point = moves_.front();
  moves_.popfront();
  return true;
}

void GmpSession::poll(int waitms) {
  readsome(waitms);
  housekeeping();
}

void GmpSession::service() {
  while (readsome(0) == kReadChunk) {  // a full chunk may have left more
  }
  housekeeping();
}

int GmpSession::readsome(int waitms) {
  uint8_t buffer[kReadChunk];
  int n = channel_->read(buffer, kReadChunk, std::max(waitms, 0));
  if (n == ByteChannel::kInterrupted)
    interrupted_ = true;
  else if (n < 0)
    linegone_ = true;  // for good: a hung-up line does not come back
  for (int i = 0; i < n; ++i) {
    Packet packet;
    if (reader_.feed(buffer[i], &packet))
      handle(packet);
  }
  return n;
}

int GmpSession::msuntildue() {
  if (linegone_)
    return -1;
  int64_t due;
  if (haspending_)
    due = pendingsentms_ + timings_.resendms;
  else if (keepaliveowed())
    due = lastsentms_ + timings_.keepalivems;
  else
    return -1;
  return static_cast<int>(std::max<int64_t>(due - now(), 0));
}

// The longest single read while an acknowledgement is awaited.  A read
// returns as soon as bytes come, on Windows too; but Wine's serial read
// on a pseudo-terminal waits out its whole time-out, and the program's
// next move, come meanwhile, would wait with it.
const int kAckReadMs = 10;

bool GmpSession::waitfor(uint32_t id, int timeoutms) {
  waitingid_ = id;
  outcome_ = kWaiting;
  interrupted_ = false;
  sendnext();
  const int64_t deadline = now() + timeoutms;
  while (outcome_ == kWaiting && now() < deadline && !interrupted_ && !linegone_)
    poll(static_cast<int>(std::min<int64_t>(deadline - now(), kAckReadMs)));
  if (outcome_ == kWaiting) {
    cancel(id);
    return false;
  }
  return outcome_ == kAcknowledged;
}

void GmpSession::handle(const Packet& packet) {
  lastheardms_ = now();
  if (packet.command == gmp::kOk) {
    if (haspending_ && packet.ack == ownseq_)
      complete(false);
    return;  // a stray or late OK says nothing new
  }
  const bool isnew = !peerknown_ || packet.seq != peerseq_;
  if (!isnew) {
    // A repeat: our reply to it got lost.  A reply that is itself a
    // command (ANSWER, DENY) goes out again as it was; else an OK.
    if (haspending_ && pending_.replyto == packet.seq)
      transmit(pendingbytes_);
    else
      sendok();
    return;
  }
  if (haspending_) {
    if (packet.ack != ownseq_) {
      // Conflict: the program has not seen our command.  Ignore its own;
      // ours goes out again, and the program then gives way (GNU Go drops
      // both and reverts its sequence bit).
      return;
    }
    // A new command that has seen ours acknowledges it; a DENY refuses it.
    complete(packet.command == gmp::kDeny);
  }
  accept(packet);
}

void GmpSession::accept(const Packet& packet) {
  // Refuse to record what cannot be kept: left unacknowledged, it comes
  // again once there is room.
  if ((packet.command == gmp::kMove && !gameover_ && moves_.full()) || queue_.full()) {
    leftunacknowledged_ = true;
    return;
  }
  leftunacknowledged_ = false;
  peerseq_ = packet.seq;
  peerknown_ = true;
  if (packet.command != gmp::kNewgame)
    confirmed_ = true;
  switch (packet.command) {
    case gmp::kOk:  // handled before
    case gmp::kDeny:
    case gmp::kAnswer:  // we ask nothing, so an answer needs only its OK
      sendok();
      break;
    case gmp::kNewgame:
      startgame();
      sendok();
      break;
    case gmp::kQuery:
      reply(gmp::kAnswer, answer(packet.value), packet.value, packet.seq);
      break;
    case gmp::kMove: {
      int point = packet.value & gmp::kPointMask;
      if (point > gmp::kLastPoint) {
        reply(gmp::kDeny, 0, -1, packet.seq);
      } else if (gameover_) {
        ++droppedmoves_;
        sendok();
      } else {
        moves_.pushback(point);
        programtomove_ = false;
        notemove(point);
        colouranswered_ = true;  // a move means the set-up is over
        sendok();
      }
      break;
    }
    case gmp::kUndo:  // the game on the server cannot be taken back
    case gmp::kExtended:
      reply(gmp::kDeny, 0, -1, packet.seq);
      break;
  }
  sendnext();
}

void GmpSession::complete(bool denied) {
  const Outgoing done = pending_;
  haspending_ = false;
  if (!denied) {
    if (done.command == gmp::kNewgame)
      startgame();
    else if (done.command == gmp::kMove) {
      notemove(done.value & gmp::kPointMask);
      programtomove_ = true;
    }
    else if (done.command == gmp::kAnswer && done.answers == gmp::kQueryColor)
      colouranswered_ = true;
    confirmed_ = true;
  }
  if (done.id == waitingid_ && outcome_ == kWaiting)
    outcome_ = denied ? kDenied : kAcknowledged;
}

uint32_t GmpSession::enqueue(gmp::Command command, int value) {
  Outgoing entry;
  entry.id = nextid_++;
  entry.command = command;
  entry.value = value;
  return queue_.pushback(entry) ? entry.id : 0;
}

void GmpSession::reply(gmp::Command command, int value, int answers, int replyto) {
  // Replies go before our own waiting commands: the program is blocked
  // on them.
  Outgoing entry;
  entry.id = nextid_++;
  entry.command = command;
  entry.value = value;
  entry.answers = answers;
  entry.replyto = replyto;
  // accept() took the command only with room in the queue.
  queue_.pushfront(entry);
}

void GmpSession::cancel(uint32_t id) {
  if (haspending_ && pending_.id == id) {
    // The sequence bit stays flipped: whether or not the program saw the
    // command, our next one flips it again and so cannot pass for it.
    haspending_ = false;
  }
  queue_.removeif([id](const Outgoing& entry) { return entry.id == id; });
  if (waitingid_ == id)
    waitingid_ = 0;
  sendnext();
}

void GmpSession::sendnext() {
  if (haspending_ || queue_.empty())
    return;
  pending_ = queue_.front();
  queue_.popfront();
  haspending_ = true;
  ownseq_ ^= 1;
  Packet packet;
  packet.seq = ownseq_;
  packet.ack = peerseq_;
  packet.command = pending_.command;
  packet.value = pending_.value;
  gmp::encodepacket(packet, pendingbytes_);
  transmit(pendingbytes_);
  pendingsentms_ = lastsentms_;
}

void GmpSession::sendok() {
  Packet packet;
  packet.seq = ownseq_;
  packet.ack = peerseq_;
  packet.command = gmp::kOk;
  packet.value = gmp::kOkValue;
  uint8_t bytes[gmp::kPacketSize];
  gmp::encodepacket(packet, bytes);
  transmit(bytes);
}

void GmpSession::transmit(const uint8_t bytes[gmp::kPacketSize]) {
  channel_->write(bytes, gmp::kPacketSize);
  lastsentms_ = now();
}

void GmpSession::housekeeping() {
  sendnext();
  const int64_t t = now();
  if (haspending_) {
    if (t - pendingsentms_ >= timings_.resendms) {
      transmit(pendingbytes_);
      pendingsentms_ = lastsentms_;
    }
  } else if (keepaliveowed() && t - lastsentms_ >= timings_.keepalivems) {
    sendok();
  }
}

bool GmpSession::keepaliveowed() const {
  // Only while the program may be waiting for bytes from us: in the
  // set-up, while it has the move (its move may have been lost), and while
  // a command of it waits for room.  While the opponent thinks the line
  // stays quiet, and the bridge sleeps.
  if (haspending_ || gameover_ || !peerknown_)
    return false;
  return phase_ == kSettingUp || (phase_ == kPlaying && programtomove_) || leftunacknowledged_;
}

void GmpSession::startgame() {
  phase_ = kSettingUp;
  colouranswered_ = false;
  confirmed_ = false;
  lastwaspass_ = false;
  gameover_ = false;
  programtomove_ = false;
  moves_.clear();  // leftovers of an earlier game
  lastheardms_ = now();
}

void GmpSession::notemove(int point) {
  if (point == gmp::kPass) {
    if (lastwaspass_)
      gameover_ = true;
    lastwaspass_ = true;
  } else {
    lastwaspass_ = false;
  }
}

int GmpSession::answer(int query) const {
  if (query & 0x200)  // "do you support extended command n?"
    return 0;
  switch (query) {
    case gmp::kQueryGame:
      return 1;  // Go
    case gmp::kQueryRules:
      return 1;  // Japanese
    case gmp::kQueryHandicap:
      return 1;  // even game
    case gmp::kQuerySize:
      return gmp::kBoardSize;
    case gmp::kQueryColor:
      return mycolor_;
    default:
      return 0;  // unknown
  }
}
