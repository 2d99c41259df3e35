// The protocol rules, against recorded GNU Go exchanges (byte for byte)
// and against the fake program in virtual time, with faults on cue.
#include "vrdcom/gmpsession.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "vrdcom/fakegmp.h"
#include "vrdcom/gmp.h"

// Every allocation through new on this thread is counted, so that a test
// can show that the session allocates nothing per move.  Not inlined, so
// that the compiler never sees free() meet a pointer from new.
namespace {
thread_local long allocations = 0;
}  // namespace

__attribute__((noinline)) void* operator new(size_t size) {
  ++allocations;
  void* p = malloc(size == 0 ? 1 : size);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}
__attribute__((noinline)) void* operator new[](size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

std::vector<uint8_t> hex(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint8_t> bytes;
  unsigned value;
  while (in >> std::hex >> value)
    bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// Plays the program's side of a recorded exchange.  Each packet of the
// program is handed out only once every packet of ours recorded before it
// has been written; what we write must match the record exactly.
class TranscriptLine : public ByteChannel {
 public:
  struct Step {
    char side;  // 'E' the engine, 'C' us
    const char* bytes;
  };
  explicit TranscriptLine(const std::vector<Step>& steps) : steps_(steps) {}

  int read(uint8_t* buffer, int size, int timeoutms) override {
    if (next_ < steps_.size() && steps_[next_].side == 'E') {
      std::vector<uint8_t> bytes = hex(steps_[next_].bytes);
      if (static_cast<int>(bytes.size()) <= size) {
        std::copy(bytes.begin(), bytes.end(), buffer);
        ++next_;
        return static_cast<int>(bytes.size());
      }
    }
    now_ += std::max(timeoutms, 1);
    return 0;
  }
  bool write(const uint8_t* data, int size) override {
    std::vector<uint8_t> bytes(data, data + size);
    if (next_ < steps_.size() && steps_[next_].side == 'C' && hex(steps_[next_].bytes) == bytes)
      ++next_;
    else
      unexpected_.push_back(bytes);
    return true;
  }
  int64_t nowms() override { return now_; }

  bool finished() const { return next_ == steps_.size(); }
  const std::vector<std::vector<uint8_t>>& unexpected() const { return unexpected_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  int64_t now_ = 0;
  std::vector<std::vector<uint8_t>> unexpected_;
};

TEST(GmpTranscript, EngineBlackAsRecorded) {
  TranscriptLine line({
      {'E', "01 A1 A0 80"},  // NEWGAME
      {'C', "02 88 87 FF"},  // OK
      {'E', "00 B7 B0 87"},  // QUERY rules
      {'C', "01 C2 C0 81"},  // ANSWER 1
      {'E', "03 BC B0 89"},  // QUERY size
      {'C', "02 D5 C0 93"},  // ANSWER 19
      {'E', "00 B8 B0 88"},  // QUERY handicap
      {'C', "01 C2 C0 81"},  // ANSWER 1
      {'E', "03 BE B0 8B"},  // QUERY colour
      {'C', "02 C3 C0 81"},  // ANSWER 1: we are White
      {'E', "01 87 87 FF"},  // OK
      {'E', "00 FF D2 AD"},  // MOVE B Q16
      {'C', "00 86 87 FF"},  // OK
      {'C', "01 FE D4 A9"},  // MOVE W C3
      {'E', "02 88 87 FF"},  // OK
      {'E', "03 89 D0 B6"},  // MOVE B Q3
      {'C', "03 89 87 FF"},  // OK
  });
  GmpSession session(&line);
  ASSERT_TRUE(session.newgame(gmp::kColorBlack, 30000));
  int point = -1;
  ASSERT_TRUE(session.receivemove(&point, 1000));
  EXPECT_EQ(point, 301);  // Q16
  ASSERT_TRUE(session.sendmove(41, 30000));  // C3
  ASSERT_TRUE(session.receivemove(&point, 1000));
  EXPECT_EQ(point, 54);  // Q3
  EXPECT_TRUE(line.finished());
  EXPECT_TRUE(line.unexpected().empty());
}

TEST(GmpTranscript, EngineWhiteAsRecorded) {
  TranscriptLine line({
      {'C', "01 A1 A0 80"},  // NEWGAME
      {'E', "03 BA B0 87"},  // QUERY rules, which acknowledges it
      {'C', "02 C3 C0 81"},  // ANSWER 1
      {'E', "00 B9 B0 89"},  // QUERY size
      {'C', "01 D4 C0 93"},  // ANSWER 19
      {'E', "03 BB B0 88"},  // QUERY handicap
      {'C', "02 C3 C0 81"},  // ANSWER 1
      {'E', "00 BB B0 8B"},  // QUERY colour
      {'C', "01 C3 C0 82"},  // ANSWER 2: we are Black
      {'E', "02 88 87 FF"},  // OK
      {'C', "00 FF D2 AD"},  // MOVE B Q16
      {'E', "00 86 87 FF"},  // OK
      {'E', "01 F9 D6 A2"},  // MOVE W E16
      {'C', "02 88 87 FF"},  // OK
  });
  GmpSession session(&line);
  ASSERT_TRUE(session.newgame(gmp::kColorWhite, 30000));
  ASSERT_TRUE(session.sendmove(301, 30000));
  int point = -1;
  ASSERT_TRUE(session.receivemove(&point, 1000));
  EXPECT_EQ(point, 290);  // E16
  EXPECT_TRUE(line.finished());
  EXPECT_TRUE(line.unexpected().empty());
}

// A session and the fake program on a line in virtual time.
class SessionTest : public ::testing::Test {
 protected:
  void start(const FakeGmp::Options& options, const GmpTimings& timings = GmpTimings()) {
    program_ = std::make_unique<FakeGmp>(options);
    line_ = std::make_unique<FakeLine>(program_.get());
    program_->start(line_->nowms());
    session_ = std::make_unique<GmpSession>(line_.get(), timings);
  }

  // Starts a game in which the fake plays colorcode.
  void startgame(int colorcode) {
    FakeGmp::Options options;
    options.color = colorcode;
    start(options);
    ASSERT_TRUE(session_->newgame(colorcode, 30000));
  }

  // Polls as the bridge does, for up to the given virtual time.
  bool awaitmove(int* point, int64_t ms = 60000) {
    const int64_t end = line_->nowms() + ms;
    while (line_->nowms() < end) {
      if (session_->receivemove(point, 10))
        return true;
    }
    return false;
  }

  // Lets virtual time pass with the session polled now and then.
  void idle(int64_t ms) {
    const int64_t end = line_->nowms() + ms;
    while (line_->nowms() < end)
      session_->poll(10);
  }

  // All the moves handed out from now over the given virtual time.
  std::vector<int> drain(int64_t ms = 20000) {
    std::vector<int> moves;
    const int64_t end = line_->nowms() + ms;
    while (line_->nowms() < end) {
      int point;
      if (session_->receivemove(&point, 10))
        moves.push_back(point);
    }
    return moves;
  }

  int packetsof(gmp::Command command) const {
    int n = 0;
    for (const FakeGmp::Received& r : program_->log())
      n += r.packet.command == command;
    return n;
  }

  std::unique_ptr<FakeGmp> program_;
  std::unique_ptr<FakeLine> line_;
  std::unique_ptr<GmpSession> session_;
};

TEST_F(SessionTest, NewgameAnswersEveryQuestion) {
  struct Case {
    const char* what;
    int programcolor;
    bool programstarts;
  } cases[] = {
      {"program White waits for our NEWGAME", gmp::kColorWhite, false},
      {"program Black sends its own NEWGAME", gmp::kColorBlack, true},
      {"program Black waits for our NEWGAME", gmp::kColorBlack, false},
      {"program White sends its own NEWGAME", gmp::kColorWhite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGmp::Options options;
    options.color = c.programcolor;
    options.sendsnewgame = c.programstarts;
    start(options);
    ASSERT_TRUE(session_->newgame(c.programcolor, 30000));
    EXPECT_TRUE(program_->setupdone());
    EXPECT_EQ(program_->newgamesreceived(), c.programstarts ? 0 : 1);
    EXPECT_EQ(program_->conflicts(), 0);
    const std::map<int, int> expected = {{gmp::kQueryRules, 1},
                                         {gmp::kQuerySize, 19},
                                         {gmp::kQueryHandicap, 1},
                                         {gmp::kQueryColor, 3 - c.programcolor}};
    EXPECT_EQ(program_->answers(), expected);
    int point = -1;
    if (c.programcolor == gmp::kColorBlack) {
      ASSERT_TRUE(awaitmove(&point));
      EXPECT_EQ(point, 1);  // the fake's first move
    }
    EXPECT_TRUE(drain(10000).empty());
  }
}

TEST_F(SessionTest, NewgameSurvivesLostCrossedAndRepeatedPackets) {
  struct Case {
    const char* what;
    bool programstarts;
    int listenms;
    std::function<void(FakeGmp&)> cue;
    int conflicts;
    bool oursaccepted;  // the game is started by our NEWGAME, not its own
  } cases[] = {
      // GNU Go's own NEWGAME never reaches us: ours crosses its pending one,
      // it gives way, and our resend starts the game.
      {"its NEWGAME lost", true, 250, [](FakeGmp& p) { p.dropoutgoing(1); }, 1, true},
      {"the NEWGAMEs cross", true, 0, [](FakeGmp&) {}, 1, true},
      {"our NEWGAME lost", false, 250, [](FakeGmp& p) { p.dropincoming(1); }, 0, true},
      {"its first question lost", false, 250, [](FakeGmp& p) { p.dropoutgoing(1); }, 0, true},
      {"our second answer lost", false, 250, [](FakeGmp& p) { p.dropincoming(1, 2); }, 0, true},
      {"every packet of it twice", false, 250, [](FakeGmp& p) { p.repeatoutgoing(100); }, 0, true},
      {"its closing OK corrupted", false, 250, [](FakeGmp& p) { p.corruptoutgoing(1, 4); }, 0,
       true},
      {"our OK of its NEWGAME lost", true, 250, [](FakeGmp& p) { p.dropincoming(1); }, 0, false},
      {"talk all along", false, 250, [](FakeGmp& p) { p.talk("GNU Go is thinking\r\n"); }, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGmp::Options options;
    options.color = gmp::kColorBlack;
    options.sendsnewgame = c.programstarts;
    program_ = std::make_unique<FakeGmp>(options);
    line_ = std::make_unique<FakeLine>(program_.get());
    c.cue(*program_);
    program_->start(line_->nowms());
    GmpTimings timings;
    timings.listenms = c.listenms;
    session_ = std::make_unique<GmpSession>(line_.get(), timings);
    ASSERT_TRUE(session_->newgame(gmp::kColorBlack, 30000));
    EXPECT_TRUE(program_->setupdone());
    // Never a second NEWGAME accepted: GNU Go would crash on it.
    EXPECT_EQ(program_->newgamesreceived(), c.oursaccepted ? 1 : 0);
    EXPECT_EQ(program_->conflicts(), c.conflicts);
    EXPECT_EQ(program_->answers().at(gmp::kQueryColor), gmp::kColorWhite);
    EXPECT_EQ(program_->answers().at(gmp::kQuerySize), 19);
    int point = -1;
    ASSERT_TRUE(awaitmove(&point));
    EXPECT_EQ(point, 1);
    EXPECT_TRUE(drain().empty());
  }
}

TEST_F(SessionTest, TheFirstPacketAfterOpeningIsNewWhateverItsSequenceBit) {
  // A program that ran before we opened the port may start with either
  // bit; taking the first packet as a repeat would lose it.
  for (bool programstarts : {true, false}) {
    SCOPED_TRACE(programstarts ? "its NEWGAME first" : "its QUERY first");
    FakeGmp::Options options;
    options.color = gmp::kColorBlack;
    options.sendsnewgame = programstarts;
    options.firstseq = 1;  // so its first command carries 0, as ours starts
    start(options);
    ASSERT_TRUE(session_->newgame(gmp::kColorBlack, 30000));
    EXPECT_TRUE(program_->setupdone());
    EXPECT_EQ(program_->answers().at(gmp::kQueryColor), gmp::kColorWhite);
    EXPECT_EQ(program_->newgamesreceived(), programstarts ? 0 : 1);
    EXPECT_EQ(program_->conflicts(), 0);
    EXPECT_EQ(program_->repeatsreceived(), 0);
  }
}

TEST_F(SessionTest, MovesBothWaysCarryTheRightColour) {
  for (int programcolor : {gmp::kColorWhite, gmp::kColorBlack}) {
    SCOPED_TRACE(programcolor == gmp::kColorWhite ? "program White" : "program Black");
    startgame(programcolor);
    const int ourcolorbit = programcolor == gmp::kColorBlack ? gmp::kWhiteMove : 0;
    int point = -1;
    if (programcolor == gmp::kColorBlack) {
      ASSERT_TRUE(awaitmove(&point));
    }
    program_->replies() = {72, 300, 0};
    std::vector<int> sent = {61, 301, 0}, received;
    for (int move : sent) {
      ASSERT_TRUE(session_->sendmove(move, 30000));
      ASSERT_TRUE(awaitmove(&point));
      received.push_back(point);
    }
    std::vector<int> values;
    for (int move : sent)
      values.push_back(move | ourcolorbit);
    EXPECT_EQ(program_->movesreceived(), values);
    EXPECT_EQ(received, (std::vector<int>{72, 300, 0}));
  }
}

// The heart of it: whatever is lost, repeated or corrupted around one
// exchange of moves, each move arrives exactly once.
//
// No keep-alive goes out while the opponent thinks, so an OK of ours that
// was lost is made good by our next move, which acknowledges the program's
// move as GMP's rule has it; until then the program's move stays pending.
TEST_F(SessionTest, EachMoveArrivesExactlyOnceWhateverGoesWrong) {
  struct Case {
    const char* what;
    std::function<void(FakeGmp&)> cue;
    bool ourokoflost = false;  // its move is acknowledged only by our next one
  } cases[] = {
      {"nothing", [](FakeGmp&) {}},
      {"our move lost", [](FakeGmp& p) { p.dropincoming(1); }},
      {"our move lost twice", [](FakeGmp& p) { p.dropincoming(2); }},
      {"its OK lost", [](FakeGmp& p) { p.dropoutgoing(1); }},
      {"its OK corrupted", [](FakeGmp& p) { p.corruptoutgoing(1); }},
      {"its OK and its move lost", [](FakeGmp& p) { p.dropoutgoing(2); }},
      {"its OK and its move corrupted", [](FakeGmp& p) { p.corruptoutgoing(2); }},
      {"its move lost", [](FakeGmp& p) { p.dropoutgoing(1, 1); }},
      {"its move corrupted", [](FakeGmp& p) { p.corruptoutgoing(1, 1); }},
      {"its OK and its move repeated", [](FakeGmp& p) { p.repeatoutgoing(2); }},
      {"our OK of its move lost", [](FakeGmp& p) { p.dropincoming(1, 1); }, true},
      {"our OK of its move lost, then its next packet corrupted",
       [](FakeGmp& p) {
         p.dropincoming(1, 1);
         p.corruptoutgoing(1, 2);
       },
       true},
      {"talk around everything", [](FakeGmp& p) { p.talk("\r\nthinking... "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startgame(gmp::kColorWhite);
    program_->replies() = {290};
    c.cue(*program_);
    ASSERT_TRUE(session_->sendmove(301, 30000));
    int point = -1;
    ASSERT_TRUE(awaitmove(&point));
    EXPECT_EQ(point, 290);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(program_->movesreceived(), std::vector<int>{301});
    EXPECT_EQ(program_->idle(), !c.ourokoflost) << "its move was never acknowledged";
    // And the game goes on: the sequence bits still agree.
    program_->replies() = {100};
    ASSERT_TRUE(session_->sendmove(5, 30000));
    ASSERT_TRUE(awaitmove(&point));
    EXPECT_EQ(point, 100);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(program_->movesreceived(), (std::vector<int>{301, 5}));
    EXPECT_TRUE(program_->idle()) << "its move was never acknowledged";
  }
}

TEST_F(SessionTest, PendingCommandIsResentEveryTwoToThreeSecondsUntilTheTimeOut) {
  startgame(gmp::kColorWhite);
  program_->dropincoming(1000);
  const int64_t t0 = line_->nowms();
  EXPECT_FALSE(session_->sendmove(301, 30000));
  EXPECT_GE(line_->nowms() - t0, 30000);
  std::vector<int64_t> sends;
  for (const FakeGmp::Received& r : program_->log())
    if (r.packet.command == gmp::kMove)
      sends.push_back(r.ms);
  ASSERT_GE(sends.size(), 10u);
  for (size_t i = 1; i < sends.size(); ++i) {
    EXPECT_GE(sends[i] - sends[i - 1], 2000);
    EXPECT_LE(sends[i] - sends[i - 1], 3000);
  }
  // A move given up on is never sent again, even once the line is good.
  program_->dropincoming(0);
  const int copies = packetsof(gmp::kMove);
  idle(20000);
  EXPECT_EQ(packetsof(gmp::kMove), copies);
  EXPECT_TRUE(program_->movesreceived().empty());
}

// Ctrl-C in the bridge interrupts the library's wait: the operation gives
// up at once instead of waiting out its time-out, and a move given up on
// is never sent again.
TEST_F(SessionTest, SignalEndsAWaitAtOnce) {
  startgame(gmp::kColorWhite);
  program_->dropincoming(1000);
  int64_t t0 = line_->nowms();
  line_->interruptat(t0 + 5000);
  EXPECT_FALSE(session_->sendmove(301, 30000));
  EXPECT_LT(line_->nowms() - t0, 6000);
  const int copies = packetsof(gmp::kMove);
  program_->dropincoming(0);
  idle(10000);
  EXPECT_EQ(packetsof(gmp::kMove), copies);
  EXPECT_TRUE(program_->movesreceived().empty());
}

TEST(GmpSessionSignal, NewgameGivesUpAtOnce) {
  FakeGmp::Options options;
  FakeGmp program(options);
  FakeLine line(&program);
  GmpSession session(&line);
  program.dropincoming(1000);
  line.interruptat(line.nowms() + 3000);
  const int64_t t0 = line.nowms();
  EXPECT_FALSE(session.newgame(gmp::kColorBlack, 30000));
  EXPECT_LT(line.nowms() - t0, 4000);
}

TEST_F(SessionTest, ConflictingMoveOfTheProgramIsIgnoredWhileOursIsResent) {
  startgame(gmp::kColorWhite);
  // Both sides think it is their turn: its move is on the line before
  // ours reaches it.
  program_->playmove(150);
  program_->tick(line_->nowms());
  program_->replies() = {290};
  ASSERT_TRUE(session_->sendmove(301, 30000));
  EXPECT_EQ(program_->conflicts(), 1);
  int point = -1;
  ASSERT_TRUE(awaitmove(&point));
  EXPECT_EQ(point, 290);  // its reply, not the move it gave up
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(program_->movesreceived(), std::vector<int>{301});
}

TEST_F(SessionTest, RefusedMoveReportsFailureAndTheGameGoesOn) {
  startgame(gmp::kColorWhite);
  program_->denymoves(1);
  EXPECT_FALSE(session_->sendmove(301, 30000));
  EXPECT_TRUE(program_->movesreceived().empty());
  program_->replies() = {290};
  ASSERT_TRUE(session_->sendmove(302, 30000));
  int point = -1;
  ASSERT_TRUE(awaitmove(&point));
  EXPECT_EQ(point, 290);
  EXPECT_EQ(program_->movesreceived(), std::vector<int>{302});
}

TEST_F(SessionTest, MovesNobodyAskedForAreKeptInOrder) {
  for (int count : {3, GmpSession::kMaxWaitingMoves + 5}) {
    SCOPED_TRACE(count);
    startgame(gmp::kColorWhite);
    std::vector<int> played;
    for (int i = 0; i < count; ++i) {
      played.push_back(10 + i);
      program_->playmove(10 + i);
    }
    idle(10000);  // the bridge is busy elsewhere
    EXPECT_LE(session_->waitingmoves(), GmpSession::kMaxWaitingMoves);
    std::vector<int> got = drain(60000);
    EXPECT_EQ(got, played);
    EXPECT_TRUE(program_->idle());
  }
}

TEST_F(SessionTest, PassAfterTheGameEndedIsAcknowledgedButNotHandedOn) {
  struct Case {
    const char* what;
    bool programpassesfirst;
  } cases[] = {{"program passes, then we", true}, {"we pass, then the program", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startgame(gmp::kColorWhite);
    int point = -1;
    if (c.programpassesfirst) {
      program_->replies() = {gmp::kPass};
      ASSERT_TRUE(session_->sendmove(301, 30000));
      ASSERT_TRUE(awaitmove(&point));
      EXPECT_EQ(point, gmp::kPass);
      ASSERT_TRUE(session_->sendmove(gmp::kPass, 30000));  // the game ends here
    } else {
      program_->replies() = {gmp::kPass};
      ASSERT_TRUE(session_->sendmove(gmp::kPass, 30000));
      ASSERT_TRUE(awaitmove(&point));  // its pass ends the game, and is its move
      EXPECT_EQ(point, gmp::kPass);
    }
    EXPECT_TRUE(session_->gameover());
    std::vector<int> after = drain();
    EXPECT_TRUE(program_->extrapassacknowledged());
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(session_->droppedmoves(), 1);
  }
}

TEST_F(SessionTest, OnePassIsNoEnd) {
  startgame(gmp::kColorWhite);
  program_->replies() = {gmp::kPass, 77};
  ASSERT_TRUE(session_->sendmove(301, 30000));
  int point = -1;
  ASSERT_TRUE(awaitmove(&point));
  EXPECT_EQ(point, gmp::kPass);
  ASSERT_TRUE(session_->sendmove(302, 30000));  // we play on
  ASSERT_TRUE(awaitmove(&point));
  EXPECT_EQ(point, 77);
  EXPECT_FALSE(session_->gameover());
}

// The program's move right behind its OK, in the same bytes: sendmove
// takes both, and the move is handed over without another read and
// without waiting (once, a receive polled first and held it back for its
// whole wait).
TEST_F(SessionTest, MoveRightBehindItsOkIsHandedOverAtOnce) {
  startgame(gmp::kColorWhite);
  program_->replies() = {290};  // it answers at once: OK and move together
  ASSERT_TRUE(session_->sendmove(301, 30000));
  ASSERT_EQ(session_->waitingmoves(), 1);
  const int64_t t0 = line_->nowms();
  const int reads = line_->reads();
  int point = -1;
  ASSERT_TRUE(session_->receivemove(&point, 10));
  EXPECT_EQ(point, 290);
  EXPECT_EQ(line_->nowms(), t0);
  EXPECT_EQ(line_->reads(), reads);
}

// A caller that waits for the line itself (poll on its descriptor) sleeps
// until msuntildue() or until bytes come.  Played here as that caller, in
// virtual time: each wake-up is one poll for exactly msuntildue().
class EventLoopTest : public SessionTest {
 protected:
  // Wake-ups over `ms` of the program's silence; -1 from msuntildue ends
  // the count at once, as such a caller would sleep until bytes come.
  int wakeups(int64_t ms) {
    const int64_t end = line_->nowms() + ms;
    int count = 0;
    for (;;) {
      int due = session_->msuntildue();
      if (due < 0 || line_->nowms() + due > end)
        return count;
      session_->poll(due);
      ++count;
    }
  }
  int oksfromus() const { return packetsof(gmp::kOk); }
};

TEST_F(EventLoopTest, NoWakeUpWhileTheOpponentThinks) {
  for (int programcolor : {gmp::kColorWhite, gmp::kColorBlack}) {
    SCOPED_TRACE(programcolor == gmp::kColorWhite ? "program White" : "program Black");
    FakeGmp::Options options;
    options.color = programcolor;
    start(options);
    ASSERT_TRUE(session_->newgame(programcolor, 30000));
    int point;
    if (programcolor == gmp::kColorBlack) {
      ASSERT_TRUE(awaitmove(&point));  // its first move: now the opponent thinks
    }
    const int oks = oksfromus();
    EXPECT_EQ(session_->msuntildue(), -1);
    EXPECT_EQ(wakeups(60000), 0);
    EXPECT_EQ(oksfromus(), oks);
  }
}

TEST_F(EventLoopTest, WhileTheProgramThinksOnlyTheKeepAliveWakes) {
  FakeGmp::Options options;
  options.autoreply = false;  // it thinks until told
  start(options);
  ASSERT_TRUE(session_->newgame(gmp::kColorWhite, 30000));
  ASSERT_TRUE(session_->sendmove(301, 30000));
  const GmpTimings timings;
  int due = session_->msuntildue();
  EXPECT_GT(due, 0);
  EXPECT_LE(due, timings.keepalivems);
  const int oks = oksfromus();
  const int n = wakeups(30000);
  EXPECT_GE(n, 30000 / timings.keepalivems - 1);
  EXPECT_LE(n, 30000 / timings.keepalivems);
  EXPECT_EQ(oksfromus() - oks, n) << "each wake-up sends one keep-alive";
  // Its move ends the keep-alives: the opponent thinks again.
  program_->playmove(290);
  program_->tick(line_->nowms());
  int point = -1;
  ASSERT_TRUE(session_->receivemove(&point, 10));
  EXPECT_EQ(point, 290);
  EXPECT_EQ(session_->msuntildue(), -1);
}

// The line hung up: every wait gives up at once, for good; a move that
// came before is still handed out.
TEST_F(SessionTest, LineGoneEndsEveryWaitAtOnce) {
  struct Case {
    const char* what;
    std::function<bool(GmpSession&)> call;
  } cases[] = {
      {"sendmove", [](GmpSession& s) { return s.sendmove(301, 30000); }},
      {"receivemove", [](GmpSession& s) {
         int point;
         return s.receivemove(&point, 30000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startgame(gmp::kColorWhite);
    program_->dropincoming(1000);  // the program no longer answers
    const int64_t t0 = line_->nowms();
    line_->hangupat(t0 + 1000);
    EXPECT_FALSE(c.call(*session_));
    EXPECT_LT(line_->nowms() - t0, 2000);
    EXPECT_TRUE(session_->linegone());
    EXPECT_EQ(session_->msuntildue(), -1);
    EXPECT_FALSE(session_->sendmove(302, 30000));
    EXPECT_LT(line_->nowms() - t0, 2000);
  }

  FakeGmp program((FakeGmp::Options()));
  FakeLine line(&program);
  GmpSession session(&line);
  program.dropincoming(1000);
  line.hangupat(line.nowms() + 500);
  const int64_t t0 = line.nowms();
  EXPECT_FALSE(session.newgame(gmp::kColorBlack, 30000));
  EXPECT_LT(line.nowms() - t0, 1500);

  startgame(gmp::kColorWhite);
  program_->replies() = {290};
  ASSERT_TRUE(session_->sendmove(301, 30000));
  line_->hangupat(line_->nowms());
  session_->service();
  EXPECT_TRUE(session_->linegone());
  int point = -1;
  ASSERT_TRUE(session_->receivemove(&point, 10));
  EXPECT_EQ(point, 290);
  EXPECT_FALSE(session_->receivemove(&point, 10));
}

// A line that hands the session given bytes and keeps what it writes.
class InjectLine : public ByteChannel {
 public:
  int read(uint8_t* buffer, int size, int timeoutms) override {
    if (in_.empty()) {
      now_ += std::max(timeoutms, 1);
      return 0;
    }
    int n = std::min(size, static_cast<int>(in_.size()));
    std::copy(in_.begin(), in_.begin() + n, buffer);
    in_.erase(in_.begin(), in_.begin() + n);
    return n;
  }
  bool write(const uint8_t* data, int size) override {
    out_.insert(out_.end(), data, data + size);
    return true;
  }
  int64_t nowms() override { return now_; }

  std::vector<uint8_t> in_, out_;
  int64_t now_ = 0;
};

TEST(GmpSessionInput, BadChecksumNeverProducesAMoveOrAReply) {
  const std::vector<uint8_t> good = hex("00 FF D2 AD");  // Black Q16, first packet
  for (int byte = 1; byte < 4; ++byte) {
    for (int bit = 0; bit < 7; ++bit) {
      InjectLine line;
      GmpSession session(&line);
      line.in_ = good;
      line.in_[byte] ^= static_cast<uint8_t>(1 << bit);
      int point = -1;
      EXPECT_FALSE(session.receivemove(&point, 100)) << byte << "/" << bit;
      EXPECT_TRUE(line.out_.empty()) << byte << "/" << bit;
    }
  }
  InjectLine line;
  GmpSession session(&line);
  line.in_ = good;
  int point = -1;
  ASSERT_TRUE(session.receivemove(&point, 100));
  EXPECT_EQ(point, 301);
  EXPECT_EQ(line.out_, hex("00 86 87 FF"));
}

TEST(GmpSessionInput, RepeatedMoveIsAcknowledgedAgainButHandedOnOnce) {
  InjectLine line;
  GmpSession session(&line);
  line.in_ = hex("00 FF D2 AD 00 FF D2 AD 00 FF D2 AD");
  std::vector<int> moves;
  int point;
  while (session.receivemove(&point, 100))
    moves.push_back(point);
  EXPECT_EQ(moves, std::vector<int>{301});
  EXPECT_EQ(line.out_, hex("00 86 87 FF 00 86 87 FF 00 86 87 FF"));
}

TEST(GmpSessionInput, RepeatedQueryGetsTheSameAnswerNotAnOk) {
  // Its QUERY came twice: our ANSWER was lost, and an OK would leave the
  // question unanswered.
  InjectLine line;
  GmpSession session(&line);
  line.in_ = hex("01 B1 B0 80 01 B1 B0 80");  // QUERY game type, twice
  int point;
  EXPECT_FALSE(session.receivemove(&point, 100));
  EXPECT_EQ(line.out_, hex("03 C4 C0 81 03 C4 C0 81"));
}

TEST(GmpSessionInput, QueriesAnswersAndRefusals) {
  struct Case {
    const char* what;
    const char* in;
    const char* out;
  } cases[] = {
      // Before newgame our colour is unknown.
      {"colour before newgame", "01 BC B0 8B", "03 C3 C0 80"},
      {"game type", "01 B1 B0 80", "03 C4 C0 81"},
      {"who are you", "01 BD B0 8C", "03 C3 C0 80"},
      {"extended command support", "01 B5 B4 80", "03 C3 C0 80"},
      {"UNDO is refused", "01 E2 E0 81", "03 93 90 80"},
      {"EXTENDED is refused", "01 F1 F0 80", "03 93 90 80"},  // as GNU Go does
      {"a move off the board is refused", "01 E4 D3 90", "03 93 90 80"},
  };
  for (const Case& c : cases) {
    InjectLine line;
    GmpSession session(&line);
    line.in_ = hex(c.in);
    int point;
    EXPECT_FALSE(session.receivemove(&point, 100)) << c.what;
    EXPECT_EQ(line.out_, hex(c.out)) << c.what;
  }
}

// A reply of ours that is never acknowledged falls due for its resend; a
// caller that waits for the line itself wakes for exactly that.
TEST(GmpSessionInput, UnacknowledgedReplyFallsDueForItsResend) {
  InjectLine line;
  GmpSession session(&line);
  line.in_ = hex("01 B1 B0 80");  // QUERY game type
  session.service();
  ASSERT_EQ(line.out_, hex("03 C4 C0 81"));  // ANSWER 1, which needs an OK
  const GmpTimings timings;
  const int due = session.msuntildue();
  EXPECT_GT(due, 0);
  EXPECT_LE(due, timings.resendms);
  session.poll(due - 1);
  EXPECT_EQ(line.out_, hex("03 C4 C0 81"));
  session.poll(1);
  EXPECT_EQ(line.out_, hex("03 C4 C0 81 03 C4 C0 81"));
  line.in_ = hex("03 89 87 FF");  // its OK (seq 1, ack 1)
  session.service();
  EXPECT_EQ(session.msuntildue(), -1);  // no game: nothing more is owed
}

// A program that allocates nothing either: it acknowledges NEWGAME, and
// answers each move at once with its OK and a move of its own.
class EchoProgram : public ByteChannel {
 public:
  int read(uint8_t* buffer, int size, int timeoutms) override {
    if (outsize_ == 0) {
      now_ += std::max(timeoutms, 1);
      return 0;
    }
    int n = std::min(size, outsize_);
    memcpy(buffer, out_, static_cast<size_t>(n));
    memmove(out_, out_ + n, static_cast<size_t>(outsize_ - n));
    outsize_ -= n;
    return n;
  }
  bool write(const uint8_t* data, int size) override {
    for (int i = 0; i < size; ++i) {
      gmp::Packet packet;
      if (!reader_.feed(data[i], &packet) || packet.command == gmp::kOk ||
          packet.seq == peerseq_)
        continue;
      peerseq_ = packet.seq;
      send(gmp::kOk, gmp::kOkValue, ownseq_);
      if (packet.command == gmp::kMove) {
        ownseq_ ^= 1;
        point_ = point_ % gmp::kLastPoint + 1;
        send(gmp::kMove, gmp::kWhiteMove | point_, ownseq_);
      }
    }
    return true;
  }
  int64_t nowms() override { return now_; }

 private:
  void send(gmp::Command command, int value, int seq) {
    const gmp::Packet packet = {seq, peerseq_, command, value};
    if (outsize_ + gmp::kPacketSize <= static_cast<int>(sizeof out_)) {
      gmp::encodepacket(packet, out_ + outsize_);
      outsize_ += gmp::kPacketSize;
    }
  }

  gmp::PacketReader reader_;
  uint8_t out_[64] = {};
  int outsize_ = 0;
  int ownseq_ = 0;
  int peerseq_ = 0;
  int point_ = 0;
  int64_t now_ = 0;
};

// Once the game runs, nothing on the path of a move allocates: the queues
// are fixed rings.
TEST(GmpSessionMemory, NoAllocationPerMove) {
  EchoProgram program;
  GmpSession session(&program);
  ASSERT_TRUE(session.newgame(gmp::kColorWhite, 30000));
  auto exchange = [&](int point) {
    int reply = -1;
    return session.sendmove(point, 30000) && session.receivemove(&reply, 10) && reply > 0;
  };
  for (int i = 1; i <= 10; ++i)
    ASSERT_TRUE(exchange(i));
  const long before = allocations;
  int failed = 0;
  for (int i = 0; i < 1000; ++i)
    failed += !exchange(i % 300 + 20);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_EQ(failed, 0);
}

TEST(GmpSessionInput, NoiseNeverCrashesOrOverflows) {
  InjectLine line;
  GmpSession session(&line);
  srand(12345);
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 1000; ++i) {
      // Mostly packet-like bytes, so that many packets do come out whole.
      int r = rand();
      line.in_.push_back(static_cast<uint8_t>(r % 5 == 0 ? (r >> 8) % 4 : 0x80 | ((r >> 8) & 0x7F)));
    }
    int point;
    while (session.receivemove(&point, 0)) {
      ASSERT_GE(point, 0);
      ASSERT_LE(point, gmp::kLastPoint);
    }
    ASSERT_LE(session.waitingmoves(), GmpSession::kMaxWaitingMoves);
    line.out_.clear();
  }
}

}  // namespace
