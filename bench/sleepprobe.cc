// What a sleep of some milliseconds leaves behind on this machine, with no
// bridge involved: right after waking, and once more straight after, it
// times
//   - a fixed arithmetic loop (the CPU's speed: slower after a sleep if
//     the clock drops while idle),
//   - a walk over 256 KB (the caches: slower if they were emptied),
//   - a round trip through two pipes to a child blocked in read(2), on
//     this CPU and on another (the wake-up of another process; on the
//     other CPU, of a CPU that has halted).
// limit_bench's subjects sleep through every think; this shows which of
// the three makes the first move after a think slower than one a
// millisecond later.
//
// Usage: sleepprobe [REPEATS]   (default 200 per sleep length)
// It runs on the first CPU it may use, its second child on the last.
// Not a test: it asserts nothing about speed.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

long long nowns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void sleepms(double ms) {
  const long long ns = static_cast<long long>(ms * 1e6);
  timespec t = {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
  nanosleep(&t, nullptr);
}

// A child pinned to `cpu` that echoes each byte until its pipe closes.
struct Echoer {
  int tochild = -1, fromchild = -1;
  pid_t pid = -1;

  explicit Echoer(int cpu) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0)
      exit(1);
    pid = fork();
    if (pid == 0) {
      pin(cpu);
      close(down[1]);
      close(up[0]);
      char byte;
      while (read(down[0], &byte, 1) == 1 && write(up[1], &byte, 1) == 1) {
      }
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    tochild = down[1];
    fromchild = up[0];
  }
  ~Echoer() {
    close(tochild);
    close(fromchild);
    waitpid(pid, nullptr, 0);
  }
  long long roundtrip() {
    const long long start = nowns();
    char byte = 'x';
    if (write(tochild, &byte, 1) != 1 || read(fromchild, &byte, 1) != 1)
      exit(1);
    return nowns() - start;
  }
  static void pin(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
};

struct Work {
  std::vector<unsigned char> buffer = std::vector<unsigned char>(256 * 1024, 1);
  volatile unsigned sink = 0;

  long long arithmetic() {
    const long long start = nowns();
    unsigned x = 1;
    for (int i = 0; i < 20000; ++i)
      x = x * 1664525u + 1013904223u;
    sink = x;
    return nowns() - start;
  }
  long long walk() {
    const long long start = nowns();
    unsigned x = 0;
    for (size_t i = 0; i < buffer.size(); i += 64)  // one byte a cache line
      x += buffer[i];
    sink = x;
    return nowns() - start;
  }
};

// Sleeps, then times `measure` twice: right after waking and straight after.
template <typename Measure>
void aftersleep(double ms, Measure measure, std::vector<long long> times[2]) {
  sleepms(ms);
  times[0].push_back(measure());
  times[1].push_back(measure());
}

double medianus(std::vector<long long> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2] / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? atoi(argv[1]) : 200;
  if (repeats < 1) {
    fprintf(stderr, "usage: sleepprobe [REPEATS]\n");
    return 2;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  int firstcpu = -1, lastcpu = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      if (firstcpu < 0)
        firstcpu = cpu;
      lastcpu = cpu;
    }
  }
  Echoer::pin(firstcpu);
  Work work;
  Echoer here(firstcpu), there(lastcpu);
  const double sleeps[] = {0.1, 0.5, 1, 2, 5, 10, 25};
  printf("medians in us of %d: right after a sleep (after) and straight after that (again); "
         "pipe round trips to a child on CPU %d (this one) and on CPU %d\n\n",
         repeats, firstcpu, lastcpu);
  printf("| sleep, ms | arithmetic after | again | 256 KB walk after | again | pipe, this CPU, "
         "after | again | pipe, other CPU, after | again |\n");
  printf("|---|---|---|---|---|---|---|---|---|\n");
  for (double ms : sleeps) {
    std::vector<long long> a[2], w[2], r[2], o[2];
    for (int i = 0; i < repeats; ++i) {
      aftersleep(ms, [&work]() { return work.arithmetic(); }, a);
      aftersleep(ms, [&work]() { return work.walk(); }, w);
      aftersleep(ms, [&here]() { return here.roundtrip(); }, r);
      aftersleep(ms, [&there]() { return there.roundtrip(); }, o);
    }
    printf("| %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n", ms,
           medianus(a[0]), medianus(a[1]), medianus(w[0]), medianus(w[1]), medianus(r[0]),
           medianus(r[1]), medianus(o[0]), medianus(o[1]));
  }
  return 0;
}
