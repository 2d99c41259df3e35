// The bridge against the limit, in one run.  This program plays both ends
// of the bridge (limit_subject.h): a server on loopback that speaks the
// NNGS client-mode text, and a GMP program on a pseudo-terminal that
// acknowledges each move at once, then thinks a random time (never a
// multiple of any poll period), and now and then answers at once, its
// move right behind its OK.  The opponent on the server thinks the same
// way and now and then answers at once too, its move right behind the
// echo of the program's.  The bridge runs with our real libvrdcom.so.
// The ideal relay (ideal_relay: one process blocked in poll(2) on the same
// kind of socket and pseudo-terminal) plays the same moves with the same
// thinking times, and the two are set side by side:
//
//   - latency server -> program (the server's send of the opponent's move
//     line to the program's read of the MOVE packet) and program -> server
//     (the program's write of its MOVE to the server's read of the move
//     line): over all moves, then apart for the moves that come after a
//     think of 5 ms or more (the subject was asleep) and for those that
//     come at once;
//   - wake-ups per second and CPU while the program thinks, and while the
//     opponent thinks (one long think of each, --idle seconds);
//   - heap allocations per move once the game runs (alloccount, preloaded);
//   - peak resident memory.
//
// Two designs.  By default whole games take turns (ideal, bridge, bridge,
// ideal with two rounds).  With --interleave both subjects play the same
// game at once, move by move: after each think one subject's moves go
// through, and a --gap later the same moves, with the same bytes, through
// the other.  Which goes first matters: after a think of milliseconds the
// machine's caches are cold and its idle virtual CPUs slow to wake, and the
// one that follows a millisecond later finds them warm and awake.  So by
// default they take turns (--first alternate), and the table also shows
// each apart, as it went first and as it followed.
//
// Usage: limit_bench [--moves N] [--rounds N] [--idle SECONDS] [--seed N]
//                    [--think MIN-MAX] [--at-once P] [--interleave]
//                    [--first bridge|ideal|alternate] [--gap MS]
//                    [--exchanges FILE] [--terminal] [--bridge PATH]
// Not a test: it asserts nothing about speed.  scripts/bench.sh runs it.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/limit_subject.h"

namespace {

enum First { kBridgeFirst, kIdealFirst, kAlternate };

struct Settings {
  int moves = 300;
  int idleseconds = 5;
  unsigned seed = 1;
  int rounds = 2;
  // Each side thinks a random time in this range, or answers at once in
  // this share of its moves.  Drawn in nanoseconds, so no think is a
  // multiple of any poll period.
  double thinkminms = 2.0;
  double thinkmaxms = 30.0;
  double atonce = 0.25;
  bool interleave = false;
  First first = kAlternate;  // interleaved: who moves first after a think
  double gapms = 1.0;      // between the two subjects' turns, interleaved
  std::string exchanges;   // a file for every timed move; empty: none
  bool terminal = false;
  std::string bridge;      // empty: this build's
};

const long long kSleepNs = 5 * 1000000LL;  // a think this long puts the subject to sleep
const int kProgramIdleMove = 2;    // the program thinks --idle seconds here
const int kOpponentIdleMove = 3;   // and the opponent before this move
const long long kSettleNs = 50 * 1000000LL;  // before an idle window is measured
const long long kPatienceNs = 30000 * 1000000LL;  // a bound on any wait for a subject

Plan makeplan(const Settings& settings) {
  std::mt19937_64 random(settings.seed);
  std::uniform_real_distribution<double> think(settings.thinkminms * 1e6, settings.thinkmaxms * 1e6);
  std::uniform_real_distribution<double> share(0, 1);
  auto draw = [&]() {
    return share(random) < settings.atonce ? 0LL : static_cast<long long>(think(random));
  };
  Plan plan;
  for (int i = 0; i < settings.moves; ++i) {
    plan.programthinkns.push_back(draw());
    plan.opponentthinkns.push_back(draw());
  }
  plan.programthinkns[kProgramIdleMove] = settings.idleseconds * 1000000000LL;
  plan.opponentthinkns[kOpponentIdleMove] = settings.idleseconds * 1000000000LL;
  return plan;
}

// Wake-ups per second and CPU (% of a core) during the two long thinks.
struct IdleFigures {
  double programwakeups = 0, programcpu = 0;
  double opponentwakeups = 0, opponentcpu = 0;
};

// One long think, watched in one subject: from a little after it begins
// to its end.
struct Window {
  long long start = -1;
  Usage at;
  bool opened = false;
};

// Plays one game through one subject, or through several move by move.
class Conductor {
 public:
  Conductor(const Settings& settings, int round, const std::vector<Subject*>& subjects)
      : settings_(settings), round_(round), subjects_(subjects),
        windows_(subjects.size()), idle_(subjects.size()) {}

