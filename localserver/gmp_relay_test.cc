// The relay of gmp-supervisor: the exact sequence bits a fresh program and
// the bridge see at a new game, and whole series of games between our own
// GMP session (the bridge's side, one session for all games) and fake
// programs that behave as GNU Go does, a fresh one for each game, in
// virtual time.
#include "localserver/gmp_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vrdcom/fakegmp.h"
#include "vrdcom/gmp.h"
#include "vrdcom/gmpsession.h"

namespace localserver {
namespace {

gmp::Packet Make(int seq, int ack, gmp::Command command, int value = 0) {
  gmp::Packet p;
  p.seq = seq;
  p.ack = ack;
  p.command = command;
  p.value = command == gmp::kOk ? gmp::kOkValue : value;
  return p;
}

std::vector<uint8_t> Bytes(const gmp::Packet& p) {
  uint8_t b[gmp::kPacketSize];
  gmp::encodepacket(p, b);
  return std::vector<uint8_t>(b, b + gmp::kPacketSize);
}

// Records what the relay does.
class RecordingSink : public GmpRelay::Sink {
 public:
  void ToBridge(const uint8_t* bytes, int size) override { Decode(bytes, size, &tobridge); }
  void ToProgram(const uint8_t* bytes, int size) override { Decode(bytes, size, &toprogram); }
  bool Restart() override {
    ++restarts;
    return startable;
  }
  void Log(const std::string& line) override { log.push_back(line); }

  std::vector<gmp::Packet> tobridge, toprogram;
  std::vector<std::string> log;
  int restarts = 0;
  bool startable = true;

 private:
  void Decode(const uint8_t* bytes, int size, std::vector<gmp::Packet>* to) {
    gmp::PacketReader reader;
    for (int i = 0; i < size; ++i) {
      gmp::Packet p;
      if (reader.feed(bytes[i], &p)) to->push_back(p);
    }
  }
};

void Feed(GmpRelay& relay, bool frombridge, const gmp::Packet& p, int64_t now = 0) {
  std::vector<uint8_t> b = Bytes(p);
  if (frombridge)
    relay.FromBridge(b.data(), static_cast<int>(b.size()), now);
  else
    relay.FromProgram(b.data(), static_cast<int>(b.size()), now);
}

::testing::AssertionResult Is(const gmp::Packet& got, const gmp::Packet& want) {
  if (got.seq == want.seq && got.ack == want.ack && got.command == want.command &&
      got.value == want.value)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << DescribePacket(got) << ", wanted " << DescribePacket(want);
}

// The bits at a new game, for every state of the bridge's session: its
// own sequence bit before its NEWGAME, and the last bit it received from
// the program before.  A fresh program must see its peer's first command
// with bit 1 and acknowledgement 0, and the bridge must see the fresh
// program's first command as new and as acknowledging its NEWGAME.
struct BitsCase {
  int own;   // the bridge's sequence bit before its NEWGAME
  int peer;  // the last bit it received from the program
};

class NewGameBits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(NewGameBits, ProgramWaitingForTheBridgesNewgame) {
  const int n = GetParam().own ^ 1, p = GetParam().peer;
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  // The first game: the program (White) answers the NEWGAME with a query,
  // so the relay learns that it waits for the bridge's NEWGAME; the
  // bridge's last command before the next NEWGAME has the bit `own`.
  Feed(relay, true, Make(1, 0, gmp::kNewgame));
  Feed(relay, false, Make(1, 1, gmp::kQuery, gmp::kQueryRules));
  Feed(relay, true, Make(0, 1, gmp::kAnswer, 1));
  if (GetParam().own == 1) Feed(relay, true, Make(1, 1, gmp::kMove, 301));
  sink.toprogram.clear();
  sink.tobridge.clear();

