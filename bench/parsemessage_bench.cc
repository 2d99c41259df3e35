// How long the message interpreter takes for a typical move line, and for
// a full block that matches nothing (the worst case: every step is tried
// on every line), beside the least any reader must do: one pass over the
// same bytes (strlen).  Compare each with its baseline of the same run.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "server/interpreter.h"
#include "server/reader.h"

namespace {

const char kGameLine[] =
    "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n15   1(W): Q16\r\n\r\n1 6\r\n";

std::string unmatchedblock() {
  std::string block;
  while (block.size() < ServerReader::kBlockSize)
    block += "9 Some chatter of the server that matches no step.\r\n";
  block.resize(ServerReader::kBlockSize);
  return block;
}

void BM_GameLine(benchmark::State& state) {
  ServerMessage parsed;
  for (auto _ : state)
    benchmark::DoNotOptimize(parsemessage(kGameLine, &parsed));
}
BENCHMARK(BM_GameLine);

void BM_GameLineBaseline(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(strlen(kGameLine));
}
BENCHMARK(BM_GameLineBaseline);

// The reader's share: a game line in, the whole message out.
void BM_ReadGameLine(benchmark::State& state) {
  ServerReader framer;
  char message[ServerReader::kBlockSize + 1];
  for (auto _ : state) {
    framer.append(kGameLine, sizeof kGameLine - 1);
    benchmark::DoNotOptimize(framer.next(message, sizeof message));
  }
}
BENCHMARK(BM_ReadGameLine);

void BM_UnmatchedBlock(benchmark::State& state) {
  std::string block = unmatchedblock();
  ServerMessage parsed;
  for (auto _ : state)
    benchmark::DoNotOptimize(parsemessage(block.c_str(), &parsed));
}
BENCHMARK(BM_UnmatchedBlock);

void BM_UnmatchedBlockBaseline(benchmark::State& state) {
  std::string block = unmatchedblock();
  for (auto _ : state)
    benchmark::DoNotOptimize(strlen(block.c_str()));
}
BENCHMARK(BM_UnmatchedBlockBaseline);

}  // namespace

BENCHMARK_MAIN();