  void play();
  const IdleFigures& idle(size_t subject) const { return idle_[subject]; }

 private:
  void rununtil(long long deadline, const std::function<bool()>& done);
  std::vector<size_t> order(int move) const;

  const Settings& settings_;
  const int round_;
  const std::vector<Subject*> subjects_;
  std::vector<Window> windows_;
  std::vector<IdleFigures> idle_;
};

// Serves every subject until `done` holds or the deadline (-1: none)
// comes; opens the idle windows on the way.
void Conductor::rununtil(long long deadline, const std::function<bool()>& done) {
  long long lastevent = nowns();
  for (;;) {
    if (done && done())
      return;
    long long now = nowns();
    if (deadline >= 0 && now >= deadline)
      return;
    long long wake = deadline;
    auto soonest = [&wake](long long at) {
      if (at >= 0 && (wake < 0 || at < wake))
        wake = at;
    };
    for (Subject* s : subjects_) {
      if (s->timer() >= 0 && now >= s->timer())
        s->ontimer(now);
      soonest(s->timer());
    }
    for (size_t i = 0; i < windows_.size(); ++i) {
      Window& w = windows_[i];
      if (w.start >= 0 && !w.opened && now >= w.start) {
        w.at = usage(subjects_[i]->pid());
        w.start = now;
        w.opened = true;
      }
      if (w.start >= 0 && !w.opened)
        soonest(w.start);
    }
    std::vector<pollfd> fds(2 * subjects_.size());
    for (size_t i = 0; i < subjects_.size(); ++i)
      subjects_[i]->pollfds(&fds[2 * i]);
    long long left = wake >= 0 ? std::max(0LL, wake - now) : kPatienceNs;
    timespec limit = {static_cast<time_t>(left / 1000000000LL),
                      static_cast<long>(left % 1000000000LL)};
    int ready = ppoll(fds.data(), fds.size(), &limit, nullptr);
    now = nowns();
    if (ready < 0)
      continue;
    if (ready == 0 && wake < 0 && now - lastevent >= kPatienceNs)
      subjects_[0]->fail("the subjects went silent");
    for (size_t i = 0; i < subjects_.size(); ++i) {
      if (fds[2 * i].revents != 0 || fds[2 * i + 1].revents != 0) {
        lastevent = now;
        subjects_[i]->onpoll(&fds[2 * i], now);
      }
    }
  }
}

// The subjects in the order they move after a think.
std::vector<size_t> Conductor::order(int move) const {
  std::vector<size_t> order;
  for (size_t i = 0; i < subjects_.size(); ++i)
    order.push_back(i);
  const bool bridgefirst = settings_.first == kBridgeFirst ||
                           (settings_.first == kAlternate && (move + round_) % 2 == 0);
  std::stable_sort(order.begin(), order.end(), [this, bridgefirst](size_t a, size_t b) {
    return subjects_[a]->isbridge() == bridgefirst && subjects_[b]->isbridge() != bridgefirst;
  });
  return order;
}

void Conductor::play() {
  for (Subject* s : subjects_)
    s->start();
  auto allasleep = [this]() {
    return std::all_of(subjects_.begin(), subjects_.end(), [](Subject* s) { return s->asleep(); });
  };
  rununtil(-1, allasleep);
  // Every subject stops at the same points of the same plan.
  const Subject& lead = *subjects_[0];
  while (!lead.done()) {
    const int move = lead.move();
    const bool inward = lead.nextinward();
    for (Subject* s : subjects_) {
      if (s->done() || s->move() != move || s->nextinward() != inward)
        s->fail("out of step with the other subject");
    }
    const long long start = nowns();
    const long long thinkend = start + lead.nextthinkns();
    const bool longthink = (!inward && move == kProgramIdleMove) || (inward && move == kOpponentIdleMove);
    if (longthink) {
      for (Window& w : windows_)
        w = Window{start + kSettleNs, Usage(), false};
    }
    rununtil(thinkend, nullptr);
    if (longthink) {
      for (size_t i = 0; i < windows_.size(); ++i) {
        Window& w = windows_[i];
        if (!w.opened)
          continue;
        const long long now = nowns();
        Usage end = usage(subjects_[i]->pid());
        double ns = static_cast<double>(now - w.start);
        double wakeups = (end.wakeups - w.at.wakeups) / (ns / 1e9);
        double cpu = (end.cpuns - w.at.cpuns) / ns * 100;
        (inward ? idle_[i].opponentwakeups : idle_[i].programwakeups) = wakeups;
        (inward ? idle_[i].opponentcpu : idle_[i].programcpu) = cpu;
        w = Window();
      }
    }
    bool first = true;
    for (size_t i : order(move)) {
      if (!first)
        rununtil(nowns() + static_cast<long long>(settings_.gapms * 1e6), nullptr);
      Subject* s = subjects_[i];
      s->go(first);
      rununtil(-1, [s]() { return s->asleep(); });
      first = false;
    }
  }
  for (Subject* s : subjects_)
    s->finish();
}

// What the rounds of one subject give.
struct Figures {
  struct Timed {
    int round;
    pid_t pid;  // the subject's process in that round
    Exchange exchange;
  };
  std::vector<Timed> timed;
  IdleFigures idle;
  double allocationspermove = 0;
  long peakrsskb = 0;
  int rounds = 0;