  Feed(relay, true, Make(n, p, gmp::kNewgame));
  EXPECT_EQ(1, sink.restarts);
  ASSERT_EQ(1u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[0], Make(1, 0, gmp::kNewgame)));
  // A resend of it is a repeat to the program too.
  Feed(relay, true, Make(n, p, gmp::kNewgame));
  EXPECT_EQ(1, sink.restarts);
  ASSERT_EQ(2u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[1], Make(1, 0, gmp::kNewgame)));
  // The program's first question acknowledges it.
  Feed(relay, false, Make(1, 1, gmp::kQuery, gmp::kQueryRules));
  ASSERT_EQ(1u, sink.tobridge.size());
  EXPECT_TRUE(Is(sink.tobridge[0], Make(p ^ 1, n, gmp::kQuery, gmp::kQueryRules)));
  // The bridge's answer: its next bit, acknowledging the question.
  Feed(relay, true, Make(n ^ 1, p ^ 1, gmp::kAnswer, 1));
  ASSERT_EQ(3u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[2], Make(0, 1, gmp::kAnswer, 1)));
}

TEST_P(NewGameBits, ProgramOpeningItsGamesItself) {
  const int n = GetParam().own ^ 1, p = GetParam().peer;
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  // The first game: the program (Black) opens it and plays; the bridge's
  // last command before the next NEWGAME has the bit `own`.
  Feed(relay, false, Make(1, 0, gmp::kNewgame));
  Feed(relay, true, Make(0, 1, gmp::kOk));
  Feed(relay, false, Make(0, 0, gmp::kQuery, gmp::kQueryRules));
  Feed(relay, true, Make(1, 0, gmp::kAnswer, 1));
  if (GetParam().own == 0) Feed(relay, true, Make(0, 0, gmp::kMove, 0x200 | 41));
  sink.toprogram.clear();
  sink.tobridge.clear();

  Feed(relay, true, Make(n, p, gmp::kNewgame), 1000);
  EXPECT_EQ(1, sink.restarts);
  EXPECT_TRUE(relay.holding());
  EXPECT_TRUE(sink.toprogram.empty()) << "the bridge's NEWGAME would cross the program's";
  // Its resends wait too.
  Feed(relay, true, Make(n, p, gmp::kNewgame), 1500);
  EXPECT_TRUE(sink.toprogram.empty());
  // The fresh program's own NEWGAME reaches the bridge as new, and as
  // acknowledging the bridge's.
  Feed(relay, false, Make(1, 0, gmp::kNewgame), 1050);
  EXPECT_FALSE(relay.holding());
  ASSERT_EQ(1u, sink.tobridge.size());
  EXPECT_TRUE(Is(sink.tobridge[0], Make(p ^ 1, n, gmp::kNewgame)));
  // The bridge's OK of it acknowledges the program's NEWGAME.
  Feed(relay, true, Make(n, p ^ 1, gmp::kOk));
  ASSERT_EQ(1u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[0], Make(0, 1, gmp::kOk)));
  // A late resend of the NEWGAME the program's own answered goes nowhere.
  Feed(relay, true, Make(n, p, gmp::kNewgame));
  EXPECT_EQ(1u, sink.toprogram.size());
  EXPECT_EQ(1, sink.restarts);
  // The program asks; the bridge answers with its next bit, which the
  // program sees as 1, as a fresh peer's first command.
  Feed(relay, false, Make(0, 0, gmp::kQuery, gmp::kQueryRules));
  EXPECT_TRUE(Is(sink.tobridge.back(), Make(p, n, gmp::kQuery, gmp::kQueryRules)));
  Feed(relay, true, Make(n ^ 1, p, gmp::kAnswer, 1));
  EXPECT_TRUE(Is(sink.toprogram.back(), Make(1, 0, gmp::kAnswer, 1)));
}

INSTANTIATE_TEST_SUITE_P(EveryBridgeState, NewGameBits,
                         ::testing::Values(BitsCase{0, 0}, BitsCase{0, 1}, BitsCase{1, 0},
                                           BitsCase{1, 1}),
                         [](const ::testing::TestParamInfo<BitsCase>& info) {
                           return "Own" + std::to_string(info.param.own) + "Peer" +
                                  std::to_string(info.param.peer);
                         });

TEST(GmpRelayTest, ANewgameBeforeAnyGameReachesTheRunningProgram) {
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  Feed(relay, true, Make(1, 0, gmp::kNewgame));
  EXPECT_EQ(0, sink.restarts);
  ASSERT_EQ(1u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[0], Make(1, 0, gmp::kNewgame)));
}

