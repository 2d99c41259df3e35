// One move's round trip through the library over a pseudo-terminal:
// sendxy to the fake program, which answers at once, then receivexy
// polled until its move is back.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>

#include "vrdcom/fakegmponpty.h"
#include "vrdcom/gmp.h"
#include "vrdcom/vrdcom.h"

static void BM_MoveRoundTrip(benchmark::State& state) {
  FakeGmp::Options options;
  options.color = gmp::kColorWhite;  // replies to each move at once
  FakeGmpOnPty program(options);
  setenv("VRDCOM_COM1", program.path(), 1);
  if (!program.ok() || initcom(1) != 1 || newgame(1) != 1) {
    state.SkipWithError("no game with the fake program");
    return;
  }
  int point = 0;
  for (auto _ : state) {
    point = point % gmp::kLastPoint + 1;
    int x, y;
    gmp::xyfrompoint(point, &x, &y);
    if (sendxy(x, y) != 1) {
      state.SkipWithError("sendxy failed");
      break;
    }
    int32_t rx, ry;
    while (!receivexy(&rx, &ry)) {
    }
    benchmark::DoNotOptimize(rx + ry);
  }
  closecom();
}
BENCHMARK(BM_MoveRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