  // Takes in one more round: its moves pooled, its rates averaged over the
  // rounds, its peak the highest.
  void add(int round, const Subject& subject, const IdleFigures& more) {
    for (const Exchange& e : subject.exchanges())
      timed.push_back({round, subject.pid(), e});
    auto average = [this](double* all, double value) {
      *all = (*all * rounds + value) / (rounds + 1);
    };
    average(&idle.programwakeups, more.programwakeups);
    average(&idle.programcpu, more.programcpu);
    average(&idle.opponentwakeups, more.opponentwakeups);
    average(&idle.opponentcpu, more.opponentcpu);
    average(&allocationspermove, subject.allocationspermove());
    peakrsskb = std::max(peakrsskb, subject.peakrsskb());
    ++rounds;
  }
};

// Which moves a row takes: by the think before them, and, interleaved, by
// whether the subject went first after that think or followed the other.
enum Kind { kAllMoves, kAfterSleep, kAtOnce };
enum Position { kEither, kWentFirst, kFollowed };

bool takes(Kind kind, bool inward, const Exchange& e, Position position = kEither) {
  if (e.inward != inward || (position == kWentFirst && !e.first) ||
      (position == kFollowed && e.first))
    return false;
  return kind == kAllMoves || (kind == kAfterSleep && e.thinkns >= kSleepNs) ||
         (kind == kAtOnce && e.thinkns == 0);
}

std::vector<double> latencies(const Figures& f, Kind kind, bool inward, Position position) {
  std::vector<double> us;
  for (const Figures::Timed& t : f.timed) {
    if (takes(kind, inward, t.exchange, position))
      us.push_back(t.exchange.us());
  }
  return us;
}

// The bridge's latency less the ideal's, move by move: the same move of
// the same round (a few milliseconds apart when interleaved, a game apart
// when whole games take turns).
std::vector<double> paireddifferences(const Figures& bridge, const Figures& ideal, Kind kind,
                                      bool inward) {
  std::map<std::pair<int, int>, double> idealus;
  for (const Figures::Timed& t : ideal.timed) {
    if (takes(kind, inward, t.exchange))
      idealus[{t.round, t.exchange.move}] = t.exchange.us();
  }
  std::vector<double> differences;
  for (const Figures::Timed& t : bridge.timed) {
    if (!takes(kind, inward, t.exchange))
      continue;
    auto found = idealus.find({t.round, t.exchange.move});
    if (found != idealus.end())
      differences.push_back(t.exchange.us() - found->second);
  }
  return differences;
}

double percentile(std::vector<double> values, double share) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(share * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

const int kLabelWidth = 60;

void header() {
  printf("| %-*s | %10s | %10s | %11s | %11s | %8s | unit\n", kLabelWidth, "measure (same run)",
         "bridge", "ideal", "difference", "paired", "ratio");
  printf("|%s|%s|%s|%s|%s|%s|---\n", std::string(kLabelWidth + 2, '-').c_str(),
         std::string(12, '-').c_str(), std::string(12, '-').c_str(), std::string(13, '-').c_str(),
         std::string(13, '-').c_str(), std::string(10, '-').c_str());
}

// One row; `paired` is printed only when there were pairs.
void row(const std::string& what, double bridge, double ideal, const char* unit, int decimals = 1,
         bool haspaired = false, double paired = 0) {
  char ratio[32] = "";
  if (ideal > 0)
    snprintf(ratio, sizeof ratio, "%.2f x", bridge / ideal);
  char pairedtext[32] = "";
  if (haspaired)
    snprintf(pairedtext, sizeof pairedtext, "%+11.*f", decimals, paired);
  printf("| %-*s | %10.*f | %10.*f | %+11.*f | %11s | %8s | %s\n", kLabelWidth, what.c_str(),
         decimals, bridge, decimals, ideal, decimals, bridge - ideal, pairedtext, ratio, unit);
}

// Median, p90 and p99 (down to `points` of them) of one kind of move in
// one direction; "paired" is that point of the per-move differences.
void latencyrows(const char* what, const Figures& bridge, const Figures& ideal, Kind kind,
                 bool inward, int pointcount, Position position = kEither) {
  const std::vector<double> b = latencies(bridge, kind, inward, position);
  const std::vector<double> i = latencies(ideal, kind, inward, position);
  // A move the bridge took first, the ideal relay took second: no pair.
  const std::vector<double> d =
      position == kEither ? paireddifferences(bridge, ideal, kind, inward) : std::vector<double>();
  if (b.empty() && i.empty()) {
    printf("| %-*s | %10s | %10s | %11s | %11s | %8s |\n", kLabelWidth,
           (std::string(what) + ": no such moves").c_str(), "", "", "", "", "");
    return;
  }
  const struct {
    const char* name;
    double share;
  } points[] = {{"median", 0.5}, {"p90", 0.9}, {"p99", 0.99}};
  for (int k = 0; k < pointcount; ++k) {
    const auto& p = points[k];
    char label[120];
    snprintf(label, sizeof label, "%s (%zu), %s", what, b.size(), p.name);
    row(label, percentile(b, p.share), percentile(i, p.share), "us", 1, !d.empty(),
        percentile(d, p.share));
  }
}

// One line per timed move, for a look beside a trace of the scheduler
// (perf record -k CLOCK_MONOTONIC takes the same clock).
void writeexchanges(const std::string& path, const Settings& settings, const Figures& bridge,
                    const Figures& ideal) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    return;
  }
  fprintf(out, "design round subject pid direction move think_us first start_ns end_ns latency_us\n");
  for (const Figures* f : {&bridge, &ideal}) {
    for (const Figures::Timed& t : f->timed) {
      const Exchange& e = t.exchange;
      fprintf(out, "%s %d %s %d %s %d %.0f %d %lld %lld %.1f\n",
              settings.interleave ? "interleaved" : "whole-games", t.round,
              f == &bridge ? "bridge" : "ideal", static_cast<int>(t.pid), e.inward ? "in" : "out", e.move,
              e.thinkns / 1000.0, e.first ? 1 : 0, e.startns, e.endns, e.us());
    }
  }
  fclose(out);
}