TEST(GmpRelayTest, ANewgameAfterTheProgramExitedStartsAnotherWithoutAGamePlayed) {
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  relay.ProgramGone();
  // Nothing can go to a program that is gone.
  Feed(relay, true, Make(1, 0, gmp::kMove, 5));
  EXPECT_TRUE(sink.toprogram.empty());
  // The bridge's NEWGAME, even a resend of one, starts a fresh program;
  // which kind it is was never learned, so the NEWGAME is held.
  Feed(relay, true, Make(1, 0, gmp::kNewgame), 100);
  EXPECT_EQ(1, sink.restarts);
  EXPECT_TRUE(relay.holding());
  EXPECT_EQ(500, relay.MsUntilDue(2600));
  relay.Tick(2999);
  EXPECT_TRUE(sink.toprogram.empty());
  relay.Tick(3100);
  ASSERT_EQ(1u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[0], Make(1, 0, gmp::kNewgame)));
  EXPECT_EQ(-1, relay.MsUntilDue(3100));
}

TEST(GmpRelayTest, AProgramThatCannotStartTakesNothingUntilTheNextNewgame) {
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  relay.ProgramGone();
  sink.startable = false;
  Feed(relay, true, Make(1, 0, gmp::kNewgame));
  EXPECT_FALSE(relay.programalive());
  EXPECT_FALSE(relay.holding());
  sink.startable = true;
  Feed(relay, true, Make(1, 0, gmp::kNewgame));  // the bridge's resend
  EXPECT_EQ(2, sink.restarts);
  EXPECT_TRUE(relay.programalive());
}

TEST(GmpRelayTest, BrokenPacketsAndTalkGoNowhere) {
  RecordingSink sink;
  GmpRelay relay(&sink, GmpRelay::Options());
  relay.ProgramStarted();
  std::vector<uint8_t> b = Bytes(Make(1, 0, gmp::kNewgame));
  std::vector<uint8_t> bad = b;
  bad[1] ^= 1;  // the checksum
  std::vector<uint8_t> stream = {'h', 'i'};
  stream.insert(stream.end(), bad.begin(), bad.end());
  stream.insert(stream.end(), b.begin(), b.begin() + 2);  // cut short by a new packet
  stream.insert(stream.end(), b.begin(), b.end());
  relay.FromBridge(stream.data(), static_cast<int>(stream.size()), 0);
  ASSERT_EQ(1u, sink.toprogram.size());
  EXPECT_TRUE(Is(sink.toprogram[0], Make(1, 0, gmp::kNewgame)));
}

TEST(DescribePacketTest, NamesCommandsPointsAndBits) {
  EXPECT_EQ("MOVE B Q16 y0 h0", DescribePacket(Make(0, 0, gmp::kMove, 301)));
  EXPECT_EQ("MOVE W C3 y1 h0", DescribePacket(Make(1, 0, gmp::kMove, 0x200 | 41)));
  EXPECT_EQ("MOVE W J1 y1 h1", DescribePacket(Make(1, 1, gmp::kMove, 0x200 | 9)));
  EXPECT_EQ("MOVE B pass y0 h1", DescribePacket(Make(0, 1, gmp::kMove, 0)));
  EXPECT_EQ("QUERY 11 y1 h0", DescribePacket(Make(1, 0, gmp::kQuery, 11)));
  EXPECT_EQ("OK y0 h1", DescribePacket(Make(0, 1, gmp::kOk)));
}

// The bridge's GMP session on one side of the relay, fake programs like
// GNU Go on the other, in virtual time: what the session writes goes
// through the relay at once, and a read that finds nothing moves the clock
// on by its time-out.  Each restart starts a fresh fake program.
class RelayedLine : public ByteChannel, public GmpRelay::Sink {
 public:
  RelayedLine(const FakeGmp::Options& program, const GmpRelay::Options& relay)
      : options_(program), relay_(this, relay) {
    StartFake(program);
    relay_.ProgramStarted();
  }

  int read(uint8_t* buffer, int size, int timeoutms) override {
    Pump();
    if (tobridge_.empty()) {
      now_ += std::max(timeoutms, 1);
      Pump();
    }
    int n = std::min(size, static_cast<int>(tobridge_.size()));
    std::copy(tobridge_.begin(), tobridge_.begin() + n, buffer);
    tobridge_.erase(tobridge_.begin(), tobridge_.begin() + n);
    return n;
  }
  bool write(const uint8_t* data, int size) override {
    relay_.FromBridge(data, size, now_);
    return true;
  }
  int64_t nowms() override { return now_; }

