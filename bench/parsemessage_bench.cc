// How long the message interpreter takes for a typical move line, and for
// a full piece that matches nothing (the worst case: every step is tried
// and every search runs to the end).
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string>

#include "server/interpreter.h"

static void BM_GameLine(benchmark::State& state) {
  const char line[] =
      "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n15   1(W): Q16\r\n\r\n1 6\r\n";
  for (auto _ : state)
    benchmark::DoNotOptimize(parsemessage(line, -1));
}
BENCHMARK(BM_GameLine);

static void BM_UnmatchedPiece(benchmark::State& state) {
  std::string piece;
  while (piece.size() < 1023)
    piece += "9 Some chatter of the server that matches no step.\r\n";
  piece.resize(1023);
  for (auto _ : state)
    benchmark::DoNotOptimize(parsemessage(piece.c_str(), -1));
}
BENCHMARK(BM_UnmatchedPiece);

BENCHMARK_MAIN();