const char kUsage[] =
    "usage: limit_bench [--moves N] [--rounds N] [--idle SECONDS] [--seed N]\n"
    "                   [--think MIN-MAX] [--at-once P] [--interleave]\n"
    "                   [--first bridge|ideal|alternate] [--gap MS]\n"
    "                   [--exchanges FILE] [--terminal] [--bridge PATH]\n";

// False on anything it does not know or a value out of range.
bool parse(int argc, char** argv, Settings* settings) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasvalue = i + 1 < argc;
    const char* value = hasvalue ? argv[i + 1] : "";
    if (arg == "--terminal") {
      settings->terminal = true;
      continue;
    }
    if (arg == "--interleave") {
      settings->interleave = true;
      continue;
    }
    if (!hasvalue)
      return false;
    ++i;
    if (arg == "--moves") {
      settings->moves = atoi(value);
    } else if (arg == "--idle") {
      settings->idleseconds = atoi(value);
    } else if (arg == "--rounds") {
      settings->rounds = atoi(value);
    } else if (arg == "--seed") {
      settings->seed = static_cast<unsigned>(atoi(value));
    } else if (arg == "--think") {
      if (sscanf(value, "%lf-%lf", &settings->thinkminms, &settings->thinkmaxms) != 2)
        return false;
    } else if (arg == "--at-once") {
      settings->atonce = atof(value);
    } else if (arg == "--first") {
      const std::string first = value;
      if (first == "bridge")
        settings->first = kBridgeFirst;
      else if (first == "ideal")
        settings->first = kIdealFirst;
      else if (first == "alternate")
        settings->first = kAlternate;
      else
        return false;
    } else if (arg == "--gap") {
      settings->gapms = atof(value);
    } else if (arg == "--exchanges") {
      settings->exchanges = value;
    } else if (arg == "--bridge") {
      settings->bridge = value;
    } else {
      return false;
    }
  }
  return settings->moves > kAllocationsFrom && settings->idleseconds >= 1 &&
         settings->rounds >= 1 && settings->thinkminms > 0 &&
         settings->thinkmaxms >= settings->thinkminms && settings->atonce >= 0 &&
         settings->atonce <= 1 && settings->gapms >= 0;
}