  void ToBridge(const uint8_t* bytes, int size) override {
    tobridge_.insert(tobridge_.end(), bytes, bytes + size);
  }
  void ToProgram(const uint8_t* bytes, int size) override {
    programs_.back()->receive(bytes, size, now_);
  }
  bool Restart() override {
    if (next_.empty()) {
      StartFake(options_);
    } else {
      StartFake(next_.front().options, next_.front().cue);
      next_.erase(next_.begin());
    }
    return true;
  }
  void Log(const std::string& line) override { log_.push_back(line); }

  FakeGmp& program() { return *programs_.back(); }
  int programs() const { return static_cast<int>(programs_.size()); }
  // The next fresh program: its options, and cues given it before it
  // starts.  Later ones are as the first.
  void thennext(const FakeGmp::Options& options, std::function<void(FakeGmp&)> cue = nullptr) {
    next_.push_back({options, std::move(cue)});
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  void StartFake(const FakeGmp::Options& options,
                 const std::function<void(FakeGmp&)>& cue = nullptr) {
    programs_.push_back(std::make_unique<FakeGmp>(options));
    if (cue) cue(*programs_.back());
    programs_.back()->start(now_);
  }
  void Pump() {
    relay_.Tick(now_);
    programs_.back()->tick(now_);
    uint8_t buffer[64];
    int n;
    while ((n = programs_.back()->takeoutput(buffer, sizeof buffer)) > 0)
      relay_.FromProgram(buffer, n, now_);
  }

  const FakeGmp::Options options_;
  GmpRelay relay_;
  std::vector<std::unique_ptr<FakeGmp>> programs_;
  struct Next {
    FakeGmp::Options options;
    std::function<void(FakeGmp&)> cue;
  };
  std::vector<Next> next_;
  std::vector<uint8_t> tobridge_;
  int64_t now_ = 1000;
  std::vector<std::string> log_;
};

FakeGmp::Options ProgramPlaying(int color) {
  FakeGmp::Options o;
  o.color = color;
  o.sendsnewgame = color == gmp::kColorBlack;  // as GNU Go with --color black
  return o;
}

// One game through the session: the program's first move if it is Black,
// `ours` moves of ours each answered, then our pass, answered by the
// program's pass, which ends the game.  Returns our moves as the program
// should have received them.
std::vector<int> PlayGame(GmpSession& session, RelayedLine& line, int color, int ours,
                          int firstpoint) {
  std::vector<int> sent;
  int point = -1;
  EXPECT_TRUE(session.newgame(color, 30000));
  if (color == gmp::kColorBlack) {
    EXPECT_TRUE(session.receivemove(&point, 5000));
  }
  const int ourcolor = color == gmp::kColorBlack ? gmp::kWhiteMove : 0;
  for (int i = 0; i < ours; ++i) {
    EXPECT_TRUE(session.sendmove(firstpoint + i, 30000));
    sent.push_back((firstpoint + i) | ourcolor);
    EXPECT_TRUE(session.receivemove(&point, 5000));
  }
  line.program().replies().push_back(gmp::kPass);
  EXPECT_TRUE(session.sendmove(gmp::kPass, 30000));
  sent.push_back(gmp::kPass | ourcolor);
  EXPECT_TRUE(session.receivemove(&point, 5000));
  EXPECT_EQ(gmp::kPass, point);
  session.poll(100);  // the program's extra pass, acknowledged
  EXPECT_TRUE(session.gameover());
  return sent;
}

class GamesInARow : public ::testing::TestWithParam<int> {};

// Games of different lengths, so that the session's bits stand
// differently at each new game; every fresh program sets up without a
// conflict or a resend, takes the game it is given and no other.
TEST_P(GamesInARow, EachGameAFreshProgramWithoutConflicts) {
  const int color = GetParam();
  RelayedLine line(ProgramPlaying(color), GmpRelay::Options());
  GmpSession session(&line);
  const int lengths[] = {3, 2, 4, 1, 0};
  for (int game = 0; game < 5; ++game) {
    SCOPED_TRACE("game " + std::to_string(game + 1));
    std::vector<int> sent = PlayGame(session, line, color, lengths[game], 20 * game + 40);
    ASSERT_EQ(game + 1, line.programs());
    FakeGmp& program = line.program();
    EXPECT_TRUE(program.setupdone());
    EXPECT_EQ(color, program.answers().at(gmp::kQueryColor) == 1 ? 2 : 1)
        << "the colour answered is the bridge's own";
    EXPECT_EQ(color == gmp::kColorWhite ? 1 : 0, program.newgamesreceived());
    EXPECT_EQ(0, program.conflicts());
    EXPECT_EQ(0, program.repeatsreceived());
    EXPECT_EQ(sent, program.movesreceived());
    EXPECT_TRUE(program.extrapassacknowledged());
  }
}

INSTANTIATE_TEST_SUITE_P(ProgramColour, GamesInARow,
                         ::testing::Values(gmp::kColorBlack, gmp::kColorWhite),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == gmp::kColorBlack ? "Black" : "White");
                         });