const char* whofirst(First first) {
  return first == kBridgeFirst  ? "the bridge goes first"
         : first == kIdealFirst ? "the ideal relay goes first"
                                : "the two take turns going first";
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse(argc, argv, &settings)) {
    fprintf(stderr, "%s  (at least %d moves, 1 round and 1 idle second; 0 < MIN <= MAX; "
                    "0 <= P <= 1)\n",
            kUsage, kAllocationsFrom + 1);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const Plan plan = makeplan(settings);
  Subject::Options options;
  options.terminal = settings.terminal;
  options.binary = settings.bridge;
  options.moves = settings.moves;
  Subject::Options bridgeoptions = options, idealoptions = options;
  bridgeoptions.bridge = true;

  Figures ideal, bridge;
  for (int round = 0; round < settings.rounds; ++round) {
    if (settings.interleave) {
      Subject b(bridgeoptions, plan), i(idealoptions, plan);
      Conductor game(settings, round, {&b, &i});
      game.play();
      bridge.add(round, b, game.idle(0));
      ideal.add(round, i, game.idle(1));
      continue;
    }
    // Whole games take turns, ideal-bridge then bridge-ideal, so that a
    // machine that grows busier or quieter during the run weighs on both
    // alike.
    const bool bridgefirst = round % 2 == 1;
    for (int turn = 0; turn < 2; ++turn) {
      const bool isbridge = (turn == 0) == bridgefirst;
      Subject s(isbridge ? bridgeoptions : idealoptions, plan);
      Conductor game(settings, round, {&s});
      game.play();
      (isbridge ? bridge : ideal).add(round, s, game.idle(0));
    }
  }
  if (!settings.exchanges.empty())
    writeexchanges(settings.exchanges, settings, bridge, ideal);

  auto count = [](const std::vector<long long>& thinks, bool atonce) {
    return std::count_if(thinks.begin(), thinks.end(), [atonce](long long ns) {
      return atonce ? ns == 0 : ns >= kSleepNs;
    });
  };
  if (settings.interleave)
    printf("%d games of %d moves, move by move: after each think %s, the other %.1f ms later",
           settings.rounds, settings.moves, whofirst(settings.first), settings.gapms);
  else
    printf("%d rounds of %d moves, whole games in turn", settings.rounds, settings.moves);
  printf("; each side thinks %g-%g ms or answers at once (share %g: the program %ld, the "
         "opponent %ld of %d moves; after a think of %lld ms or more: %ld and %ld); idle windows "
         "of %d s; console on a %s\n\n",
         settings.thinkminms, settings.thinkmaxms, settings.atonce, count(plan.programthinkns, true),
         count(plan.opponentthinkns, true), settings.moves, kSleepNs / 1000000,
         count(plan.programthinkns, false), count(plan.opponentthinkns, false),
         settings.idleseconds, settings.terminal ? "terminal" : "pipe");
  header();
  latencyrows("server -> program", bridge, ideal, kAllMoves, true, 3);
  latencyrows("program -> server", bridge, ideal, kAllMoves, false, 3);
  latencyrows("server -> program, after a sleep", bridge, ideal, kAfterSleep, true, 2);
  latencyrows("program -> server, after a sleep", bridge, ideal, kAfterSleep, false, 2);
  latencyrows("server -> program, at once", bridge, ideal, kAtOnce, true, 2);
  latencyrows("program -> server, at once (behind its OK)", bridge, ideal, kAtOnce, false, 2);
  if (settings.interleave && settings.first == kAlternate) {
    // The one that moves second finds the machine warm (see the README).
    latencyrows("server -> program, after a sleep, went first", bridge, ideal, kAfterSleep, true,
                1, kWentFirst);
    latencyrows("server -> program, after a sleep, followed", bridge, ideal, kAfterSleep, true, 1,
                kFollowed);
    latencyrows("program -> server, after a sleep, went first", bridge, ideal, kAfterSleep, false,
                1, kWentFirst);
    latencyrows("program -> server, after a sleep, followed", bridge, ideal, kAfterSleep, false, 1,
                kFollowed);
  }
  row("wake-ups per second while the program thinks", bridge.idle.programwakeups,
      ideal.idle.programwakeups, "1/s");
  row("CPU while the program thinks", bridge.idle.programcpu, ideal.idle.programcpu,
      "% of a core", 3);
  row("wake-ups per second while the opponent thinks", bridge.idle.opponentwakeups,
      ideal.idle.opponentwakeups, "1/s");
  row("CPU while the opponent thinks", bridge.idle.opponentcpu, ideal.idle.opponentcpu,
      "% of a core", 3);
  row("heap allocations per move", bridge.allocationspermove, ideal.allocationspermove, "", 3);
  row("peak RSS", bridge.peakrsskb, ideal.peakrsskb, "kB", 0);
  printf("\npaired: that point of the per-move differences, bridge less ideal, of the same move "
         "of the same round%s\n",
         settings.interleave ? "" : " (a game apart)");
  return 0;
}