// The bridge's NEWGAME lost on the way to a fresh White program: the
// session's resend reaches it through the same offsets.
TEST(GamesInARowTest, ALostNewgameIsMadeGoodByTheResend) {
  RelayedLine line(ProgramPlaying(gmp::kColorWhite), GmpRelay::Options());
  GmpSession session(&line);
  PlayGame(session, line, gmp::kColorWhite, 2, 50);
  line.thennext(ProgramPlaying(gmp::kColorWhite), [](FakeGmp& p) { p.dropincoming(1); });
  std::vector<int> sent = PlayGame(session, line, gmp::kColorWhite, 2, 80);
  FakeGmp& second = line.program();
  EXPECT_EQ(2, line.programs());
  ASSERT_FALSE(second.log().empty());
  EXPECT_TRUE(second.log()[0].dropped);
  EXPECT_EQ(gmp::kNewgame, second.log()[0].packet.command);
  EXPECT_EQ(1, second.newgamesreceived());
  EXPECT_EQ(sent, second.movesreceived());
}

// A program that opened its first game itself, but whose fresh copy does
// not (or its NEWGAME is lost): the bridge's NEWGAME goes on after the
// wait, and the game starts.
TEST(GamesInARowTest, AFreshProgramThatDoesNotOpenGetsTheNewgameAfterTheWait) {
  RelayedLine line(ProgramPlaying(gmp::kColorBlack), GmpRelay::Options());
  GmpSession session(&line);
  PlayGame(session, line, gmp::kColorBlack, 2, 50);
  FakeGmp::Options silent = ProgramPlaying(gmp::kColorBlack);
  silent.sendsnewgame = false;
  line.thennext(silent);
  std::vector<int> sent = PlayGame(session, line, gmp::kColorBlack, 2, 80);
  EXPECT_EQ(2, line.programs());
  EXPECT_EQ(1, line.program().newgamesreceived());
  EXPECT_EQ(sent, line.program().movesreceived());
  EXPECT_NE(line.log().end(), std::find_if(line.log().begin(), line.log().end(),
                                           [](const std::string& l) {
                                             return l.find("no NEWGAME of its own") !=
                                                    std::string::npos;
                                           }));
}

// A fresh Black program whose own NEWGAME is lost on its way: it crosses
// the bridge's, which goes on after the wait; the program gives way as
// GNU Go does, and the bridge's resend starts the game.
TEST(GamesInARowTest, AFreshProgramsLostNewgameCrossesTheBridgesAndTheResendWins) {
  RelayedLine line(ProgramPlaying(gmp::kColorBlack), GmpRelay::Options());
  GmpSession session(&line);
  PlayGame(session, line, gmp::kColorBlack, 1, 50);
  line.thennext(ProgramPlaying(gmp::kColorBlack), [](FakeGmp& p) { p.dropoutgoing(1); });
  std::vector<int> sent = PlayGame(session, line, gmp::kColorBlack, 2, 80);
  FakeGmp& second = line.program();
  EXPECT_EQ(2, line.programs());
  EXPECT_EQ(1, second.conflicts());
  EXPECT_EQ(1, second.newgamesreceived());
  EXPECT_EQ(sent, second.movesreceived());
}

}  // namespace
}  // namespace localserver
